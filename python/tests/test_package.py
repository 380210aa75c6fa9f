"""The package as a user installs it: pip into a virtual environment, used from a folder outside
the source tree; and the one line a missing dependency or a missing engine gives."""
import os
import re
import shutil
import subprocess
import sys

import pytest

import flowmir
from conftest import PACKAGE_ROOT, SOURCE


def _no_flowmir_env(**extra):
    env = {k: v for k, v in os.environ.items() if not k.startswith("FLOWMIR_") and k != "PYTHONPATH"}
    env.update(extra)
    return env


def test_the_version_is_the_engines():
    with open(os.path.join(SOURCE, "include", "flowmir", "flowmir.h")) as f:
        header = re.search(r'#define FLOWMIR_VERSION "([^"]+)"', f.read()).group(1)
    with open(os.path.join(SOURCE, "CMakeLists.txt")) as f:
        cmake = re.search(r"project\(flowmir VERSION ([0-9.]+)", f.read()).group(1)
    assert flowmir.__version__ == header == cmake


@pytest.fixture(scope="module")
def venv(tmp_path_factory):
    """A virtual environment with numpy and pandas from the system and the package pip-installed
    from a copy of python/ (pip builds in the folder it is given)."""
    root = tmp_path_factory.mktemp("venv")
    src = root / "src"
    shutil.copytree(PACKAGE_ROOT, src, ignore=shutil.ignore_patterns("tests", "__pycache__", "*.egg-info", "build"))
    env = root / "env"
    subprocess.run([sys.executable, "-m", "venv", "--system-site-packages", str(env)], check=True)
    r = subprocess.run([str(env / "bin" / "pip"), "install", "-q", "--no-build-isolation", "--no-index", str(src)],
                       capture_output=True, text=True, env=_no_flowmir_env(PIP_DISABLE_PIP_VERSION_CHECK="1"))
    assert r.returncode == 0, r.stdout + r.stderr
    return env


def test_pip_installed_package_runs_the_tutorials_first_step(venv, programs, tmp_path):
    """From an empty folder: the console command and python -m make and run the starter house,
    with the engine named by the environment."""
    env = _no_flowmir_env(FLOWMIR_HOST=programs["host"], FLOWMIR_SIM=programs["sim"], FLOWMIR_LIB=programs["lib"])
    bin_dir = venv / "bin"
    r = subprocess.run([str(bin_dir / "flowmir-py"), "new", "myhouse"], cwd=tmp_path, env=env, capture_output=True,
                       text=True)
    assert r.returncode == 0, r.stderr
    r = subprocess.run([str(bin_dir / "python"), "-m", "flowmir", "run", "myhouse.prj", "--ach"], cwd=tmp_path,
                       env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    assert "West" in r.stdout and "East" in r.stdout
    code = "import flowmir; print(flowmir.__file__); print(flowmir.__version__)"
    r = subprocess.run([str(bin_dir / "python"), "-c", code], cwd=tmp_path, env=env, capture_output=True, text=True)
    where, version = r.stdout.split()
    assert where.startswith(str(venv)) and version == flowmir.__version__
    r = subprocess.run([str(bin_dir / "flowmir-py"), "--version"], env=env, capture_output=True, text=True)
    assert r.stdout.strip() == "flowmir-py " + flowmir.__version__


def test_no_engine_is_one_line(venv, tmp_path):
    if any(os.path.exists(os.path.join(p, "bin", "flowmir")) for p in ("/usr/local", "/usr")):
        pytest.skip("an engine is installed on this machine")
    (tmp_path / "x.prj").write_text("")
    env = _no_flowmir_env(PATH="%s:/usr/bin:/bin" % (venv / "bin"))
    r = subprocess.run([str(venv / "bin" / "flowmir-py"), "run", "x"], cwd=tmp_path, env=env, capture_output=True,
                       text=True)
    assert r.returncode == 2 and "Traceback" not in r.stderr
    assert r.stderr.startswith("flowmir: cannot find flowmir: install the engine") and r.stderr.count("\n") == 1


@pytest.fixture(scope="module")
def bare_python(tmp_path_factory):
    """An interpreter without numpy and pandas, as a pyenv or conda Python first on the PATH often is."""
    env = tmp_path_factory.mktemp("bare") / "env"
    subprocess.run([sys.executable, "-m", "venv", "--without-pip", str(env)], check=True)
    return str(env / "bin" / "python")


@pytest.mark.parametrize("command", [["-m", "flowmir", "run", "office"], ["-m", "flowmir", "--version"]])
def test_missing_numpy_from_the_command_line_is_one_line(bare_python, tmp_path, command):
    r = subprocess.run([bare_python] + command, cwd=tmp_path, env=_no_flowmir_env(PYTHONPATH=PACKAGE_ROOT),
                       capture_output=True, text=True)
    assert r.returncode == 2 and "Traceback" not in r.stderr
    assert r.stderr == ("flowmir: flowmir needs numpy and pandas, which this Python (%s) does not have: install "
                        "them (pip install numpy pandas, or on Debian apt-get install python3-numpy python3-pandas "
                        "and use /usr/bin/python3)\n" % bare_python)


def test_missing_numpy_in_a_program_is_an_import_error_saying_what_to_install(bare_python, tmp_path):
    r = subprocess.run([bare_python, "-c", "import flowmir"], cwd=tmp_path, env=_no_flowmir_env(PYTHONPATH=PACKAGE_ROOT),
                       capture_output=True, text=True)
    assert r.returncode == 1
    assert r.stderr.splitlines()[-1].startswith("ImportError: flowmir needs numpy and pandas")


def test_run_control_and_cosim_say_units_and_defaults():
    doc = flowmir.building.RunControl.__doc__
    assert "    T_ambient (K): outdoor temperature; default 293.15\n" in doc
    assert "    af_relax: relaxation factor; default 0.75\n" in doc
    for name, member in vars(flowmir.CoSim).items():
        if not name.startswith("_"):
            fn = member.fget if isinstance(member, property) else member
            assert (fn.__doc__ or "").strip(), name
    assert "K, P Pa (absolute), wind_speed m/s" in flowmir.CoSim.set_ambient.__doc__
