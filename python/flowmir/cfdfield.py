"""A CFD zone's fields and monitor series read back.

    from flowmir import cfdfield
    f = cfdfield.read_dat("floor_Meeting.dat")   # every output of the run
    f.times                                      # ["12:00:00", ...], one per output
    c = f.cells("C1")                            # the last output, cell centres, [i, j, k]
    x, y, p = f.plane("C1", z=1.1)               # a horizontal plane at 1.1 m
    f.probe("T", [(2.5, 1.5, 1.1)])              # values at points (m)
    f.frame()                                    # a DataFrame: x, y, z and a column per variable
    f.to_vtk("meeting.vtk")                      # for ParaView and other VTK viewers (cell data)
    m = cfdfield.read_monitor("floor_Meeting.mon", species={"C1": ("CO2", 44.01)})

The field file holds a grid point per cell centre and one on each face of the domain (the
boundary values); the arrays here are on the cell centres, indexed [i, j, k] (x, y, z). The
contaminants C1..C5 are mass fractions, kg/kg. See docs/cfd-case-file.md, Files written.
"""
import re

import numpy as np
import pandas as pd

from .results import AIR_MOLAR_MASS

_ZONE = re.compile(r'ZONE T="Time ([^"]*)", I=\s*(\d+), J=\s*(\d+), K=\s*(\d+), F=POINT(, VARSHARELIST = \(\[1-(\d+)\]=(\d+)\))?')


