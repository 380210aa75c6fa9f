"""Published tables behind the house-from-its-shape helpers: wall pressure coefficients by
shielding class, leakage of building elements by tightness class, and the sweep's rate columns,
against hand values."""
import math

import pytest

from flowmir import OUTDOORS, Building, elements as el, geometry, leakage, wind

ANGLES = [0, 45, 90, 135, 180, 225, 270, 315]


@pytest.mark.parametrize("shielding, ratio, wall, row", [
    ("exposed", 1, "long", [0.7, 0.35, -0.5, -0.4, -0.2, -0.4, -0.5, 0.35]),
    ("half", 1, "long", [0.4, 0.1, -0.3, -0.35, -0.2, -0.35, -0.3, 0.1]),
    ("full", 1, "short", [0.2, 0.05, -0.25, -0.3, -0.25, -0.3, -0.25, 0.05]),   # 1:1: both walls alike
    ("exposed", 2, "long", [0.5, 0.25, -0.5, -0.8, -0.7, -0.8, -0.5, 0.25]),
    ("exposed", 2, "short", [0.6, 0.2, -0.9, -0.6, -0.35, -0.6, -0.9, 0.2]),   # see the next test
])
def test_shielded_profiles_give_the_tabulated_cp_at_every_45_degrees(shielding, ratio, wall, row):
    p = wind.shielded_profile(shielding, ratio, wall)
    assert p.type == 1
    assert [tuple(pt) for pt in p.points] == [(float(a), cp) for a, cp in zip(ANGLES + [360], row + row[:1])]
    cp = dict(p.points)
    for a in ANGLES:   # symmetric about the wall's normal
        assert cp[float(a)] == cp[float((360 - a) % 360)]


def test_the_short_wall_row_is_the_tabulated_face_three_row_turned_to_its_own_normal():
    # tabulated against the wind's angle to the long wall (face 1); the short wall faces the
    # wind at 90 degrees, so its own angle t is the table's t + 90
    face3 = dict(zip(ANGLES, [-0.9, 0.2, 0.6, 0.2, -0.9, -0.6, -0.35, -0.6]))
    cp = dict(wind.shielded_profile("exposed", 2, "short").points)
    assert all(cp[float(t)] == face3[(t + 90) % 360] for t in ANGLES)


@pytest.mark.parametrize("args", [("partial", 1, "long"), ("half", 2, "long"), ("full", 2, "short"),
                                  ("exposed", 3, "long"), ("exposed", 2, "side")])
def test_tables_not_reproduced_are_refused(args):
    with pytest.raises(ValueError):
        wind.shielded_profile(*args)


def test_the_engine_interpolates_a_shielded_profile_between_its_angles(tmp_path):
    # one room per wall facing, each with one opening and nothing else: no flow, so the room's
    # gauge pressure is the wall's wind pressure Cp(t) * modifier * q; over the room facing the
    # wind square on (t = 0, Cp 0.4) the dynamic pressure drops out. A large orifice keeps the
    # pressure the solver's flow tolerance leaves across it negligible.
    b = Building("walls at several angles to the wind")
    lv = b.level("Ground")
    profile = b.add(wind.shielded_profile("half"))
    crack = el.leakage_area("opening", 0.1, n=0.5)
    angles = [0.0, 22.5, 67.5, 180.0, 202.5, 337.5]
    for t in angles:
        room = b.zone("R%g" % (t * 10), lv, 30.0)
        b.path(room, OUTDOORS, crack, height=0.0, wind_profile=profile, wind_modifier=0.5, azimuth=(200.0 - t) % 360)
    b.run_control.wind_speed, b.run_control.wind_direction = 5.0, 200.0
    p = b.run(tmp_path / "walls.prj").wide("nodes").iloc[0]
    cp = {0.0: 0.4, 22.5: (0.4 + 0.1) / 2, 67.5: (0.1 - 0.3) / 2, 180.0: -0.2, 202.5: (-0.2 - 0.35) / 2,
          337.5: (0.1 + 0.4) / 2}
    q = p[("R0", "Pg_Pa")] / (0.4 * 0.5)
    assert q == pytest.approx(0.5 * 1.2041 * 25, rel=0.01)
    for t in angles:
        assert p[("R%g" % (t * 10), "Pg_Pa")] == pytest.approx(cp[t] * 0.5 * q, rel=1e-4)


def test_a_house_takes_the_table_of_its_shape_and_shielding():
    b = Building("a 16 x 8 m house")
    h = geometry.House(b, (16, 8))
    h.room("All", h.storey("Ground", 2.5))
    profiles = h.wind_profiles(shielding="exposed")
    # the 16 m facades face north and south, the 8 m ones east and west
    assert {az: p.name for az, p in profiles.items()} == {0.0: "cp_exposed_2_long", 180.0: "cp_exposed_2_long",
                                                        90.0: "cp_exposed_2_short", 270.0: "cp_exposed_2_short"}
    assert dict(profiles[90.0].points)[0.0] == 0.6
    with pytest.raises(ValueError):
        h.wind_profiles(shielding="half")
    b = Building("a 10 x 8 m house")
    h = geometry.House(b, (10, 8))
    h.room("All", h.storey("Ground", 2.5))
    paths = h.envelope(walls=el.leakage_area("wall", 1e-4), wind="full")
    assert {p.wind_profile.name for p in paths} == {"cp_full_1"} and len(b.wind_profiles) == 1


