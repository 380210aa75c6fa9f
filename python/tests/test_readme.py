"""README.md as a user follows it from the source tree's root: its shell blocks in one shell, its
Python blocks as the file they go into, in a scratch copy of the tree (the package, the examples
and the engine's programs) with `python3` the interpreter running the tests."""
import os
import re
import shutil
import stat
import subprocess
import sys

from conftest import EXAMPLES, PACKAGE_ROOT, SOURCE


def blocks():
    with open(os.path.join(SOURCE, "README.md")) as f:
        return re.findall(r"```(sh|python)\n(.*?)```", f.read(), re.S)


def test_the_readme_runs_as_written(programs, tmp_path):
    tree = tmp_path / "flowmir"
    (tree / "build").mkdir(parents=True)
    os.symlink(PACKAGE_ROOT, tree / "python")
    shutil.copytree(EXAMPLES, tree / "examples")
    for kind in ("host", "sim", "lib"):
        os.symlink(os.path.abspath(programs[kind]), tree / "build" / os.path.basename(programs[kind]))
    shim = tmp_path / "bin" / "python3"
    shim.parent.mkdir()
    shim.write_text('#!/bin/sh\nexec "%s" "$@"\n' % sys.executable)
    shim.chmod(shim.stat().st_mode | stat.S_IXUSR)
    env = {k: v for k, v in os.environ.items() if not k.startswith("FLOWMIR_") and k != "PYTHONPATH"}
    env["PATH"] = "%s%s%s" % (shim.parent, os.pathsep, env["PATH"])

    found = blocks()
    shell = "\n".join(text for kind, text in found if kind == "sh")
    script = "\n".join(text for kind, text in found if kind == "python")
    assert len(found) >= 5 and "python3 -m flowmir new" in shell
    (name,) = re.findall(r"^python3 (\S+\.py)$", shell, re.M)
    (tree / name).write_text(script)
    r = subprocess.run(["bash", "-e", "-c", shell], cwd=tree, env=env, capture_output=True, text=True, timeout=240)
    assert r.returncode == 0, r.stdout + r.stderr
    out = r.stdout
    # the starter house's air changes, then the flat's: one an hour in each room, the bedroom's CO2
    assert "West" in out and "East" in out
    assert re.search(r"^Living +1\.0$", out, re.M) and re.search(r"^Bedroom +1\.0$", out, re.M)
    assert re.search(r"^2001-01-02 00:00:00 +79\d\.0 +119\d\.0$", out, re.M), out
    assert (tree / "co2.png").stat().st_size > 10000
    # flowmir-sim's concentrations, in ppm, of the flat's run by the engine's own program
    assert re.search(r"^day,time,node,.*CO2", out, re.M)
