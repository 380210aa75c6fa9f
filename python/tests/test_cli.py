"""python3 -m flowmir run|plot|describe|sweep as a user types them."""
import json
import os
import subprocess
import sys

import shutil

import pandas as pd
import pytest

from conftest import HERE, PACKAGE_ROOT, SOURCE
from flowmir.__main__ import main


def cli(*args, cwd):
    env = dict(os.environ, PYTHONPATH=PACKAGE_ROOT)
    return subprocess.run([sys.executable, "-m", "flowmir"] + [str(a) for a in args], cwd=cwd, env=env,
                          capture_output=True, text=True)


def test_describe_run_plot_sweep(examples):
    d = examples.parent
    r = cli("describe", "examples/office.prj", cwd=d)
    assert r.returncode == 0, r.stderr
    assert [z["name"] for z in json.loads(r.stdout)["zones"]] == ["OfficeWest", "Corridor", "OfficeEast", "UpperOpen"]

    r = cli("run", "examples/office.prj", "--csv", "office", "--ach", cwd=d)
    assert r.returncode == 0, r.stderr
    paths = pd.read_csv(d / "office-paths.csv", index_col=0)
    assert "P7 Corridor>UpperOpen:F0_kg/s" in paths.columns and len(paths) == 49
    assert "UpperOpen" in r.stdout and "mean" in r.stdout

    r = cli("plot", "examples/office.prj", "--kind", "pressures", "--out", "p.png", cwd=d)
    assert r.returncode == 0, r.stderr
    assert (d / "p.png").stat().st_size > 20000

    r = cli("sweep", "examples/office.prj", "--vary", "path:7.mult=0.5,2", "--root", "study", "--out", "s.csv",
            "--workers", "2", cwd=d)
    assert r.returncode == 0, r.stderr
    assert "wrote s.csv: 2 variants, 0 failed" in r.stdout and "sweep: 2 of 2 done" in r.stderr
    s = pd.read_csv(d / "s.csv")
    assert sorted(s["path:7.mult"].unique()) == [0.5, 2.0]


def test_a_failed_run_exits_with_status_2(examples):
    r = cli("run", "examples/office.prj", "--set", "zone:Attic.T=290", cwd=examples.parent)
    assert r.returncode == 2
    # the message, then why: the zones there are
    assert r.stderr == ("flowmir: office.prj: ERROR Project change not applied: zone:Attic.T=290"
                        " no zone named Attic; zones: OfficeWest, Corridor, OfficeEast, UpperOpen\n")


def cli_here(*args, cwd, capsys, monkeypatch):
    """The command line run in this process (as fast as a call): (status, stdout, stderr)."""
    monkeypatch.chdir(cwd)
    capsys.readouterr()
    try:
        status = main([str(a) for a in args])
    except SystemExit as e:
        status = e.code
    out, err = capsys.readouterr()
    return status, out, err


def snapshot(folder):
    """{relative path: bytes or link target} of everything under folder."""
    out = {}
    for top, dirs, files in os.walk(folder):
        for name in dirs + files:
            path = os.path.join(top, name)
            rel = os.path.relpath(path, folder)
            if os.path.islink(path):
                out[rel] = "-> " + os.readlink(path)
            elif os.path.isfile(path):
                with open(path, "rb") as f:
                    out[rel] = f.read()
            else:
                out[rel] = "folder"
    return out


SWEEP = ["sweep", "office.prj", "--vary", "path:7.mult=0.5,2", "--root", "study"]


@pytest.mark.parametrize("args, message", [
    (["weather", "--from-epw", "s.epw", "--out", "s.epw"], "--out s.epw is the input s.epw"),
    (["weather", "--from-epw", "s.epw", "--out", "link.epw"], "--out link.epw is the input s.epw"),
    (["weather", "--from-epw", "link.epw", "--out", "s.epw", "--force"], "--out s.epw is the input link.epw"),
    (["weather", "--from-epw", "s.epw", "--out", "old.wth"], "--out old.wth exists: choose another name, or give "
                                                             "--force to replace it"),
    (SWEEP + ["--out", "office.prj"], "office.prj is the input"),
    (SWEEP + ["--out", "office.wth", "--force"], "office.wth is the input"),  # the weather the project names
    (SWEEP + ["--out", "old.csv"], "--out old.csv exists"),
    (SWEEP + ["--out", "nofolder/s.csv"], "there is no folder"),
    (["new", "site"], "site.wth exists: choose another name, or give --force"),  # no site.prj, a site.wth
    (["new", "office"], "office.prj exists"),
    (["plot", "office.prj", "--out", "office.prj", "--force"], "office.prj is the input"),
    (["run", "office.prj", "--csv", "old"], "--csv old-nodes.csv exists"),
])
def test_an_output_never_goes_over_an_input_or_a_file_that_exists(examples, args, message, capsys, monkeypatch):
    shutil.copy(os.path.join(HERE, "data", "testsite.epw"), examples / "s.epw")
    os.symlink("s.epw", examples / "link.epw")
    for name in ("old.wth", "old.csv", "site.wth", "old-nodes.csv"):
        (examples / name).write_text("the user's own\n")
    before = snapshot(examples)
    status, _, err = cli_here(*args, cwd=examples, capsys=capsys, monkeypatch=monkeypatch)
    assert status == 2 and err.startswith("flowmir: ") and err.count("\n") == 1 and message in err, err
    assert snapshot(examples) == before  # refused before anything was written


