"""The project file's layout, section by section and field by field, by name.

This table is the one description of the format in Python: Building.read walks it to read a
project and Building.write walks it to write one, and the record classes of flowmir.building
(Zone, Path, Element, ...) take their attribute names, units and defaults from it. Names and
units are those of docs/project-file.md.

Field kinds: I2 short integer, U2 unsigned short (flags), IX integer, R4 single-precision real,
R8 real, word (one word), line (a whole line; lines beginning with "!" before it are skipped),
fname (a file-name line, "null" for none), rawline (a whole line taken as it stands), date
(Jan01 or a day number), time (H:MM:SS or seconds), mdx (month/day).
"""


class F:
    """One value. name None: read and not used (written as 0). nl: starts a new line.
    ref: the Building list the number refers to (0 none, -1 the ambient where allowed),
    or a function of the record giving that list. maxlen: the longest word the engine reads
    there (else the length of its word buffer). free: what is left of the line before this
    field is the editor's free text (no finding)."""

    def __init__(self, name, kind, unit="", doc="", nl=False, default=None, ref=None, maxlen=None, free=False):
        self.name, self.kind, self.unit, self.doc, self.nl = name, kind, unit, doc, nl
        self.ref, self.maxlen, self.free = ref, maxlen, free
        if default is None and ref is None:
            default = {"word": "-", "line": "" if name else "null", "rawline": "", "fname": "null",
                       "date": "Jan01",
                       "time": "0:00:00", "mdx": "1/1"}.get(kind, 0)
        self.default = default


def U(kind, n=1, nl=False):
    """n values read and not used."""
    return [F(None, kind, nl=nl and i == 0) for i in range(n)]


class Count:
    """The number of items of the list `name` (written as its length, plus adjust)."""

    def __init__(self, name, kind, nl=False, adjust=0):
        self.name, self.kind, self.nl, self.adjust = name, kind, nl, adjust


class Items:
    """A list of items, as many as its Count said. One field: a list of values; more: a list
    of records of class `cls` (tuples in field order are taken too). raw_if(record, ctx): the
    items are whole lines the engine skips (kept as text when they do not parse)."""

    def __init__(self, name, fields, cls=None, doc="", raw_if=None):
        self.name, self.fields, self.cls, self.doc, self.raw_if = name, fields, cls, doc, raw_if


class Arr:
    """A fixed number of values of one kind, the first on a new line when nl."""

    def __init__(self, name, kind, n, doc="", nl=False, ref=None, default=0):
        self.name, self.kind, self.n, self.doc, self.nl, self.ref, self.default = name, kind, n, doc, nl, ref, default


class If:
    """Fields present only when cond(record, ctx) holds."""

    def __init__(self, cond, fields):
        self.cond, self.fields = cond, fields


class Switch:
    """Fields chosen by the keyword in the field `key`."""

    def __init__(self, key, table):
        self.key, self.table = key, table


class IfSim:
    """The rest of a line that the engine reads only for a simulated species (named by the
    field `species`) and, with `also`, when also(record, ctx) holds; otherwise it skips the line."""

    def __init__(self, species, fields, also=None):
        self.species, self.fields, self.also = species, fields, also


def value_file(what):
    return [F("vf_kind", "I2", doc="1: %s from a CVF column, 2: from a DVF column, 0 none" % what),
            If(lambda r, c: r.vf_kind in (1, 2), [F("vf_key", "word", doc="the column's name", maxlen=15)])]


def cirdal_line():
    return [If(lambda r, c: c.cirdal, [F("cirdal_line", "rawline", doc="Cirdal files only, not used")])]


AMBIENT = "-1 the ambient (flowmir.OUTDOORS)"

# --- run control: 34 lines ---------------------------------------------------------------

# The transport's time weighting. 1, fully implicit, is the default: it never overshoots. 0.5,
# trapezoidal, is second order but safe only with time steps well below every zone's air-change
# time (volume over flow); the small supply and return nodes of a system overshoot with it when
# the system switches off.
THETA_DOC = ("time weighting: 1 fully implicit (the default), 0.5 trapezoidal (safe only with time steps "
             "well below every zone's volume over its flow; a system's small nodes overshoot with it)")

