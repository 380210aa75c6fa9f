"""Parameter studies: many variants of one project, each in its own folder.

A variant is a set of named changes, applied by the engine to the project as it reads it
(flowmir --set), so no edited copies of the project are made by hand:

    variants = flowmir.grid({"element:wallcrack.scale": [0.5, 1, 2],
                             "zone:UpperOpen.T": [293.15, 297.15]})
    frame = flowmir.sweep("office.prj", variants, "study")

Each variant runs in study/v001, study/v002, ... on all cores of this machine, or on a Dask
cluster when a dask.distributed Client is given (client=Client(...)). Every variant is checked
(the engine's input test) before any runs: one that cannot run is reported at once and not
run; the others go on. The results come back as one DataFrame: the variant's number and
parameters, an "error" column, then what collect(result) returned for it (by default every
zone's and path's quantities, each node's concentrations in kg/kg and ppm and each zone's air
change rate, a row per listing time), or with summary= one row per variant.

The folders are the sweep's own: a variant folder that exists and was not made by a sweep stops
the sweep before anything runs, and a root that holds the project is refused.
"""
import concurrent.futures
import fnmatch
import itertools
import os
import shutil
import subprocess
import sys
import time

import pandas as pd

from . import tools
from .project import change_args, fail, project_path, stage_project
from .runner import run

MARK = ".flowmir-variant"  # in each folder a sweep made, so that a later sweep may reuse it
HOWS = ("max", "min", "mean", "sum", "first", "last", "std", "median")


def grid(axes, together=None):
    """Every combination of the values of each change: {"name": [v1, v2], ...} -> [dict, ...].
    together: changes whose values go in step ({"a": [1, 2], "b": [10, 20]} gives a=1 with
    b=10 and a=2 with b=20), combined with every combination of axes."""
    names = list(axes)
    product = [dict(zip(names, values)) for values in itertools.product(*(axes[n] for n in names))]
    if not together:
        return product
    lengths = {len(v) for v in together.values()}
    if len(lengths) != 1:
        raise ValueError("changes varied together need as many values each: %s" %
                         ", ".join("%s has %d" % (n, len(v)) for n, v in together.items()))
    zipped = [dict(zip(together, values)) for values in zip(*together.values())]
    return [dict(p, **z) for z in zipped for p in product]


def default_collect(result):
    """Zone pressures and temperatures, path flows, node concentrations (kg/kg, and ppm as
    "SPECIES_ppm") and zone air change rates ("NAME:ach", 1/h), one row per listing time, with
    columns "NAME:QUANTITY" as flowmir-sim --wide heads them."""
    parts = [result.wide("nodes"), result.wide("paths")]
    if result.network["species"]:
        parts.append(result.concentrations())
        ppm = result.concentrations(units="ppm")
        ppm.columns = pd.MultiIndex.from_tuples([(n, q + "_ppm") for n, q in ppm.columns], names=ppm.columns.names)
        parts.append(ppm)
    ach = result.air_changes()
    ach.columns = pd.MultiIndex.from_tuples([(z, "ach") for z in ach.columns], names=["name", "quantity"])
    parts.append(ach)
    frame = pd.concat(parts, axis=1)
    frame.columns = ["%s:%s" % c for c in frame.columns]
    return frame


def parse_summary(summary):
    """("how", "name pattern", "quantity") of "max:Bedroom:CO2_ppm" or "mean:*:ach"."""
    how, sep, rest = summary.partition(":")
    name, sep2, quantity = rest.rpartition(":")
    if not sep or not sep2 or not name or not quantity or how not in HOWS:
        raise ValueError("a summary is HOW:NAME:QUANTITY with HOW one of %s and NAME a name or a pattern (*), "
                         "not %r" % (", ".join(HOWS), summary))
    return how, name, quantity


