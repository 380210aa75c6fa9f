"""Whole-building figures of a Result: the building's outdoor-air change rate, each zone's air
changes split by where the air comes from, and the building test reports as objects.

Counted on the mass flows of every path (both directions of a two-way opening), terminal and
duct leak that the results list: air entering a conditioned zone from the outdoors or from an
unconditioned zone (an attic, a garage, a crawl space: zones flagged 16) is outdoor air to the
building; air from another conditioned zone is not. Rates are the mass inflow over the zone's (or
all conditioned zones') air mass, volume times the density of the time, times 3600 (1/h). The
zones of simple air-handling systems are neither; the air a system supplies counts as air from
other zones (the engine's building airflow test reports the system's outdoor-air share itself).
"""
import os
import re

import pandas as pd


def _links(result):
    # (head in the paths table) -> (from, to) names
    net = result.network
    ends = {"P%d" % p["nr"]: (p["fromName"], p["toName"]) for p in net["paths"]}
    for kind, letter in (("terminals", "T"), ("leaks", "L")):
        ends.update({"%s%d" % (letter, t["junction"]): ("J%d" % t["junction"], t["zoneName"]) for t in net[kind]})
    return ends


def _inflows_by_origin(result):
    """Per zone, kg/s in from: the ambient, unconditioned zones, conditioned zones, other nodes."""
    w = result.wide("paths")
    zones = {z["name"]: z for z in result.network["zones"]}

    def origin(name):
        if name == "ambient":
            return "outdoor"
        z = zones.get(name)
        if z is None:
            return "other"  # junctions, system zones' ducts
        if z.get("unconditioned"):
            return "unconditioned"
        if z.get("system"):
            return "system"
        return "conditioned"
    names = list(zones)
    frames = {k: pd.DataFrame(0.0, index=w.index, columns=names)
              for k in ("outdoor", "unconditioned", "conditioned", "system", "other")}
    ends = _links(result)
    for head in w.columns.get_level_values("name").unique():
        a, b = ends.get(head.split(" ", 1)[0], ("", ""))
        for q in ("F0_kg/s", "F1_kg/s"):
            f = w[(head, q)]
            if b in names:
                frames[origin(a)][b] += f.clip(lower=0.0)
            if a in names:
                frames[origin(b)][a] += (-f).clip(lower=0.0)
    return frames


def _conditioned(result):
    return [z["name"] for z in result.network["zones"] if not z.get("unconditioned") and not z.get("system")]


def outdoor_air_changes(self):
    """The building's outdoor-air change rate, 1/h, a Series indexed by time: the air entering
    the conditioned zones from the outdoors or from unconditioned zones, over the air mass of
    the conditioned zones (see flowmir.wholebuilding for how it is counted)."""
    frames = _inflows_by_origin(self)
    cond = _conditioned(self)
    rho = self.densities()
    vol = self.zone_info()["volume"]
    inflow = (frames["outdoor"][cond] + frames["unconditioned"][cond]).sum(axis=1)
    mass = (rho[cond] * vol[cond]).sum(axis=1)
    return (inflow / mass * 3600.0).rename("outdoor air changes 1/h")


def air_change_split(self):
    """Each zone's air change rate, 1/h, split by where the air comes from: columns (zone,
    "outdoor air") for air from the outdoors or, for a conditioned zone, from an unconditioned
    one, and (zone, "other zones") for the rest; the two add up to Result.air_changes()."""
    frames = _inflows_by_origin(self)
    rho = self.densities()
    vol = self.zone_info()["volume"]
    cond = set(_conditioned(self))
    out = {}
    for z in [z["name"] for z in self.network["zones"] if z["name"] in rho.columns]:
        outdoor = frames["outdoor"][z] + (frames["unconditioned"][z] if z in cond else 0.0)
        total = sum(frames[k][z] for k in frames)
        scale = 3600.0 / (rho[z] * vol[z])
        out[(z, "outdoor air")] = outdoor * scale
        out[(z, "other zones")] = (total - outdoor) * scale
    frame = pd.DataFrame(out)
    frame.columns = pd.MultiIndex.from_tuples(frame.columns, names=["zone", "air from"])
    return frame