RUN_CONTROL = (
    U("I2", 4, nl=True) + U("R4") + U("I2") + U("R4", 2) + U("I2") + U("R4", 2)
    + U("R4", nl=True) + U("I2", 5)
    + [F("T_ambient", "R4", "K", "outdoor temperature", nl=True, default=293.15),
       F("P_barometric", "R4", "Pa", "barometric pressure", default=101325.0),
       F("wind_speed", "R4", "m/s", "wind speed"),
       F("wind_direction", "R4", "degrees", "wind direction"),
       F("rh_ambient", "R4", "fraction 0 to 1", "outdoor relative humidity", default=0.5),
       F("day_type", "I2", "1..7", "day type of the first day", default=1)] + U("I2", 4)
    + U("R4", 5, nl=True) + U("I2", 5)
    + [F("weather_file", "fname", doc="weather file (.wth), null for none"),
       F("contaminant_file", "fname", doc="ambient contaminant file, null for none"),
       F("cvf_file", "fname", doc="continuous control-value file, null for none"),
       F("dvf_file", "fname", doc="discrete control-value file, null for none"),
       F("wpc_file", "fname", doc="wind pressure and contaminant file, null for none"),
       F(None, "line"), F(None, "line")]
    + U("R4", 4, nl=True) + U("I2")
    + U("R4", 2, nl=True) + [F(None, "time"), F(None, "mdx"), F(None, "mdx"),
                             F("wpc_pressures", "IX", doc="the wind pressure file supplies the wind pressures (0/1)"),
                             F("wpc_fractions", "IX", doc="the wind pressure file supplies the outdoor mass fractions (0/1)"),
                             F("wpc_option", "I2", doc="0 interpolate the wind pressure file's records, else hold")]
    + U("R4", 5, nl=True) + U("I2", 2)
    + [F("airflow_type", "I2", doc="0 steady, 1 transient, 2 duct balancing, 3 building airflow test, "
         "4 pressurization test", nl=True),
       F("newton", "I2", doc="Newton-Raphson variant"),
       F("af_iterations", "I2", doc="airflow iteration limit", default=30),
       F("af_relative", "R4", doc="relative convergence", default=1e-5),
       F("af_absolute", "R4", "kg/s", "absolute convergence", default=1e-5),
       F("af_relax", "R4", doc="relaxation factor", default=0.75)] + U("I2")
    + [F("test_pressure", "R4", "Pa", "pressure of the pressurization test", default=50.0)] + U("I2")
    + [F("linear_solver", "I2", doc="0 skyline, 1 conjugate gradient, 2 Cholesky", nl=True),
       F("reorder", "I2", doc="reorder the matrix (0/1)"),
       F("cfd_flow_option", "I2"),
       F("pcg_convergence", "R4", default=1e-5),
       F("af_init", "I2", doc="airflow initialisation"),
       F("density_corrections", "I2", doc="density and viscosity corrections of the elements (0/1)")]
    + [F("contaminant_type", "I2", doc="0 none, 1 steady, 2 transient, 3 cyclic", nl=True)] + U("I2")
    + [F("cyclic_tolerance", "R4", default=1e-4), F("cyclic_floor", "R4", "kg/kg", default=1e-15)]
    + U("R4") + U("I2")
    + [F("nontrace_method", "I2", nl=True), F("nontrace_numbering", "I2", default=1),
       F("nontrace_iterations", "I2", default=100), F("nontrace_tolerance", "R4", default=1e-6),
       F("nontrace_floor", "R4", "kg/kg", default=1e-15), F("nontrace_relax", "R4", default=1.25),
       F("nontrace_theta", "R4", doc=THETA_DOC, default=1.0)] + U("I2")
    + [F("trace_method", "I2", nl=True), F("trace_numbering", "I2", default=1),
       F("trace_iterations", "I2", default=100), F("trace_tolerance", "R4", default=1e-6),
       F("trace_floor", "R4", "kg/kg", default=1e-15), F("trace_relax", "R4", default=1.25),
       F("trace_theta", "R4", doc=THETA_DOC, default=1.0)] + U("I2")
    + [F("combined_method", "I2", nl=True), F("combined_numbering", "I2", default=1),
       F("combined_iterations", "I2", default=100), F("combined_tolerance", "R4", default=1e-6),
       F("combined_floor", "R4", "kg/kg", default=1e-15), F("combined_relax", "R4", default=1.25)] + U("I2")
    + [F("transport_solver", "I2", doc="0 implicit, 1 short time step, 2 variable step", nl=True),
       F("one_d_zones", "I2", doc="one-dimensional zones enabled (0/1)"),
       F("duct_cells", "I2", doc="ducts divided into cells (0/1)"),
       F("duct_cell_length", "R4", "m", default=0.1),
       F("sts_heat", "I2", doc="heat carried by the short-time-step method (0/1)")] + U("I2")
    + [F("vs_method", "IX", doc="0 BDF, else Adams-Moulton", nl=True), F("vs_relative", "R4", default=1e-4),
       F("vs_absolute", "R4", default=1e-15), F("vs_max_step", "R4", "s", default=3600.0)]
    + [F("density_iteration", "I2", doc="iterate densities with the transport (0/1)", nl=True)] + U("R4")
    + [F("density_iterations", "I2", default=5),
       F("steady_converge", "I2", doc="iterate the steady start to convergence (0/1)", default=1),
       F("density_follows_pressure", "I2"), F("barometric_stack", "I2"), F("air_mass_change", "I2")]
    + [F("steady_date", "date", doc="date of the steady state", nl=True),
       F("steady_time", "time", doc="time of the steady state", default="12:00:00"),
       F("start_date", "date"), F("start_time", "time"),
       F("end_date", "date"), F("end_time", "time", default="24:00:00"),
       F("time_step", "time", "s", default="1:00:00"), F("list_step", "time", "s", default="1:00:00"),
       F("screen_step", "time", "s", default="1:00:00")]
    + [F("restart", "I2", doc="start from a restart file (0/1)", nl=True), F("restart_date", "date"),
       F(None, "time")]
    + [F("log_level", "I2", doc="log detail 0..3", nl=True)] + U("I2")
    + [F("sim_path_flows", "IX", default=1), F("sim_zone_flows", "IX", default=1),
       F("sim_concentrations", "IX", default=1)]
    + [F(None, "IX", nl=True), F("ach_step", "IX"), F("ach_summary", "IX"), F("building_summary", "IX"),
       F("exposure_step", "IX"), F("exposure_summary", "IX"), F("age_step", "IX"), F("age_summary", "IX")]
    + [F("sts_zone_results", "IX", nl=True), F("sts_mass_results", "IX"), F("sts_1d_results", "IX"),
       F("contaminant_summary", "IX"), F("surface_results", "IX"), F("control_log", "IX")]
    + [F("exfiltration_bulk", "IX", nl=True), F("exfiltration_detail", "IX"), F("sql_path_flows", "IX"),
       F("sql_node_flows", "IX"), F("sql_concentrations", "IX")]
    + [F("rho_ref", "R4", "kg/m3", "reference air density for volume flows", nl=True, default=1.2041),
       F("gravity", "R4", "m/s2", default=9.8055),
       F("log_iterations", "IX"), F("log_solutions", "IX")] + U("IX", 14)
    + [Count("rvals", "I2", nl=True), Items("rvals", [F("value", "R4")], doc="kept, not used")]
    + [F("test_zones", "I2", nl=True), F("test_junctions", "I2"), F("test_classified", "I2")]
    + [F("cfd_mode", "I2", doc="0 none, 1 to 3", nl=True), F("cfd_tolerance", "R4", default=0.001),
       F("cfd_restart", "I2")] + U("I2")
    + [F("cfd_iterations", "I2", default=10), F("cfd_report_interval", "I2", default=1),
       F("cfd_multigrid", "I2"), F("cfd_line_smoother", "I2")] + U("R8", 2)
)

