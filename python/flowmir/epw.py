"""Hourly weather from an EPW file to a flowmir weather file (.wth).

    python3 -m flowmir weather --from-epw site.epw --out site.wth [--start 1/15 --end 2/15]
    flowmir.epw_to_wth("site.epw", "site.wth", start="1/15", end="2/15")

What the converter takes from each hourly row (docs/weather-file.md gives the .wth side):

- temperature: dry bulb, degrees C + 273.15 -> K;
- barometric pressure: the station pressure, Pa;
- wind speed (m/s) and direction (degrees, 0 north, 90 east, where the wind comes from);
- humidity ratio from the dew point Td and the station pressure P:
  W = 0.621945 * pw / (P - pw), pw the saturation pressure of water vapour at Td by the
  Hyland-Wexler correlations (over ice below 273.16 K, over water above), as the engine computes
  the ambient humidity (ASHRAE Handbook of Fundamentals, psychrometrics); written in g/kg.

A row of month m, day d, hour h is the instant d/m h:00 (hour 24 is 24:00 of that day), and is
placed there: the year column of a typical year names where each month came from, not a calendar, so
a typical year that runs July to June gives a calendar from 1/1 to 12/31 in order. The days must
follow one another in the file; a day given twice or missing is refused with its line. A file of
more than a year gives its first year (the days up to the first date given again), or the year its
rows' year column names (year=, --year), with a warning (EpwNote) saying which. The first day gets a
record at 0:00:00 too: the values of the row before it in the file (24:00 of the day before), or for
a whole year without one the year's last row (the same instant a year earlier), else those of the
first row. Missing values (99.9 for the temperatures, 999999 pressure, 999 wind) are
interpolated in time between the nearest present ones.

The calendar: the day of week runs on from the data period's start day (Sunday 1 .. Saturday 7, as
the week schedules count them), a 29 February in the file counting as a day and then dropped from the
365-day year; the day type is the day of week, or 8 on the header's holidays; daylight saving is on
from the header's start date up to the day before its end date (on the end day most hours are standard
time). A file that the converter cannot read is refused with its line number, and so are header
counts beyond what their line holds.
"""
import bisect
import collections
import math
import os
import warnings

from .building import MONTHS, MONTH_DAYS, MONTH_START, mdx_day, month_day
from .tools import FlowmirError, refuse_over_inputs, write_whole

WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
HOLIDAY_TYPE = 8
_ORDINALS = {"1st": 1, "first": 1, "2nd": 2, "second": 2, "3rd": 3, "third": 3, "4th": 4, "fourth": 4,
             "5th": 5, "fifth": 5, "last": -1}
# Field index, name, the value that marks it missing.
_FIELDS = {"temperature": (6, 99.9), "dew point": (7, 99.9), "pressure": (9, 999999.0),
           "wind direction": (20, 999.0), "wind speed": (21, 999.0)}


class EpwError(FlowmirError):
    """An EPW file the converter refuses: FILE:LINE: what is wrong."""


class EpwNote(UserWarning):
    """What the converter chose for the user: the year it took of a file of several."""


def saturation_pressure(T):
    """Saturation pressure of water vapour (Pa) at T (K): Hyland-Wexler, over ice below 273.16 K."""
    if T < 273.16:
        return math.exp(-5674.5359 / T + 6.3925247 - 0.009677843 * T + 6.2215701e-7 * T ** 2
                        + 2.0747825e-9 * T ** 3 - 9.484024e-13 * T ** 4 + 4.1635019 * math.log(T))
    return math.exp(-5800.2206 / T + 1.3914993 - 0.048640239 * T + 4.1764768e-5 * T ** 2
                    - 1.4452093e-8 * T ** 3 + 6.5459673 * math.log(T))


def humidity_ratio(dew_point_c, pressure):
    """Humidity ratio (kg/kg) of air at pressure (Pa) with the dew point (degrees C)."""
    pw = saturation_pressure(dew_point_c + 273.15)
    return 0.621945 * pw / (pressure - pw)


