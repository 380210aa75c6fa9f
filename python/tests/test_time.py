"""Time that adds up: each instant once in every table, days and months of the simulated
period, and concentrations in the units people read."""
import os

import numpy as np
import pandas as pd
import pytest

import flowmir
from conftest import TEST_PROJECTS


def minimal(tmp_path, name, period):
    """The minimal project run transiently over period (start and end, listing hourly)."""
    text = open(os.path.join(TEST_PROJECTS, "prj_minimal.prj")).read()
    text = text.replace("\n0 0 30 1e-5", "\n1 0 30 1e-5", 1)
    text = text.replace("Jan01 12:00:00 Jan01 00:00:00 Jan01 24:00:00 1:00:00 1:00:00 1:00:00",
                        "Jan01 12:00:00 %s 3600 3600 86400" % period, 1)
    path = tmp_path / name
    path.write_text(text)
    return flowmir.run(path)


def test_two_days_have_each_instant_once(tmp_path):
    r = minimal(tmp_path, "days.prj", "Jan01 00:00:00 Jan02 24:00:00")
    for frame in (r.pressures(), r.wide("paths"), r.ambient()):
        index = frame.index
        assert index.is_unique and index.is_monotonic_increasing
        # The start, then the end of each of the 48 hourly steps.
        assert len(index) == 49 and index[0] == pd.Timestamp("2001-01-01") and index[-1] == pd.Timestamp("2001-01-03")
    # The 24:00 record of Jan 1 is kept; it ends Jan 1.
    days = r.daily(r.pressures(), "count")
    assert list(days.index) == [pd.Timestamp("2001-01-01"), pd.Timestamp("2001-01-02")]
    assert list(days.iloc[:, 0]) == [25, 24]
    # The day summaries are still there.
    assert set(r.day_summaries()["day"]) == {1, 2}
    # The database gives the same instants.
    db = flowmir.load(tmp_path / "days.prj", source="database")
    if os.path.exists(db.db_path):
        assert db.pressures().index.equals(r.pressures().index)


def test_a_year_has_365_days_and_12_months(tmp_path):
    r = minimal(tmp_path, "year.prj", "Jan01 00:00:00 Dec31 24:00:00")
    p = r.pressures()
    assert p.index.is_unique and p.index.is_monotonic_increasing and len(p) == 8761
    daily = r.daily(p, "mean")
    monthly = r.monthly(p, "max")
    assert len(daily) == 365 and daily.index[-1] == pd.Timestamp("2001-12-31")
    assert list(monthly.index) == list(pd.date_range("2001-01-01", periods=12, freq="MS"))
    counts = r.monthly(p, "count").iloc[:, 0]
    month_days = np.array([31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31])
    expected = month_days * 24
    expected[0] += 1  # the starting state belongs to January
    assert list(counts) == list(expected)


def test_concentrations_in_ppm_and_mg_per_m3(examples):
    r = flowmir.run(examples / "co2_office.prj")
    kgkg = r.concentrations("CO2")
    ppm = r.concentrations("CO2", units="ppm")
    mg = r.concentrations("CO2", units="mg/m3")
    np.testing.assert_allclose(ppm.values, kgkg.values * 28.97 / 44.01 * 1e6, rtol=1e-12)
    rho = r.densities()[kgkg.columns]
    np.testing.assert_allclose(mg.values, kgkg.values * rho.values * 1e6, rtol=1e-12)
    # Around 400 ppm of outdoor CO2 is about 6e-4 kg/kg and 730 mg/m3 at 1.2 kg/m3.
    assert 300 < ppm["Meeting"].iloc[0] < 5000
    with pytest.raises(ValueError, match="units are kg/kg, ppm, mg/m3 or ug/m3"):
        r.concentrations("CO2", units="ppb")
