"""The indoor-air-quality study: the example building against its steady mass balances, particles
in their units, the same frames from the results file and the database, the boundary files
written from DataFrames, the summaries read back, a misspelt column refused, the default time
weighting, and a sweep of filter efficiency and outdoor-air fraction by named changes."""
import os
import shutil
import subprocess
import sys

import numpy as np
import pandas as pd
import pytest

import flowmir
from conftest import EXAMPLES, SOURCE, example_module
from flowmir import Building, iaq

office = example_module("iaq_office")

MF_PER_PPM_CO2 = 1e-6 * 44.01 / 28.97


def kgkg_to_ugm3(w):
    return w * 1.2041 * 1e9


@pytest.fixture(scope="module")
def steady(tmp_path_factory):
    d = tmp_path_factory.mktemp("steady")
    b = office.build(week=False)
    b.write(str(d / "steady.prj"))
    return flowmir.run(str(d / "steady.prj"))


def test_co2_steady_state_is_generation_over_outdoor_air(steady):
    # Outdoor air: the system's intake and the infiltration through the cracks, which balance
    # the toilet fans and the system's exhaust. Every office is alike.
    flows = steady.flows().iloc[-1]
    intake = flows["P21 ambient>AHU(Sup)"]
    infiltration = sum(flows["P%d ambient>Office%d" % (4 * k + 4, k + 1)] for k in range(3))
    assert intake == pytest.approx(office.OUTDOOR_FRACTION * 3 * office.SUPPLY, rel=1e-6)
    assert infiltration == pytest.approx(0.03, rel=1e-3)
    generation = 3 * office.PEOPLE * office.CO2_PER_PERSON
    outdoor = office.ppm_to_mass_fraction(office.CO2_OUTDOOR_PPM, office.CO2_MOLAR_MASS)
    hand = outdoor + generation / (intake + infiltration)
    c = steady.concentrations("CO2").iloc[-1]
    for zone in ("Office1", "Office2", "Office3", "AHU(Ret)"):
        assert c[zone] == pytest.approx(hand, rel=0.02)
    assert steady.concentrations("CO2", units="ppm").iloc[-1]["Office2"] == pytest.approx(
        hand / MF_PER_PPM_CO2, rel=0.02)


def test_pm25_indoor_outdoor_ratio_is_the_steady_mass_balance(steady):
    # What comes in: the outdoor air through the filter and through the cracks' penetration;
    # what goes: the air that leaves and what deposits. I/O = (OA (1 - eta) + I P) / (OA + I + k V rho).
    oa, infiltration = office.OUTDOOR_FRACTION * 3 * office.SUPPLY, 0.03
    deposit = 3 * office.DEPOSITION * office.OFFICE_VOLUME * 1.2041
    ratio = (oa * (1 - office.FILTER_EFFICIENCY) + infiltration * office.PENETRATION) / (oa + infiltration + deposit)
    ug = steady.concentrations("PM2.5", units="ug/m3").iloc[-1]
    outdoor = steady.ambient_concentrations("PM2.5", units="ug/m3").iloc[-1]
    assert outdoor == pytest.approx(office.PM_OUTDOOR_UG, rel=0.01)
    for zone in ("Office1", "Office3", "Stair"):
        assert ug[zone] / outdoor == pytest.approx(ratio, rel=0.02)
    # Particles in their units: 1e9 times the mass fraction times the density.
    w = steady.concentrations("PM2.5").iloc[-1]
    rho = steady.densities().iloc[-1]
    assert ug["Office1"] == pytest.approx(w["Office1"] * rho["Office1"] * 1e9, rel=1e-9)


def test_filter_loading_is_what_the_filter_kept(steady, tmp_path):
    b = office.build()
    b.write(str(tmp_path / "week.prj"))
    iaq.write_ctm(office.outdoor_pm(), str(tmp_path / "iaq_office.ctm"), units="ug/m3")
    r = flowmir.run(str(tmp_path / "week.prj"))
    filters = iaq.filter_loading(r.project)
    f7 = filters.loc[(21, "PM2.5")]
    assert f7["element"] == "F7" and f7["efficiency"] == pytest.approx(0.65)
    assert f7["loading"] == pytest.approx(0.65 * f7["challenge"], rel=1e-5)
    assert f7["downstream"] == pytest.approx(0.35 * f7["challenge"], rel=1e-5)
    # The challenge by hand: the intake's flow times the outdoor concentration, over the week.
    flows, amb = r.flows()["P21 ambient>AHU(Sup)"], r.ambient_concentrations("PM2.5")
    dt = 300.0
    assert f7["challenge"] == pytest.approx((flows * amb).iloc[1:].sum() * dt, rel=0.01)
    assert filters.loc[(4, "CO2"), "loading"] == 0
    csm = iaq.read_csm(r.project)
    assert list(csm["species"]["name"]) == ["CO2", "PM2.5"]
    people = csm["sources"][csm["sources"]["species"] == "CO2"]
    assert people["released"].sum() == pytest.approx(3 * office.PEOPLE * office.CO2_PER_PERSON * 5 * 10 * 3600,
                                                      rel=1e-4)
    ach = iaq.read_ach(r.project)
    assert list(ach.columns) == ["day", "kind", "mean", "deviation", "min_at", "min", "max_at", "max"]
    assert list(ach["day"].unique())[:2] == ["Jan01", "Jan02"]


