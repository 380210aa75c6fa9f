"""A CFD zone from Python: the case written from metres, its fields and monitor read back."""
import os
import re
import shutil
import subprocess

import numpy as np
import pytest

import flowmir
from flowmir import cfdfield
from flowmir.cfdcase import CfdCase, CfdCaseError

from conftest import SOURCE, TEST_PROJECTS

OUTDOORS = 6.08e-4  # kg/kg of CO2, 400 ppm


def floor_case():
    """The meeting room of tests/projects/cpl_floor_Meeting.CFD, from metres."""
    case = CfdCase((6, 4, 3), cells=(6, 4, 3), title="Coupled meeting room")
    case.inlet("Supply", "ceiling", (1, 3), (1, 3))
    case.outlet("Return", "west", (1, 3), (0, 1))
    case.outlet("Door", "east", (0, 2), (0, 2), type="pressure", coefficient=0.002)
    case.block("Person 1", (3, 4), (1, 2), (0, 1))
    case.monitor = (2.5, 1.5, 1.5)
    return case


def floor_run(folder, case=None):
    """Runs the floor with the hand-written case or with a builder's; returns the project."""
    os.makedirs(folder, exist_ok=True)
    prj = os.path.join(folder, "floor.prj")
    shutil.copy(os.path.join(TEST_PROJECTS, "cpl_floor.prj"), prj)
    if case is None:
        shutil.copy(os.path.join(TEST_PROJECTS, "cpl_floor_Meeting.CFD"), os.path.join(folder, "floor_Meeting.CFD"))
    else:
        case.write(prj, "Meeting")
    return prj


def test_builder_writes_the_hand_written_room(tmp_path):
    case = floor_case()
    by_hand = floor_run(str(tmp_path / "hand"))
    built = floor_run(str(tmp_path / "built"), case)
    assert os.path.basename(case.path(built, "Meeting")) == "floor_Meeting.CFD"
    check = subprocess.run([flowmir.find("host"), "-q", "--check", "floor"], cwd=os.path.dirname(built),
                           capture_output=True, text=True)
    assert check.returncode == 0, check.stdout + check.stderr
    a, b = flowmir.run(by_hand), flowmir.run(built)
    np.testing.assert_array_equal(b.concentrations("CO2").values, a.concentrations("CO2").values)
    np.testing.assert_array_equal(b.flows().values, a.flows().values)
    assert a.concentrations("CO2")["Meeting"].iloc[-1] > 1.5 * OUTDOORS
    with open(by_hand[:-4] + "_Meeting.mon") as x, open(built[:-4] + "_Meeting.mon") as y:
        assert x.read() == y.read()


def test_annotated_example_reads_as_the_fixture(tmp_path):
    with open(os.path.join(SOURCE, "docs", "cfd-case-file.md")) as f:
        doc = f.read()
    example = re.search(r"## An annotated example\n.*?```\n(.*?)```", doc, re.S).group(1)
    by_hand = floor_run(str(tmp_path / "hand"))
    documented = floor_run(str(tmp_path / "doc"))
    with open(documented[:-4] + "_Meeting.CFD", "w") as f:
        f.write(example)
    a, b = flowmir.run(by_hand), flowmir.run(documented)
    np.testing.assert_array_equal(b.concentrations("CO2").values, a.concentrations("CO2").values)
    with open(by_hand[:-4] + "_Meeting.mon") as x, open(documented[:-4] + "_Meeting.mon") as y:
        assert x.read() == y.read()


def test_grid_from_break_points_and_spacing():
    case = CfdCase((6, 4, 3), cells=(6, 4, 3))
    w = case.axis("x", breaks=[0, 1, 5, 6], spacing=[0.25, 0.5, 0.2])
    assert w == pytest.approx([0.25] * 4 + [0.5] * 8 + [0.2] * 5)
    assert case.cell_counts == (17, 4, 3)
    assert case.cell_range("x", 1.0, 2.0) == (5, 6)
    assert case.cell_at((5.9, 0.1, 2.99)) == (17, 1, 3)
    text = case.text()
    assert "\n17,4,3\n" in text
    assert "\n0.25 0.25 0.25 0.25 0.5 0.5 0.5 0.5\n0.5 0.5 0.5 0.5 0.2 0.2 0.2 0.2\n0.2\n" in text


