"""Stepping a building from Python through the engine's co-simulation interface.

    with flowmir.CoSim("office.prj") as sim:
        while not sim.done:
            sim.set_ambient(T=270.0)
            sim.step()
            print(sim.clock, sim.path_flows("P7"), sim.zone_mf("Office1", "CO2"))

The engine writes the same results files as a batch run of the project; after end() (or the
with block) flowmir.load(project) reads them. Only a run stepped to its end and then ended (or
ended with end(keep=True)) replaces the results of an earlier run: a with block left by an
exception (Ctrl-C included), an end() before the run's end, a host stopped by a signal or
killed all abandon the run like a failed one (its temporary files removed, the earlier results
kept, the log saying why).

Values are checked where they are set: temperatures in K from 100 to 1000, the barometric
pressure in Pa from 50000 to 150000; a refused value raises ValueError saying why ("21 K: is
this degrees Celsius? temperatures are in kelvin"). A value the host sets holds from then on,
over the project's weather, ambient contaminant and wind-pressure files and its temperature
controls.

By default the engine runs in a child process and each call goes to it over a pipe: a FATAL
error there (which ends the engine's process) raises FlowmirError here with the log's FATAL
line and the log's path, and the program goes on. CoSim(project, in_process=True) loads the
engine into this process with ctypes instead: calls are about a hundred times cheaper, but a
FATAL error then ends the whole Python process (the engine calls exit(2) after writing the log;
the FATAL line and the log's path are printed on standard error first).

in_child(function, project) runs a whole stepping function in a forked child (for the
in-process mode's speed without its risk). Only one thread may drive a CoSim; the engine's
floating-point traps are process-wide.
"""
import ctypes
import difflib
import multiprocessing
import multiprocessing.connection
import os
import re
import signal
import socket
import subprocess
import sys
import warnings

from . import tools
from .project import describe, first_problem, project_path
_P, _I, _F, _D = ctypes.c_void_p, ctypes.c_int, ctypes.c_float, ctypes.c_double
_ERRFN = ctypes.CFUNCTYPE(_I, _P, ctypes.c_char_p, ctypes.c_char_p, ctypes.POINTER(_I))
_PROTOTYPES = {
    "fmiGetNimbalState": (_P, []),
    "fmiSetErrorFunction": (None, [_P, _ERRFN]),
    "fmiSetWindPressureMode": (None, [_P, _I]),
    "fmiSetUseVolumeFlows": (None, [_P]),
    "fmiSetupSimulation": (_I, [_P, ctypes.c_char_p]),
    "fmiDoCoSimStep": (_I, [_P, _I]),
    "fmiEndSimulation": (_I, [_P]),
    "fmiAbandonSimulation": (_I, [_P, ctypes.c_char_p]),
    "fmiGetCurrentDate": (_I, [_P]),
    "fmiGetCurrentTime": (_I, [_P]),
    "fmiGetSimulationEndDate": (_I, [_P]),
    "fmiGetSimulationEndTime": (_I, [_P]),
    "fmiGetSimulationTimeStep": (_I, [_P]),
    "fmiSetAmbtTemperature": (_I, [_P, _F]),
    "fmiSetAmbtPressure": (_I, [_P, _F]),
    "fmiSetAmbtWndSpd": (_I, [_P, _F]),
    "fmiSetAmbtWndDir": (_I, [_P, _F]),
    "fmiSetAmbtHumRatio": (_I, [_P, _F]),
    "fmiSetZoneTemperature": (_I, [_P, _I, _D]),
    "fmiSetZoneAddMass": (_I, [_P, _I, _I, _D]),
    "fmiSetInputControlValue": (_I, [_P, _I, _F]),
    "fmiSetEnvelopeWP": (_I, [_P, _I, _F]),
    "fmiGetZoneMF": (_I, [_P, _I, _I, ctypes.POINTER(_D)]),
    "fmiGetPathFlows": (_I, [_P, _I, ctypes.POINTER(_D), ctypes.POINTER(_D)]),
    "fmiGetOutputControlValue": (_I, [_P, _I, ctypes.POINTER(_F)]),
}

