"""A self-contained HTML report of a project: its network drawn level by level and, when a run
left results beside it, those results on the drawing, in plots and in tables.

The page carries everything it needs: Debian's d3 (drawing, colour scales, zoom) and dygraphs
(zoomable time plots) are inlined from /usr/share/javascript, the model and its layout as JSON,
and the results as one deflated block of packed float32 series that the browser inflates itself
(DecompressionStream), so a year of hourly values of a large building stays within tens of MB.

The layout is computed here, not in the page: networkx places each level's zones by their
connections (a spring layout from the spectral one, so the same project always gives the same
drawing), then each zone gets its own cell of a grid (a linear assignment), so no two boxes of a
level overlap, whatever the number of zones.
"""
import base64
import html
import json
import math
import os
import re
import subprocess
import zlib

import numpy as np

from . import tools
from .project import describe, project_path

JS_FOLDER = "/usr/share/javascript"
FILES = os.path.join(os.path.dirname(os.path.abspath(__file__)), "report_files")
LIBRARIES = (("d3", "d3/d3.min.js"), ("dygraphs", "dygraphs/dygraph.min.js"))
STYLES = ("dygraphs/dygraph.min.css",)

# Drawing sizes, px.
BOX_W, BOX_H = 132, 46
GAP_X, GAP_Y = 96, 76
MARGIN = 64
STUB = 30
JUNCTION_CELL = 56
LEVEL_TITLE = 34

# The packed results' share of a page, bytes: beyond it values keep fewer digits (see _bits_for).
RESULTS_BUDGET = 22_000_000
AIR_MOLAR_MASS = 28.97  # kg/kmol, for ppm by volume


def _libraries():
    scripts, styles = [], []
    for _, rel in LIBRARIES:
        scripts.append(_read_library(rel))
    for rel in STYLES:
        styles.append(_read_library(rel))
    return scripts, styles


def _read_library(rel):
    path = os.path.join(JS_FOLDER, rel)
    try:
        with open(path, encoding="utf-8") as f:
            return f.read().replace("</script", "<\\/script")
    except OSError:
        raise tools.FlowmirError("cannot read %s: install Debian's libjs-d3 and libjs-dygraphs "
                                 "(scripts/deps does)" % path)


# --- the model and its layout -----------------------------------------------------------------

def _azimuths(prj):
    """Wall azimuths of the paths (by number) and of the terminals (by junction), where the
    project gives any that is not zero; {} when the project cannot be read here."""
    try:
        from .building import Building
        b = Building.read(prj)
    except Exception:  # the drawing does without them
        return {}, {}
    paths = {i + 1: float(getattr(p, "azimuth", 0.0) or 0.0) for i, p in enumerate(b.paths)}
    juncs = {i + 1: float(getattr(j, "azimuth", 0.0) or 0.0) for i, j in enumerate(b.junctions)}
    if not any(paths.values()):
        paths = {}
    if not any(juncs.values()):
        juncs = {}
    return paths, juncs


def _spring(nodes, edges):
    """Positions of nodes from a spring layout started from the graph's spectral layout (or,
    when it falls apart in pieces, from a circle): deterministic for the same graph."""
    import networkx as nx
    if len(nodes) <= 1:
        return {n: (0.0, 0.0) for n in nodes}
    g = nx.Graph()
    g.add_nodes_from(nodes)
    g.add_edges_from(e for e in edges if e[0] != e[1])
    if len(nodes) > 2 and nx.is_connected(g):
        start = nx.spectral_layout(g)
    else:
        start = {n: (math.cos(2 * math.pi * i / len(nodes)), math.sin(2 * math.pi * i / len(nodes)))
                 for i, n in enumerate(nodes)}
    pos = nx.spring_layout(g, pos=start, seed=1, iterations=60 if len(nodes) < 400 else 30)
    return {n: (float(pos[n][0]), float(pos[n][1])) for n in nodes}


