#!/usr/bin/env python3
"""A small FMI 2.0 co-simulation master: unpacks an FMU, loads its binary with ctypes, steps it
from its start to its stop time with a zone temperature set from a profile of our own, and
plots a zone's pressure.

    python3 -m flowmir fmu examples/office.prj --out office.fmu
    python3 examples/fmu_master.py office.fmu --zone UpperOpen --out upper.png

Nothing here knows flowmir: only the standard's functions and the model description.
"""
import argparse
import ctypes
import math
import os
import sys
import tempfile
import xml.etree.ElementTree as ET
import zipfile

fmi2Component = ctypes.c_void_p
# The logger is variadic (message is a printf format); on x86-64 a callback with one more
# pointer argument sees the first argument after the format.
LOGGER = ctypes.CFUNCTYPE(None, ctypes.c_void_p, ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
                          ctypes.c_char_p)


class Callbacks(ctypes.Structure):
    _fields_ = [("logger", LOGGER), ("allocateMemory", ctypes.c_void_p), ("freeMemory", ctypes.c_void_p),
                ("stepFinished", ctypes.c_void_p), ("componentEnvironment", ctypes.c_void_p)]


@LOGGER
def logger(env, instance, status, category, message, first):
    text = first if message == b"%s" and first else message
    if status >= 1:
        print("FMU %s (%d): %s" % (instance.decode(), status, text.decode(errors="replace")), file=sys.stderr)


def simulate(fmu, zone, folder):
    """Steps the FMU; returns the times (h) and the zone's gauge pressure (Pa) at each."""
    unpacked = tempfile.mkdtemp(prefix="fmu-")
    zipfile.ZipFile(fmu).extractall(unpacked)
    md = ET.parse(os.path.join(unpacked, "modelDescription.xml")).getroot()
    vr = {v.get("name"): int(v.get("valueReference")) for v in md.iter("ScalarVariable")}
    ident = md.find("CoSimulation").get("modelIdentifier")
    exp = md.find("DefaultExperiment")
    start, stop, step = (float(exp.get(k)) for k in ("startTime", "stopTime", "stepSize"))

    lib = ctypes.CDLL(os.path.join(unpacked, "binaries", "linux64", ident + ".so"))
    lib.fmi2Instantiate.restype = fmi2Component
    lib.fmi2Instantiate.argtypes = [ctypes.c_char_p, ctypes.c_int, ctypes.c_char_p, ctypes.c_char_p,
                                    ctypes.POINTER(Callbacks), ctypes.c_int, ctypes.c_int]
    for name in ("fmi2SetupExperiment", "fmi2EnterInitializationMode", "fmi2ExitInitializationMode",
                 "fmi2DoStep", "fmi2SetReal", "fmi2GetReal", "fmi2SetString", "fmi2Terminate"):
        getattr(lib, name).restype = ctypes.c_int
    lib.fmi2SetupExperiment.argtypes = [fmi2Component, ctypes.c_int, ctypes.c_double, ctypes.c_double,
                                        ctypes.c_int, ctypes.c_double]
    lib.fmi2DoStep.argtypes = [fmi2Component, ctypes.c_double, ctypes.c_double, ctypes.c_int]
    lib.fmi2FreeInstance.argtypes = [fmi2Component]
    for name in ("fmi2EnterInitializationMode", "fmi2ExitInitializationMode", "fmi2Terminate"):
        getattr(lib, name).argtypes = [fmi2Component]

    callbacks = Callbacks(logger, None, None, None, None)
    resources = "file://" + os.path.join(unpacked, "resources")
    c = lib.fmi2Instantiate(b"master", 1, md.get("guid").encode(), resources.encode(), ctypes.byref(callbacks), 0, 0)
    if not c:
        raise RuntimeError("the FMU could not be instantiated")

    def set_real(name, value):
        ref, val = (ctypes.c_uint * 1)(vr[name]), (ctypes.c_double * 1)(value)
        if lib.fmi2SetReal(c, ref, 1, val) != 0:
            raise RuntimeError("%s = %g refused" % (name, value))

    def get_real(name):
        ref, val = (ctypes.c_uint * 1)(vr[name]), (ctypes.c_double * 1)()
        if lib.fmi2GetReal(c, ref, 1, val) != 0:
            raise RuntimeError("%s could not be read" % name)
        return val[0]

    ref, text = (ctypes.c_uint * 1)(vr["outputFolder"]), (ctypes.c_char_p * 1)(folder.encode())
    lib.fmi2SetString(c, ref, 1, text)
    if lib.fmi2SetupExperiment(c, 0, 0.0, start, 1, stop) or lib.fmi2EnterInitializationMode(c) \
            or lib.fmi2ExitInitializationMode(c):
        raise RuntimeError("the FMU could not be initialised")
    times, pressures = [], []
    t = start
    while t < stop - 1e-6:
        # The zone's air follows a daily swing of our own: 21 degC +- 2 K, warmest at 15:00.
        hour = (t / 3600.0) % 24
        set_real("zone.%s.T" % zone, 294.15 + 2.0 * math.cos((hour - 15.0) / 24.0 * 2 * math.pi))
        if lib.fmi2DoStep(c, t, step, 1) != 0:
            raise RuntimeError("the step at %g s failed" % t)
        t += step
        times.append(t / 3600.0)
        pressures.append(get_real("zone.%s.p" % zone))
    lib.fmi2Terminate(c)
    lib.fmi2FreeInstance(c)
    return times, pressures


def main():
    parser = argparse.ArgumentParser(description=__doc__.split("\n\n")[0])
    parser.add_argument("fmu")
    parser.add_argument("--zone", required=True)
    parser.add_argument("--out", help="PNG of the zone's pressure (else the values are printed)")
    parser.add_argument("--folder", default=".", help="where the FMU writes its log and results")
    args = parser.parse_args()
    times, pressures = simulate(args.fmu, args.zone, args.folder)
    if not args.out:
        for t, p in zip(times, pressures):
            print("%6.1f h  %9.4f Pa" % (t, p))
        return 0
    import matplotlib
    matplotlib.use("Agg")
    import matplotlib.pyplot as plt
    fig, ax = plt.subplots(figsize=(7, 3.5))
    ax.plot(times, pressures)
    ax.set_xlabel("time (h)")
    ax.set_ylabel("%s gauge pressure (Pa)" % args.zone)
    fig.tight_layout()
    fig.savefig(args.out, dpi=100)
    print("wrote %s" % args.out)
    return 0


if __name__ == "__main__":
    sys.exit(main())
