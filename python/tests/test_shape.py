"""A building from its shape: geometry, leakage, wind, occupants and whole-building results,
against hand values."""
import math

import pytest

import flowmir
from flowmir import OUTDOORS, Building, ProjectValueError, elements as el, geometry, leakage, occupants, wind


def two_storeys(north=0.0):
    """10 m (x, east) by 8 m (y, north), storeys of 2.5 m and 2.6 m, an attic; a stair over both
    storeys along the east wall."""
    b = Building("A 10 x 8 m house")
    h = geometry.House(b, (10, 8), north=north)
    g, u, a = h.storey("Ground", 2.5), h.storey("Upper", 2.6), h.storey("Attic", 2.0, conditioned=False)
    rooms = {
        "Living": h.room("Living", g, (0, 0, 6, 8)),
        "Kitchen": h.room("Kitchen", g, (6, 3, 10, 8)),
        "Stair": h.room("Stair", [g, u], (6, 0, 10, 3)),
        "Bed": h.room("Bed", u, (0, 0, 6, 8)),
        "Bath": h.room("Bath", u, (6, 3, 10, 8)),
        "Attic": h.room("Attic", a, volume=80),
    }
    return b, h, rooms


def test_volumes_floor_areas_and_levels_of_the_rooms():
    b, h, r = two_storeys()
    assert [(lv.name, lv.elevation) for lv in b.levels] == [("Ground", 0.0), ("Upper", 2.5), ("Attic", 5.1)]
    got = {name: (room.zone.volume, room.floor_area, room.zone.level.name, room.zone.flags) for name, room in r.items()}
    assert got == {"Living": (pytest.approx(120.0), 48.0, "Ground", 3),
                   "Kitchen": (pytest.approx(50.0), 20.0, "Ground", 3),
                   "Stair": (pytest.approx(12 * 5.1), 12.0, "Ground", 3),
                   "Bed": (pytest.approx(124.8), 48.0, "Upper", 3),
                   "Bath": (pytest.approx(52.0), 20.0, "Upper", 3), "Attic": (80, 80.0, "Attic", 19)}
    assert h.conditioned_volume() == pytest.approx(120 + 50 + 61.2 + 124.8 + 52)


@pytest.mark.parametrize("north, turn", [(0.0, 0), (30.0, 30), (-90.0, 270)])
def test_exterior_walls_areas_and_outward_azimuths(north, turn):
    b, h, r = two_storeys(north)
    walls = {(w.room.name, w.storey.name, w.azimuth): w.area for w in h.exterior_walls(conditioned=True)}
    az = {k: (v + turn) % 360 for k, v in {"N": 0, "E": 90, "S": 180, "W": 270}.items()}
    want = {("Living", "Ground", az["N"]): 6 * 2.5, ("Living", "Ground", az["S"]): 6 * 2.5,
            ("Living", "Ground", az["W"]): 8 * 2.5,
            ("Kitchen", "Ground", az["N"]): 4 * 2.5, ("Kitchen", "Ground", az["E"]): 5 * 2.5,
            ("Stair", "Ground", az["E"]): 3 * 2.5, ("Stair", "Ground", az["S"]): 4 * 2.5,
            ("Stair", "Upper", az["E"]): 3 * 2.6, ("Stair", "Upper", az["S"]): 4 * 2.6,
            ("Bed", "Upper", az["N"]): 6 * 2.6, ("Bed", "Upper", az["S"]): 6 * 2.6, ("Bed", "Upper", az["W"]): 8 * 2.6,
            ("Bath", "Upper", az["N"]): 4 * 2.6, ("Bath", "Upper", az["E"]): 5 * 2.6}
    assert walls == pytest.approx(want)
    # the house's wall area: its perimeter times the two storeys' heights
    assert sum(walls.values()) == pytest.approx(36 * (2.5 + 2.6))


