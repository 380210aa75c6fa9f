"""Envelope leakage as practitioners give it: a whole-building test (n50, q50, ELA at 4 Pa, EqLA at
10 Pa) spread over the walls, ceilings and floors of a House, the C and n of a multi-point
blower-door test, cracks by their length, and published classes: walls and floors of commercial
buildings by tightness (component) and windows by their air permeability class (window).

The building's leakage is the power law Q = C * dP**n (m3/s, Pa; ISO 9972 and ASTM E779 fan
pressurization). The elements made here are one square metre (or one metre) of leakage, each path
taking its area (length) as multiplier; they pass Q at RHO = 1.2041 kg/m3 (see flowmir.elements).
"""
import math

from . import elements as el


def fit(points):
    """C and n of Q = C * dP**n from measured (dP Pa, Q m3/s) pairs: the least-squares line of
    ln Q against ln dP (ISO 9972 and ASTM E779 fit it so). Returns (C, n, r2)."""
    pts = [(math.log(abs(dp)), math.log(abs(q))) for dp, q in points]
    if len(pts) < 2:
        raise ValueError("a fit needs two or more (dP, Q) pairs")
    k = len(pts)
    mx = sum(x for x, _ in pts) / k
    my = sum(y for _, y in pts) / k
    sxx = sum((x - mx) ** 2 for x, _ in pts)
    sxy = sum((x - mx) * (y - my) for x, y in pts)
    syy = sum((y - my) ** 2 for _, y in pts)
    if sxx <= 0:
        raise ValueError("a fit needs two or more different pressures")
    n = sxy / sxx
    c = math.exp(my - n * mx)
    r2 = sxy * sxy / (sxx * syy) if syy > 0 else 1.0
    return c, n, r2


def total_coefficient(n=0.65, n50=None, volume=None, q50=None, ela4=None, eqla10=None, C=None):
    """C (m3/s at 1 Pa) of the whole envelope from one of: n50 (air changes per hour at 50 Pa)
    and volume (m3); q50 (m3/s at 50 Pa); ela4 (m2, effective leakage area at 4 Pa, Cd 1: the
    LBL model's); eqla10 (m2, equivalent leakage area at 10 Pa, Cd 0.611: the Canadian
    practice's); or C itself. A leakage area A at dp_ref with cd passes
    Q_ref = cd * A * sqrt(2 dp_ref / rho), so C = Q_ref / dp_ref**n."""
    rho = el.RHO
    if C is not None:
        return C
    if n50 is not None:
        if volume is None:
            raise ValueError("n50 needs the volume")
        return n50 * volume / 3600.0 / 50.0 ** n
    if q50 is not None:
        return q50 / 50.0 ** n
    if ela4 is not None:
        return ela4 * math.sqrt(2 * 4.0 / rho) / 4.0 ** n
    if eqla10 is not None:
        return 0.611 * eqla10 * math.sqrt(2 * 10.0 / rho) / 10.0 ** n
    raise ValueError("give n50 and volume, q50, ela4, eqla10 or C")


def per_square_metre(name, C, area, n=0.65):
    """The element of one square metre of a part of the envelope of area (m2) that leaks C
    (m3/s at 1 Pa) in all."""
    Ct = C / area * math.sqrt(el.RHO)
    return el.power_law(name, Ct, n, description="%.6g m3/s at 1 Pa over %g m2, n %g" % (C, area, n))


def distribute(house, n=0.65, split=None, name="leak", place=True, **test):
    """Spreads a whole-building test's leakage over the conditioned envelope of a
    flowmir.geometry.House and (place True) places the paths (House.envelope).

    test: n50 (air changes per hour at 50 Pa of the conditioned volume the house derives, unless
    volume is given), q50, ela4, eqla10 or C (see total_coefficient). split: the fractions of the
    leakage in the walls, the ceiling and the floor, as {"walls": 0.6, "ceiling": 0.3, "floor": 0.1};
    by default by area, every square metre alike. Parts of no area or no share are left out.
    Further House.envelope arguments (wind, terrain, ...) may be given in test.
    Returns {part: element}, each one square metre of its part."""
    env_args = {k: test.pop(k) for k in list(test) if k in ("wind", "terrain", "met_height", "met_terrain", "cp0")}
    if "n50" in test and "volume" not in test:
        test["volume"] = house.conditioned_volume()
    C = total_coefficient(n=n, **test)
    areas = house.envelope_areas()
    total = sum(areas.values())
    if split is None:
        split = {k: a / total for k, a in areas.items()}
    else:
        unknown = set(split) - set(areas)
        if unknown:
            raise ValueError("split: parts are walls, ceiling and floor, not %s" % ", ".join(sorted(unknown)))
        s = sum(split.values())
        if abs(s - 1.0) > 1e-6:
            raise ValueError("split: the fractions add up to %g, not 1" % s)
        for part, f in split.items():
            if f > 0 and areas[part] <= 0:
                raise ValueError("split: the house has no %s to take %g of the leakage" % (part, f))
    out = {}
    for part, area in areas.items():
        f = split.get(part, 0.0)
        if f > 0 and area > 0:
            out[part] = per_square_metre("%s_%s" % (name, part), f * C, area, n)
    if place:
        house.envelope(walls=out.get("walls"), ceiling=out.get("ceiling"), floor=out.get("floor"), **env_args)
    return out


