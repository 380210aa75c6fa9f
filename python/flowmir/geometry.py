"""A building from its shape: storeys over a footprint, rooms as rectangles or polygons on them.

    house = geometry.House(b, (10, 8))             # a 10 m (west-east) by 8 m (south-north) footprint
    ground, upper = house.storey("Ground", 2.7), house.storey("Upper", 2.7)
    living = house.room("Living", ground, (0, 0, 6, 8))     # x0, y0, x1, y1 in metres
    stair = house.room("Stair", [ground, upper], (6, 0, 8, 3))

Each room is a zone of the Building whose volume is its floor area times the heights of its
storeys; the house knows each room's exterior walls (area, outward azimuth), the walls rooms share
(length) and the floors and ceilings between storeys, and places the paths of the envelope and
between rooms from them. x points east and y north; `north` turns the plan: the azimuth of the
plan's y axis, degrees clockwise from north. Azimuths are the directions the walls face,
clockwise from north (0 north, 90 east), as the engine's path field azimuth wants them.
"""
import math

from .building import OUTDOORS

EPS = 1e-9


def _polygon(shape):
    """Counter-clockwise points of a rectangle (x0, y0, x1, y1), a (width, depth) pair from the
    origin, or a list of points."""
    if len(shape) == 2 and not hasattr(shape[0], "__len__"):
        shape = (0.0, 0.0, shape[0], shape[1])
    if len(shape) == 4 and not hasattr(shape[0], "__len__"):
        x0, y0, x1, y1 = (float(v) for v in shape)
        x0, x1, y0, y1 = min(x0, x1), max(x0, x1), min(y0, y1), max(y0, y1)
        points = [(x0, y0), (x1, y0), (x1, y1), (x0, y1)]
    else:
        points = [(float(x), float(y)) for x, y in shape]
    if _area(points) < 0:
        points.reverse()
    if abs(_area(points)) < EPS:
        raise ValueError("a room or footprint of no area: %r" % (shape,))
    return points


def _area(points):
    return 0.5 * sum(x0 * y1 - x1 * y0 for (x0, y0), (x1, y1) in zip(points, points[1:] + points[:1]))


def _edges(points):
    return list(zip(points, points[1:] + points[:1]))


def _overlap(e, f, same_direction):
    """Length over which two edges lie on one line, running the same way (same_direction) or
    opposite ways."""
    (ax, ay), (bx, by) = e
    dx, dy = bx - ax, by - ay
    length = math.hypot(dx, dy)
    if length < EPS:
        return 0.0
    ux, uy = dx / length, dy / length
    (cx, cy), (qx, qy) = f
    # both ends of f on e's line
    for px, py in ((cx, cy), (qx, qy)):
        if abs((px - ax) * uy - (py - ay) * ux) > 1e-6:
            return 0.0
    s0 = (cx - ax) * ux + (cy - ay) * uy
    s1 = (qx - ax) * ux + (qy - ay) * uy
    if (s1 > s0) != same_direction:
        return 0.0
    lo, hi = max(0.0, min(s0, s1)), min(length, max(s0, s1))
    return max(0.0, hi - lo)


def _clip(subject, clip):
    """Sutherland-Hodgman: the part of polygon subject inside the convex counter-clockwise clip."""
    out = subject
    for (ax, ay), (bx, by) in _edges(clip):
        inp, out = out, []
        if not inp:
            break

        def inside(p):
            return (bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax) >= -EPS

        def cross(p, q):
            # intersection of pq with the clip line
            dxp, dyp = q[0] - p[0], q[1] - p[1]
            den = (bx - ax) * dyp - (by - ay) * dxp
            t = -((bx - ax) * (p[1] - ay) - (by - ay) * (p[0] - ax)) / den
            return (p[0] + t * dxp, p[1] + t * dyp)
        for p, q in _edges(inp):
            if inside(q):
                if not inside(p):
                    out.append(cross(p, q))
                out.append(q)
            elif inside(p):
                out.append(cross(p, q))
    return out


def _convex(points):
    return all((b[0] - a[0]) * (c[1] - b[1]) - (b[1] - a[1]) * (c[0] - b[0]) >= -EPS
               for a, b, c in zip(points, points[1:] + points[:1], points[2:] + points[:2]))


def plan_overlap(p, q):
    """Area (m2) common to two plan polygons, one of them convex."""
    if _convex(q):
        part = _clip(p, q)
    elif _convex(p):
        part = _clip(q, p)
    else:
        raise ValueError("plan overlap of two non-convex rooms: split one into convex parts")
    return abs(_area(part)) if len(part) >= 3 else 0.0


