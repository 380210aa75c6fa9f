"""A project exported as an FMU from Python and stepped by the ctypes master of docs/fmu.md."""
import os
import subprocess
import sys
import zipfile

import pytest

import flowmir
from conftest import example_module


def test_exported_office_steps_in_the_documented_master(examples, tmp_path):
    log = (examples / "office.xlog")
    log.write_text("the last run's log\n")
    fmu = flowmir.export_fmu(str(examples / "office.prj"), str(tmp_path / "office.fmu"))
    names = zipfile.ZipFile(fmu).namelist()
    assert {"modelDescription.xml", "binaries/linux64/office.so", "resources/office.prj", "resources/office.wth",
            "documentation/index.html"} <= set(names)
    assert log.read_text() == "the last run's log\n"  # the export leaves the project's log alone
    out = tmp_path / "run"
    out.mkdir()
    times, pressures = example_module("fmu_master").simulate(fmu, "UpperOpen", str(out))
    assert times[0] == 1.0 and times[-1] == 48.0 and len(pressures) == 48
    # The upper floor stands below the ambient in winter, as the batch run has it.
    assert all(-20.0 < p < -5.0 for p in pressures)
    assert (out / "master.sim").exists()


def test_a_project_that_cannot_be_stepped_is_refused_with_the_reason(examples, tmp_path):
    with pytest.raises(flowmir.FlowmirError, match="not stepped in time"):
        flowmir.export_fmu(str(examples / "duct_balance.prj"), str(tmp_path / "d.fmu"))
    proc = subprocess.run([sys.executable, "-m", "flowmir", "fmu", str(examples / "house_press.prj"), "--out",
                           str(tmp_path / "h.fmu")], capture_output=True, text=True)
    assert proc.returncode == 2
    assert proc.stderr.count("\n") == 1 and "not stepped in time" in proc.stderr
    assert not (tmp_path / "h.fmu").exists()
