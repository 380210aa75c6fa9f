"""Building.write and Building.read with the values and texts a careless or hostile user gives:
nothing is written that the engine would read differently or refuse, a refused value leaves the
file that was there as it was, the reader reports the slips the engine's check reports, and
names that are not ASCII come back the same from the package, --describe and the results."""
import json
import os
import shutil
import signal
import subprocess
import sys
import warnings

import pytest

import flowmir
from flowmir import elements
from flowmir.building import ProjectValueError, ProjectWarning
from conftest import EXAMPLES

OFFICE = os.path.join(EXAMPLES, "office.prj")


@pytest.fixture
def office(tmp_path):
    """A copy of the office example beside its weather, and the bytes of the copy."""
    for name in ("office.prj", "office.wth"):
        shutil.copy(os.path.join(EXAMPLES, name), tmp_path)
    prj = tmp_path / "office.prj"
    return prj, prj.read_bytes()


def engine_findings(prj):
    proc = subprocess.run([flowmir.find("host"), "-q", "--check", os.path.basename(prj)],
                          cwd=os.path.dirname(prj), capture_output=True, text=True, errors="replace")
    return proc.returncode, flowmir.building.parse_findings(proc.stdout)


# --- values the engine would refuse or read differently --------------------------------------

def _set(attr, k, field, value):
    def change(b):
        setattr(getattr(b, attr)[k] if attr != "run_control" else b.run_control, field, value)
    return change


def _header(field, value):
    return lambda b: setattr(b, field, value)


def _note(text):
    return lambda b: setattr(b.notes[0], "text", text)


# (change, what the message names)
REFUSED = [
    (_set("zones", 0, "name", "B\u00fcro\u20ac"), ("Zone 1", "name", "Latin-1")),
    (_set("zones", 0, "name", "Z" * 100), ("Zone 1", "name", "at most 31")),
    (_set("zones", 0, "name", "Z" * 32), ("Zone 1", "name", "at most 31")),
    (_set("levels", 1, "name", "L" * 16), ("Level 2", "name", "at most 15")),
    (_set("elements", 0, "name", "door way"), ("Element 1", "name", "blank")),
    (_set("zones", 1, "name", "Cor\nridor"), ("Zone 2", "name", "control")),
    (_set("zones", 1, "name", ""), ("Zone 2", "name", "empty")),
    (_set("zones", 1, "name", "!x"), ("Zone 2", "name", "begin")),
    (_set("zones", 2, "volume", 1e39), ("Zone 3", "volume", "single-precision")),
    (_set("zones", 2, "volume", 1e300), ("Zone 3", "volume", "single-precision")),
    (_set("paths", 0, "multiplier", float("inf")), ("Path 1", "multiplier", "finite")),
    (_set("paths", 0, "multiplier", float("nan")), ("Path 1", "multiplier", "finite")),
    (_set("paths", 0, "multiplier", "lots"), ("Path 1", "multiplier", "not a number")),
    (_set("paths", 1, "flags", 70000), ("Path 2", "flags", "0..65535")),
    (_set("paths", 1, "flags", -1), ("Path 2", "flags", "0..65535")),
    (_set("paths", 1, "flags", 2.5), ("Path 2", "flags", "not an integer")),
    (_set("run_control", 0, "af_iterations", 40000), ("RunControl", "af_iterations", "-32768..32767")),
    (_set("run_control", 0, "sim_path_flows", 2**31), ("RunControl", "sim_path_flows", "32-bit")),
    (_set("run_control", 0, "weather_file", "office.wth\nnull"), ("RunControl", "weather_file", "newline")),
    (_set("run_control", 0, "weather_file", "office.wth ! the weather"), ("RunControl", "weather_file", '"!"')),
    (_set("run_control", 0, "start_date", "Feb30"), ("RunControl", "start_date", "date")),
    (_set("run_control", 0, "time_step", "25:00:00"), ("RunControl", "time_step", "time")),
    (_header("description", "two\nlines"), ("header", "description", "newline")),
    (_header("description", "x" * 5000), ("header", "description", "at most 4094")),
    (_note("a note\r\nin two lines"), ("Note 1", "text", "carriage return")),
]


@pytest.mark.parametrize("change,names", REFUSED, ids=[" ".join(n[:2]) + " " + n[2] for _, n in REFUSED])
def test_a_value_the_engine_would_not_read_back_is_refused_before_the_file_is_touched(office, change, names):
    prj, before = office
    b = flowmir.Building.read(prj)
    change(b)
    for act in (b.write, b.check, b.run):
        with pytest.raises(ValueError) as e:
            act(prj)
        for word in names:
            assert word in str(e.value)
        assert isinstance(e.value, flowmir.ProjectError)
        assert prj.read_bytes() == before
        assert sorted(os.listdir(prj.parent)) == ["office.prj", "office.wth"]


