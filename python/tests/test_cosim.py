"""flowmir.CoSim steps a building as a batch run would, takes inputs, names paths as the results
do, and a FATAL in the engine's child process comes back as an exception."""
import os
import signal
import subprocess
import sys

import pytest

import flowmir
from flowmir.cosim import CoSim, in_child


def test_stepped_without_changes_is_the_batch_run(examples, tmp_path):
    batch = flowmir.run(examples / "co2_office.prj", workdir=tmp_path / "batch")
    readings = {}
    with CoSim(examples / "co2_office.prj") as sim:
        assert sim.clock == (1, 28800) and not sim.done
        while not sim.done:
            sim.step()
            readings[sim.clock] = (sim.path_flows(1), sim.zone_mf("Meeting", "CO2"))
    assert sorted(readings) == [(1, 3600 * h) for h in range(9, 19)]
    stepped = flowmir.load(examples / "co2_office.prj")
    for table in ("paths", "concs"):
        assert stepped.wide(table).equals(batch.wide(table))
    c = batch.concentrations("CO2")["Meeting"]
    for (day, t), (flows, mf) in readings.items():
        assert mf == pytest.approx(c.loc["2001-01-01 %02d:00" % (t // 3600)], rel=1e-6)
        assert flows == pytest.approx((0.03, 0.0), rel=1e-6)


def test_inputs_reach_the_step(examples):
    with CoSim(examples / "co2_office.prj") as sim:
        sim.step()
        before = sim.zone_mf("Meeting", "CO2")
        sim.add_mass("Meeting", "CO2", 0.01)
        # The dose over the room's air mass: 45 m3 at its temperature and the ambient pressure.
        meeting = next(z for z in sim.network["zones"] if z["name"] == "Meeting")
        mass = meeting["volume"] * 101325.0 / (287.055 * meeting["temperature"])
        assert sim.zone_mf("Meeting", "CO2") - before == pytest.approx(0.01 / mass, rel=0.01)
        sim.step()
        assert sim.zone_mf("Meeting", "CO2") > before
        with pytest.raises(ValueError, match="ambient temperature refused"):
            sim.set_ambient(T=-5.0)
        with pytest.raises(KeyError):
            sim.zone("Attic")


def fatal_project(examples):
    """The CO2 office asking for steady contaminants with the short-time-step method: FATAL."""
    lines = (examples / "co2_office.prj").read_text().split("\n")
    for n in (18, 22):  # the contaminant simulation and transport method lines of the run control
        words = lines[n].split()
        words[0] = "1"
        lines[n] = " ".join(words)
    path = examples / "fatal.prj"
    path.write_text("\n".join(lines))
    return path


def steps(project):
    with CoSim(project) as sim:
        n = 0
        while not sim.done:
            sim.step()
            n += 1
        return n


def test_a_fatal_in_a_child_is_raised_here(examples):
    assert in_child(steps, str(examples / "co2_office.prj")) == 10
    with pytest.raises(flowmir.FlowmirError,
                       match="fatal.prj: FATAL Steady contaminant simulation requires the implicit transport solver$"):
        in_child(steps, str(fatal_project(examples)))


def broken_weather(examples):
    """The office with its weather file broken at noon of the first day: FATAL mid-run."""
    wth = examples / "office.wth"
    lines = wth.read_text().split("\n")
    at = next(i for i, l in enumerate(lines) if l.startswith("1/1 12:00:00"))
    lines[at] = "1/1 12:00:00 warm"
    wth.write_text("\n".join(lines))
    return examples / "office.prj"


def test_a_fatal_mid_run_raises_and_the_program_goes_on(examples):
    sim = CoSim(broken_weather(examples))
    steps = 0
    with pytest.raises(flowmir.FlowmirError, match=r"^office.prj: FATAL ") as caught:
        while not sim.done:
            sim.step()
            steps += 1
    # The first steps ran; the step that needed noon's weather ended the engine, not this process.
    assert 0 < steps < 24
    error = caught.value
    assert error.log_path == str(examples / "office.xlog") and os.path.exists(error.log_path)
    fatal = str(error).split(": ", 1)[1]
    log = open(error.log_path).read()
    assert fatal.startswith("FATAL") and fatal[len("FATAL "):].split()[0] in log
    # The co-simulation stays ended; ending it again is harmless.
    with pytest.raises(flowmir.FlowmirError):
        sim.step()
    sim.end()


@pytest.mark.parametrize("in_process", [False, True])
def test_paths_by_number_label_or_the_zones_they_join(examples, in_process):
    with CoSim(examples / "office.prj", in_process=in_process) as sim:
        sim.step()
        stair = next(p for p in sim.network["paths"] if p["nr"] == 7)
        ends = (stair["fromName"], stair["toName"])
        names = [7, "7", "P7", "P7 %s>%s" % ends, "%s>%s" % ends, "%s>%s" % ends[::-1], ends]
        assert {sim.path(n) for n in names} == {7}
        flows = {sim.path_flows(n) for n in names}
        assert len(flows) == 1 and flows.pop() != (0.0, 0.0)
        assert sim.zone(str(sim.zone("Corridor"))) == sim.zone("Corridor")
        for bad in ("Corridor>Attic", "P", "stair"):
            with pytest.raises(KeyError):
                sim.path(bad)


def test_set_up_failure_is_raised_from_the_child(examples):
    with pytest.raises(flowmir.FlowmirError, match="fatal.prj: FATAL Steady contaminant simulation requires") as e:
        CoSim(fatal_project(examples))
    assert e.value.log_path == str(examples / "fatal.xlog")


# --- a run cut short keeps the earlier results -------------------------------------------------

HOST = """\
import os, signal, sys
import flowmir
from flowmir.cosim import CoSim
project = sys.argv[1]
"""

# A host's body, whether it is killed after printing "stepped" (the signal), and the reason the
# log gives for abandoning the run (None: the run commits).
CUT_SHORT = {
    "exception": ("with CoSim(project) as sim:\n"
                  "    sim.step(); sim.step()\n"
                  "    raise RuntimeError('the host failed')\n",
                  None, "the host raised RuntimeError: the host failed"),
    "Ctrl-C": ("with CoSim(project) as sim:\n"
               "    sim.step(); sim.step()\n"
               "    os.kill(os.getpid(), signal.SIGINT)\n"
               "    sim.step()\n",
               None, "the host raised KeyboardInterrupt"),
    "end() before the end": ("sim = CoSim(project)\n"
                             "sim.step(); sim.step()\n"
                             "assert sim.end() is False\n",
                             None, "the host ended the run at day 1 02:00:00, before its end at day 2 24:00:00"),
    "SIGTERM": ("with CoSim(project) as sim:\n"
                "    sim.step(); sim.step()\n"
                "    print('stepped', flush=True)\n"
                "    sys.stdin.read()\n",
                signal.SIGTERM, "the host's link closed before it ended the run"),
    "SIGKILL": ("with CoSim(project) as sim:\n"
                "    sim.step(); sim.step()\n"
                "    print('stepped', flush=True)\n"
                "    sys.stdin.read()\n",
                signal.SIGKILL, "the host's link closed before it ended the run"),
    "a call interrupted": ("sim = CoSim(project)\n"
                           "sim.step()\n"
                           "class Interrupted:\n"
                           "    def __init__(self, conn): self.conn, self.armed = conn, True\n"
                           "    def send(self, message): self.conn.send(message)\n"
                           "    def recv(self):\n"
                           "        if self.armed:\n"
                           "            self.armed = False\n"
                           "            raise KeyboardInterrupt\n"
                           "        return self.conn.recv()\n"
                           "    def close(self): self.conn.close()\n"
                           "sim._engine._conn = Interrupted(sim._engine._conn)\n"
                           "try:\n"
                           "    sim.path_flows(1)\n"
                           "except KeyboardInterrupt:\n"
                           "    pass\n"
                           "for later in ('clock', 'time_step'):\n"
                           "    try:\n"
                           "        print(later, getattr(sim, later))\n"
                           "    except flowmir.FlowmirError as e:\n"
                           "        print(later, 'raised', e)\n"
                           "sim.end()\n",
                           None, "the host's link closed before it ended the run"),
    "exception, in process": ("with CoSim(project, in_process=True) as sim:\n"
                              "    sim.step(); sim.step()\n"
                              "    raise RuntimeError('the host failed')\n",
                              None, "the host raised RuntimeError: the host failed"),
    "end() before the end, in process": ("sim = CoSim(project, in_process=True)\n"
                                         "sim.step(); sim.step()\n"
                                         "assert sim.end() is False\n",
                                         None, "the host ended the run at day 1 02:00:00, before its end at day 2 "
                                               "24:00:00"),
    "stepped to the end": ("with CoSim(project) as sim:\n"
                           "    while not sim.done:\n"
                           "        sim.step()\n",
                           None, None),
    "end(keep=True)": ("sim = CoSim(project)\n"
                       "sim.step(); sim.step()\n"
                       "assert sim.end(keep=True) is True\n",
                       None, None),
}


def results_of(folder):
    """Every file of the folder but the log and the inputs: name -> bytes."""
    return {p.name: p.read_bytes() for p in sorted(folder.iterdir())
            if p.is_file() and p.suffix not in (".xlog", ".prj", ".wth", ".ctm", ".wpc", ".py")}


@pytest.mark.parametrize("case", list(CUT_SHORT))
def test_only_a_completed_run_replaces_the_earlier_results(examples, case):
    body, kill, why = CUT_SHORT[case]
    project = examples / "office.prj"
    # The earlier run: complete, and not what this run would write.
    flowmir.run(project, changes=["element:exhaust.flow=0.05"])
    before = results_of(examples)
    assert "office.sim" in before
    script = examples / "host.py"
    script.write_text(HOST + body)
    # The engine's child holds the pipes too: their end is the end of both processes.
    proc = subprocess.Popen([sys.executable, str(script), str(project)], stdin=subprocess.PIPE,
                            stdout=subprocess.PIPE, stderr=subprocess.PIPE, text=True)
    try:
        if kill:
            assert proc.stdout.readline() == "stepped\n"
            proc.send_signal(kill)
        out, err = proc.communicate(timeout=600)
    finally:
        if proc.poll() is None:
            proc.kill()
    after = results_of(examples)
    log = (examples / "office.xlog").read_text()
    assert not [name for name in os.listdir(examples) if name.endswith(".part")]
    if why is None:
        assert proc.returncode == 0, err
        assert after["office.sim"] != before["office.sim"]
        assert "Simulation completed successfully." in log
    else:
        assert after == before
        if case.startswith("exception"):
            assert proc.returncode == 1 and "RuntimeError: the host failed" in err
        assert "Co-simulation abandoned at " in log and why in log, log
        assert "Simulation abandoned." in log
    if case == "a call interrupted":
        # Never the answer to another call: each later call raises.
        assert [line.split()[:2] for line in out.splitlines()] == [["clock", "raised"], ["time_step", "raised"]]
        assert "path_flows was interrupted" in out
    if case == "end() before the end":
        assert "results discarded, earlier results kept (end(keep=True) keeps a partial run)" in err


# --- values no one can mean, names misspelt ----------------------------------------------------

REFUSED = [
    (lambda sim: sim.set_zone_temperature("Meeting", 21), ValueError,
     r"^zone 3 temperature refused: 21 K: is this degrees Celsius\? temperatures are in kelvin"),
    (lambda sim: sim.set_zone_temperature("Meeting", 1e-300), ValueError, r"temperatures are in kelvin"),
    (lambda sim: sim.set_zone_temperature("Meeting", 1e300), ValueError, r"1e\+300 K is outside 100 to 1000 K"),
    (lambda sim: sim.set_ambient(T=20.0), ValueError, r"^ambient temperature refused: 20 K: is this degrees Celsius"),
    (lambda sim: sim.set_ambient(P=101.325), ValueError, r"101.325 Pa: is this kilopascals\? pressures are in pascals"),
    (lambda sim: sim.set_zone_temperature(9, 293.15), ValueError,
     r"^zone 9 temperature refused: no such zone \(fmiSetZoneTemperature code 1\)$"),
    (lambda sim: sim.set_control(1, 1.0), ValueError, r"no such input control node"),
    (lambda sim: sim.path_flows(99), ValueError, r"^path 99 flows refused: no such path"),
    (lambda sim: sim.set_ambient(wind_direction=400.0), ValueError, r"not a direction from 0 to 360 degrees"),
    (lambda sim: sim.add_mass("Meeting", "C02", 0.01), KeyError, r"no species 'C02'; did you mean 'CO2'\?"),
    (lambda sim: sim.zone_mf("Meting"), KeyError, r"no zone 'Meting'; did you mean 'Meeting'\?"),
]


@pytest.mark.parametrize("in_process", [False, True])
def test_values_no_one_can_mean_are_refused_saying_why(examples, in_process):
    with CoSim(examples / "co2_office.prj", in_process=in_process) as sim:
        sim.step()
        before = sim.path_flows(1)
        for call, kind, message in REFUSED:
            with pytest.raises(kind, match=message):
                call(sim)
        # Nothing refused reached the run.
        sim.step(advance=False)
        assert sim.path_flows(1) == before
        while not sim.done:
            sim.step()


def test_a_value_the_host_sets_holds_over_the_weather_file(examples):
    """office.prj reads its weather from office.wth: the ambient temperature the host set is
    the one every later step solves with and records; what it did not set follows the file."""
    with CoSim(examples / "office.prj") as sim:
        start = sim.path_flows(1)
        sim.set_ambient(T=250.0)
        sim.step()
        flows = [sim.path_flows(1)]
        while not sim.done:
            sim.step()
            flows.append(sim.path_flows(1))
    ambient = flowmir.load(examples / "office.prj").ambient()
    # The first record is the starting state, solved with the weather's temperature.
    assert ambient["Ta_K"].iloc[0] != 250.0
    assert set(ambient["Ta_K"].iloc[1:]) == {250.0}
    assert ambient["Pb_Pa"].nunique() > 1
    assert flows[0] != start


def test_a_fatal_in_process_says_why_on_standard_error(examples):
    project = broken_weather(examples)
    script = examples / "host.py"
    script.write_text(HOST + "print('before', flush=False)\n"
                             "with CoSim(project, in_process=True) as sim:\n"
                             "    while not sim.done:\n"
                             "        sim.step()\n")
    proc = subprocess.run([sys.executable, str(script), str(project)], capture_output=True, text=True)
    assert proc.returncode == 2
    assert proc.stdout == "before\n"
    lines = proc.stderr.splitlines()
    assert lines[0].startswith("office.prj: FATAL "), proc.stderr
    assert lines[1] == "  log: %s" % (examples / "office.xlog")


def test_a_steady_run_is_done_once_set_up(tmp_path):
    """Stepping a steady run does nothing: it is done at once, and ending it keeps its results."""
    text = open(os.path.join(os.path.dirname(__file__), "..", "..", "tests", "projects", "sum_series.prj")).read()
    steady = text.replace("\n1 0 30 1e-9 1e-5 0.75 0 50 0\n", "\n0 0 30 1e-9 1e-5 0.75 0 50 0\n", 1)
    assert steady != text
    (tmp_path / "p.prj").write_text(steady)
    sim = CoSim(tmp_path / "p.prj")
    assert sim.done
    assert sim.end() is True
    assert (tmp_path / "p.sim").exists()
    assert "Simulation completed successfully." in (tmp_path / "p.xlog").read_text()