# What each nonzero code of a C function means (fmi.h); -1, no state record, for every one.
_OUT = "no place for the answer"
_CODES = {
    "fmiDoCoSimStep": {1: "the run is not set up"},
    "fmiSetAmbtTemperature": {1: "not a temperature from 100 to 1000 K"},
    "fmiSetAmbtPressure": {1: "not a pressure from 50000 to 150000 Pa"},
    "fmiSetAmbtWndSpd": {1: "not a finite speed of at least 0 m/s"},
    "fmiSetAmbtWndDir": {1: "not a direction from 0 to 360 degrees"},
    "fmiSetAmbtHumRatio": {1: "not a finite humidity ratio of at least 0 kg/kg"},
    "fmiSetZoneTemperature": {1: "no such zone", 2: "not a temperature from 100 to 1000 K"},
    "fmiSetZoneAddMass": {1: "no such zone", 2: "not a finite mass of at least 0 kg", 3: "no such species"},
    "fmiSetInputControlValue": {1: "no such input control node (a named set node)", 2: "not a finite value"},
    "fmiSetEnvelopeWP": {1: "not a finite pressure", 2: "no such envelope entry",
                         3: "the run takes its wind pressures elsewhere (a wind-pressure file, or "
                            "host_wind_pressures=False)"},
    "fmiGetZoneMF": {1: _OUT, 2: "no such zone", 3: "no such species"},
    "fmiGetPathFlows": {1: _OUT, 2: "the run has no paths", 3: "no such path"},
    "fmiGetOutputControlValue": {1: _OUT, 2: "the project has no output control nodes (named pas nodes)",
                                 3: "no such output control node"},
}


def _meaning(function, rc):
    """What a C function's code means, for messages."""
    if rc == -1:
        return "no state record"
    return _CODES.get(function, {}).get(rc, "code %d" % rc)


def _unknown(kind, name, names):
    """KeyError for a name the project does not have, offering the nearest ones."""
    near = difflib.get_close_matches(str(name), [str(n) for n in names], n=3, cutoff=0.5)
    if near:
        hint = "; did you mean %s?" % " or ".join(repr(n) for n in near)
    else:
        hint = "; the project has %s" % (", ".join(repr(n) for n in names) or "none")
    return KeyError("no %s %r%s" % (kind, name, hint))


