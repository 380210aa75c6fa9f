"""Building from scratch, its check and run; the element helpers against hand values; a one-zone
building that reproduces its blower-door flow; the reader's rules and refusals."""
import math
import os
import shutil
import subprocess

import pytest

import flowmir
from conftest import TEST_PROJECTS
from flowmir import OUTDOORS, Building, ProjectError
from flowmir import elements as el
from flowmir.building import Control


@pytest.mark.parametrize("element, Ct, extra", [
    # ELA 0.01 m2 at 4 Pa, Cd 1, n 0.65: Ct = 1 * 0.01 * sqrt(2) * 4**-0.15
    (lambda: el.leakage_area("ela", 0.01), 0.0114870, {"n": 0.65}),
    # EqLA 0.05 m2 at 10 Pa, Cd 0.611: 0.611 * 0.05 * sqrt(2) * 10**-0.15
    (lambda: el.leakage_area("eqla", 0.05, dp_ref=10, cd=0.611), 0.0305862, {}),
    # orifice 0.5 m2, Cd 0.6: 0.6 * 0.5 * sqrt(2)
    (lambda: el.orifice("win", 0.5), 0.424264, {"kind": "plr_orfc", "n": 0.5}),
    # door 0.9 m x 2.1 m, Cd 0.78: 0.78 * 1.89 * sqrt(2)
    (lambda: el.door("door", 0.9, 2.1), 2.084834, {"kind": "dor_door", "height": 2.1, "width": 0.9, "Cd": 0.78}),
    # 5 air changes at 50 Pa in 250 m3 over 100 m2: 0.347222 * sqrt(1.2041) / 50**0.65 / 100
    (lambda: el.blower_door("bd", 100, ach50=5, volume=250), 2.996459e-4, {}),
    (lambda: el.blower_door("bd", 100, q50=0.347222222, n=0.65), 2.996459e-4, {}),
])
def test_element_helpers_against_hand_values(element, Ct, extra):
    e = element()
    assert e.Ct == pytest.approx(Ct, rel=2e-6)
    for k, v in extra.items():
        assert getattr(e, k) == v
    assert e.Cl > 0


def test_leakage_area_and_flow_coefficient_agree_at_the_reference_pressure():
    for area, dp, cd, n in [(0.01, 4, 1.0, 0.65), (0.05, 10, 0.611, 0.6), (0.2, 4, 1.0, 0.5)]:
        e = el.leakage_area("x", area, dp_ref=dp, cd=cd, n=n)
        q = e.Ct * dp ** n / math.sqrt(el.RHO)  # the element's volume flow at dp
        assert q == pytest.approx(cd * area * math.sqrt(2 * dp / el.RHO), rel=1e-12)
        assert el.leakage_area_of(e, dp, cd) == pytest.approx(area, rel=1e-12)
    # ELA at 4 Pa (Cd 1) of an element given by its EqLA at 10 Pa (Cd 0.611), n 0.65, by hand:
    # Ct = 0.611 * 0.05 * sqrt(2) * 10**-0.15 = 0.0305862; ELA4 = Ct * 4**0.15 / sqrt(2) = 0.026627
    assert el.leakage_area_of(el.leakage_area("x", 0.05, 10, 0.611), 4, 1.0) == pytest.approx(0.026627, rel=1e-4)


def one_zone(tmp_path, **blower):
    b = Building("One zone with a blower door in its doorway")
    ground = b.level("Ground")
    room = b.zone("House", ground, volume=250)
    walls = [(room, 30.0, 1.0, 0), (room, 20.0, 1.5, 90), (room, 30.0, 1.0, 180), (room, 20.0, 2.0, 270)]
    leak = el.blower_door("leak", area=100.0, **blower)
    el.envelope(b, leak, walls)
    b.fan(OUTDOORS, room, el.blower_door_flow(**{k: v for k, v in blower.items() if k != "n"}), "blower")
    return b