class Storey:
    """A storey: a level of the building at elevation with its height (m)."""

    def __init__(self, house, name, level, height, conditioned):
        self.house, self.name, self.level, self.height, self.conditioned = house, name, level, height, conditioned

    @property
    def elevation(self):
        return self.level.elevation

    def __repr__(self):
        return "Storey(%r, %g m at %g m)" % (self.name, self.height, self.elevation)


class Room:
    """A room: a zone over a plan polygon on one or more consecutive storeys."""

    def __init__(self, zone, polygon, storeys, conditioned):
        self.zone, self.polygon, self.storeys, self.conditioned = zone, polygon, storeys, conditioned

    @property
    def name(self):
        return self.zone.name

    @property
    def floor_area(self):
        return abs(_area(self.polygon))

    @property
    def height(self):
        return sum(s.height for s in self.storeys)

    def __repr__(self):
        return "Room(%r, %.4g m2 on %s)" % (self.name, self.floor_area, ", ".join(s.name for s in self.storeys))


class Wall:
    """An exterior wall of a room on a storey facing one way: length and area (m, m2), the
    outward azimuth (degrees clockwise from north), and the facade it belongs to."""

    def __init__(self, room, storey, length, azimuth, facade):
        self.room, self.storey, self.length, self.azimuth, self.facade = room, storey, length, azimuth, facade

    @property
    def area(self):
        return self.length * self.storey.height

    def __repr__(self):
        return "Wall(%s, %s, %.4g m2 facing %g)" % (self.room.name, self.storey.name, self.area, self.azimuth)