def _when(clock):
    day, seconds = clock
    return "day %d %02d:%02d:%02d" % (day, seconds // 3600, seconds // 60 % 60, seconds % 60)


_library = None


def library(path=None):
    """The engine library loaded with its co-simulation prototypes (once per process)."""
    global _library
    if _library is None:
        lib = ctypes.CDLL(path or tools.find("lib"))
        for name, (res, args) in _PROTOTYPES.items():
            fn = getattr(lib, name)
            fn.restype = res
            fn.argtypes = args
        _library = lib
    return _library


class _Engine:
    """The engine's record in this process, called through ctypes; zones, paths and species by
    number (CoSim turns names into numbers)."""

    def __init__(self, project, lib=None, host_wind_pressures=False, volume_flows=False, report_fatal=False):
        self.project = project
        self.messages = []
        self._report_fatal = report_fatal
        self._lib = library(lib)
        self._fms = self._lib.fmiGetNimbalState()
        if not self._fms:
            raise tools.FlowmirError("no state record: out of memory", project=project)
        self._errfn = _ERRFN(self._hear)  # kept: the engine calls it until the end
        self._lib.fmiSetErrorFunction(self._fms, self._errfn)
        self._lib.fmiSetWindPressureMode(self._fms, 1 if host_wind_pressures else 0)
        if volume_flows:
            self._lib.fmiSetUseVolumeFlows(self._fms)
        rc = self._lib.fmiSetupSimulation(self._fms, project.encode())
        if rc != 0:
            problem = next((m for m in self.messages if m.startswith(("ERROR", "FATAL"))), None)
            self._lib.fmiEndSimulation(self._fms)
            self._fms = None
            raise tools.FlowmirError("%s: %s" % (os.path.basename(project), problem or "not set up"),
                                     project=project, returncode=rc, log_path=_log_path(project))

    def _hear(self, fms, word, msg, count):
        line = "%s %s" % (word.decode(errors="replace").strip(), msg.decode(errors="replace").strip())
        self.messages.append(line)
        if self._report_fatal and line.startswith("FATAL"):
            # The engine ends this process when this returns: say why where the user looks.
            try:
                sys.stdout.flush()
            except (OSError, ValueError):
                pass
            sys.stderr.write("%s: %s\n  log: %s\n" % (os.path.basename(self.project), line, _log_path(self.project)))
            sys.stderr.flush()
        return 0

    def _call(self, function, what, *args):
        """Calls a C function; a nonzero code raises ValueError with the engine's reason when it
        gave one, else with the code's meaning."""
        heard = len(self.messages)
        rc = getattr(self._lib, function)(self._fms, *args)
        if rc != 0:
            said = [m.split(" ", 1)[1] for m in self.messages[heard:] if m.startswith(("WARNING", "ERROR"))]
            raise ValueError(said[-1] if said else
                             "%s refused: %s (%s code %d)" % (what, _meaning(function, rc), function, rc))

    def heard(self):
        return list(self.messages)

    def clock(self):
        return self._lib.fmiGetCurrentDate(self._fms), self._lib.fmiGetCurrentTime(self._fms)

    def end_clock(self):
        return self._lib.fmiGetSimulationEndDate(self._fms), self._lib.fmiGetSimulationEndTime(self._fms)

    def time_step(self):
        return self._lib.fmiGetSimulationTimeStep(self._fms)

    def step(self, advance):
        self._call("fmiDoCoSimStep", "step", 1 if advance else 0)

    def set_ambient(self, T, P, wind_speed, wind_direction, humidity_ratio):
        for value, fn, what in ((T, "fmiSetAmbtTemperature", "ambient temperature"),
                                (P, "fmiSetAmbtPressure", "ambient pressure"),
                                (wind_speed, "fmiSetAmbtWndSpd", "wind speed"),
                                (wind_direction, "fmiSetAmbtWndDir", "wind direction"),
                                (humidity_ratio, "fmiSetAmbtHumRatio", "humidity ratio")):
            if value is not None:
                self._call(fn, what, value)

    def set_zone_temperature(self, zone, T):
        self._call("fmiSetZoneTemperature", "zone %d temperature" % zone, zone, T)

    def add_mass(self, zone, species, kg):
        self._call("fmiSetZoneAddMass", "added mass", zone, species, kg)

    def set_control(self, index, value):
        self._call("fmiSetInputControlValue", "control input %d" % index, index, value)

    def set_envelope_wind_pressure(self, env, pressure):
        self._call("fmiSetEnvelopeWP", "envelope %d wind pressure" % env, env, pressure)

    def zone_mf(self, zone, species):
        x = _D()
        self._call("fmiGetZoneMF", "zone mass fraction", zone, species, ctypes.byref(x))
        return x.value

    def path_flows(self, path):
        f0, f1 = _D(), _D()
        self._call("fmiGetPathFlows", "path %d flows" % path, path, ctypes.byref(f0), ctypes.byref(f1))
        return f0.value, f1.value

    def control_output(self, index):
        v = _F()
        self._call("fmiGetOutputControlValue", "control output %d" % index, index, ctypes.byref(v))
        return v.value

    def end(self):
        """Completes the run: its results replace an earlier run's."""
        if self._fms:
            fms, self._fms = self._fms, None
            self._lib.fmiEndSimulation(fms)

    def abandon(self, why):
        """Ends the run without completing it: its results are discarded, an earlier run's kept."""
        if self._fms:
            fms, self._fms = self._fms, None
            self._lib.fmiAbandonSimulation(fms, str(why).encode(errors="replace"))


def _log_path(project):
    return os.path.splitext(project)[0] + ".xlog"


class _Stopped(Exception):
    pass


def _stop(signum, frame):
    raise _Stopped(signal.Signals(signum).name)


def _serve(fd):
    """The child's side: an _Engine driven by (number, method, arguments) requests over the
    socket fd; each answer is (number, "ok", value) or (number, "raised", exception). A FATAL
    ends this process, which the parent sees as the end of the connection. Only an "end"
    request completes the run: the connection closing (the host failed, was interrupted, stopped
    or killed) or a signal to this process abandons it. Ctrl-C is the host's to handle: a
    terminal sends it to this process too, which ignores it."""
    signal.signal(signal.SIGINT, signal.SIG_IGN)
    for sig in (signal.SIGTERM, signal.SIGHUP):
        signal.signal(sig, _stop)
    conn = multiprocessing.connection.Connection(fd)
    engine = None
    why = "the host's link closed before it ended the run (the host failed, was interrupted, stopped or killed)"
    try:
        while True:
            try:
                number, name, args = conn.recv()
            except (EOFError, OSError):
                break
            try:
                if name == "open":
                    engine = _Engine(*args)
                    value = None
                else:
                    value = getattr(engine, name)(*args)
                answer = (number, "ok", value)
            except Exception as e:  # noqa: B902 - the parent raises it
                answer = (number, "raised", e)
            try:
                conn.send(answer)
            except OSError:
                break
            if name in ("end", "abandon"):
                break
    except _Stopped as e:
        why = "the engine's process was stopped by %s" % e
    finally:
        if engine is not None:
            engine.abandon(why)  # nothing after an end
        conn.close()


class _Child:
    """An _Engine in a child process: the same calls, each a request over a socket pair."""

    def __init__(self, project, lib, host_wind_pressures, volume_flows):
        self.project = project
        ours, theirs = socket.socketpair()
        env = dict(os.environ)
        package_root = os.path.dirname(os.path.dirname(os.path.abspath(__file__)))
        env["PYTHONPATH"] = os.pathsep.join(p for p in (package_root, env.get("PYTHONPATH")) if p)
        code = "import sys; from flowmir.cosim import _serve; _serve(int(sys.argv[1]))"
        self._proc = subprocess.Popen([sys.executable, "-c", code, str(theirs.fileno())], pass_fds=[theirs.fileno()],
                                      stdin=subprocess.DEVNULL, env=env)
        theirs.close()
        self._conn = multiprocessing.connection.Connection(ours.detach())
        self._dead = None
        self._number = 0
        try:
            self.call("open", project, lib, host_wind_pressures, volume_flows)
        except BaseException:
            self.close()
            raise

    @property
    def alive(self):
        return self._dead is None

    def call(self, name, *args):
        """The child's answer to this request. A call cut short (Ctrl-C while the child works)
        leaves its answer on the way: the link is then closed, the child abandons the run and
        every later call raises, so that no answer is ever taken for another request's."""
        if self._dead is not None:
            raise self._dead
        self._number += 1
        try:
            self._conn.send((self._number, name, args))
            number, kind, value = self._conn.recv()
        except (EOFError, OSError):
            self._dead = self._death()
            raise self._dead from None
        except BaseException:
            self._cut("%s was interrupted" % name)
            raise
        if number != self._number:
            self._cut("the engine answered request %s for request %s" % (number, self._number))
            raise self._dead
        if kind == "raised":
            raise value
        return value

    def _cut(self, why):
        """Closes the link, after which the child abandons the run."""
        self._conn.close()
        self._dead = tools.FlowmirError("%s: the co-simulation has ended: %s; its results were discarded, earlier "
                                        "results kept" % (os.path.basename(self.project), why),
                                        project=self.project, log_path=_log_path(self.project))

    def _death(self):
        """The engine's process has ended: FlowmirError with the log's FATAL line."""
        self._conn.close()
        status = self._proc.wait()
        path = _log_path(self.project)
        log = ""
        try:
            with open(path, errors="replace") as f:
                log = f.read()
        except OSError:
            pass
        problem = first_problem(log, ("FATAL",)) or first_problem(log) or "the engine's process ended with status %s" % status
        return tools.FlowmirError("%s: %s" % (os.path.basename(self.project), problem), project=self.project,
                                  log=log, returncode=status, log_path=path)

    def end(self):
        """Completes the engine's run; nothing when its process has already ended."""
        if self._dead is None:
            self.call("end")

    def abandon(self, why):
        """Abandons the engine's run; nothing when its process has already ended."""
        if self._dead is None:
            self.call("abandon", why)

    def close(self):
        if self._dead is None:
            self._conn.close()
            self._dead = tools.FlowmirError("%s: the co-simulation has ended" % os.path.basename(self.project),
                                            project=self.project)
        if self._proc.poll() is None:
            try:
                self._proc.wait(timeout=30)
            except subprocess.TimeoutExpired:
                self._proc.kill()
                self._proc.wait()

    def __getattr__(self, name):
        if name.startswith("_"):
            raise AttributeError(name)
        return lambda *args: self.call(name, *args)


class CoSim:
    """One building stepped from Python. Zones are given by name or number (as in the project),
    paths by number, by their label in the results ("P17" or "P17 Corridor>UpperOpen"), or by
    the two zones they join ("Corridor>UpperOpen" or ("Corridor", "UpperOpen")), species by name
    or index from 0.

    in_process=False (the default) runs the engine in a child process: a FATAL error raises
    FlowmirError (message: the log's FATAL line; .log_path: the log) and this program goes on.
    in_process=True calls the library in this process: faster, but a FATAL ends the process."""

    def __init__(self, project, lib=None, host_wind_pressures=False, volume_flows=False, in_process=False):
        """Sets the project up (PROJECT or PROJECT.prj) and stops before its first step.

        lib: the engine's library (default: flowmir.find("lib")). host_wind_pressures=False
        (the default): the engine computes wind pressures from the wind set_ambient gives, as a
        batch run does; True: each envelope entry takes what set_envelope_wind_pressure sets
        (0 Pa until then). volume_flows=True: path_flows in m3/s instead of kg/s (default)."""
        self.project = project_path(project)
        self.network = describe(self.project)
        self.in_process = in_process
        if in_process:
            self._engine = _Engine(self.project, lib, host_wind_pressures, volume_flows, report_fatal=True)
        else:
            self._engine = _Child(self.project, lib, host_wind_pressures, volume_flows)
        self._end = self._engine.end_clock()
        self._reached = False  # the clock has shown the run's end
        # A steady run has its one state after set-up: stepping it does nothing.
        run = self.network.get("run", {})
        self._steady = not (run.get("afsim") == 1 or run.get("mfsim") in (2, 3))
        self._open = True

    @property
    def messages(self):
        """Every message the engine reported, "SEVERITY text"."""
        return self._engine.heard()

    # --- numbering ---

    def zone(self, zone):
        """A zone's number from its number or name."""
        if isinstance(zone, int) or str(zone).isdigit():
            return int(zone)
        for z in self.network["zones"]:
            if z["name"] == zone:
                return z["nr"]
        raise _unknown("zone", zone, [z["name"] for z in self.network["zones"]])

    def path(self, path):
        """A path's number from its number, its label ("P17", "P17 Corridor>UpperOpen") or the
        zones it joins ("Corridor>UpperOpen", ("Corridor", "UpperOpen"), in either order)."""
        if isinstance(path, int):
            return path
        if isinstance(path, tuple) and len(path) == 2:
            ends = tuple(str(p) for p in path)
        else:
            text = str(path).strip()
            m = re.fullmatch(r"P?(\d+)(\s.*)?", text)
            if m:
                return int(m.group(1))
            if ">" not in text:
                raise KeyError("no path %r: give its number, P17 or FROM>TO" % (path,))
            ends = tuple(e.strip() for e in text.split(">", 1))
        found = [p["nr"] for p in self.network["paths"]
                 if (p["fromName"], p["toName"]) in (ends, ends[::-1])]
        if len(found) != 1:
            raise KeyError("%s paths join %s and %s%s" % (len(found) or "no", ends[0], ends[1],
                                                          ": give one of P%s" % ", P".join(map(str, found))
                                                          if found else ""))
        return found[0]

    def species(self, species):
        """A species' index (from 0, in the project's order) from its index or name."""
        if isinstance(species, int):
            return species
        for s in self.network["species"]:
            if s["name"] == species:
                return s["index"]
        raise _unknown("species", species, [s["name"] for s in self.network["species"]])

    # --- the clock ---

    @property
    def clock(self):
        """(day of year, seconds after midnight) at the end of the current step."""
        return tuple(self._engine.clock())

    @property
    def date(self):
        """Day of year (1 to 365) at the end of the current step."""
        return self.clock[0]

    @property
    def time(self):
        """Seconds after midnight (0 to 86400) at the end of the current step."""
        return self.clock[1]

    @property
    def time_step(self):
        """The run's time step, s."""
        return self._engine.time_step()

    @property
    def done(self):
        """The clock has reached the run's end date and time (a steady run: from the start)."""
        if self._steady or self.clock == tuple(self._end):
            self._reached = True
            return True
        return False

    def step(self, advance=True):
        """Solves the next step (or, with advance=False, the current one again with new inputs)."""
        self._engine.step(bool(advance))

    # --- inputs ---

    def set_ambient(self, T=None, P=None, wind_speed=None, wind_direction=None, humidity_ratio=None):
        """Outdoor conditions from the next solve on; None (the default) keeps a value as it is.
        T K, P Pa (absolute), wind_speed m/s, wind_direction degrees (as in the weather file),
        humidity_ratio kg of water per kg of dry air."""
        self._engine.set_ambient(T, P, wind_speed, wind_direction, humidity_ratio)

    def set_zone_temperature(self, zone, T):
        """A zone's air temperature, K, from the next solve on."""
        self._engine.set_zone_temperature(self.zone(zone), T)

    def add_mass(self, zone, species, kg):
        """Adds kg of a species to a zone's air at once (its mass fraction rises by kg / the
        zone's air mass); the next step carries it on."""
        self._engine.add_mass(self.zone(zone), self.species(species), kg)

    def set_control(self, index, value):
        """The value of an input control node (the named set nodes, from 1 in control-node
        order), in the node's own units; read by the control network at the next solve."""
        self._engine.set_control(index, value)

    def set_envelope_wind_pressure(self, env, pressure):
        """The wind pressure, Pa, positive towards the building, on envelope entry env (from 1:
        the paths open to the ambient in path order, then such terminals); with
        host_wind_pressures=True only."""
        self._engine.set_envelope_wind_pressure(env, pressure)

    # --- results of the current step ---

    def zone_mf(self, zone, species=0):
        """A zone's mass fraction of a species (default the first), kg/kg, at the end of the current step."""
        return self._engine.zone_mf(self.zone(zone), self.species(species))

    def path_flows(self, path):
        """(F0, F1) of a path, kg/s (m3/s with volume_flows), positive from its first end."""
        return tuple(self._engine.path_flows(self.path(path)))

    def control_output(self, index):
        """The value of an output control node (the named pas nodes, from 1 in control-node
        order) at the current step."""
        return self._engine.control_output(index)

    # --- the end ---

    def end(self, keep=False):
        """Ends the run. Stepped to its end (or with keep=True) the last step is written and the
        results files are completed, replacing an earlier run's; before its end the run is
        abandoned: its results are discarded, the earlier run's kept, and a warning says so.
        True when the results were kept."""
        if not self._open:
            return False
        if not keep and self._alive():
            try:
                at = self.clock
            except BaseException:
                self._finish(False, "the host was interrupted while ending the run")
                raise
            if at != tuple(self._end) and not self._reached:
                why = "the host ended the run at %s, before its end at %s" % (_when(at), _when(self._end))
                self._finish(False, why)
                warnings.warn("%s: %s: results discarded, earlier results kept (end(keep=True) keeps a partial "
                              "run)" % (os.path.basename(self.project), why), stacklevel=2)
                return False
        return self._finish(True, None)

    def abandon(self, why="the host abandoned the run"):
        """Ends the run without completing it: its results are discarded, an earlier run's kept."""
        if self._open:
            self._finish(False, why)

    def _alive(self):
        return not isinstance(self._engine, _Child) or self._engine.alive

    def _finish(self, keep, why):
        self._open = False
        kept = keep and self._alive()
        try:
            if keep:
                self._engine.end()
            else:
                self._engine.abandon(why)
        finally:
            if isinstance(self._engine, _Child):
                self._engine.close()
        return kept

    def __enter__(self):
        return self

    def __exit__(self, kind, value, traceback):
        if kind is None:
            self.end()
        elif self._open:
            self._finish(False, "the host raised %s%s" % (kind.__name__, ": %s" % value if str(value) else ""))
        return False


def _child(conn, function, args):
    try:
        conn.send(("ok", function(*args)))
    except BaseException as e:  # noqa: B902 - the parent re-raises it
        conn.send(("raised", e))
    finally:
        conn.close()


def in_child(function, project, *args):
    """Runs function(project, *args) in a child process and returns its result. A FATAL in the
    engine ends only the child; it is raised here as FlowmirError with the log's message."""
    ctx = multiprocessing.get_context("fork")
    parent, child = ctx.Pipe(duplex=False)
    proc = ctx.Process(target=_child, args=(child, function, (project,) + args))
    proc.start()
    child.close()
    outcome = None
    try:
        outcome = parent.recv()
    except EOFError:
        pass
    proc.join()
    if outcome is None:
        prj = project_path(project)
        log = ""
        try:
            with open(os.path.splitext(prj)[0] + ".xlog", errors="replace") as f:
                log = f.read()
        except OSError:
            pass
        raise tools.FlowmirError("%s: %s" % (os.path.basename(prj), first_problem(log) or
                                             "the child process ended with status %s" % proc.exitcode),
                                 project=prj, log=log, returncode=proc.exitcode)
    kind, value = outcome
    if kind == "raised":
        raise value
    return value