@pytest.mark.parametrize("change", [
    _set("zones", 0, "name", "Z" * 31),
    _set("zones", 0, "name", "B\u00fcro"),
    _set("levels", 1, "name", "L" * 15),
    _set("zones", 2, "volume", 3.4028234663852886e38),
    _set("run_control", 0, "af_iterations", 32767),
    _set("paths", 1, "flags", 3.0),
    _header("description", "x" * 4094),
], ids=["zone name 31", "zone name Latin-1", "level name 15", "largest single", "short 32767", "integral float",
        "description 4094"])
def test_the_limits_themselves_are_written_and_read_back(office, change):
    prj, _ = office
    b = flowmir.Building.read(prj)
    change(b)
    b.write(prj)
    again = flowmir.Building.read(prj)
    assert again.text() == b.text()
    status, found = engine_findings(str(prj))
    assert found == []


def test_a_write_interrupted_or_killed_leaves_the_earlier_file(office, tmp_path):
    prj, before = office
    # Interrupted (Ctrl-C) while the file is written: the earlier file stays, nothing is left.
    code = """
import os, sys
sys.path.insert(0, %r)
import flowmir
b = flowmir.Building.read(%r)
b.description = "changed"
real = os.fsync
def stop(fd):
    raise KeyboardInterrupt
os.fsync = stop
try:
    b.write(%r)
except KeyboardInterrupt:
    print("interrupted")
os.fsync = real
def kill(src, dst):
    os.kill(os.getpid(), 9)
os.replace = kill
b.write(%r)
""" % (os.path.dirname(os.path.dirname(flowmir.__file__)), str(prj), str(prj), str(prj))
    proc = subprocess.run([sys.executable, "-c", code], capture_output=True, text=True)
    assert proc.stdout.strip() == "interrupted"
    assert proc.returncode == -signal.SIGKILL
    assert prj.read_bytes() == before
    # A kill leaves its temporary file, hidden and named after the project, never the project.
    left = sorted(set(os.listdir(tmp_path)) - {"office.prj", "office.wth"})
    assert len(left) == 1 and left[0].startswith(".office.prj.") and left[0].endswith(".part")


def test_write_keeps_the_files_permissions_and_writes_through_a_link(office, tmp_path):
    prj, _ = office
    os.chmod(prj, 0o640)
    link = tmp_path / "link.prj"
    os.symlink("office.prj", link)
    b = flowmir.Building.read(prj)
    b.description = "through the link"
    b.write(link)
    assert os.path.islink(link)
    assert flowmir.Building.read(prj).description == "through the link"
    assert os.stat(prj).st_mode & 0o777 == 0o640


# --- the reader's slips are the check's findings ---------------------------------------------

def _line(n, old, new):
    """A change of line n (from 1) of office.prj."""
    def change(lines):
        assert old in lines[n - 1]
        lines[n - 1] = lines[n - 1].replace(old, new, 1)
    return change


# (change of office.prj, the kinds of finding both report)
SLIPS = [
    (_line(17, "1 0 30 ", "1 0 030 "), ["octal"]),
    (_line(81, "1 3 0", "1 03 0"), []),                  # 03 is 3 either way
    (_line(82, "2 3 0", "2 010 0"), ["octal"]),
    (_line(88, "10 ! paths", "012 ! paths"), ["octal"]),
    (_line(26, "Jan01 00:00:00 Jan01", "Jan01 00:00:00 010"), ["octal"]),
    (_line(41, "Ground", "Ground floor"), ["leftover"]),
    (_line(84, "UpperOpen 0 0 0 0 0 0 0 0", "UpperOpen 0 0 0 0 0 0 0 0 x y"), ["leftover"]),
    (_line(84, "UpperOpen 0 0 0 0 0 0 0 0", "UpperOpen 0 0 0 0 0 0 0 0 ! a comment"), []),
    (_line(61, "0.65", "0.65 a b c d e f g h i j k l m n o p q r s t u v w x y z"), ["leftover"]),
    (_line(17, "0.75 0 50 0", "0.75 0 50 0 7"), ["leftover"]),
]


@pytest.mark.parametrize("change,kinds", SLIPS, ids=[str(i) for i in range(len(SLIPS))])
def test_the_reader_reports_the_slips_the_engine_reports(office, change, kinds):
    prj, before = office
    lines = before.decode("latin-1").split("\n")
    change(lines)
    prj.write_bytes("\n".join(lines).encode("latin-1"))
    _, engine = engine_findings(str(prj))
    engine = [(f["line"], f["field"], f["kind"], f["message"]) for f in engine if f["kind"] in ("octal", "leftover")]
    with warnings.catch_warnings(record=True) as heard:
        warnings.simplefilter("always")
        b = flowmir.Building.read(prj)
    mine = [(f["line"], f["field"], f["kind"], f["message"]) for f in b.findings]
    assert mine == engine
    assert [f[2] for f in mine] == kinds
    assert [str(w.message) for w in heard if issubclass(w.category, ProjectWarning)] == [
        "%s:%d:%d: %s: %s (%s)" % (str(prj), f["line"], f["field"], f["kind"], f["message"], f["place"])
        for f in b.findings]


