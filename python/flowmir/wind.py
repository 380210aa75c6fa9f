"""Wind on the walls: pressure-coefficient profiles of low-rise walls (a correlation, and tables
by shielding class), and the correction of the weather station's wind speed to the building's
site and height.

The engine applies to a wind-exposed path Pw = Cp(theta) * wind_modifier * 0.5 * rho * U_met**2,
theta the wind direction less the wall's azimuth (the direction the wall faces, clockwise from
north) and U_met the weather file's wind speed. So a path's wind_modifier is (U_H / U_met)**2:
the square of the ratio of the wind speed at the reference height of the Cp data (for low-rise
data the building's height, eaves or roof) at the site to the station's speed.
"""
import math

from .building import WindProfile

# Atmospheric boundary layer parameters of the power-law profile U(z) = U_delta * (z/delta)**a
# (ASHRAE Handbook of Fundamentals, chapter "Airflow around buildings", table of boundary layer
# parameters): exponent a and layer thickness delta (m) by terrain category.
POWER_LAW_TERRAIN = {
    "city": (0.33, 460.0),      # 1: large city centres, half the buildings above 21 m
    "suburban": (0.22, 370.0),  # 2: urban and suburban areas, wooded areas
    "open": (0.14, 270.0),      # 3: open terrain with scattered obstructions (airports, weather stations)
    "water": (0.10, 210.0),     # 4: flat unobstructed areas exposed to wind over water
}

# Roughness length z0 and minimum height zmin (m) of the logarithmic profile by terrain category
# (EN 1991-1-4, Eurocode 1 wind actions, table of terrain categories and parameters).
LOG_TERRAIN = {
    "0": (0.003, 1.0),   # sea or coastal area exposed to the open sea
    "I": (0.01, 1.0),    # lakes or flat horizontal area with negligible vegetation
    "II": (0.05, 2.0),   # low vegetation and isolated obstacles at least 20 heights apart
    "III": (0.3, 5.0),   # regular cover of vegetation or buildings, villages, suburbs, forest
    "IV": (1.0, 10.0),   # at least 15 % of the surface covered by buildings over 15 m high
}


def speed_ratio(height, terrain="suburban", met_height=10.0, met_terrain="open", law="power"):
    """U_H / U_met: the wind speed at height (m) above the ground of a site in terrain, over the
    speed a weather station measures at met_height in met_terrain.

    law "power" (terrains of POWER_LAW_TERRAIN): the ASHRAE Handbook of Fundamentals' relation
        U_H / U_met = (delta_met / H_met)**a_met * (H / delta)**a.
    law "log" (terrains of LOG_TERRAIN, "0" to "IV"): the Eurocode's roughness factor
        c_r(z) = k_r * ln(max(z, z_min) / z0), k_r = 0.19 * (z0 / 0.05)**0.07,
    and U_H / U_met = c_r(H) / c_r,met(H_met).
    """
    if law == "power":
        a, delta = POWER_LAW_TERRAIN[terrain]
        a_met, delta_met = POWER_LAW_TERRAIN[met_terrain]
        return (delta_met / met_height) ** a_met * (height / delta) ** a
    if law == "log":
        met_terrain = "II" if met_terrain == "open" else met_terrain

        def c_r(z, category):
            z0, zmin = LOG_TERRAIN[category]
            return 0.19 * (z0 / 0.05) ** 0.07 * math.log(max(z, zmin) / z0)
        return c_r(height, terrain) / c_r(met_height, met_terrain)
    raise ValueError("law is 'power' or 'log'")


def wind_modifier(height, terrain="suburban", met_height=10.0, met_terrain="open", law="power"):
    """The path field wind_modifier, (U_H / U_met)**2 (see speed_ratio)."""
    return speed_ratio(height, terrain, met_height, met_terrain, law) ** 2


def low_rise_cp(angle, side_ratio=1.0, cp0=0.6):
    """Wall-averaged Cp of a low-rise building's wall at the wind angle (degrees from the wall's
    normal): Swami and Chandra (1988), "Correlations for pressure distribution on buildings and
    calculation of natural-ventilation airflow", ASHRAE Transactions 94(1), as the ASHRAE Handbook
    of Fundamentals gives it:
        Cp / Cp(0) = ln(1.248 - 0.703 sin(t/2) - 1.175 sin(t)**2 + 0.131 sin(2 G t)**3
                        + 0.769 cos(t/2) + 0.07 G**2 sin(t/2)**2 + 0.717 cos(t/2)**2),
    G = ln(side_ratio), side_ratio the width of this wall over the width of the walls beside it.
    cp0, the windward value at normal incidence, scales it: 0.6 is the usual figure for an
    exposed low-rise wall with the wind speed at the building's height; a shielded building has a
    smaller one (or take the tabulated profile of its shielding class, shielded_profile)."""
    t = math.radians(angle)
    g = math.log(side_ratio)
    x = (1.248 - 0.703 * math.sin(t / 2) - 1.175 * math.sin(t) ** 2 + 0.131 * math.sin(2 * g * t) ** 3
         + 0.769 * math.cos(t / 2) + 0.07 * g * g * math.sin(t / 2) ** 2 + 0.717 * math.cos(t / 2) ** 2)
    return cp0 * math.log(x)


