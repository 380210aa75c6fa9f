"""Parameter studies: eight variants of the office on a two-worker Dask cluster give what eight
runs one after the other give, the changes reach the results, failed variants are reported
without stopping the others, the folders' plan is checked whole before any is touched, and a
Ctrl-C keeps the variants done."""
import os
import signal
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import flowmir
from flowmir.sweep import MARK, run_variant

AXES = {"element:wallcrack.scale": [0.5, 2.0], "zone:UpperOpen.T": [291.15, 297.15], "element:exhaust.flow": [0.03, 0.09]}


def test_eight_variants_on_a_local_cluster_are_eight_runs(examples, tmp_path, capsys):
    distributed = pytest.importorskip("distributed")
    variants = flowmir.grid(AXES)
    assert len(variants) == 8
    with distributed.LocalCluster(n_workers=2, threads_per_worker=1, processes=True, dashboard_address=None) as cluster, \
            distributed.Client(cluster) as client:
        frame = flowmir.sweep(examples / "office.prj", variants, tmp_path / "cluster", client=client)
    assert "sweep: 8 of 8 done" in capsys.readouterr().err

    project = str(examples / "office.prj")
    for number, changes in enumerate(variants, start=1):
        alone, error = run_variant(project, str(tmp_path / "alone" / str(number)), changes)
        assert error is None
        got = frame[frame["variant"] == number]
        assert got["error"].isna().all()
        for name, value in changes.items():
            assert (got[name] == value).all()
        pd.testing.assert_frame_equal(got[alone.columns], alone)
        # The changes as the results show them: the fan's constant flow, the room's temperature.
        np.testing.assert_allclose(got["P8 Corridor>ambient:F0_kg/s"], changes["element:exhaust.flow"], rtol=1e-6)
        np.testing.assert_allclose(got["UpperOpen:T_K"], changes["zone:UpperOpen.T"], rtol=1e-6)
        assert os.path.exists(tmp_path / "cluster" / ("v%03d" % number) / "office.sim")
    # Tighter walls let in less outdoor air.
    inflow = frame.groupby(["variant"])["P1 ambient>OfficeWest:F0_kg/s"].mean()
    assert inflow[1] < inflow[5]


def test_failed_variants_are_reported_and_the_others_run(examples, tmp_path, capsys):
    cold = tmp_path / "cold.wth"
    text = (examples / "office.wth").read_text().split("\n")
    cold.write_text("\n".join(text[:5] + [_colder(line) for line in text[5:]]))
    variants = [{"zone:UpperOpen.T": 290.0}, {"zone:Attic.T": 290.0}, {"weather": "missing.wth"},
                {"weather": str(cold)}]
    frame = flowmir.sweep(examples / "office.prj", variants, tmp_path / "study", workers=2)
    by = frame.groupby("variant")
    errors = by["error"].first()
    assert errors[1] is None and errors[4] is None
    assert errors[2].startswith("office.prj: ERROR Project change not applied: zone:Attic.T=290.0 no zone named Attic")
    # the project line that named the file, and where it was looked for
    assert errors[3].startswith("office.prj: FATAL Could not open WTH file missing.wth: No such file or directory"
                                " at office.prj:7; the WTH file named there was looked for in ")
    assert by.size()[1] == 49 and by.size()[2] == 1
    err = capsys.readouterr().err
    assert "variant 2 failed: office.prj: ERROR Project change not applied" in err
    assert "sweep: 4 of 4 done" in err
    # The cold weather file went into the variant's folder and reached the run.
    assert (tmp_path / "study" / "v004" / "cold.wth").exists()
    r = flowmir.load(tmp_path / "study" / "v004" / "office.prj")
    base = flowmir.load(tmp_path / "study" / "v001" / "office.prj")
    np.testing.assert_allclose(r.ambient()["Ta_K"], base.ambient()["Ta_K"] - 10.0, rtol=1e-6)


def _colder(line):
    """A weather record 10 K colder."""
    words = line.split()
    if len(words) > 3:
        words[2] = "%.2f" % (float(words[2]) - 10.0)
    return " ".join(words)


def _marked(folder, *files):
    os.makedirs(folder)
    for name in (MARK,) + files:
        with open(os.path.join(folder, name), "w") as f:
            f.write("kept\n")


def _root_links_to_project(examples, tmp_path):
    os.symlink(examples, tmp_path / "root")


def _second_folder_links_to_a_marked_one(examples, tmp_path):
    _marked(tmp_path / "root" / "v001", "results.txt")
    _marked(tmp_path / "elsewhere", "notes.txt")
    os.symlink(tmp_path / "elsewhere", tmp_path / "root" / "v002")


def _a_variant_reads_a_file_in_a_folder_to_empty(examples, tmp_path):
    _marked(tmp_path / "root" / "v001", "cold.wth")


def _root_is_a_file(examples, tmp_path):
    (tmp_path / "root").write_text("the user's own\n")


@pytest.mark.parametrize("setup, message", [
    (_root_links_to_project, "root (it leads to %(examples)s) holds the project"),
    (_second_folder_links_to_a_marked_one, "root/v002 exists and was not made by a sweep"),
    (_a_variant_reads_a_file_in_a_folder_to_empty, "variant 2 reads %(tmp)s/root/v001/cold.wth, inside"),
    (_root_is_a_file, "the root %(tmp)s/root is not a folder"),
])
def test_the_whole_plan_is_checked_before_any_folder_is_touched(examples, tmp_path, setup, message):
    setup(examples, tmp_path)
    before = {top: sorted(files) for top, _, files in os.walk(tmp_path, followlinks=False)}
    variants = [{"path:7.mult": 1}, {"weather": str(tmp_path / "root" / "v001" / "cold.wth")}]
    with pytest.raises(flowmir.FlowmirError) as e:
        flowmir.sweep(examples / "office.prj", variants, tmp_path / "root")
    assert message % {"examples": os.path.realpath(examples), "tmp": tmp_path} in str(e.value)
    assert {top: sorted(files) for top, _, files in os.walk(tmp_path, followlinks=False)} == before


def test_the_first_ctrl_c_cancels_what_has_not_started_and_writes_the_variants_done(examples):
    """A Ctrl-C at the terminal reaches the sweep and the engines it runs (one process group)."""
    n = 12
    cmd = [sys.executable, "-m", "flowmir", "sweep", "office.prj", "--vary",
           "path:7.mult=%s" % ",".join(str(1 + k / 10) for k in range(n)), "--root", "study", "--out", "s.csv",
           "--workers", "1"]
    child = subprocess.Popen(cmd, cwd=examples, stderr=subprocess.PIPE, text=True, start_new_session=True)
    lines = []
    for line in child.stderr:  # the first variant done: then the Ctrl-C
        lines.append(line)
        if line.startswith("sweep: 1 of %d done" % n):
            os.killpg(child.pid, signal.SIGINT)
            break
    lines += child.stderr.readlines()
    assert child.wait() == 130, "".join(lines)
    err = "".join(lines)
    assert "sweep: interrupted:" in err and "variants not started are cancelled" in err
    frame = pd.read_csv(examples / "s.csv")
    done = sorted(frame["variant"].unique())
    assert "interrupted: wrote s.csv with the %d of %d variants done" % (len(done), n) in err
    assert 1 in done and len(done) < n
    # Every variant done is in the CSV; none that was cancelled ran.
    ran = [k for k in range(1, n + 1) if (examples / "study" / ("v%03d" % k) / "office.sim").exists()]
    assert set(ran) <= set(done) and max(done) < n
    assert frame[frame["variant"] == 1]["error"].isna().all() and (frame["variant"] == 1).sum() == 49
