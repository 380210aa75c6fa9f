"""EPW weather to .wth: values at several hours against hand calculations, the calendar (day of
week, day types, daylight saving) of a few days and of whole years, cutting a period, refusing
malformed files with their line, and the engine running on what the converter wrote."""
import os
import shutil
import subprocess
import sys

import pytest

import flowmir
from conftest import HERE, PACKAGE_ROOT, TEST_PROJECTS
from flowmir.epw import EpwError

SITE = os.path.join(HERE, "data", "testsite.epw")
MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]


def wth(path):
    """(calendar {date: (dow, type, dst)}, records {(date, time): values}) of a .wth file."""
    with open(path) as f:
        lines = f.read().splitlines()
    assert lines[0] == "WeatherFile Flowpad 2.0"
    first, last = lines[2].split()
    calendar, records, k = {}, {}, 3
    while lines[k].split()[1].isdigit():
        d, dow, typ, dst, _ = lines[k].split()
        calendar[d] = (int(dow), int(typ), int(dst))
        k += 1
    for line in lines[k:]:
        w = line.split()
        records[(w[0], w[1])] = [float(v) for v in w[2:]]
        assert len(w) == 12
    return (first, last), calendar, records


def convert(tmp_path, *args):
    out = tmp_path / "out.wth"
    r = subprocess.run([sys.executable, "-m", "flowmir", "weather", "--from-epw", SITE, "--out", str(out)]
                       + list(args), capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=PACKAGE_ROOT))
    assert r.returncode == 0, r.stderr
    return wth(out)


def test_values_at_several_hours_against_hand_calculations(tmp_path):
    period, calendar, rec = convert(tmp_path)
    assert period == ("3/24", "3/26")
    # Row k: dry bulb -5 + 0.5 k C, dew point 3 C below, 100000 + 10 k Pa, 15 k degrees, 0.1 k m/s.
    # Saturation pressures from the psychrometric tables: 12 C 1402.8 Pa, -2 C (ice) 517.7 Pa.
    cases = [  # (date, time, K, Pa, m/s, degrees, g/kg)
        ("3/24", "13:00:00", 274.15, 100120, 1.2, 180, 1000 * 0.621945 * 517.7 / (100120 - 517.7)),
        ("3/25", "17:00:00", 288.15, 100400, 4.0, 240, 1000 * 0.621945 * 1402.8 / (100400 - 1402.8)),
        ("3/26", "24:00:00", 303.65, 100710, 7.1, 345, None),
        ("3/24", "11:00:00", 273.15, 100100, 1.0, 150, None),  # a missing dry bulb, interpolated
    ]
    for date, time, T, P, V, D, W in cases:
        got = rec[(date, time)]
        assert got[:4] == pytest.approx([T, P, V, D], abs=1e-9), (date, time)
        if W is not None:
            assert got[4] == pytest.approx(W, rel=5e-4), (date, time)
    # The first day starts at 0:00:00 with the first row's values (the file has no hour before).
    assert rec[("3/24", "0:00:00")] == rec[("3/24", "1:00:00")]
    assert len(rec) == 73 and rec[("3/25", "1:00:00")][0] == pytest.approx(280.15)


def test_calendar_day_of_week_holiday_and_daylight_saving(tmp_path):
    _, calendar, _ = convert(tmp_path)
    # 24 March 2018 was a Saturday (7); the holiday 3/26 takes day type 8; saving from 3/25.
    assert calendar == {"3/24": (7, 7, 0), "3/25": (1, 1, 1), "3/26": (2, 8, 1)}


def test_start_and_end_cut_the_period(tmp_path):
    period, calendar, rec = convert(tmp_path, "--start", "3/25", "--end", "3/25")
    assert period == ("3/25", "3/25") and list(calendar) == ["3/25"]
    assert len(rec) == 25
    # The 0:00:00 record of a cut period is the hour before: 24:00:00 of the day before.
    assert rec[("3/25", "0:00:00")][:2] == pytest.approx([279.65, 100230])  # row 23: 6.5 C