class CfdFields:
    """The outputs of a field file: per output a dict of variable -> array over the grid points
    (boundary points included), [i, j, k]."""

    def __init__(self, title, variables, labels, x, y, z, times, outputs):
        self.title = title
        self.variables = variables  # X, Y, Z, BLANK, OBJECTS, T, P, VIS, U, V, W, VTT, C1..
        self.labels = labels  # the openings' and blocks' names, numbered from 1 in OBJECTS
        self.x, self.y, self.z = x, y, z  # the grid points (m): 0, the cell centres, the length
        self.times = times
        self.outputs = outputs

    @property
    def shape(self):
        """The number of cells in x, y, z."""
        return (len(self.x) - 2, len(self.y) - 2, len(self.z) - 2)

    @property
    def centres(self):
        """The cell centres (m) in x, y, z."""
        return self.x[1:-1], self.y[1:-1], self.z[1:-1]

    def _output(self, time):
        if isinstance(time, str):
            hits = [i for i, t in enumerate(self.times) if t == time]
            if not hits:
                raise KeyError("no output at %s: the outputs are at %s" % (time, ", ".join(self.times)))
            return self.outputs[hits[-1]]
        return self.outputs[time]

    def field(self, name, time=-1):
        """A variable over every grid point, boundary points included, [i, j, k]. time: the
        output's number (from 0; -1 the last) or its time text (its last output)."""
        out = self._output(time)
        if name not in out:
            raise KeyError("no variable %s: the file has %s" % (name, ", ".join(self.variables)))
        return out[name]

    def cells(self, name, time=-1):
        """A variable on the cell centres, [i, j, k]."""
        return self.field(name, time)[1:-1, 1:-1, 1:-1]

    def air(self):
        """True on the cells of air (False in the blocks)."""
        if "BLANK" not in self.variables:  # a file without it: every cell counts
            return np.ones(self.shape, bool)
        return self.cells("BLANK", 0) == 0

    def mean(self, name, time=-1):
        """The volume mean of a variable over the room's air (block cells left out)."""
        widths = [np.diff(_faces(a)) for a in (self.x, self.y, self.z)]
        vol = widths[0][:, None, None] * widths[1][None, :, None] * widths[2][None, None, :]
        vol = np.where(self.air(), vol, 0.0)
        return float((self.cells(name, time) * vol).sum() / vol.sum())

    def frame(self, time=-1):
        """A DataFrame of the cell centres: x, y, z (m), i, j, k (cells from 1) and a column
        per variable."""
        xs, ys, zs = self.centres
        ii, jj, kk = np.meshgrid(np.arange(len(xs)), np.arange(len(ys)), np.arange(len(zs)), indexing="ij")
        data = {"x": xs[ii].ravel(), "y": ys[jj].ravel(), "z": zs[kk].ravel(),
                "i": ii.ravel() + 1, "j": jj.ravel() + 1, "k": kk.ravel() + 1}
        for v in self.variables[3:]:
            data[v] = self.cells(v, time).ravel()
        return pd.DataFrame(data)

    def plane(self, name, x=None, y=None, z=None, time=-1):
        """A plane across one axis at a position (m): (a, b, values) with a, b the cell centres
        along the plane's two axes (in x, y, z order) and values[a, b], linear between the two
        nearest cell centres (the nearest centre's value beyond the first or last)."""
        given = [(d, v) for d, v in enumerate((x, y, z)) if v is not None]
        if len(given) != 1:
            raise ValueError("a plane is given by one of x=, y= or z=")
        d, at = given[0]
        data = self.cells(name, time)
        c = self.centres[d]
        lo, hi, t = _bracket(c, at)
        values = np.take(data, lo, axis=d) * (1 - t) + np.take(data, hi, axis=d) * t
        a, b = [self.centres[e] for e in range(3) if e != d]
        return a, b, values

    def probe(self, name, points, time=-1):
        """The values at points (m, a list of (x, y, z)), trilinear between the cell centres."""
        data = self.cells(name, time)
        out = []
        for p in points:
            br = [_bracket(self.centres[d], p[d]) for d in range(3)]
            v = 0.0
            for corner in range(8):
                w = 1.0
                idx = []
                for d in range(3):
                    lo, hi, t = br[d]
                    upper = (corner >> d) & 1
                    idx.append(hi if upper else lo)
                    w *= t if upper else 1 - t
                if w:
                    v += w * data[tuple(idx)]
            out.append(float(v))
        return np.array(out)

    def plot_plane(self, name, x=None, y=None, z=None, time=-1, ax=None, **kwargs):
        """Draws a plane (see plane) with matplotlib; returns the axes."""
        import matplotlib.pyplot as plt

        a, b, values = self.plane(name, x=x, y=y, z=z, time=time)
        if ax is None:
            ax = plt.figure().add_subplot()
        d = [v is not None for v in (x, y, z)].index(True)
        na, nb = [n for e, n in enumerate("xyz") if e != d]
        mesh = ax.pcolormesh(a, b, values.T, shading="nearest", **kwargs)
        ax.figure.colorbar(mesh, ax=ax, label=name)
        ax.set_xlabel(na + " (m)")
        ax.set_ylabel(nb + " (m)")
        ax.set_aspect("equal")
        ax.set_title("%s at %s = %g m, %s" % (name, "xyz"[d], (x, y, z)[d], self.times[time]
                                              if isinstance(time, int) else time))
        return ax

    def to_vtk(self, path, time=-1, variables=None):
        """Writes an output as a legacy VTK rectilinear grid (ASCII): the cells as the grid's
        cells (their faces as its coordinates), the values as cell data, the velocity as a
        vector; ParaView, VisIt and the like open it."""
        faces = [_faces(a) for a in (self.x, self.y, self.z)]
        names = variables or [v for v in self.variables[3:] if v not in ("BLANK", "OBJECTS", "U", "V", "W")]
        when = self.times[time] if isinstance(time, int) else time
        lines = ["# vtk DataFile Version 3.0", "%s, %s" % (self.title or "CFD zone", when), "ASCII",
                 "DATASET RECTILINEAR_GRID", "DIMENSIONS %d %d %d" % tuple(len(f) for f in faces)]
        for axis, f in zip("XYZ", faces):
            lines.append("%s_COORDINATES %d double" % (axis, len(f)))
            lines.append(" ".join("%.9g" % v for v in f))
        lines.append("CELL_DATA %d" % int(np.prod(self.shape)))
        # VTK runs x fastest: the arrays in Fortran order.
        for v in names:
            lines += ["SCALARS %s double 1" % v, "LOOKUP_TABLE default"]
            lines += ["%.9g" % a for a in self.cells(v, time).ravel(order="F")]
        if all(v in self.variables for v in ("U", "V", "W")):
            u, v, w = (self.cells(n, time).ravel(order="F") for n in ("U", "V", "W"))
            lines.append("VECTORS velocity double")
            lines += ["%.9g %.9g %.9g" % t for t in zip(u, v, w)]
        with open(path, "w") as f:
            f.write("\n".join(lines) + "\n")
        return path


