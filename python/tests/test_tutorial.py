"""docs/tutorial.md as a user follows it: every shell command and every Python block, in order,
in an empty folder."""
import os
import re
import shutil
import subprocess
import sys

import pytest

from conftest import HERE, PACKAGE_ROOT, SOURCE


def blocks():
    with open(os.path.join(SOURCE, "docs", "tutorial.md")) as f:
        return re.findall(r"```(sh|python)\n(.*?)```", f.read(), re.S)


def test_the_tutorial_runs_as_written(tmp_path):
    shutil.copy(os.path.join(HERE, "data", "testsite.epw"), tmp_path / "site.epw")
    env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT)
    script = []
    found = blocks()
    assert [k for k, _ in found].count("sh") == 2 and len(found) >= 6
    for kind, text in found:
        if kind == "python":
            script.append(text)
            continue
        for command in text.strip().splitlines():
            assert command.startswith("python3 ")
            r = subprocess.run([sys.executable] + command.split()[1:], cwd=tmp_path, env=env, capture_output=True,
                               text=True)
            assert r.returncode == 0, (command, r.stderr)
            if command.endswith("--ach"):
                assert "West" in r.stdout and "East" in r.stdout
    (tmp_path / "house.py").write_text("\n".join(script))
    r = subprocess.run([sys.executable, "house.py"], cwd=tmp_path, env=env, capture_output=True, text=True)
    assert r.returncode == 0, r.stderr
    out = r.stdout.splitlines()
    assert "[]" in out and "Living" in r.stdout and "mean" in r.stdout
    # the model's blower-door test gives back the n50 its leakage was made from
    n50 = float(re.search(r"^n50 (\S+) 1/h$", r.stdout, re.M).group(1))
    assert n50 == pytest.approx(5.0, rel=0.01)
    assert (tmp_path / "door.png").stat().st_size > 10000
    assert (tmp_path / "myhouse.prj").exists() and (tmp_path / "house.sim").exists()


def test_the_tutorials_house_is_written_from_its_shape_in_forty_lines():
    with open(os.path.join(SOURCE, "docs", "tutorial.md")) as f:
        text = f.read()
    section = text[text.index("## 2. The house from its shape"):text.index("## 3.")]
    code = [line for kind, block in re.findall(r"```(python)\n(.*?)```", section, re.S)
            for line in block.splitlines() if line.strip()]
    assert 10 < len(code) <= 40