def _grid(nodes, pos, cols=None):
    """(column, row) of each node: the layout stretched over a grid of its shape and each
    node given its own cell, the cells chosen to move the nodes least in all (an assignment)."""
    from scipy.optimize import linear_sum_assignment
    n = len(nodes)
    if n == 0:
        return {}, cols or 1
    p = np.array([pos[k] for k in nodes], dtype=float)
    if cols is None:
        # As many columns per row as the layout is wide for its height.
        spans = p.max(axis=0) - p.min(axis=0)
        aspect = min(max(spans[0] / spans[1], 0.5), 3.0) if spans[1] > 0 else 1.5
        cols = max(1, min(n, round(math.sqrt(n * aspect))))
    rows = math.ceil(n / cols)
    p[:, 1] = -p[:, 1]  # rows go down
    p -= p.min(axis=0)
    span = p.max(axis=0)
    span[span == 0] = 1.0
    p = p / span * [cols - 1, rows - 1]
    cells = np.array([(c, r) for r in range(rows) for c in range(cols)], dtype=float)
    cost = ((p[:, None, :] - cells[None, :, :]) ** 2).sum(axis=2)
    taken, chosen = linear_sum_assignment(cost)
    return {nodes[i]: (int(cells[j][0]), int(cells[j][1])) for i, j in zip(taken, chosen)}, cols


def _direction(azimuth):
    """A unit vector on the drawing (north up) for a wall azimuth, degrees clockwise from north."""
    a = math.radians(azimuth)
    return math.sin(a), -math.cos(a)


def _side_direction(col, row, cols, rows):
    """Toward the nearest outer side of the grid from a cell."""
    d = [(col, (-1.0, 0.0)), (cols - 1 - col, (1.0, 0.0)), (row, (0.0, -1.0)), (rows - 1 - row, (0.0, 1.0))]
    return min(d, key=lambda t: t[0])[1]


def _edge_point(box, dx, dy):
    """Where a ray from a box's centre along (dx, dy) leaves the box."""
    cx, cy = box["x"] + box["w"] / 2, box["y"] + box["h"] / 2
    tx = (box["w"] / 2) / abs(dx) if dx else float("inf")
    ty = (box["h"] / 2) / abs(dy) if dy else float("inf")
    t = min(tx, ty)
    return cx + dx * t, cy + dy * t


def _r(v):
    return round(v, 1)