def test_shared_walls_floors_roofs_and_envelope_areas():
    b, h, r = two_storeys()
    shared = {(a.name, c.name, s.name): length for a, c, s, length in h.shared_walls()}
    assert shared == pytest.approx({("Living", "Kitchen", "Ground"): 5.0, ("Living", "Stair", "Ground"): 3.0,
                                    ("Kitchen", "Stair", "Ground"): 4.0, ("Stair", "Bed", "Upper"): 3.0,
                                    ("Stair", "Bath", "Upper"): 4.0, ("Bed", "Bath", "Upper"): 5.0})
    floors = {(a.name, c.name): area for a, c, area in h.floors()}
    assert floors == pytest.approx({("Living", "Bed"): 48.0, ("Kitchen", "Bath"): 20.0, ("Stair", "Attic"): 12.0,
                                    ("Bed", "Attic"): 48.0, ("Bath", "Attic"): 20.0})
    assert [(x.name, a) for x, a in h.roofs()] == [("Attic", 80.0)]
    assert sorted((x.name, a) for x, a in h.grounds()) == [("Kitchen", 20.0), ("Living", 48.0), ("Stair", 12.0)]
    assert h.envelope_areas() == pytest.approx({"walls": 36 * 5.1, "ceiling": 80.0, "floor": 80.0})


def test_plan_overlap_of_polygons():
    square = geometry._polygon((0, 0, 2, 2))
    assert geometry.plan_overlap(geometry._polygon([(0, 0), (4, 0), (0, 4)]), square) == pytest.approx(4.0)
    assert geometry.plan_overlap(geometry._polygon((0, 0, 6, 8)), geometry._polygon((3, 3, 10, 8))) == pytest.approx(15)
    assert geometry.plan_overlap(geometry._polygon((0, 0, 6, 8)), geometry._polygon((6, 3, 10, 8))) == 0.0


def test_an_l_shaped_footprint_gives_its_inner_corner_walls():
    b = Building("L")
    h = geometry.House(b, [(0, 0), (10, 0), (10, 4), (4, 4), (4, 8), (0, 8)])
    g = h.storey("Ground", 3.0)
    room = h.room("All", g)
    walls = {w.azimuth: w.area for w in h.exterior_walls()}
    assert walls == pytest.approx({0.0: (6 + 4) * 3, 90.0: (4 + 4) * 3, 180.0: 10 * 3, 270.0: 8 * 3})
    assert room.zone.volume == pytest.approx((40 + 16) * 3)


def test_the_envelope_paths_carry_area_mid_height_azimuth_profile_and_wind_modifier(tmp_path):
    b, h, r = two_storeys()
    parts = leakage.distribute(h, n50=4.0, terrain="suburban")
    walls = [p for p in b.paths if p.element is parts["walls"]]
    assert len(walls) == 14 and sum(p.multiplier for p in walls) == pytest.approx(36 * 5.1)
    north_bed = next(p for p in walls if p.from_zone is r["Bed"].zone and p.azimuth == 0)
    assert (north_bed.multiplier, north_bed.relative_height, north_bed.level.name) == (
        pytest.approx(6 * 2.6), pytest.approx(1.3), "Upper")
    assert north_bed.wind_profile.name == "lowrise1.25" and north_bed.flags & 1
    east = next(p for p in walls if p.azimuth == 90)
    assert east.wind_profile.name == "lowrise0.8"
    # the wind at the top of the conditioned storeys (5.1 m) in suburban terrain, the station's 10 m in open terrain
    assert north_bed.wind_modifier == pytest.approx(((270 / 10) ** 0.14 * (5.1 / 370) ** 0.22) ** 2, rel=1e-4)
    ceilings = {(p.from_zone.name, p.to_zone.name): p.multiplier for p in b.paths if p.element is parts["ceiling"]}
    assert ceilings == pytest.approx({("Stair", "Attic"): 12, ("Bed", "Attic"): 48, ("Bath", "Attic"): 20})
    floors = {p.to_zone.name: p.multiplier for p in b.paths if p.element is parts["floor"]}
    assert floors == pytest.approx({"Living": 48, "Kitchen": 20, "Stair": 12})
    # the written project reads back the same
    b.write(tmp_path / "shape.prj")
    assert Building.read(tmp_path / "shape.prj").text() == b.text()