@pytest.mark.parametrize("place, message", [
    # A corner cell of the ceiling is one cell thick at the west wall too, which comes first.
    (lambda c: c.inlet("Grille", "ceiling", (0, 1), (1, 3)), "at the west wall, which the engine takes first"),
    (lambda c: c.outlet("Grille", "north", (5, 7), (0, 1)), "outside the room"),
    (lambda c: c.inlet("Grille", "roof", (0, 1), (0, 1)), "the wall is one of"),
    (lambda c: c.inlet("Grille", "floor", (1, 1.2), (1, 2)), "covers no cell"),
    (lambda c: c.inlet("A name longer than 15", "floor", (1, 2), (1, 2)), "1 to 15 characters"),
    (lambda c: c.outlet("Return", "floor", (1, 2), (1, 2)), "a second opening named Return"),
])
def test_builder_refuses_what_the_engine_would_misread(place, message):
    case = floor_case()
    with pytest.raises(CfdCaseError, match=message):
        place(case)


def test_openings_tied_to_the_projects_paths(tmp_path):
    prj = str(tmp_path / "floor.prj")
    shutil.copy(os.path.join(TEST_PROJECTS, "cpl_floor.prj"), prj)
    assert floor_case().check_paths(prj, "Meeting") == []
    case = CfdCase((6, 4, 3), cells=(6, 4, 3))
    case.inlet("Suply", "ceiling", (1, 3), (1, 3))
    case.outlet("Return", "west", (1, 3), (0, 1))
    assert case.check_paths(prj, "Meeting") == [
        "the CFD key Supply of path 1 names no opening of the case (nearest: Suply)",
        "the CFD key Door of path 8 names no opening of the case",
        "opening Suply is the CFD key of no path into zone Meeting (nearest: Supply)"]
    assert case.check_paths(prj, "Office")[0] == "zone Office is not flagged for CFD (zone flag 32)"
    with pytest.raises(CfdCaseError, match="the CFD key Supply of path 1"):
        case.write(prj, "Meeting")
    assert not os.path.exists(str(tmp_path / "floor_Meeting.CFD"))
    case.write(prj, "Meeting", check=False)
    assert os.path.exists(str(tmp_path / "floor_Meeting.CFD"))


def write_small_dat(path):
    """A field file of 3 x 2 x 2 cells of 1 m (x, y) by 0.5 m (z), two outputs and a
    contaminant-only one: C1 = 1 + x + 10 y + 100 z, then doubled."""
    x = [0, 0.5, 1.5, 2.5, 3]
    y = [0, 0.5, 1.5, 2]
    z = [0, 0.25, 0.75, 1]
    lines = ['TITLE="Small"', 'VARIABLES = "X","Y","Z","BLANK","OBJECTS","T","P","VIS",', '"U","V","W","VTT","C1"',
             'CUSTOMLABELS "In","Out",']
    for n, scale in ((1, 1.0), (2, 1.0)):
        lines.append('ZONE T="Time 0%d:00:00", I=  5, J=  4, K=  4, F=POINT' % n)
        for k in range(4):
            for j in range(4):
                for i in range(5):
                    inner = 0 < i < 4 and 0 < j < 3 and 0 < k < 3
                    blank = "%15d" % (1 if (i, j, k) == (3, 2, 2) else 0) if inner else "0 "
                    lines += ["%15.6e %15.6e %15.6e" % (x[i], y[j], z[k]), blank, "%15d" % 0,
                              "%15.6e %15.6e %15.6e %15.6e" % (20 + n, 5.0, 1e-5, 0.1 * i),
                              "%15.6e %15.6e %15.6e" % (0.2 * j, 0.3 * k, 0.0),
                              " %15.6e" % (scale * (1 + x[i] + 10 * y[j] + 100 * z[k]))]
    lines.append('ZONE T="Time 02:00:00", I=  5, J=  4, K=  4, F=POINT, VARSHARELIST = ([1-12]=2)')
    for k in range(4):
        for j in range(4):
            for i in range(5):
                lines.append(" %15.6e" % (2 * (1 + x[i] + 10 * y[j] + 100 * z[k])))
    path.write_text("\n".join(lines) + "\n")
    return str(path)


