"""Indoor air quality from Python: filters and envelope penetration for a Building, the boundary
files (ambient contaminants, weather) written from pandas DataFrames, the run's summary files
read back, and the figures a client asks for (hours above a limit in occupied hours, means).

    import flowmir
    from flowmir import iaq
    b = flowmir.Building.read("examples/iaq_office.prj")
    f7 = iaq.simple_filter(b, "F7", {"PM2.5": 0.65})     # a constant-efficiency filter
    b.paths[0].filter = f7                                 # on any path (a system's intake)
    iaq.penetration(b, b.paths[3:6], {"PM2.5": 0.8})      # 80 % of outdoor particles get in
    iaq.write_ctm(frame_ug, "outdoor.ctm", units="ug/m3", molar_masses={"PM2.5": 1})

Filters and their elements are records of the project like any other (flowmir.building
FilterElement and Filter, with the items Efficiency, SizePoint, Loading and SpeciesLoading).
"""
import os

import numpy as np
import pandas as pd

from .building import _ITEM_CLASSES, Filter, FilterElement
from .results import AIR_MOLAR_MASS

Efficiency = _ITEM_CLASSES["Efficiency"]
SizePoint = _ITEM_CLASSES["SizePoint"]
Loading = _ITEM_CLASSES["Loading"]
SpeciesLoading = _ITEM_CLASSES["SpeciesLoading"]

STANDARD_DENSITY = 1.2041  # kg/m3, standard air
_PER_VOLUME = {"mg/m3": 1e6, "ug/m3": 1e9}

__all__ = ["Efficiency", "Filter", "FilterElement", "Loading", "SizePoint", "SpeciesLoading",
           "simple_filter", "penetration", "write_ctm", "write_wth", "read_csm", "read_ach",
           "filter_loading", "occupied", "hours_above", "occupied_mean", "exceedance"]


def _name(species):
    return getattr(species, "name", species)


def simple_filter(building, name, efficiencies, mass=1.0, description=""):
    """A constant-efficiency filter (a "cef" filter element and one filter of it): efficiencies
    {species or its name: fraction removed, 0..1}. Returns the Filter, to be set as a path's,
    duct's or terminal's filter (path.filter = ...). Each use on another path wants its own
    Filter (the loading is the filter's): call again, or use filter_of(element)."""
    for species, eff in efficiencies.items():
        if not 0.0 <= eff <= 1.0:
            raise ValueError("the efficiency of %s is a fraction removed, 0 to 1, not %r" % (_name(species), eff))
    element = building.add(FilterElement(
        kind="cef", mass=mass, name=name, description=description or "constant efficiency",
        efficiencies=[Efficiency(species=_name(s), efficiency=e) for s, e in efficiencies.items()]))
    return filter_of(building, element)


def filter_of(building, element):
    """A new filter (clean) of a filter element."""
    return building.add(Filter(element=element, loadings=[Loading(relative_loading=0.0, species_loadings=[])]))


def penetration(building, paths, factors, name="penetration"):
    """Envelope penetration: of the outdoor air coming in through each path only the factor
    {species: 0..1} of each species gets in (the rest stays in the envelope), as a filter of
    efficiency 1 - factor on each path. Typical for PM2.5 through cracks: 0.6 to 0.9. Flows
    out through the paths are filtered alike, which leaves the indoor air as it is. Returns the
    filter element; each path gets a filter of its own."""
    for species, p in factors.items():
        if not 0.0 <= p <= 1.0:
            raise ValueError("the penetration factor of %s is 0 to 1, not %r" % (_name(species), p))
    element = building.add(FilterElement(
        kind="cef", name=name, description="envelope penetration factors",
        efficiencies=[Efficiency(species=_name(s), efficiency=1.0 - p) for s, p in factors.items()]))
    for path in paths:
        path.filter = filter_of(building, element)
    return element


# --- boundary files ------------------------------------------------------------------------------

def _day_of_year(t):
    t = pd.Timestamp(t)
    day = t.dayofyear
    if t.is_leap_year and day > 59:
        day -= 1
    return day


