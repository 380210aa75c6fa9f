"""Envelope leakage as practitioners give it: a whole-building test (n50, q50, ELA at 4 Pa, EqLA at
10 Pa) spread over the walls, ceilings and floors of a House, the C and n of a multi-point
blower-door test, and cracks by their length.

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
    figure from the product's test (EN 12207 classes windows by their air permeability at 100 Pa
    per metre of joint and per square metre) or from a measured building; none is built in."""
    return el.power_law(name, el.flow_coefficient(q_per_metre, dp, n), n,
                        description="crack %.6g m3/s per m at %g Pa, n %g" % (q_per_metre, dp, n))


def ach50(C, volume, n=0.65):
    """Air changes per hour at 50 Pa of an envelope leaking C (m3/s at 1 Pa) around volume (m3)."""
    return C * 50.0 ** n * 3600.0 / volume
