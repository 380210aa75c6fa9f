"""Occupants as CO2 sources: people of a body mass, age and sex, at an activity, in a room for
hours of the day.

CO2 generation (Persily and de Jonge 2017, "Carbon dioxide generation rates for building
occupants", Indoor Air 27(5)):
    V_CO2 = RQ * BMR * M * (T / P) * 0.000211   (L/s at T K and P kPa)
with RQ = 0.85 (so 0.000179 * BMR * M * T / P), BMR the basal metabolic rate (MJ/day) and M the
activity's level in METs (multiples of the resting rate). As a mass flow T/P cancels:
    G = V_CO2 * P / (R / M_CO2 * T) = 0.000179e-3 * BMR * M * M_CO2 / R  kg/s,
M_CO2 = 44.01 kg/kmol, R = 8.314 kJ/(kmol K). BMR from body mass m (kg) by the Schofield
equations for the age group (as the paper uses them; see BMR below).
"""
import pandas as pd

from .building import Species

M_CO2 = 44.01    # kg/kmol
R = 8.314        # kJ/(kmol K)
K = 0.000179     # L/s per (MJ/day * MET * K/kPa), RQ 0.85

# Schofield equations, BMR = a * mass + b (MJ/day), by sex and age group (years from, to).
BMR = {
    ("male", 18, 30): (0.063, 2.896), ("male", 30, 60): (0.048, 3.653), ("male", 60, 200): (0.049, 2.459),
    ("female", 18, 30): (0.062, 2.036), ("female", 30, 60): (0.034, 3.538), ("female", 60, 200): (0.038, 2.755),
}

# Activity levels (METs) as the paper takes them from the Compendium of Physical Activities; the
# few given here are the ones the author of this module is sure of. Give M as a number for others.
ACTIVITY = {"sleeping": 0.95, "sitting quietly": 1.3}


def bmr(mass=75.0, age=40, sex="male"):
    """Basal metabolic rate (MJ/day) of an adult by the Schofield equations (BMR table)."""
    for (s, lo, hi), (a, b) in BMR.items():
        if s == sex and lo <= age < hi:
            return a * mass + b
    raise ValueError("no BMR equation for a %s of %g years (adults of 18 and over)" % (sex, age))


def co2_litres(met, mass=75.0, age=40, sex="male", T=273.15, P=101.325):
    """CO2 generation of one person, L/s at T (K) and P (kPa); met a number or an ACTIVITY name."""
    m = ACTIVITY[met] if isinstance(met, str) else met
    return K * bmr(mass, age, sex) * m * T / P


def co2_rate(met, mass=75.0, age=40, sex="male"):
    """CO2 generation of one person, kg/s."""
    m = ACTIVITY[met] if isinstance(met, str) else met
    return K * 1e-3 * bmr(mass, age, sex) * m * M_CO2 / R


def co2_species(building, outdoor_ppm=420.0, name="CO2"):
    """The building's CO2 species (made, simulated, when it has none of that name), with the
    outdoor mass fraction of outdoor_ppm by volume."""
    for s in building.species:
        if s.name == name:
            return s
    return building.add_species(name, M_CO2, outdoor=outdoor_ppm * 1e-6 * M_CO2 / 28.97)


def _hour(x):
    # hours of the day from a number or "H:MM"
    if isinstance(x, str):
        parts = x.split(":")
        return int(parts[0]) + int(parts[1]) / 60.0
    return float(x)


def _hours(start, end):
    """(time, value) points of a day schedule: 1 from start to end (hours, or "H:MM"), wrapping
    past midnight when end comes before start."""
    h = _hour

    def t(x):
        s = int(round(x * 3600))
        return "%d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)
    a, b = h(start), h(end)
    if a < b:
        pts = [(0.0, 0.0), (a, 1.0), (b, 0.0)]
    else:
        pts = [(0.0, 1.0), (b, 0.0), (a, 1.0)]
    pts = [p for i, p in enumerate(pts) if i == 0 or p[0] > pts[i - 1][0]]
    return [(t(x), v) for x, v in pts] + [("24:00:00", pts[-1][1])]


class Occupants:
    """People in a room: number, hours (start, end), CO2 rate per person (kg/s), the source."""

    def __init__(self, room, people, hours, rate, source):
        self.room, self.people, self.hours, self.rate, self.source = room, people, hours, rate, source

    def present(self, index):
        """True at the times of index (a DatetimeIndex) when they are in the room."""
        a, b = _hour(self.hours[0]), _hour(self.hours[1])
        hour = index.hour + index.minute / 60.0 + index.second / 3600.0
        return (hour >= a) & (hour < b) if a < b else (hour >= a) | (hour < b)

    def exposure(self, result, species="CO2", units="ppm"):
        """Their exposure in a Result: one row per stay (a night from 22:00 to 07:00 is one,
        labelled by the day it begins) with the mean and the peak concentration in the room while
        they are there and the number of results listed then."""
        c = result.concentrations(species, units)[self.room.name]
        here = c[self.present(c.index)]
        start = pd.Timedelta(hours=_hour(self.hours[0]))
        stays = here.groupby((here.index - start).normalize().rename("stay from"))
        return pd.DataFrame({"mean": stays.mean(), "peak": stays.max(), "samples": stays.count()})


def occupy(building, room, people=1, activity="sitting quietly", hours=("0:00", "24:00"), mass=75.0, age=40,
           sex="male", species=None, name=None):
    """Puts people (a number) in room (a zone or a flowmir.geometry Room) at activity (an ACTIVITY
    name or METs) for hours (start, end; "22:00", "07:00" wraps past midnight) every day: a CO2
    source of co2_rate per person (kg/s), the number of people as its multiplier, and a week
    schedule of those hours. Makes the CO2 species when the building has none (co2_species) and
    turns the contaminant simulation on for a transient run. Returns Occupants."""
    zone = getattr(room, "zone", room)
    sp = species if isinstance(species, Species) else co2_species(building, name=species or "CO2")
    rate = co2_rate(activity, mass, age, sex)
    label = name or "occ_%s" % zone.name
    day = building.day_schedule(_hours(*hours), description="%s: %s to %s" % (label, hours[0], hours[1]))
    week = building.week_schedule(label, day, description="%s in %s" % (label, zone.name))
    source = building.source(zone, sp, rate, name=label, multiplier=people, schedule=week)
    rc = building.run_control
    if rc.contaminant_type == 0 and rc.airflow_type == 1:
        rc.contaminant_type = 2
    return Occupants(zone, people, tuple(hours), rate, source)
