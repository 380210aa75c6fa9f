"""prjformat's kinds against the engine's own (flowmir --describe-format): for every airflow
element, source/sink element and control node kind the engine reads, the same keyword at the
same place (code order), the same values in the same order and on the same lines, the units
prjformat gives, and the extra line of a Cirdal file; so a kind added to the engine and not to
the package fails here, saying what to add."""
import json
import subprocess

import pytest

from flowmir import prjformat as fmt
from flowmir.prjformat import Count, F, If, Items

KIND = {"R4": "real", "R8": "real", "I2": "int", "IX": "int", "U2": "int", "word": "word", "time": "time"}


@pytest.fixture(scope="module")
def engine(programs):
    out = subprocess.run([programs["host"], "--describe-format"], capture_output=True, text=True, check=True)
    return json.loads(out.stdout)


def is_cirdal_line(f):
    return isinstance(f, If) and [g.name for g in f.fields] == ["cirdal_line"]


def python_values(fields):
    """prjformat's fields in the engine's terms: (name, kind, unit, newLine, items), and whether
    a Cirdal file's extra line follows."""
    out, cirdal = [], False
    for f in fields:
        if is_cirdal_line(f):
            cirdal = True
        elif isinstance(f, Count):
            out.append((f.name, "degree" if f.adjust == -1 else "count", "", f.nl, None))
        elif isinstance(f, Items):
            if not f.fields and f.raw_if:
                out.append((f.name, "lines", "", False, None))
            else:
                out.append((f.name, "items", "", False, python_values(f.fields)[0]))
        elif isinstance(f, F):
            out.append((f.name, KIND[f.kind], f.unit, f.nl, None))
        else:
            raise AssertionError("a field prjformat's kinds should not hold: %r" % f)
    return out, cirdal


def engine_values(values):
    return [(v["name"], v["kind"], v["unit"], v["newLine"], engine_values(v["item"]) if "item" in v else None)
            for v in values]


def show(values):
    return ", ".join("%s %s%s%s" % ("\\n" if nl else "", name or "(not used)", ":" + kind,
                                    " [%s]" % unit if unit else "") + (" {%s}" % show(item) if item else "")
                     for name, kind, unit, nl, item in values)


def compare_values(family, kind, python, engine):
    """The same values in the same order; units where prjformat gives one."""
    where = "%s %s (code %d)" % (family, kind["keyword"], kind["code"])
    want = engine_values(kind["values"])
    assert len(python) == len(want), "%s: prjformat has %d values, the engine reads %d: %s" % (
        where, len(python), len(want), show(want))
    for i, (p, e) in enumerate(zip(python, want)):
        pname, pkind, punit, pnl, pitem = p
        ename, ekind, eunit, enl, eitem = e
        assert (pname, pkind, pnl) == (ename, ekind, enl), "%s, value %d: prjformat %s, the engine %s; the engine " \
            "reads: %s" % (where, i + 1, show([p]), show([e]), show(want))
        assert not punit or punit == eunit, "%s, value %s: unit %r in prjformat, %r in the engine" % (
            where, pname, punit, eunit)
        if eitem is not None:
            assert len(pitem) == len(eitem) and all(a[:4] == b[:4] for a, b in zip(pitem, eitem)), \
                "%s, items of %s: prjformat %s, the engine %s" % (where, pname, show(pitem), show(eitem))


def check_family(engine_kinds, table, family, place):
    keywords = [k["keyword"] for k in engine_kinds]
    missing = [k for k in engine_kinds if k["keyword"] not in table]
    assert not missing, "%s kinds the engine reads that prjformat lacks: add %s to %s in python/flowmir/" \
        "prjformat.py, in code order, with the values %s" % (
            family, ", ".join("%s (code %d)" % (k["keyword"], k["code"]) for k in missing), place,
            "; ".join("%s: %s" % (k["keyword"], show(engine_values(k["values"]))) for k in missing))
    extra = [k for k in table if k not in keywords]
    assert not extra, "%s kinds in prjformat the engine does not read: %s" % (family, ", ".join(extra))
    assert list(table) == keywords, "%s kinds of %s out of the engine's code order: %s" % (family, place, keywords)
    for k in engine_kinds:
        python, cirdal = python_values(table[k["keyword"]])
        compare_values(family, k, python, k["values"])
        assert cirdal == ("cirdal_line" in k["flags"]), "%s %s: a Cirdal file's extra line %s in the engine" % (
            family, k["keyword"], "read" if "cirdal_line" in k["flags"] else "not read")


def test_airflow_elements(engine):
    kinds = engine["elements"]["kinds"]
    assert [k["code"] for k in kinds] == list(range(engine["elements"]["unknownCode"]))
    in_file = [k for k in kinds if "file" in k["flags"]]
    check_family([k for k in in_file if "duct" not in k["flags"]], fmt.ELEMENT[-1].table, "airflow element",
                 "_ELEMENT_DATA")
    check_family([k for k in in_file if "duct" in k["flags"]], fmt.DUCT_ELEMENT[-1].table, "duct element",
                 "_DUCT_DATA")


def test_source_elements(engine):
    kinds = engine["sourceElements"]["kinds"]
    assert [k["code"] for k in kinds] == list(range(engine["sourceElements"]["unknownCode"]))
    check_family(kinds, fmt.SOURCE_ELEMENT[-1].table, "source/sink element", "SOURCE_ELEMENT")


def test_control_nodes(engine):
    kinds = engine["controls"]["kinds"]
    assert [k["code"] for k in kinds] == list(range(engine["controls"]["unknownCode"]))
    # A kind whose keyword repeats an earlier one's is never found, so never read.
    check_family([k for k in kinds if k["usable"]], fmt.CONTROL[-1].table, "control node", "CONTROL_KINDS")


def test_filter_elements(engine):
    kinds = engine["filterElements"]["kinds"]
    table = next(f for f in fmt.FILTER_ELEMENT if hasattr(f, "table")).table
    assert [k["keyword"] for k in kinds] == list(table)


def test_the_set_fields_name_values_the_engine_lists(engine):
    """What --set may name: the element coefficients as the file's values, scale where any is scaled."""
    kinds = {k["keyword"]: k for k in engine["elements"]["kinds"]}
    assert [(s["name"], s["value"], s["scaled"]) for s in kinds["plr_orfc"]["set"]] == [
        ("lam", "Cl", True), ("turb", "Ct", True), ("expt", "n", False), ("scale", None, False)]
    assert [(s["name"], s["value"]) for s in kinds["dct_cvf"]["set"]] == [("flow", "flow"), ("scale", None)]
    assert kinds["plr_bdq"]["set"] == [] and kinds["ahs_sr"]["values"] is None
    sources = {k["keyword"]: k for k in engine["sourceElements"]["kinds"]}
    assert [(s["name"], s["value"]) for s in sources["cut"]["set"]] == [("rate", "G0"), ("scale", None)]
    assert sources["prs"]["set"] == []


def test_a_kind_missing_from_prjformat_is_named_with_its_values(engine):
    """The failure a new engine kind gives says what to add, and where."""
    kinds = [k for k in engine["sourceElements"]["kinds"]]
    table = {k: v for k, v in fmt.SOURCE_ELEMENT[-1].table.items() if k != "dxd"}
    with pytest.raises(AssertionError) as e:
        check_family(kinds, table, "source/sink element", "SOURCE_ELEMENT")
    assert "add dxd (code 13) to SOURCE_ELEMENT" in str(e.value)
    assert "a1:real [mg/h]" in str(e.value)