def test_force_replaces_a_file_that_exists_and_a_link_is_replaced_not_written_through(tmp_path, capsys, monkeypatch):
    shutil.copy(os.path.join(HERE, "data", "testsite.epw"), tmp_path / "s.epw")
    (tmp_path / "notes.txt").write_text("the user's own\n")
    os.symlink("notes.txt", tmp_path / "s.wth")
    (tmp_path / "site.prj").write_text("old\n")
    (tmp_path / "site.wth").write_text("old\n")
    status, _, err = cli_here("weather", "--from-epw", "s.epw", "--out", "s.wth", "--force", cwd=tmp_path,
                              capsys=capsys, monkeypatch=monkeypatch)
    assert status == 0, err
    assert (tmp_path / "notes.txt").read_text() == "the user's own\n"
    assert not os.path.islink(tmp_path / "s.wth") and (tmp_path / "s.wth").read_text().startswith("WeatherFile")
    status, _, err = cli_here("new", "site", "--force", cwd=tmp_path, capsys=capsys, monkeypatch=monkeypatch)
    assert status == 0, err
    assert (tmp_path / "site.wth").read_text().startswith("WeatherFile")
    assert "site.wth" in (tmp_path / "site.prj").read_text()
    for name in ("office.prj", "office.wth"):
        shutil.copy(os.path.join(SOURCE, "examples", name), tmp_path)
    os.symlink("notes.txt", tmp_path / "flows.png")
    status, _, err = cli_here("plot", "office.prj", "--run", "--out", "flows.png", "--force", cwd=tmp_path,
                              capsys=capsys, monkeypatch=monkeypatch)
    assert status == 0, err
    assert (tmp_path / "notes.txt").read_text() == "the user's own\n"
    assert not os.path.islink(tmp_path / "flows.png") and (tmp_path / "flows.png").read_bytes()[:4] == b"\x89PNG"
    assert not [p for p in os.listdir(tmp_path) if p.startswith(".")]  # no temporary file left


@pytest.mark.parametrize("args, message", [
    (["new", ""], "'' is not a project name: give a word without blanks"),
    (["new", ".hidden"], "'.hidden' is not a project name"),
    (["new", "two words"], "'two words' is not a project name"),
    (["new", "sub/x"], "there is no folder sub: make it first"),
    (["new", "afolder"], "afolder.prj is a folder: give a file name"),
    (["run", "missing.prj"], "no project file missing.prj: check the name"),
    (["run", "office.prj", "--workdir", "."], "--workdir . is the project's own folder"),
    (["run", "office.prj", "--workdir", "office.wth"], "--workdir office.wth is not a folder"),
    (["run", "office.prj", "--set", "zone:Corridor.T"], "a change is NAME=VALUE"),
    (["weather", "--from-epw", "missing.epw", "--out", "x.wth"], "no EPW file missing.epw: check the name"),
    (["weather", "--from-epw", "s.epw", "--out", "afolder.prj"], "--out afolder.prj is a folder"),
    (["weather", "--from-epw", "s.epw", "--out", "x.wth", "--start", "12/5"],
     "has no data for --start 12/5: its data cover 3/24 to 3/26"),
    (["weather", "--from-epw", "s.epw", "--out", "x.wth", "--start", "3/26", "--end", "3/24"],
     "the start 3/26 comes after the end 3/24"),
    (["weather", "--from-epw", "s.epw", "--out", "x.wth", "--start", "1-5"], "not a month/day date: 1-5"),
    (["weather", "--from-epw", "s.epw"], "the following arguments are required: --out"),
    (["sweep", "office.prj", "--root", "study", "--out", "s.csv"], "a sweep needs --vary or --zip"),
    (["plot", "office.prj", "--kind", "flows", "--units", "ppm", "--out", "x.png"], "--units is for --kind"),
])
def test_every_cli_error_is_one_line_with_status_2(examples, args, message, capsys, monkeypatch):
    shutil.copy(os.path.join(HERE, "data", "testsite.epw"), examples / "s.epw")
    (examples / "afolder.prj").mkdir()
    before = snapshot(examples)
    status, _, err = cli_here(*args, cwd=examples, capsys=capsys, monkeypatch=monkeypatch)
    assert status == 2 and err.startswith("flowmir: ") and err.count("\n") == 1 and message in err, err
    assert snapshot(examples) == before
