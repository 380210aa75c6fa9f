"""Stepping a building from Python through the engine's co-simulation interface.

    with flowmir.CoSim("office.prj") as sim:
        while not sim.done:
            sim.set_ambient(T=270.0)
            sim.step()
            print(sim.clock, sim.path_flows("P7"), sim.zone_mf("Office1", "CO2"))

The engine writes the same results files as a batch run of the project; after end() (or the
with block) flowmir.load(project) reads them.

By default the engine runs in a child process and each call goes to it over a pipe: a FATAL
error there (which ends the engine's process) raises FlowmirError here with the log's FATAL
line and the log's path, and the program goes on. CoSim(project, in_process=True) loads the
engine into this process with ctypes instead: calls are about a hundred times cheaper, but a
FATAL error then ends the whole Python process (the engine calls exit(2) after writing the log).

in_child(function, project) runs a whole stepping function in a forked child (for the
in-process mode's speed without its risk). Only one thread may drive a CoSim; the engine's
floating-point traps are process-wide.
"""
import ctypes
import multiprocessing
import multiprocessing.connection
import os
import re
import socket
import subprocess
import sys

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

    def __init__(self, project, lib=None, host_wind_pressures=False, volume_flows=False):
        self.project = project
        self.messages = []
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
        self.messages.append("%s %s" % (word.decode(errors="replace").strip(), msg.decode(errors="replace").strip()))
        return 0

    @staticmethod
    def _check(rc, what):
        if rc != 0:
            raise ValueError("%s refused (code %d)" % (what, rc))

    def heard(self):
        return list(self.messages)

    def clock(self):
        return self._lib.fmiGetCurrentDate(self._fms), self._lib.fmiGetCurrentTime(self._fms)

    def end_clock(self):
        return self._lib.fmiGetSimulationEndDate(self._fms), self._lib.fmiGetSimulationEndTime(self._fms)

    def time_step(self):
        return self._lib.fmiGetSimulationTimeStep(self._fms)

    def step(self, advance):
        self._check(self._lib.fmiDoCoSimStep(self._fms, 1 if advance else 0), "step")

    def set_ambient(self, T, P, wind_speed, wind_direction, humidity_ratio):
        lib, f = self._lib, self._fms
        for value, fn, what in ((T, lib.fmiSetAmbtTemperature, "ambient temperature"),
                                (P, lib.fmiSetAmbtPressure, "ambient pressure"),
                                (wind_speed, lib.fmiSetAmbtWndSpd, "wind speed"),
                                (wind_direction, lib.fmiSetAmbtWndDir, "wind direction"),
                                (humidity_ratio, lib.fmiSetAmbtHumRatio, "humidity ratio")):
            if value is not None:
                self._check(fn(f, value), what)

    def set_zone_temperature(self, zone, T):
        self._check(self._lib.fmiSetZoneTemperature(self._fms, zone, T), "zone temperature")

    def add_mass(self, zone, species, kg):
        self._check(self._lib.fmiSetZoneAddMass(self._fms, zone, species, kg), "added mass")

    def set_control(self, index, value):
        self._check(self._lib.fmiSetInputControlValue(self._fms, index, value), "control input")

    def set_envelope_wind_pressure(self, env, pressure):
        self._check(self._lib.fmiSetEnvelopeWP(self._fms, env, pressure), "envelope wind pressure")

    def zone_mf(self, zone, species):
        x = _D()
        self._check(self._lib.fmiGetZoneMF(self._fms, zone, species, ctypes.byref(x)), "zone mass fraction")
        return x.value

    def path_flows(self, path):
        f0, f1 = _D(), _D()
        self._check(self._lib.fmiGetPathFlows(self._fms, path, ctypes.byref(f0), ctypes.byref(f1)), "path flows")
        return f0.value, f1.value

    def control_output(self, index):
        v = _F()
        self._check(self._lib.fmiGetOutputControlValue(self._fms, index, ctypes.byref(v)), "control output")
        return v.value

    def end(self):
        if self._fms:
            self._lib.fmiEndSimulation(self._fms)
            self._fms = None


def _log_path(project):
    return os.path.splitext(project)[0] + ".xlog"


def _serve(fd):
    """The child's side: an _Engine driven by (method, arguments) requests over the socket fd;
    each answer is ("ok", value) or ("raised", exception). A FATAL ends this process, which the
    parent sees as the end of the connection."""
    conn = multiprocessing.connection.Connection(fd)
    engine = None
    try:
        while True:
            try:
                name, args = conn.recv()
            except EOFError:
                break
            try:
                if name == "open":
                    engine = _Engine(*args)
                    value = None
                else:
                    value = getattr(engine, name)(*args)
                conn.send(("ok", value))
            except Exception as e:  # noqa: B902 - the parent raises it
                conn.send(("raised", e))
            if name == "end":
                break
    finally:
        if engine is not None:
            engine.end()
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
        try:
            self.call("open", project, lib, host_wind_pressures, volume_flows)
        except BaseException:
            self.close()
            raise

    def call(self, name, *args):
        if self._dead is not None:
            raise self._dead
        try:
            self._conn.send((name, args))
            kind, value = self._conn.recv()
        except (EOFError, OSError):
            self._dead = self._death()
            raise self._dead from None
        if kind == "raised":
            raise value
        return value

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
        """Ends the engine's run; nothing when its process has already ended."""
        if self._dead is None:
            self.call("end")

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
            self._engine = _Engine(self.project, lib, host_wind_pressures, volume_flows)
        else:
            self._engine = _Child(self.project, lib, host_wind_pressures, volume_flows)
        self._end = self._engine.end_clock()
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
        raise KeyError("no zone %r" % (zone,))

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
        raise KeyError("no species %r" % (species,))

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
        """The clock has reached the run's end date and time."""
        return self.clock == tuple(self._end)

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

    def end(self):
        """Writes the last step, closes the results files and frees the record."""
        if not self._open:
            return
        self._open = False
        try:
            self._engine.end()
        finally:
            if isinstance(self._engine, _Child):
                self._engine.close()

    def __enter__(self):
        return self

    def __exit__(self, *exc):
        self.end()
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
