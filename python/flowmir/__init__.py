"""flowmir from Python: run projects, read their results as pandas DataFrames, plot them,
step a building through the co-simulation interface, and run parameter studies.

    import flowmir
    result = flowmir.run("examples/office.prj")
    result.air_changes()                  # 1/h, a column per zone, indexed by time
    result.flows().at_time("03:00")       # kg/s, a column per path ("P7 Corridor>UpperOpen")
"""
import importlib
import importlib.util
import os
import sys

from ._version import __version__


def _missing_dependencies():
    """One line naming the modules this interpreter lacks and how to get them, or None."""
    missing = [m for m in ("numpy", "pandas") if importlib.util.find_spec(m) is None]
    if not missing:
        return None
    return ("flowmir needs %s, which this Python (%s) does not have: install %s (pip install %s, or on Debian "
            "apt-get install %s and use /usr/bin/python3)"
            % (" and ".join(missing), sys.executable, "them" if len(missing) > 1 else "it", " ".join(missing),
               " ".join("python3-" + m for m in missing)))


_MISSING = _missing_dependencies()
if _MISSING:
    # From the command line (python3 -m flowmir, flowmir-py) the line alone; in a program an ImportError.
    if sys.argv[:1] == ["-m"] or os.path.basename(sys.argv[0] if sys.argv else "") == "flowmir-py":
        sys.stderr.write("flowmir: %s\n" % _MISSING)
        raise SystemExit(2)
    raise ImportError(_MISSING)

from .building import OUTDOORS, Building, ProjectError, ProjectValueError, ProjectWarning
from .cosim import CoSim
from .epw import epw_to_wth
from .fmu import export_fmu
from .results import Result, load, time_index
from .project import describe, follow_air
from .runner import run
from .sweep import grid, sweep
from . import controls, geometry, leakage, occupants, pressurization, wind
from .tools import FlowmirError, find



def __getattr__(name):
    # matplotlib is slow to import: only programs that plot pay for it (not sweep workers).
    if name == "plot":
        return importlib.import_module(".plot", __name__)
    raise AttributeError("module 'flowmir' has no attribute %r" % name)


__all__ = ["__version__", "CoSim", "FlowmirError", "Result", "describe", "find", "follow_air", "grid", "load", "plot", "run", "sweep",
           "time_index"]

# Buildings as Python objects, and weather from EPW files.
__all__ += ["Building", "OUTDOORS", "ProjectError", "ProjectValueError", "ProjectWarning", "epw_to_wth"]

# The building as an FMI 2.0 co-simulation unit.
__all__ += ["export_fmu"]

# A building from its shape: geometry, leakage, wind and occupants.
__all__ += ["controls", "geometry", "leakage", "occupants", "pressurization", "wind"]

# Indoor air quality: filters, boundary files from DataFrames, summaries, exceedance figures.
from . import iaq  # noqa: E402
__all__ += ["iaq"]

# A CFD zone: its case written from metres, its fields and monitor series read back.
from . import cfdfield  # noqa: E402
from .cfdcase import CfdCase, CfdCaseError  # noqa: E402
__all__ += ["CfdCase", "CfdCaseError", "cfdfield"]