def _md(day):
    ts = pd.Timestamp(2001, 1, 1) + pd.Timedelta(days=day - 1)
    return "%d/%d" % (ts.month, ts.day)


def _records(index):
    """(m/d, H:MM:SS) of each time; midnight after the first record is 24:00:00 of the day before."""
    index = pd.DatetimeIndex(index)
    out = []
    for k, t in enumerate(index):
        day, s = _day_of_year(t), t.hour * 3600 + t.minute * 60 + t.second
        if s == 0 and k > 0:
            day, s = (day - 1) or 365, 86400
        out.append((day, "%s %d:%02d:%02d" % (_md(day), s // 3600, s // 60 % 60, s % 60)))
    return out


def _write(path, lines):
    with open(path, "w", newline="\n") as f:
        f.write("\n".join(lines) + "\n")
    return path


def write_ctm(frame, path, units="kg/kg", molar_masses=None, density=STANDARD_DENSITY, description=None):
    """An ambient-contaminant file from a DataFrame indexed by time (a DatetimeIndex; the
    year does not matter, 29 February is left out) with a column per species, named exactly as
    the project's species. units: "kg/kg" as the engine keeps them, "ppm" (needs molar_masses
    {name: kg/kmol}), "mg/m3" or "ug/m3" (at the given air density, standard air by default).
    Returns path."""
    frame = frame.sort_index()
    frame = frame[~((frame.index.month == 2) & (frame.index.day == 29))]
    if units == "kg/kg":
        w = frame.astype(float)
    elif units == "ppm":
        missing = [c for c in frame.columns if not molar_masses or c not in molar_masses]
        if missing:
            raise ValueError("ppm needs the molar masses of %s" % ", ".join(missing))
        w = pd.DataFrame({c: frame[c] * 1e-6 * molar_masses[c] / AIR_MOLAR_MASS for c in frame.columns})
    elif units in _PER_VOLUME:
        w = frame / (density * _PER_VOLUME[units])
    else:
        raise ValueError("units are kg/kg, ppm, mg/m3 or ug/m3, not %r" % (units,))
    if ((w < 0) | (w > 1)).any().any() or w.isna().any().any():
        raise ValueError("mass fractions are 0 to 1 and every value is given")
    records = _records(w.index)
    first, last = records[0][0], records[-1][0]
    lines = ["SpeciesFile Flowpad 2.0", description or "written by flowmir.iaq.write_ctm",
             "%s %s" % (_md(first), _md(last)), str(len(w.columns)), " ".join(str(c) for c in w.columns)]
    for (_, when), values in zip(records, w.itertuples(index=False)):
        lines.append(when + " " + " ".join("%.6g" % v for v in values))
    return _write(path, lines)


WEATHER_COLUMNS = ("T", "P", "wind_speed", "wind_direction", "W")


def write_wth(frame, path, description=None, holidays=()):
    """A weather file from a DataFrame indexed by time with the columns T (K), P (Pa, the
    barometric pressure; 101325 when left out), wind_speed (m/s), wind_direction (degrees) and
    W (humidity ratio, g/kg); left-out columns are 0. The calendar's day of week and day type
    follow the dates of the index (holidays: dates whose day type is 8). Returns path."""
    frame = frame.sort_index()
    frame = frame[~((frame.index.month == 2) & (frame.index.day == 29))]
    if "T" not in frame:
        raise ValueError("a weather frame needs T, the outdoor temperature in K")
    if (frame["T"] < 150).any():
        raise ValueError("T is in kelvin")
    data = pd.DataFrame({c: frame[c] if c in frame else (101325.0 if c == "P" else 0.0) for c in WEATHER_COLUMNS},
                        index=frame.index)
    records = _records(data.index)
    first, last = records[0][0], records[-1][0]
    start = pd.Timestamp(frame.index[0]).normalize()
    holiday_days = {_day_of_year(pd.Timestamp(h)) for h in holidays}
    lines = ["WeatherFile Flowpad 2.0", description or "written by flowmir.iaq.write_wth",
             "%s %s" % (_md(first), _md(last))]
    for day in range(first, last + 1):
        date = start + pd.Timedelta(days=day - first)
        dow = (date.dayofweek + 1) % 7 + 1  # Sunday 1 .. Saturday 7
        lines.append("%s %d %d 0 0" % (_md(day), dow, 8 if day in holiday_days else dow))
    for (_, when), r in zip(records, data.itertuples(index=False)):
        lines.append("%s %.2f %.0f %.2f %.1f %.4f 0 0 0 0 0" % (when, r.T, r.P, r.wind_speed, r.wind_direction, r.W))
    return _write(path, lines)


# --- summary files -------------------------------------------------------------------------------

def _base(project):
    return os.path.splitext(str(project))[0]


def _sections(path):
    """The lines of a summary file cut at its titles (lines that end with "." and hold no tab):
    {title without the dot: [lines]}; the lines before the first title under ""."""
    out, title = {"": []}, ""
    for line in open(path, encoding="latin-1").read().splitlines():
        if line.endswith(".") and "\t" not in line:
            title = line[:-1].strip()
            out[title] = []
        elif line.strip():
            out[title].append(line)
    return out


def _number(text):
    try:
        return float(text)
    except ValueError:
        return text


def _rows(lines, width=None):
    return [[_number(c.strip()) for c in line.split("\t")][:width] for line in lines]


def read_csm(project):
    """The contaminant summary (.csm) of a run: a dict of DataFrames.

    species: name, EffDens, MeanDiameter (m); sources: one row per source/sink with the mass
    released and removed (kg); filters: one row per filtered path and species with the element,
    the challenge (kg that reached the filter), what passed it (downstream, kg), what it kept
    (removed, kg), its loading at the end (kg), its efficiency at the end and, when it broke
    through, the date and time; ambient: each species' mass from and to the outdoors (kg)."""
    sections = _sections(_base(project) + ".csm")
    out = {}
    head = sections[""]
    k = next((i for i, line in enumerate(head) if line.startswith("Name\t")), None)
    if k is not None:
        out["species"] = pd.DataFrame(_rows([x for x in head[k + 1:] if "\t" in x], 3),
                                      columns=["name", "EffDens", "MeanDiameter"])
    species = list(out["species"]["name"]) if "species" in out else []

    lines = sections.get("Contaminant source/sink summary", [])
    if len(lines) > 1:
        columns = [c.strip() for c in lines[1].split("\t")]
        columns[-3:] = ["released", "removed", "stored"]
        t = pd.DataFrame(_rows(lines[2:], len(columns)), columns=columns)
        out["sources"] = t.astype({"s/s#": int, "zn#": int})

    challenge = {}
    lines = sections.get("Filter challenge summary", [])
    path = element = None
    for row in _rows(lines[2:]):
        if row[0] != "--":
            path, element = int(row[0]), row[-1]
            for k, name in enumerate(species):
                challenge[(path, name)] = {"element": element, "challenge": row[1 + k]}
        else:
            for k, name in enumerate(species):
                challenge[(path, name)]["downstream"] = row[1 + k]
    lines = sections.get("Filter loading summary", [])
    for row in _rows(lines[1:]):
        for k, name in enumerate(species):
            if (int(row[0]), name) in challenge:
                challenge[(int(row[0]), name)]["loading"] = row[1 + k]
    lines = sections.get("Filter breakthrough summary", [])
    for line in lines[3:]:
        cells = [c.strip() for c in line.split("\t")]
        if cells[0]:
            path = int(cells[0])
        elif (path, cells[1]) in challenge:
            date, time = (None if v == "--" else v for v in cells[2:4])
            challenge[(path, cells[1])].update(efficiency=float(cells[4]), breakthrough_date=date,
                                               breakthrough_time=time)
    if challenge:
        f = pd.DataFrame([dict(path=p, species=s, **v) for (p, s), v in challenge.items()])
        f["removed"] = f["challenge"] - f["downstream"]
        out["filters"] = f.set_index(["path", "species"])

    lines = sections.get("Interactions with ambient", [])
    if len(lines) > 1:
        rows = [r for r in _rows(lines[1:], 3) if r[0] in species]
        out["ambient"] = pd.DataFrame(rows, columns=["species", "from_ambient", "to_ambient"])
    return out


def read_ach(project):
    """The air-change file (.ach) of a run as a DataFrame. The daily summary: a row per day
    (and "final") and kind of flow (path, duct, total) with the mean, its deviation, the
    minimum and the maximum air change rate (1/h) and the times they were met; the listing at
    each listing time: its columns as the file heads them."""
    lines = _sections(_base(project) + ".ach")[""]
    k = next(i for i, line in enumerate(lines) if line.startswith("day\t"))
    head = [c.strip() for c in lines[k].split("\t")]
    if head[:2] == ["day", "b-w"]:
        head = ["day", "kind", "mean", "deviation", "min_at", "min", "max_at", "max"]
    # The rates at each listing time (the run control's air-change listing) have their own heads.
    return pd.DataFrame(_rows(lines[k + 1:], len(head)), columns=head)


def filter_loading(project):
    """Each filter's challenge, loading and breakthrough at the end of the run (the filters table
    of read_csm), indexed by path and species."""
    return read_csm(project).get("filters")


# --- figures for a client ------------------------------------------------------------------------

def occupied(index, start="08:00", end="18:00", days=(0, 1, 2, 3, 4)):
    """A boolean Series over a time index: True in occupied hours (from start to end, on the
    days of the week given, Monday 0). A record stands for the step that ends at it."""
    index = pd.DatetimeIndex(index)
    step_start = index - (index[1] - index[0] if len(index) > 1 else pd.Timedelta(0))
    t = step_start.hour * 60 + step_start.minute
    h0, m0 = (int(x) for x in start.split(":"))
    h1, m1 = (int(x) for x in end.split(":"))
    inside = (t >= h0 * 60 + m0) & (t < h1 * 60 + m1) & np.isin(step_start.dayofweek, list(days))
    return pd.Series(inside, index=index)


def _step_hours(index):
    index = pd.DatetimeIndex(index)
    if len(index) < 2:
        return pd.Series(0.0, index=index)
    dt = np.diff(index.values).astype("timedelta64[s]").astype(float) / 3600.0
    return pd.Series(np.r_[0.0, dt], index=index)


def hours_above(frame, limit, mask=None):
    """Hours each column is above limit (a record stands for the step ending at it), over the
    records where mask is True (all by default): one value per column."""
    hours = _step_hours(frame.index)
    if mask is not None:
        hours = hours.where(pd.Series(mask, index=frame.index).astype(bool), 0.0)
    return frame.gt(limit).mul(hours, axis=0).sum()


def occupied_mean(frame, mask):
    """The time-weighted mean of each column over the records where mask is True."""
    hours = _step_hours(frame.index).where(pd.Series(mask, index=frame.index).astype(bool), 0.0)
    total = hours.sum()
    return frame.mul(hours, axis=0).sum() / total if total > 0 else frame.iloc[:0].mean()


def exceedance(frame, limit, mask=None, units=""):
    """A table per column: hours above limit, the share of the hours counted (%), the mean and
    the maximum, over the records where mask is True (all by default)."""
    mask = pd.Series(True, index=frame.index) if mask is None else pd.Series(mask, index=frame.index)
    hours = _step_hours(frame.index).where(mask.astype(bool), 0.0)
    above = hours_above(frame, limit, mask)
    suffix = " (%s)" % units if units else ""
    return pd.DataFrame({"hours above %g%s" % (limit, suffix): above,
                         "share %": above / hours.sum() * 100 if hours.sum() > 0 else np.nan,
                         "mean" + suffix: occupied_mean(frame, mask),
                         "max" + suffix: frame[mask.values].max()})
