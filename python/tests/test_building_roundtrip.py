"""Every example and test project, read by Building.read and written back by Building.write, is
the same file byte for byte; written anew (every record formatted by the writer) it runs with the
engine to the same files, byte for byte, as the original. A change rewrites only what it touches."""
import concurrent.futures
import copy
import difflib
import hashlib
import os
import re
import shutil
import subprocess
import warnings

import pytest

import flowmir
from conftest import EXAMPLES, SOURCE as SOURCE_DIR, TEST_PROJECTS

FOLDERS = [EXAMPLES, TEST_PROJECTS]
# CFD reports time their solver.
SOLVER_TIME = re.compile(rb"Time:[0-9.]+\(minutes\)")
# chk_faults.prj holds the slips of the strict check on purpose (a decimal comma stops its runs).
PROJECTS = sorted((folder, name) for folder in FOLDERS for name in os.listdir(folder)
                  if name.endswith(".prj") and name != "chk_faults.prj")


def run_in(folder, name, text, scratch):
    """Runs the project (its text given) with the folder's inputs in scratch; digests of what
    the run leaves, the log apart (it echoes the project). Reports name the project's full path:
    both runs use the same folder, one after the other."""
    shutil.rmtree(scratch, ignore_errors=True)
    os.makedirs(scratch)
    inputs = set()
    for entry in os.listdir(folder):
        if os.path.isfile(os.path.join(folder, entry)):
            shutil.copy2(os.path.join(folder, entry), scratch)
            inputs.add(entry)
    with open(os.path.join(scratch, name), "w", encoding="latin-1", newline="\n") as f:
        f.write(text)
    proc = subprocess.run([flowmir.find("host"), "-q", name], cwd=scratch, stdin=subprocess.DEVNULL,
                          capture_output=True, timeout=300)
    out = {}
    for entry in sorted(set(os.listdir(scratch)) - inputs):
        p = os.path.join(scratch, entry)
        if os.path.isfile(p) and not entry.endswith(".xlog"):
            with open(p, "rb") as f:
                out[entry] = hashlib.sha256(SOLVER_TIME.sub(b"Time:", f.read())).hexdigest()
    return proc.returncode, out


def test_every_project_round_trips_to_the_same_results(tmp_path):
    def one(case):
        folder, name = case
        with open(os.path.join(folder, name), encoding="latin-1") as f:
            original = f.read()
        # Written anew: the run checks the writer's own text against the engine's reader.
        written = flowmir.Building.read(os.path.join(folder, name)).text(verbatim=False)
        scratch = tmp_path / os.path.basename(folder) / name
        a = run_in(folder, name, original, str(scratch))
        b = run_in(folder, name, written, str(scratch))
        return name, a, b

    with concurrent.futures.ThreadPoolExecutor(2) as pool:
        results = list(pool.map(one, PROJECTS))
    assert len(results) >= 49
    files = 0
    for name, a, b in results:
        assert a[0] == b[0], "%s: exit status %s, rewritten %s" % (name, a[0], b[0])
        assert a[1].keys() == b[1].keys(), name
        for entry in a[1]:
            assert a[1][entry] == b[1][entry], "%s: %s differs" % (name, entry)
        files += len(a[1])
    assert files > 100


# Projects the engine refuses to read (kept for its error tests), with what it says of them.
REFUSED = {"chk_faults.prj": "field 2 follows a comma between digits: write decimals with a point"}
EVERY = sorted((folder, name) for folder in FOLDERS for name in os.listdir(folder) if name.endswith(".prj"))


def read(path):
    with warnings.catch_warnings():
        warnings.simplefilter("ignore", flowmir.ProjectWarning)  # the slips some fixtures hold
        return flowmir.Building.read(path)


def source(path):
    with open(path, "rb") as f:
        return f.read().decode("latin-1")


@pytest.mark.parametrize("folder,name", EVERY, ids=[name for _, name in EVERY])
def test_every_project_is_written_back_byte_identical(folder, name, tmp_path):
    path = os.path.join(folder, name)
    if name in REFUSED:
        with pytest.raises(flowmir.ProjectError, match=REFUSED[name]):
            flowmir.Building.read(path)
        return
    written = read(path).write(tmp_path / name)
    with open(written, "rb") as a, open(path, "rb") as b:
        assert a.read() == b.read()


def test_a_copy_of_a_building_read_is_written_back_the_same_and_apart():
    path = os.path.join(TEST_PROJECTS, "prj_elements.prj")
    b = read(path)
    twin = copy.deepcopy(b)
    assert twin.text() == source(path)
    twin.zones[0].volume = 7.0
    assert b.text() == source(path) and twin.text() != source(path)


def changed_lines(before, after):
    """The lines of a unified diff without context: "-old" and "+new"."""
    return [line.rstrip("\n") for line in difflib.unified_diff(before.splitlines(True), after.splitlines(True), n=0)
            if line[:1] in "-+" and line[:3] not in ("---", "+++")]


def with_comment(text):
    return text.replace("\n1 3 0 0 0 1 0 60 293.15", "\n! the only room\n1  3 0 0 0 1 0 60.0 293.15")