# --- the component sections ---------------------------------------------------------------

SPECIES = [
    F(None, "I2"),
    F("non_trace", "I2", doc="0 trace species, else non-trace (part of the air)"),
    F("molar_mass", "R4", "kg/kmol", default=28.97),
    F("diameter", "R4", "m", "mean particle diameter, 0 for a gas"),
    F(None, "R4"), F(None, "R4"),
    F("diffusion", "R4", "m2/s", "molecular diffusion coefficient"),
    F("outdoor", "R4", "kg/kg", "outdoor mass fraction"),
    F("specific_heat", "R4", "J/(kg K)", default=1000.0),
    F("uv_susceptibility", "R4", "m2/J"),
] + U("I2", 5) + [
    F("name", "word", maxlen=15),
    F("description", "line"),
]

LEVEL = [
    F("elevation", "R4", "m", "height of the level's floor"),
    F(None, "R4"),
    Count("icons", "IX"),
    F(None, "I2"), F(None, "I2"),
    F("name", "word", maxlen=15),
    Items("icons", [F("a", "I2", nl=True), F("b", "I2"), F("c", "I2"), F("d", "IX")], cls="Icon",
          doc="drawing icons of the editor, not used"),
]

DAY_SCHEDULE = [
    Count("points", "I2"),
    F("shape", "I2", doc="0 step, 1 ramp"),
    F(None, "I2"), F(None, "I2"),
    F("description", "line", free=True),
    Items("points", [F("time", "time", "H:MM:SS", nl=True), F("value", "R4")], cls="Point",
          doc="(time, value) pairs from 0:00:00 to 24:00:00"),
]

WEEK_SCHEDULE = [
    F(None, "I2"), F(None, "I2"),
    F("name", "word"),
    F("description", "line"),
    Arr("days", "I2", 12, nl=True, ref="day_schedules", doc="the day schedule of day types 1 to 12"),
]

WIND_PROFILE = [
    Count("points", "I2"),
    F("type", "I2", doc="1 linear, 2 periodic spline, 3 trigonometric", default=1),
    F("name", "word"),
    F("description", "line"),
    Items("points", [F("angle", "R4", "degrees", nl=True), F("Cp", "R4")], cls="CpPoint",
          doc="(angle, Cp) pairs"),
]

