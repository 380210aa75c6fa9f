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

A row of month m, day d, hour h is the instant d/m h:00 (hour 24 is 24:00 of that day). The first
day gets a record at 0:00:00 too: the values of the hour before when the file has them (the previous
day's 24:00, or for a whole year the year's last row, the same instant a year earlier), else those
of the first row. Missing values (99.9 for the temperatures, 999999 pressure, 999 wind) are
interpolated in time between the nearest present ones.

The calendar: the day of week runs on from the data period's start day (Sunday 1 .. Saturday 7, as
the week schedules count them), a 29 February in the file counting as a day and then dropped from the
365-day year; the day type is the day of week, or 8 on the header's holidays; daylight saving is on
from the header's start date up to the day before its end date (on the end day most hours are standard
time). A file that the converter cannot read is refused with its line number.
"""
import math
import os

from .building import MONTHS, MONTH_DAYS, MONTH_START, mdx_day, month_day
from .tools import FlowmirError

WEEKDAYS = ["Sunday", "Monday", "Tuesday", "Wednesday", "Thursday", "Friday", "Saturday"]
HOLIDAY_TYPE = 8
_ORDINALS = {"1st": 1, "first": 1, "2nd": 2, "second": 2, "3rd": 3, "third": 3, "4th": 4, "fourth": 4,
             "5th": 5, "fifth": 5, "last": -1}
# Field index, name, the value that marks it missing.
_FIELDS = {"temperature": (6, 99.9), "dew point": (7, 99.9), "pressure": (9, 999999.0),
           "wind direction": (20, 999.0), "wind speed": (21, 999.0)}


class EpwError(FlowmirError):
    """An EPW file the converter refuses: FILE:LINE: what is wrong."""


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
        if periods[2] != "1":
            self.fail(8, "only hourly data are converted: %s records per hour" % periods[2])
        if periods[4].capitalize() not in WEEKDAYS:
            self.fail(8, "not a day of the week: %r" % periods[4])
        self.start_weekday = WEEKDAYS.index(periods[4].capitalize())  # 0 Sunday
        holidays = [p.strip() for p in self.lines[4].split(",")]
        self.dst = (holidays[2] if len(holidays) > 2 else "0", holidays[3] if len(holidays) > 3 else "0")
        try:
            count = int(holidays[4]) if len(holidays) > 4 and holidays[4] else 0
        except ValueError:
            self.fail(5, "number of holidays is not a number: %r" % holidays[4])
        self.holidays = [holidays[6 + 2 * k] if 6 + 2 * k < len(holidays) else "" for k in range(count)]

    def _rows(self):
        self.rows = []  # (line, month, day, hour, values by name)
        last = None
        for nr, text in enumerate(self.lines[8:], 9):
            if not text.strip():
                continue
            parts = text.split(",")
            if len(parts) < 22:
                self.fail(nr, "a data row needs at least 22 fields, this one has %d" % len(parts))
            try:
                month, day, hour = int(parts[1]), int(parts[2]), int(parts[3])
                values = {name: float(parts[i]) for name, (i, _) in _FIELDS.items()}
            except ValueError:
                self.fail(nr, "a number is expected in the date, dry-bulb, dew-point, pressure and wind fields")
            leap = month == 2 and day == 29
            if not (1 <= month <= 12 and 1 <= day <= (29 if leap else MONTH_DAYS[month - 1]) and 1 <= hour <= 24):
                self.fail(nr, "no such date and hour: %d/%d hour %d" % (month, day, hour))
            key = (month, day, hour)
            if last is not None and not _follows(last, key):
                self.fail(nr, "hour %d of %d/%d does not follow hour %d of %d/%d" % (hour, month, day, last[2],
                                                                                  last[0], last[1]))
            last = key
            self.rows.append((nr, month, day, hour, values))
        if not self.rows:
            self.fail(len(self.lines) + 1, "no data rows")
        if self.rows[0][3] != 1:
            self.fail(self.rows[0][0], "the data must begin with hour 1 of a day")
        if self.rows[-1][3] != 24:
            self.fail(self.rows[-1][0], "the data must end with hour 24 of a day")
        self._fill_missing()

    def _fill_missing(self):
        for name, (_, missing) in _FIELDS.items():
            present = [k for k, r in enumerate(self.rows) if r[4][name] < missing]
            if not present:
                self.fail(self.rows[0][0], "no row has a %s" % name)
            for k, r in enumerate(self.rows):
                if r[4][name] < missing:
                    continue
                before = max((p for p in present if p < k), default=None)
                after = min((p for p in present if p > k), default=None)
                if before is None or after is None:
                    r[4][name] = self.rows[after if before is None else before][4][name]
                else:
                    a, b = self.rows[before][4][name], self.rows[after][4][name]
                    r[4][name] = a + (b - a) * (k - before) / (after - before)

    def days(self):
        """The data's days in order: (month, day, weekday 0 Sunday), 29 February included."""
        out = []
        for _, m, d, h, _ in self.rows:
            if h == 1:
                out.append((m, d, (self.start_weekday + len(out)) % 7))
        return out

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

    def calendar(self):
        """{day of year: (day of week 1..7, day type, daylight saving 0/1)} of the data's days."""
        days = self.days()
        dst = [0 if t.strip() in ("", "0") else self._date(t, 5, days) for t in self.dst]
        holidays = {self._date(t, 5, days) for t in self.holidays if t}
        out = {}
        for m, d, w in days:
            if m == 2 and d == 29:
                continue
            n = MONTH_START[m - 1] + d
            on = dst[0] and dst[1] and (dst[0] <= n < dst[1] if dst[0] <= dst[1] else not dst[1] <= n < dst[0])
            out[n] = (w + 1, HOLIDAY_TYPE if n in holidays else w + 1, 1 if on else 0)
        return out

    def records(self):
        """(day of year, seconds, K, Pa, m/s, degrees, g/kg) of every row, 29 February left out."""
        out = []
        for _, m, d, h, v in self.rows:
            if m == 2 and d == 29:
                continue
            w = humidity_ratio(v["dew point"], v["pressure"])
            out.append((MONTH_START[m - 1] + d, h * 3600, v["temperature"] + 273.15, v["pressure"],
                        v["wind speed"], v["wind direction"] % 360.0, 1000.0 * w))
        return out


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


