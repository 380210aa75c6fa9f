"""The case file of a CFD zone written from metres.

    from flowmir.cfdcase import CfdCase
    case = CfdCase((6.0, 4.0, 3.0), cells=(6, 4, 3), title="Meeting room")
    case.axis("x", breaks=[0, 1, 5, 6], spacing=[0.25, 0.5, 0.25])  # finer near the walls
    case.inlet("Supply", "ceiling", (1, 3), (1, 3))                   # x 1..3 m, y 1..3 m
    case.outlet("Return", "west", (1, 3), (0, 1))                     # y 1..3 m, z 0..1 m
    case.outlet("Door", "east", (0, 2), (0, 2), type="pressure")
    case.block("Person 1", (3, 4), (1, 2), (0, 1))                    # metres, x, y, z
    case.monitor = (3.5, 2.5, 2.5)
    case.write("floor.prj", "Meeting")                                # floor_Meeting.CFD

An opening's name is the CFD key of the project's path through it. A rectangle on a wall is
given by its two ranges along the wall's axes in x, y, z order with the wall's own axis left
out (the ceiling: x then y; the west wall: y then z). Its edges go to the nearest cell faces.
The case is checked as the engine reads it before it is written (see docs/cfd-case-file.md).
"""
import difflib
import math
import os
import re

AXES = "xyz"
# Wall: its axis and side (0 the low face, 1 the high one).
WALLS = {"west": (0, 0), "east": (0, 1), "south": (1, 0), "north": (1, 1), "floor": (2, 0), "ceiling": (2, 1)}
WALL_OF = {v: k for k, v in WALLS.items()}
TYPES = {"flow": 1, "pressure": 2, "closed": 3}
FIELD_NAMES = ("BLANK", "OBJECTS", "T", "P", "VIS", "U", "V", "W", "VTT")


class CfdCaseError(ValueError):
    """A case the engine would refuse or read otherwise than meant."""


class _Opening:
    def __init__(self, name, inlet, wall, cells, type, velocity, mass_flow, temperature, pressure,
                 coefficient, exponent, concentrations):
        self.name, self.inlet, self.wall, self.cells = name, inlet, wall, cells
        self.type, self.velocity, self.mass_flow, self.temperature = type, velocity, mass_flow, temperature
        self.pressure, self.coefficient, self.exponent = pressure, coefficient, exponent
        self.concentrations = concentrations


