"""A pressurized stair in a 12-storey office tower in winter, written in Python.

    python3 examples/stair_tower.py          # writes examples/stair_tower.prj, runs it and a study

Each storey (3.5 m) has an office floor of 1750 m3 and a stair section of 63 m3, both at 21 C.
A floor leaks to the outdoors through its walls (an effective leakage area of 0.06 m2 at 4 Pa,
at mid-height) and to the floor above through its slab (0.01 m2); a stair section leaks to the
outdoors (0.005 m2) and through the closed door's gaps to its floor (an orifice of 0.02 m2,
Cd 0.6, at the door's mid-height 1.05 m), and is open to the section above (10 m2). The fan
"StairFan" blows 2 m3/s of outdoor air into the stair's bottom section. Outdoors: -20 C, no
wind; a steady run.

In winter the stair, warmer than the outdoors, is a stack: its pressure over the outdoors
rises by (rho_o - rho_i) g h from its bottom to its top (73.4 Pa here over the 38.5 m between
the bottom and top sections' reference heights). The study varies the outdoor temperature and
the fan's flow by named changes alone:

    build/flowmir --set ambient:T=263.15 --set element:StairFan.flow=2.5 examples/stair_tower.prj
    python3 -m flowmir sweep examples/stair_tower.prj --vary ambient:T=253.15,273.15,294.15 \\
        --vary element:StairFan.flow=1.5,2,2.5 --summary "last:* Stair*>Floor*:dP_Pa" --out study.csv

and from Python with flowmir.sweep (study() below): the smallest and largest stair-to-floor
pressure difference across the doors, and the largest door-opening force (a 0.91 m x 2.13 m
door, the knob 76 mm from its latch edge, a 40 N closer) against the 133 N limit.
"""
import os
import sys
import tempfile

HERE = os.path.dirname(os.path.abspath(__file__))
sys.path.insert(0, os.path.join(os.path.dirname(HERE), "python"))

import pandas as pd  # noqa: E402

import flowmir  # noqa: E402
from flowmir import OUTDOORS, Building, elements, pressurization  # noqa: E402

STOREYS, STOREY_HEIGHT = 12, 3.5
FLOOR_VOLUME, STAIR_VOLUME = 1750.0, 63.0
T_IN, T_OUT = 294.15, 253.15  # K: 21 C inside, -20 C outdoors
FAN_FLOW = 2.0  # m3/s
DOOR_WIDTH, DOOR_HEIGHT, KNOB, CLOSER = 0.91, 2.13, 0.076, 40.0


def build(fan_flow=FAN_FLOW, T_out=T_OUT):
    b = Building("12-storey office tower with a pressurized stair, winter")
    rc = b.run_control
    rc.T_ambient, rc.wind_speed = T_out, 0.0
    wall = elements.leakage_area("FloorWall", 0.06)
    slab = elements.orifice("Slab", 0.01)
    stair_wall = elements.leakage_area("StairWall", 0.005)
    door = elements.orifice("DoorGap", 0.02)
    shaft = elements.orifice("StairOpen", 10.0)
    floors, stairs = [], []
    for k in range(1, STOREYS + 1):
        level = b.level("L%d" % k, elevation=(k - 1) * STOREY_HEIGHT)
        floors.append(b.zone("Floor%d" % k, level, FLOOR_VOLUME, temperature=T_IN))
        stairs.append(b.zone("Stair%d" % k, level, STAIR_VOLUME, temperature=T_IN))
    for k, (floor, stair) in enumerate(zip(floors, stairs)):
        b.path(floor, OUTDOORS, wall, height=STOREY_HEIGHT / 2)
        b.path(stair, OUTDOORS, stair_wall, height=STOREY_HEIGHT / 2)
        b.path(stair, floor, door, height=DOOR_HEIGHT / 2)
        if k + 1 < STOREYS:
            above = b.levels[k + 1]
            b.path(floor, floors[k + 1], slab, level=above)
            b.path(stair, stairs[k + 1], shaft, level=above)
    b.path(OUTDOORS, stairs[0], elements.fan("StairFan", fan_flow), height=1.0)
    return b


def stair_floor_differences(result):
    """Each storey's stair pressure less its floor's at the storey's floor (both zones' reference
    height), Pa: a DataFrame by time, one column per storey."""
    return pd.DataFrame({k: result.pressure_difference("Stair%d" % k, "Floor%d" % k) for k in range(1, STOREYS + 1)})


def collect(result):
    """One row of the study: the smallest and largest stair-to-floor difference across the
    doors (the door paths' pressure drops, at the doors' mid-height) and the largest
    door-opening force."""
    dp = result.path_pressure_differences().iloc[-1]
    doors = dp[[c for c in dp.index if " Stair" in c and ">Floor" in c]]
    force = pressurization.door_opening_force(CLOSER, DOOR_WIDTH, DOOR_HEIGHT, KNOB, doors.max())
    return {"min_dP": doors.min(), "max_dP": doors.max(), "max_force_N": force}


def study(project, root, temperatures=(253.15, 273.15, T_IN), flows=(1.5, 2.0, 2.5), workers=None):
    """The fan by outdoor-temperature study through named changes: a DataFrame, one row per
    variant."""
    variants = flowmir.grid({"ambient:T": list(temperatures), "element:StairFan.flow": list(flows)})
    return flowmir.sweep(project, variants, root, collect=collect, workers=workers, progress=False)


def main():
    prj = os.path.join(HERE, "stair_tower.prj")
    build().write(prj)
    r = flowmir.run(prj)
    print("stair less floor at each storey, Pa:")
    print(stair_floor_differences(r).iloc[-1].round(2).to_string())
    p = r.pressures().iloc[-1]
    print("stack over the stair: %.2f Pa (by hand %.2f)" % (
        p["Stair%d" % STOREYS] - p["Stair1"],
        pressurization.stack_pressure(T_OUT, T_IN, (STOREYS - 1) * STOREY_HEIGHT)))
    print("largest door pressure difference within %g N: %.1f Pa" % (
        pressurization.MAX_OPENING_FORCE,
        pressurization.max_pressure_difference(CLOSER, DOOR_WIDTH, DOOR_HEIGHT, KNOB)))
    with tempfile.TemporaryDirectory(prefix="stair_tower_study-") as root:
        print(study(prj, root).to_string())


if __name__ == "__main__":
    main()