REACTION = [
    Count("terms", "IX"),
    F("name", "word"),
    F("description", "line"),
    Items("terms", [F("product", "word", nl=True), F("source", "word"), F("coefficient", "R4", "1/s")],
          cls="Term"),
]

_SIM_LINE = lambda name, fields, cls: Items(name, [F("species", "word", nl=True), IfSim("species", fields)], cls=cls)

FILTER_ELEMENT = [
    F("kind", "word", doc="cef, pf0, gf0, uv1 or spf", default="cef"),
    F("mass", "R4", "kg", "media mass (the product of the three values)", default=1.0),
    F("mass2", "R4", doc="second factor of the mass", default=1.0),
    F("mass3", "R4", doc="third factor of the mass", default=1.0),
    F(None, "I2"), F(None, "I2"),
    F("name", "word", maxlen=15),
    F("description", "line"),
    Switch("kind", {
        "cef": [Count("efficiencies", "IX", nl=True),
                _SIM_LINE("efficiencies", [F("efficiency", "R4", "0..1")], "Efficiency")],
        "pf0": [Count("points", "I2", nl=True),
                Items("points", [F("diameter", "R8", "m", nl=True), F("efficiency", "R8", "0..1")],
                      cls="SizePoint")],
        "gf0": [Count("curves", "IX", nl=True),
                Items("curves", [F("species", "word", nl=True), F("breakthrough", "R4", "0..1"),
                                 Count("points", "I2"),
                                 Items("points", [F("loading", "R8", nl=True), F("efficiency", "R8")],
                                       cls="LoadPoint", raw_if=lambda r, c: not c.simulated(r.species))],
                      cls="GasCurve")],
        "uv1": [F("survival", "R4", nl=True, default=0.5), F("flow_scale", "R4", default=1.0),
                F("flow_rated", "R4", default=1.0), F("k_rated", "R4", default=1.0), F("ageing", "I2"),
                F("c0", "R4", default=100.0), F("c1", "R4"), F("c2", "R4"), F("c3", "R4"), F("c4", "R4"),
                F("a0", "R4", default=100.0), F("a1", "R4")] + U("I2", 2),
        "spf": [Count("stages", "IX", nl=True), Items("stages", [F("element", "I2", ref="filter_elements")])],
    }),
]

FILTER = [
    F("element", "IX", ref="filter_elements"),
    Count("loadings", "I2"),
    Items("loadings", [F("relative_loading", "R8", nl=True), Count("species_loadings", "I2"),
                       _SIM_LINE("species_loadings", [F("loading", "R4")], "SpeciesLoading")],
          cls="Loading", doc="one group per stage (one for a simple filter)"),
]

_G0 = lambda: F("G0", "R4", "kg/s", "generation", nl=True)
SOURCE_ELEMENT = [
    F("species", "word", doc="the species' name (or a Species)"),
    F("kind", "word", doc="ccf, prs, cut, eds, bls, brs, dvs, drs, dvr, sup, plm, pkm, sxd, dxd", default="ccf"),
    F("name", "word", maxlen=15),
    F("description", "line"),
    Switch("kind", {
        "ccf": [_G0(), F("R0", "R4", "kg/s", "removal")] + U("I2", 2),
        "prs": [F("C", "R4", nl=True), F("n", "R4", default=0.5)] + U("I2"),
        "cut": [_G0(), F("Ccut", "R4", "kg/kg", "cut-off concentration", default=1.0)] + U("I2", 2),
        "eds": [_G0(), F("k", "R4", "1/s")] + U("I2", 2),
        "bls": [F("h", "R4", "m/s", nl=True), F("rho_f", "R4", "kg/m3", default=1.2),
                F("K", "R4", doc="partition coefficient", default=1.0), F("mass", "R4", "kg")] + U("I2", 3),
        "brs": [F("M", "R4", "kg", nl=True)] + U("I2"),
        "dvs": [F("vd", "R4", "m/s", nl=True), F("A", "R4", "m2")] + U("I2", 2),
        "drs": [F("k", "R4", "1/s", nl=True)] + U("I2"),
        "dvr": [F("vd", "R4", "m/s", nl=True), F("r", "R4", "1/s"), F("A", "R4", "m2"), F("f", "R4")] + U("I2", 4),
        "sup": [Count("members", "IX", nl=True), Items("members", [F("element", "IX", ref="source_elements")])],
        "plm": [F("a", "R4", "kg/s", nl=True), F("n", "R4"), F("tmin", "R4", "s", default=1.0)] + U("I2", 2),
        "pkm": [F("Gp", "R4", "kg/s", nl=True), F("sigma", "R4", default=1.0),
                F("tp", "R4", "s", default=3600.0)] + U("I2", 2),
        "sxd": [F("a", "R4", "mg/h", nl=True), F("k", "R4", "1/h")],
        "dxd": [F("a1", "R4", "mg/h", nl=True), F("k1", "R4", "1/h"), F("a2", "R4", "mg/h"), F("k2", "R4", "1/h")],
    }),
]


