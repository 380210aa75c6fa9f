"""python3 -m flowmir run|plot|describe|sweep|weather|new|fmu|report ...: the package's command line."""
import argparse
import errno
import json
import os
import sys
import tempfile
import warnings

from ._version import __version__
from .results import load
from .project import describe
from .runner import run
from .project import input_files, project_path
from .sweep import SweepInterrupted, grid, parse_summary, sweep
from .tools import FlowmirError, check_output, write_whole


class CliError(FlowmirError):
    """A command the CLI refuses: one line saying what to do, exit status 2."""


def _changes(items):
    changes = {}
    for item in items or []:
        name, sep, value = item.partition("=")
        if not sep:
            raise CliError("a change is NAME=VALUE, not %r" % item)
        changes[name] = value
    return changes


def _values(text):
    out = []
    for v in text.split(","):
        try:
            out.append(float(v) if any(c in v for c in ".eE") else int(v))
        except ValueError:
            out.append(v)
    return out


def _project(name):
    """The project file a command reads, refused in one line when it is not there."""
    prj = project_path(name)
    if not os.path.isfile(prj):
        raise CliError("no project file %s: check the name (NAME or NAME.prj)" % name)
    return prj


def cmd_run(args):
    prj = _project(args.project)
    changes = _changes(args.set)
    if args.workdir:
        if os.path.lexists(args.workdir) and not os.path.isdir(args.workdir):
            raise CliError("--workdir %s is not a folder: give a folder to run a copy in" % args.workdir)
        if os.path.isdir(args.workdir) and os.path.samefile(args.workdir, os.path.dirname(prj)):
            raise CliError("--workdir %s is the project's own folder: leave --workdir out to run in place, or give "
                           "another folder" % args.workdir)
    if args.csv:
        for table in ("nodes", "paths"):
            check_output("%s-%s.csv" % (args.csv, table), [prj], args.force, "--csv")
    result = run(prj, changes=changes, workdir=args.workdir)
    print("results: %s" % result.sim_path)
    if args.csv:
        for table in ("nodes", "paths"):
            frame = result.wide(table).copy()
            frame.columns = ["%s:%s" % c for c in frame.columns]
            write_whole("%s-%s.csv" % (args.csv, table), frame.to_csv())
            print("wrote %s-%s.csv" % (args.csv, table))
    if args.ach:
        print(result.air_changes().describe().loc[["mean", "min", "max"]].round(3).to_string())
    return 0


def cmd_plot(args):
    from . import plot as plots  # matplotlib only when plotting
    prj = _project(args.project)
    check_output(args.out, [prj, os.path.splitext(prj)[0] + ".sim"], args.force)
    if args.units and args.kind != "concentrations":
        raise CliError("--units is for --kind concentrations")
    result = run(prj, changes=_changes(args.set)) if args.run else load(prj)
    kind = plots.KINDS[args.kind]
    options = {}
    if args.names:
        options["paths" if args.kind == "flows" else "zones"] = args.names
    if args.species:
        options["species"] = args.species
    if args.units:
        options["units"] = args.units
    # Drawn beside the target and renamed over it: whole or not at all, a link replaced.
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(args.out) + ".", suffix=os.path.splitext(args.out)[1],
                               dir=os.path.dirname(os.path.abspath(args.out)))
    os.close(fd)
    try:
        kind(result, tmp, **options)
        os.replace(tmp, args.out)
    finally:
        if os.path.exists(tmp):
            os.unlink(tmp)
    print("wrote %s" % args.out)
    return 0


def cmd_describe(args):
    json.dump(describe(_project(args.project), changes=_changes(args.set)), sys.stdout, indent=1)
    print()
    return 0


def _axes(items, option):
    axes = {}
    for item in items or []:
        name, sep, values = item.partition("=")
        if not sep:
            raise CliError("%s is NAME=V1,V2,..., not %r" % (option, item))
        axes[name] = _values(values)
    return axes


