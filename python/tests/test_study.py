"""Studies that answer the question: concentrations collected, one summary row per variant,
names varied together, every variant checked before any runs; and the folders a sweep or a
run in a work folder may touch."""
import os
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import flowmir


def test_summary_rows_from_the_command_line(examples, tmp_path):
    out = tmp_path / "s.csv"
    r = subprocess.run([sys.executable, "-m", "flowmir", "sweep", str(examples / "co2_office.prj"),
                        "--vary", "sourceElement:occupant.scale=0.5,2", "--root", str(tmp_path / "study"),
                        "--summary", "max:Meeting:CO2_ppm", "--summary", "mean:*:ach", "--out", str(out)],
                       capture_output=True, text=True)
    assert r.returncode == 0, r.stderr + r.stdout
    frame = pd.read_csv(out)
    assert list(frame["variant"]) == [1, 2]
    assert "max:Meeting:CO2_ppm" in frame.columns
    zones = [z["name"] for z in flowmir.describe(examples / "co2_office.prj")["zones"]]
    assert all("mean:%s:ach" % z in frame.columns for z in zones)
    # Each row is its variant's results: the peak over the listing times in ppm.
    for number in (1, 2):
        result = flowmir.load(tmp_path / "study" / ("v%03d" % number) / "co2_office.prj")
        peak = result.concentrations("CO2", units="ppm")["Meeting"].max()
        assert frame.loc[number - 1, "max:Meeting:CO2_ppm"] == pytest.approx(peak, rel=1e-9)
        ach = result.air_changes().mean()
        assert frame.loc[number - 1, "mean:%s:ach" % zones[0]] == pytest.approx(ach[zones[0]], rel=1e-9)
    assert frame.loc[1, "max:Meeting:CO2_ppm"] > frame.loc[0, "max:Meeting:CO2_ppm"]


def test_collected_concentrations_and_names_varied_together(examples, tmp_path):
    variants = flowmir.grid({"path:1.mult": [1, 2]}, together={"zone:Meeting.T": [290.15, 295.15],
                                                              "zone:Corridor.T": [291.15, 296.15]})
    assert variants == [{"path:1.mult": 1, "zone:Meeting.T": 290.15, "zone:Corridor.T": 291.15},
                        {"path:1.mult": 2, "zone:Meeting.T": 290.15, "zone:Corridor.T": 291.15},
                        {"path:1.mult": 1, "zone:Meeting.T": 295.15, "zone:Corridor.T": 296.15},
                        {"path:1.mult": 2, "zone:Meeting.T": 295.15, "zone:Corridor.T": 296.15}]
    with pytest.raises(ValueError, match="as many values"):
        flowmir.grid({}, together={"a": [1, 2], "b": [1]})
    frame = flowmir.sweep(examples / "co2_office.prj", variants[:1], tmp_path / "study", progress=False)
    assert frame["error"].isna().all()
    np.testing.assert_allclose(frame["Meeting:CO2_ppm"], frame["Meeting:CO2"] * 28.97 / 44.01 * 1e6, rtol=1e-12)
    assert "Meeting:ach" in frame.columns and (frame["Meeting:ach"].iloc[1:] > 0).all()


def test_every_variant_is_checked_before_any_runs(examples, tmp_path):
    variants = [{"zone:UpperOpen.T": 290.0}, {"zone:Attic.T": 290.0}]
    with pytest.raises(flowmir.FlowmirError, match="variant 2: office.prj: ERROR Project change not applied"):
        flowmir.sweep(examples / "office.prj", variants, tmp_path / "study", stop_on_invalid=True, progress=False)
    assert not any(p.name.endswith(".sim") for p in (tmp_path / "study").rglob("*"))
    # By default the variant that cannot run is reported and not run; the other runs.
    frame = flowmir.sweep(examples / "office.prj", variants, tmp_path / "study", progress=False)
    assert not (tmp_path / "study" / "v002" / "office.sim").exists()
    assert (tmp_path / "study" / "v001" / "office.sim").exists()
    assert frame.groupby("variant")["error"].first()[2].startswith("office.prj: ERROR Project change not applied")


def test_a_sweep_deletes_only_its_own_folders(examples, tmp_path):
    variants = [{"zone:UpperOpen.T": 290.0}]
    # A root that holds the project.
    for root in (examples, examples.parent):
        with pytest.raises(flowmir.FlowmirError, match="holds the project"):
            flowmir.sweep(examples / "office.prj", variants, root, progress=False)
    assert (examples / "office.prj").exists()
    # A folder the user keeps where a variant would go stays as it is, and nothing runs.
    kept = tmp_path / "study" / "v001"
    kept.mkdir(parents=True)
    (kept / "notes.txt").write_text("mine")
    with pytest.raises(flowmir.FlowmirError, match="was not made by a sweep"):
        flowmir.sweep(examples / "office.prj", variants, tmp_path / "study", progress=False)
    assert (kept / "notes.txt").read_text() == "mine" and len(os.listdir(kept)) == 1
    # A sweep's own folders are made fresh by the next sweep into the same root.
    flowmir.sweep(examples / "office.prj", variants, tmp_path / "again", progress=False)
    (tmp_path / "again" / "v001" / "stale.txt").write_text("old")
    frame = flowmir.sweep(examples / "office.prj", variants, tmp_path / "again", progress=False)
    assert frame["error"].isna().all() and not (tmp_path / "again" / "v001" / "stale.txt").exists()


def test_a_work_folder_keeps_every_copy_inside(tmp_path):
    src = os.path.join(os.path.dirname(flowmir.__file__), "..", "..", "examples")
    project = tmp_path / "project"
    data = tmp_path / "data"
    project.mkdir()
    data.mkdir()
    text = open(os.path.join(src, "office.prj")).read()
    assert text.count("office.wth") == 1
    (project / "office.prj").write_text(text.replace("office.wth", "../data/office.wth"))
    (data / "office.wth").write_text(open(os.path.join(src, "office.wth")).read())
    work = tmp_path / "deep" / "work"
    before = sorted(p for p in tmp_path.rglob("*"))
    r = flowmir.run(project / "office.prj", workdir=work)
    after = sorted(p for p in tmp_path.rglob("*"))
    new = [p for p in after if p not in before]
    # Only the work folder (and the folder made to hold it) and what is inside it; before the
    # change the weather was copied to deep/data/office.wth.
    outside = [p for p in new if p != tmp_path / "deep" and not str(p).startswith(str(work))]
    assert new and not outside, outside
    # The weather came from where the project names it.
    assert len(r.ambient()) == 49 and r.ambient()["Ta_K"].iloc[0] == pytest.approx(269.61, abs=0.01)


def test_first_and_last_summaries_are_the_first_and_last_values():
    from flowmir.sweep import summarise
    t = pd.DataFrame({"A:T_K": [290.0, 293.0, 291.0], "B:T_K": [280.0, 281.0, 282.0]},
                     index=pd.date_range("2001-01-01", periods=3, freq="h"))
    assert summarise(t, ["first:*:T_K", "last:A:T_K", "max:A:T_K"]) == {
        "first:A:T_K": 290.0, "first:B:T_K": 280.0, "last:A:T_K": 291.0, "max:A:T_K": 293.0}