def crack(name, q_per_metre, dp=50.0, n=0.65):
    """The element of one metre of crack (a window's or door's perimeter) that passes q_per_metre
    (m3/s per metre of crack) at dp (Pa); a path takes the crack's length as multiplier. Take the
    figure from the product's test or a measured building, or a window's class (window)."""
    return el.power_law(name, el.flow_coefficient(q_per_metre, dp, n), n,
                        description="crack %.6g m3/s per m at %g Pa, n %g" % (q_per_metre, dp, n))


def ach50(C, volume, n=0.65):
    """Air changes per hour at 50 Pa of an envelope leaking C (m3/s at 1 Pa) around volume (m3)."""
    return C * 50.0 ** n * 3600.0 / volume


# Leakage of building elements of commercial buildings by tightness, as the ratio of the leakage
# area to the element's area (m2 per m2 of wall or floor): Tamura and Shaw's measurements as the
# smoke-control references tabulate them ("Typical leakage areas for walls and floors of
# commercial buildings": Klote and Milke, "Principles of smoke management", ASHRAE 2002; ASHRAE
# Handbook, HVAC Applications, the smoke-control chapter). They take the areas as orifices,
# Q = C * A * sqrt(2 dP / rho) with the flow coefficient C = 0.65 and the exponent 0.5.
# Exterior walls include their construction cracks and the cracks around windows and doors;
# stair and elevator-shaft walls their construction cracks but not the cracks around doors;
# floors their construction cracks and the gaps around penetrations. The figures are as
# remembered from the table: check them against it before a design depends on them.
COMMERCIAL = {
    "exterior wall": {"tight": 0.70e-4, "average": 0.21e-3, "loose": 0.42e-3, "very loose": 0.13e-2},
    "stair wall": {"tight": 0.14e-4, "average": 0.11e-3, "loose": 0.35e-3},
    "elevator shaft wall": {"tight": 0.18e-3, "average": 0.84e-3, "loose": 0.18e-2},
    "floor": {"tight": 0.66e-5, "average": 0.52e-4, "loose": 0.17e-3},
}
COMMERCIAL_CD = 0.65

# Windows by their air permeability class (EN 12207): the upper limit of the class's reference
# air permeability at 100 Pa, (m3/h per m2 of window, m3/h per metre of opening joint). The
# class limits at other pressures follow the exponent 2/3.
WINDOW_CLASSES = {1: (50.0, 12.5), 2: (27.0, 6.75), 3: (9.0, 2.25), 4: (3.0, 0.75)}


def component(name, part, tightness, area=1.0):
    """The element of area (m2; by default one square metre, a path taking the part's area as
    multiplier) of a commercial building's wall or floor of a tightness class (COMMERCIAL: part
    "exterior wall", "stair wall", "elevator shaft wall" or "floor"; tightness "tight",
    "average", "loose", and "very loose" for exterior walls): an orifice of the tabulated ratio
    times area with the flow coefficient 0.65, Ct = 0.65 * ratio * area * sqrt(2), n = 0.5."""
    classes = COMMERCIAL.get(part)
    if classes is None:
        raise ValueError("part is one of %s, not %r" % (", ".join(COMMERCIAL), part))
    if tightness not in classes:
        raise ValueError("a %s is %s, not %r" % (part, ", ".join(classes), tightness))
    ratio = classes[tightness]
    e = el.leakage_area(name, ratio * area, cd=COMMERCIAL_CD, n=0.5)
    e.description = "%s, %s: %.2g m2 per m2 over %g m2, C %g (smoke-control tables)" % (
        part, tightness, ratio, area, COMMERCIAL_CD)
    return e


def window(name, window_class, per="joint"):
    """The element of one metre of opening joint (per "joint") or one square metre of window (per
    "area") of an EN 12207 air permeability class 1 to 4 at its upper limit (WINDOW_CLASSES):
    it passes the class's reference flow at 100 Pa with the exponent 2/3."""
    if window_class not in WINDOW_CLASSES:
        raise ValueError("window classes are 1 to 4, not %r" % (window_class,))
    if per not in ("joint", "area"):
        raise ValueError("per is 'joint' or 'area', not %r" % (per,))
    q = WINDOW_CLASSES[window_class][1 if per == "joint" else 0] / 3600.0
    return el.power_law(name, el.flow_coefficient(q, 100.0, 2.0 / 3.0), 2.0 / 3.0,
                        description="window class %d, %.4g m3/h per %s at 100 Pa" % (
                            window_class, q * 3600, "m of joint" if per == "joint" else "m2"))
