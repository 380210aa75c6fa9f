"""A run's results as pandas DataFrames indexed by time.

Tables come from the ".sim" file through flowmir-sim (which labels them from the project) or,
with source="database", from the run's ".sqlite3" database. The index is a DatetimeIndex in
a nominal non-leap year (2001, like the engine's 365-day year); a run across the year's end
goes on into 2002.

Each instant appears once. At midnight the engine records the state twice: at 24:00 of the
ending day (the end of its last step) and again at 00:00 of the new day (the same state, written
after the day change); the 24:00 record is kept. So a record at midnight belongs to the day it
ends: daily() and monthly() group by the simulated day, and a year run gives 365 days and 12
months although its last record is at midnight of the next year. The day summaries (each day's
extremes) are in day_summaries().
"""
import io
import os
import sqlite3
import subprocess

import numpy as np
import pandas as pd

from . import tools
from .project import describe, project_path

YEAR = 2001


def time_index(days, seconds):
    """Timestamps of (day of year, seconds after midnight) pairs in order, rolling into the
    next year when the day of year falls back."""
    days = np.asarray(days, dtype=np.int64)
    seconds = np.asarray(seconds, dtype=np.int64)
    year_offset = np.concatenate([[0], np.cumsum(np.diff(days) < 0)]) if len(days) else days
    total = (year_offset * 365 + days - 1) * 86400 + seconds
    return pd.DatetimeIndex(pd.Timestamp(YEAR, 1, 1) + pd.to_timedelta(total, unit="s"), name="time")


def _midnight_repeats(days, seconds):
    """True for each record at 00:00 that follows a record at 24:00 of the day before: the
    same state written again after the day change."""
    days = np.asarray(days, dtype=np.int64)
    seconds = np.asarray(seconds, dtype=np.int64)
    repeat = np.zeros(len(days), dtype=bool)
    if len(days) > 1:
        prev_day, prev_s = days[:-1], seconds[:-1]
        next_day = np.where(prev_day >= 365, 1, prev_day + 1)
        repeat[1:] = (seconds[1:] == 0) & (prev_s == 86400) & (days[1:] == next_day)
    return repeat


def _one_per_instant(t):
    """A long or wide table read with day and time columns, without the midnight repeats: the
    records are grouped by their (day, time) in order, and a time's rows are dropped when the
    time before was 24:00 of the day before."""
    keys = t["day"].astype(np.int64) * 100000 + t["time"].astype(np.int64)
    change = np.r_[True, keys.values[1:] != keys.values[:-1]]
    first = np.flatnonzero(change)
    repeat = _midnight_repeats(t["day"].values[first], t["time"].values[first])
    drop_group = np.cumsum(change) - 1
    return t[~repeat[drop_group]]


def sim_days(index):
    """The simulated day each instant of a time index belongs to, as the day's midnight: a
    record at 00:00 ends the day before (its last step), except the first record of a run, the
    state the run starts from."""
    index = pd.DatetimeIndex(index)
    day = index.normalize()
    ends_day = (index == day) & (np.arange(len(index)) > 0)
    return pd.DatetimeIndex(np.where(ends_day, day - pd.Timedelta(days=1), day), name="day")


AIR_MOLAR_MASS = 28.97  # kg/kmol
UNITS = ("kg/kg", "ppm", "mg/m3", "ug/m3")
# Mass per volume: kg/m3 of species per kg/kg times the air's density, in the unit's mass.
_PER_VOLUME = {"mg/m3": 1e6, "ug/m3": 1e9}


def is_particle(species):
    """True for a species of the network's list that has a particle diameter (a gas has 0)."""
    return (species.get("diameter") or 0) > 0


def natural_units(species):
    """The units a report gives a species in: ug/m3 for particles, ppm for gases."""
    return "ug/m3" if is_particle(species) else "ppm"