def read_dat(path):
    """Reads a field file (.dat): every output; an output of the contaminants alone takes the
    other variables from the full output before it (the flow field they were solved in)."""
    with open(path) as f:
        text = f.read()
    title = re.search(r'TITLE="([^"]*)"', text)
    head = re.search(r"VARIABLES\s*=\s*(.*?)\n(?=CUSTOMLABELS|ZONE)", text, re.S)
    if not head:
        raise ValueError("%s is no field file: no VARIABLES line" % path)
    variables = re.findall(r'"([^"]+)"', head.group(1))
    labels = re.findall(r'"([^"]*)",', re.search(r"CUSTOMLABELS([^\n]*)", text).group(1)) \
        if "CUSTOMLABELS" in text else []
    zones = list(_ZONE.finditer(text))
    x = y = z = None
    times, outputs = [], []
    last_full = None
    for n, m in enumerate(zones):
        end = zones[n + 1].start() if n + 1 < len(zones) else len(text)
        ni, nj, nk = int(m.group(2)), int(m.group(3)), int(m.group(4))
        shared = m.group(5) is not None
        names = variables[int(m.group(6)):] if shared else variables
        values = np.array(text[m.end():end].split(), dtype=float)
        count = ni * nj * nk
        if values.size != count * len(names):
            raise ValueError("%s: output %d (%s) holds %d values, not %d x %d" % (path, n + 1, m.group(1),
                                                                                  values.size, count, len(names)))
        # Points run x fastest, then y, then z.
        data = values.reshape(nk, nj, ni, len(names)).transpose(2, 1, 0, 3)
        # A contaminant output takes the flow of the full output before it (a transient file's
        # share list names its first zone, which is the start's flow).
        if shared and last_full is None:
            raise ValueError("%s: output %d holds contaminants alone and no output before it the flow"
                             % (path, n + 1))
        out = dict(outputs[last_full]) if shared else {}
        for c, v in enumerate(names):
            out[v] = data[..., c]
        if not shared:
            x, y, z = data[:, 0, 0, 0], data[0, :, 0, 1], data[0, 0, :, 2]
            last_full = len(outputs)
        times.append(m.group(1))
        outputs.append(out)
    return CfdFields(title.group(1) if title else "", variables, labels, x, y, z, times, outputs)


def read_monitor(path, species=None):
    """Reads a monitor series (.mon) as a DataFrame, a row per line (Time a text, as written;
    a line of a flow solution has no contaminant values). The file's C1(PPM).. columns are
    mass fractions times 1e6 (mg/kg); species={"C1": ("CO2", 44.01)} adds a column
    "CO2 (ppm)" by volume for it: times the molar mass of air, 28.97 kg/kmol, over the
    species' (kg/kmol)."""
    with open(path) as f:
        lines = [ln.rstrip("\n") for ln in f]
    head = next((i for i, ln in enumerate(lines) if ln.startswith("Time\t")), None)
    if head is None:
        raise ValueError("%s is no monitor file: no Time line" % path)
    columns = [c for c in lines[head].split("\t") if c]
    rows = []
    for ln in lines[head + 1:]:
        cells = [c for c in ln.split("\t") if c != ""]
        if not cells:
            continue
        row = [cells[0]] + [float(c) for c in cells[1:]]
        rows.append(row + [np.nan] * (len(columns) - len(row)))
    frame = pd.DataFrame(rows, columns=columns)
    for column, (name, molar) in (species or {}).items():
        key = "%s(PPM)" % column
        if key not in frame:
            raise KeyError("no column %s in %s" % (key, path))
        frame["%s (ppm)" % name] = frame[key] * (AIR_MOLAR_MASS / molar)
    return frame


def _faces(points):
    # The grid points are the two faces and the cell centres between them: the inner faces lie
    # halfway between the centres only on an even grid, so they are rebuilt from the widths.
    centres = points[1:-1]
    faces = [points[0]]
    for c in centres:
        faces.append(2 * c - faces[-1])
    faces[-1] = points[-1]  # the domain's face, as written
    return np.array(faces)


def _bracket(centres, at):
    """The two cells around a position and the weight of the second."""
    n = len(centres)
    if n == 1 or at <= centres[0]:
        return 0, 0, 0.0
    if at >= centres[-1]:
        return n - 1, n - 1, 0.0
    hi = int(np.searchsorted(centres, at))
    lo = hi - 1
    return lo, hi, float((at - centres[lo]) / (centres[hi] - centres[lo]))
