"""python3 -m flowmir new NAME: a commented starter project that runs as it is, and its weather.

Two rooms side by side on one level, each with a crack in each of its three outside walls facing
the wind, a door between them and an exhaust fan in the second; a day of outdoor weather in
NAME.wth. Change it in a text editor, or build on it from Python with flowmir.Building.read.
"""
import math
import os

from . import elements as el
from .building import OUTDOORS, Building, WindProfile
from .tools import write_whole

# Comments put at the end of run-control lines (line number in the run control, text).
_RUN_CONTROL_NOTES = {
    3: "outdoor temperature K, pressure Pa, wind m/s and direction, RH, day type: until the weather is read",
    5: "the weather file",
    15: "airflow: 1 transient; Newton variant, iterations, convergence",
    17: "contaminants: 0 none",
    24: "steady-state date and time; start; end; time step; listing step; screen step",
    26: "log detail; results switches: path flows, zone flows, concentrations",
}

HEADER = """! A starter project: written by python3 -m flowmir new. The file is read as words;
! a "!" starts a comment. docs/project-file.md describes every section and field;
! flowmir --check FILE reports anything the engine would not read as you meant.
"""


def starter_building(name):
    b = Building("%s: two rooms, a crack in each outside wall, a door and an exhaust fan" % name)
    ground = b.level("Ground")
    west = b.zone("West", ground, volume=60.0, temperature=294.15)
    east = b.zone("East", ground, volume=45.0, temperature=294.15)
    wall = b.add(WindProfile(name="wall", type=1, description="Cp of a wall against the wind angle",
                             points=[(0, 0.6), (90, -0.4), (180, -0.3), (270, -0.4), (360, 0.6)]))
    crack = el.leakage_area("wallcrack", 0.004, dp_ref=4.0)  # 40 cm2 of leakage area per wall
    for zone, azimuths in ((west, (0, 180, 270)), (east, (0, 90, 180))):
        for azimuth in azimuths:
            b.path(zone, OUTDOORS, crack, height=1.2, azimuth=azimuth, wind_profile=wall)
    b.path(west, east, el.door("door", 0.8, 2.0), height=1.0)
    b.fan(east, OUTDOORS, 0.02, "exhaust", height=2.2)  # 20 L/s out of the east room
    b.transient("Jan01", step="0:10:00", list_step="1:00:00", weather=name + ".wth")
    return b


def weather_text(name):
    """A January day: 0 C at dawn, 6 C in the afternoon, a westerly wind freshening to 6 m/s."""
    lines = ["WeatherFile Flowpad 2.0", "%s: a January day made by python3 -m flowmir new" % name,
             "1/1 1/1", "1/1 1 1 0 0"]
    for h in range(25):
        T = 273.15 + 3.0 - 3.0 * math.cos(2 * math.pi * (h - 3) / 24)
        wind = 2.0 + 4.0 * h / 24
        lines.append("1/1 %d:00:00 %.2f 101325 %.1f 270 3.0 0 0 0 0 0" % (h, T, wind))
    return "\n".join(lines) + "\n"


def new_project(name, folder="."):
    """Writes NAME.prj and NAME.wth in folder; returns the project's path."""
    b = starter_building(os.path.basename(name))
    lines = b.text().split("\n")
    for nr, note in _RUN_CONTROL_NOTES.items():
        lines[nr + 1] += "   ! " + note  # the run control begins on line 3 of the file
    text = "\n".join(lines[:2]) + "\n" + HEADER + "\n".join(lines[2:])
    prj = os.path.join(folder, name + ".prj")
    write_whole(prj, text)
    write_whole(os.path.join(folder, name + ".wth"), weather_text(os.path.basename(name)))
    b.file = os.path.abspath(prj)
    return prj
