"""The HTML report: its layout, its packed results, its log reading, its command, and (in
headless chromium) what the page draws against the .sim file."""
import base64
import itertools
import json
import os
import re
import shutil
import zlib

import numpy as np
import pytest

import flowmir
from flowmir import elements as el
from flowmir.__main__ import main
from flowmir.building import OUTDOORS, Building
from flowmir import report as rp

import report_browser

EXAMPLES = ["office", "co2_office", "duct_balance", "house_press", "fan_control", "cfd_room"]


def _embedded(page, element_id):
    m = re.search(r'<script type="application/json" id="%s">(.*?)</script>' % element_id, page, re.S)
    return json.loads(m.group(1))


def _unpack(packed, count, length, bits=23):
    """The page's decoding, in numpy: packed is (blob, orders)."""
    blob, orders = packed
    planes = np.frombuffer(zlib.decompress(base64.b64decode(blob)), dtype=np.uint8).reshape(4, -1)
    z = planes.T.copy().view("<u4").reshape(count, length).astype(np.int64)
    r = (z >> 1) ^ -(z & 1)
    for s, order in enumerate(orders):
        if order == "2":
            r[s, 1:] = np.cumsum(r[s, 1:])
    key = np.cumsum(r, axis=1) & 0xFFFFFFFF
    drop = (23 - np.broadcast_to(np.asarray(bits, dtype=np.int64), (count,)))[:, None]
    sign, mask = np.left_shift(1, 31 - drop), np.left_shift(1, 32 - drop) - 1
    u = np.left_shift(np.where(key >= sign, key - sign, mask - key), drop)
    return u.astype(np.uint32).view("<f4")


def grid_building(path, rooms=300, per_row=15):
    """rooms zones on one level in rows, doors to the right and below, walls with azimuths on
    the outer rows and columns, an exhaust fan on a schedule in every tenth room; a day run."""
    b = Building("A %d-zone floor" % rooms)
    ground = b.level("Ground")
    upper = b.level("Roof", 3.0)
    zones = [b.zone("R%03d" % i, ground, volume=40 + i % 7, temperature=293.15 + (i % 5)) for i in range(rooms)]
    attic = b.zone("Attic", upper, volume=300)
    door, crack = el.orifice("door", 0.02), el.power_law("crack", 2e-4)
    rows = (rooms + per_row - 1) // per_row
    walls = []
    for i, z in enumerate(zones):
        r, c = divmod(i, per_row)
        if c + 1 < per_row and i + 1 < rooms:
            b.path(z, zones[i + 1], door, height=1.0)
        if i + per_row < rooms:
            b.path(z, zones[i + per_row], door, height=1.0)
        for edge, azimuth in ((r == 0, 0), (c == per_row - 1, 90), (r == rows - 1, 180), (c == 0, 270)):
            if edge:
                walls.append((z, 10.0, 1.5, azimuth))
    el.envelope(b, crack, walls)
    b.path(zones[0], attic, crack, height=2.9)
    b.path(attic, OUTDOORS, crack, height=1.0, level=upper)
    day = b.day_schedule([("0:00:00", 0.2), ("8:00:00", 1), ("18:00:00", 0.2), ("24:00:00", 0.2)])
    week = b.week_schedule("office_hours", day)
    exhaust = el.fan("exhaust", 0.01)
    for z in zones[::10]:
        b.path(z, OUTDOORS, exhaust, height=2.5, schedule=week)
    b.transient("Jan01", step="1:00:00", list_step="2:00:00")
    b.write(path)
    return path


# --- without the engine ----------------------------------------------------------------------

def _network(zones_per_level, levels=2):
    """A describe() network: zones in rows joined to their neighbours, one envelope path each."""
    zs, ps = [], []
    for lv in range(1, levels + 1):
        first = len(zs) + 1
        for k in range(zones_per_level):
            zs.append({"nr": len(zs) + 1, "name": "Z%d_%d" % (lv, k), "level": lv, "levelName": "L%d" % lv,
                       "volume": 50, "temperature": 293.15})
        for k in range(zones_per_level - 1):
            ps.append((first + k, first + k + 1, lv))
        for k in range(zones_per_level):
            ps.append((first + k, -1, lv))
    if levels > 1:
        ps.append((1, zones_per_level + 1, 1))  # between levels
    names = {z["nr"]: z["name"] for z in zs}
    names[-1] = "ambient"
    paths = [{"nr": i + 1, "from": a, "fromName": names[a], "to": b, "toName": names[b], "element": "e",
              "elementType": "plr_leak1", "level": lv, "envelope": 1 if b == -1 else 0}
             for i, (a, b, lv) in enumerate(ps)]
    return {"project": "grid", "levels": [{"nr": i, "name": "L%d" % i, "elevation": 3 * i} for i in range(1, levels + 1)],
            "zones": zs, "paths": paths, "junctions": [], "ducts": [], "terminals": [], "leaks": [], "systems": [],
            "species": []}