def _plr():
    return [F("Cl", "R4", "m3", "laminar coefficient", nl=True), F("Ct", "R4", doc="turbulent coefficient"),
            F("n", "R4", doc="flow exponent", default=0.5)]


def _bid():
    return [F("Cl", "R4", "m3", nl=True), F("Ct", "R4", doc="coefficient for positive pressure"),
            F("n", "R4", default=0.5), F("Ct_neg", "R4", doc="coefficient for negative pressure"),
            F("n_neg", "R4", default=0.5)]


def _fan():
    return [F("Cl", "R4", "m3", "leak when off", nl=True), F("Ct", "R4"), F("n", "R4", default=0.5),
            F("density", "R4", "kg/m3", "density of the curve", default=1.2041), F("fdf", "R4"),
            F("sop", "R4"), F("off", "R4", doc="lowest running control value"),
            F("a0", "R4", "Pa", nl=True), F("a1", "R4"), F("a2", "R4"), F("a3", "R4"),
            Count("measured", "IX", nl=True),
            Items("measured", [], doc="measured points, whole lines the engine skips", raw_if=lambda r, c: True)]


def _csf():
    return [Count("points", "IX", nl=True), F(None, "IX"), F(None, "IX"),
            Items("points", [F("x", "R8", nl=True), F("y", "R8")], cls="CurvePoint")]


def _duct_block():
    return ([F("Dh", "R4", "m", "hydraulic diameter", nl=True), F("perimeter", "R4", "m"),
             F("area", "R4", "m2", "cross-section")] + U("R4", 3)
            + [F("leakage", "R4", "L/s per m2 of wall"), F("leakage_pressure", "R4", "Pa")] + U("IX", 8, nl=True))


def _cirdal_extra():
    return [If(lambda r, c: c.cirdal, [F("cirdal_line", "rawline")])]


# The kinds of each Switch are in the engine's code order (a kind's code is its place in
# `flowmir --describe-format`; python/tests/test_kinds.py holds these tables to the engine's).
PLR_KINDS = ["plr_orfc", "plr_leak1", "plr_leak2", "plr_leak3", "plr_conn", "plr_qcn", "plr_fcn", "plr_test1",
             "plr_test2", "plr_crack", "plr_stair", "plr_shaft"]

_ELEMENT_DATA = {k: _plr() for k in PLR_KINDS}
_ELEMENT_DATA.update({
    "plr_bdq": _bid(), "plr_bdf": _bid(),
    "srv_jwa": [F("vmax", "R4", "m3/s", "largest volume flow", nl=True), F("pref", "R4", "Pa"),
                F("reverse", "R4", doc="reverse-flow ratio")],
})
for _k in ("qfr_qab", "qfr_fab", "qfr_crack", "qfr_test2"):
    _ELEMENT_DATA[_k] = [F("a", "R4", nl=True), F("b", "R4", default=1.0)]
_ELEMENT_DATA.update({
    "dor_door": _plr() + U("R4") + [F("height", "R4", "m", default=2.0), F("width", "R4", "m", default=0.8),
                                   F("Cd", "R4", doc="discharge coefficient", default=0.78)],
    "dor_pl2": _plr() + [F("dH", "R4", "m", "distance from mid-height to each opening"), F("spare", "R4")],
    "fan_cmf": [F("flow", "R4", "kg/s", nl=True)],
    "fan_cvf": [F("flow", "R4", "m3/s", nl=True)],
    "fan_fan": _fan(),
})
for _k in ("csf_fsp", "csf_qsp", "csf_psf", "csf_psq"):
    _ELEMENT_DATA[_k] = _csf()
_ELEMENT_DATA["sup_afe"] = [Count("members", "IX", nl=True), F("schedule", "IX"), F(None, "IX"),
                            Items("members", [F("element", "IX", ref="elements", nl=True), F("value", "R4"),
                                              F("flag", "IX")], cls="Member")]
for _k in ("plr_orfc", "plr_qcn", "srv_jwa"):
    _ELEMENT_DATA[_k] = _ELEMENT_DATA[_k] + _cirdal_extra()

_DUCT_DATA = {
    "dct_dwc": [F("roughness", "R4", "m", nl=True, default=0.0001), F("spare", "R4"), F(None, "IX")]
    + _duct_block() + _cirdal_extra(),
    "dct_plr": _plr() + U("R4", 3) + _duct_block(),
    "dct_fcn": _plr() + _duct_block(), "dct_qcn": _plr() + _duct_block(),
    "dct_fan": _fan() + _duct_block(),
    "dct_cmf": [F("flow", "R4", "kg/s", nl=True)] + _duct_block(),
    "dct_cvf": [F("flow", "R4", "m3/s", nl=True)] + _duct_block(),
    "dct_bdq": _bid() + _duct_block(), "dct_bdf": _bid() + _duct_block(),
}
for _k in ("dct_fsp", "dct_qsp", "dct_psf", "dct_psq"):
    _DUCT_DATA[_k] = _csf() + _duct_block()