def summarise(frame, summaries):
    """One row of a variant's collected frame: for each summary "HOW:NAME:QUANTITY" the value of
    HOW over time of every column NAME:QUANTITY (NAME may hold * and ?), headed by the summary
    with the column's name."""
    row = {}
    for summary in summaries:
        how, pattern, quantity = parse_summary(summary)
        matched = False
        for column in frame.columns:
            name, _, q = str(column).rpartition(":")
            if q == quantity and fnmatch.fnmatchcase(name, pattern):
                row["%s:%s:%s" % (how, name, q)] = frame[column].agg(how)
                matched = True
        if not matched:
            row[summary] = float("nan")
    return row


def _folder(root, number):
    return os.path.join(root, "v%03d" % number)


def _claim(folder):
    """A fresh folder for a variant: made here, or emptied when an earlier sweep made it.
    Anything else there is left alone and stops the sweep."""
    if os.path.lexists(folder):
        if os.path.islink(folder) or not os.path.isdir(folder) or not os.path.isfile(os.path.join(folder, MARK)):
            raise tools.FlowmirError("%s exists and was not made by a sweep: choose another root" % folder)
        shutil.rmtree(folder)
    os.makedirs(folder)
    with open(os.path.join(folder, MARK), "w") as f:
        f.write("made by flowmir.sweep; a later sweep into this root may empty it\n")


def _prepare(prj, folder, changes):
    """The variant's folder with the project and its inputs, and its changes with any
    replacement input file copied in beside it."""
    target, in_place = stage_project(prj, folder)
    args = dict(in_place)
    for name, value in changes.items():
        if name in ("weather", "contaminants") and os.path.isfile(str(value)):
            shutil.copyfile(str(value), os.path.join(folder, os.path.basename(str(value))))
            value = os.path.basename(str(value))
        args[name] = value
    return target, args


def check_variant(prj, folder, changes):
    """Prepares a variant's folder and runs the engine's input test on it: None when it can run,
    else the log's first problem."""
    try:
        target, args = _prepare(prj, folder, changes)
        cmd = [tools.find("host"), "-q", "-t"] + change_args(args) + [os.path.basename(target)]
        proc = subprocess.run(cmd, cwd=folder, capture_output=True, text=True, errors="replace")
        if proc.returncode != 0:
            fail(target, proc, "the input test")
        return None
    except tools.FlowmirError as e:
        return str(e)
    except Exception as e:  # a variant's failure is reported, not raised
        return "%s: %s" % (type(e).__name__, e)


def run_variant(prj, folder, changes, collect=None, summary=None, prepared=False):
    """One variant: (frame, None) when it ran, (None, message) when it did not."""
    try:
        if not prepared:
            os.makedirs(folder, exist_ok=True)
        target, args = _prepare(prj, folder, changes)
        result = run(target, changes=args)
        frame = (collect or default_collect)(result)
        if not isinstance(frame, pd.DataFrame):
            frame = pd.DataFrame([frame]) if isinstance(frame, dict) else pd.DataFrame({"value": [frame]})
        if summary:
            frame = pd.DataFrame([summarise(frame, summary)])
        return frame, None
    except tools.FlowmirError as e:
        return None, str(e)
    except Exception as e:  # a variant's failure is reported, not raised
        return None, "%s: %s" % (type(e).__name__, e)


class Progress:
    """Variants done of total, time elapsed and expected remaining, on one line."""

    def __init__(self, total, stream=None, enabled=True):
        self.total, self.done, self.stream, self.enabled = total, 0, stream or sys.stderr, enabled
        self.start = time.monotonic()

    def update(self, number, error=None):
        self.done += 1
        if not self.enabled:
            return
        elapsed = time.monotonic() - self.start
        left = elapsed / self.done * (self.total - self.done)
        line = "sweep: %d of %d done, %.1f s elapsed, about %.1f s left" % (self.done, self.total, elapsed, left)
        if error:
            line += "; variant %d failed: %s" % (number, error)
        print(line, file=self.stream, flush=True)