def convert_concentrations(w, units, species, densities):
    """Mass fractions with (node, species) columns in other units: species is the network's
    species list (their molar masses), densities() the nodes' densities, kg/m3, over time."""
    if units not in UNITS:
        raise ValueError("units are kg/kg, ppm, mg/m3 or ug/m3, not %r" % (units,))
    if units == "kg/kg":
        return w
    w = w.copy()
    if units == "ppm":
        molar = {s["name"]: s["molarMass"] for s in species}
        for column in w.columns:
            w[column] = w[column] * (AIR_MOLAR_MASS / molar[column[1]] * 1e6)
    else:
        rho = densities()
        for column in w.columns:
            w[column] = w[column] * rho[column[0]] * _PER_VOLUME[units]
    return w


def _split_columns(frame):
    """NAME:QUANTITY columns as a (name, quantity) MultiIndex."""
    pairs = [tuple(c.rsplit(":", 1)) for c in frame.columns]
    frame.columns = pd.MultiIndex.from_tuples(pairs, names=["name", "quantity"])
    return frame


class Result:
    """The results of one run of a project: network, tables and quantities over time."""

    def __init__(self, project, source="sim"):
        self.project = project_path(project)
        base = os.path.splitext(self.project)[0]
        self.sim_path = base + ".sim"
        self.db_path = base + ".sqlite3"
        self.log_path = base + ".xlog"
        self.source = source
        self._network = None
        self._tables = {}

    def __repr__(self):
        return "Result(%r)" % self.project

    @property
    def network(self):
        """The assembled network as flowmir --describe gives it."""
        if self._network is None:
            self._network = describe(self.project)
        return self._network

    def zone_info(self):
        """The zones as a DataFrame indexed by name."""
        return pd.DataFrame(self.network["zones"]).set_index("name")

    def path_info(self):
        """The paths as a DataFrame indexed by number, with their ends' names."""
        return pd.DataFrame(self.network["paths"]).set_index("nr")

    # --- tables of the .sim file ---

    def _sim(self, table, wide):
        args = [tools.find("sim"), "--table", table, "--project", self.project]
        if wide:
            args.append("--wide")
        # Names come as the project file holds them: Latin-1.
        proc = subprocess.run(args + [self.sim_path], capture_output=True, text=True, encoding="latin-1")
        if proc.returncode != 0:
            raise tools.FlowmirError(proc.stderr.strip() or "flowmir-sim failed", project=self.project)
        return pd.read_csv(io.StringIO(proc.stdout))

    def table(self, name):
        """A flowmir-sim table in long form (one row per time and node or path), time-indexed."""
        key = ("long", name)
        if key not in self._tables:
            t = self._sim(name, wide=False)
            if "day" in t and "time" in t:
                t = _one_per_instant(t)
                t.index = time_index(t["day"], t["time"])
                t = t.rename(columns={"time": "seconds"})
            self._tables[key] = t
        return self._tables[key]

    def wide(self, name):
        """nodes, paths or concs with one row per listing time and (name, quantity) columns."""
        key = ("wide", name)
        if key not in self._tables:
            if self.source == "database":
                t = self._database_wide(name)
            else:
                t = _one_per_instant(self._sim(name, wide=True))
                t.index = time_index(t["day"], t["time"])
                t = _split_columns(t.drop(columns=["day", "time", "date", "clock"]))
            self._tables[key] = t
        return self._tables[key]

    def day_summaries(self):
        """Each day's extremes as the engine summarises them (flowmir-sim --table days): one row
        per day and quantity with its maximum and, where kept, its minimum."""
        return self._sim("days", wide=False)

    # --- days and months ---

    @staticmethod
    def daily(frame, how="mean"):
        """A time-indexed frame of this result aggregated over each simulated day (how: "mean",
        "max", "min", "sum", or any pandas aggregation); indexed by the day's date."""
        return frame.groupby(sim_days(frame.index)).agg(how)

    @staticmethod
    def monthly(frame, how="mean"):
        """The same over each simulated month; indexed by the month's first day."""
        days = sim_days(frame.index)
        months = pd.DatetimeIndex(days.values.astype("datetime64[M]"), name="month")
        return frame.groupby(months).agg(how)

    def ambient(self):
        t = self.table("ambient")
        return t.drop(columns=["day", "daytype", "seconds", "date", "clock"], errors="ignore")

    def ambient_concentrations(self, species=None, units="kg/kg"):
        """The outdoor air's concentrations, one column per species (a Series for one species),
        in the units of concentrations(): mg/m3 and ug/m3 at the outdoor air's dry density,
        the barometric pressure over 287.055 J/(kg K) times the outdoor temperature."""
        a = self.ambient()
        names = [s["name"] for s in self.network["species"]]
        w = a[names].copy()
        w.columns = pd.MultiIndex.from_tuples([("ambient", n) for n in names], names=["name", "quantity"])
        rho = a["Pb_Pa"] / (287.055 * a["Ta_K"])
        w = convert_concentrations(w, units, self.network["species"], lambda: pd.DataFrame({"ambient": rho}))
        w.columns = names
        return w if species is None else w[species]

    # --- quantities ---

    def temperatures(self):
        """Zone and junction temperatures, K; one column per name."""
        return self.wide("nodes").xs("T_K", axis=1, level="quantity")

    def pressures(self):
        """Zone and junction gage pressures, Pa."""
        return self.wide("nodes").xs("Pg_Pa", axis=1, level="quantity")

    def densities(self):
        return self.wide("nodes").xs("D_kg/m3", axis=1, level="quantity")

    def path_pressure_differences(self):
        return self.wide("paths").xs("dP_Pa", axis=1, level="quantity")

    def flows(self, which="net"):
        """Path mass flows, kg/s, positive from the first end to the second (the column's
        "P7 Corridor>UpperOpen" reads from Corridor to UpperOpen). which: "net" (both
        directions together), "F0" or "F1" (the two directions of a two-way opening)."""
        w = self.wide("paths")
        f0 = w.xs("F0_kg/s", axis=1, level="quantity")
        f1 = w.xs("F1_kg/s", axis=1, level="quantity")
        return {"net": f0 + f1, "F0": f0, "F1": f1}[which]

    def concentrations(self, species=None, units="kg/kg"):
        """Node concentrations: one column per (node, species), or per node for one species.

        units: "kg/kg" (mass fraction, as the engine keeps it), "ppm" (by volume: the mass
        fraction times the molar mass of air, 28.97 kg/kmol, over the species' molar mass,
        times 1e6; meaningful for gases), "mg/m3" (the mass fraction times the node's air
        density, times 1e6) or "ug/m3" (times 1e9: particles such as PM2.5)."""
        w = convert_concentrations(self.wide("concs"), units, self.network["species"],
                                   lambda: self.densities())
        return w if species is None else w.xs(species, axis=1, level="quantity")

    def air_changes(self, outdoor=False):
        """Each zone's air change rate, 1/h: the air flowing in through every path, terminal and
        leak (with outdoor=True only the air coming straight from the ambient), over the
        zone's air mass (volume times density)."""
        inflow = self.zone_inflows(outdoor)
        rho = self.densities()
        vol = self.zone_info()["volume"]
        zones = [z for z in inflow.columns if z in rho.columns]
        return inflow[zones] / (rho[zones] * vol[zones]) * 3600.0

    def zone_inflows(self, outdoor=False):
        """Mass flow into each zone, kg/s, summed over both directions of every link (with
        outdoor=True only over the links to the ambient)."""
        w = self.wide("paths")
        net = self.network
        ends = {"P%d" % p["nr"]: (p["fromName"], p["toName"]) for p in net["paths"]}
        for kind, letter in (("terminals", "T"), ("leaks", "L")):
            ends.update({"%s%d" % (letter, t["junction"]): ("J%d" % t["junction"], t["zoneName"]) for t in net[kind]})
        names = [z["name"] for z in self.network["zones"]]
        inflow = pd.DataFrame(0.0, index=w.index, columns=names)
        for head in w.columns.get_level_values("name").unique():
            a, b = ends.get(head.split(" ", 1)[0], ("", ""))
            if outdoor and "ambient" not in (a, b):
                continue
            for q in ("F0_kg/s", "F1_kg/s"):
                f = w[(head, q)]
                if b in inflow:
                    inflow[b] += f.clip(lower=0.0)
                if a in inflow:
                    inflow[a] += (-f).clip(lower=0.0)
        return inflow

    def pressure_difference(self, zone_a, zone_b, height=None):
        """The pressure of zone_a less that of zone_b at one height, Pa: a Series by time.

        The engine gives each zone's gauge pressure at the zone's own reference height (its
        level's elevation plus its height above the level), over the outdoor pressure at that
        same height. Within a zone the pressure falls with height by its air's weight, rho g per
        metre (rho its density as the engine computes it, from its temperature and pressure),
        outdoors by rho_o g (rho_o the outdoor air's, barometric pressure over 287.055 J/(kg K)
        times the outdoor temperature). So the gauge pressure of zone a at height z is
            Pg_a + (rho_o - rho_a) g (z - h_a)
        and the result is that less the same of zone b. height (m, above the ground, as level
        elevations): by default the higher of the two reference heights, where the door between
        a stair section and the floor above its base would be measured. Zone names may be
        "ambient" (gauge pressure 0 at every height). g is the run control's gravity. The
        outdoor pressure's fall with height is taken as linear, as the engine does unless the
        run control asks for the barometric stack (then the difference over a few tens of metres
        is below 0.3 %)."""
        zones = {z["name"]: z for z in self.network["zones"]}
        for name in (zone_a, zone_b):
            if name != "ambient" and name not in zones:
                raise KeyError("no zone named %r" % name)
        # The network's zone height is the reference height above the ground.
        ref = {n: 0.0 if n == "ambient" else zones[n]["height"] for n in (zone_a, zone_b)}
        z = max(ref.values()) if height is None else float(height)
        pg, rho = self.pressures(), self.densities()
        amb = self.ambient()
        rho_o = amb["Pb_Pa"] / (287.055 * amb["Ta_K"])
        g = self._gravity()

        def at_z(name):
            if name == "ambient":
                return pd.Series(0.0, index=pg.index)
            return pg[name] + (rho_o.reindex(pg.index) - rho[name]) * g * (z - ref[name])

        out = at_z(zone_a) - at_z(zone_b)
        out.name = "%s-%s" % (zone_a, zone_b)
        return out

    def _gravity(self):
        import warnings
        from .building import Building
        with warnings.catch_warnings():
            warnings.simplefilter("ignore")
            return float(Building.read(self.project).run_control.gravity)

    def controls(self):
        """The control log (NAME.log, written when the run control asks for it, as
        flowmir.controls.log does): the values of the network's log nodes at every listing
        time, a DataFrame by time with the nodes' labels as columns; their units are in
        frame.attrs["units"]. The results database does not hold the log: with either source
        it is read from the file beside the project."""
        path = os.path.splitext(self.project)[0] + ".log"
        if not os.path.exists(path):
            raise tools.FlowmirError("%s: no control log (the run control's control_log is 0, or the network "
                                     "has no log node)" % path, project=self.project)
        return self._listing(path)

    def filter_loading(self):
        """Each filter's loading over time (NAME.fll, written when the run was asked for it:
        flowmir.run(..., filter_loading=True) or flowmir --filter-loading): at every listing
        time the mass captured in kg, a column "P3 PM2.5" per filtered path and species the
        filter acts on, and its efficiency ("P3 PM2.5 eff", 0-1) where that follows the
        loading. A DataFrame by time; the units are in frame.attrs["units"]. The results
        database does not hold it: with either source it is read from the file beside the
        project."""
        path = os.path.splitext(self.project)[0] + ".fll"
        if not os.path.exists(path):
            raise tools.FlowmirError("%s: no filter loading listing (run with filter_loading=True, or the "
                                     "project has no filter or no contaminant)" % path, project=self.project)
        return self._listing(path)

    def _listing(self, path):
        """A listing written as the control log: labels, units, then date, clock, seconds and
        the values of each listing time."""
        with open(path, encoding="latin-1") as f:
            labels = f.readline().rstrip("\n").split("\t")[3:]
            units = f.readline().rstrip("\n").split("\t")[3:]
            t = pd.read_csv(f, sep="\t", header=None, names=["date", "clock", "time"] + labels,
                            dtype={"date": str, "clock": str})
        from .building import MONTH_START
        md = t["date"].str.split("/", expand=True).astype(int)
        t["day"] = [MONTH_START[m - 1] + d for m, d in zip(md[0], md[1])]
        # The last line is written once more as the run ends: an instant kept once.
        t = _one_per_instant(t.drop_duplicates(["day", "time"]))
        frame = t[labels].copy()
        frame.index = time_index(t["day"], t["time"])
        frame.attrs["units"] = dict(zip(labels, units))
        return frame

    # --- the database ---

    def _database_wide(self, name):
        if not os.path.exists(self.db_path):
            raise tools.FlowmirError("%s: no results database" % self.db_path, project=self.project)
        con = sqlite3.connect("file:%s?mode=ro" % self.db_path, uri=True)
        try:
            times = pd.read_sql_query("SELECT TimeID, dayofyear, Time FROM TIME ORDER BY TimeID", con)
            times = times[~_midnight_repeats(times["dayofyear"], times["Time"])]
            zones = {z["nr"]: z["name"] for z in self.network["zones"]}
            if name == "nodes":
                t = pd.read_sql_query("SELECT * FROM NODEZONEFLOWDATA", con)
                t["name"] = t["ZoneNumber"].map(zones)
                t = t.rename(columns={"Temperature": "T_K", "Pressure": "Pg_Pa", "Density": "D_kg/m3"})
                values = ["T_K", "Pg_Pa", "D_kg/m3"]
            elif name == "paths":
                t = pd.read_sql_query("SELECT * FROM LINKPATHDATA", con)
                heads = {p["nr"]: "P%d %s>%s" % (p["nr"], p["fromName"], p["toName"]) for p in self.network["paths"]}
                t["name"] = t["PathNumber"].map(heads)
                t = t.rename(columns={"dP": "dP_Pa", "Flow0": "F0_kg/s", "Flow1": "F1_kg/s"})
                values = ["dP_Pa", "F0_kg/s", "F1_kg/s"]
            elif name == "concs":
                t = pd.read_sql_query("SELECT * FROM NODEZONECCDATA", con)
                t["name"] = t["ZoneNumber"].map(zones)
                # Columns C0, C1, ... follow the simulated species' order: named as the .sim's.
                species = {"C%d" % i: s["name"] for i, s in enumerate(self.network["species"])}
                t = t.rename(columns=species)
                values = [s["name"] for s in self.network["species"] if s["name"] in t.columns]
            else:
                raise ValueError("no database table for %r" % name)
        finally:
            con.close()
        t = t.pivot(index="TimeID", columns="name", values=values)
        t.columns = t.columns.swaplevel(0, 1)
        t.columns.names = ["name", "quantity"]
        t = t.reindex(times["TimeID"])
        t.index = time_index(times["dayofyear"], times["Time"])
        # The .sim's order: names as the network numbers them, each name's quantities together.
        names = list(zones.values()) if name != "paths" else list(heads.values())
        order = [(n, q) for n in names for q in values if (n, q) in t.columns]
        return t[order]


def load(project, source="sim"):
    """The results a run of the project left beside it."""
    return Result(project, source=source)


# Whole-building figures (flowmir.wholebuilding).
from . import wholebuilding as _whole  # noqa: E402

Result.outdoor_air_changes = _whole.outdoor_air_changes
Result.air_change_split = _whole.air_change_split
Result.building_test = _whole.building_test