def cmd_sweep(args):
    if not args.vary and not args.zip:
        raise CliError("a sweep needs --vary or --zip")
    try:
        variants = grid(_axes(args.vary, "--vary"), together=_axes(args.zip, "--zip"))
        for item in args.summary or []:
            parse_summary(item)
    except ValueError as e:
        raise CliError(str(e))
    prj = _project(args.project)
    # Everything the sweep reads: the CSV goes over none of them, nor over a file that exists.
    inputs = [prj] + [os.path.join(os.path.dirname(prj), name) for _, name in input_files(prj)]
    inputs += [str(v) for changes in variants for k, v in changes.items() if k in ("weather", "contaminants")]
    check_output(args.out, inputs, args.force)
    client = None
    if args.scheduler:
        from distributed import Client
        client = Client(args.scheduler)
    try:
        frame = sweep(prj, variants, args.root, client=client, workers=args.workers, summary=args.summary,
                      stop_on_invalid=args.stop_on_invalid)
    except SweepInterrupted as e:
        if e.done:
            write_whole(args.out, e.frame.to_csv(index=not args.summary))
            print("flowmir: interrupted: wrote %s with the %d of %d variants done" % (args.out, e.done, e.total),
                  file=sys.stderr)
        else:
            print("flowmir: interrupted before any variant ran: no CSV written", file=sys.stderr)
        return 130
    finally:
        if client is not None:
            client.close()
    write_whole(args.out, frame.to_csv(index=not args.summary))
    failed = frame.drop_duplicates("variant")["error"].notna().sum()
    print("wrote %s: %d variants, %d failed" % (args.out, frame["variant"].nunique(), failed))
    return 1 if failed else 0


def cmd_weather(args):
    from .epw import EpwNote, epw_to_wth
    if not os.path.isfile(args.from_epw):
        raise CliError("no EPW file %s: check the name" % args.from_epw)
    check_output(args.out, [args.from_epw], args.force)
    with warnings.catch_warnings(record=True) as caught:
        warnings.simplefilter("always", EpwNote)
        out = epw_to_wth(args.from_epw, args.out, start=args.start, end=args.end, year=args.year)
    for w in caught:
        if issubclass(w.category, EpwNote):
            print("note: %s" % w.message)
        else:
            warnings.showwarning(w.message, w.category, w.filename, w.lineno)
    print("wrote %s" % out)
    return 0


def cmd_new(args):
    from .starter import new_project
    name = args.name[:-4] if args.name.endswith(".prj") else args.name
    base = os.path.basename(name)
    if not base or base[0] in ".-" or any(c.isspace() or c in "!*," for c in base):
        raise CliError("%r is not a project name: give a word without blanks that does not begin with '.' or '-', "
                       "e.g. myhouse" % args.name)
    folder = os.path.dirname(name)
    if folder and not os.path.isdir(folder):
        raise CliError("there is no folder %s: make it first, or give a name in an existing folder" % folder)
    for out in (name + ".prj", name + ".wth"):  # both checked before either is written
        check_output(out, force=args.force, option="")
    prj = new_project(base, folder or ".")
    print("wrote %s and %s.wth: run it with python3 -m flowmir run %s" % (prj, name, prj))
    return 0


def cmd_fmu(args):
    from .fmu import export_fmu
    print("wrote %s" % export_fmu(args.project, args.out))
    return 0


def cmd_report(args):
    from .report import report
    prj = _project(args.project)
    out = args.out or os.path.splitext(prj)[0] + ".html"
    check_output(out, [prj, os.path.splitext(prj)[0] + ".sim"], args.force, "--out" if args.out else "")
    print("wrote %s" % report(prj, out, run_first=args.run))
    return 0


def _os_error(e):
    """One line for a file the system refused, saying what to do."""
    what = {errno.ENOENT: "there is no such file or folder: check the name",
            errno.EISDIR: "it is a folder: give a file name",
            errno.ENOTDIR: "a part of the path is not a folder: check the name",
            errno.EEXIST: "it exists: choose another name",
            errno.EACCES: "permission denied: choose a place you may write to",
            errno.ENOSPC: "the disk is full: make room and run again"}.get(e.errno, e.strerror or str(e))
    return "%s: %s" % (e.filename, what) if e.filename else what


class _Parser(argparse.ArgumentParser):
    def error(self, message):  # one line, and where to look
        self.exit(2, "flowmir: %s (see %s --help)\n" % (message, self.prog))


