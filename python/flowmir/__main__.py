"""python3 -m flowmir run|plot|describe|sweep|weather|new|fmu ...: the package's command line."""
import argparse
import json
import os
import sys

from .results import load
from .project import describe
from .runner import run
from .sweep import grid, parse_summary, sweep
from .tools import FlowmirError


def _changes(items):
    changes = {}
    for item in items or []:
        name, sep, value = item.partition("=")
        if not sep:
            raise SystemExit("flowmir: a change is NAME=VALUE, not %r" % item)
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


def cmd_run(args):
    result = run(args.project, changes=_changes(args.set), workdir=args.workdir)
    print("results: %s" % result.sim_path)
    if args.csv:
        for table in ("nodes", "paths"):
            frame = result.wide(table).copy()
            frame.columns = ["%s:%s" % c for c in frame.columns]
            frame.to_csv("%s-%s.csv" % (args.csv, table))
            print("wrote %s-%s.csv" % (args.csv, table))
    if args.ach:
        print(result.air_changes().describe().loc[["mean", "min", "max"]].round(3).to_string())
    return 0


def cmd_plot(args):
    from . import plot as plots  # matplotlib only when plotting
    result = run(args.project, changes=_changes(args.set)) if args.run else load(args.project)
    kind = plots.KINDS[args.kind]
    options = {}
    if args.names:
        options["paths" if args.kind == "flows" else "zones"] = args.names
    if args.species:
        options["species"] = args.species
    if args.units:
        if args.kind != "concentrations":
            raise SystemExit("flowmir: --units is for --kind concentrations")
        options["units"] = args.units
    kind(result, args.out, **options)
    print("wrote %s" % args.out)
    return 0


def cmd_describe(args):
    json.dump(describe(args.project, changes=_changes(args.set)), sys.stdout, indent=1)
    print()
    return 0


def _axes(items, option):
    axes = {}
    for item in items or []:
        name, sep, values = item.partition("=")
        if not sep:
            raise SystemExit("flowmir: %s is NAME=V1,V2,..., not %r" % (option, item))
        axes[name] = _values(values)
    return axes


def cmd_sweep(args):
    if not args.vary and not args.zip:
        raise SystemExit("flowmir: a sweep needs --vary or --zip")
    try:
        variants = grid(_axes(args.vary, "--vary"), together=_axes(args.zip, "--zip"))
        for item in args.summary or []:
            parse_summary(item)
    except ValueError as e:
        raise SystemExit("flowmir: %s" % e)
    client = None
    if args.scheduler:
        from distributed import Client
        client = Client(args.scheduler)
    try:
        frame = sweep(args.project, variants, args.root, client=client, workers=args.workers, summary=args.summary,
                      stop_on_invalid=args.stop_on_invalid)
    finally:
        if client is not None:
            client.close()
    frame.to_csv(args.out, index=not args.summary)
    failed = frame.drop_duplicates("variant")["error"].notna().sum()
    print("wrote %s: %d variants, %d failed" % (args.out, frame["variant"].nunique(), failed))
    return 1 if failed else 0


def cmd_weather(args):
    from .epw import epw_to_wth
    out = epw_to_wth(args.from_epw, args.out, start=args.start, end=args.end)
    print("wrote %s" % out)
    return 0


def cmd_new(args):
    from .starter import new_project
    if os.path.exists(args.name + ".prj") and not args.force:
        raise SystemExit("flowmir: %s.prj exists (--force to replace it)" % args.name)
    prj = new_project(args.name)
    print("wrote %s and %s.wth: run it with python3 -m flowmir run %s" % (prj, args.name, prj))
    return 0


def cmd_fmu(args):
    from .fmu import export_fmu
    print("wrote %s" % export_fmu(args.project, args.out))
    return 0


def main(argv=None):
    parser = argparse.ArgumentParser(prog="python3 -m flowmir", description=__doc__)
    sub = parser.add_subparsers(dest="command", required=True)

    p = sub.add_parser("run", help="run a project")
    p.add_argument("project")
    p.add_argument("--set", action="append", metavar="CHANGE", help="a change, e.g. zone:Office.T=295.15")
    p.add_argument("--workdir", help="run a copy of the project and its inputs in this folder")
    p.add_argument("--csv", metavar="PREFIX", help="write PREFIX-nodes.csv and PREFIX-paths.csv (wide)")
    p.add_argument("--ach", action="store_true", help="print each zone's air change rate (1/h)")
    p.set_defaults(func=cmd_run)

    p = sub.add_parser("plot", help="plot a project's results as a PNG")
    p.add_argument("project")
    p.add_argument("--kind", choices=["ach", "concentrations", "flows", "pressures"], default="flows")
    p.add_argument("--out", required=True, metavar="FILE.png")
    p.add_argument("--names", nargs="+", help="zones (or paths, P7 ...) to draw")
    p.add_argument("--species", help="species of a concentrations plot")
    p.add_argument("--units", choices=["kg/kg", "ppm", "mg/m3"], help="of a concentrations plot (kg/kg)")
    p.add_argument("--run", action="store_true", help="run the project first")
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
    p.add_argument("--workers", type=int, help="variants at a time on this machine (all cores)")
    p.add_argument("--scheduler", metavar="ADDRESS", help="a dask.distributed scheduler to run them on")
    p.set_defaults(func=cmd_sweep)

    p = sub.add_parser("weather", help="convert hourly EPW weather to a weather file (.wth)")
    p.add_argument("--from-epw", required=True, metavar="FILE.epw")
    p.add_argument("--out", required=True, metavar="FILE.wth")
    p.add_argument("--start", metavar="M/D", help="first day (default: the EPW's first)")
    p.add_argument("--end", metavar="M/D", help="last day (default: the EPW's last)")
    p.set_defaults(func=cmd_weather)

    p = sub.add_parser("new", help="write a commented starter project NAME.prj and its weather NAME.wth")
    p.add_argument("name")
    p.add_argument("--force", action="store_true", help="replace an existing NAME.prj")
    p.set_defaults(func=cmd_new)

    p = sub.add_parser("fmu", help="write the project as an FMI 2.0 co-simulation unit (FMU)")
    p.add_argument("project")
    p.add_argument("--out", metavar="FILE.fmu", help="the FMU (default: beside the project, PROJECT.fmu)")
    p.set_defaults(func=cmd_fmu)

    args = parser.parse_args(argv)
    try:
        return args.func(args)
    except FlowmirError as e:
        print("flowmir: %s" % e, file=sys.stderr)
        return 2


if __name__ == "__main__":
    sys.exit(main())
