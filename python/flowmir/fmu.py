"""A project as an FMI 2.0 co-simulation unit (FMU), for the tools that import them.

    flowmir.export_fmu("office.prj", "office.fmu")

The host writes the unit (flowmir --fmu OUT PROJECT): the project is read and checked as by
its input test, and a project that cannot be stepped (both simulations steady, a cyclic or
variable-step contaminant simulation, a CFD zone) is refused with the reason. See docs/fmu.md.
"""
import os
import subprocess
import tempfile

from . import tools
from .project import fail, project_path


def export_fmu(project, out=None, timeout=None):
    """Writes the FMU of a project (by default beside it, with its name and ".fmu") and returns
    its path. Raises FlowmirError with the log's reason when the project cannot be exported."""
    prj = project_path(project)
    out = os.path.abspath(out if out else os.path.splitext(prj)[0] + ".fmu")
    src = os.path.dirname(prj)
    # Read from a folder of links to the project's, as describe() does: the log of the
    # project's last run stays.
    with tempfile.TemporaryDirectory(prefix="flowmir-fmu-") as scratch:
        for entry in os.listdir(src):
            if not entry.endswith(".xlog"):
                os.symlink(os.path.join(src, entry), os.path.join(scratch, entry))
        cmd = [tools.find("host"), "-q", "--fmu", out, os.path.basename(prj)]
        proc = subprocess.run(cmd, cwd=scratch, capture_output=True, text=True, errors="replace", timeout=timeout)
        if proc.returncode != 0:
            fail(prj, proc, "the FMU export", log_from=os.path.join(scratch, os.path.basename(prj)))
    return out
