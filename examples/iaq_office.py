"""An indoor-air-quality study's building, written in Python: a three-storey office with a stair,
a simple air-handling system with an outdoor-air filter, a toilet exhaust on each floor, the
occupants' CO2 and outdoor PM2.5 from an hourly file, a working week (Monday Jan01 to Sunday Jan07) in 5-minute steps.

    python3 examples/iaq_office.py          # writes examples/iaq_office.prj and .ctm

Each floor: an open-plan office of 300 m3 with 10 occupants (CO2 9e-6 kg/s each, 8:00-18:00
on weekdays) and a toilet of 20 m3 whose fan exhausts 0.02 kg/s, drawing air from the office.
The stair (90 m3) opens to each office through a door. The system "AHU" supplies 0.3 kg/s to
each office and returns 0.27 kg/s from each and 0.06 kg/s from the stair; 30 % of the supply
(but at least 0.1 kg/s) is outdoor air, through the filter "F7" (65 % of PM2.5). Supply, return
and toilet fans together draw 0.03 kg/s more than they supply: it comes in through the
offices' envelope cracks, which let 80 % of the outdoor PM2.5 through. PM2.5 deposits on the
offices' surfaces at 0.2 /h. Indoors and outdoors are at 20 C, without wind, so that the flows
are the fans' and the system's alone.
"""
import math
import os
import sys

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "python"))

import pandas as pd  # noqa: E402

import flowmir  # noqa: E402
from flowmir import OUTDOORS, Building, elements, iaq  # noqa: E402

RHO = 1.2041
FLOORS = 3
OFFICE_VOLUME, TOILET_VOLUME, STAIR_VOLUME = 300.0, 20.0, 90.0
PEOPLE, CO2_PER_PERSON = 10, 9e-6        # kg/s of CO2 each
SUPPLY, RETURN, STAIR_RETURN = 0.3, 0.27, 0.06  # kg/s per office, and from the stair
TOILET_EXHAUST = 0.02                    # kg/s per floor
OUTDOOR_FRACTION, MIN_OUTDOOR_AIR = 0.3, 0.1
FILTER_EFFICIENCY = 0.65                 # of PM2.5, on the system's intake
PENETRATION = 0.8                        # of PM2.5, through the envelope cracks
DEPOSITION = 0.2 / 3600.0                # 1/s
CO2_OUTDOOR_PPM, PM_OUTDOOR_UG = 400.0, 10.0
CO2_MOLAR_MASS = 44.01


def ppm_to_mass_fraction(ppm, molar_mass):
    return ppm * 1e-6 * molar_mass / 28.97


def build(week=True):
    """The building; week: the working week (transient, occupancy schedule, hourly outdoor
    PM2.5 file), else the steady state at full occupancy and the default outdoor values."""
    b = Building(description="Three-storey office: system with an F7 filter, toilet exhausts, CO2 and PM2.5")
    co2 = b.add_species("CO2", CO2_MOLAR_MASS, outdoor=ppm_to_mass_fraction(CO2_OUTDOOR_PPM, CO2_MOLAR_MASS),
                        description="occupants' carbon dioxide")
    pm = b.add_species("PM2.5", 28.97, outdoor=PM_OUTDOOR_UG * 1e-9 / RHO, diameter=2.5e-6,
                       description="fine particles (mass of particles below 2.5 um)")

    levels = [b.level("Floor%d" % (k + 1), elevation=3.5 * k) for k in range(FLOORS)]
    stair = b.zone("Stair", levels[0], STAIR_VOLUME)
    offices, toilets = [], []
    for k, level in enumerate(levels):
        offices.append(b.zone("Office%d" % (k + 1), level, OFFICE_VOLUME))
        toilets.append(b.zone("Toilet%d" % (k + 1), level, TOILET_VOLUME))

    door = elements.door("stairdoor", 0.9, 2.1)
    grille = elements.orifice("transfer", 0.05)
    # 0.01 kg/s at about 5 Pa per office.
    crack = elements.power_law("envelope", elements.flow_coefficient(0.01 / RHO, 5.0, 0.65), 0.65)
    exhaust = elements.fan("toiletfan", TOILET_EXHAUST, False)
    cracks = []
    for office, toilet, level in zip(offices, toilets, levels):
        b.path(office, stair, door, height=1.0, level=level)
        b.path(office, toilet, grille, height=0.2)
        b.path(toilet, OUTDOORS, exhaust, height=2.5)
        cracks.append(b.path(OUTDOORS, office, crack, height=1.5))

    returns = {o: RETURN for o in offices}
    returns[stair] = STAIR_RETURN
    ahu = b.system("AHU", levels[0], {o: SUPPLY for o in offices}, returns,
                   outdoor_air=MIN_OUTDOOR_AIR, outdoor_fraction=OUTDOOR_FRACTION)
    intake = ahu.paths[1]
    intake.filter = iaq.simple_filter(b, "F7", {pm: FILTER_EFFICIENCY}, description="F7 bag filter")
    iaq.penetration(b, cracks, {pm: PENETRATION})

    occupancy = None
    if week:
        on = b.day_schedule([("0:00:00", 0), ("8:00:00", 1), ("18:00:00", 0), ("24:00:00", 0)],
                            description="occupied 8:00 to 18:00")
        off = b.day_schedule([("0:00:00", 0), ("24:00:00", 0)], description="unoccupied")
        occupancy = b.week_schedule("people", {"weekday": on, "weekend": off})
    for k, office in enumerate(offices):
        b.source(office, co2, PEOPLE * CO2_PER_PERSON, name="people%d" % (k + 1), schedule=occupancy)
        b.source(office, pm, 0.0, name="deposition%d" % (k + 1), R=DEPOSITION * RHO * OFFICE_VOLUME)

    rc = b.run_control
    rc.T_ambient = 293.15
    if week:
        b.transient(start="Jan01", end="Jan07", step="0:05:00", list_step="0:05:00")
        rc.day_type = 2  # Monday
        rc.contaminant_file = "iaq_office.ctm"
        rc.ach_summary = 1
        rc.contaminant_summary = 1
    else:
        rc.contaminant_type = 1  # steady
    return b


def outdoor_pm(start="2001-01-01", days=7):
    """Hourly outdoor PM2.5, ug/m3: 10 on average, higher in the morning and evening traffic."""
    index = pd.date_range(start, periods=days * 24 + 1, freq="h")
    hour = index.hour + index.minute / 60.0
    ug = 10.0 + 4.0 * (pd.Series(hour, index=index).apply(
        lambda h: math.exp(-((h - 8.0) / 1.5) ** 2) + math.exp(-((h - 18.0) / 2.0) ** 2))) - 1.0
    return pd.DataFrame({"PM2.5": ug.values}, index=index)


if __name__ == "__main__":
    out = sys.argv[1] if len(sys.argv) > 1 else HERE
    iaq.write_ctm(outdoor_pm(), os.path.join(out, "iaq_office.ctm"), units="ug/m3",
                  description="Outdoor PM2.5, hourly, Jan01 to Jan07 (a made-up traffic day)")
    build().write(os.path.join(out, "iaq_office.prj"))