def _element(table):
    return [F(None, "IX"), F("kind", "word", doc="the flow law's keyword", default="plr_orfc"),
            F("name", "word", maxlen=15), F("description", "line"), Switch("kind", table)]


ELEMENT = _element(_ELEMENT_DATA)
DUCT_ELEMENT = _element(_DUCT_DATA)

_ONE = lambda name, kind="R4", unit="", doc="": [F(name, kind, unit, doc, nl=True)]
CONTROL = [
    F("kind", "word", doc="the node's type keyword (sns, sch, set, log, pi1, ...)", default="set"),
    F("sequence", "IX", doc="place in the order of evaluation (0: the node's number when written)"),
    F("flags", "I2", doc="sensors: 1 offset and scale, 2 time constant"),
    F(None, "I2"),
    F("in1", "IX", ref="controls", doc="first input node"),
    F("in2", "IX", ref="controls", doc="second input node"),
    F("name", "word", maxlen=15),
    F("description", "line"),
    Switch("kind", dict(
        sns=[F("offset", "R4", nl=True), F("scale", "R4", default=1.0), F("tau", "R4", "s", "time constant"),
             F(None, "R4"),
             F("index", "IX", doc="what is sensed: a Zone (OUTDOORS), Path, Junction, Duct or Exposure",
               ref=lambda r: {1: "zones", 2: "paths", 3: "junctions", 4: "ducts", 5: "exposures",
                              6: "junctions"}.get(r.sensor_type)),
             F("sensor_type", "I2", doc="1 zone, 2 path, 3 junction, 4 duct, 5 occupant, 6 terminal", default=1),
             F("measure", "I2", doc="0 mass fraction, 1 temperature, 2 flow, 3 pressure, 4 to ambient, 5 occupancy"),
             F("x", "R4"), F("y", "R4"), F("z", "R4"), F(None, "I2"),
             F("species_name", "word", doc="species of measure 0")],
        sch=[F("schedule", "IX", ref="week_schedules", nl=True)],
        set=_ONE("value"), lbs=_ONE("band"), ubs=_ONE("band"), pc1=_ONE("kp"),
        cvf=[F("column", "word", nl=True, maxlen=15)], dvf=[F("column", "word", nl=True, maxlen=15)],
        log=[F("offset", "R4", nl=True), F("scale", "R4", default=1.0), F(None, "I2"),
             F("label", "word", maxlen=31), F("units", "word", maxlen=15)],
        mod=[F("offset", "R4", nl=True), F("scale", "R4", default=1.0)],
        hys=[F("slack", "R4", nl=True), F("gain", "R4", default=1.0), F("initial", "R4")],
        dls=[F("increase", "IX", ref="day_schedules", nl=True), F("decrease", "IX", ref="day_schedules")],
        dlx=[F("tau_up", "time", "s", nl=True), F("tau_down", "time", "s")],
        rav=_ONE("span", "time", "s"), irs=_ONE("trapezoid", "IX"), ars=_ONE("trapezoid", "IX"),
        pi1=[F("kp", "R4", nl=True), F("ki", "R4"), F("initial_output", "R4"), F("initial_input", "R4")],
        sum=[Count("inputs", "I2", nl=True), Items("inputs", [F("node", "IX", ref="controls")])],
        ply=[Count("coefficients", "IX", nl=True, adjust=-1), Items("coefficients", [F("a", "R4")])],
        sup=U("I2", 3, nl=True),
    )),
]
for _k in ("avg", "max", "min"):
    CONTROL[-1].table[_k] = CONTROL[-1].table["sum"]
for _k in ("pas", "sph", "abs", "bin", "int", "inv", "and", "or", "xor", "add", "sub", "mul", "div", "llc",
           "ulc", "uls", "lls", "exp", "lgn", "lg1", "pow", "sqt", "sin", "cos", "tan", "mdu", "cel", "flr"):
    CONTROL[-1].table[_k] = []
# In the engine's code order.
CONTROL_KINDS = ("sns", "sch", "set", "cvf", "dvf", "log", "pas", "mod", "hys", "abs", "bin", "dls", "dlx", "int",
                 "rav", "inv", "and", "or", "xor", "add", "sub", "mul", "div", "sum", "avg", "max", "min", "lls",
                 "uls", "lbs", "ubs", "llc", "ulc", "pc1", "pi1", "sup", "exp", "lgn", "lg1", "pow", "sqt", "ply",
                 "sin", "cos", "tan", "mdu", "cel", "flr", "sph", "irs", "ars")