def test_fields_read_on_the_cell_centres(tmp_path):
    f = cfdfield.read_dat(write_small_dat(tmp_path / "small.dat"))
    assert f.times == ["01:00:00", "02:00:00", "02:00:00"]
    assert f.shape == (3, 2, 2)
    assert f.labels == ["In", "Out"]
    np.testing.assert_allclose(f.centres[2], [0.25, 0.75])
    c = f.cells("C1")  # the contaminant-only output, doubled
    assert c[2, 1, 0] == pytest.approx(2 * (1 + 2.5 + 15 + 25))
    assert f.cells("T")[0, 0, 0] == pytest.approx(22.0)  # shared with the second output
    assert f.cells("T", 0)[0, 0, 0] == pytest.approx(21.0)
    assert f.cells("U", "01:00:00")[1, 0, 0] == pytest.approx(0.2)
    assert not f.air()[2, 1, 1] and f.air().sum() == 11
    # The mean over the air, the block's cell left out: cells of equal volume.
    air = np.ones((3, 2, 2), bool)
    air[2, 1, 1] = False
    assert f.mean("C1") == pytest.approx(c[air].mean())
    frame = f.frame(0)
    assert len(frame) == 12
    row = frame[(frame.i == 2) & (frame.j == 1) & (frame.k == 2)].iloc[0]
    assert (row.x, row.y, row.z, row.C1) == pytest.approx((1.5, 0.5, 0.75, 1 + 1.5 + 5 + 75))


def test_plane_and_probes_between_cell_centres(tmp_path):
    f = cfdfield.read_dat(write_small_dat(tmp_path / "small.dat"))
    a, b, p = f.plane("C1", z=0.6, time=0)
    np.testing.assert_allclose(a, [0.5, 1.5, 2.5])
    np.testing.assert_allclose(b, [0.5, 1.5])
    assert p[1, 0] == pytest.approx(1 + 1.5 + 5 + 60)  # linear in z between 0.25 and 0.75
    _, _, p = f.plane("C1", x=2.9, time=0)  # beyond the last centre: its value
    assert p[1, 1] == pytest.approx(1 + 2.5 + 15 + 75)
    v = f.probe("C1", [(1.0, 1.0, 0.5), (0.5, 0.5, 0.25), (0.0, 2.0, 1.0)], time=0)
    np.testing.assert_allclose(v, [1 + 1 + 10 + 50, 1 + 0.5 + 5 + 25, 1 + 0.5 + 15 + 75], rtol=1e-6)
    with pytest.raises(ValueError, match="one of x="):
        f.plane("C1", x=1, z=1)


def test_plane_plot_and_vtk_export(tmp_path):
    import matplotlib
    matplotlib.use("Agg")
    f = cfdfield.read_dat(write_small_dat(tmp_path / "small.dat"))
    ax = f.plot_plane("C1", z=0.5)
    assert ax.get_xlabel() == "x (m)" and ax.get_ylabel() == "y (m)"
    assert ax.collections[0].get_array().size == 6
    path = f.to_vtk(str(tmp_path / "small.vtk"), time=0)
    lines = open(path).read().splitlines()
    assert lines[3:5] == ["DATASET RECTILINEAR_GRID", "DIMENSIONS 4 3 3"]
    assert lines[lines.index("X_COORDINATES 4 double") + 1] == "0 1 2 3"
    assert lines[lines.index("Z_COORDINATES 3 double") + 1] == "0 0.5 1"
    assert "CELL_DATA 12" in lines
    c1 = lines.index("SCALARS C1 double 1") + 2
    # x fastest: the second value is cell (2, 1, 1).
    assert float(lines[c1 + 1]) == pytest.approx(1 + 1.5 + 5 + 25)
    vec = lines.index("VECTORS velocity double") + 1
    assert [float(v) for v in lines[vec + 1].split()] == pytest.approx([0.2, 0.2, 0.3])


def test_monitor_in_ppm_by_volume(tmp_path):
    p = tmp_path / "m.mon"
    p.write_text("\t**********STEADY RESULTS AT MONITORING POINT**********\n\n"
                 "At Monitoring Point: I=4,J=3,K=3,\n"
                 "Time\tU(m/s)\tV(m/s)\tW(m/s)\tVel(m/s)\tP(Pa)\tC1(PPM)\t\n"
                 "12:00:00\t0.1\t0\t0\t0.1\t2.5\t\n"
                 "12:00:00\t0.1\t0\t0\t0.1\t2.5\t6.080000e+02\t")
    m = cfdfield.read_monitor(str(p), species={"C1": ("CO2", 44.01)})
    assert list(m["Time"]) == ["12:00:00", "12:00:00"]
    assert np.isnan(m["C1(PPM)"][0])
    assert m["C1(PPM)"][1] == 608.0
    assert m["CO2 (ppm)"][1] == pytest.approx(608.0 * 28.97 / 44.01)  # 400.2