def _overlap(a, b):
    return a["x"] < b["x"] + b["w"] and b["x"] < a["x"] + a["w"] and a["y"] < b["y"] + b["h"] and b["y"] < a["y"] + a["h"]


@pytest.mark.parametrize("per_level, levels", [(1, 1), (7, 2), (300, 1), (120, 3)])
def test_layout_draws_each_zone_and_path_once_without_overlapping_boxes(per_level, levels):
    net = _network(per_level, levels)
    model = rp.build_model(net)
    assert sorted(z["name"] for z in model["zones"]) == sorted(z["name"] for z in net["zones"])
    assert sorted(ln["id"] for ln in model["links"]) == sorted("P%d" % p["nr"] for p in net["paths"])
    assert all(len(ln["points"]) == 6 for ln in model["links"])
    for lv in model["levels"]:
        boxes = [z for z in model["zones"] if z["level"] == lv["nr"]]
        assert not any(_overlap(a, b) for a, b in itertools.combinations(boxes, 2))
        # Inside the level's sheet, and the sheets apart.
        assert all(lv["y"] < z["y"] and z["y"] + z["h"] < lv["y"] + lv["h"] for z in boxes)
    tops = [(lv["y"], lv["y"] + lv["h"]) for lv in model["levels"]]
    assert all(a[1] <= b[0] for a, b in zip(tops, tops[1:]))
    assert rp.build_model(net) == model  # the same project, the same drawing


def test_envelope_paths_leave_their_zone_toward_the_wall_azimuth(tmp_path):
    net = _network(3, 1)
    model = rp.build_model(net)
    # No azimuths: every envelope path ends outside its zone's box.
    boxes = {z["name"]: z for z in model["zones"]}
    for ln in model["links"]:
        if ln["to"] == "ambient":
            box = boxes[ln["from"]]
            x, y = ln["outside"]
            assert not (box["x"] <= x <= box["x"] + box["w"] and box["y"] <= y <= box["y"] + box["h"])
    assert rp._direction(90) == pytest.approx((1.0, 0.0))  # east: right
    assert rp._direction(180) == pytest.approx((0.0, 1.0))  # south: down


@pytest.mark.parametrize("bits", [23, 16, 11, 7, "mixed"])
def test_packed_series_read_back(bits):
    rng = np.random.default_rng(3)
    t = np.linspace(0, 20, 300)
    cols = [rng.normal(0, 10.0 ** k, 300) for k in range(-6, 4)] + [np.zeros(300), np.full(300, -2.5),
                                                                   np.sin(t) * 1e-3, -np.exp(t / 4)]
    cols[0][5] = np.float32(-0.0)
    if bits == "mixed":
        bits = np.array([23, 16, 11, 7] * 4)[:len(cols)]
    packed = rp._pack(cols, bits)
    assert set(packed[1]) == {"1", "2"}  # both orders met
    back = _unpack(packed, len(cols), 300, bits)
    want = np.stack(cols).astype(np.float32)
    bits = np.broadcast_to(bits, (len(cols),))[:, None]
    assert np.array_equal(back.view("<u4")[bits[:, 0] == 23], want.view("<u4")[bits[:, 0] == 23])
    assert np.all(np.abs(back - want) <= 2.0 ** -(bits + 1.0) * np.abs(want) * (1 + 1e-6))
    assert np.all(np.sign(back) == np.sign(want))


def test_the_packed_results_keep_fewer_digits_only_beyond_the_budget():
    smooth = [np.sin(np.linspace(0, 30, 2000) + k) * (k + 1) for k in range(40)]
    keys = ["F:P%d" % k for k in range(40)]
    assert rp._bits_for(smooth, keys, 10 ** 9) == (23, 16)
    exact = len(rp._pack(smooth, 23)[0])
    bits, fine = rp._bits_for(smooth, keys, exact / 3)
    assert bits < 23 and len(rp._pack(smooth, bits)[0]) <= exact / 3 * 1.1


