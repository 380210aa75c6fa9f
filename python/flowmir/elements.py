"""Airflow elements from the quantities people measure: leakage areas, blower-door results, the
area of an opening, the size of a door.

The power-law elements of the engine give the mass flow F = Ct * sqrt(rho) * dP**n (kg/s, rho the
upstream air density in kg/m3, dP in Pa), so the volume flow is Q = Ct * dP**n / sqrt(rho). Near
dP = 0 the laminar law F = Cl * (rho/mu) * dP takes over where it is the smaller; the helpers set
Cl so that the two meet at dP_lam = 1e-4 Pa, far below any pressure a building sees.
"""
import math

from .building import Element

RHO = 1.2041  # kg/m3: air at 20 C and 101325 Pa, the density of the helpers' reference flows
MU = 1.81625e-5  # Pa s: viscosity of air at 20 C
DP_LAM = 1e-4  # Pa: where the laminar and the turbulent laws of the helpers' elements meet


def _laminar(Ct, n):
    # Cl * (rho/mu) * dP = Ct * sqrt(rho) * dP**n at dP = DP_LAM
    return Ct * math.sqrt(RHO) * DP_LAM ** n / (RHO / MU * DP_LAM)


def power_law(name, Ct, n=0.65, kind="plr_leak1", description=""):
    """A power-law element F = Ct * sqrt(rho) * dP**n (kg/s), with its laminar coefficient."""
    return Element(kind=kind, name=name, Cl=_laminar(Ct, n), Ct=Ct, n=n,
                   description=description or "power law, Ct %.6g, n %g" % (Ct, n))


def flow_coefficient(q, dp, n):
    """Ct of a power law that passes the volume flow q (m3/s, at RHO) at dp (Pa):
    Q = Ct * dP**n / sqrt(rho), so Ct = q * sqrt(RHO) / dp**n."""
    return q * math.sqrt(RHO) / dp ** n


def leakage_area(name, area, dp_ref=4.0, cd=1.0, n=0.65, kind="plr_leak1"):
    """A crack from its effective leakage area.

    area (m2) is the area of the sharp opening that passes the same flow at the reference
    pressure dp_ref (Pa) with the discharge coefficient cd: Q_ref = cd * area * sqrt(2 * dp_ref / rho).
    The element passes Q_ref at dp_ref with the exponent n:
        Ct = cd * area * sqrt(2) * dp_ref**(0.5 - n).
    The usual pairs: ELA at 4 Pa with cd = 1 (the LBL infiltration model, ASHRAE Handbook of
    Fundamentals, ventilation and infiltration chapter); EqLA at 10 Pa with cd = 0.611 (the
    Canadian practice, CGSB 149.10).
    """
    Ct = cd * area * math.sqrt(2.0) * dp_ref ** (0.5 - n)
    return power_law(name, Ct, n, kind, "leakage area %.6g m2 at %g Pa, Cd %g, n %g" % (area, dp_ref, cd, n))


def leakage_area_of(element, dp_ref=4.0, cd=1.0):
    """The effective leakage area (m2) of a power-law element at dp_ref and cd: the inverse of
    leakage_area, area = Ct * dp_ref**(n - 0.5) / (cd * sqrt(2))."""
    return element.Ct * dp_ref ** (element.n - 0.5) / (cd * math.sqrt(2.0))


def blower_door_flow(q50=None, ach50=None, volume=None):
    """The flow (m3/s) at 50 Pa of a blower-door result: q50 itself (m3/s), or ach50 (air changes
    per hour at 50 Pa) times the building's volume (m3) / 3600."""
    if q50 is not None:
        return q50
    if ach50 is None or volume is None:
        raise ValueError("give q50, or ach50 and volume")
    return ach50 * volume / 3600.0


def blower_door(name, area, q50=None, n=0.65, ach50=None, volume=None, dp=50.0, kind="plr_leak1"):
    """The element of one square metre of envelope for a blower-door result spread over `area`
    (m2) of envelope: each path of the envelope takes it with its wall area as multiplier, so the
    whole envelope passes q50 at dp.

    The building's leakage is Q = C * dP**n (ASTM E779, ISO 9972 fan pressurization), with
    C = Q50 / 50**n from the flow at 50 Pa and the exponent n (0.65 when it was not measured);
    Q50 = q50 (m3/s), or ach50 * volume / 3600. Per square metre:
        Ct = Q50 * sqrt(rho) / (dp**n * area), rho = 1.2041 kg/m3.
    """
    q = blower_door_flow(q50, ach50, volume)
    Ct = flow_coefficient(q, dp, n) / area
    return power_law(name, Ct, n, kind, "blower door %.6g m3/s at %g Pa, n %g, over %g m2" % (q, dp, n, area))


def envelope(building, element, walls, level=None, **fields):
    """Paths to the outdoors for each wall: walls is a list of (zone, area m2, height m above the
    zone's level[, azimuth degrees]); each path takes the element (one square metre of envelope,
    see blower_door) with the wall's area as multiplier, and the other path fields given (a
    wind_profile, for instance). Returns the paths."""
    from .building import OUTDOORS
    if element not in building.elements:
        building.elements.append(element)
    paths = []
    for wall in walls:
        zone, area, height = wall[:3]
        extra = {"azimuth": wall[3]} if len(wall) > 3 else {}
        paths.append(building.path(zone, OUTDOORS, element, height=height, multiplier=area,
                                   level=level or zone.level, **extra, **fields))
    return paths