class BuildingTest:
    """The report of a building pressurization test (kind "pressurization") or building
    airflow test (kind "airflow") as the engine wrote it (the .val file).

    Pressurization: test_pressure (Pa), mass_flow (kg/s), volume_flow (m3/s at the test's air
    density), density (kg/m3), volumes {"conditioned", "ducts", "unconditioned"} (m3),
    air_changes (1/h at the test pressure: volume flow over the conditioned volume; n50 for a
    test at 50 Pa) and paths (a DataFrame per envelope path: path, czone, uzone, dP_Pa, F_kg/s,
    Q_m3/s). Airflow: air_changes (the building's, as the engine counts it), zones (a DataFrame
    of the zone table, rates in 1/h) and volumes."""

    def __init__(self, path):
        self.path = path
        with open(path, encoding="latin-1") as f:
            self.text = f.read()
        lines = self.text.splitlines()
        self.volumes = {}
        for key, label in (("conditioned", "Conditioned zones"), ("ducts", "Ducts & AHS (conditioned)"),
                           ("unconditioned", "Unconditioned zones")):
            i = lines.index(label)
            self.volumes[key] = float(lines[i + 1].split("\t")[0])
        if self.text.startswith("Building Pressurization Test"):
            self.kind = "pressurization"

            def after(label, k=1):
                return float(lines[lines.index(label) + k].split("\t")[0])
            self.test_pressure = after("Pressurization:")
            self.mass_flow = after("Mass flow rate:")
            self.density = after("Air Density")
            # the report's volume flow has four digits; the mass flow over the density, as many
            self.volume_flow = self.mass_flow / self.density
            i = next(k for k, line in enumerate(lines) if line.startswith("Path\tCzone"))
            rows = [line.split("\t") for line in lines[i + 1:] if line.strip()]
            self.paths = pd.DataFrame([{"path": int(r[0]), "czone": int(r[1]), "uzone": int(r[2]),
                                        "dP_Pa": float(r[3]), "F_kg/s": float(r[5]),
                                        "Q_m3/s": float(r[8]) / 1000.0} for r in rows])
            v = self.volumes["conditioned"]
            self.air_changes = self.volume_flow * 3600.0 / v if v > 0 else float("nan")
        else:
            self.kind = "airflow"
            m = re.search(r"^Bldg ACH:\t(\S+)", self.text, re.M)
            self.air_changes = float(m.group(1))
            self.zones = None
            header = "zone\tC/U\tSupply\tRet/Exh\tOA sys\tOA tot\tCirc tot\tP [Pa]\tT [C]\tVol [m^3]"
            if header in lines:
                i = lines.index(header)
                rows = []
                for line in lines[i + 1:]:
                    if not line.strip():
                        break
                    r = line.split("\t")
                    rows.append([int(r[0]), r[1]] + [float(x) for x in r[2:]])
                self.zones = pd.DataFrame(rows, columns=["zone", "class", "supply", "return_exhaust", "outdoor_system",
                                                         "outdoor_total", "circulation", "P_Pa", "T_C", "volume_m3"])

    def __repr__(self):
        return "BuildingTest(%s: %.4g 1/h)" % (self.kind, self.air_changes)


def building_test(self):
    """The building test's report (.val beside the project) of a run made with run_control's
    airflow_type 4 (pressurization) or 3 (airflow test), as a BuildingTest."""
    path = os.path.splitext(self.project)[0] + ".val"
    if not os.path.exists(path):
        raise FileNotFoundError("%s: no building test report (run with airflow_type 3 or 4)" % path)
    return BuildingTest(path)