def test_doors_only_between_rooms_that_share_a_wall():
    b, h, r = two_storeys()
    p = h.door(r["Bath"], r["Stair"], el.orifice("undercut", 0.008), height=0.0)
    assert (p.from_zone.name, p.to_zone.name, p.level.name) == ("Bath", "Stair", "Upper")
    with pytest.raises(ValueError, match="share no wall"):
        h.door(r["Living"], r["Bath"], el.orifice("undercut2", 0.008))
    # interior walls: one path per shared wall, its area as multiplier, at mid-height
    paths = h.interior_leakage(leakage.per_square_metre("partition", 1e-4, 1.0))
    got = {(p.from_zone.name, p.to_zone.name): (p.multiplier, p.relative_height) for p in paths}
    assert got == pytest.approx({("Living", "Kitchen"): (12.5, 1.25), ("Living", "Stair"): (7.5, 1.25),
                                 ("Kitchen", "Stair"): (10.0, 1.25), ("Stair", "Bed"): (7.8, 1.3),
                                 ("Stair", "Bath"): (10.4, 1.3), ("Bed", "Bath"): (13.0, 1.3)})


@pytest.mark.parametrize("test, C", [
    (dict(n50=5.0, volume=400.0), 5.0 * 400 / 3600 / 50 ** 0.65),
    (dict(q50=0.5), 0.5 / 50 ** 0.65),
    (dict(ela4=0.05), 0.05 * math.sqrt(8 / 1.2041) / 4 ** 0.65),
    (dict(eqla10=0.1), 0.611 * 0.1 * math.sqrt(20 / 1.2041) / 10 ** 0.65),
])
def test_whole_building_leakage_figures_to_c(test, C):
    assert leakage.total_coefficient(**test) == pytest.approx(C, rel=1e-12)


def test_a_multi_point_fit_gives_back_c_and_n():
    points = [(dp, 0.042 * dp ** 0.61) for dp in (10, 20, 30, 40, 50, 60)]
    c, n, r2 = leakage.fit(points)
    assert (c, n, r2) == (pytest.approx(0.042), pytest.approx(0.61), pytest.approx(1.0))
    c, n, r2 = leakage.fit([(10, 0.2), (50, 0.5), (25, 0.36)])
    assert 0.5 < n < 0.65 and r2 < 1.0


def test_a_split_puts_its_share_in_each_part():
    b, h, r = two_storeys()
    parts = leakage.distribute(h, q50=0.5, split={"walls": 0.7, "ceiling": 0.3}, place=False)
    C = 0.5 / 50 ** 0.65
    assert set(parts) == {"walls", "ceiling"}
    assert parts["walls"].Ct * 36 * 5.1 == pytest.approx(0.7 * C * math.sqrt(el.RHO))
    assert parts["ceiling"].Ct * 80 == pytest.approx(0.3 * C * math.sqrt(el.RHO))
    with pytest.raises(ValueError, match="add up to"):
        leakage.distribute(h, q50=0.5, split={"walls": 0.7}, place=False)


def test_the_blower_door_test_of_the_written_house_gives_back_its_n50(tmp_path):
    b = Building("A slab-on-grade bungalow with a flat roof")
    h = geometry.House(b, (12, 9))
    g = h.storey("Ground", 2.6)
    h.room("West", g, (0, 0, 6, 9))
    h.room("East", g, (6, 0, 12, 9))
    leakage.distribute(h, n50=3.0, split={"walls": 0.5, "ceiling": 0.4, "floor": 0.1})
    h.door("West", "East", el.door("door", 0.9, 2.0))
    b.run_control.airflow_type, b.run_control.test_pressure = 4, 50.0
    test = b.run(tmp_path / "bungalow.prj").building_test()
    assert test.kind == "pressurization" and test.volumes["conditioned"] == pytest.approx(12 * 9 * 2.6)
    assert test.air_changes == pytest.approx(3.0, rel=0.01)
    assert test.paths["Q_m3/s"].sum() == pytest.approx(test.volume_flow, rel=0.01)


@pytest.mark.parametrize("angle, side, cp", [
    (0, 1.0, 0.6 * math.log(1.248 + 0.769 + 0.717)),
    (90, 1.0, 0.6 * math.log(1.248 - 0.703 * math.sqrt(0.5) - 1.175 + 0.769 * math.sqrt(0.5) + 0.717 * 0.5)),
    (180, 1.0, 0.6 * math.log(1.248 - 0.703)),
    (180, 2.0, 0.6 * math.log(1.248 - 0.703 + 0.131 * math.sin(2 * math.log(2) * math.pi) ** 3
                              + 0.07 * math.log(2) ** 2)),
])
def test_low_rise_cp_against_the_correlation(angle, side, cp):
    assert wind.low_rise_cp(angle, side) == pytest.approx(cp, rel=1e-9)
    profile = wind.low_rise_profile("w", side, step=10)
    assert dict(profile.points)[float(angle)] == pytest.approx(cp, abs=1e-4)
    assert dict(profile.points)[360.0 - angle] == dict(profile.points)[float(angle)]


