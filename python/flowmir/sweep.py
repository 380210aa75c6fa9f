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
zone's and path's quantities, each node's concentrations in kg/kg and in ppm (gases) or ug/m3
(particles), the outdoor air's beside them, each zone's air change rate from all its inflows
("NAME:ach") and from outdoors ("NAME:outdoor_ach"), and the building's outdoor-air change rate
("whole building:outdoor_ach"), a row per listing time), or with summary= one row per variant.

The folders are the sweep's own: a variant folder that exists and was not made by a sweep stops
the sweep before any folder is made or emptied, and a root that holds the project (also through
a link) is refused. Ctrl-C cancels the variants not started, waits for the running ones to stop
and raises SweepInterrupted (a KeyboardInterrupt) holding the frame of the variants done.
"""
import concurrent.futures
import fnmatch
import itertools
import os
import shutil
import signal
import subprocess
import sys
import threading
import time

import pandas as pd

from . import tools
from .project import change_args, fail, project_path, stage_project
from .results import natural_units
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
    """Zone pressures and temperatures, path flows, node concentrations (kg/kg, and in the
    species' own units: a gas in ppm as "SPECIES_ppm", a particle species (one with a diameter)
    in micrograms per cubic metre as "SPECIES_ug/m3"; the outdoor air's under the name
    "ambient"), and air change rates (1/h): "NAME:ach" all the air entering the zone (from
    outdoors and from other zones, Result.air_changes()), "NAME:outdoor_ach" the part of it from
    outdoors (for a conditioned zone also from unconditioned zones such as an attic: the "outdoor
    air" of Result.air_change_split()) and "whole building:outdoor_ach" the building's
    outdoor-air change rate (Result.outdoor_air_changes()); one row per listing time, with
    columns "NAME:QUANTITY" as flowmir-sim --wide heads them."""
    parts = [result.wide("nodes"), result.wide("paths")]
    species = result.network["species"]
    if species:
        parts.append(result.concentrations())
        for units in ("ppm", "ug/m3"):
            names = [s["name"] for s in species if natural_units(s) == units]
            if not names:
                continue
            c = result.concentrations(units=units)
            outdoor = result.ambient_concentrations(units=units)
            outdoor.columns = pd.MultiIndex.from_tuples([("ambient", q) for q in outdoor.columns])
            c = pd.concat([c, outdoor.reindex(c.index)], axis=1)
            c = c[[col for col in c.columns if col[1] in names]]
            c.columns = pd.MultiIndex.from_tuples([(n, q + "_" + units) for n, q in c.columns],
                                                  names=["name", "quantity"])
            parts.append(c)
    ach = result.air_changes()
    ach.columns = pd.MultiIndex.from_tuples([(z, "ach") for z in ach.columns], names=["name", "quantity"])
    parts.append(ach)
    outdoor = result.air_change_split().xs("outdoor air", axis=1, level="air from").copy()
    # zone names are single words, so "whole building" is no zone's
    outdoor["whole building"] = result.outdoor_air_changes()
    outdoor.columns = pd.MultiIndex.from_tuples([(z, "outdoor_ach") for z in outdoor.columns],
                                                names=["name", "quantity"])
    parts.append(outdoor)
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
                values = frame[column]
                # Series.agg("first") is the time-offset method of pandas, not the first value.
                row["%s:%s:%s" % (how, name, q)] = ({"first": values.iloc[0], "last": values.iloc[-1]}[how]
                                                    if how in ("first", "last") else values.agg(how))
                matched = True
        if not matched:
            row[summary] = float("nan")
    return row


def _folder(root, number):
    return os.path.join(root, "v%03d" % number)


def _ours(folder):
    """Whether folder is a real folder (no link) that a sweep made: it holds the mark as a file."""
    mark = os.path.join(folder, MARK)
    return (not os.path.islink(folder) and os.path.isdir(folder) and not os.path.islink(mark)
            and os.path.isfile(mark))


def _inside(path, folder):
    path, folder = os.path.realpath(path), os.path.realpath(folder)
    return os.path.commonpath([path, folder]) == folder


def _check_plan(prj, root, folders, variants):
    """Everything that could stop the sweep's folders, checked before any folder is made or
    emptied: the root (through links) holding the project, a root that is no folder, a variant
    folder a sweep did not make, a file a variant reads inside a folder that is to be emptied."""
    if os.path.lexists(root) and not os.path.isdir(root):
        raise tools.FlowmirError("the root %s is not a folder: choose another root" % root, project=prj)
    if _inside(prj, root):
        where = "" if os.path.realpath(root) == root else " (it leads to %s)" % os.path.realpath(root)
        raise tools.FlowmirError("%s%s holds the project %s: choose a root outside the project's folder" % (
            root, where, prj), project=prj)
    for folder in folders:
        if os.path.lexists(folder) and not _ours(folder):
            raise tools.FlowmirError("%s exists and was not made by a sweep: choose another root" % folder, project=prj)
    emptied = [f for f in folders if os.path.lexists(f)]
    for number, changes in enumerate(variants, start=1):
        for name, value in changes.items():
            if name in ("weather", "contaminants") and os.path.isfile(str(value)):
                for folder in emptied:
                    if _inside(str(value), folder):
                        raise tools.FlowmirError("variant %d reads %s, inside %s, which the sweep empties: move the "
                                                 "file out of the root" % (number, value, folder), project=prj)


def _claim(folder):
    """A fresh folder for a variant: made here, or emptied when an earlier sweep made it.
    Anything else there is left alone and stops the sweep."""
    if os.path.lexists(folder):
        if not _ours(folder):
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
    for number, (changes, outcome) in enumerate(zip(variants, outcomes), start=1):
        if outcome is None:
            continue  # not run (an interrupted sweep)
        frame, error = outcome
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
    folders = [_folder(root, n) for n in range(1, len(variants) + 1)]
    _check_plan(prj, root, folders, variants)  # the whole plan, before any folder is touched
    os.makedirs(root, exist_ok=True)
    for folder in folders:
        _claim(folder)
    bar = Progress(len(variants), enabled=progress)
    outcomes = [None] * len(variants)
    try:
        invalid = {}
        for i, (folder, changes) in enumerate(zip(folders, variants)):
            problem = check_variant(prj, folder, changes)
            if problem:
                invalid[i] = problem
        if invalid and stop_on_invalid:
            raise tools.FlowmirError("; ".join("variant %d: %s" % (i + 1, invalid[i]) for i in sorted(invalid)),
                                     project=prj)
        for i in sorted(invalid):
            outcomes[i] = (None, invalid[i])
            bar.update(i + 1, invalid[i])
        todo = [i for i in range(len(variants)) if i not in invalid]
        if client is not None and todo:
            _on_cluster(client, prj, folders, variants, todo, collect, summary, outcomes, bar)
        elif todo:
            _on_threads(workers, prj, folders, variants, todo, collect, summary, outcomes, bar)
    except KeyboardInterrupt:
        done = sum(o is not None for o in outcomes)
        raise SweepInterrupted(_assemble(variants, outcomes, summary), done, len(variants)) from None
    return _assemble(variants, outcomes, summary)


class SweepInterrupted(KeyboardInterrupt):
    """A sweep stopped by Ctrl-C: frame holds the variants that ended (done of total)."""

    def __init__(self, frame, done, total):
        super().__init__("the sweep was interrupted: %d of %d variants done" % (done, total))
        self.frame, self.done, self.total = frame, done, total


def _on_threads(workers, prj, folders, variants, todo, collect, summary, outcomes, bar):
    """Runs the variants todo on a pool of threads (each waits on its engine process). The first
    Ctrl-C cancels the variants not started and waits for the running ones to stop (a Ctrl-C
    at the terminal stops their engines too), then passes the interrupt on; a second one stops
    the waiting.

    Ctrl-C is taken as a flag and the futures are polled: an interrupt raised inside the
    executor's own locks could leave them broken ("release unlocked lock")."""
    pool = concurrent.futures.ThreadPoolExecutor(max_workers=workers or os.cpu_count() or 1)
    futures = {pool.submit(run_variant, prj, folders[i], variants[i], collect, summary, True): i for i in todo}
    interrupts = []
    previous = None
    if threading.current_thread() is threading.main_thread():
        previous = signal.signal(signal.SIGINT, lambda signum, frame: interrupts.append(signum))

    def take(done):
        for future in done:
            i = futures[future]
            if outcomes[i] is None and not future.cancelled():
                outcomes[i] = future.result()
                bar.update(i + 1, outcomes[i][1])

    try:
        pending = set(futures)
        while pending and not interrupts:
            done, pending = concurrent.futures.wait(pending, timeout=0.2,
                                                    return_when=concurrent.futures.FIRST_COMPLETED)
            take(done)
        if interrupts:
            cancelled = sum(f.cancel() for f in pending)
            running = {f for f in pending if not f.cancelled()}
            print("sweep: interrupted: %d variants not started are cancelled; waiting for the %d running to stop "
                  "(Ctrl-C again to leave them)" % (cancelled, len(running)), file=sys.stderr, flush=True)
            while running and len(interrupts) < 2:
                done, running = concurrent.futures.wait(running, timeout=0.2,
                                                        return_when=concurrent.futures.FIRST_COMPLETED)
                take(done)
            raise KeyboardInterrupt
    finally:
        if previous is not None:
            signal.signal(signal.SIGINT, previous)
        pool.shutdown(wait=False, cancel_futures=True)


def _on_cluster(client, prj, folders, variants, todo, collect, summary, outcomes, bar):
    from distributed import as_completed
    futures = client.map(run_variant, [prj] * len(todo), [folders[i] for i in todo], [variants[i] for i in todo],
                         [collect] * len(todo), [summary] * len(todo), [True] * len(todo), pure=False)
    where = {f.key: i for i, f in zip(todo, futures)}
    try:
        for future in as_completed(futures):
            i = where[future.key]
            outcomes[i] = future.result()
            bar.update(i + 1, outcomes[i][1])
    except KeyboardInterrupt:
        client.cancel([f for f in futures if not f.done()])
        for f in futures:
            if f.status == "finished" and outcomes[where[f.key]] is None:
                outcomes[where[f.key]] = f.result()
        raise