def orifice(name, area, cd=0.6, n=0.5):
    """An opening of area (m2) with the discharge coefficient cd: Q = cd * area * sqrt(2 dP / rho)
    (the orifice equation, ASHRAE Handbook of Fundamentals, flow fundamentals chapter), so with
    n = 0.5, Ct = cd * area * sqrt(2)."""
    Ct = cd * area * math.sqrt(2.0)
    return power_law(name, Ct, n, "plr_orfc", "orifice %.6g m2, Cd %g" % (area, cd))


def door(name, width, height, cd=0.78):
    """A large opening with two-way flow (dor_door) of width and height (m) and the discharge
    coefficient cd. Without a density difference it passes Q = cd * A * sqrt(2 dP / rho), A =
    width * height, one way; with one, air flows both ways about the neutral plane (the two-way
    flow model of large openings, ASHRAE Handbook of Fundamentals). Ct = cd * A * sqrt(2), n = 0.5."""
    Ct = cd * width * height * math.sqrt(2.0)
    return Element(kind="dor_door", name=name, Cl=_laminar(Ct, 0.5), Ct=Ct, n=0.5, height=height, width=width,
                   Cd=cd, description="door %g m x %g m, Cd %g" % (width, height, cd))


def fan(name, flow, volume=True):
    """A fan of constant flow: m3/s (fan_cvf) or, with volume False, kg/s (fan_cmf)."""
    return Element(kind="fan_cvf" if volume else "fan_cmf", name=name, flow=flow,
                   description="constant flow %g %s" % (flow, "m3/s" if volume else "kg/s"))


def _slope_zeros(a1, a2, a3):
    """The flows (kg/s) where the slope a1 + 2 a2 q + 3 a3 q^2 of a fan curve is zero, as the
    engine's test finds them (in single precision): [] for a curve it takes."""
    import numpy as np
    a1, a2, a3 = (np.float32(a) for a in (a1, a2, a3))
    if a2 == 0 and a3 == 0:
        return [] if a1 != 0 else [0.0]
    if a2 * a2 - np.float32(3) * a1 * a3 < 0:
        return []
    if a3 == 0:
        return [float(-a1 / (2 * a2))]
    roots = np.roots([3.0 * float(a3), 2.0 * float(a2), float(a1)])
    return sorted(float(r.real) for r in roots)


def fan_curve(name, points, density=RHO, degree=3, off=0.0, off_area=0.01, description=""):
    """A fan with a performance curve (fan_fan) fitted to a catalogue's points.

    points: (volume flow m3/s, pressure rise Pa) at full speed and at density (kg/m3), the
    catalogue's air. The engine's curve is dp = a0 + a1 q + a2 q^2 + a3 q^3 with q in kg/s at
    that density (q = density * volume flow); it is fitted by least squares, a cubic (degree 3)
    or a straight line (degree 1). The engine refuses a curve whose slope a1 + 2 a2 q + 3 a3 q^2
    is zero at any flow (it uses the curve for every flow, backwards too: such a curve gives
    two flows at one pressure), so a fit it would refuse is refused here with where its slope
    turns; a quadratic (degree 2) always turns and is refused. Fit only the stable part of a
    catalogue curve right of a stall dip, or fall back to a straight line through the working
    range. off: the control value at or below which the fan is off, and then a leak of an
    orifice of off_area (m2). Scaling with speed and density: see docs/project-file.md, the fan
    law. The fit's largest deviation from the points is in the description."""
    import numpy as np
    pts = np.asarray(points, dtype=float)
    if pts.ndim != 2 or pts.shape[1] != 2 or len(pts) < degree + 1:
        raise ValueError("points: at least %d (flow m3/s, pressure Pa) pairs for degree %d" % (degree + 1, degree))
    if degree not in (1, 3):
        raise ValueError("degree %r: a fan curve is a cubic (3) or a straight line (1); a quadratic's slope "
                         "is zero at some flow, which the engine refuses (contraflecture)" % (degree,))
    q, dp = pts[:, 0] * density, pts[:, 1]
    c = np.polyfit(q, dp, degree)[::-1]
    a = [float(c[k]) if k < len(c) else 0.0 for k in range(4)]
    zeros = _slope_zeros(a[1], a[2], a[3])
    if zeros:
        where = ", ".join("%.4g kg/s (%.4g m3/s)" % (z, z / density) for z in zeros)
        raise ValueError("fan %s: the fitted curve's slope is zero at q = %s, so it gives two flows at one "
                         "pressure and the engine refuses it (fan %s has contraflecture); fit only the stable "
                         "part right of a stall dip, or a straight line (degree=1)" % (name, where, name))
    fit = np.polyval(c[::-1], q)
    worst = float(np.max(np.abs(fit - dp)))
    # The free-delivery flow and the shut-off pressure start the engine's first solution.
    roots = [r.real for r in np.roots(c[::-1]) if abs(r.imag) < 1e-9 and r.real > 0]
    fdf = min(roots) if roots else float(q.max())
    Ct = 0.6 * off_area * math.sqrt(2.0)
    return Element(kind="fan_fan", name=name, Cl=_laminar(Ct, 0.5), Ct=Ct, n=0.5, density=density, fdf=fdf,
                   sop=a[0], off=off, a0=a[0], a1=a[1], a2=a[2], a3=a[3], measured=[],
                   description=description or "fan curve of %d points, degree %d, within %.3g Pa" % (
                       len(pts), degree, worst))