def blank_weather(text):
    return text.replace("null\n", "\n! no weather file above\n", 1)


def set_weather(b):
    b.run_control.weather_file = "cold.wth"


def set_volume(b):
    b.zones[0].volume = 75.0


def set_corridor(b):
    b.named("zones", "Corridor").temperature = 300.0


def set_iterations(b):
    b.run_control.af_iterations = 40


def set_wpc_option(b):
    b.run_control.wpc_option = 1


def rename_crack(b):
    b.named("elements", "wallcrack").name = "crack"


def add_note(b):
    b.notes.append(flowmir.building.Note(text="second"))


# (project, an edit of its text before reading or None, the change, the lines of the diff)
ONE_CHANGE = [
    ("examples/office.prj", None, set_corridor,
     ["-2 3 0 0 0 1 0 45 293.15 0 Corridor 0 0 0 0 0 0 0 0",
      "+2 3 0 0 0 1 0 45 300 0 Corridor 0 0 0 0 0 0 0 0"]),
    # The run control's other lines keep their comments and spelling (00:00:00, 12/31).
    ("tests/projects/prj_elements.prj", None, set_iterations,
     ["-0 1 30 1e-05 1e-05 0.75 0 50 0", "+0 1 40 1e-05 1e-05 0.75 0 50 0"]),
    # Values the engine ignores are written back as read (the dates 1/1 and 12/31, the editor's
    # icon 9), the changed line in the writer's spelling (0:00:00).
    ("tests/projects/prj_elements.prj", None, set_wpc_option,
     ["-0 0 00:00:00 1/1 12/31 0 0 0", "+0 0 0:00:00 1/1 12/31 0 0 1"]),
    # A record is written anew whole: its data line too, in the writer's spelling.
    ("examples/office.prj", None, rename_crack,
     ["-1 9 plr_crack wallcrack", "+1 9 plr_crack crack", "- 2.0e-6 0.0012 0.65", "+2e-06 0.0012 0.65"]),
    # A comment before a changed record stays; the record is written in the writer's spelling.
    ("tests/projects/prj_minimal.prj", with_comment, set_volume,
     ["-1  3 0 0 0 1 0 60.0 293.15 0 Room 0 0 0 0 0 0 0 0",
      "+1 3 0 0 0 1 0 75 293.15 0 Room 0 0 0 0 0 0 0 0"]),
    # A blank line where a whole line is read is the value, not a blank before it.
    ("tests/projects/prj_minimal.prj", blank_weather, set_weather, ["-", "+cold.wth"]),
    ("tests/projects/prj_minimal.prj", None, add_note,
     ["-1 ! notes", "+2 ! notes", "+2 0 second"]),
]


@pytest.mark.parametrize("project,edit,change,expected", ONE_CHANGE, ids=[c[2].__name__ for c in ONE_CHANGE])
def test_a_change_rewrites_only_the_lines_of_its_record(project, edit, change, expected, tmp_path):
    text = source(os.path.join(SOURCE_DIR, project))
    if edit:
        text = edit(text)
    path = tmp_path / os.path.basename(project)
    path.write_bytes(text.encode("latin-1"))
    b = read(path)
    change(b)
    assert changed_lines(text, b.text()) == expected


def drop_first_path(b):
    del b.paths[0]


def drop_last_path(b):
    del b.paths[-1]


def zone_first(b):
    b.zones.insert(0, flowmir.building.Zone(name="Lobby", level=b.levels[0], volume=30.0))


def element_first(b):
    b.elements.insert(0, flowmir.elements.orifice("grille", 0.01))


# The lines of office.prj (from 1) a change rewrites: the zones are lines 80 to 84 (the count
# and four zones), the paths 88 to 98 (the count and ten paths), the elements 58 to 70 (the count and four
# elements of three lines, their descriptions 60, 63, 66 and 69 alike when written anew).
RENUMBERED = [
    (drop_first_path, set(range(88, 99))),     # every later path is renumbered
    (drop_last_path, {88, 98}),                 # the count and the path: the others stay as read
    (zone_first, set(range(80, 85)) | set(range(89, 99))),  # every path names a zone by number
    (element_first, {58, 59, 61, 62, 64, 65, 67, 68, 70} | set(range(89, 99))),
]


@pytest.mark.parametrize("change,lines", RENUMBERED, ids=[c[0].__name__ for c in RENUMBERED])
def test_records_renumbered_are_written_anew(change, lines, tmp_path):
    text = source(os.path.join(EXAMPLES, "office.prj"))
    b = read(os.path.join(EXAMPLES, "office.prj"))
    change(b)
    written = b.text()
    touched = set()
    for tag, i1, i2, _, _ in difflib.SequenceMatcher(None, text.splitlines(), written.splitlines()).get_opcodes():
        if tag in ("replace", "delete"):
            touched |= set(range(i1 + 1, i2 + 1))
    assert touched == lines
    # and the file says what the building holds: read back, it is written anew the same
    path = tmp_path / "office.prj"
    path.write_bytes(written.encode("latin-1"))
    assert read(path).text(verbatim=False) == b.text(verbatim=False)