def _assemble(variants, outcomes, summary=None):
    frames = []
    for number, (changes, (frame, error)) in enumerate(zip(variants, outcomes), start=1):
        if frame is None:
            frame = pd.DataFrame([{}]) if summary else pd.DataFrame(index=pd.DatetimeIndex([pd.NaT], name="time"))
        frame = frame.copy()
        head = {"variant": number}
        head.update(changes)
        head["error"] = error
        for i, (name, value) in enumerate(head.items()):
            frame.insert(i, name, [value] * len(frame))
        frames.append(frame)
    if not frames:
        return pd.DataFrame()
    out = pd.concat(frames)
    return out.reset_index(drop=True) if summary else out


def sweep(project, variants, root, client=None, workers=None, collect=None, progress=True, summary=None,
          stop_on_invalid=False):
    """Runs each variant (a dict of changes) of the project in root/vNNN and returns the
    collected results with the variants' parameters as columns.

    client: a dask.distributed Client to run them on its cluster; otherwise a pool of workers
    (all cores by default). collect: a function of a variant's Result returning a DataFrame
    indexed by time (or a dict or a value: one row); by default default_collect. summary:
    summaries "HOW:NAME:QUANTITY" (HOW max, min, mean, sum, first, last, std or median over time,
    NAME a column's name or a pattern with *, QUANTITY its quantity, e.g. "max:Bedroom:CO2_ppm",
    "mean:*:ach") giving one row per variant with a column per matched column. Every variant
    is checked before any runs; stop_on_invalid=True raises FlowmirError naming every variant
    that cannot run, before running any, instead of reporting them and running the others."""
    prj = project_path(project)
    variants = [dict(v) for v in variants]
    for item in summary or []:
        parse_summary(item)
    root = os.path.abspath(root)
    if os.path.commonpath([root, prj]) == root:
        raise tools.FlowmirError("%s holds the project %s: choose a root outside the project's folder" % (root, prj),
                                 project=prj)
    folders = [_folder(root, n) for n in range(1, len(variants) + 1)]
    for folder in folders:  # all checked before any is emptied
        if os.path.lexists(folder) and not os.path.isfile(os.path.join(folder, MARK)):
            raise tools.FlowmirError("%s exists and was not made by a sweep: choose another root" % folder, project=prj)
    os.makedirs(root, exist_ok=True)
    for folder in folders:
        _claim(folder)
    bar = Progress(len(variants), enabled=progress)
    outcomes = [None] * len(variants)
    invalid = {}
    for i, (folder, changes) in enumerate(zip(folders, variants)):
        problem = check_variant(prj, folder, changes)
        if problem:
            invalid[i] = problem
    if invalid and stop_on_invalid:
        raise tools.FlowmirError("; ".join("variant %d: %s" % (i + 1, invalid[i]) for i in sorted(invalid)), project=prj)
    for i in sorted(invalid):
        outcomes[i] = (None, invalid[i])
        bar.update(i + 1, invalid[i])
    todo = [i for i in range(len(variants)) if i not in invalid]
    if client is not None and todo:
        from distributed import as_completed
        futures = client.map(run_variant, [prj] * len(todo), [folders[i] for i in todo], [variants[i] for i in todo],
                             [collect] * len(todo), [summary] * len(todo), [True] * len(todo), pure=False)
        where = {f.key: i for i, f in zip(todo, futures)}
        for future in as_completed(futures):
            i = where[future.key]
            outcomes[i] = future.result()
            bar.update(i + 1, outcomes[i][1])
    elif todo:
        with concurrent.futures.ThreadPoolExecutor(max_workers=workers or os.cpu_count() or 1) as pool:
            futures = {pool.submit(run_variant, prj, folders[i], variants[i], collect, summary, True): i for i in todo}
            for future in concurrent.futures.as_completed(futures):
                i = futures[future]
                outcomes[i] = future.result()
                bar.update(i + 1, outcomes[i][1])
    return _assemble(variants, outcomes, summary)