def test_steady_fields_hold_the_rooms_contaminant(tmp_path):
    prj = floor_run(str(tmp_path), floor_case())
    result = flowmir.run(prj)
    f = cfdfield.read_dat(prj[:-4] + "_Meeting.dat")
    mean = f.mean("C1")
    room = result.concentrations("CO2")["Meeting"].iloc[-1]
    assert mean > 1.5 * OUTDOORS
    assert mean == pytest.approx(room, rel=0.02)
    m = cfdfield.read_monitor(prj[:-4] + "_Meeting.mon", species={"C1": ("CO2", 44.01)})
    probe = f.probe("C1", [floor_case().monitor])[0]
    assert m["C1(PPM)"].iloc[-1] == pytest.approx(probe * 1e6, rel=1e-5)


def test_chosen_variables_and_last_output_read_back(tmp_path):
    full = floor_run(str(tmp_path / "full"), floor_case())
    flowmir.run(full)
    case = floor_case()
    case.fields, case.field_times = ["U", "V", "W", "C1"], "last"
    assert case.text().endswith("\n0.71\n! field file\nFIELDS U,V,W,C1\nFIELDTIMES LAST\n")
    small = floor_run(str(tmp_path / "small"), case)
    flowmir.run(small)
    a = cfdfield.read_dat(full[:-4] + "_Meeting.dat")
    b = cfdfield.read_dat(small[:-4] + "_Meeting.dat")
    assert b.variables == ["X", "Y", "Z", "U", "V", "W", "C1"]
    assert len(b.times) == 2 and len(a.times) > 2
    np.testing.assert_array_equal(b.cells("C1"), a.cells("C1"))
    np.testing.assert_array_equal(b.cells("U"), a.cells("U"))
    assert b.air().all()  # without BLANK every cell counts


def test_coupling_worked_example_runs(tmp_path, monkeypatch, capsys):
    import matplotlib
    matplotlib.use("Agg")
    with open(os.path.join(SOURCE, "docs", "cfd-coupling.md")) as f:
        doc = f.read()
    code = re.search(r"## A worked example\n.*?```python\n(.*?)```", doc, re.S).group(1)
    shutil.copy(os.path.join(TEST_PROJECTS, "cpl_floor.prj"), str(tmp_path / "cpl_floor.prj"))
    monkeypatch.chdir(tmp_path)
    scope = {}
    exec(compile(code, "cfd-coupling.md", "exec"), scope)
    assert capsys.readouterr().out == "[]\n"  # the check found nothing
    room = scope["result"].concentrations("CO2")["Meeting"].iloc[-1]
    assert scope["fields"].mean("C1") == pytest.approx(room, rel=0.02)
    assert os.path.getsize("meeting.vtk") > 0


@pytest.mark.parametrize("mode", [2, 3])
def test_room_temperature_is_the_fields_mean(tmp_path, mode):
    """With the energy equation on, the CFD room's temperature in the results is the field's
    volume mean; in mode 2 the network's airflow never sees it."""
    runs = {}
    for energy in (False, True):
        case = floor_case()
        case.energy = energy
        case.blocks[0]["heat"] = 600.0  # six people, W
        prj = floor_run(str(tmp_path / ("on" if energy else "off")), case)
        with open(prj) as f:
            text = f.read()
        with open(prj, "w") as f:
            f.write(text.replace("\n3 0.01 0 0 20 1 0 0 0 0\n", "\n%d 0.01 0 0 20 1 0 0 0 0\n" % mode, 1))
        b = flowmir.Building.read(prj)
        b.run_control.sql_node_flows = 1
        b.write(prj)
        runs[energy] = (prj, flowmir.run(prj))
    prj, result = runs[True]
    f = cfdfield.read_dat(prj[:-4] + "_Meeting.dat")
    mean = f.mean("T") + 273.0  # the field file's temperatures are the case's degrees
    room = result.temperatures()["Meeting"].iloc[-1]
    assert mean > 293.15 + 0.5  # the people warm the room
    assert room == pytest.approx(mean, abs=0.1)
    db = flowmir.load(prj, source="database")
    assert db.temperatures()["Meeting"].iloc[-1] == pytest.approx(mean, abs=0.1)
    assert runs[False][1].temperatures()["Meeting"].iloc[-1] == pytest.approx(293.15, abs=1e-3)
    if mode == 2:
        np.testing.assert_allclose(result.flows().iloc[-1], runs[False][1].flows().iloc[-1], rtol=1e-6)