def test_an_octal_value_is_said_and_written_as_the_engine_reads_it(office):
    prj, before = office
    prj.write_bytes(before.replace(b"1 0 30 1e-5", b"1 0 030 1e-5"))
    with pytest.warns(ProjectWarning, match="030 reads as the octal number 24, not 30"):
        b = flowmir.Building.read(prj)
    assert b.run_control.af_iterations == 24
    assert b.findings[0]["place"] == "Run Control line 15, value 3: af_iterations"


def test_a_decimal_comma_is_refused_with_its_line_as_a_run_refuses_it(tmp_path):
    b = flowmir.Building()
    ground = b.level("Ground")
    room = b.zone("Room", ground, 50)
    b.path(flowmir.OUTDOORS, room, elements.power_law("crack", 1e-4))
    day = b.day_schedule([("0:00:00", 1), ("7:00:00", 0.8), ("24:00:00", 1)], description="day")
    b.week_schedule("week", day)
    prj = tmp_path / "c.prj"
    b.write(prj)
    text = prj.read_text(encoding="latin-1")
    assert "7:00:00 0.8\n" in text
    prj.write_text(text.replace("7:00:00 0.8\n", "7:00:00 0,8\n"), encoding="latin-1")
    line = text[:text.index("7:00:00 0.8")].count("\n") + 1
    with pytest.raises(flowmir.ProjectError, match=r"c\.prj:%d: 1 value left over on the line, not read; field 3 "
                       r"follows a comma between digits: write decimals with a point" % line):
        flowmir.Building.read(prj)
    status, found = engine_findings(str(prj))
    assert status != 0 and [(f["line"], f["kind"]) for f in found][:1] == [(line, "leftover")]
    run = subprocess.run([flowmir.find("host"), "-q", "c.prj"], cwd=tmp_path, capture_output=True)
    assert run.returncode != 0


def test_words_on_a_day_schedules_first_line_are_the_editors_not_a_slip(tmp_path):
    b = flowmir.Building()
    day = b.day_schedule([("0:00:00", 1), ("24:00:00", 1)], description="day")
    b.week_schedule("week", day)
    ground = b.level("Ground")
    room = b.zone("Room", ground, 50)
    b.path(flowmir.OUTDOORS, room, elements.power_law("crack", 1e-4))
    prj = tmp_path / "d.prj"
    b.write(prj)
    text = prj.read_text(encoding="latin-1")
    prj.write_text(text.replace("\n1 2 0 0 0\n", "\n1 2 0 0 0 the editor's words\n"), encoding="latin-1")
    assert "the editor's words" in prj.read_text(encoding="latin-1")
    with warnings.catch_warnings():
        warnings.simplefilter("error")
        assert flowmir.Building.read(prj).findings == []
    assert engine_findings(str(prj))[1] == []


@pytest.mark.parametrize("kind,word,value", [
    ("R8", "inf", None), ("R8", "nan", None), ("R8", "1e999", None), ("R4", "1e39", None),
    ("R8", "0x10", 16.0), ("R4", "0x1p-2", 0.25), ("R8", "", 0.0),
])
def test_reals_convert_as_the_engine_converts_them(kind, word, value):
    if value is None:
        with pytest.raises(ValueError):
            flowmir.building.convert(kind, word)
    else:
        assert flowmir.building.convert(kind, word) == value


# --- names that are not ASCII ----------------------------------------------------------------

def test_a_latin1_name_is_the_same_in_the_file_describe_results_and_cosim(office, tmp_path):
    prj, _ = office
    b = flowmir.Building.read(prj)
    b.zones[0].name = "B\u00fcro"
    b.levels[0].name = "Erdgescho\u00df"
    shutil.copy(tmp_path / "office.wth", tmp_path / "Wetter \u00e4.wth")
    b.run_control.weather_file = "Wetter \u00e4.wth"
    b.write(prj)
    assert b"B\xfcro " in prj.read_bytes()
    assert flowmir.Building.read(prj).zones[0].name == "B\u00fcro"

    out = subprocess.run([flowmir.find("host"), "-q", "--describe", "office.prj"], cwd=tmp_path,
                         capture_output=True).stdout
    out.decode("ascii")  # valid JSON in any encoding that holds ASCII
    network = json.loads(out)
    assert network["zones"][0]["name"] == "B\u00fcro"
    assert network["zones"][0]["levelName"] == "Erdgescho\u00df"
    described = flowmir.describe(prj)
    assert described["zones"][0]["name"] == "B\u00fcro"
    assert described["run"]["weather"] == "Wetter \u00e4.wth"

    result = b.run()
    assert "B\u00fcro" in result.temperatures().columns
    assert any("B\u00fcro" in str(c) for c in result.wide("paths").columns.get_level_values("name"))

    with flowmir.CoSim(prj) as sim:
        assert sim.zone("B\u00fcro") == 1
        sim.set_zone_temperature("B\u00fcro", 296.15)
