"""Figures of a pressurization study: door-opening forces and the stack pressure.

The door-opening force is the force at the knob that opens a door against the pressure
difference across it and the door closer; egress codes limit it (133 N, 30 lbf, to set a door
in motion: NFPA 101, Life Safety Code, means of egress, door leaves), and with it the pressure
difference a pressurized stair may hold.
"""
G = 9.8055  # m/s2, the engine's default gravity
R_AIR = 287.055  # J/(kg K)
MAX_OPENING_FORCE = 133.0  # N: 30 lbf, NFPA 101's largest force to set a door in motion


def door_opening_force(closer, width, height, knob, dp):
    """The force (N) at the knob to open a side-hinged door against a pressure difference:

        F = F_dc + W A dp / (2 (W - d))

    closer F_dc (N): the force the door closer puts at the knob; width W and height H (m) of
    the door leaf, A = W H; knob d (m): the knob's distance from the latch edge; dp (Pa): the
    pressure on the side the door opens into (a pressurized stair) less that on the side it is
    pushed from. The pressure's force A dp acts at the leaf's middle, W/2 from the hinge; its
    moment is carried by the knob, W - d from the hinge. This is the door-opening force of
    smoke control design: NFPA 92, Standard for Smoke Control Systems (annex, pressurized
    stairs), and Klote, Milke, Turnbull, Kashef and Ferreira, Handbook of Smoke Control
    Engineering (ASHRAE, ICC, NFPA, SFPE, 2012), the chapter on door-opening forces, where a
    unit constant K_d is 1 in SI units."""
    if not width > knob >= 0.0:
        raise ValueError("the knob must lie on the door: 0 <= knob < width (%g, %g)" % (knob, width))
    return closer + width * (width * height) * dp / (2.0 * (width - knob))


def max_pressure_difference(closer, width, height, knob, force=MAX_OPENING_FORCE):
    """The largest pressure difference (Pa) across the door for which the opening force stays
    within force (N, by default 133 N): door_opening_force solved for dp."""
    if not width > knob >= 0.0:
        raise ValueError("the knob must lie on the door: 0 <= knob < width (%g, %g)" % (knob, width))
    return (force - closer) * 2.0 * (width - knob) / (width * width * height)


def air_density(T, P=101325.0):
    """Density (kg/m3) of dry air at T (K) and P (Pa), as the engine computes a zone's."""
    return P / (R_AIR * T)


def stack_pressure(T_out, T_in, height, P=101325.0, g=G):
    """The stack pressure (Pa) over height (m) between a column of air at T_in and the outdoors
    at T_out (K): (rho_o - rho_i) g h. In winter (T_out < T_in) a shaft's pressure over the
    outdoors rises by it from its bottom to its top."""
    return (air_density(T_out, P) - air_density(T_in, P)) * g * height