def make_year(path, year, weekday, dst=("0", "0"), leap=False):
    days = [(m, d) for m in range(1, 13) for d in range(1, MONTH_DAYS[m - 1] + 1 + (leap and m == 2))]
    lines = ["LOCATION,Yeartown,-,XXX,made,0,0,0,0,0", "DESIGN CONDITIONS,0", "TYPICAL/EXTREME PERIODS,0",
             "GROUND TEMPERATURES,0",
             "HOLIDAYS/DAYLIGHT SAVINGS,%s,%s,%s,0" % ("Yes" if leap else "No", dst[0], dst[1]),
             "COMMENTS 1,", "COMMENTS 2,", "DATA PERIODS,1,1,Data,%s,1/1,12/31" % weekday]
    for i, (m, d) in enumerate(days):
        for h in range(1, 25):
            lines.append("%d,%d,%d,%d,60,x,%g,5,50,101325,0,0,0,0,0,0,0,0,0,0,%d,3,0,0,0,0,0,0,0,0,0,0,0,0,0"
                         % (year, m, d, h, 10 + (i % 10), h * 10))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def test_a_year_calendar(tmp_path):
    # 2018: 1 January a Monday; saving from the last Sunday of March (25th) to the last of October (28th).
    epw = make_year(tmp_path / "y.epw", 2018, "Monday", ("Last Sunday in March", "Last Sunday in October"))
    period, calendar, rec = wth(flowmir.epw_to_wth(epw, tmp_path / "y.wth"))
    assert period == ("1/1", "12/31") and len(calendar) == 365
    assert calendar["1/1"] == (2, 2, 0) and calendar["12/31"] == (2, 2, 0)
    assert calendar["7/4"] == (4, 4, 1)  # a Wednesday
    assert [calendar[d][2] for d in ("3/24", "3/25", "10/27", "10/28")] == [0, 1, 1, 0]
    assert sum(c[2] for c in calendar.values()) == 217
    # A whole year: 0:00:00 of 1/1 is 24:00:00 of 12/31, a year earlier.
    assert rec[("1/1", "0:00:00")] == rec[("12/31", "24:00:00")]
    assert len(rec) == 8761


def test_a_leap_year_drops_29_february_but_counts_it_as_a_day(tmp_path):
    epw = make_year(tmp_path / "l.epw", 2020, "Wednesday", ("3/8", "11/1"), leap=True)
    _, calendar, rec = wth(flowmir.epw_to_wth(epw, tmp_path / "l.wth"))
    assert len(calendar) == 365 and "2/29" not in calendar
    assert calendar["2/28"][0] == 6 and calendar["3/1"][0] == 1  # Friday, then Sunday 1 March 2020
    assert calendar["12/31"][0] == 5  # Thursday
    assert len(rec) == 8761 and ("2/29", "1:00:00") not in rec


@pytest.mark.parametrize("line, change, message", [
    (8, lambda l: l.replace("DATA PERIODS", "DATA PERIOD"), "expected the DATA PERIODS line"),
    (8, lambda l: l.replace(",1,1,", ",1,4,"), "only hourly data"),
    (5, lambda l: l.replace("3/26", "Someday"), "not a date this converter reads"),
    (20, lambda l: ",".join(l.split(",")[:12]), "at least 22 fields"),
    (21, lambda l: ",".join("warm" if i == 6 else p for i, p in enumerate(l.split(","))), "a number is expected"),
    (9, lambda l: l.replace("2018,3,24,1,", "2018,2,30,1,"), "no such date and hour: 2/30"),
    (40, lambda l: l.replace("2018,3,25,8,", "2018,3,25,9,"), "does not follow"),
])
def test_malformed_epw_is_refused_with_its_line(tmp_path, line, change, message):
    with open(SITE) as f:
        lines = f.read().splitlines()
    lines[line - 1] = change(lines[line - 1])
    bad = tmp_path / "bad.epw"
    bad.write_text("\n".join(lines) + "\n")
    with pytest.raises(EpwError) as e:
        flowmir.epw_to_wth(bad, tmp_path / "bad.wth")
    assert str(e.value).startswith("%s:%d: " % (bad, line)) and message in str(e.value)


def test_the_engine_runs_on_the_converted_weather(tmp_path):
    flowmir.epw_to_wth(SITE, tmp_path / "site.wth")
    shutil.copy(os.path.join(TEST_PROJECTS, "tr_stack.prj"), tmp_path)
    b = flowmir.Building.read(tmp_path / "tr_stack.prj")
    rc = b.run_control
    rc.weather_file, rc.start_date, rc.end_date, rc.steady_date = "site.wth", "Mar24", "Mar26", "Mar24"
    rc.log_level = 2  # the log lists the weather of each step
    result = b.run(tmp_path / "site_stack.prj")
    with open(result.log_path) as f:
        log = f.read()
    assert "  WTH: 15 C, 100400 Pa, 4 m/s, 240 deg, 8.8117 g/kg" in log  # 3/25 17:00, row 40
    assert os.path.getsize(result.sim_path) > 0


