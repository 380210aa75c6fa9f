#!/usr/bin/env python3
"""Runs bench_year_run of two builds alternately and prints their figures side by side, so that
a change of the machine's speed (other work on it) falls on both alike:

    bench/alternate.py --old OLD_BUILD/bench --new NEW_BUILD/bench [--repeat R] -- YEAR_RUN_OPTIONS...
    bench/alternate.py --solve --old OLD_BUILD/bench --new NEW_BUILD/bench [--repeat R] [-- FILTER]

Each of the R rounds runs the old program once and then the new one with the given options (say
--zones 1000); the table shows, per building, the medians over the rounds of the processor time
of the run and per step, with the factorisations and assemblies per step of each build (these
must agree when the change is one of speed alone).

With --solve the programs are bench_airflow_solve (FILTER a --benchmark_filter expression, by
default the skyline method's cases, slae:0); the table shows per case the medians of one Newton
iteration (iter_us), of its linear solution alone (slae_us), of Eigen's factorisation and solve
of the same Jacobian (ldlt_num_us) and of the iteration against the same with Eigen's (vs_ldlt).
"""
import argparse
import json
import statistics
import subprocess
import sys


def rows(output):
    """Data rows of a year_run table: zones -> [cpu s, ms/step, fact/st, asm/st]."""
    out = {}
    for line in output.splitlines():
        f = line.split()
        if len(f) >= 10 and f[0].isdigit() and f[4].isdigit():
            out[f[0]] = [float(f[5]), float(f[6]), float(f[7]), float(f[8])]
    return out


SOLVE_COUNTERS = ["iter_us", "slae_us", "ldlt_num_us", "vs_ldlt"]


def solve_rows(output):
    """Cases of a bench_airflow_solve JSON report: name -> [iter_us, slae_us, ldlt_num_us, vs_ldlt]."""
    out = {}
    for b in json.loads(output)["benchmarks"]:
        name = b["name"].replace("BM_AirflowSolve/", "").replace("/manual_time", "")
        out[name] = [float(b[c]) for c in SOLVE_COUNTERS]
    return out


def alternate(args, program, options, parse):
    """Runs the program of both builds alternately, args.repeat rounds: for each build the parsed
    output of every round, and per key the medians of its figures; None when a run fails."""
    runs = {"old": [], "new": []}
    for r in range(args.repeat):
        for which in ("old", "new"):
            p = subprocess.run([f"{getattr(args, which)}/{program}"] + options, capture_output=True, text=True)
            if p.returncode != 0:
                print(p.stdout + p.stderr, file=sys.stderr)
                return None
            runs[which].append(parse(p.stdout))
            print(f"round {r + 1} {which} done", file=sys.stderr)
    return {key: {w: [statistics.median(r[key][k] for r in runs[w]) for k in range(len(figures))] for w in runs}
            for key, figures in runs["old"][0].items()}


def main():
    ap = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    ap.add_argument("--old", required=True, help="folder of the old build's benchmark programs")
    ap.add_argument("--new", required=True, help="folder of the new build's benchmark programs")
    ap.add_argument("--repeat", type=int, default=3)
    ap.add_argument("--solve", action="store_true", help="compare bench_airflow_solve instead")
    ap.add_argument("options", nargs=argparse.REMAINDER)
    args = ap.parse_args()
    opts = [o for o in args.options if o != "--"]
    if args.solve:
        filt = opts[0] if opts else "slae:0"
        program, options, parse = "bench_airflow_solve", [f"--benchmark_filter={filt}", "--benchmark_format=json"], solve_rows
        clock = "the thread's processor time"
        head = (f"{'case':<24} {'iter_us old/new':>18} {'slae_us old/new':>18} {'ldlt_num_us':>18} "
                f"{'vs_ldlt old/new':>16}")
        row = lambda case, o, n: (f"{case:<24} {o[0]:8.1f}/{n[0]:<9.1f} {o[1]:8.1f}/{n[1]:<9.1f} "
                                  f"{o[2]:8.1f}/{n[2]:<9.1f} {o[3]:7.3f}/{n[3]:<8.3f}")
    else:
        program, options, parse = "bench_year_run", opts, rows
        clock = "processor time"
        head = (f"{'zones':>7} {'old s':>9} {'new s':>9} {'new/old':>8} {'old ms/st':>10} {'new ms/st':>10} "
                f"{'fact/st':>13} {'asm/st':>13}")
        row = lambda zones, o, n: (f"{zones:>7} {o[0]:9.2f} {n[0]:9.2f} {n[0] / o[0]:8.3f} {o[1]:10.3f} "
                                   f"{n[1]:10.3f} {o[2]:6.2f}/{n[2]:<6.2f} {o[3]:6.2f}/{n[3]:<6.2f}")
    med = alternate(args, program, options, parse)
    if med is None:
        return 1
    print(f"medians of {args.repeat} alternating runs, {clock}")
    print(head)
    for key, m in med.items():
        print(row(key, m["old"], m["new"]))
    return 0


if __name__ == "__main__":
    sys.exit(main())