class CfdCase:
    """A CFD zone's case: room size (m), grid, openings, blocks, wall patches, monitor and solver
    settings. Values the coupling replaces (an opening's flow, pressure, power law and
    temperature, the inlets' concentrations, the initial and reference temperature, the air
    density) only matter when the case runs alone."""

    def __init__(self, size, cells=(10, 10, 10), title="CFD zone"):
        if len(size) != 3 or any(not (s > 0) for s in size):
            raise CfdCaseError("the room's size is three lengths in metres above 0, not %r" % (size,))
        if any(c in title for c in "'\""):
            raise CfdCaseError("the title may hold no quote: the field file's title ends at one")
        self.size = tuple(float(s) for s in size)
        self.title = title
        self.widths = [None, None, None]
        for d, n in enumerate(cells):
            self.axis(AXES[d], cells=n)
        self.openings = []
        self.blocks = []
        self.twalls = []
        self.qwalls = []
        self.monitor = tuple(s / 2 for s in self.size)  # a point (m); the cell holding it is monitored
        self.pressure_reference = None  # a point (m); the first cell when None
        self.energy = False
        self.laminar = False
        self.tolerance = 1e-4  # the continuity residual relative to the first iterations'
        self.iterations = 400  # the flow solution's iteration limit
        self.contaminant_tolerance = 0.001
        self.contaminant_iterations = 3000
        self.schemes = (1, 1, 1, 1, 1)  # U, V, W, T, contaminants: 1 upwind, other codes the power law
        self.initial_temperature = 20.0  # degC, alone only
        self.reference_temperature = 20.0  # degC, alone only
        self.bounds = (-5, 5, -5, 5, -5, 5, -20, 60)  # Umin, Umax, Vmin, Vmax, Wmin, Wmax (m/s), Tmin, Tmax (degC)
        self.relaxation = (0.5, 0.5, 0.5, 0.8, 0.9, 0.7, 0.7, 0.9)  # U, V, W, P, T, -, -, contaminants
        self.false_time_steps = (0.1, 0.1, 0.1, 1.0, 5, 5, 10.0)  # U, V, W, T, -, -, contaminants (s)
        self.print_interval = 0
        self.density = 1.2  # kg/m3, alone only
        self.viscosity = 1.5e-5  # m2/s, kinematic
        self.specific_heat = 1005.0  # J/(kg K)
        self.prandtl = 0.71
        self.restart = False
        self.fields = None  # the field file's variables after X, Y, Z (FIELD_NAMES, C1..C5); all when None
        self.field_times = None  # "last" (the last output only) or seconds between outputs; every output when None

    # ----- grid

    def axis(self, axis, cells=None, breaks=None, spacing=None, widths=None):
        """Sets the cells along one axis ("x", "y" or "z"): cells, a number of equal cells; or
        breaks (m, from 0 to the room's length) with a spacing (m) per segment between them, each
        segment split into equal cells no wider than its spacing; or widths, the cells' widths (m).
        Returns the widths."""
        d = _axis(axis)
        L = self.size[d]
        given = sum(v is not None for v in (cells, breaks, widths))
        if given != 1 or (breaks is None) != (spacing is None):
            raise CfdCaseError("give cells, breaks with spacing, or widths for axis %s" % AXES[d])
        if cells is not None:
            if int(cells) != cells or cells < 1:
                raise CfdCaseError("axis %s: a number of cells of 1 or more, not %r" % (AXES[d], cells))
            w = [L / int(cells)] * int(cells)
        elif breaks is not None:
            breaks = [float(b) for b in breaks]
            if len(spacing) != len(breaks) - 1:
                raise CfdCaseError("axis %s: one spacing per segment between breaks: %d breaks, %d spacings"
                                   % (AXES[d], len(breaks), len(spacing)))
            if abs(breaks[0]) > 1e-9 or abs(breaks[-1] - L) > 1e-9 * L or any(b <= a for a, b in zip(breaks, breaks[1:])):
                raise CfdCaseError("axis %s: breaks rise from 0 to the room's length %g m, not %r" % (AXES[d], L, breaks))
            w = []
            for a, b, s in zip(breaks, breaks[1:], spacing):
                if not (s > 0):
                    raise CfdCaseError("axis %s: a spacing above 0, not %r" % (AXES[d], s))
                n = max(1, math.ceil((b - a) / s - 1e-9))
                w += [(b - a) / n] * n
        else:
            w = [float(v) for v in widths]
            if not w or any(not (v > 0) for v in w) or abs(sum(w) - L) > 1e-6 * L:
                raise CfdCaseError("axis %s: widths above 0 that sum to the room's length %g m" % (AXES[d], L))
        self.widths[d] = w
        return list(w)

    def faces(self, axis):
        """The cell faces along an axis, m, from 0 to the room's length."""
        out = [0.0]
        for w in self.widths[_axis(axis)]:
            out.append(out[-1] + w)
        return out

    def centres(self, axis):
        """The cell centres along an axis, m."""
        f = self.faces(axis)
        return [(a + b) / 2 for a, b in zip(f, f[1:])]

    @property
    def cell_counts(self):
        return tuple(len(w) for w in self.widths)

    def cell_range(self, axis, lo, hi):
        """The cells (numbered from 1) between lo and hi m along an axis, the edges taken to the
        nearest faces."""
        d = _axis(axis)
        if hi < lo:
            lo, hi = hi, lo
        L = self.size[d]
        if lo < -1e-9 or hi > L * (1 + 1e-9):
            raise CfdCaseError("%s %g..%g m lies outside the room's 0..%g m" % (AXES[d], lo, hi, L))
        f = self.faces(axis)
        a = min(range(len(f)), key=lambda i: abs(f[i] - lo))
        b = min(range(len(f)), key=lambda i: abs(f[i] - hi))
        if b <= a:
            raise CfdCaseError("%s %g..%g m covers no cell: the cells there are %g m wide"
                               % (AXES[d], lo, hi, self.widths[d][min(a, len(self.widths[d]) - 1)]))
        return (a + 1, b)

    def cell_at(self, point):
        """The cell (numbered from 1 in x, y, z) holding a point in metres."""
        out = []
        for d in range(3):
            f = self.faces(AXES[d])
            v = point[d]
            if v < -1e-9 or v > f[-1] * (1 + 1e-9):
                raise CfdCaseError("the point %r lies outside the room" % (tuple(point),))
            out.append(max(1, min(len(f) - 1, sum(1 for x in f[1:-1] if x <= v) + 1)))
        return tuple(out)

    # ----- objects

    def _wall_cells(self, what, name, wall, first, second):
        if wall not in WALLS:
            raise CfdCaseError("%s %s: the wall is one of %s, not %r" % (what, name, ", ".join(WALLS), wall))
        d, side = WALLS[wall]
        n = self.cell_counts
        if n[d] == 1:
            raise CfdCaseError("%s %s: the %s wall lies across the unresolved %s axis (1 cell)"
                               % (what, name, wall, AXES[d]))
        along = [a for a in range(3) if a != d]
        cells = [None, None, None]
        cells[d] = (1, 1) if side == 0 else (n[d], n[d])
        for a, rng in zip(along, (first, second)):
            cells[a] = self.cell_range(AXES[a], *rng)
        # The engine puts an opening on the first axis in which its cells are one thick at a face.
        got = _face(n, cells)
        if got != (d, side):
            raise CfdCaseError(
                "%s %s: its cells I %d..%d, J %d..%d, K %d..%d are also one cell thick at the %s wall, which the "
                "engine takes first (the first axis, x, y, z, in which the range is one cell thick at a face): "
                "make it more than one cell across along %s or refine the grid there"
                % (what, name, *cells[0], *cells[1], *cells[2], WALL_OF[got], AXES[got[0]]))
        return cells

    def _opening(self, name, inlet, wall, first, second, type, velocity, mass_flow, temperature, pressure,
                 coefficient, exponent, concentrations):
        if not name or len(name) > 15 or name != name.strip():
            raise CfdCaseError("an opening's name is its path's CFD key, 1 to 15 characters, not %r" % (name,))
        if any(o.name == name for o in self.openings):
            raise CfdCaseError("a second opening named %s: each path has its own" % name)
        if type not in TYPES:
            raise CfdCaseError("opening %s: type is one of %s, not %r" % (name, ", ".join(TYPES), type))
        if type == "closed" and not inlet:
            raise CfdCaseError("opening %s: an outlet is flow or pressure" % name)
        cells = self._wall_cells("opening", name, wall, first, second)
        for m in concentrations or {}:
            if int(m) != m or not 1 <= m <= 5:
                raise CfdCaseError("opening %s: contaminants are numbered 1 to 5, not %r" % (name, m))
        o = _Opening(name, inlet, wall, cells, type, tuple(velocity), mass_flow, temperature, pressure,
                     coefficient, exponent, dict(concentrations or {}))
        self.openings.append(o)
        return o

    def inlet(self, name, wall, first, second, type="flow", velocity=(0.0, 0.0, 0.0), mass_flow=0.0,
              temperature=20.0, pressure=0.0, coefficient=0.001, exponent=0.5, concentrations=None):
        """An inlet on a wall ("west", "east", "south", "north", "floor", "ceiling"), over first
        and second (m, the wall's axes in x, y, z order). type: "flow" (the path's mass flow,
        spread over the faces by area), "pressure" (the power law of the pressure across it) or
        "closed". velocity: u, v, w (m/s) of the air entering, of which only the components along
        the wall count (the one across it follows from the flow). mass_flow (kg/s),
        temperature (degC), pressure (Pa), coefficient and exponent (the power law) and
        concentrations ({contaminant number: kg/kg}) count only when the case runs alone."""
        return self._opening(name, True, wall, first, second, type, velocity, mass_flow, temperature, pressure,
                             coefficient, exponent, concentrations)

    def outlet(self, name, wall, first, second, type="flow", velocity=0.0, mass_flow=0.0, temperature=20.0,
               pressure=0.0, coefficient=0.001, exponent=0.5):
        """An outlet, placed as an inlet; type "flow" or "pressure". velocity: not used by the
        solver (the air leaving takes the velocity along the wall of the cells behind it)."""
        return self._opening(name, False, wall, first, second, type, (velocity, 0.0, 0.0), mass_flow, temperature,
                             pressure, coefficient, exponent, None)

    def block(self, name, x, y, z, heat=0.0):
        """A solid block over x, y, z (m, each a (from, to) pair) releasing heat (W). When its
        name begins with the name of a source element of the project, it releases that
        element's rate too, spread over the air cells along its surface by face area."""
        if not name or name != name.strip():
            raise CfdCaseError("a block has a name, not %r" % (name,))
        cells = [self.cell_range(AXES[d], *rng) for d, rng in enumerate((x, y, z))]
        self.blocks.append({"name": name, "cells": cells, "heat": float(heat)})
        return self.blocks[-1]

    def wall_temperature(self, wall, first, second, temperature, velocity=None):
        """A wall patch at a fixed temperature (degC), optionally moving along itself at
        velocity (u, v, w, m/s)."""
        cells = self._wall_cells("wall patch", "at %s" % temperature, wall, first, second)
        if velocity is not None and velocity[WALLS[wall][0]] != 0:
            raise CfdCaseError("a moving wall's velocity lies in its plane")
        self.twalls.append({"cells": cells, "temperature": float(temperature), "velocity": velocity})

    def wall_flux(self, wall, first, second, flux, sources=None):
        """A wall patch with a heat flux (W over the patch, shared by area) and contaminant sources
        ({contaminant number: (kg/s, cut-off mass fraction)})."""
        cells = self._wall_cells("wall patch", "of %s" % flux, wall, first, second)
        self.qwalls.append({"cells": cells, "flux": float(flux), "sources": dict(sources or {})})

    # ----- the file

    def text(self):
        """The case file's text."""
        n = self.cell_counts
        mon = self.cell_at(self.monitor)
        pref = self.cell_at(self.pressure_reference) if self.pressure_reference is not None else (1, 1, 1)
        out = [self.title]
        out += ["! run: time step (s) and end time, both the run's; contaminant convergence factor and iteration",
                "! limit; output interval (the run's listing step); two values not used"] + ["!"] * 8
        out.append("0,0,%s,%d,1,0,0" % (_g(self.contaminant_tolerance), self.contaminant_iterations))
        out += ["! energy equation", "! 1 on, 0 off", "1" if self.energy else "0"]
        out += ["! flow convergence", "! continuity residual relative to the first iterations'", "!", "!",
                "! tolerance, iteration limit", "%s,%d" % (_g(self.tolerance), self.iterations)]
        out += ["! laminar flow", "! T or F", "T" if self.laminar else "F"]
        if not self.laminar:
            out += ["! turbulence model", "! 0 the zero-equation model", "0"]
        out += ["! domain", "! lengths in x, y, z (m)"] + ["!"] * 5 + [",".join(_g(s) for s in self.size)]
        out += ["! grid", "! cells in x, y, z", "!", "%d,%d,%d" % n]
        for d in range(3):
            out += (["! cell widths (m)", "! x", "!"] if d == 0 else ["! %s widths" % AXES[d]])
            w = self.widths[d]
            out += [" ".join(_g(v) for v in w[i:i + 8]) for i in range(0, len(w), 8)]
        inlets = [o for o in self.openings if o.inlet]
        outlets = [o for o in self.openings if not o.inlet]
        out += ["! openings", "! inlets,outlets", "%d,%d" % (len(inlets), len(outlets))]
        for o in inlets + outlets:
            out += ["! %s name (the path's CFD key), on the %s wall" % ("inlet" if o.inlet else "outlet", o.wall),
                    o.name]
            out += _range_lines(o.cells, "kind,type,values")
            t = TYPES[o.type]
            if o.type == "closed":
                out.append("0,3")
                continue
            if o.type == "pressure":
                vals = [o.pressure, o.coefficient, o.exponent, o.temperature]
            elif o.inlet:
                vals = list(o.velocity) + [abs(o.mass_flow), o.temperature]
            else:
                vals = [o.velocity[0], abs(o.mass_flow), o.temperature]
            line = "0,%d," % t + ",".join(_g(v) for v in vals)
            if o.concentrations:
                line += ",%d" % len(o.concentrations)
                out.append(line)
                out += ["%d,%s" % (m, _g(c)) for m, c in sorted(o.concentrations.items())]
            else:
                out.append(line)
        out += ["! blocks", "! number", "%d" % len(self.blocks)]
        for b in self.blocks:
            out += ["! block name (begins with a source element's name to release it)", b["name"]]
            out += _range_lines(b["cells"], "flag,heat (W)")
            out.append("0,%s" % _g(b["heat"]))
        out += ["! constant temperature walls", "! number", "%d" % len(self.twalls)]
        for w in self.twalls:
            out += ["! wall", "! range", "!"]
            out += _range_lines(w["cells"], "temperature (degC)[, velocity u,v,w (m/s)]")[1:]
            v = w["temperature"], *(w["velocity"] or ())
            out.append(",".join(_g(x) for x in v))
        out += ["! constant heat flux walls", "! number", "%d" % len(self.qwalls)]
        for w in self.qwalls:
            out += ["! wall", "! range", "!"]
            out += _range_lines(w["cells"], "heat flux (W)[, sources]")[1:]
            line = _g(w["flux"])
            if w["sources"]:
                line += ",%d" % len(w["sources"])
                out.append(line)
                out += ["%d,%s,%s" % (m, _g(s), _g(c)) for m, (s, c) in sorted(w["sources"].items())]
            else:
                out.append(line)
        out += ["! convection schemes of U, V, W, T, contaminants", "! 1 upwind, any other the power law"] + ["!"] * 4
        out.append(",".join("%d" % s for s in self.schemes))
        out += ["! temperatures (degC)", "! initial, buoyancy reference",
                "%s,%s" % (_g(self.initial_temperature), _g(self.reference_temperature))]
        out += ["! not used", "! value", "0"]
        out += ["! bounds", "! Umin,Umax,Vmin,Vmax,Wmin,Wmax (m/s),Tmin,Tmax (degC)", ",".join(_g(v) for v in self.bounds)]
        out += ["! relaxation", "! U,V,W,P,T,-,-,C", ",".join(_g(v) for v in self.relaxation)]
        out += ["! false time steps (s)", "! U,V,W,T,-,-,C", ",".join(_g(v) for v in self.false_time_steps)]
        out += ["! variable false time step", "! T, 1, 2, F or 0", "F"]
        out += ["! residual print interval", "! iterations", "%d" % self.print_interval]
        out += ["! monitor cell", "! I,J,K (array indices: cell + 1)", "%d,%d,%d" % tuple(c + 1 for c in mon)]
        out += ["! pressure reference cell", "! I,J,K (array indices: cell + 1)", "%d,%d,%d" % tuple(c + 1 for c in pref)]
        out += ["! result report range", "! I1,I2,Is J1,J2,Js (cells)", "1,%d,1 1,%d,1" % (n[0], n[1])]
        for d in range(3):
            out += ["! %s slices" % AXES[d], "! count,cells", "0"]
        out += ["! restart, pressure file, not used", "! flags", "%d,0,0" % (1 if self.restart else 0)]
        out += ["! pressure file reference value"] + ["!"] * 5 + ["0"]
        out += ["! not used", "0", "! air density (kg/m3)", _g(self.density)]
        out += ["! kinematic viscosity (m2/s)", _g(self.viscosity), "! not used", "0"]
        out += ["! specific heat (J/(kg K))", _g(self.specific_heat), "! Prandtl number", _g(self.prandtl)]
        if self.fields is not None or self.field_times is not None:
            out.append("! field file")
        if self.fields is not None:
            bad = [v for v in self.fields if v not in FIELD_NAMES and not re.fullmatch(r"C[1-5]", v)]
            if bad or not self.fields:
                raise CfdCaseError("fields are some of %s, C1 .. C5, not %r" % (", ".join(FIELD_NAMES), self.fields))
            out.append("FIELDS " + ",".join(self.fields))
        if self.field_times is not None:
            t = self.field_times
            if t != "last" and not (isinstance(t, int) and t > 0):
                raise CfdCaseError("field_times is \"last\" or whole seconds above 0, not %r" % (t,))
            out.append("FIELDTIMES " + ("LAST" if t == "last" else "%d" % t))
        return "\n".join(out) + "\n"

    def path(self, project, zone):
        """The case file's path for a zone of a project: PROJECT_ZONE.CFD beside it."""
        base = os.path.splitext(os.fspath(project))[0]
        return "%s_%s.CFD" % (base, zone)

    def check_paths(self, project, zone):
        """What ties the case's openings to the project's paths into a zone wrongly, as a list of
        texts (empty when nothing): a path into the zone without a CFD key, a key that names no
        opening, an opening no path's key names (each with the nearest name), a zone not flagged
        for CFD. project: a Building or a project file's path."""
        from .building import Building

        b = project if isinstance(project, Building) else Building.read(os.fspath(project))
        z = next((z for z in b.zones if z.name == zone), None)
        if z is None:
            return ["the project has no zone %s%s" % (zone, _nearest(zone, [z.name for z in b.zones]))]
        problems = [] if (z.flags or 0) & 32 else ["zone %s is not flagged for CFD (zone flag 32)" % zone]
        keys = {}
        for n, p in enumerate(b.paths, 1):
            if p.from_zone is not z and p.to_zone is not z:
                continue
            if p.cfd != 1 or not p.cfd_key or p.cfd_key == "-":
                problems.append("path %d into zone %s has no CFD key" % (n, zone))
            else:
                keys[p.cfd_key] = n
        names = [o.name for o in self.openings]
        for key, n in keys.items():
            if key not in names:
                problems.append("the CFD key %s of path %d names no opening of the case%s" % (key, n, _nearest(key, names)))
        for name in names:
            if name not in keys:
                problems.append("opening %s is the CFD key of no path into zone %s%s" % (name, zone, _nearest(name, keys)))
        return problems

    def write(self, project, zone, check=True):
        """Writes the case for a zone of a project beside it (PROJECT_ZONE.CFD); returns its path.
        When the project file exists and check is true, the openings must match its paths into
        the zone (see check_paths), else CfdCaseError."""
        if check and os.path.isfile(os.fspath(project)):
            problems = self.check_paths(project, zone)
            if problems:
                raise CfdCaseError("; ".join(problems))
        p = self.path(project, zone)
        with open(p, "w") as f:
            f.write(self.text())
        return p


def _axis(axis):
    if axis in (0, 1, 2):
        return axis
    if axis not in ("x", "y", "z"):
        raise CfdCaseError("an axis is x, y or z, not %r" % (axis,))
    return AXES.index(axis)


def _nearest(name, names):
    close = difflib.get_close_matches(name, list(names), n=1, cutoff=0.5)
    return " (nearest: %s)" % close[0] if close else ""


def _face(n, cells):
    for d in range(3):
        lo, hi = cells[d]
        if n[d] == 1 or lo != hi:
            continue
        if lo == 1:
            return (d, 0)
        if lo == n[d]:
            return (d, 1)
    return None


def _range_lines(cells, last):
    return ["! i range", "%d,%d" % cells[0], "! j range", "%d,%d" % cells[1], "! k range", "%d,%d" % cells[2],
            "! " + last]


def _g(v):
    return repr(float(v)) if float(v) != int(float(v)) or abs(float(v)) >= 1e15 else "%d" % int(float(v))
