"""Zone temperatures that follow the air, asked for through named changes: a stair of four
3 m sections fed at the bottom by a fan at 0.1 kg/s of outdoor air and venting at the top, run
through time. Following the air it receives, the stair takes the outdoor temperature and
density, and its sections differ in gauge pressure by the stairways' drops alone."""
import math
import os

import pytest

import flowmir
from conftest import TEST_PROJECTS

G = 9.80665
F, C = 0.1, 0.1  # the fan's flow, kg/s; the stairways' orifice coefficient


def rho(T):
    return 101325.0 / (287.055 * T)


def drop(rho_up):
    return (F / (C * math.sqrt(rho_up))) ** 2


@pytest.fixture
def prj(tmp_path):
    with open(os.path.join(TEST_PROJECTS, "fa_stair.prj"), encoding="latin-1") as f:
        text = f.read()
    # the same stair through a day of hourly steps
    text = text.replace("0 1 50 1e-8 1e-15 0.75 0 50 0 ! newton", "1 1 50 1e-8 1e-15 0.75 0 50 0 ! newton")
    path = tmp_path / "stair.prj"
    path.write_text(text, encoding="latin-1")
    return str(path)


def test_follow_air_gives_the_changes():
    assert flowmir.follow_air("S*") == {"zone:S*.T": "follow"}
    assert flowmir.follow_air("Attic", UA=120, T=293.15) == {
        "zone:Attic.T": "follow", "zone:Attic.UA": 120, "zone:Attic.Tsurround": 293.15}
    with pytest.raises(ValueError):
        flowmir.follow_air("Attic", T=293.15)
    with pytest.raises(ValueError):
        flowmir.follow_air("Attic", UA=-1)


@pytest.mark.parametrize("T_out", [253.15, 273.15])
def test_a_stair_following_outdoor_air_has_no_stack(prj, T_out):
    r = flowmir.run(prj, changes={**flowmir.follow_air("S*"), "ambient:T": T_out})
    T = r.temperatures()
    p = r.pressures()
    assert len(T) > 2
    for k in range(1, 5):
        assert T["S%d" % k].to_numpy() == pytest.approx(T_out, abs=1e-4)
    for k in range(1, 4):
        diff = p["S%d" % k] - p["S%d" % (k + 1)]
        assert diff.to_numpy() == pytest.approx(drop(rho(T_out)), rel=1e-3)
    with open(os.path.splitext(prj)[0] + ".xlog", errors="replace") as f:
        assert "Zones whose temperature follows the air: S1, S2, S3, S4" in f.read()


def test_without_the_changes_the_stair_keeps_its_temperature_and_stack(prj):
    r = flowmir.run(prj, changes={"ambient:T": 253.15})
    p = r.pressures().iloc[-1]
    assert r.temperatures().iloc[-1]["S2"] == pytest.approx(294.15, abs=1e-3)
    each = drop(rho(294.15)) - (rho(253.15) - rho(294.15)) * G * 3.0
    assert p["S1"] - p["S2"] == pytest.approx(each, rel=1e-3)