def test_occupied_hours_above_a_limit():
    index = pd.date_range("2001-01-01 00:30", periods=48 * 2, freq="30min")  # Monday, Tuesday
    frame = pd.DataFrame({"A": np.where(index.hour >= 12, 1000.0, 500.0), "B": 600.0}, index=index)
    mask = iaq.occupied(index, "08:00", "18:00")
    # Records stand for the half hour that ends at them: 08:30 is the first occupied one.
    assert mask[pd.Timestamp("2001-01-01 08:30")] and not mask[pd.Timestamp("2001-01-01 08:00")]
    assert mask[pd.Timestamp("2001-01-01 18:00")] and not mask[pd.Timestamp("2001-01-01 18:30")]
    above = iaq.hours_above(frame, 800.0, mask)
    # Occupied: the 20 half hours 08:30 to 18:00 each day; A is above from 12:00 on (13 of them).
    assert above["A"] == pytest.approx(2 * 6.5) and above["B"] == 0
    mean = iaq.occupied_mean(frame, mask)
    assert mean["A"] == pytest.approx((7 * 500 + 13 * 1000) / 20.0)
    table = iaq.exceedance(frame, 800.0, mask, units="ppm")
    assert table.loc["A", "hours above 800 (ppm)"] == pytest.approx(13.0)
    assert table.loc["A", "share %"] == pytest.approx(65.0)
    assert table.loc["B", "max (ppm)"] == 600


def test_written_boundary_files_reach_the_run(tmp_path):
    b = office.build()
    b.write(str(tmp_path / "w.prj"))
    ug = office.outdoor_pm()
    iaq.write_ctm(ug, str(tmp_path / "iaq_office.ctm"), units="ug/m3")
    index = pd.date_range("2001-01-01", periods=7 * 24 + 1, freq="h")
    weather = pd.DataFrame({"T": 283.15 + 5 * np.sin(np.arange(len(index)) / 24 * 2 * np.pi)}, index=index)
    iaq.write_wth(weather, str(tmp_path / "w.wth"))
    r = flowmir.run(str(tmp_path / "w.prj"), changes={"weather": "w.wth"})
    amb = r.ambient()
    hourly = amb[amb.index.minute == 0]
    np.testing.assert_allclose(hourly["Ta_K"].values[1:], weather["T"].reindex(hourly.index).values[1:], atol=0.01)
    # The outdoor PM2.5 back in ug/m3 at the outdoor air's density: the file was written at
    # standard air, the outdoors is at 283 K to 288 K.
    pm = r.ambient_concentrations("PM2.5")
    np.testing.assert_allclose(pm.reindex(ug.index).values[1:], ug["PM2.5"].values[1:] / (1.2041 * 1e9), rtol=1e-5)
    # The calendar: Monday 1 January is day type 2.
    assert (tmp_path / "w.wth").read_text().split("\n")[3] == "1/1 2 2 0 0"


def test_misspelt_column_of_the_ambient_file_is_refused(tmp_path):
    office.build().write(str(tmp_path / "m.prj"))
    iaq.write_ctm(office.outdoor_pm().rename(columns={"PM2.5": "pm2.5"}), str(tmp_path / "iaq_office.ctm"),
                  units="ug/m3")
    with pytest.raises(flowmir.FlowmirError, match="CTM column 1 names no species defined in the project: pm2.5"):
        flowmir.run(str(tmp_path / "m.prj"))
    proc = subprocess.run([flowmir.find("host"), "--check", "m.prj"], cwd=tmp_path, capture_output=True, text=True)
    assert proc.returncode != 0
    assert "pm2.5" in proc.stdout + proc.stderr and "did you mean `PM2.5`?" in proc.stdout + proc.stderr