def make_days(path, days, weekday, holidays="0"):
    """An EPW of the days [(year, month, day)] in file order. Each row tells where it came from:
    dry bulb the day of the year / 10 C, pressure 100000 + 1000 (year - 2018) + hour Pa, wind
    direction 10 hour degrees."""
    lines = ["LOCATION,Daytown,-,XXX,made,0,0,0,0,0", "DESIGN CONDITIONS,0", "TYPICAL/EXTREME PERIODS,0",
             "GROUND TEMPERATURES,0", "HOLIDAYS/DAYLIGHT SAVINGS,No,0,0,%s" % holidays, "COMMENTS 1,", "COMMENTS 2,",
             "DATA PERIODS,1,1,Data,%s,%d/%d,%d/%d" % ((weekday,) + days[0][1:] + days[-1][1:])]
    for y, m, d in days:
        n = sum(MONTH_DAYS[:m - 1]) + d
        for h in range(1, 25):
            lines.append("%d,%d,%d,%d,60,x,%g,5,50,%d,0,0,0,0,0,0,0,0,0,0,%d,3,0,0,0,0,0,0,0,0,0,0,0,0,0"
                         % (y, m, d, h, n / 10, 100000 + 1000 * (y - 2018) + h, h * 10))
    with open(path, "w") as f:
        f.write("\n".join(lines) + "\n")
    return path


def year_days(year, months=range(1, 13)):
    return [(year, m, d) for m in months for d in range(1, MONTH_DAYS[m - 1] + 1)]


def order(path):
    """(day of the year, seconds) of each record of a .wth file, in the file's order."""
    with open(path) as f:
        lines = f.read().splitlines()
    out = []
    for line in lines[3:]:
        date, time = line.split()[:2]
        if ":" in time:
            m, d = (int(v) for v in date.split("/"))
            h, mi, s = (int(v) for v in time.split(":"))
            out.append((sum(MONTH_DAYS[:m - 1]) + d, 3600 * h + 60 * mi + s))
    return out


@pytest.mark.parametrize("cut", [[], ["--start", "1/1", "--end", "12/31"]])
def test_a_typical_year_from_july_to_june_is_placed_in_calendar_order(tmp_path, cut):
    # The year column of a typical year names where each month came from, not a calendar.
    epw = make_days(tmp_path / "tmy.epw", year_days(2005, range(7, 13)) + year_days(1998, range(1, 7)), "Friday")
    out = tmp_path / "tmy.wth"
    r = subprocess.run([sys.executable, "-m", "flowmir", "weather", "--from-epw", str(epw), "--out", str(out)] + cut,
                       capture_output=True, text=True, env=dict(os.environ, PYTHONPATH=PACKAGE_ROOT))
    assert r.returncode == 0, r.stderr
    period, calendar, rec = wth(out)
    assert period == ("1/1", "12/31") and len(calendar) == 365 and len(rec) == 8761
    times = order(out)
    assert times == sorted(times) and times[:2] == [(1, 0), (1, 3600)] and times[-1] == (365, 86400)
    # Each record at its own date and hour: 1 January is day 1 (0.1 C) of 1998, 1 July day 182
    # (18.2 C) of 2005.
    assert rec[("1/1", "1:00:00")][:4] == pytest.approx([273.25, 80001, 3, 10])
    assert rec[("7/1", "5:00:00")][:4] == pytest.approx([291.35, 87005, 3, 50])
    assert rec[("6/30", "24:00:00")][0] == pytest.approx(273.15 + 18.1)
    # 0:00 of 1 January: the row before it in the file, 24:00 of 31 December.
    assert rec[("1/1", "0:00:00")] == rec[("12/31", "24:00:00")]
    # The days of week run on in the file's order: 7/1 a Friday, 184 days later 1/1 a Sunday.
    assert calendar["7/1"][0] == 6 and calendar["12/31"][0] == 7 and calendar["1/1"][0] == 1


