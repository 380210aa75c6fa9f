"""Control networks of the common kinds, built into a Building.

Each helper adds its nodes to b.controls and returns them in a list whose last node is the one
to use (the sensor, the difference, the controller's output). The engine evaluates the network once per
time step, before the airflow solution, in sequence order: a node's inputs must come before it.
The helpers number the whole network so (sequence(b)); a node added by hand after them is written
in its own place, and sequence(b) numbers a network changed by hand.

    from flowmir import controls
    dp = controls.pressure_difference(b, stair, floor)[-1]
    controls.pi_controller(b, dp, setpoint=50.0, kp=0.0005, ki=1e-5, target=fan_path,
                           limits=(0.05, 1.0))
    controls.log(b, dp, "dP_stair", "Pa")

A controller acts on what the airflow solution gave at the previous step: the one-step lag of
every control (see docs/pressurization.md). The PI node (pi1) needs a transient run; in a
steady run it is evaluated once.
"""
from .building import Control, OUTDOORS, WeekSchedule

# Sensor measures of a zone, by name (the engine's measure numbers).
MEASURES = {
    "concentration": 0,  # mass fraction of a species, kg/kg
    "temperature": 1,    # K
    "pressure": 3,       # Pa, the zone's pressure at its reference height, over the outdoor one at 0 m
    "gauge": 4,          # Pa, over the outdoor pressure at the zone's own reference height
}


def _inputs(node):
    out = [getattr(node, "in1", None), getattr(node, "in2", None)]
    for item in getattr(node, "inputs", None) or []:
        out.append(getattr(item, "node", item) if not isinstance(item, dict) else item.get("node"))
    return [n for n in out if isinstance(n, Control)]


def sequence(b):
    """Numbers b.controls so that every node comes after its inputs, in list order otherwise;
    nodes of a loop of inputs (which the engine evaluates with the other's last value) keep
    their list order. Returns the nodes in the order of evaluation."""
    nodes = list(b.controls)
    ids = {id(n) for n in nodes}
    done, order = set(), []
    remaining = list(nodes)
    while remaining:
        ready = [n for n in remaining
                 if all(id(i) in done or id(i) not in ids or i is n for i in _inputs(n))]
        if not ready:
            ready = remaining[:1]  # a loop: take the first of it as it stands
        for n in ready:
            done.add(id(n))
            order.append(n)
        remaining = [n for n in remaining if id(n) not in done]
    for k, n in enumerate(order, 1):
        n.sequence = k
    return order


def _add(b, nodes):
    for n in nodes:
        b.add(n)
    sequence(b)
    return nodes


def _name(b, base):
    """base, or base with a number, unique among the nodes and within the 15 characters of a name."""
    taken = {getattr(c, "name", None) for c in b.controls}
    name, k = base[:15], 2
    while name in taken:
        suffix = "_%d" % k
        name, k = base[:15 - len(suffix)] + suffix, k + 1
    return name


def _short(text):
    return str(text).replace(" ", "_")[:15]


def sensor(b, zone, quantity="pressure", species=None, name=None, tau=0.0):
    """A sensor of a zone's (or OUTDOORS') quantity: "pressure", "gauge", "temperature" or
    "concentration" (of species, a Species or its name). tau (s): a first-order time constant
    (transient runs). Returns [sensor]."""
    if quantity not in MEASURES:
        raise ValueError("quantity: one of %s, not %r" % (", ".join(MEASURES), quantity))
    if quantity == "concentration" and species is None:
        raise ValueError("a concentration sensor needs its species")
    zname = "ambient" if zone is OUTDOORS else zone.name
    node = Control(kind="sns", name=_name(b, name or _short("%s_%s" % (quantity[0].upper(), zname))),
                   description="%s of %s" % (quantity, zname), index=zone, sensor_type=1,
                   measure=MEASURES[quantity], flags=2 if tau > 0 else 0, tau=tau,
                   species_name=getattr(species, "name", species) or "-")
    return _add(b, [node])