def test_default_time_weighting_does_not_overshoot(tmp_path):
    # The system stops at 18:00: its small return node would overshoot with the trapezoidal
    # weighting; the default, fully implicit, never takes it above the rooms it draws from.
    assert Building().run_control.trace_theta == 1 and Building().run_control.nontrace_theta == 1
    peaks = {}
    for theta in (None, 0.5):
        b = office.build()
        day = b.day_schedule([("0:00:00", 1), ("18:00:00", 0), ("24:00:00", 0)])
        hours = b.week_schedule("ahu", day)
        for p in b.paths:
            if p.flags == 8:
                p.schedule = hours
        b.run_control.contaminant_file = "null"
        if theta is not None:
            b.run_control.trace_theta = theta
        name = "t%s.prj" % ("default" if theta is None else "half")
        b.write(str(tmp_path / name))
        try:
            c = flowmir.run(str(tmp_path / name)).concentrations("CO2", units="ppm")
        except flowmir.FlowmirError as e:
            peaks[theta] = str(e)
            continue
        peaks[theta] = c["AHU(Ret)"].max() - c[["Office1", "Office2", "Office3", "Stair"]].max().max()
    assert peaks[None] <= 1e-3
    # What the default avoids: the trapezoidal weighting overshoots, here so far that the
    # particles' mass fraction goes below 0 and stops the run.
    assert "Mass fraction(s) < 0" in str(peaks[0.5]) or peaks[0.5] > 1.0


def test_result_methods_give_the_same_frame_from_both_sources(examples):
    r = flowmir.run(examples / "co2_office.prj")
    db = flowmir.load(r.project, source="database")
    cases = [("temperatures", {}), ("pressures", {}), ("densities", {}), ("path_pressure_differences", {}),
             ("flows", {}), ("flows", {"which": "F0"}), ("concentrations", {}), ("concentrations", {"species": "CO2"}),
             ("concentrations", {"species": "CO2", "units": "ppm"}),
             ("concentrations", {"species": "CO2", "units": "mg/m3"}),
             ("concentrations", {"units": "ug/m3"}), ("air_changes", {}), ("zone_inflows", {"outdoor": True})]
    for method, kwargs in cases:
        a, b = getattr(r, method)(**kwargs), getattr(db, method)(**kwargs)
        pd.testing.assert_frame_equal(a, b, rtol=1e-5, check_names=False, obj="%s %s" % (method, kwargs))


def test_building_airflow_test_of_the_example_balances_every_row(tmp_path):
    # The flow validation needs one trace species and no other: the outdoor-air tracer.
    b = office.build(week=False)
    b.species = [s for s in b.species if s.name == "CO2"]
    b.simulated = list(b.species)
    b.source_elements = [e for e in b.source_elements if e.species.name == "CO2"]
    b.sources = [s for s in b.sources if s.element in b.source_elements]
    b.filter_elements, b.filters = [], []
    for p in b.paths:
        p.filter = None
    rc = b.run_control
    rc.airflow_type, rc.contaminant_type = 3, 0
    rc.test_zones = rc.test_junctions = rc.test_classified = 1
    b.write(str(tmp_path / "bt.prj"))
    subprocess.run([flowmir.find("host"), "-q", "bt.prj"], cwd=tmp_path, check=True, capture_output=True)
    text = (tmp_path / "bt.val").read_text()
    head = "zone\tC/U\tVol [m^3]\tDens [kg/m^3]\tfmTerm"
    lines = text[text.index(head):].split("\n")
    columns = lines[0].split("\t")
    rows = [dict(zip(columns, l.split("\t"))) for l in lines[1:] if len(l.split("\t")) == len(columns)]
    assert len(rows) == 1 + 3 * 2 + 1  # the outdoors, offices and toilets, the stair
    fm = ["fmTerm", "fmLeak", "fmAHS", "fmFan", "fmCzone", "fmUzone", "fmAmbt"]
    to = ["toTerm", "toLeak", "toAHS", "toFan", "toCzone", "toUzone", "toAmbt"]
    for row in rows:
        assert sum(float(row[c]) for c in fm) == pytest.approx(sum(float(row[c]) for c in to), abs=1e-5), row
    toilet = next(r for r in rows if r["zone"] == "3")  # Toilet1: its fan to the outdoors, once
    assert float(toilet["toFan"]) == pytest.approx(0.02, rel=1e-4) and float(toilet["toAmbt"]) == 0
    ambient = rows[0]
    assert float(ambient["fmFan"]) == pytest.approx(0.06, rel=1e-4) and float(ambient["fmCzone"]) == 0


