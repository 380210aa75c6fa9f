"""Finding the engine without environment variables, and changes given as a list."""
import os
import shutil
import subprocess
import sys

import pytest

import flowmir
from flowmir import tools

KINDS = ("host", "sim", "lib")


@pytest.fixture
def no_variables(monkeypatch):
    for env, _ in tools._PROGRAMS.values():
        monkeypatch.delenv(env, raising=False)
    return monkeypatch


@pytest.mark.parametrize("layout", ["beside", "lib"])
def test_the_host_on_path_brings_the_rest(programs, tmp_path, no_variables, layout):
    """An installed engine: bin/flowmir and bin/flowmir-sim, the library beside them or in lib/."""
    bin_dir = tmp_path / "bin"
    lib_dir = bin_dir if layout == "beside" else tmp_path / "lib"
    for d in (bin_dir, lib_dir):
        d.mkdir(exist_ok=True)
    for kind, folder in (("host", bin_dir), ("sim", bin_dir), ("lib", lib_dir)):
        shutil.copy(programs[kind], folder / os.path.basename(programs[kind]))
    no_variables.setenv("PATH", "%s%s%s" % (bin_dir, os.pathsep, os.environ.get("PATH", "")))
    found = {kind: flowmir.find(kind) for kind in KINDS}
    assert found == {"host": str(bin_dir / "flowmir"), "sim": str(bin_dir / "flowmir-sim"),
                     "lib": str(lib_dir / "libflowmir-lib.so")}


def test_a_program_without_variables_runs_and_steps(programs, examples, tmp_path):
    """A fresh interpreter with the host on its PATH and no FLOWMIR_* variable runs a project,
    reads its results and steps it through the library."""
    bin_dir = tmp_path / "bin"
    bin_dir.mkdir()
    for kind in KINDS:
        os.symlink(programs[kind], bin_dir / os.path.basename(programs[kind]))
    env = {k: v for k, v in os.environ.items() if not k.startswith("FLOWMIR_")}
    env["PATH"] = "%s%s%s" % (bin_dir, os.pathsep, env.get("PATH", ""))
    code = ("import flowmir, sys\n"
            "r = flowmir.run(sys.argv[1], changes=['element:exhaust.flow=0.05'])\n"
            "assert len(r.pressures()) > 0\n"
            "with flowmir.CoSim(sys.argv[1]) as sim:\n"
            "    sim.step()\n"
            "print(flowmir.find('lib'))\n")
    proc = subprocess.run([sys.executable, "-c", code, str(examples / "office.prj")], env=env,
                          capture_output=True, text=True, timeout=120)
    assert proc.returncode == 0, proc.stderr
    assert proc.stdout.strip() == str(bin_dir / "libflowmir-lib.so")


def test_steps_started_from_the_trend(examples, office_result):
    # The same convergence test passed: flows within the tolerance (relcnvg 1e-5) of the default's.
    trend = flowmir.run(examples / "office.prj", workdir=examples / "trend", start="quadratic")
    plain, flows = office_result.flows(), trend.flows()
    assert ((flows - plain).abs().max() <= 5e-5 * plain.abs().max()).all()
    assert not flows.equals(plain)
    log = (examples / "trend" / "office.xlog").read_text()
    assert "each step's Newton iteration starts from a parabola through the last three steps' solutions" in log
    with pytest.raises(ValueError, match="previous, linear, quadratic"):
        flowmir.run(examples / "office.prj", start="cubic")


def test_changes_as_a_list_or_a_dict(examples):
    as_list = flowmir.run(examples / "office.prj", changes=["zone:Corridor.T=300.15"], workdir=examples / "a")
    as_dict = flowmir.run(examples / "office.prj", changes={"zone:Corridor.T": 300.15}, workdir=examples / "b")
    plain = flowmir.run(examples / "office.prj", workdir=examples / "c")
    t = as_list.temperatures()["Corridor"]
    assert (abs(t - 300.15) < 1e-4).all() and t.equals(as_dict.temperatures()["Corridor"])
    assert not plain.temperatures()["Corridor"].equals(t)
    with pytest.raises(ValueError, match="NAME=VALUE"):
        flowmir.run(examples / "office.prj", changes=["zone:Corridor.T"])