@pytest.mark.parametrize("blower", [dict(ach50=5, volume=250), dict(q50=0.8, n=0.6)])
def test_a_one_zone_building_reproduces_its_blower_door_flow_at_50_pa(tmp_path, blower):
    b = one_zone(tmp_path, **blower)
    assert b.check(tmp_path / "house.prj") == []
    result = b.run()
    dp = float(result.pressures()["House"].iloc[0])
    n = blower.get("n", 0.65)
    # The fan pushes the blower-door flow in: the envelope passes it at dp, so at 50 Pa it passes
    # q50 * (50 / dp)**n.
    assert (50.0 / dp) ** n == pytest.approx(1.0, abs=0.005)
    flows = result.flows().iloc[0]
    q = el.blower_door_flow(**{k: v for k, v in blower.items() if k != "n"})
    assert flows[[c for c in flows.index if "blower" in c or c.startswith("P5")]].sum() == pytest.approx(
        q * el.RHO, rel=1e-3)
    assert flows.iloc[:4].sum() == pytest.approx(q * el.RHO, rel=1e-3)  # out through the walls


def test_a_control_network_built_in_python_drives_a_fan(tmp_path):
    # Sequence left at 0: each node is evaluated in its own place. The product node comes after
    # its inputs, so the fan runs at 0.25 * 2 of its flow from the first step on.
    b = one_zone(tmp_path, ach50=5, volume=250)
    quarter = b.add(Control(kind="set", name="quarter", value=0.25))
    two = b.add(Control(kind="set", name="two", value=2.0))
    b.paths[-1].control = b.add(Control(kind="mul", name="half", in1=quarter, in2=two))
    assert b.check(tmp_path / "ctl.prj") == []
    assert [c.sequence for c in Building.read(tmp_path / "ctl.prj").controls] == [1, 2, 3]
    assert [c.sequence for c in b.controls] == [0, 0, 0]  # the records themselves untouched
    flows = b.run().flows().iloc[0]
    q = el.blower_door_flow(ach50=5, volume=250)
    assert flows.iloc[4] == pytest.approx(0.5 * q * el.RHO, rel=1e-3)
    assert flows.iloc[:4].sum() == pytest.approx(0.5 * q * el.RHO, rel=1e-3)
    # A sequence given is written as given.
    b.controls[0].sequence, b.controls[2].sequence = 3, 1
    b.controls[1].sequence = 2
    b.write(tmp_path / "given.prj")
    assert [c.sequence for c in Building.read(tmp_path / "given.prj").controls] == [3, 2, 1]


def house(tmp_path):
    """The two-storey house of the tutorial, briefly: two levels, a stair, cracks, a fan, CO2."""
    b = Building("A house built from Python")
    ground, upper = b.level("Ground", 0.0), b.level("Upper", 2.7)
    living = b.zone("Living", ground, volume=120)
    bed = b.zone("Bedroom", upper, volume=80)
    leak = el.blower_door("leak", area=180, ach50=4, volume=200)
    el.envelope(b, leak, [(living, 50, 1.2, 0), (living, 40, 1.2, 180), (bed, 50, 1.2, 0), (bed, 40, 1.2, 180)])
    b.path(living, bed, el.orifice("stair", 1.2), height=2.7, level=ground)
    b.fan(bed, OUTDOORS, 0.02, "exhaust", height=2.0)
    co2 = b.add_species("CO2", 44.01, outdoor=6.08e-4)
    day = b.day_schedule([("0:00:00", 1), ("8:00:00", 0), ("18:00:00", 1), ("24:00:00", 1)])
    home = b.week_schedule("at_home", day)
    b.source(living, co2, 9.15e-6, multiplier=2, schedule=home)
    b.transient("Jan01", step="0:10:00")
    return b, living, bed


def test_a_building_from_scratch_checks_clean_runs_and_round_trips(tmp_path):
    b, living, bed = house(tmp_path)
    assert b.check(tmp_path / "house.prj") == []
    again = Building.read(tmp_path / "house.prj")
    assert again.text() == b.text()
    assert again.paths[4].element is again.elements[1] and again.paths[4].to_zone is again.zones[1]
    assert again.sources[0].schedule is again.week_schedules[0]
    result = b.run()
    assert isinstance(result, flowmir.Result)
    assert result.air_changes()["Living"].iloc[-1] > 0
    co2 = result.concentrations("CO2")
    assert co2["Living"].max() > 6.08e-4