class Epw:
    """An EPW file as read: location, header calendar facts and the hourly rows."""

    def __init__(self, path):
        self.path = os.fspath(path)
        with open(self.path, encoding="latin-1") as f:
            self.lines = f.read().splitlines()
        self._header()
        self._rows()

    def fail(self, line, message):
        raise EpwError("%s:%d: %s" % (self.path, line, message))

    def _header(self):
        tags = {1: "LOCATION", 5: "HOLIDAYS/DAYLIGHT SAVINGS", 8: "DATA PERIODS"}
        if len(self.lines) < 8:
            self.fail(len(self.lines) + 1, "the file ends within its 8 header lines")
        for nr, tag in tags.items():
            if self.lines[nr - 1].split(",")[0].strip().upper() != tag:
                self.fail(nr, "expected the %s line, found %r" % (tag, self.lines[nr - 1][:40]))
        loc = [p.strip() for p in self.lines[0].split(",")]
        self.location = ", ".join(p for p in loc[1:4] if p and p != "-")
        self.station = loc[5] if len(loc) > 5 else ""
        periods = [p.strip() for p in self.lines[7].split(",")]
        if len(periods) < 7:
            self.fail(8, "DATA PERIODS needs the number of periods, records per hour, name, start day "
                         "of week, start and end date")
        count = self._count(8, periods, 1, "data periods")
        if count < 1 or len(periods) < 3 + 4 * count:
            self.fail(8, "the header gives %s data periods, its line holds %d" % (periods[1], (len(periods) - 3) // 4))
        if periods[2] != "1":
            self.fail(8, "only hourly data are converted: %s records per hour" % periods[2])
        if periods[4].capitalize() not in WEEKDAYS:
            self.fail(8, "not a day of the week: %r" % periods[4])
        self.start_weekday = WEEKDAYS.index(periods[4].capitalize())  # 0 Sunday
        holidays = [p.strip() for p in self.lines[4].split(",")]
        self.dst = (holidays[2] if len(holidays) > 2 else "0", holidays[3] if len(holidays) > 3 else "0")
        count = self._count(5, holidays, 4, "holidays") if len(holidays) > 4 and holidays[4] else 0
        # Each holiday is a name and a date after the count: the line bounds the count.
        room = max(0, (len(holidays) - 5) // 2)
        if not 0 <= count <= room:
            self.fail(5, "the header gives %d holidays, its line holds %d (a name and a date each)" % (count, room))
        self.holidays = [holidays[6 + 2 * k] for k in range(count)]

    def _count(self, line, fields, i, what):
        try:
            return int(fields[i])
        except ValueError:
            self.fail(line, "number of %s is not a number: %r" % (what, fields[i]))

    def _rows(self):
        self.rows = []  # (line, year, month, day, hour, values by name), in file order
        self.days = []  # Day of each day of the data, in file order
        seen = {}  # line of the latest hour 1 of each month/day
        last = None
        for nr, text in enumerate(self.lines[8:], 9):
            if not text.strip():
                continue
            parts = text.split(",")
            if len(parts) < 22:
                self.fail(nr, "a data row needs at least 22 fields, this one has %d" % len(parts))
            try:
                year, month, day, hour = int(parts[0]), int(parts[1]), int(parts[2]), int(parts[3])
                values = {name: float(parts[i]) for name, (i, _) in _FIELDS.items()}
            except ValueError:
                self.fail(nr, "a number is expected in the date, dry-bulb, dew-point, pressure and wind fields")
            leap = month == 2 and day == 29
            if not (1 <= month <= 12 and 1 <= day <= (29 if leap else MONTH_DAYS[month - 1]) and 1 <= hour <= 24):
                self.fail(nr, "no such date and hour: %d/%d hour %d" % (month, day, hour))
            key = (month, day, hour)
            if last is not None and not _follows(last, key):
                if hour == 1 and last[2] == 24 and (month, day) in seen:
                    self.fail(nr, "%d/%d is given twice: first at line %d" % (month, day, seen[(month, day)]))
                if hour == 1 and last[2] == 24:
                    self.fail(nr, "%d/%d follows %d/%d: the days between are missing" % (month, day, last[0], last[1]))
                self.fail(nr, "hour %d of %d/%d does not follow hour %d of %d/%d" % (hour, month, day, last[2],
                                                                                  last[0], last[1]))
            last = key
            if hour == 1:
                seen[(month, day)] = nr
                self.days.append(Day(nr, year, month, day, (self.start_weekday + len(self.days)) % 7,
                                     len(self.rows)))
            self.rows.append((nr, year, month, day, hour, values))
        if not self.rows:
            self.fail(len(self.lines) + 1, "no data rows")
        if self.rows[0][4] != 1:
            self.fail(self.rows[0][0], "the data must begin with hour 1 of a day")
        if self.rows[-1][4] != 24:
            self.fail(self.rows[-1][0], "the data must end with hour 24 of a day")
        self._fill_missing()

    def _fill_missing(self):
        for name, (_, missing) in _FIELDS.items():
            present = [k for k, r in enumerate(self.rows) if r[5][name] < missing]
            if not present:
                self.fail(self.rows[0][0], "no row has a %s" % name)
            for k, r in enumerate(self.rows):
                if r[5][name] < missing:
                    continue
                i = bisect.bisect(present, k)
                before = present[i - 1] if i > 0 else None
                after = present[i] if i < len(present) else None
                if before is None or after is None:
                    r[5][name] = self.rows[after if before is None else before][5][name]
                else:
                    a, b = self.rows[before][5][name], self.rows[after][5][name]
                    r[5][name] = a + (b - a) * (k - before) / (after - before)

    def select(self, year=None):
        """The days of one year, in file order, and a note saying which when the file holds more.

        The days of a typical year may come from different years (its year column is no
        calendar), so a year is the run of days up to the first date given again: the first one,
        or with year= the days whose year column holds it."""
        if year is not None:
            days = [d for d in self.days if d.year == int(year)]
            if not days:
                raise EpwError("%s holds no day of %s: its years are %s" % (
                    self.path, year, ", ".join(str(y) for y in sorted({d.year for d in self.days}))))
            first = {}
            for d in days:
                if (d.month, d.day) in first:
                    self.fail(d.line, "%d/%d of %s is given twice: first at line %d" % (d.month, d.day, year,
                                                                                      first[(d.month, d.day)]))
                first[(d.month, d.day)] = d.line
            return days, None
        dates = set()
        for n, d in enumerate(self.days):
            if (d.month, d.day) in dates:
                chosen = self.days[:n]
                last = self.days[n - 1]
                note = ("%s holds %d days, %s to %s, more than a year: converted the first year, %s to %s "
                        "(lines %d to %d); --year picks a year by the rows' year column" % (
                            self.path, len(self.days), _dated(self.days[0]), _dated(self.days[-1]),
                            _dated(chosen[0]), _dated(last), chosen[0].line, self.rows[self.days[n].start - 1][0]))
                return chosen, note
            dates.add((d.month, d.day))
        return list(self.days), None

    def _date(self, text, line, days):
        """Day of the year of a header date: m/d, "Jan 1", "1 Jan", "Last Sunday in March"."""
        words = text.replace("/", " / ").split()
        try:
            if "/" in words:
                return mdx_day(text.replace(" ", ""))
            low = [w.lower() for w in words]
            if len(low) == 4 and low[0] in _ORDINALS and low[2] == "in":
                month = [m.lower() for m in MONTHS].index(low[3][:3]) + 1
                weekday = [w.lower() for w in WEEKDAYS].index(low[1])
                hits = [MONTH_START[month - 1] + d for m, d, w in days if m == month and w == weekday and
                        not (m == 2 and d == 29)]
                return hits[_ORDINALS[low[0]] - 1 if _ORDINALS[low[0]] > 0 else -1]
            if len(words) == 2:
                name, day = (words[0], words[1]) if words[0][:1].isalpha() else (words[1], words[0])
                month = [m.lower() for m in MONTHS].index(name[:3].lower()) + 1
                if 1 <= int(day) <= MONTH_DAYS[month - 1]:
                    return MONTH_START[month - 1] + int(day)
        except (ValueError, IndexError):
            pass
        self.fail(line, "not a date this converter reads: %r" % text)

    def calendar(self, days):
        """{day of year: (day of week 1..7, day type, daylight saving 0/1)} of days (29 February left out)."""
        weekdays = [(d.month, d.day, d.weekday) for d in days]
        dst = [0 if t.strip() in ("", "0") else self._date(t, 5, weekdays) for t in self.dst]
        holidays = {self._date(t, 5, weekdays) for t in self.holidays if t}
        out = {}
        for d in days:
            if d.month == 2 and d.day == 29:
                continue
            n = MONTH_START[d.month - 1] + d.day
            on = dst[0] and dst[1] and (dst[0] <= n < dst[1] if dst[0] <= dst[1] else not dst[1] <= n < dst[0])
            out[n] = (d.weekday + 1, HOLIDAY_TYPE if n in holidays else d.weekday + 1, 1 if on else 0)
        return out

    def record(self, k, day, seconds):
        """(day of year, seconds, K, Pa, m/s, degrees, g/kg) of row k placed at day and seconds."""
        v = self.rows[k][5]
        w = humidity_ratio(v["dew point"], v["pressure"])
        return (day, seconds, v["temperature"] + 273.15, v["pressure"], v["wind speed"], v["wind direction"] % 360.0,
                1000.0 * w)

    def records(self, days):
        """{day of year: its 24 records} of days, each at its own date and hour (29 February left out)."""
        out = {}
        for d in days:
            if d.month == 2 and d.day == 29:
                continue
            n = MONTH_START[d.month - 1] + d.day
            out[n] = [self.record(d.start + h, n, (h + 1) * 3600) for h in range(24)]
        return out


Day = collections.namedtuple("Day", "line year month day weekday start")  # start: index of its hour 1 row


def _dated(day):
    return "%d/%d/%d" % (day.month, day.day, day.year)


def _next_day(m, d, leap):
    if (m, d) == (2, 28) and leap:
        return 2, 29
    if (m, d) == (2, 29):
        return 3, 1
    return (m, d + 1) if d < MONTH_DAYS[m - 1] else (m % 12 + 1, 1)


def _follows(a, b):
    """Whether hour b comes right after hour a (29 February allowed)."""
    m, d, h = a
    if h < 24:
        return b == (m, d, h + 1)
    return b == _next_day(m, d, b[:2] == (2, 29)) + (1,)


def _fmt(v, digits):
    text = "%.*f" % (digits, v)
    return text.rstrip("0").rstrip(".") if "." in text else text


def _md(day):
    return "%d/%d" % month_day(day)


def _span(covered, a, step):
    """The last day from a, going by step (+1 or -1), of the unbroken run of covered days."""
    while 1 <= a + step <= 365 and a + step in covered:
        a += step
    return a


def _period(path, covered, start, end):
    """(first, last) day of the year of the calendar: start and end when given, else the data's
    unbroken run of days within the year."""
    try:
        a = mdx_day(start) if start else None
        b = mdx_day(end) if end else None
    except ValueError as e:
        raise EpwError("not a month/day date: %s (write 1/15 for 15 January)" % e.args[0]) from None
    for day, option in ((a, "--start"), (b, "--end")):
        if day is not None and day not in covered:
            raise EpwError("%s has no data for %s %s: %s" % (path, option, _md(day), _coverage(covered)))
    if a is None and b is None:
        if len(covered) == 365:
            return 1, 365
        days = sorted(covered)
        if days[-1] - days[0] + 1 != len(days):
            raise EpwError("%s: the data run across the end of the year (%s) and a weather file's calendar does "
                           "not: cut them with --start and --end" % (path, _coverage(covered)))
        return days[0], days[-1]
    a = _span(covered, b, -1) if a is None else a
    b = _span(covered, a, +1) if b is None else b
    if a > b:
        raise EpwError("the start %s comes after the end %s: a weather file's calendar runs within one year, "
                       "so give a start on or before the end" % (_md(a), _md(b)))
    missing = [n for n in range(a, b + 1) if n not in covered]
    if missing:
        raise EpwError("%s has no data for %s: %s" % (path, _md(missing[0]), _coverage(covered)))
    return a, b


def _coverage(covered):
    """The covered days as runs: "its data cover 7/1 to 12/31 and 1/1 to 1/15"."""
    runs, days = [], sorted(covered)
    for n in days:
        if runs and runs[-1][1] == n - 1:
            runs[-1][1] = n
        else:
            runs.append([n, n])
    return "its data cover " + " and ".join("%s to %s" % (_md(x), _md(y)) for x, y in runs)


def epw_to_wth(epw, out, start=None, end=None, description=None, year=None):
    """Converts an hourly EPW file to a flowmir weather file; returns the path written.

    Every row is placed at its month, day and hour, so a typical year that runs July to June
    gives a calendar from 1/1 to 12/31. A file of more than one year gives its first year, or
    with year= the days whose year column is that year (a warning says so).
    start, end: month/day dates ("1/15") cutting the period (inclusive); by default the data's
    days. The calendar covers the days from start to end; the records run from 0:00:00 of start
    to 24:00:00 of end. out is written whole or not at all, and never over the EPW file.
    """
    data = epw if isinstance(epw, Epw) else Epw(epw)
    out = os.fspath(out)
    refuse_over_inputs(out, [data.path])
    days, note = data.select(year)
    if note:
        warnings.warn(note, EpwNote, stacklevel=2)
    records = data.records(days)
    calendar = data.calendar(days)
    a, b = _period(data.path, records, start, end)
    first = [d for d in days if MONTH_START[d.month - 1] + d.day == a and not (d.month == 2 and d.day == 29)][0]
    if first.start > 0:
        zero = data.record(first.start - 1, a, 0)  # the hour before in the file: 24:00 of the day before
    elif a == 1 and b == 365:
        zero = records[365][-1]  # a whole year: the same instant a year earlier
    else:
        zero = data.record(first.start, a, 0)
    chosen = [(a, 0) + zero[2:]] + [r for n in range(a, b + 1) for r in records[n]]

    lines = ["WeatherFile Flowpad 2.0",
             description or "From EPW: %s%s%s" % (data.location or os.path.basename(data.path),
                                                  " (WMO %s)" % data.station if data.station else "",
                                                  ", %s to %s" % (_dated(days[0]), _dated(days[-1])) if note else ""),
             "%s %s" % (_md(a), _md(b))]
    for n in range(a, b + 1):
        dow, dtype, dst = calendar[n]
        lines.append("%s %d %d %d 0" % (_md(n), dow, dtype, dst))
    for n, s, T, P, V, D, W in chosen:
        lines.append("%s %d:%02d:%02d %s %s %s %s %s 0 0 0 0 0" % (
            _md(n), s // 3600, s // 60 % 60, s % 60, _fmt(T, 2), _fmt(P, 0), _fmt(V, 2), _fmt(D, 1), _fmt(W, 4)))
    write_whole(out, "\n".join(lines) + "\n")
    return out