@pytest.mark.parametrize("args, ratio", [
    (dict(height=6.0, terrain="suburban"), (270 / 10) ** 0.14 * (6 / 370) ** 0.22),
    (dict(height=20.0, terrain="city", met_height=12.0), (270 / 12) ** 0.14 * (20 / 460) ** 0.33),
    (dict(height=10.0, terrain="open"), 1.0),
    (dict(height=6.0, terrain="III", law="log"),
     0.19 * (0.3 / 0.05) ** 0.07 * math.log(6 / 0.3) / (0.19 * math.log(10 / 0.05))),
    (dict(height=3.0, terrain="IV", law="log"),   # below z_min = 10 m: c_r(z_min)
     0.19 * (1 / 0.05) ** 0.07 * math.log(10 / 1.0) / (0.19 * math.log(10 / 0.05))),
])
def test_terrain_and_height_correction_of_the_station_wind(args, ratio):
    assert wind.speed_ratio(**args) == pytest.approx(ratio, rel=1e-12)
    assert wind.wind_modifier(**args) == pytest.approx(ratio ** 2, rel=1e-12)


def test_occupant_co2_from_body_and_activity():
    # a man of 40 and 75 kg: BMR 0.048 * 75 + 3.653 MJ/day; asleep, 0.95 MET
    bmr = 0.048 * 75 + 3.653
    assert occupants.bmr(75, 40, "male") == pytest.approx(bmr)
    litres = 0.000179 * bmr * 0.95 * 273.15 / 101.325
    assert occupants.co2_litres("sleeping", 75, 40) == pytest.approx(litres)
    # the same flow as a mass: at 0 C and 101.325 kPa CO2 weighs 44.01 * 101.325 / (8.314 * 273.15) kg/m3
    assert occupants.co2_rate("sleeping", 75, 40) == pytest.approx(litres / 1000 * 44.01 * 101.325 / (8.314 * 273.15))
    # a woman of 25 and 60 kg sitting quietly: 0.062 * 60 + 2.036
    assert occupants.co2_litres("sitting quietly", 60, 25, "female", T=293.15) == pytest.approx(
        0.000179 * (0.062 * 60 + 2.036) * 1.3 * 293.15 / 101.325)
    with pytest.raises(ValueError):
        occupants.bmr(40, 12)


def test_two_sleepers_from_ten_at_night_to_seven():
    b = Building("bedroom")
    lv = b.level("Ground")
    bed = b.zone("Bed", lv, 30)
    o = occupants.occupy(b, bed, people=2, activity="sleeping", hours=("22:00", "07:00"))
    assert [s.name for s in b.species] == ["CO2"] and b.simulated == b.species
    assert b.species[0].outdoor == pytest.approx(420e-6 * 44.01 / 28.97)
    src = b.sources[0]
    assert src.zone is bed and src.multiplier == 2 and src.element.G0 == pytest.approx(occupants.co2_rate("sleeping"))
    day = src.schedule.days[0]
    assert [tuple(p) for p in day.points] == [("0:00:00", 1.0), ("7:00:00", 0.0), ("22:00:00", 1.0), ("24:00:00", 1.0)]
    assert all(d is day for d in src.schedule.days)
    import pandas as pd
    t = pd.DatetimeIndex(["2001-01-01 06:50", "2001-01-01 07:00", "2001-01-01 21:59", "2001-01-01 22:00"])
    assert list(o.present(t)) == [True, False, False, True]


def test_a_second_record_of_a_kind_and_name_is_refused():
    b = Building("names")
    lv = b.level("Ground")
    room = b.zone("Room", lv, 30)
    b.path(room, OUTDOORS, el.leakage_area("vent", 0.01))
    with pytest.raises(ProjectValueError, match="already one named 'vent'"):
        b.path(room, OUTDOORS, el.leakage_area("vent", 0.02))
    with pytest.raises(ProjectValueError, match="already one named 'Room'"):
        b.zone("Room", lv, 20)
    b.add_species("CO2", 44.01)
    with pytest.raises(ProjectValueError, match="already one named 'CO2'"):
        b.add_species("CO2", 44.01)
    same = b.elements[0]
    b.path(room, OUTDOORS, same)   # the same element on a second path is no second element
    assert len(b.elements) == 1