def test_a_sweep_of_filter_and_outdoor_air_by_named_changes(tmp_path):
    shutil.copy(os.path.join(EXAMPLES, "iaq_office.prj"), tmp_path)
    shutil.copy(os.path.join(EXAMPLES, "iaq_office.ctm"), tmp_path)
    out = tmp_path / "study.csv"
    cmd = [sys.executable, "-m", "flowmir", "sweep", str(tmp_path / "iaq_office.prj"),
           "--vary", "filter:F7.efficiency=0.3,0.65,0.9", "--vary", "system:AHU.outdoorAir=0.2,0.4,0.6",
           "--summary", "mean:Office2:PM2.5_ug/m3", "--summary", "mean:ambient:PM2.5_ug/m3",
           "--summary", "max:Office2:CO2_ppm", "--root", str(tmp_path / "study"), "--out", str(out)]
    proc = subprocess.run(cmd, capture_output=True, text=True, cwd=SOURCE)
    assert proc.returncode == 0, proc.stderr
    t = pd.read_csv(out)
    assert len(t) == 9 and t["error"].isna().all()
    pm = t.pivot(index="filter:F7.efficiency", columns="system:AHU.outdoorAir", values="mean:Office2:PM2.5_ug/m3")
    # A better filter lowers the indoor PM2.5 at every outdoor-air fraction; more outdoor air
    # raises the CO2's peak nowhere.
    assert (pm.diff().iloc[1:] < 0).all().all()
    co2 = t.pivot(index="filter:F7.efficiency", columns="system:AHU.outdoorAir", values="max:Office2:CO2_ppm")
    assert (co2.T.diff().iloc[1:] < 0).all().all()
    assert 9 < t["mean:ambient:PM2.5_ug/m3"].iloc[0] < 12


def test_the_guides_dask_snippet_runs_as_a_script(examples, tmp_path):
    import re
    guide = open(os.path.join(SOURCE, "docs", "working-with-results.md")).read()
    code = next(c for c in re.findall(r"```python\n(.*?)```", guide, re.S) if "LocalCluster" in c)
    assert 'if __name__ == "__main__":' in code
    script = examples.parent / "snippet.py"
    script.write_text(code)
    proc = subprocess.run([sys.executable, str(script)], cwd=examples.parent, capture_output=True, text=True,
                          timeout=300)
    assert proc.returncode == 0, proc.stderr
    assert "variant" in proc.stdout and (examples.parent / "study" / "v003").is_dir()


def test_named_changes_of_the_filter_and_the_system_reach_the_balance(tmp_path):
    office.build(week=False).write(str(tmp_path / "s.prj"))
    r = flowmir.run(str(tmp_path / "s.prj"), changes={"system:AHU.outdoorAir": 0.5, "filter:F7.efficiency": 0.9,
                                                     "system:AHU.supply": 1.2, "system:AHU.return": 1.17})
    flows = r.flows().iloc[-1]
    assert flows["P13 AHU(Sup)>Office1"] == pytest.approx(0.4, rel=1e-6)
    assert flows["P19 Stair>AHU(Ret)"] == pytest.approx(0.06 * 1.17 / 0.87, rel=1e-6)
    assert flows["P21 ambient>AHU(Sup)"] == pytest.approx(0.6, rel=1e-6)  # half the supply
    # The fans draw 1.17 + 0.06 for a supply of 1.2: 0.03 comes in through the cracks.
    infiltration = sum(flows["P%d ambient>Office%d" % (4 * k + 4, k + 1)] for k in range(3))
    assert infiltration == pytest.approx(0.03, rel=1e-3)
    oa = 0.6
    deposit = 3 * office.DEPOSITION * office.OFFICE_VOLUME * 1.2041
    ratio = (oa * 0.1 + infiltration * office.PENETRATION) / (oa + infiltration + deposit)
    ug = r.concentrations("PM2.5", units="ug/m3").iloc[-1]
    assert ug["Office2"] / r.ambient_concentrations("PM2.5", units="ug/m3").iloc[-1] == pytest.approx(ratio, rel=0.02)
    # The minimum outdoor air wins over a smaller fraction.
    r = flowmir.run(str(tmp_path / "s.prj"), changes={"system:AHU.outdoorAir": 0.1, "system:AHU.minOutdoorAir": 0.5})
    assert r.flows().iloc[-1]["P21 ambient>AHU(Sup)"] == pytest.approx(0.5, rel=1e-6)
