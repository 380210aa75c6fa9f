"""Control networks built with flowmir.controls, the control log and pressure differences, run
with the engine and checked against hand values."""
import math

import pytest

from flowmir import OUTDOORS, Building, FlowmirError, controls
from flowmir import elements as el
from flowmir.building import Control

RHO = 101325.0 / (287.055 * 293.15)  # the zones' and the outdoor air's density at 20 C


def orifice_flow(area, dp, cd=0.6):
    return cd * area * math.sqrt(2.0) * math.sqrt(RHO) * math.sqrt(dp)


def pressurized_stair(tmp_path, setpoint=50.0):
    """A stair section and its floor on one level: the stair leaks to the outdoors and through
    the closed door's gaps to the floor, the floor to the outdoors; a 1 kg/s supply fan into the
    stair runs at the speed a PI controller gives it to hold the stair at setpoint over the floor."""
    b = Building("A pressurized stair")
    g = b.level("Ground")
    stair, floor = b.zone("Stair", g, 30.0), b.zone("Floor", g, 300.0)
    b.path(stair, OUTDOORS, el.orifice("stairwall", 0.01))
    b.path(stair, floor, el.orifice("doorgap", 0.02))
    b.path(floor, OUTDOORS, el.orifice("floorwall", 0.2))
    fan = b.fan(OUTDOORS, stair, 1.0, "supply", volume=False)
    made = controls.pressure_difference(b, stair, floor)
    pi = controls.pi_controller(b, made[-1], setpoint, kp=0.0005, ki=0.00001, target=fan, limits=(0.05, 1.0))
    controls.log(b, made[-1], "dP stair", "Pa")
    controls.log(b, pi[-1], "fan speed")
    b.transient(step="0:01:00", list_step="0:10:00")
    b.run_control.end_time = "3:00:00"
    b.write(tmp_path / "stair.prj")
    return b, made, pi


def test_a_pi_loop_holds_a_stair_at_50_pa_over_its_floor(tmp_path):
    b, made, pi = pressurized_stair(tmp_path)
    assert [n.kind for n in made] == ["sns", "sns", "sub"]
    assert [n.kind for n in pi] == ["set", "sub", "pi1", "mod"]
    assert b.paths[-1].control is pi[-1]
    # Each node after its inputs.
    for n in b.controls:
        for i in (n.in1, n.in2):
            assert not isinstance(i, Control) or i.sequence < n.sequence
    assert b.check() == []
    log = b.run().controls()
    assert list(log.columns) == ["dP_stair", "fan_speed"]
    assert log.attrs["units"] == {"dP_stair": "Pa", "fan_speed": "-"}
    assert len(log) == 19 and str(log.index[-1]) == "2001-01-01 03:00:00"
    # Held: 50 Pa across the door, whose gaps pass their orifice flow to the floor, which lets it
    # out through its wall at the floor's pressure; the stair's own wall leaks at 50 Pa more.
    door = orifice_flow(0.02, 50.0)
    p_floor = (door / orifice_flow(0.2, 1.0)) ** 2
    supply = door + orifice_flow(0.01, 50.0 + p_floor)
    assert log["dP_stair"].iloc[-6:].to_numpy() == pytest.approx(50.0, abs=0.05)
    assert log["fan_speed"].iloc[-1] == pytest.approx(supply, rel=2e-3)  # 1 kg/s at full speed


@pytest.mark.parametrize("setpoint, speed", [
    (2000.0, 1.0),  # would take 0.19785 * sqrt(40) = 1.25 kg/s: held at the upper limit
    (0.0, 0.05),    # any running fan overshoots it: held at the lower limit, never stopped
])
def test_the_limits_hold_the_controller_where_the_setpoint_is_out_of_reach(tmp_path, setpoint, speed):
    b, _, _ = pressurized_stair(tmp_path, setpoint)
    log = b.run().controls()
    assert log["fan_speed"].iloc[-1] == pytest.approx(speed, abs=1e-6)


def test_sequence_puts_inputs_first_and_keeps_a_loop_in_list_order():
    b = Building()
    late = b.add(Control(kind="set", name="late", value=1.0))
    user = b.add(Control(kind="abs", name="user"))
    first = b.add(Control(kind="set", name="first", value=2.0))
    user.in1 = first
    late.in1 = user  # only to be placed after it
    a = b.add(Control(kind="add", name="a"))
    c = b.add(Control(kind="add", name="c", in1=a))
    a.in1 = c
    order = controls.sequence(b)
    assert [n.name for n in order] == ["first", "user", "late", "a", "c"]
    assert [n.sequence for n in b.controls] == [3, 2, 1, 4, 5]