def three_zones(tmp_path):
    """Two conditioned rooms and an attic, driven by constant-mass-flow fans that balance each zone
    (tiny cracks keep the pressures defined): outdoors -> Room1 0.03 kg/s -> Room2; outdoors ->
    Attic 0.01 kg/s -> Room2; Room2 -> outdoors 0.04 kg/s."""
    b = Building("Three zones and an attic")
    lv = b.level("Ground")
    r1 = b.zone("Room1", lv, 100.0)
    r2 = b.zone("Room2", lv, 50.0)
    attic = b.zone("Attic", lv, 60.0, flags=19)
    for name, a, c, f in (("f1", OUTDOORS, r1, 0.03), ("f2", r1, r2, 0.03), ("f3", OUTDOORS, attic, 0.01),
                          ("f4", attic, r2, 0.01), ("f5", r2, OUTDOORS, 0.04)):
        b.fan(a, c, f, name, volume=False)
    crack = el.leakage_area("crack", 1e-7)
    for z in (r1, r2, attic):
        b.path(z, OUTDOORS, crack, height=1.0)
    return b


def test_building_outdoor_air_changes_against_a_hand_sum(tmp_path):
    b = three_zones(tmp_path)
    result = b.run(tmp_path / "three.prj")
    rho = 101325 / (287.055 * 293.15)
    ach = result.outdoor_air_changes()
    # outdoor air into the conditioned rooms: 0.03 from outdoors into Room1, 0.01 from the attic into Room2
    assert ach.iloc[0] == pytest.approx((0.03 + 0.01) * 3600 / (rho * 150), rel=0.005)
    split = result.air_change_split().iloc[0]
    assert split[("Room1", "outdoor air")] == pytest.approx(0.03 * 3600 / (rho * 100), rel=0.005)
    assert split[("Room2", "outdoor air")] == pytest.approx(0.01 * 3600 / (rho * 50), rel=0.005)
    assert split[("Room2", "other zones")] == pytest.approx(0.03 * 3600 / (rho * 50), rel=0.005)
    assert split[("Attic", "outdoor air")] == pytest.approx(0.01 * 3600 / (rho * 60), rel=0.005)
    total = result.air_changes().iloc[0]
    for z in ("Room1", "Room2", "Attic"):
        assert split[(z, "outdoor air")] + split[(z, "other zones")] == pytest.approx(total[z], rel=1e-9)


def test_the_exposure_table_counts_one_night_as_one_stay():
    import pandas as pd
    b = Building("bedroom")
    bed = b.zone("Bed", b.level("Ground"), 30)
    o = occupants.occupy(b, bed, people=2, activity="sleeping", hours=("22:00", "07:00"))
    t = pd.date_range("2001-01-01 20:00", "2001-01-02 09:00", freq="1h")
    ppm = pd.Series(range(len(t)), index=t, dtype=float) * 100 + 400   # 400 at 20:00, 100 more each hour

    class Fake:
        def concentrations(self, species, units):
            assert (species, units) == ("CO2", "ppm")
            return pd.DataFrame({"Bed": ppm})
    table = o.exposure(Fake())
    # present 22:00 .. 06:00 (nine listings): 600 .. 1400 ppm
    assert list(table.index) == [pd.Timestamp("2001-01-01")]
    assert table.iloc[0].to_dict() == {"mean": 1000.0, "peak": 1400.0, "samples": 9}


def test_the_engines_check_warns_of_a_name_two_elements_carry(tmp_path):
    b = Building("names")
    room = b.zone("Room", b.level("Ground"), 30)
    b.path(room, OUTDOORS, el.leakage_area("vent", 0.01))
    b.elements.append(el.leakage_area("vent", 0.02))   # past the builder's refusal, as another tool might write
    b.path(room, OUTDOORS, b.elements[1])
    found = b.check(tmp_path / "names.prj")
    assert [(f["kind"], f["message"]) for f in found] == [
        ("name", "2 airflow elements are named vent (numbers 1, 2): a change by name reaches only the first")]