def _source(b, value, name):
    """A node for value: the node itself, or a constant (set) node made for a number."""
    if isinstance(value, Control):
        return [], value
    node = Control(kind="set", name=_name(b, name), value=float(value))
    return [node], node


def pressure_difference(b, zone_a, zone_b, quantity="pressure", name=None):
    """The pressure of zone_a less that of zone_b: two sensors and a sub node. With "pressure"
    (the default) each sensor reads its zone's pressure at the zone's reference height, so for
    zones at one height (a stair section and its floor) the node is the difference across the
    door between them. Returns [sensor a, sensor b, difference]."""
    na = "ambient" if zone_a is OUTDOORS else zone_a.name
    nb = "ambient" if zone_b is OUTDOORS else zone_b.name
    sa = sensor(b, zone_a, quantity)[0]
    sb = sensor(b, zone_b, quantity)[0]
    d = Control(kind="sub", name=_name(b, name or _short("dP_%s_%s" % (na, nb))),
                description="pressure of %s less %s" % (na, nb), in1=sa, in2=sb)
    return [sa, sb] + _add(b, [d])


def pi_controller(b, measured, setpoint, kp, ki, target=None, limits=(0.0, 1.0), name="PI"):
    """A PI controller holding the node measured at setpoint (a number or a node): the error
    setpoint - measured feeds the engine's pi1 node, whose output the engine keeps within 0..1
    (an output at a limit leaves it as soon as the error turns); limits (lo, hi) map that range
    onto lo..hi through a mod node, so the output never falls below lo (a fan kept running) nor
    rises above hi. kp (1/unit of measured) and ki (1/(unit s)) act on the 0..1 range.
    target: a Path (its multiplier control: a fan's speed or a flow's fraction) or a Zone (its
    temperature control) to drive. Returns [setpoint node if made, error, pi1, limits node if
    made]; the last is the output."""
    lo, hi = limits
    if not hi > lo:
        raise ValueError("limits: (lo, hi) with hi above lo, not %r" % (limits,))
    made, sp = _source(b, setpoint, name + "_set")
    err = Control(kind="sub", name=_name(b, name + "_err"), description="setpoint less measured",
                  in1=sp, in2=measured)
    pi = Control(kind="pi1", name=_name(b, name), description="PI controller", in1=err, kp=kp, ki=ki)
    made += [err, pi]
    out = pi
    if (lo, hi) != (0.0, 1.0):
        # mod gives (in - offset) * scale: lo at 0 and hi at 1.
        out = Control(kind="mod", name=_name(b, name + "_out"), description="PI output within %g..%g" % (lo, hi),
                      in1=pi, offset=-lo / (hi - lo), scale=hi - lo)
        made.append(out)
    _add(b, made)
    if target is not None:
        target.control = out
    return made


def schedule(b, points, name="schedule", shape=0):
    """A schedule node: points a week schedule, or (time, value) points of one day used every
    day (shape 0 steps, 1 ramps). Returns [sch]."""
    if isinstance(points, WeekSchedule):
        week = points
    else:
        day = b.day_schedule(points, shape=shape, description=name)
        week = b.week_schedule(_name_of(b.week_schedules, name), day)
    node = Control(kind="sch", name=_name(b, _short(name)), description="schedule %s" % week.name, schedule=week)
    return _add(b, [node])


def _name_of(records, base):
    taken = {getattr(r, "name", None) for r in records}
    name, k = base[:15], 2
    while name in taken:
        name = "%s_%d" % (base[:12], k)
        k += 1
    return name


def log(b, node, label, units="-", name=None):
    """A log node writing node's value under label to the control log (NAME.log, read by
    Result.controls()) at every listing time; turns the log on in the run control.
    Returns [log]."""
    n = Control(kind="log", name=_name(b, name or _short("log_" + label)), in1=node, offset=0.0, scale=1.0,
                label=str(label).replace(" ", "_")[:31], units=_short(units))
    b.run_control.control_log = 1
    return _add(b, [n])