CONTROL[-1].table = {_k: CONTROL[-1].table[_k] for _k in CONTROL_KINDS}

SYSTEM = [
    F("num1", "IX", doc="kept with the system, not used"), F("num2", "IX", doc="kept with the system, not used"),
    Arr("paths", "IX", 3, ref="paths", doc="the three paths joined to the system"),
    F(None, "I2"),
    F("name", "word", maxlen=15),
    F("description", "line"),
]

ZONE = [
    F("flags", "U2", doc="1 pressure solved, 2 mass fractions solved, 8 system zone, 16 unconditioned, 32 CFD",
      default=3),
    F("schedule", "IX", ref="week_schedules", doc="temperature schedule"),
    F("control", "IX", ref="controls", doc="temperature control node"),
    F("reaction", "IX", ref="reactions", doc="kinetic reaction"),
    F("level", "IX", ref="levels", doc="the level it stands on"),
    F("relative_height", "R4", "m", "above the level's floor"),
    F("volume", "R4", "m3"),
    F("temperature", "R4", "K", "initial temperature", default=293.15),
    F("pressure", "R4", "Pa", "fixed gauge pressure of a zone whose pressure is not solved"),
    F("name", "word", maxlen=31),
] + U("I2", 5) + [
    F("one_d", "I2", doc="nonzero: a one-dimensional zone"),
] + value_file("temperature") + [
    F("cfd", "I2", doc="1: coupled, the CFD key follows"),
    If(lambda r, c: r.cfd == 1, [F("cfd_key", "word", maxlen=15)]),
    If(lambda r, c: r.one_d != 0, [F(None, "word")] + [F(n, "R4", "m") for n in ("x1", "y1", "z1", "x2", "y2", "z2")]
       + [F("cell_length", "R4", "m"), F("axial_diffusion", "R4")] + U("I2", 2)),
] + cirdal_line()

PATH = [
    F("flags", "U2", doc="1 wind-exposed, 8 system supply/return, 16/32/64 system paths"),
    F("from_zone", "IX", ref="zones", doc=AMBIENT),
    F("to_zone", "IX", ref="zones", doc=AMBIENT),
    F("element", "IX", ref="elements", doc="airflow element"),
    F("filter", "IX", ref="filters"),
    F("wind_profile", "IX", ref="wind_profiles"),
    F("system", "IX", ref="systems", doc="the AHS of a system path"),
    F("schedule", "IX", ref="week_schedules", doc="multiplier schedule"),
    F("control", "IX", ref="controls", doc="multiplier control node"),
    F("level", "IX", ref="levels"),
    F("x", "R4", "m"), F("y", "R4", "m"),
    F("relative_height", "R4", "m", "above the level's floor"),
    F("multiplier", "R4", doc="factor on the element's flow", default=1.0),
    F("wind_pressure", "R4", "Pa", "constant wind pressure without a profile"),
    F("wind_modifier", "R4", doc="factor on the wind's dynamic pressure", default=1.0),
    F("azimuth", "R4", "degrees", "wall azimuth"),
    F("design_flow", "R4", doc="flow of a system supply or return path"),
] + U("R4", 2) + U("I2", 7) + value_file("multiplier") + [
    F("cfd", "I2"),
    If(lambda r, c: r.cfd == 1, [F("cfd_key", "word", maxlen=15), Arr("cfd_data", "I2", 3)]),
] + cirdal_line()

JUNCTION = [
    F("flags", "U2", doc="1 wind-exposed terminal, 2/4 wind-pressure file locations"),
    F("terminal", "I2", doc="above 0: a duct terminal"),
    F("zone", "IX", ref="zones", doc="the zone containing it, " + AMBIENT),
    F("duct", "IX", ref="ducts"),
    F("reaction", "IX", ref="reactions"),
    F("schedule", "IX", ref="week_schedules", doc="temperature schedule"),
    F("control", "IX", ref="controls", doc="temperature control node"),
    F("level", "IX", ref="levels"),
    F("x", "R4", "m"), F("y", "R4", "m"),
    F("relative_height", "R4", "m"),
    F("temperature", "R4", "K", default=293.15),
    F(None, "R4"),
] + U("I2", 6) + value_file("temperature") + [
    If(lambda r, c: r.terminal > 0, [
        F(None, "word"),
        F("filter", "IX", ref="filters"),
        F("wind_profile", "IX", ref="wind_profiles"),
        F("wind_pressure", "R4", "Pa"), F("wind_modifier", "R4", default=1.0), F("azimuth", "R4", "degrees"),
        F("balance", "I2", doc="nonzero: duct balancing sets the damper"),
        F("face_area", "R4", "m2"), F(None, "R4"),
        F("design_flow", "R4", "kg/s", "positive into the zone"),
        F("loss1", "R4"), F("loss2", "R4"), F(None, "R4")] + U("I2", 4)),
] + cirdal_line()