def test_sensors_read_what_their_names_say_and_refuse_the_others():
    b = Building()
    g = b.level("Ground")
    room = b.zone("Room", g, 50.0)
    co2 = b.add_species("CO2", 44.0)
    s = controls.sensor(b, room, "concentration", species=co2)[0]
    assert (s.measure, s.species_name, s.index) == (0, "CO2", room)
    t = controls.sensor(b, OUTDOORS, "temperature", tau=60.0)[0]
    assert (t.measure, t.flags, t.tau, t.index) == (1, 2, 60.0, OUTDOORS)
    assert [controls.sensor(b, room, q)[0].measure for q in ("pressure", "gauge")] == [3, 4]
    with pytest.raises(ValueError):
        controls.sensor(b, room, "humidity")
    with pytest.raises(ValueError):
        controls.sensor(b, room, "concentration")
    with pytest.raises(ValueError):
        controls.pi_controller(b, s, 1.0, 0.1, 0.0, limits=(1.0, 0.5))


def test_node_names_stay_unique_within_15_characters(tmp_path):
    b = Building()
    g = b.level("Ground")
    a, c = b.zone("StairSection12", g, 60.0), b.zone("OfficeFloor12", g, 60.0)
    made = controls.pressure_difference(b, a, c) + controls.pressure_difference(b, a, c)
    names = [n.name for n in made]
    assert names == ["P_StairSection1", "P_OfficeFloor12", "dP_StairSection",
                     "P_StairSectio_2", "P_OfficeFloor_2", "dP_StairSecti_2"]
    b.write(tmp_path / "names.prj")


def test_a_schedule_node_drives_a_fan_by_the_hour(tmp_path):
    b = Building("A scheduled fan")
    g = b.level("Ground")
    room = b.zone("Room", g, 50.0)
    b.path(room, OUTDOORS, el.orifice("wall", 0.05))
    fan = b.fan(OUTDOORS, room, 0.5, "supply", volume=False)
    sch = controls.schedule(b, [("0:00:00", 0.2), ("9:00:00", 0.2), ("9:00:00", 0.8), ("24:00:00", 0.8)])
    fan.control = sch[-1]
    controls.log(b, sch[-1], "speed")
    b.transient(list_step="6:00:00")
    log = b.run(tmp_path / "sch.prj").controls()
    assert log["speed"].to_numpy() == pytest.approx([0.2, 0.2, 0.8, 0.8, 0.8])
    flows = b.run(tmp_path / "sch.prj").flows()
    assert flows.iloc[-1, -1] == pytest.approx(0.4, rel=1e-6)


def test_controls_without_a_log_say_so(tmp_path):
    b = Building("No log")
    g = b.level("Ground")
    room = b.zone("Room", g, 50.0)
    b.path(room, OUTDOORS, el.orifice("wall", 0.05))
    with pytest.raises(FlowmirError, match="no control log"):
        b.run(tmp_path / "nolog.prj").controls()


def test_pressure_difference_at_a_height_against_the_hand_value(tmp_path):
    # A warm stair base at ground level and a cool floor 30 m up under a cold sky, nothing
    # between them: a fan blows 0.05 kg/s into each, which leaves through one opening, so at the
    # opening's height each is above the outdoors by the orifice's pressure for that flow at
    # the zone's density, and its gauge pressure changes by (rho_o - rho) g per metre up.
    b = Building("Two zones, two temperatures, two heights")
    b.run_control.T_ambient = 263.15
    ground, top = b.level("Ground"), b.level("Top", elevation=30.0)
    stair = b.zone("Stair", ground, 60.0, temperature=293.15)
    floor = b.zone("Floor", top, 300.0, temperature=283.15, height=0.5)
    opening, fan = el.orifice("opening", 0.05), el.fan("fan", 0.05, volume=False)
    b.path(stair, OUTDOORS, opening, height=2.0)
    b.path(floor, OUTDOORS, opening, height=1.0)
    b.path(OUTDOORS, stair, fan)
    b.path(OUTDOORS, floor, fan)
    r = b.run(tmp_path / "two.prj")
    g = 9.8055
    rho = {T: 101325.0 / (287.055 * T) for T in (263.15, 293.15, 283.15)}
    rho_o = rho[263.15]

    def gauge(T, opening, z):
        dp = (0.05 / (0.6 * 0.05 * math.sqrt(2.0) * math.sqrt(rho[T]))) ** 2
        return dp + (rho_o - rho[T]) * g * (z - opening)

    for height, z in ((None, 30.5), (0.0, 0.0), (31.0, 31.0)):
        dp = r.pressure_difference("Stair", "Floor", height=height)
        assert dp.iloc[-1] == pytest.approx(gauge(293.15, 2.0, z) - gauge(283.15, 31.0, z), abs=2e-3), height
    # Against the outdoors: the stair's gauge pressure at a height.
    dp = r.pressure_difference("Stair", "ambient", height=10.0)
    assert dp.iloc[-1] == pytest.approx(gauge(293.15, 2.0, 10.0), abs=2e-3)
    with pytest.raises(KeyError):
        r.pressure_difference("Stair", "Roof")
