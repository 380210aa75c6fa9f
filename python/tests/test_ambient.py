"""Outdoor conditions as named changes: a steady study over outdoor temperature and pressure
answers each variant (the stack flow of a room with a low and a high opening by hand), and a
zone pattern reaches every zone it names."""
import math
import shutil
import subprocess
import sys

import pandas as pd

import pytest

import flowmir
from conftest import TEST_PROJECTS

R, G = 287.055, 9.80665


def stack_flow(T_out, P=101325.0, T_in=303.15, C=0.03, z_low=4.5, z_high=6.5):
    # Two equal orifices: the neutral plane where the mass flows balance, the flow through the
    # low one from the outdoor density and the stack pressure below it.
    ro, ri = P / (R * T_out), P / (R * T_in)
    z_n = (ro * z_low + ri * z_high) / (ro + ri)
    return C * math.sqrt(ro * G * (ro - ri) * (z_n - z_low))


@pytest.fixture
def stack(tmp_path):
    shutil.copy(f"{TEST_PROJECTS}/cf_stack.prj", tmp_path / "stack.prj")
    return tmp_path / "stack.prj"


@pytest.mark.parametrize("changes, T, P", [
    ({}, 273.15, 101325.0),
    ({"ambient:T": 253.15}, 253.15, 101325.0),
    ({"ambient:T": 283.15, "ambient:P": 85000}, 283.15, 85000.0),
])
def test_a_steady_study_over_outdoor_conditions_answers_each_variant(stack, changes, T, P):
    flows = flowmir.run(stack, changes=changes).flows().iloc[0]
    want = stack_flow(T, P)
    assert flows.iloc[0] == pytest.approx(want, rel=2e-3)
    assert flows.iloc[1] == pytest.approx(want, rel=2e-3)


def test_no_stack_when_outdoors_is_as_warm_as_the_room(stack):
    flows = flowmir.run(stack, changes=["ambient:T=303.15"]).flows().iloc[0]
    assert abs(flows.iloc[0]) < 1e-6


def test_an_opening_by_outdoor_temperature_study_from_the_command_line(stack):
    out = stack.parent / "s.csv"
    subprocess.run([sys.executable, "-m", "flowmir", "sweep", stack.name, "--vary", "ambient:T=253.15,273.15",
                    "--vary", "element:opening.scale=1,2", "--root", "study", "--out", out.name],
                   cwd=stack.parent, check=True, capture_output=True, text=True)
    frame = pd.read_csv(out)
    assert len(frame) == 4
    for _, row in frame.iterrows():
        want = row["element:opening.scale"] * stack_flow(row["ambient:T"])
        assert row["P1 ambient>Heated:F0_kg/s"] == pytest.approx(want, rel=2e-3)