def epw_to_wth(epw, out, start=None, end=None, description=None):
    """Converts an hourly EPW file to a flowmir weather file; returns the path written.

    start, end: month/day dates ("1/15") cutting the period (inclusive); by default the EPW's
    whole data period. The calendar covers the days from start to end; the records run from
    0:00:00 of start to 24:00:00 of end.
    """
    data = epw if isinstance(epw, Epw) else Epw(epw)
    records = data.records()
    calendar = data.calendar()
    first, last = records[0][0], records[-1][0]
    if first > last and not (start and end):
        raise EpwError("%s: the data run across the end of the year; cut them with --start and --end" % data.path)
    try:
        a = mdx_day(start) if start else first
        b = mdx_day(end) if end else last
    except ValueError as e:
        raise EpwError("not a month/day date: %s" % e.args[0]) from None
    if a > b:
        raise EpwError("the start %s comes after the end %s" % (start, end))
    if any(n not in calendar for n in range(a, b + 1)):
        raise EpwError("%s: its data cover %d/%d to %d/%d only" % ((data.path,) + month_day(first) + month_day(last)))
    chosen = [r for r in records if a <= r[0] <= b]
    before = [r for r in records if r[0] == a - 1 and r[1] == 86400]
    if before:
        zero = before[0]
    elif a == 1 and records[-1][:2] == (365, 86400) and first == 1:
        zero = records[-1]  # a whole year: the year's last hour is the same instant a year earlier
    else:
        zero = chosen[0]
    chosen.insert(0, (a, 0) + zero[2:])

    lines = ["WeatherFile Flowpad 2.0",
             description or "From EPW: %s%s" % (data.location or os.path.basename(data.path),
                                                " (WMO %s)" % data.station if data.station else ""),
             "%d/%d %d/%d" % (month_day(a) + month_day(b))]
    for n in range(a, b + 1):
        dow, dtype, dst = calendar[n]
        lines.append("%d/%d %d %d %d 0" % (month_day(n) + (dow, dtype, dst)))
    for n, s, T, P, V, D, W in chosen:
        lines.append("%d/%d %d:%02d:%02d %s %s %s %s %s 0 0 0 0 0" % (
            month_day(n) + (s // 3600, s // 60 % 60, s % 60, _fmt(T, 2), _fmt(P, 0), _fmt(V, 2), _fmt(D, 1),
                            _fmt(W, 4))))
    out = os.fspath(out)
    with open(out, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    return out