@pytest.mark.parametrize("part, tightness, ratio", [
    ("exterior wall", "tight", 0.70e-4), ("exterior wall", "average", 0.21e-3),
    ("exterior wall", "loose", 0.42e-3), ("exterior wall", "very loose", 0.13e-2),
    ("stair wall", "average", 0.11e-3), ("elevator shaft wall", "loose", 0.18e-2), ("floor", "tight", 0.66e-5),
])
def test_a_tabulated_leakage_ratio_becomes_an_orifice_with_flow_coefficient_065(part, tightness, ratio):
    e = leakage.component("c", part, tightness)
    assert (e.kind, e.n) == ("plr_leak1", 0.5)
    assert e.Ct == pytest.approx(0.65 * ratio * math.sqrt(2), rel=1e-12)
    # mass flow at 10 Pa through one square metre: the orifice equation 0.65 * A * sqrt(2 rho dP)
    assert e.Ct * math.sqrt(1.2041) * 10 ** 0.5 == pytest.approx(0.65 * ratio * math.sqrt(2 * 1.2041 * 10), rel=1e-12)
    assert leakage.component("c", part, tightness, area=250.0).Ct == pytest.approx(250 * e.Ct, rel=1e-12)


@pytest.mark.parametrize("args", [("roof", "average"), ("floor", "very loose"), ("stair wall", "leaky")])
def test_unknown_parts_and_classes_are_refused(args):
    with pytest.raises(ValueError):
        leakage.component("c", *args)


def test_the_engine_passes_a_fan_flow_through_a_wall_of_a_class_at_the_orifice_pressure(tmp_path):
    b = Building("a fan against 100 m2 of average exterior wall")
    room = b.zone("Room", b.level("Ground"), 300.0)
    b.fan(OUTDOORS, room, 0.05, "fan", volume=False)
    b.path(room, OUTDOORS, leakage.component("wall", "exterior wall", "average"), multiplier=100.0)
    p = b.run(tmp_path / "wall.prj").wide("nodes").iloc[0][("Room", "Pg_Pa")]
    area = 0.21e-3 * 100
    assert p == pytest.approx((0.05 / (0.65 * area)) ** 2 / (2 * 1.2041), rel=0.005)


@pytest.mark.parametrize("cls, per, q100", [(1, "joint", 12.5), (2, "area", 27.0), (3, "joint", 2.25),
                                           (4, "area", 3.0), (4, "joint", 0.75)])
def test_a_window_class_passes_its_reference_flow_at_100_pa(cls, per, q100):
    e = leakage.window("w", cls, per)
    assert e.n == pytest.approx(2 / 3)
    assert e.Ct == pytest.approx(q100 / 3600 * math.sqrt(1.2041) / 100 ** (2 / 3), rel=1e-12)
    # volume flow at 100 Pa, m3/h
    assert e.Ct * 100 ** e.n / math.sqrt(1.2041) * 3600 == pytest.approx(q100, rel=1e-12)


def test_the_sweeps_rate_columns_say_which_rate_they_are(tmp_path):
    from test_shape import three_zones

    from flowmir.sweep import default_collect, summarise
    frame = default_collect(three_zones(tmp_path).run(tmp_path / "three.prj"))
    row = frame.iloc[0]
    rho = 101325 / (287.055 * 293.15)
    hand = {   # 1/h: Room1 0.03 kg/s from outdoors; Room2 0.03 from Room1 and 0.01 from the attic;
               # the attic 0.01 from outdoors
        "Room1:ach": 0.03 / (rho * 100), "Room1:outdoor_ach": 0.03 / (rho * 100),
        "Room2:ach": 0.04 / (rho * 50), "Room2:outdoor_ach": 0.01 / (rho * 50),
        "Attic:ach": 0.01 / (rho * 60), "Attic:outdoor_ach": 0.01 / (rho * 60),
        "whole building:outdoor_ach": 0.04 / (rho * 150),
    }
    for column, value in hand.items():
        assert row[column] == pytest.approx(value * 3600, rel=0.005), column
    summary = summarise(frame, ["mean:*:outdoor_ach"])
    assert sorted(summary) == ["mean:Attic:outdoor_ach", "mean:Room1:outdoor_ach", "mean:Room2:outdoor_ach",
                               "mean:whole building:outdoor_ach"]


def test_two_sleepers_bring_a_ventilated_bedroom_to_the_steady_co2_of_their_published_rate(tmp_path):
    from flowmir import occupants
    b = Building("a bedroom with 0.01 kg/s of outdoor air")
    bed = b.zone("Bed", b.level("Ground"), 30.0)
    b.fan(OUTDOORS, bed, 0.01, "supply", volume=False)
    b.fan(bed, OUTDOORS, 0.01, "exhaust", volume=False)
    b.path(bed, OUTDOORS, el.leakage_area("crack", 1e-6), height=1.0)
    occupants.occupy(b, bed, people=2, activity="sleeping", hours=("22:00", "07:00"))   # men of 40 and 75 kg
    b.transient("Jan01", "Jan02", step="0:10:00")
    ppm = b.run(tmp_path / "bed.prj").concentrations("CO2", "ppm")["Bed"]
    # Persily and de Jonge: 0.000179 L/s * BMR (0.048 * 75 + 3.653 MJ/day) * 0.95 MET at 273.15 K
    # and 101.325 kPa, where CO2 weighs 44.01 * 101.325 / (8.314 * 273.15) kg/m3
    g = 0.000179e-3 * (0.048 * 75 + 3.653) * 0.95 * 273.15 / 101.325 * 44.01 * 101.325 / (8.314 * 273.15)
    steady = 420 + 2 * g / 0.01 * 28.97 / 44.01 * 1e6   # about 1280 ppm
    assert ppm["2001-01-02 06:00"] == pytest.approx(steady, rel=0.002)
    assert ppm["2001-01-02 12:00"] == pytest.approx(420, abs=0.02 * (steady - 420))   # five hours after they rose