def build_model(network, prj=None):
    """The drawing of a network (flowmir --describe) as plain data: levels, zone boxes, links
    (paths, duct segments, terminals, leaks) with their geometry, junctions and systems."""
    path_az, term_az = _azimuths(prj) if prj else ({}, {})
    levels = sorted(network["levels"], key=lambda lv: lv["nr"]) or [{"nr": 1, "name": "level", "elevation": 0}]
    level_nrs = [lv["nr"] for lv in levels]
    zones_by_level = {nr: [] for nr in level_nrs}
    for z in network["zones"]:
        zones_by_level.setdefault(z["level"], []).append(z)
    juncs = {j["nr"]: j for j in network["junctions"]}
    juncs_by_level = {nr: [] for nr in level_nrs}
    for j in network["junctions"]:
        juncs_by_level.setdefault(j["level"], []).append(j)
    zone_level = {z["nr"]: z["level"] for z in network["zones"]}
    systems_by_level = {nr: [] for nr in level_nrs}
    for s in network.get("systems", []):
        systems_by_level.setdefault(s.get("level", level_nrs[0]), []).append(s)

    model_levels, boxes, junction_pos, system_boxes = [], {}, {}, []
    top = 0.0
    width = 0.0
    for nr in sorted(zones_by_level):
        lv = next((x for x in levels if x["nr"] == nr), {"nr": nr, "name": "level %d" % nr, "elevation": 0})
        zs = sorted(zones_by_level[nr], key=lambda z: z["nr"])
        edges = [(p["from"], p["to"]) for p in network["paths"]
                 if p["from"] in zone_level and p["to"] in zone_level
                 and zone_level[p["from"]] == nr and zone_level[p["to"]] == nr]
        nodes = [z["nr"] for z in zs]
        pos = _spring(nodes, edges)
        # Zones with walls of a known azimuth drift that way, so their envelope paths point outward.
        for z in zs:
            dirs = [_direction(path_az[p["nr"]]) for p in network["paths"]
                    if -1 in (p["from"], p["to"]) and z["nr"] in (p["from"], p["to"]) and path_az.get(p["nr"])]
            if dirs and len(nodes) > 1:
                x, y = pos[z["nr"]]
                pos[z["nr"]] = (x + 0.6 * sum(d[0] for d in dirs) / len(dirs), y - 0.6 * sum(d[1] for d in dirs) / len(dirs))
        cells, cols = _grid(nodes, pos)
        rows = max((c[1] for c in cells.values()), default=-1) + 1
        cols = max((c[0] for c in cells.values()), default=-1) + 1 if cells else cols
        y0 = top + LEVEL_TITLE
        for z in zs:
            c, r = cells[z["nr"]]
            boxes[z["nr"]] = {"x": MARGIN + c * (BOX_W + GAP_X), "y": y0 + MARGIN + r * (BOX_H + GAP_Y),
                              "w": BOX_W, "h": BOX_H, "col": c, "row": r, "cols": cols, "rows": rows}
        zone_bottom = y0 + MARGIN + rows * (BOX_H + GAP_Y) - GAP_Y + (MARGIN if rows else 0)
        zone_right = MARGIN + cols * (BOX_W + GAP_X) - GAP_X + MARGIN if zs else 2 * MARGIN
        # Duct junctions and systems in a band under the zones.
        js = sorted(juncs_by_level.get(nr, []), key=lambda j: j["nr"])
        sys_here = systems_by_level.get(nr, [])
        band_top = zone_bottom + (20 if js or sys_here else 0)
        jrows = 0
        if js:
            jnodes = [j["nr"] for j in js]
            jedges = [(d["from"], d["to"]) for d in network["ducts"] if d["from"] in jnodes and d["to"] in jnodes]
            jcols = max(1, int((max(zone_right, 400) - 2 * MARGIN) // JUNCTION_CELL))
            jcells, jcols = _grid(jnodes, _spring(jnodes, jedges), cols=min(jcols, max(1, len(jnodes))))
            jrows = max(c[1] for c in jcells.values()) + 1
            for j in js:
                c, r = jcells[j["nr"]]
                junction_pos[j["nr"]] = (MARGIN + c * JUNCTION_CELL + 10, band_top + 20 + r * JUNCTION_CELL)
        sys_top = band_top + jrows * JUNCTION_CELL + (20 if js else 0)
        for i, s in enumerate(sys_here):
            system_boxes.append({"name": s.get("name", "system %d" % (i + 1)), "level": nr,
                                 "x": MARGIN + i * (BOX_W + 20), "y": sys_top, "w": BOX_W, "h": 30,
                                 "info": {k: v for k, v in s.items() if not isinstance(v, (list, dict))}})
        bottom = sys_top + (50 if sys_here else 0) + (10 if js else 0)
        width = max(width, zone_right, MARGIN * 2 + len(sys_here) * (BOX_W + 20))
        model_levels.append({"nr": nr, "name": lv["name"], "elevation": lv.get("elevation", 0), "y": top,
                             "h": max(bottom, y0 + 2 * MARGIN) - top})
        top = max(bottom, y0 + 2 * MARGIN) + 24

    zones = []
    for z in sorted(network["zones"], key=lambda z: z["nr"]):
        b = boxes[z["nr"]]
        zones.append({"nr": z["nr"], "name": z["name"], "level": z["level"], "levelName": z.get("levelName", ""),
                      "volume": z.get("volume"), "temperature": z.get("temperature"),
                      "variablePressure": z.get("variablePressure"), "system": z.get("system"),
                      "x": b["x"], "y": b["y"], "w": b["w"], "h": b["h"]})

    links = []
    # Envelope stubs per zone and direction, to spread several on one side.
    stubs = {}

    def stub(zone_nr, azimuth, link):
        b = boxes[zone_nr]
        if azimuth is not None:
            dx, dy = _direction(azimuth)
        else:
            dx, dy = _side_direction(b["col"], b["row"], b["cols"], b["rows"])
        key = (zone_nr, round(dx, 2), round(dy, 2))
        stubs.setdefault(key, []).append((link, dx, dy))

    def zone_level_y(nr):
        return next(lv for lv in model_levels if lv["nr"] == nr)

    for p in sorted(network["paths"], key=lambda p: p["nr"]):
        link = {"id": "P%d" % p["nr"], "kind": "path", "nr": p["nr"], "from": p["fromName"], "to": p["toName"],
                "element": p["element"], "elementType": p["elementType"], "level": p["level"],
                "height": p.get("height"), "multiplier": p.get("multiplier"), "wind": p.get("wind"),
                "envelope": bool(p.get("envelope")) and -1 in (p["from"], p["to"])}
        a, b = p["from"], p["to"]
        if a in boxes and b in boxes and zone_level[a] == zone_level[b]:
            link["geom"] = "between"
            link["ends"] = [a, b]
        elif a in boxes and b in boxes:  # between levels: a stub up or down from the path's level
            here, there = (a, b) if zone_level[a] == p["level"] else (b, a)
            up = zone_level[there] > zone_level[here]
            link["geom"] = "stub"
            link["reverse"] = here == b
            link["other"] = "level " + str(zone_level[there])
            stubs.setdefault((here, 0.0, -1.0 if up else 1.0), []).append((link, 0.0, -1.0 if up else 1.0))
        else:
            here = a if a in boxes else b
            link["geom"] = "stub"
            link["reverse"] = here == b  # a positive flow goes from the stub's end into the zone
            link["other"] = "ambient"
            if here in boxes:
                # An azimuth of 0 is also what a project without any gives: the nearest side then.
                stub(here, path_az.get(p["nr"]) or None, link)
        links.append(link)

    for d in sorted(network["ducts"], key=lambda d: d["nr"]):
        links.append({"id": "D%d" % d["nr"], "kind": "duct", "nr": d["nr"], "from": "J%d" % d["from"],
                      "to": "J%d" % d["to"], "element": d["element"], "elementType": d["elementType"],
                      "length": d.get("length"), "geom": "junctions", "ends": [d["from"], d["to"]]})
    for kind, letter in (("terminals", "T"), ("leaks", "L")):
        for t in network.get(kind, []):
            j = t["junction"]
            link = {"id": "%s%d" % (letter, j), "kind": kind[:-1], "nr": j, "from": "J%d" % j,
                    "to": t["zoneName"], "area": t.get("area"), "designFlow": t.get("designFlow"),
                    "element": kind[:-1], "elementType": ""}
            if t["zone"] in boxes:
                link["geom"] = "junction-zone"
                link["ends"] = [j, t["zone"]]
            else:
                link["geom"] = "junction-out"
                link["ends"] = [j]
                if term_az.get(j):
                    link["azimuth"] = term_az[j]
            links.append(link)

    # Geometry: polylines with a middle point (the arrow sits there), from the first end to the second.
    for (zone_nr, _, _), items in stubs.items():
        b = boxes[zone_nr]
        k = len(items)
        for i, (link, dx, dy) in enumerate(items):
            sx, sy = _edge_point(b, dx, dy)
            off = (i - (k - 1) / 2) * 14
            # Spread along the side the stub leaves by.
            if abs(dx) >= abs(dy) * b["w"] / b["h"] / 2.8:
                sy += off
                sy = min(max(sy, b["y"] + 3), b["y"] + b["h"] - 3)
            else:
                sx += off
                sx = min(max(sx, b["x"] + 3), b["x"] + b["w"] - 3)
            ex, ey = sx + dx * STUB, sy + dy * STUB
            pts = [(ex, ey), (sx, sy)]  # outside to the zone
            if not link.get("reverse"):
                pts.reverse()
            link["points"] = _polyline(*pts)
            link["outside"] = [_r(ex), _r(ey)]
    pairs = {}
    for link in links:
        if link.get("geom") == "between":
            pairs.setdefault(tuple(sorted(link["ends"])), []).append(link)
    for key, items in pairs.items():
        k = len(items)
        for i, link in enumerate(items):
            a, b = (boxes[n] for n in link["ends"])
            ax, ay = a["x"] + a["w"] / 2, a["y"] + a["h"] / 2
            bx, by = b["x"] + b["w"] / 2, b["y"] + b["h"] / 2
            length = math.hypot(bx - ax, by - ay) or 1.0
            ux, uy = (bx - ax) / length, (by - ay) / length
            sign = 1 if link["ends"][0] == key[0] else -1
            off = (i - (k - 1) / 2) * 9 * sign
            nx_, ny_ = -uy * off, ux * off
            s = _edge_point(a, ux, uy)
            e = _edge_point(b, -ux, -uy)
            link["points"] = _polyline((s[0] + nx_, s[1] + ny_), (e[0] + nx_, e[1] + ny_))
    for link in links:
        g = link.get("geom")
        if g == "junctions":
            ja, jb = link["ends"]
            if ja in junction_pos and jb in junction_pos:
                (ax, ay), (bx, by) = junction_pos[ja], junction_pos[jb]
                if juncs[ja]["level"] == juncs[jb]["level"]:
                    link["points"] = _polyline((ax, ay), (bx, by))
                else:
                    up = juncs[jb]["level"] > juncs[ja]["level"]
                    link["points"] = _polyline((ax, ay), (ax + 12, ay + (-STUB if up else STUB)))
                    link["other"] = "J%d on level %d" % (jb, juncs[jb]["level"])
        elif g == "junction-zone":
            j, z = link["ends"]
            (ax, ay) = junction_pos[j]
            b = boxes[z]
            if juncs[j]["level"] == zone_level[z]:
                bx, by = b["x"] + b["w"] / 2, b["y"] + b["h"]
                link["points"] = _polyline((ax, ay), (bx, by))
            else:
                link["points"] = _polyline((ax, ay), (ax - 12, ay - STUB))
                link["other"] = link["to"] + " on level %d" % zone_level[z]
        elif g == "junction-out":
            (ax, ay) = junction_pos[link["ends"][0]]
            dx, dy = _direction(link["azimuth"]) if "azimuth" in link else (0.0, 1.0)
            link["points"] = _polyline((ax, ay), (ax + dx * STUB, ay + dy * STUB))
            link["outside"] = [_r(ax + dx * STUB), _r(ay + dy * STUB)]
            link["other"] = "ambient"
        link.pop("ends", None)
        link.pop("reverse", None)

    junctions = []
    for j in sorted(network["junctions"], key=lambda j: j["nr"]):
        x, y = junction_pos[j["nr"]]
        junctions.append({"nr": j["nr"], "name": "J%d" % j["nr"], "level": j["level"], "terminal": j.get("terminal"),
                          "zone": j.get("zoneName"), "height": j.get("height"), "x": _r(x), "y": _r(y)})
    return {"project": network.get("project", ""), "levels": model_levels, "width": width, "height": top,
            "zones": zones, "links": links, "junctions": junctions, "systems": system_boxes,
            "species": [s["name"] for s in network.get("species", [])],
            "elements": network.get("elements", []), "counts": network.get("counts", {}), "run": network.get("run", {})}


def _polyline(a, b):
    """Start, middle and end: the arrow of a flow is drawn at the middle."""
    return [_r(a[0]), _r(a[1]), _r((a[0] + b[0]) / 2), _r((a[1] + b[1]) / 2), _r(b[0]), _r(b[1])]


# --- the results -----------------------------------------------------------------------------

def _keys(columns, bits):
    """The series as order-keeping integer keys of their float32 values rounded to `bits`
    mantissa bits (one number, or one per series), each followed over time by its differences (order 1) or its differences'
    differences (order 2, for the series that move smoothly), zigzag-coded: small numbers
    where a series moves smoothly, zero where it stands still. Returns (codes, orders)."""
    drop = (23 - np.broadcast_to(np.asarray(bits, dtype=np.uint64), (len(columns),)))[:, None]
    u = np.ascontiguousarray(np.stack(columns).astype("<f4")).view("<u4").astype(np.uint64)
    one = np.uint64(1)
    u = (u + np.where(drop > 0, one << (drop - (drop > 0).astype(np.uint64)), 0).astype(np.uint64)) >> drop
    width = np.uint64(32) - drop
    sign = one << (width - one)
    mask = (one << width) - one
    key = np.where(u & sign, u ^ mask, u | sign).astype(np.uint32)
    del u
    d1 = key.copy()
    d1[:, 1:] = key[:, 1:] - key[:, :-1]  # modulo 2**32
    d2 = d1.copy()
    d2[:, 2:] = d1[:, 2:] - d1[:, 1:-1]
    cost1 = np.abs(d1[:, 1:].view(np.int32).astype(np.int64)).sum(axis=1)
    cost2 = np.abs(d2[:, 1:].view(np.int32).astype(np.int64)).sum(axis=1)
    orders = np.where(cost2 < cost1 * 0.9, 2, 1)
    r = np.where((orders == 2)[:, None], d2, d1).view(np.int32)
    return ((r << 1) ^ (r >> 31)).view(np.uint32), "".join(map(str, orders))


def _deflate(z):
    """Four byte planes of 32-bit numbers (first bytes of all, then second bytes, ...), deflated."""
    return zlib.compress(np.ascontiguousarray(z).view(np.uint8).reshape(-1, 4).T.tobytes(), 6)


def _pack(columns, bits=23):
    """Float32 series of equal length as one deflated block, base64, and the order of each
    series' differences (the page reverses both): exact with bits 23, else each value rounded
    to that many mantissa bits."""
    if not columns:
        return "", ""
    codes, orders = _keys(columns, bits)
    return base64.b64encode(_deflate(codes)).decode("ascii"), orders


def _series_bits(keys, bits, fine=16):
    """Mantissa bits per series: zone pressures, concentrations and the weather keep at least
    `fine` (their differences matter), the flows and air changes `bits`."""
    return [max(bits, fine) if k[:2] in ("P:", "C:", "W:") else bits for k in keys]


# The steps tried: the flows' bits down to 7, then the zone values' down to 10.
STEPS = [(b, 16) for b in (23, 16, 13, 11, 10, 9, 8, 7)] + [(7, f) for f in (13, 11, 10)]


def _bits_for(columns, keys, budget):
    """The first step (flows' bits, zone values' bits) whose packed series stay within budget
    bytes, judged on a sample of the series."""
    step = max(1, len(columns) // 300)
    sample, sample_keys = columns[::step], keys[::step]
    for bits, fine in STEPS:
        if len(_deflate(_keys(sample, _series_bits(sample_keys, bits, fine))[0])) * step * 4 / 3 <= budget:
            return bits, fine
    return STEPS[-1]


def _when(index, i):
    return index[i].strftime("%b %d %H:%M")


def read_log(path):
    """The run's statistics (the end block of its log) and every NOTE, WARNING, ERROR and FATAL
    message with the place it names, from a log (.xlog)."""
    try:
        with open(path, errors="replace") as f:
            text = f.read()
    except OSError:
        return {"messages": [], "statistics": "", "found": False}
    lines = text.splitlines()
    messages = []
    for i, line in enumerate(lines):
        m = re.match(r"(NOTE|WARNING|ERROR|FATAL)\b\s*(.*)", line)
        if not m:
            continue
        severity, rest = m.group(1), m.group(2).strip()
        body = []
        for follow in lines[i + 1:]:
            if not follow.strip() or not follow.startswith((" ", "\t")):
                break
            body.append(follow.strip())
        source = ""
        sm = re.match(r"\(file (\S+), line (\d+)\)", rest)
        if sm:
            source, rest = "%s:%s" % (sm.group(1), sm.group(2)), rest[sm.end():].strip()
        message = " ".join([rest] + body).strip()
        messages.append({"severity": severity, "message": message, "place": _place(message), "line": i + 1,
                         "source": source})
    stats = ""
    start = next((i for i, ln in enumerate(lines) if "SimEnd() called" in ln), None)
    if start is not None:
        end = next((i for i in range(start, len(lines)) if lines[i].startswith("End:")), len(lines))
        stats = "\n".join(lines[start:end]).strip()
    done = next((ln for ln in lines if ln.startswith("Simulation completed")), "")
    return {"messages": messages, "statistics": stats, "completed": done, "found": True}


def _place(message):
    """The zone, path, junction, element or line a message names, as far as it says."""
    m = re.search(r"\b(zone|path|junction|duct|terminal|element|species|level|control|schedule|line)\s+"
                  r"(#?\d+|\"[^\"]*\"|'[^']*'|\S+)", message, re.I)
    return ("%s %s" % (m.group(1), m.group(2).strip(",.:;"))) if m else ""


def _long_table(prj, sim, table, label, values):
    """A long table of the .sim file (flowmir-sim, one row per node or path and listing time)
    as (time index, labels, {value column: array of listing times x labels}), read in chunks so
    a year of a large building fits in memory; without the midnight repeats."""
    import pandas as pd
    from .results import _midnight_repeats, time_index
    cmd = [tools.find("sim"), "--table", table, "--project", prj, sim]
    labels, days, secs, parts = None, [], [], {v: [] for v in values}
    with subprocess.Popen(cmd, stdout=subprocess.PIPE, stderr=subprocess.PIPE) as proc:
        chunks = pd.read_csv(proc.stdout, usecols=["day", "time", label] + values, encoding="latin-1",
                             dtype={"day": np.int32, "time": np.int32, label: str}, chunksize=2_000_000)
        for chunk in chunks:
            if labels is None:
                key = chunk["day"].to_numpy(np.int64) * 100000 + chunk["time"].to_numpy(np.int64)
                n = int(np.argmax(key != key[0])) if (key != key[0]).any() else len(chunk)
                labels = chunk[label].iloc[:n].tolist()
            days.append(chunk["day"].to_numpy())
            secs.append(chunk["time"].to_numpy())
            for v in values:
                parts[v].append(chunk[v].to_numpy(np.float64))
        err = proc.stderr.read().decode("latin-1", "replace")
    if proc.returncode != 0:
        raise tools.FlowmirError("%s: %s" % (os.path.basename(sim), err.strip() or "flowmir-sim failed"))
    if labels is None:
        return None, [], {}
    n = len(labels)
    day = np.concatenate(days)[::n]
    sec = np.concatenate(secs)[::n]
    keep = ~_midnight_repeats(day, sec)
    out = {v: np.concatenate(parts[v]).reshape(-1, n)[keep] for v in values}
    return time_index(day[keep], sec[keep]), labels, out


def _link_ends(network):
    """The (from, to) names of every link by its results label: P7, D3, T5, L5."""
    ends = {"P%d" % p["nr"]: (p["fromName"], p["toName"]) for p in network["paths"]}
    ends.update({"D%d" % d["nr"]: ("J%d" % d["from"], "J%d" % d["to"]) for d in network["ducts"]})
    for kind, letter in (("terminals", "T"), ("leaks", "L")):
        ends.update({"%s%d" % (letter, t["junction"]): ("J%d" % t["junction"], t["zoneName"])
                     for t in network.get(kind, [])})
    return ends


def air_changes(network, node_names, density, link_labels, f0, f1):
    """Each zone's air change rate, 1/h, as Result.air_changes() gives it (the inflow through
    both directions of every link over the zone's air mass), from whole arrays: (zone names,
    array of listing times x zones)."""
    ends = _link_ends(network)
    names = [z["name"] for z in network["zones"] if z["name"] in node_names]
    col = {n: i for i, n in enumerate(names)}
    inflow = np.zeros((f0.shape[0], len(names)))
    for k, lid in enumerate(link_labels):
        a, b = ends.get(lid, ("", ""))
        for f in (f0[:, k], f1[:, k]):
            if b in col:
                inflow[:, col[b]] += np.clip(f, 0.0, None)
            if a in col:
                inflow[:, col[a]] += np.clip(-f, 0.0, None)
    where = {n: i for i, n in enumerate(node_names)}
    volume = np.array([next(z["volume"] for z in network["zones"] if z["name"] == n) for n in names])
    mass = density[:, [where[n] for n in names]] * volume
    return names, inflow / mass * 3600.0


def _summary(names, values, index, quantity, unit):
    """[name, quantity, unit, min, when, mean, max, when] of each column of values."""
    rows = []
    for k, name in enumerate(names):
        v = values[:, k]
        if not np.isfinite(v).any():
            continue
        imin, imax = int(np.nanargmin(v)), int(np.nanargmax(v))
        rows.append([str(name), quantity, unit, float(v[imin]), _when(index, imin), float(np.nanmean(v)),
                     float(v[imax]), _when(index, imax)])
    return rows


def _range_all(values):
    v = values[np.isfinite(values)]
    return [float(v.min()), float(v.max())] if v.size else [0.0, 1.0]


def collect_results(prj, network, bits=None):
    """The results of the run beside the project, ready for the page; None without them."""
    from .results import load
    sim = os.path.splitext(prj)[0] + ".sim"
    if not os.path.isfile(sim):
        return None
    index, node_names, nodes = _long_table(prj, sim, "nodes", "name", ["Pg_Pa", "D_kg/m3"])
    if index is None:
        return None
    _, link_labels, links = _long_table(prj, sim, "paths", "label", ["F0_kg/s", "F1_kg/s"])
    series, columns = {}, []

    def add(key, values):
        series[key] = len(columns)
        columns.append(np.asarray(values, dtype=np.float32))

    zone_names = [z["name"] for z in network["zones"]]
    zones = [n for n in zone_names if n in node_names]
    where = {n: i for i, n in enumerate(node_names)}
    zone_p = nodes["Pg_Pa"][:, [where[n] for n in zones]]
    # Only the zones' pressures are drawn (junction values are in the .sim file).
    for k, name in enumerate(zones):
        add("P:" + name, zone_p[:, k])
    flow = links["F0_kg/s"] + links["F1_kg/s"] if link_labels else np.zeros((len(index), 0))
    ends = _link_ends(network)
    heads = {lid: "%s %s>%s" % ((lid,) + ends.get(lid, ("?", "?"))) for lid in link_labels}
    for k, lid in enumerate(link_labels):
        add("F:" + lid, flow[:, k])
    rows = _summary(zones, zone_p, index, "pressure", "Pa")
    ranges = {"P": _range_all(zone_p), "F": _range_all(flow)}
    species = network.get("species", [])
    if species:
        _, cnames, concs = _long_table(prj, sim, "concs", "name", [s["name"] for s in species])
        cwhere = {n: i for i, n in enumerate(cnames)}
        czones = [n for n in zones if n in cwhere]
        for s in species:
            if s["name"] not in concs:
                continue
            ppm = concs[s["name"]][:, [cwhere[n] for n in czones]] * (AIR_MOLAR_MASS / s["molarMass"] * 1e6)
            for k, name in enumerate(czones):
                add("C:%s:%s" % (s["name"], name), ppm[:, k])
            ranges["C:" + s["name"]] = _range_all(ppm)
            rows += _summary(czones, ppm, index, s["name"], "ppm")
    if zones and link_labels:
        anames, ach = air_changes(network, node_names, nodes["D_kg/m3"], link_labels, links["F0_kg/s"],
                                  links["F1_kg/s"])
        for k, name in enumerate(anames):
            add("A:" + name, ach[:, k])
        rows += _summary(anames, ach, index, "air changes", "1/h")
    result = load(prj)
    weather = {}
    try:
        amb = result.ambient().reindex(index)
        for col, key in (("Ta_K", "Ta"), ("Pb_Pa", "Pb"), ("Ws_m/s", "Ws"), ("Wd_deg", "Wd")):
            if col in amb:
                add("W:" + key, amb[col] - 273.15 if key == "Ta" else amb[col])
                weather[key] = True
        for s in species:
            if s["name"] in amb:
                add("W:C:" + s["name"], amb[s["name"]] * (AIR_MOLAR_MASS / s["molarMass"] * 1e6))
    except (KeyError, ValueError, tools.FlowmirError):
        pass
    path_rows = _summary([heads[lid] for lid in link_labels], flow, index, "flow", "kg/s")
    keys = sorted(series, key=series.get)
    fine = 16
    if bits is None:
        bits, fine = _bits_for(columns, keys, RESULTS_BUDGET)
    times = [t.strftime("%Y-%m-%dT%H:%M:%S") for t in index]
    blob, orders = _pack(columns, _series_bits(keys, bits, fine))
    while len(blob) > RESULTS_BUDGET * 1.05 and (bits, fine) in STEPS[:-1]:  # the sample misjudged it
        bits, fine = STEPS[STEPS.index((bits, fine)) + 1]
        blob, orders = _pack(columns, _series_bits(keys, bits, fine))
    return {"times": times, "series": series, "count": len(columns), "length": len(index),
            "bits": bits, "fineDigits": max(1, int((fine + 1) * math.log10(2))),
            "seriesBits": _series_bits(keys, bits, fine), "digits": max(1, int((bits + 1) * math.log10(2))),
            "blob": blob, "orders": orders,
            "zoneRows": rows, "pathRows": path_rows, "linkHeads": heads, "ranges": ranges, "weather": weather,
            "log": read_log(result.log_path), "sim": os.path.basename(sim),
            "stale": os.path.getmtime(sim) < os.path.getmtime(prj)}


# --- the page --------------------------------------------------------------------------------

def _json(data):
    """JSON safe inside a script element."""
    return json.dumps(data, separators=(",", ":"), allow_nan=False, default=_plain).replace("</", "<\\/")


def _plain(v):
    if isinstance(v, (np.floating, np.integer)):
        return v.item()
    raise TypeError(type(v))


def _finite(obj):
    """NaN and infinities as None: JSON has neither."""
    if isinstance(obj, float):
        return obj if math.isfinite(obj) else None
    if isinstance(obj, list):
        return [_finite(v) for v in obj]
    if isinstance(obj, dict):
        return {k: _finite(v) for k, v in obj.items()}
    return obj


def _for_script(results):
    """What the page's script reads of the results: the tables and the log are HTML already."""
    return {k: v for k, v in results.items() if k not in ("zoneRows", "pathRows", "log")}


def render(model, results, title):
    import jinja2
    env = jinja2.Environment(loader=jinja2.FileSystemLoader(FILES),
                             autoescape=jinja2.select_autoescape(["html"]))
    template = env.get_template("report.html")
    scripts, styles = _libraries()
    with open(os.path.join(FILES, "report.js"), encoding="utf-8") as f:
        page_js = f.read()
    with open(os.path.join(FILES, "report.css"), encoding="utf-8") as f:
        page_css = f.read()
    return template.render(title=title, libraries=scripts, styles=styles, page_js=page_js, page_css=page_css,
                           model_json=_json(_finite(model)), results_json=_json(_finite(_for_script(results))) if results else "null",
                           results=results, model=model)


def report(project, out=None, run_first=False, bits=None):
    """Writes the report of a project as one HTML file (default: beside it, PROJECT.html) and
    returns its path. With run_first the project is run before; otherwise the results beside it
    are shown when there are any, and the model alone when not."""
    prj = project_path(project)
    if not os.path.isfile(prj):
        raise tools.FlowmirError("no project file %s: check the name (NAME or NAME.prj)" % project)
    if run_first:
        from .runner import run
        run(prj)
    network = describe(prj)
    model = build_model(network, prj)
    results = collect_results(prj, network, bits=bits)
    out = out or os.path.splitext(prj)[0] + ".html"
    page = render(model, results, "flowmir report: %s" % html.unescape(network.get("project", "")))
    tools.write_whole(out, page, encoding="utf-8")
    return out