def test_two_years_give_the_first_or_the_one_named(tmp_path):
    epw = make_days(tmp_path / "two.epw", year_days(2018) + year_days(2019), "Monday")
    with pytest.warns(flowmir.epw.EpwNote, match=r"holds 730 days, 1/1/2018 to 12/31/2019, more than a year: "
                                                 r"converted the first year, 1/1/2018 to 12/31/2018 \(lines 9 to 8768\)"):
        _, calendar, rec = wth(flowmir.epw_to_wth(epw, tmp_path / "first.wth"))
    assert len(calendar) == 365 and len(rec) == 8761
    assert {v[1] // 1000 for v in rec.values()} == {100}  # every record of 2018
    # 0:00 of 1/1 is 2018's own 31 December 24:00, a year earlier, not 2019's.
    assert rec[("1/1", "0:00:00")] == rec[("12/31", "24:00:00")] and rec[("1/1", "0:00:00")][1] == 100024
    assert calendar["1/1"][0] == 2  # Monday 1 January 2018

    _, calendar, rec = wth(flowmir.epw_to_wth(epw, tmp_path / "second.wth", year=2019))
    assert len(rec) == 8761 and rec[("7/4", "3:00:00")][1] == 101003
    assert rec[("1/1", "0:00:00")][:2] == pytest.approx([273.15 + 36.5, 100024])  # the hour before: 2018's last
    assert calendar["1/1"][0] == 3  # Tuesday 1 January 2019
    with pytest.raises(EpwError, match="holds no day of 2020: its years are 2018, 2019"):
        flowmir.epw_to_wth(epw, tmp_path / "none.wth", year=2020)

    r = subprocess.run([sys.executable, "-m", "flowmir", "weather", "--from-epw", str(epw), "--out",
                        str(tmp_path / "cli.wth")], capture_output=True, text=True,
                       env=dict(os.environ, PYTHONPATH=PACKAGE_ROOT))
    assert r.returncode == 0 and "converted the first year" in r.stdout and "--year" in r.stdout


@pytest.mark.parametrize("change, line, message", [
    # a day given twice: 3/25's rows say 3/24
    (lambda ls: ls[:32] + [l.replace("2018,3,25,", "2018,3,24,") for l in ls[32:56]] + ls[56:], 33,
     "3/24 is given twice: first at line 9"),
    # a day missing: 3/25's rows left out
    (lambda ls: ls[:32] + ls[56:], 33, "3/26 follows 3/24: the days between are missing"),
    # header counts beyond what the line holds
    (lambda ls: ls[:4] + [ls[4].replace(",1,Test Day", ",3,Test Day")] + ls[5:], 5,
     "the header gives 3 holidays, its line holds 1"),
    (lambda ls: ls[:4] + [ls[4].replace(",1,Test Day", ",1000000000,Test Day")] + ls[5:], 5,
     "the header gives 1000000000 holidays, its line holds 1"),
    (lambda ls: ls[:4] + [ls[4].replace(",1,Test Day", ",-1,Test Day")] + ls[5:], 5,
     "the header gives -1 holidays"),
    (lambda ls: ls[:7] + [ls[7].replace("DATA PERIODS,1,", "DATA PERIODS,2,")] + ls[8:], 8,
     "the header gives 2 data periods, its line holds 1"),
])
def test_days_twice_or_missing_and_header_counts_are_refused_with_their_line(tmp_path, change, line, message):
    with open(SITE) as f:
        lines = f.read().splitlines()
    bad = tmp_path / "bad.epw"
    bad.write_text("\n".join(change(lines)) + "\n")
    with pytest.raises(EpwError) as e:
        flowmir.epw_to_wth(bad, tmp_path / "bad.wth")
    assert str(e.value).startswith("%s:%d: " % (bad, line)) and message in str(e.value)
    assert not (tmp_path / "bad.wth").exists()


def test_the_converter_never_writes_over_its_epw(tmp_path):
    epw = tmp_path / "s.epw"
    shutil.copy(SITE, epw)
    os.symlink("s.epw", tmp_path / "link.epw")
    for out in (epw, tmp_path / "link.epw"):
        with pytest.raises(flowmir.FlowmirError, match="is the input"):
            flowmir.epw_to_wth(epw, out)
    with open(SITE, "rb") as f:
        assert epw.read_bytes() == f.read()