DUCT = [
    F("flags", "U2"),
    F("junction1", "IX", ref="junctions"),
    F("junction2", "IX", ref="junctions"),
    F("element", "IX", ref="duct_elements"),
    F("filter", "IX", ref="filters"),
    F("schedule", "IX", ref="week_schedules", doc="multiplier schedule"),
    F("control", "IX", ref="controls", doc="multiplier control node"),
    F(None, "I2"),
    F("length", "R4", "m"),
    F(None, "R4"), F(None, "R4"),
    F("loss_coefficients", "R4", doc="sum of the dynamic loss coefficients"),
] + U("I2", 3) + value_file("multiplier") + cirdal_line()

SOURCE = [
    F("zone", "IX", ref="zones"),
    F("element", "IX", ref="source_elements"),
    F("schedule", "IX", ref="week_schedules", doc="the scale"),
    F("control", "IX", ref="controls", doc="the scale, before the schedule"),
    F("multiplier", "R4", doc="number of occupants, appliances, square metres...", default=1.0),
    F("initial_concentration", "R4", doc="of a sink: kg/kg or kg/m2"),
] + [F(n, "R4", "m") for n in ("x1", "y1", "z1", "x2", "y2", "z2")] + U("I2", 2) + value_file("scale") + [
    F("cfd", "I2"),
    If(lambda r, c: r.cfd != 0, [F("cfd_name", "word", maxlen=15)]),
]

OCCUPANCY = [
    Count("points", "I2"),
    F(None, "I2"),
    F("name", "word"),
    F("description", "line"),
    Items("points", [F("time", "time", nl=True), F("zone", "IX", ref="zones", doc="0 out of the building, " + AMBIENT),
                     F("x", "R4", "m"), F("y", "R4", "m"), F("relative_height", "R4", "m")], cls="Stay"),
]

EXPOSURE = [
    F("emits", "I2", doc="1: carries the sources of its source lines", default=1),
    Count("sources", "IX"),
    F("multiplier", "R4", doc="the number of occupants", default=1.0),
    F(None, "I2"),
    F("description", "line"),
    Arr("schedules", "I2", 12, nl=True, ref="occupancy_schedules", doc="occupancy schedule of day types 1 to 12"),
    Items("sources", [F("species", "word", nl=True), IfSim("species", [
        F("schedule", "IX", ref="week_schedules"), F("rate", "R4", "kg/s", "per occupant"),
        F("units", "word", default="kg/s")] + value_file("scale"), also=lambda r, c: c.parent.emits)],
        cls="Emission"),
]

# Sections in file order: (Building attribute, name in messages, record kind in number
# messages, record class, fields). None fields: a section with a reader of its own.
SECTIONS = [
    ("run_control", "Run Control", None, "RunControl", RUN_CONTROL),
    ("species", "Species", "Contaminant", "Species", SPECIES),
    ("levels", "Level", "Level", "Level", LEVEL),
    ("day_schedules", "Day Schedule", "Day-schedule", "DaySchedule", DAY_SCHEDULE),
    ("week_schedules", "Week Schedule", "Week-schedule", "WeekSchedule", WEEK_SCHEDULE),
    ("wind_profiles", "WindP Profile", "Wind", "WindProfile", WIND_PROFILE),
    ("reactions", "Kinetic Reaction", "Reaction", "Reaction", REACTION),
    ("filter_elements", "Filter Element", "Filter element", "FilterElement", FILTER_ELEMENT),
    ("filters", "Filter", "Filter", "Filter", FILTER),
    ("source_elements", "Source/Sink Element", "S/S element", "SourceElement", SOURCE_ELEMENT),
    ("elements", "Airflow Element", "Element", "Element", ELEMENT),
    ("duct_elements", "Airflow Element", "Element", "DuctElement", DUCT_ELEMENT),
    ("editor_section", None, None, None, None),
    ("controls", "Controls", "Control", "Control", CONTROL),
    ("systems", "AHS", "System", "System", SYSTEM),
    ("zones", "Zone", "Zone", "Zone", ZONE),
    ("zone_mf", "Zone CC", "Zone", None, None),
    ("paths", "Path", "Path", "Path", PATH),
    ("junctions", "Duct Junction", "Junction", "Junction", JUNCTION),
    ("junction_mf", "Duct Junction CC", "Junction", None, None),
    ("ducts", "Duct Segment", "Duct", "Duct", DUCT),
    ("sources", "Source/Sink", "S/S", "Source", SOURCE),
    ("occupancy_schedules", "Occupant Day Schedule", "Occpancy-schedule", "OccupancySchedule", OCCUPANCY),
    ("exposures", "Occupant Exposure", "Exposure", "Exposure", EXPOSURE),
    ("notes", "Note", "Note", "Note", None),
    ("cirdal_sections", None, None, None, None),
]