def low_rise_profile(name="lowrise", side_ratio=1.0, cp0=0.6, step=10):
    """A WindProfile (linear, every step degrees from 0 to 360) of low_rise_cp; add it to a
    building with Building.add."""
    points = []
    for a in range(0, 361, step):
        # symmetric about the normal: the correlation holds for 0..180
        points.append((float(a), round(low_rise_cp(a if a <= 180 else 360 - a, side_ratio, cp0), 4)))
    return WindProfile(name=name, type=1, points=points,
                       description="low-rise wall, side ratio %g, Cp(0) %g (Swami and Chandra 1988)" % (
                           side_ratio, cp0))


# Wall-averaged Cp of low-rise buildings (up to three storeys) by shielding and side ratio, at wind
# angles 0, 45, ..., 315 degrees from the wall's normal, with the wind speed at the building's
# height: Liddament (1986), "Air infiltration calculation techniques: an applications guide",
# AIVC, and Orme, Liddament and Wilson (1998), "Numerical data for air infiltration and natural
# ventilation calculations", AIVC Technical Note 44, the tables of Cp for low-rise buildings.
# Shielding: "exposed"; "half", surrounded by obstructions equivalent to half the building's
# height; "full", obstructions equivalent to its height. The tables give each face's row by the
# wind's angle to face 1; here each row is turned to the wall's own normal, so one row serves
# both walls of a pair (a row is symmetric about the normal).
# The 1:1 rows are the widely quoted ones; the 2:1 rows (SHIELDED_CP_TO_CHECK) were written down
# with less certainty and should be checked against the printed table before a result depends
# on them. The 2:1 rows of the shielded classes are not reproduced.
SHIELDED_CP = {
    ("exposed", 1, "long"): (0.7, 0.35, -0.5, -0.4, -0.2, -0.4, -0.5, 0.35),
    ("half", 1, "long"): (0.4, 0.1, -0.3, -0.35, -0.2, -0.35, -0.3, 0.1),
    ("full", 1, "long"): (0.2, 0.05, -0.25, -0.3, -0.25, -0.3, -0.25, 0.05),
    ("exposed", 2, "long"): (0.5, 0.25, -0.5, -0.8, -0.7, -0.8, -0.5, 0.25),
    # tabulated against face 1 (the long wall) as -0.9, 0.2, 0.6, 0.2, -0.9, -0.6, -0.35, -0.6
    ("exposed", 2, "short"): (0.6, 0.2, -0.9, -0.6, -0.35, -0.6, -0.9, 0.2),
}
SHIELDED_CP_TO_CHECK = {("exposed", 2, "long"), ("exposed", 2, "short")}
SHIELDING = {"exposed": "exposed", "half": "obstructions of half the building's height",
             "full": "obstructions of the building's full height"}


def shielded_cp(shielding="exposed", side_ratio=1, wall="long"):
    """The tabulated Cp of a low-rise wall at 0, 45, ..., 315 degrees from its normal (SHIELDED_CP:
    AIVC, Liddament 1986 and Orme, Liddament and Wilson 1998). shielding "exposed", "half" or
    "full"; side_ratio 1 or 2 (the building's length over its width); wall "long" or "short"
    (the same for 1:1). The 2:1 figures are to be checked against the source (see SHIELDED_CP)."""
    if shielding not in SHIELDING:
        raise ValueError("shielding is one of %s, not %r" % (", ".join(SHIELDING), shielding))
    if wall not in ("long", "short"):
        raise ValueError("wall is 'long' or 'short', not %r" % (wall,))
    key = (shielding, int(side_ratio), "long" if side_ratio == 1 else wall)
    if side_ratio not in (1, 2) or key not in SHIELDED_CP:
        have = ", ".join("%s %d:1 %s" % k for k in SHIELDED_CP)
        raise ValueError("no Cp table for a %s building of side ratio %g:1 (tables here: %s); use "
                         "low_rise_profile with a smaller cp0 instead" % (shielding, side_ratio, have))
    return SHIELDED_CP[key]


def shielded_profile(shielding="exposed", side_ratio=1, wall="long", name=None):
    """A WindProfile (linear, every 45 degrees from 0 to 360) of the tabulated wall-averaged Cp
    of a low-rise building by shielding class and side ratio (shielded_cp); the wind speed is
    the one at the building's height (wind_modifier). Add it to a building with Building.add,
    or give it to House.envelope as wind (a 1:1 profile serves every wall)."""
    cp = shielded_cp(shielding, side_ratio, wall)
    key = (shielding, int(side_ratio), "long" if side_ratio == 1 else wall)
    label = "%d:1" % side_ratio + ("" if side_ratio == 1 else ", %s wall" % wall)
    check = ", to be checked against the source" if key in SHIELDED_CP_TO_CHECK else ""
    points = [(45.0 * i, cp[i % 8]) for i in range(9)]
    return WindProfile(name=name or "cp_%s_%d%s" % (shielding, side_ratio, "" if side_ratio == 1 else "_" + wall),
                       type=1, points=points,
                       description="low-rise wall, %s, %s (AIVC, Liddament 1986%s)" % (
                           SHIELDING[shielding], label, check))
