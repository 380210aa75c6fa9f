"""Door-opening forces, stack pressures and fan curves fitted to catalogue points."""
import math

import pytest

from flowmir import OUTDOORS, Building
from flowmir import elements as el
from flowmir import pressurization as pz


def test_door_opening_force_and_its_largest_pressure_difference_by_hand():
    # A 0.91 m x 2.13 m leaf, knob 76 mm from the latch edge, 40 N closer, 50 Pa:
    # 40 + 0.91 * 1.9383 * 50 / (2 * 0.834) = 40 + 52.873 N.
    assert pz.door_opening_force(40.0, 0.91, 2.13, 0.076, 50.0) == pytest.approx(92.873, abs=1e-3)
    assert pz.door_opening_force(40.0, 0.91, 2.13, 0.076, 0.0) == 40.0
    # Within 133 N: (133 - 40) * 1.668 / 1.76385 = 87.95 Pa, where the force is 133 N again.
    dp = pz.max_pressure_difference(40.0, 0.91, 2.13, 0.076)
    assert dp == pytest.approx(87.946, abs=1e-3)
    assert pz.door_opening_force(40.0, 0.91, 2.13, 0.076, dp) == pytest.approx(pz.MAX_OPENING_FORCE)
    with pytest.raises(ValueError):
        pz.door_opening_force(40.0, 0.91, 2.13, 0.91, 50.0)


def test_stack_pressure_by_hand():
    # -20 C outdoors, 21 C inside, 36 m: (1.394350 - 1.200003) * 9.8055 * 36 = 68.606 Pa.
    rho_o, rho_i = 101325.0 / (287.055 * 253.15), 101325.0 / (287.055 * 294.15)
    assert pz.stack_pressure(253.15, 294.15, 36.0) == pytest.approx((rho_o - rho_i) * 9.8055 * 36.0, rel=1e-12)
    assert pz.stack_pressure(253.15, 294.15, 36.0) == pytest.approx(68.606, abs=1e-3)


def test_a_straight_fan_curve_runs_and_meets_its_orifice_where_the_hand_says(tmp_path):
    # 200 Pa at no flow, none at 1 m3/s: dp = 200 - (200 / rho) q with q in kg/s. Into a room
    # that lets the air out through an orifice of 0.05 m2: (q / c)^2 = dp, c = Ct sqrt(rho).
    fan = el.fan_curve("line", [(0.0, 200.0), (0.5, 100.0), (1.0, 0.0)], degree=1)
    assert (fan.a0, fan.a1, fan.a2, fan.a3) == pytest.approx((200.0, -200.0 / el.RHO, 0.0, 0.0))
    b = Building("A room and a fan on a straight curve")
    room = b.zone("Room", b.level("Ground"), 50.0)
    b.path(OUTDOORS, room, fan)
    b.path(room, OUTDOORS, el.orifice("outlet", 0.05))
    flows = b.run(tmp_path / "line.prj").flows().iloc[-1]
    c = 0.6 * 0.05 * math.sqrt(2.0) * math.sqrt(el.RHO)
    k = 200.0 / el.RHO
    q = (-k + math.sqrt(k * k + 4.0 * 200.0 / c ** 2)) / (2.0 / c ** 2)
    assert flows.iloc[0] == pytest.approx(q, rel=1e-4)


def test_a_cubic_fit_of_catalogue_points_comes_back_with_its_coefficients():
    # Points of a falling cubic that passes the engine's test: 300 - 40 q - 20 q^2 - 30 q^3, q in kg/s.
    rho = 1.2
    pts = [(q / rho, 300 - 40 * q - 20 * q * q - 30 * q ** 3) for q in (0.0, 0.5, 1.0, 1.5, 2.0)]
    fan = el.fan_curve("cubic", pts, density=rho)
    assert (fan.a0, fan.a1, fan.a2, fan.a3) == pytest.approx((300.0, -40.0, -20.0, -30.0), abs=1e-6)
    assert fan.density == rho and fan.sop == pytest.approx(300.0)
    assert 300 - 40 * fan.fdf - 20 * fan.fdf ** 2 - 30 * fan.fdf ** 3 == pytest.approx(0.0, abs=1e-6)


@pytest.mark.parametrize("points, degree, why", [
    # A quadratic catalogue: the cubic fit is flat at shut-off.
    ([(q, 250.0 - 200.0 * q * q) for q in (0.0, 0.25, 0.5, 0.75, 1.0)], 3, r"slope is zero at q = .*contraflecture"),
    # A curve with a stall dip turns twice.
    ([(0.0, 200.0), (0.2, 150.0), (0.4, 170.0), (0.6, 150.0), (0.8, 80.0)], 3, r"slope is zero at q = .*, .*"),
    ([(0.0, 200.0), (0.5, 150.0), (1.0, 0.0)], 2, "a quadratic's slope is zero"),
    ([(0.0, 200.0), (1.0, 0.0)], 3, "at least 4"),
])
def test_a_fit_the_engine_would_refuse_is_refused_with_the_reason(points, degree, why):
    with pytest.raises(ValueError, match=why):
        el.fan_curve("f", points, degree=degree)