def test_check_returns_the_engines_findings(tmp_path):
    b, living, bed = house(tmp_path)
    living.temperature = 0.0
    b.paths[0].multiplier = "1,5"
    with pytest.raises(ProjectError):
        b.write(tmp_path / "bad.prj")  # not a number: refused before the engine sees it
    b.paths[0].multiplier = 1.0
    findings = b.check(tmp_path / "bad.prj")
    assert [(f["kind"], f["message"]) for f in findings[:1]] == [("error", "Invalid temperature, zone 1")]
    assert findings[0]["line"] > 0


def test_an_air_handling_system_splits_outdoor_air_and_recirculation(tmp_path):
    b = Building("A room on an air-handling system")
    ground = b.level("Ground")
    room = b.zone("Room", ground, volume=100)
    b.path(room, OUTDOORS, el.orifice("relief", 0.05))
    b.system("ahu", ground, supply={room: 0.1}, returns={room: 0.09}, outdoor_air=0.02, outdoor_fraction=0.3)
    assert b.check(tmp_path / "ahs.prj") == []
    flows = b.run().flows().iloc[0]
    by_kind = {p.flags: flows.iloc[i] for i, p in enumerate(b.paths)}
    # outdoor air max(min(0.1, 0.02), 0.3 * 0.1) = 0.03; recirculated 0.07; exhausted 0.09 - 0.07
    assert by_kind[16] == pytest.approx(0.07, rel=1e-5)
    assert by_kind[32] == pytest.approx(0.03, rel=1e-5)
    assert by_kind[64] == pytest.approx(0.02, rel=1e-5)
    assert flows.iloc[0] == pytest.approx(0.01, rel=1e-3)  # the room's surplus through the relief


MINIMAL = os.path.join(TEST_PROJECTS, "prj_minimal.prj")


@pytest.mark.parametrize("old, new, check", [
    ("1 23 plr_orfc window", "0x1 023 plr_orfc window ! hex and octal numbers", lambda b: b.elements[0].name == "window"),
    ("0.00151 0.0753 0.5", "0.00151,0.0753,0.5", lambda b: b.elements[0].Ct == 0.0753),
    ("Window opening of 0.1 m2", "! a comment line before the description\nWindow", lambda b: b.elements[0].description == "Window"),
    ("null\nnull\nnull", "null ! no weather\nnull\nnull", lambda b: b.run_control.weather_file == "null"),
    ("1 0 Written by hand", "1 0 * Written by hand", lambda b: b.notes[0].text == "* Written by hand for the reader's tests."),
    ("-999\n1 ! notes", "-999\n0 ! notes\n-999\n* nothing after a star is read\n", lambda b: b.notes == []),
])
def test_the_readers_rules(tmp_path, old, new, check):
    with open(MINIMAL) as f:
        text = f.read()
    assert old in text
    (tmp_path / "p.prj").write_text(text.replace(old, new, 1))
    b = Building.read(tmp_path / "p.prj")
    assert check(b)


@pytest.mark.parametrize("old, new", [
    ("1 3 0 0 0 1 0 60 293.15", "2 3 0 0 0 1 0 60 293.15"),       # Zone number mis-match: 1
    ("1 ! levels\n1 0 3", "1 ! levels\n1 0x 3"),                    # Bad float value: 0x
    ("Flowpad 3.4.1.0", "Flowpad 3.3.1.0"),                         # a Flowpad 3.3 file
    ("0 ! filters\n-999", "0 ! filters\n-99"),                      # PRJ read error in Filter section
])
def test_a_project_the_engine_refuses_is_refused_for_the_same_reason(tmp_path, old, new):
    with open(MINIMAL) as f:
        text = f.read()
    assert old in text
    (tmp_path / "p.prj").write_text(text.replace(old, new, 1))
    with pytest.raises(ProjectError) as e:
        Building.read(tmp_path / "p.prj")
    proc = subprocess.run([flowmir.find("host"), "-q", "--check", "p.prj"], cwd=tmp_path, capture_output=True,
                          text=True)
    first = proc.stdout.splitlines()[0] if proc.stdout else proc.stderr
    message = str(e.value).split(": ", 1)[1]
    assert message.split("\n")[-1].strip() in first
