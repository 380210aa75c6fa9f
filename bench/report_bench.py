#!/usr/bin/env python3
"""The report of a year of hourly results of the generated 1,000-zone building: the page's size,
its first paint and the time until its results are read, in headless chromium.

    bench/report_bench.py [--gen build/bench/bench_gen_project] [--zones 1000] [--days 365] [--dir DIR]

The building is bench_gen_project's (--ducts --species 1), run for the days from January 1 with
hourly steps and listings under a generated year of hourly weather (the year-run benchmark's).
The run is kept in DIR and reused when its results are there.
"""
import argparse
import math
import os
import sys
import time

HERE = os.path.dirname(os.path.abspath(__file__))
SOURCE = os.path.dirname(HERE)
sys.path[:0] = [os.path.join(SOURCE, "python"), os.path.join(SOURCE, "python", "tests")]

import flowmir  # noqa: E402
from flowmir.building import Building, month_day  # noqa: E402
from flowmir.report import report  # noqa: E402
import report_browser  # noqa: E402


def year_weather(path):
    """Hourly weather for the whole year: a seasonal and a daily temperature swing, a wind that
    strengthens in the afternoon and veers slowly round the compass, passing pressure fronts."""
    out = ["WeatherFile Flowpad 2.0", "Generated year of hourly weather for the report benchmark", "1/1 12/31"]
    for d in range(1, 366):
        dow = (d - 1) % 7 + 1
        out.append("%d/%d %d %d 0 0.0" % (month_day(d) + (dow, dow)))
    for h in range(0, 365 * 24 + 1):
        d = 1 if h == 0 else (h - 1) // 24 + 1
        hour = 0 if h == 0 else (h - 1) % 24 + 1
        season = -math.cos(2 * math.pi * (h / 24.0 - 15) / 365.0)
        daily = math.cos(2 * math.pi * (hour - 15) / 24.0)
        t = 283.15 + 12.0 * season + 5.0 * daily
        p = 101325 + 800 * math.sin(2 * math.pi * h / (24 * 5.3))
        ws = 3.5 + 2.0 * math.sin(2 * math.pi * (hour - 9) / 24.0) + 1.5 * math.sin(2 * math.pi * h / (24 * 3.7))
        wd = math.fmod(200.0 + 0.9 * h, 360.0)
        out.append("%d/%d %d:00:00 %.2f %.0f %.2f %.0f %.2f 0 0 0 0 0"
                   % (month_day(d) + (hour, t, p, max(ws, 0.0), wd, 6.0 + 3.0 * season)))
    with open(path, "w") as f:
        f.write("\n".join(out) + "\n")


def main():
    parser = argparse.ArgumentParser(description=__doc__, formatter_class=argparse.RawDescriptionHelpFormatter)
    parser.add_argument("--gen", default=os.path.join(SOURCE, "build", "bench", "bench_gen_project"))
    parser.add_argument("--zones", type=int, default=1000)
    parser.add_argument("--days", type=int, default=365)
    parser.add_argument("--dir", default="/tmp/flowmir-report-bench")
    args = parser.parse_args()
    why = report_browser.missing()
    if why:
        sys.exit(why)
    os.makedirs(args.dir, exist_ok=True)
    prj = os.path.join(args.dir, "b%d.prj" % args.zones)
    if not os.path.exists(prj[:-4] + ".sim"):
        if os.system("%s %s --zones %d --ducts --species 1" % (args.gen, prj, args.zones)) != 0:
            sys.exit("bench_gen_project failed")
        year_weather(os.path.join(args.dir, "year.wth"))
        b = Building.read(prj)
        b.transient("Jan01", end=args.days, step="1:00:00", list_step="1:00:00", weather="year.wth")
        b.write(prj)
        t = time.time()
        flowmir.run(prj)
        print("run: %.0f s" % (time.time() - t))
    t = time.time()
    page = report(prj, os.path.join(args.dir, "report.html"))
    made = time.time() - t
    size = os.path.getsize(page)
    with report_browser.browser() as driver:
        t = time.time()
        driver.get("file://" + page)  # returns once the page has loaded
        loaded = time.time() - t
        report_browser.open_report(driver, page, timeout=300)
        ready = time.time() - t
        # Milliseconds from the start of the navigation, as the page saw them.
        marks = driver.execute_script(
            "var out = {}; performance.getEntries().forEach(function (e) {"
            " if (e.entryType == 'paint' || e.entryType == 'mark') out[e.name] = e.startTime; }); return out;")
        errors = report_browser.console_errors(driver)
    print("zones %d, days %d: page %.1f MB (made in %.0f s)" % (args.zones, args.days, size / 1e6, made))
    print("in the page: first paint %.2f s, network drawn %.2f s, results inflated %.2f s, decoded %.2f s, "
          "plots drawn %.2f s" % tuple(marks.get(k, float("nan")) / 1000.0 for k in (
              "first-paint", "flowmir-drawn", "flowmir-inflated", "flowmir-decoded", "flowmir-ready")))
    print("seen from the driver: loaded %.2f s, ready %.2f s; console errors: %d" % (loaded, ready, len(errors)))
    for e in errors:
        print(e)


if __name__ == "__main__":
    main()