def test_log_messages_keep_their_severity_place_and_source(tmp_path):
    log = tmp_path / "x.xlog"
    log.write_text("Reading\nWARNING  (file prjread, line 12)\n  zone Kitchen: volume below 1 m3\n\n"
                   "ERROR  (file solve, line 40)\n  path 7 did not converge\n  after 30 iterations\nnext\n"
                   "================= SimEnd() called Jan02 24:00:00 =================\n      48 time steps\n"
                   "End: 5 bytes\nSimulation completed successfully.\n")
    got = rp.read_log(str(log))
    assert [(m["severity"], m["place"], m["message"], m["source"]) for m in got["messages"]] == [
        ("WARNING", "zone Kitchen", "zone Kitchen: volume below 1 m3", "prjread:12"),
        ("ERROR", "path 7", "path 7 did not converge after 30 iterations", "solve:40")]
    assert "48 time steps" in got["statistics"] and "End:" not in got["statistics"]
    assert got["completed"] == "Simulation completed successfully."


# --- with the engine -------------------------------------------------------------------------

def test_report_of_a_project_without_results_shows_the_model(examples, capsys):
    prj = examples / "office.prj"
    assert main(["report", str(prj)]) == 0
    page = (examples / "office.html").read_text(encoding="utf-8")
    assert "No results beside the project" in page
    assert _embedded(page, "results") is None
    assert len(_embedded(page, "model")["zones"]) == 4
    assert "http://" not in page.replace('xmlns="http://www.w3.org/2000/svg"', "").split("<script>", 1)[0]
    assert main(["report", str(prj)]) == 2  # no silent overwrite
    assert "exists" in capsys.readouterr().err


def test_report_embeds_every_series_of_the_run(examples):
    prj = examples / "co2_office.prj"
    assert main(["report", str(prj), "--run", "--out", str(examples / "r.html")]) == 0
    res = _embedded((examples / "r.html").read_text(encoding="utf-8"), "results")
    result = flowmir.load(str(prj))
    p = result.pressures()
    ppm = result.concentrations("CO2", units="ppm")
    assert res["bits"] == 23
    values = _unpack((res["blob"], res["orders"]), res["count"], res["length"], res["seriesBits"])
    assert res["length"] == len(p.index) and res["times"][0] == p.index[0].strftime("%Y-%m-%dT%H:%M:%S")
    for zone in p.columns:
        assert values[res["series"]["P:" + zone]] == pytest.approx(p[zone].to_numpy(), rel=1e-6, abs=1e-9)
        assert values[res["series"]["C:CO2:" + zone]] == pytest.approx(ppm[zone].to_numpy(), rel=1e-6)
    flows = result.flows()
    for head in flows.columns:
        assert values[res["series"]["F:" + head.split()[0]]] == pytest.approx(flows[head].to_numpy(), rel=1e-6, abs=1e-12)
    page = (examples / "r.html").read_text(encoding="utf-8")
    for zone in p.columns:  # a row of the table per zone and quantity
        assert page.count("<tr><td>%s</td><td>pressure</td>" % zone) == 1
        assert page.count("<tr><td>%s</td><td>CO2</td><td>ppm</td>" % zone) == 1


# --- in the browser --------------------------------------------------------------------------

needs_browser = pytest.mark.skipif(report_browser.missing() is not None, reason=str(report_browser.missing()))


