"""Running the host on a project in a child process."""
import os
import subprocess

from . import tools
from .project import change_args, change_pairs, fail, project_path, stage_project
from .results import Result


STARTS = ("previous", "linear", "quadratic")


def run(project, changes=None, workdir=None, timeout=None, quiet=True, start=None, filter_loading=False):
    """Runs the host on a project and returns its Result.

    changes: named changes applied to the project as read, a dict ({"zone:Office.T": 295.15,
    "element:wallcrack.scale": 2, "path:7.mult": 0.5, "weather": "cold.wth"}) or a list
    (["element:bathfan.flow=0.05"]); see flowmir --help. workdir: run a copy of the project
    and its input files there, leaving the original folder untouched (every copy stays inside
    workdir; a weather or contaminant file named outside the project's folder is read where it
    is). start: where each step's airflow solution starts in a transient run, "previous" (the
    last step's solution, the default), "linear" or "quadratic" (a line or parabola through the
    last steps' solutions: fewer iterations, results within the convergence tolerances of the
    default's); see flowmir --help. filter_loading: also list each filter's loading at every
    listing time (NAME.fll, read by Result.filter_loading()). Raises FlowmirError with the log's first ERROR or FATAL
    message when the run fails.
    """
    if start is not None and start not in STARTS:
        raise ValueError(f"start is one of {', '.join(STARTS)}, not {start!r}")
    prj = project_path(project)
    if workdir is not None:
        # Inputs named outside the project's folder are read in place, never copied outside.
        prj, in_place = stage_project(prj, workdir)
        changes = list(in_place.items()) + change_pairs(changes)
    cmd = [tools.find("host")] + (["-q"] if quiet else []) + (["--start", start] if start else [])
    cmd += ["--filter-loading"] if filter_loading else []
    cmd += change_args(changes) + [os.path.basename(prj)]
    proc = subprocess.run(cmd, cwd=os.path.dirname(prj), capture_output=True, text=True, timeout=timeout)
    if proc.returncode != 0:
        fail(prj, proc, "the run")
    return Result(prj)
