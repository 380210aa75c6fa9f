"""flowmir.CoSim steps a building as a batch run would, takes inputs, names paths as the results
do, and a FATAL in the engine's child process comes back as an exception."""
import os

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
