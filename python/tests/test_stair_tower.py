"""The pressurized stair tower of examples/stair_tower.py: its stack against the hand value and
the fan by outdoor-temperature study through named changes, from Python and the command line."""
import os
import shutil
import subprocess
import sys

import pandas as pd
import pytest

import flowmir
from conftest import EXAMPLES, SOURCE, example_module

tower = example_module("stair_tower")
G = 9.8055


def rho(T):
    return 101325.0 / (287.055 * T)


@pytest.fixture
def prj(tmp_path):
    shutil.copy(os.path.join(EXAMPLES, "stair_tower.prj"), tmp_path)
    return str(tmp_path / "stair_tower.prj")


def test_the_bundled_project_is_what_the_script_writes():
    with open(os.path.join(EXAMPLES, "stair_tower.prj"), encoding="latin-1") as f:
        assert f.read() == tower.build().text()


@pytest.mark.parametrize("T_out", [253.15, 273.15])
def test_the_stair_is_a_stack_of_rho_o_less_rho_i_g_h(prj, T_out):
    # The fan off: the stair's bottom and top sections, 11 storeys (38.5 m) apart and joined by
    # wide openings, differ in gauge pressure by the weight of outdoor air less the stair's.
    r = flowmir.run(prj, changes={"ambient:T": T_out, "element:StairFan.flow": 0})
    p = r.pressures().iloc[-1]
    hand = (rho(T_out) - rho(294.15)) * G * 38.5  # 73.37 Pa at -20 C, 35.46 Pa at 0 C
    assert p["Stair12"] - p["Stair1"] == pytest.approx(hand, rel=2e-3)
    # The same through the stair-to-floor differences: both zones of a storey share its height.
    d = tower.stair_floor_differences(r).iloc[-1]
    assert d[5] == pytest.approx(p["Stair5"] - p["Floor5"], abs=1e-4)


def test_a_fan_by_outdoor_temperature_study_from_python_and_the_command_line(prj, tmp_path):
    t = tower.study(prj, str(tmp_path / "py"), temperatures=(253.15, 294.15), flows=(1.5, 2.5), workers=2)
    assert t["error"].isna().all() and len(t) == 4
    t = t.set_index(["ambient:T", "element:StairFan.flow"])
    spread = t["max_dP"] - t["min_dP"]
    # Without a stack (outdoors as warm as the stair) every door sees nearly the same difference;
    # at -20 C the top doors see tens of pascals more than the bottom ones, whatever the fan.
    assert (spread.xs(294.15) < 0.5).all()
    assert (spread.xs(253.15) > 60.0).all()
    # More fan raises every door's difference.
    assert (t["min_dP"].xs(2.5, level=1) > t["min_dP"].xs(1.5, level=1)).all()
    # The force follows the largest difference by the door formula.
    one = t.loc[(253.15, 2.5)]
    assert one["max_force_N"] == pytest.approx(40.0 + 0.91 * 0.91 * 2.13 * one["max_dP"] / (2 * (0.91 - 0.076)))

    # The same variants on the command line, one by the host itself.
    out = tmp_path / "cli.csv"
    cmd = [sys.executable, "-m", "flowmir", "sweep", prj, "--vary", "ambient:T=253.15,294.15",
           "--vary", "element:StairFan.flow=1.5,2.5", "--summary", "last:* Stair*>Floor*:dP_Pa",
           "--root", str(tmp_path / "cli"), "--out", str(out)]
    proc = subprocess.run(cmd, capture_output=True, text=True, cwd=SOURCE)
    assert proc.returncode == 0, proc.stderr
    cli = pd.read_csv(out).set_index(["ambient:T", "element:StairFan.flow"])
    doors = [c for c in cli.columns if c.startswith("last:") and c.endswith(":dP_Pa")]
    assert len(doors) == 12
    assert cli[doors].max(axis=1).to_numpy() == pytest.approx(t["max_dP"].to_numpy(), abs=1e-3)
    host = subprocess.run([flowmir.find("host"), "-q", "--set", "ambient:T=253.15", "--set",
                           "element:StairFan.flow=2.5", prj], capture_output=True, text=True)
    assert host.returncode == 0, host.stdout + host.stderr
    dp = flowmir.load(prj).path_pressure_differences().iloc[-1]
    assert max(dp[c] for c in dp.index if " Stair" in c and ">Floor" in c) == pytest.approx(one["max_dP"], abs=1e-3)
