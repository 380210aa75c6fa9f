"""Every example and test project, read by Building.read and written back by Building.write,
runs with the engine to the same files, byte for byte, as the original."""
import concurrent.futures
import hashlib
import os
import re
import shutil
import subprocess

import pytest

import flowmir
from conftest import EXAMPLES, TEST_PROJECTS

FOLDERS = [EXAMPLES, TEST_PROJECTS]
# CFD reports time their solver.
SOLVER_TIME = re.compile(rb"Time:[0-9.]+\(minutes\)")
# chk_faults.prj holds the slips of the strict check on purpose (a decimal comma stops its runs).
PROJECTS = sorted((folder, name) for folder in FOLDERS for name in os.listdir(folder)
                  if name.endswith(".prj") and name != "chk_faults.prj")


def run_in(folder, name, text, scratch):
    """Runs the project (its text given) with the folder's inputs in scratch; digests of what
    the run leaves, the log apart (it echoes the project). Reports name the project's full path:
    both runs use the same folder, one after the other."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    inputs = set()
    for entry in os.listdir(folder):
        if os.path.isfile(os.path.join(folder, entry)):
            shutil.copy2(os.path.join(folder, entry), scratch)
            inputs.add(entry)
    with open(os.path.join(scratch, name), "w", encoding="latin-1", newline="\n") as f:
        f.write(text)
    proc = subprocess.run([flowmir.find("host"), "-q", name], cwd=scratch, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    out = {}
    for entry in sorted(set(os.listdir(scratch)) - inputs):
        p = os.path.join(scratch, entry)
        if os.path.isfile(p) and not entry.endswith(".xlog"):
            with open(p, "rb") as f:
                out[entry] = hashlib.sha256(SOLVER_TIME.sub(b"Time:", f.read())).hexdigest()
    return proc.returncode, out


def test_every_project_round_trips_to_the_same_results(tmp_path):
    def one(case):
        folder, name = case
        with open(os.path.join(folder, name), encoding="latin-1") as f:
            original = f.read()
        written = flowmir.Building.read(os.path.join(folder, name)).text()
        scratch = tmp_path / os.path.basename(folder) / name
        a = run_in(folder, name, original, str(scratch))
        b = run_in(folder, name, written, str(scratch))
        return name, a, b

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        results = list(pool.map(one, PROJECTS))
    assert len(results) >= 49
    files = 0
    for name, a, b in results:
        assert a[0] == b[0], "%s: exit status %s, rewritten %s" % (name, a[0], b[0])
        assert a[1].keys() == b[1].keys(), name
        for entry in a[1]:
            assert a[1][entry] == b[1][entry], "%s: %s differs" % (name, entry)
        files += len(a[1])
    assert files > 100