class House:
    """The shape of a building over a footprint (see the module's docstring); its rooms are zones
    of building, its storeys levels."""

    def __init__(self, building, footprint, north=0.0, temperature=293.15):
        self.building = building
        self.footprint = _polygon(footprint)
        self.north = north
        self.temperature = temperature
        self.storeys = []
        self.rooms = []

    # --- making it ---

    def storey(self, name, height, conditioned=True):
        """A storey of height (m) on top of the last one; conditioned False for an attic or a
        crawl space (its rooms are unconditioned zones)."""
        top = self.storeys[-1].elevation + self.storeys[-1].height if self.storeys else 0.0
        level = self.building.level(name, top)
        s = Storey(self, name, level, float(height), conditioned)
        self.storeys.append(s)
        return s

    def room(self, name, storeys, shape=None, volume=None, temperature=None, **fields):
        """A room over shape (a rectangle (x0, y0, x1, y1), or a list of points; the whole
        footprint when None) on a storey, or a list of consecutive storeys (a stair, a shaft).
        Its zone's volume is the floor area times the storeys' heights unless volume (m3) is given
        (an attic under a pitched roof). Returns the Room; room.zone is the zone."""
        if isinstance(storeys, Storey):
            storeys = [storeys]
        idx = [self.storeys.index(s) for s in storeys]
        if idx != list(range(idx[0], idx[0] + len(idx))):
            raise ValueError("room %s: its storeys must be consecutive, from the lowest" % name)
        polygon = self.footprint if shape is None else _polygon(shape)
        conditioned = all(s.conditioned for s in storeys)
        area = abs(_area(polygon))
        v = area * sum(s.height for s in storeys) if volume is None else volume
        flags = fields.pop("flags", 3 if conditioned else 19)
        zone = self.building.zone(name, storeys[0].level, v, temperature or self.temperature, flags=flags, **fields)
        r = Room(zone, polygon, list(storeys), conditioned)
        self.rooms.append(r)
        return r

    # --- what the shape gives ---

    def _room(self, which):
        for r in self.rooms:
            if r is which or r.zone is which or r.name == which:
                return r
        raise KeyError("no room %r" % (which,))

    def rooms_on(self, storey):
        return [r for r in self.rooms if storey in r.storeys]

    def _azimuth(self, edge):
        (ax, ay), (bx, by) = edge
        nx, ny = by - ay, -(bx - ax)   # outward normal of a counter-clockwise polygon's edge
        return round((math.degrees(math.atan2(nx, ny)) + self.north) % 360.0, 6) % 360.0

    def facades(self):
        """The footprint's facades: {azimuth: (length m, depth m)}, depth the footprint's extent
        along the facade's normal (for the side ratio of a wind profile)."""
        out = {}
        for e in _edges(self.footprint):
            (ax, ay), (bx, by) = e
            length = math.hypot(bx - ax, by - ay)
            if length < EPS:
                continue
            az = self._azimuth(e)
            nx, ny = (by - ay) / length, -(bx - ax) / length
            proj = [x * nx + y * ny for x, y in self.footprint]
            old = out.get(az, (0.0, 0.0))
            out[az] = (old[0] + length, max(proj) - min(proj))
        return out

    def exterior_walls(self, conditioned=None):
        """The exterior walls: one Wall per room, storey and facing (the room's stretches of the
        footprint's outline facing one way together). conditioned True or False keeps only the
        rooms that are (or are not) conditioned."""
        walls = []
        outline = _edges(self.footprint)
        for r in self.rooms:
            if conditioned is not None and r.conditioned != conditioned:
                continue
            by_azimuth = {}
            for e in _edges(r.polygon):
                length = sum(_overlap(e, f, True) for f in outline)
                if length > EPS:
                    az = self._azimuth(e)
                    by_azimuth[az] = by_azimuth.get(az, 0.0) + length
            for s in r.storeys:
                for az, length in sorted(by_azimuth.items()):
                    walls.append(Wall(r, s, length, az, az))
        return walls

    def shared_walls(self):
        """The walls between rooms: a list of (room, room, storey, length m), one per pair and storey."""
        out = []
        for s in self.storeys:
            here = self.rooms_on(s)
            for i, a in enumerate(here):
                for b in here[i + 1:]:
                    length = sum(_overlap(e, f, False) for e in _edges(a.polygon) for f in _edges(b.polygon))
                    if length > EPS:
                        out.append((a, b, s, length))
        return out

    def floors(self):
        """The floors between storeys: a list of (room below, room above, area m2) for each pair of
        rooms that overlap in plan across the boundary of two storeys; a room that spans both is
        not its own floor."""
        out = []
        for lower, upper in zip(self.storeys, self.storeys[1:]):
            below = [r for r in self.rooms_on(lower) if upper not in r.storeys]
            above = [r for r in self.rooms_on(upper) if lower not in r.storeys]
            for a in below:
                for b in above:
                    area = plan_overlap(a.polygon, b.polygon)
                    if area > EPS:
                        out.append((a, b, area))
        return out

    def _uncovered(self, room, storey, others):
        # plan area of room on storey not covered by the rooms of others
        return max(0.0, room.floor_area - sum(plan_overlap(room.polygon, o.polygon) for o in others))

    def roofs(self):
        """Room tops open to the outdoors (no room above): (room, area m2)."""
        out = []
        for r in self.rooms:
            top = r.storeys[-1]
            i = self.storeys.index(top)
            above = self.rooms_on(self.storeys[i + 1]) if i + 1 < len(self.storeys) else []
            area = self._uncovered(r, top, above)
            if area > EPS:
                out.append((r, area))
        return out

    def grounds(self):
        """Room floors on the ground or over the outdoors (no room below): (room, area m2)."""
        out = []
        for r in self.rooms:
            i = self.storeys.index(r.storeys[0])
            below = self.rooms_on(self.storeys[i - 1]) if i > 0 else []
            area = self._uncovered(r, r.storeys[0], below)
            if area > EPS:
                out.append((r, area))
        return out

    def conditioned_volume(self):
        return sum(r.zone.volume for r in self.rooms if r.conditioned)

    def envelope_areas(self):
        """Areas (m2) of the conditioned rooms' envelope: walls to the outdoors, ceilings (to an
        unconditioned room above, or a roof) and floors (to an unconditioned room below, or the
        ground)."""
        walls = sum(w.area for w in self.exterior_walls(conditioned=True))
        ceiling = sum(a for lo, up, a in self.floors() if lo.conditioned and not up.conditioned)
        ceiling += sum(a for r, a in self.roofs() if r.conditioned)
        floor = sum(a for lo, up, a in self.floors() if up.conditioned and not lo.conditioned)
        floor += sum(a for r, a in self.grounds() if r.conditioned)
        return {"walls": walls, "ceiling": ceiling, "floor": floor}

    # --- paths ---

    def wind_profiles(self, cp0=0.6, shielding=None):
        """A low-rise wind profile (flowmir.wind.low_rise_profile) for each facade by its side
        ratio, added to the building (one per distinct ratio): {azimuth: WindProfile}.
        shielding "exposed", "half" or "full" takes the tabulated profiles of that shielding
        class instead (flowmir.wind.shielded_profile): the 2:1 table's long or short wall where
        the facade is at least 1.5 times as long as the footprint is deep or at most 1/1.5, the
        1:1 table otherwise."""
        from .wind import low_rise_profile, shielded_profile
        made, out = {}, {}
        for az, (length, depth) in self.facades().items():
            ratio = round(length / depth, 3)
            if shielding is None:
                key, name = ratio, "lowrise%g" % ratio
            else:
                side = 2 if max(ratio, 1 / ratio) >= 1.5 else 1
                key = (side, "long" if side == 1 or ratio >= 1 else "short")
                name = "cp_%s_%d" % (shielding, side) + ("" if side == 1 else "_" + key[1])
            if key not in made:
                try:
                    made[key] = self.building.named("wind_profiles", name)
                except KeyError:
                    made[key] = self.building.add(low_rise_profile(name, ratio, cp0) if shielding is None
                                                  else shielded_profile(shielding, key[0], key[1], name))
            out[az] = made[key]
        return out

    def height(self):
        """The height of the building's conditioned storeys' top above the ground (m)."""
        tops = [s.elevation + s.height for s in self.storeys if s.conditioned]
        return max(tops) if tops else self.storeys[-1].elevation + self.storeys[-1].height

    def envelope(self, walls=None, ceiling=None, floor=None, wind="lowrise", terrain="suburban",
                 met_height=10.0, met_terrain="open", cp0=0.6, conditioned=True):
        """Places the envelope's paths: each element is one square metre of its part of the
        envelope (see flowmir.leakage), taken with the area as multiplier.

        walls: a path to the outdoors per exterior wall (room, storey, facing) at mid-height of the
        storey, with its azimuth, the facade's wind profile and the wind modifier of the building's
        height in terrain (flowmir.wind.wind_modifier; wind "lowrise" makes the low-rise profiles,
        "exposed", "half" or "full" the tabulated ones of that shielding class (wind_profiles), a
        WindProfile is used for every facade, a dict {azimuth: WindProfile} gives each facade's,
        None leaves the walls out of the wind).
        ceiling: a path from each room's top to the unconditioned room above it, or to the outdoors
        where nothing is above (no wind). floor: from the unconditioned room below, or the outdoors
        at floor height (no wind). Only conditioned rooms get them unless conditioned is None.
        Returns the paths."""
        from .wind import wind_modifier
        b = self.building
        paths = []
        if walls is not None:
            if wind == "lowrise":
                profiles = self.wind_profiles(cp0)
            elif wind in ("exposed", "half", "full"):
                profiles = self.wind_profiles(shielding=wind)
            elif isinstance(wind, dict):
                profiles = wind
            else:
                profiles = {az: wind for az in self.facades()}
            fields = {}
            if wind is not None:
                fields["wind_modifier"] = round(wind_modifier(self.height(), terrain, met_height, met_terrain), 5)
            for w in self.exterior_walls(conditioned):
                extra = dict(fields, wind_profile=profiles.get(w.facade)) if wind is not None else {}
                paths.append(b.path(w.room.zone, OUTDOORS, walls, height=w.storey.height / 2,
                                    level=w.storey.level, multiplier=round(w.area, 6), azimuth=w.azimuth, **extra))
        if ceiling is not None:
            for lo, up, area in self.floors():
                if lo.conditioned and not up.conditioned and conditioned is not False:
                    top = lo.storeys[-1]
                    paths.append(b.path(lo.zone, up.zone, ceiling, height=top.height, level=top.level,
                                        multiplier=round(area, 6)))
            for r, area in self.roofs():
                if conditioned is None or r.conditioned == conditioned:
                    top = r.storeys[-1]
                    paths.append(b.path(r.zone, OUTDOORS, ceiling, height=top.height, level=top.level,
                                        multiplier=round(area, 6)))
        if floor is not None:
            for lo, up, area in self.floors():
                if up.conditioned and not lo.conditioned and conditioned is not False:
                    paths.append(b.path(lo.zone, up.zone, floor, height=0.0, level=up.storeys[0].level,
                                        multiplier=round(area, 6)))
            for r, area in self.grounds():
                if conditioned is None or r.conditioned == conditioned:
                    paths.append(b.path(OUTDOORS, r.zone, floor, height=0.0, level=r.storeys[0].level,
                                        multiplier=round(area, 6)))
        return paths

    def door(self, a, b, element, height=0.0, storey=None):
        """A path through element between two rooms that share a wall (on storey, else the
        lowest storey where they do), height (m) above that storey's floor. Refuses rooms
        that share no wall."""
        ra, rb = self._room(a), self._room(b)
        for x, y, s, length in self.shared_walls():
            if {x, y} == {ra, rb} and (storey is None or s is storey):
                return self.building.path(ra.zone, rb.zone, element, height=height, level=s.level)
        raise ValueError("rooms %s and %s share no wall%s" % (ra.name, rb.name,
                                                              " on " + storey.name if storey else ""))

    def interior_leakage(self, element):
        """A path through element (one square metre of interior wall) for each wall two rooms
        share, at mid-height, with the wall's area as multiplier. Returns the paths."""
        return [self.building.path(a.zone, b.zone, element, height=s.height / 2, level=s.level,
                                   multiplier=round(length * s.height, 6))
                for a, b, s, length in self.shared_walls()]

    def stair_opening(self, lower, upper, element):
        """A path through element between a room and the room above it (a stair's opening)."""
        lo, up = self._room(lower), self._room(upper)
        top = lo.storeys[-1]
        return self.building.path(lo.zone, up.zone, element, height=top.height, level=top.level)