def main(argv=None):
    prog = "flowmir-py" if os.path.basename(sys.argv[0]) == "flowmir-py" else "python3 -m flowmir"
    parser = _Parser(prog=prog, description=__doc__)
    parser.add_argument("--version", action="version", version="%(prog)s " + __version__)
    sub = parser.add_subparsers(dest="command", required=True)

    p = sub.add_parser("run", help="run a project")
    p.add_argument("project")
    p.add_argument("--set", action="append", metavar="CHANGE", help="a change, e.g. zone:Office.T=295.15")
    p.add_argument("--workdir", help="run a copy of the project and its inputs in this folder")
    p.add_argument("--csv", metavar="PREFIX", help="write PREFIX-nodes.csv and PREFIX-paths.csv (wide)")
    p.add_argument("--ach", action="store_true", help="print each zone's air change rate (1/h)")
    p.add_argument("--force", action="store_true", help="replace CSV files that exist")
    p.set_defaults(func=cmd_run)

    p = sub.add_parser("plot", help="plot a project's results as a PNG")
    p.add_argument("project")
    p.add_argument("--kind", choices=["ach", "concentrations", "flows", "pressures"], default="flows")
    p.add_argument("--out", required=True, metavar="FILE.png")
    p.add_argument("--names", nargs="+", help="zones (or paths, P7 ...) to draw")
    p.add_argument("--species", help="species of a concentrations plot")
    p.add_argument("--units", choices=["kg/kg", "ppm", "mg/m3", "ug/m3"], help="of a concentrations plot (kg/kg)")
    p.add_argument("--run", action="store_true", help="run the project first")
    p.add_argument("--force", action="store_true", help="replace the PNG when it exists")
    p.add_argument("--set", action="append", metavar="CHANGE")
    p.set_defaults(func=cmd_plot)

    p = sub.add_parser("describe", help="print the assembled network as JSON")
    p.add_argument("project")
    p.add_argument("--set", action="append", metavar="CHANGE")
    p.set_defaults(func=cmd_describe)

    p = sub.add_parser("sweep", help="run every combination of changes")
    p.add_argument("project")
    p.add_argument("--vary", action="append", metavar="NAME=V1,V2",
                   help="a change and its values, e.g. element:wallcrack.scale=0.5,1,2; every combination of them")
    p.add_argument("--zip", action="append", metavar="NAME=V1,V2",
                   help="changes whose values go in step (as many each): the first values together, then the "
                        "second, ...; combined with every --vary combination")
    p.add_argument("--summary", action="append", metavar="HOW:NAME:QUANTITY",
                   help="one row per variant with HOW (max, min, mean, sum, first, last, std, median) over time of "
                        "NAME:QUANTITY, e.g. max:Bedroom:CO2_ppm, mean:*:ach (NAME may hold *)")
    p.add_argument("--stop-on-invalid", action="store_true",
                   help="stop before running any variant when one cannot run (its input test fails)")
    p.add_argument("--root", required=True, help="folder of the variants' folders")
    p.add_argument("--out", required=True, metavar="FILE.csv")
    p.add_argument("--force", action="store_true", help="replace the CSV when it exists")
    p.add_argument("--workers", type=int, help="variants at a time on this machine (all cores)")
    p.add_argument("--scheduler", metavar="ADDRESS", help="a dask.distributed scheduler to run them on")
    p.set_defaults(func=cmd_sweep)

    p = sub.add_parser("weather", help="convert hourly EPW weather to a weather file (.wth)")
    p.add_argument("--from-epw", required=True, metavar="FILE.epw")
    p.add_argument("--out", required=True, metavar="FILE.wth")
    p.add_argument("--start", metavar="M/D", help="first day (default: the EPW's first)")
    p.add_argument("--end", metavar="M/D", help="last day (default: the EPW's last)")
    p.add_argument("--year", type=int, help="of an EPW file of several years, the year to convert (by its rows' "
                                            "year column; default: the first year of the file)")
    p.add_argument("--force", action="store_true", help="replace FILE.wth when it exists")
    p.set_defaults(func=cmd_weather)

    p = sub.add_parser("new", help="write a commented starter project NAME.prj and its weather NAME.wth")
    p.add_argument("name")
    p.add_argument("--force", action="store_true", help="replace NAME.prj and NAME.wth when they exist")
    p.set_defaults(func=cmd_new)

    p = sub.add_parser("fmu", help="write the project as an FMI 2.0 co-simulation unit (FMU)")
    p.add_argument("project")
    p.add_argument("--out", metavar="FILE.fmu", help="the FMU (default: beside the project, PROJECT.fmu)")
    p.set_defaults(func=cmd_fmu)

    p = sub.add_parser("report", help="write one self-contained HTML page of the network and its results")
    p.add_argument("project")
    p.add_argument("--out", metavar="FILE.html", help="the page (default: beside the project, PROJECT.html)")
    p.add_argument("--run", action="store_true", help="run the project first")
    p.add_argument("--force", action="store_true", help="replace FILE.html when it exists")
    p.set_defaults(func=cmd_report)

    args = parser.parse_args(argv)
    try:
        return args.func(args)
    except FlowmirError as e:
        print("flowmir: %s" % e, file=sys.stderr)
        return 2
    except OSError as e:
        print("flowmir: %s" % _os_error(e), file=sys.stderr)
        return 2
    except ValueError as e:
        print("flowmir: %s" % e, file=sys.stderr)
        return 2
    except KeyboardInterrupt:
        print("flowmir: interrupted", file=sys.stderr)
        return 130


if __name__ == "__main__":
    sys.exit(main())