def _check_page(driver, page, result, species=None):
    """No console error; at a chosen listing time the drawn zone and path values are the
    .sim file's."""
    assert report_browser.open_report(driver, page) == "results"
    assert report_browser.console_errors(driver) == []
    pressures, flows = result.pressures(), result.flows()
    zones = [z["name"] for z in result.network["zones"]]
    for k in sorted({len(pressures.index) - 1, len(pressures.index) // 2}):
        report_browser.move_slider(driver, k)
        shown = report_browser.drawn(driver)
        values = {z[0]: float(z[1]) for z in shown["zones"]}
        for zone in zones:
            assert values[zone] == pytest.approx(pressures[zone].iloc[k], rel=1e-6, abs=1e-9), (zone, k)
        links = {ln[0]: float(ln[2]) for ln in shown["links"]}
        for head in flows.columns:
            assert links[head.split()[0]] == pytest.approx(flows[head].iloc[k], rel=1e-6, abs=1e-12), (head, k)
    if species:
        driver.execute_script("var s = document.getElementById('colour-by'); s.value = arguments[0];"
                              "s.dispatchEvent(new Event('change'));", "C:" + species)
        k = len(pressures.index) - 1
        report_browser.move_slider(driver, k)
        ppm = result.concentrations(species, units="ppm")
        shown = {z[0]: (float(z[1]), z[7]) for z in report_browser.drawn(driver)["zones"]}
        for zone in zones:
            assert shown[zone][0] == pytest.approx(ppm[zone].iloc[k], rel=1e-6)
            assert shown[zone][1].endswith("ppm")
    assert report_browser.console_errors(driver) == []


def _not_blank(png):
    import matplotlib.image as mpimg
    img = mpimg.imread(png)
    colours = np.unique((img[..., :3] * 255).astype(np.uint8).reshape(-1, 3), axis=0)
    return len(colours) > 50


@needs_browser
def test_reports_of_the_examples_in_chromium(examples, tmp_path):
    with report_browser.browser() as driver:
        for name in EXAMPLES:
            prj = examples / (name + ".prj")
            # The model alone first, as before a run.
            assert report_browser.open_report(driver, rp.report(str(prj), str(tmp_path / "model.html"))) == "model"
            assert report_browser.console_errors(driver) == []
            assert len(report_browser.drawn(driver)["zones"]) == len(flowmir.describe(str(prj))["zones"])
            flowmir.run(str(prj))
            page = rp.report(str(prj))
            result = flowmir.load(str(prj))
            _check_page(driver, page, result, species="CO2" if name == "co2_office" else None)
            shot = tmp_path / (name + ".png")
            driver.save_screenshot(str(shot))
            assert _not_blank(shot), name


@needs_browser
def test_a_300_zone_building_in_chromium(tmp_path):
    prj = grid_building(str(tmp_path / "grid.prj"))
    flowmir.run(prj)
    page = rp.report(prj)
    result = flowmir.load(prj)
    net = result.network
    with report_browser.browser() as driver:
        _check_page(driver, page, result)
        shown = report_browser.drawn(driver)
    names = [z[0] for z in shown["zones"]]
    assert sorted(names) == sorted(z["name"] for z in net["zones"])  # each exactly once
    ids = [ln[0] for ln in shown["links"] if ln[1] == "path"]
    assert sorted(ids) == sorted("P%d" % p["nr"] for p in net["paths"])
    by_level = {}
    for z in shown["zones"]:
        by_level.setdefault(z[6], []).append({"x": z[2], "y": z[3], "w": z[4], "h": z[5]})
    assert len(by_level["1"]) == 300
    for boxes in by_level.values():
        assert not any(_overlap(a, b) for a, b in itertools.combinations(boxes, 2))


def test_air_changes_in_arrays_are_those_of_the_results(examples):
    for name in ("office", "duct_balance"):
        prj = str(examples / (name + ".prj"))
        result = flowmir.run(prj)
        want = result.air_changes()
        sim = prj[:-4] + ".sim"
        index, nodes, n = rp._long_table(prj, sim, "nodes", "name", ["D_kg/m3"])
        _, links, f = rp._long_table(prj, sim, "paths", "label", ["F0_kg/s", "F1_kg/s"])
        assert list(index) == list(want.index)
        zones, got = rp.air_changes(result.network, nodes, n["D_kg/m3"], links, f["F0_kg/s"], f["F1_kg/s"])
        assert zones == list(want.columns)
        assert np.allclose(got, want.to_numpy(), rtol=1e-12, atol=0)


def test_an_air_handling_system_is_drawn_with_its_zones_and_paths():
    prj = os.path.join(os.path.dirname(os.path.dirname(os.path.dirname(os.path.abspath(__file__)))),
                       "tests", "projects", "fmi_ahs.prj")
    net = flowmir.describe(prj)
    model = rp.build_model(net, prj)
    assert [s["name"] for s in model["systems"]] == ["ahu"]
    assert {z["name"] for z in model["zones"] if z["system"]} == {"ahu(Sup)", "ahu(Ret)"}
    assert sorted(ln["id"] for ln in model["links"]) == sorted("P%d" % p["nr"] for p in net["paths"])
    boxes = model["zones"] + model["systems"]
    assert not any(_overlap(a, b) for a, b in itertools.combinations(boxes, 2))


@needs_browser
def test_a_page_with_fewer_digits_shows_the_values_to_those_digits(examples, tmp_path):
    prj = str(examples / "office.prj")
    result = flowmir.run(prj)
    page = rp.report(prj, str(tmp_path / "lossy.html"), bits=8)
    assert "kept to about 2 significant digits" in open(page, encoding="utf-8").read()
    k = len(result.pressures().index) // 3
    with report_browser.browser() as driver:
        assert report_browser.open_report(driver, page) == "results"
        report_browser.move_slider(driver, k)
        shown = report_browser.drawn(driver)
        assert report_browser.console_errors(driver) == []
    pressures, flows = result.pressures().iloc[k], result.flows().iloc[k]
    for z in shown["zones"]:  # pressures keep 16 bits, flows 8
        assert float(z[1]) == pytest.approx(pressures[z[0]], rel=2.0 ** -17)
    heads = {h.split()[0]: h for h in flows.index}
    for ln in shown["links"]:
        assert float(ln[2]) == pytest.approx(flows[heads[ln[0]]], rel=2.0 ** -9)
