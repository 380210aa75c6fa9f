"""A project as Python objects with names: read, change or build from scratch, write, check, run.

    import flowmir
    b = flowmir.Building.read("examples/office.prj")
    b.zones[0].volume *= 2                       # fields by name (docs/project-file.md)
    b.paths[3].element = b.element_named("door") # objects refer to objects: the writer numbers them
    b.write("bigger.prj")
    b.check()                                    # the engine's findings on the written file
    result = b.run()                             # the same Result as flowmir.run

The layout of the file is known only by the table of flowmir.prjformat: the reader and the
writer below walk it, and the record classes (Zone, Path, Element, ...) take their fields from it.
"""
import os
import re
import subprocess
import tempfile

from . import prjformat as fmt
from . import tools
from .prjformat import Arr, Count, F, If, IfSim, Items, Switch


class ProjectError(tools.FlowmirError):
    """A project the reader cannot read, or a building the writer cannot write. The message
    is the engine's where the engine has one."""


class _Outdoors:
    """The ambient: written as zone -1."""

    name = "OUTDOORS"

    def __repr__(self):
        return "flowmir.OUTDOORS"


OUTDOORS = _Outdoors()

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
MONTH_START = [sum(MONTH_DAYS[:m]) for m in range(12)]

# --- values: the engine's conversions --------------------------------------------------------

_INT = re.compile(r"[+-]?(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9][0-9]*)\Z")
_REAL = re.compile(r"[+-]?((\d+\.?\d*|\.\d+)([eE][+-]?\d+)?|inf(inity)?|nan)\Z", re.I)
_RANGES = {"I2": (-32768, 32767, "Bad short integer: "), "U2": (0, 65535, "Bad short unsigned integer: "),
           "IX": (-2**31, 2**31 - 1, "Bad integer: ")}
FLT_MAX = 3.4028234663852886e38


def c_int(word):
    """An integer as the engine converts it: decimal, 0x hexadecimal, leading-0 octal; "" is 0."""
    if word == "":
        return 0
    if not _INT.match(word):
        raise ValueError(word)
    sign = -1 if word[0] == "-" else 1
    digits = word.lstrip("+-")
    if digits[:2] in ("0x", "0X"):
        return sign * int(digits[2:], 16)
    if len(digits) > 1 and digits[0] == "0":
        return sign * int(digits, 8)
    return sign * int(digits)


def day_of_year(text):
    """Day 1..365 of a date word: Jan01, feb 3 style or a day number."""
    if isinstance(text, int):
        if 1 <= text <= 365:
            return text
        raise ValueError(text)
    w = text.replace(" ", "")
    if len(text) >= 3 and text[2].isalpha():
        m = re.match(r"([A-Za-z]{3})(\d{1,2})\Z", w) or re.match(r"(?P<d>\d{1,2})(?P<m>[A-Za-z]{3})\Z", w)
        if not m:
            raise ValueError(text)
        name, day = (m.group(1), m.group(2)) if m.re.groups == 2 and not m.groupdict() else (m["m"], m["d"])
        name = name[0].upper() + name[1:].lower()
        if name not in MONTHS:
            raise ValueError(text)
        month = MONTHS.index(name)
        day = int(day)
        if not 1 <= day <= MONTH_DAYS[month]:
            raise ValueError(text)
        return MONTH_START[month] + day
    n = c_int(text)
    if not 1 <= n <= 365:
        raise ValueError(text)
    return n


def month_day(day):
    """(month 1..12, day of month) of a day of the year."""
    for m in range(11, -1, -1):
        if day > MONTH_START[m]:
            return m + 1, day - MONTH_START[m]
    raise ValueError(day)


def date_text(day):
    m, d = month_day(day)
    return "%s%02d" % (MONTHS[m - 1], d)


def mdx_day(text):
    """Day of the year of a month/day date (1/1 .. 12/31)."""
    m = re.match(r"(\d+)/(\d+)\Z", str(text))
    if not m or not 1 <= int(m.group(1)) <= 12 or not 1 <= int(m.group(2)) <= MONTH_DAYS[int(m.group(1)) - 1]:
        raise ValueError(text)
    return MONTH_START[int(m.group(1)) - 1] + int(m.group(2))


def seconds(text):
    """Seconds after midnight of H:MM:SS, HH:MM:SS or a number of seconds (0 to 86400)."""
    if isinstance(text, (int, float)) and not isinstance(text, bool):
        s = int(text)
    elif len(text) > 2 and ":" in text[1:3]:
        m = re.match(r"(\d{1,2}):([0-5]\d):([0-5]\d)", text)
        if not m or int(m.group(1)) > 24:
            raise ValueError(text)
        s = int(m.group(1)) * 3600 + int(m.group(2)) * 60 + int(m.group(3))
    else:
        s = c_int(text)
    if not 0 <= s <= 86400:
        raise ValueError(text)
    return s


def time_text(s):
    return "%d:%02d:%02d" % (s // 3600, s // 60 % 60, s % 60)


def convert(kind, word):
    """The Python value of a word of a field kind; ValueError with the engine's message."""
    try:
        if kind in _RANGES:
            lo, hi, msg = _RANGES[kind]
            v = c_int(word)
            if not lo <= v <= hi:
                raise ValueError
            return v
        if kind in ("R4", "R8"):
            if word == "":
                return 0.0
            if not _REAL.match(word):
                raise ValueError
            v = float(word)
            if kind == "R4" and abs(v) > FLT_MAX:
                raise ValueError
            return v
        if kind == "date":
            return date_text(day_of_year(word))
        if kind == "time":
            return time_text(seconds(word))
        if kind == "mdx":
            return "%d/%d" % month_day(mdx_day(word))
    except ValueError:
        raise ValueError({"I2": "Bad short integer: " + word, "U2": "Bad short unsigned integer: " + word,
                          "IX": "Bad integer: " + word, "R4": "Bad float value: " + word,
                          "R8": word + " is not a (valid) number", "date": word + " is not a valid date",
                          "time": word + " is not a valid time",
                          "mdx": word + " is not a valid mm/dd date"}[kind]) from None
    return word


def real_text(v):
    v = float(v)
    if v == int(v) and abs(v) < 1e15:
        return str(int(v))
    return repr(v)


# --- records ---------------------------------------------------------------------------------

def _walk_names(fields, out):
    for f in fields:
        if isinstance(f, (F, Arr)) and f.name:
            out.setdefault(f.name, f)
        elif isinstance(f, Items):
            out.setdefault(f.name, f)
        elif isinstance(f, (If, IfSim)):
            _walk_names(f.fields, out)
        elif isinstance(f, Switch):
            for sub in f.table.values():
                _walk_names(sub, out)
    return out


def _doc(name, fields, extra=""):
    lines = ["%s record of a project (docs/project-file.md). Fields, with their defaults:" % name, ""]
    for fname, f in _walk_names(fields, {}).items():
        unit = getattr(f, "unit", "")
        ref = getattr(f, "ref", None)
        what = f.doc or ""
        if isinstance(ref, str):
            what = ("a record of Building.%s; " % ref) + what
        if isinstance(f, Items):
            what = "list" + (" of %s" % f.cls if f.cls else "") + ("; " + f.doc if f.doc else "")
        lines.append("    %s%s: %s" % (fname, " (%s)" % unit if unit else "", what.rstrip("; ")))
    return "\n".join(lines) + extra


class Record:
    """A record of a section: its fields by name. Unset fields read as their defaults."""

    _fields = {}
    _extra = {}

    def __init__(self, **values):
        for k, v in values.items():
            if k not in self._fields and k not in self._extra:
                raise TypeError("%s has no field %r" % (type(self).__name__, k))
            setattr(self, k, v)

    def __getattr__(self, name):
        if name.startswith("__"):
            raise AttributeError(name)
        f = type(self)._fields.get(name)
        if f is None:
            if name in type(self)._extra:
                v = type(self)._extra[name]
                v = list(v) if isinstance(v, list) else v
                setattr(self, name, v)
                return v
            raise AttributeError("%s has no field %r" % (type(self).__name__, name))
        if isinstance(f, Items):
            v = []
        elif isinstance(f, Arr):
            v = [f.default] * f.n
        else:
            v = f.default
        if isinstance(v, list):
            setattr(self, name, v)
        return v

    def __repr__(self):
        shown = ["%s=%r" % (k, v if not isinstance(v, Record) else _Ref(v)) for k, v in self.__dict__.items()
                 if not k.startswith("_") and not isinstance(v, list)]
        return "%s(%s)" % (type(self).__name__, ", ".join(shown[:6]) + (", ..." if len(shown) > 6 else ""))


class _Ref:
    def __init__(self, rec):
        self.rec = rec

    def __repr__(self):
        return "<%s %s>" % (type(self.rec).__name__, getattr(self.rec, "name", "?"))


def _make(name, fields, extra=None, doc=""):
    cls = type(name, (Record,), {"_fields": _walk_names(fields, {}), "_extra": extra or {},
                                 "__doc__": _doc(name, fields, doc), "__module__": __name__})
    return cls


_ITEM_CLASSES = {}


def _item_classes(fields):
    for f in fields:
        if isinstance(f, Items):
            if f.cls and f.cls not in _ITEM_CLASSES:
                _ITEM_CLASSES[f.cls] = _make(f.cls, f.fields)
            _item_classes(f.fields)
        elif isinstance(f, (If, IfSim)):
            _item_classes(f.fields)
        elif isinstance(f, Switch):
            for sub in f.table.values():
                _item_classes(sub)


_EXTRA = {"Zone": {"mf": []}, "Junction": {"mf": []}, "Note": {"text": ""}}
_CLASSES = {}
for _attr, _name, _kind, _cls, _fields in fmt.SECTIONS:
    if _cls:
        _CLASSES[_attr] = _make(_cls, _fields or [], _EXTRA.get(_cls),
                                "\n    mf: initial mass fractions (kg/kg), one per simulated species"
                                if _cls in ("Zone", "Junction") else "")
        _item_classes(_fields or [])

RunControl = _CLASSES["run_control"]
Species = _CLASSES["species"]
Level = _CLASSES["levels"]
DaySchedule = _CLASSES["day_schedules"]
WeekSchedule = _CLASSES["week_schedules"]
WindProfile = _CLASSES["wind_profiles"]
Reaction = _CLASSES["reactions"]
FilterElement = _CLASSES["filter_elements"]
Filter = _CLASSES["filters"]
SourceElement = _CLASSES["source_elements"]
Element = _CLASSES["elements"]
DuctElement = _CLASSES["duct_elements"]
Control = _CLASSES["controls"]
System = _CLASSES["systems"]
Zone = _CLASSES["zones"]
Path = _CLASSES["paths"]
Junction = _CLASSES["junctions"]
Duct = _CLASSES["ducts"]
Source = _CLASSES["sources"]
OccupancySchedule = _CLASSES["occupancy_schedules"]
Exposure = _CLASSES["exposures"]
Note = _CLASSES["notes"]

# --- reading -----------------------------------------------------------------------------------


class _Text:
    """The engine's word reader over a text: words, the rest of a line, whole lines."""

    SEP = " \t,\n"

    def __init__(self, text, strict=False):
        self.s = text
        self.i = 0
        self.ended = False  # a "*" ended the input
        self.strict = strict

    def line_no(self):
        return self.s.count("\n", 0, self.i) + 1

    def _skip_line(self):
        j = self.s.find("\n", self.i)
        self.i = len(self.s) if j < 0 else j + 1

    def word(self, nl=False):
        if self.ended:
            return self._end()
        if nl and self.i < len(self.s) and not self.strict:
            self._skip_line()
        s, n = self.s, len(self.s)
        while self.i < n:
            c = s[self.i]
            if c in self.SEP or c == "\r":
                self.i += 1
            elif c == "!":
                self._skip_line()
            elif c == "*":
                self.i += 1
                self.ended = True
                return self._end()
            else:
                j = self.i
                while j < n and s[j] not in self.SEP:
                    j += 1
                w = s[self.i:j].replace("\r", "")
                self.i = j
                return w
        return self._end()

    def _end(self):
        if self.strict:
            raise ValueError("end of line")
        return ""

    def rest(self):
        """The rest of the current line (mode 2): one blank after the last word is dropped."""
        if self.ended or self.i >= len(self.s):
            return ""
        j = self.s.find("\n", self.i)
        j = len(self.s) if j < 0 else j
        start = self.i + 1 if self.s[self.i] == " " else self.i
        text = self.s[start:j].replace("\r", "") if start <= j else ""
        self.i = j
        return text

    def line(self, comments=True):
        """The next whole line (mode 3, skipping lines that begin with "!"; mode 4 with comments False)."""
        if self.ended:
            return ""
        if self.i < len(self.s):
            self._skip_line()
        while True:
            j = self.s.find("\n", self.i)
            if j < 0:
                text, self.i = self.s[self.i:].replace("\r", ""), len(self.s)
                return text
            text = self.s[self.i:j].replace("\r", "")
            self.i = j
            if not (comments and text.startswith("!")):
                return text
            self.i = j + 1


class _Ctx:
    def __init__(self, cirdal, simulated):
        self.cirdal = cirdal
        self.sim_names = set(simulated)
        self.parent = None

    def simulated(self, name):
        return getattr(name, "name", name) in self.sim_names


def _file_name(line):
    # The engine cuts a file-name line at its first "!" and drops trailing blanks.
    return line.split("!", 1)[0].rstrip(" \t")


class _Reader:
    def __init__(self, text, path):
        self.t = _Text(text)
        self.path = path
        self.ctx = None

    def fail(self, message):
        raise ProjectError("%s:%d: %s" % (self.path, self.t.line_no(), message), project=self.path)

    def value(self, kind, nl=False, t=None):
        t = t or self.t
        if kind == "line":
            return t.line()
        if kind == "rawline":
            return t.line(comments=False)
        if kind == "fname":
            return _file_name(t.line())
        w = t.word(nl)
        try:
            return convert(kind, w)
        except ValueError as e:
            if t is not self.t:
                raise
            self.fail(str(e))

    def fields(self, fields, rec, t=None):
        created = "_counts" not in rec.__dict__
        counts = rec.__dict__.setdefault("_counts", {})
        for f in fields:
            if isinstance(f, F):
                v = self.value(f.kind, f.nl, t)
                if f.name:
                    setattr(rec, f.name, v)
            elif isinstance(f, Count):
                counts[f.name] = self.value(f.kind, f.nl, t) - f.adjust
            elif isinstance(f, Arr):
                setattr(rec, f.name, [self.value(f.kind, f.nl and k == 0, t) for k in range(f.n)])
            elif isinstance(f, Items):
                self.items(f, rec, counts.get(f.name, 0), t)
            elif isinstance(f, If):
                if f.cond(rec, self.ctx):
                    self.fields(f.fields, rec, t)
            elif isinstance(f, Switch):
                key = getattr(rec, f.key)
                sub = f.table.get(key)
                if sub is None:
                    self.fail("Undefined Element Type: %s" % key)
                self.fields(sub, rec, t)
            elif isinstance(f, IfSim):
                if self.ctx.simulated(getattr(rec, f.species)) and (f.also is None or f.also(rec, self.ctx)):
                    self.fields(f.fields, rec, t)
                else:
                    self.loose(f.fields, rec, (t or self.t).rest())
        if created:
            rec.__dict__.pop("_counts", None)

    def loose(self, fields, rec, text):
        """A line the engine skips: kept as values when they parse, else as its text."""
        try:
            self.fields(fields, rec, _Text(text, strict=True))
        except ValueError:
            rec._rest = text

    def items(self, f, rec, n, t):
        if n < 0 or n > len(self.t.s):
            self.fail("Invalid number of %s: %d" % (f.name, n))
        out = []
        parent, self.ctx.parent = self.ctx.parent, rec
        for _ in range(n):
            if len(f.fields) == 1 and isinstance(f.fields[0], F):
                out.append(self.value(f.fields[0].kind, f.fields[0].nl, t))
                continue
            item = _ITEM_CLASSES[f.cls]() if f.cls else None
            if f.raw_if is not None and f.raw_if(rec, self.ctx):
                line = self.t.line()
                if item is None:
                    out.append(line)
                    continue
                self.loose(f.fields, item, line)
                out.append(line if "_rest" in item.__dict__ else item)
                continue
            self.fields(f.fields, item, t)
            out.append(item)
        self.ctx.parent = parent
        setattr(rec, f.name, out)

    def count(self, section):
        n = self.value("IX", True)
        if n < 0 or n > len(self.t.s):
            self.fail("Invalid record count in %s section: %d" % (section, n))
        return n

    def number(self, kind, i, short=False):
        nr = self.value("I2" if short else "IX", True)
        if nr != i:
            self.fail(("%s number mis-match %d" if kind == "S/S" else "%s number mis-match: %d") % (kind, i))

    def end(self, section):
        if self.t.word(True) != "-999":
            self.fail("PRJ read error in %s section; enable the echo feature then see Log file for where error "
                      "occurred" % section)

    def records(self, section, kind, cls, fields):
        out = []
        for i in range(1, self.count(section) + 1):
            self.number(kind, i)
            rec = cls()
            self.fields(fields, rec)
            out.append(rec)
        self.end(section)
        return out

    def skipped(self):
        lines = []
        while True:
            line = self.t.line()
            if line.startswith("-999") or (self.t.i >= len(self.t.s) and not line):
                return lines
            lines.append(line)

    def mass_fractions(self, section, kind, what, recs, nsim, only_positive):
        n = self.value("IX", True)
        if n != len(recs) * nsim:
            self.fail("%s*contaminant count mis-match: %d" % (what, n))
        if nsim > 0 and (n > 0 or not only_positive):
            negative = False
            for i, rec in enumerate(recs, 1):
                self.number(kind, i)
                rec.mf = [self.value("R4") for _ in range(nsim)]
                negative = negative or any(v < 0 for v in rec.mf)
            if negative:
                self.fail("%s initial mass fraction(s) < 0" % kind)
        self.end(section)

    def species(self, b):
        nsim = self.value("I2", True)
        if nsim < 0:
            self.fail("Invalid record count in Species section: %d" % nsim)
        numbers = [self.value("I2") for _ in range(nsim)]
        ndef = self.value("IX", True)
        for i in range(1, ndef + 1):
            self.number("Contaminant", i, short=True)
            rec = Species()
            self.fields(fmt.SPECIES, rec)
            b.species.append(rec)
        b.simulated = [b.species[k - 1] if 1 <= k <= ndef else k for k in numbers]
        self.end("Species")

    def notes(self):
        out = []
        for i in range(1, self.count("Note") + 1):
            self.number("Note", i)
            self.value("I2")
            out.append(Note(text=self.t.rest()))
        self.end("Note")
        return out

    def header(self, b):
        tag = self.t.word()
        if tag not in ("Flowpad", "CIRDAL"):
            if tag == "" and self.t.i >= len(self.t.s):
                self.fail(self.path + " is empty: not a project file")
            self.fail("Not a Flowpad or Cirdal 3.4 file")
        version = self.t.word()
        if len(version) < 7:
            self.fail(self.path + " Version string is too short: " + version)
        parts = version.split(".")
        if len(parts) < 3:
            self.fail(self.path + " No patch found as part of the version.")
        if ".".join(parts[:2]) != "3.4":
            self.fail("%s\n is a %s %s file" % (self.path, "Cirdal" if tag == "CIRDAL" else "Flowpad",
                                                ".".join(parts[:2])))
        b.tag, b.version = tag, version
        b.echo = self.value("I2")
        b.description = self.t.line(comments=False)

    def read(self, b):
        self.header(b)
        self.ctx = _Ctx(b.tag == "CIRDAL", [])
        for attr, section, kind, cls, fields in fmt.SECTIONS:
            if attr == "run_control":
                rc = RunControl()
                self.fields(fields, rc)
                self.end(section)
                b.run_control = rc
            elif attr == "species":
                self.species(b)
                self.ctx.sim_names = {s.name for s in b.simulated if isinstance(s, Record)}
            elif attr == "editor_section":
                b.editor_section = self.skipped()
            elif attr == "cirdal_sections":
                b.cirdal_sections = [self.skipped(), self.skipped()] if b.tag == "CIRDAL" else []
            elif attr == "zone_mf":
                self.mass_fractions(section, "Zone", "Zones", b.zones, len(b.simulated), False)
            elif attr == "junction_mf":
                self.mass_fractions(section, "Junction", "Junctions", b.junctions, len(b.simulated), True)
            elif attr == "notes":
                b.notes = self.notes()
            else:
                setattr(b, attr, self.records(section, kind, _CLASSES[attr], fields))
        _resolve(b)


# --- references ----------------------------------------------------------------------------------

def _active(fields, rec, ctx):
    """The fields a record holds, its conditions and keyword applied."""
    for f in fields:
        if isinstance(f, If):
            if f.cond(rec, ctx):
                yield from _active(f.fields, rec, ctx)
        elif isinstance(f, Switch):
            yield from _active(f.table.get(getattr(rec, f.key), []), rec, ctx)
        elif isinstance(f, IfSim):
            yield from _active(f.fields, rec, ctx)
        else:
            yield f


def _refs(b, fields, rec, ctx, fix):
    """Calls fix(value, list name) for every reference of a record (and of its items) and
    stores what it returns."""
    for f in _active(fields, rec, ctx):
        if isinstance(f, F) and f.ref and f.name:
            target = f.ref(rec) if callable(f.ref) else f.ref
            if target:
                setattr(rec, f.name, fix(getattr(rec, f.name), target))
        elif isinstance(f, Arr) and f.ref:
            setattr(rec, f.name, [fix(v, f.ref) for v in getattr(rec, f.name)])
        elif isinstance(f, Items):
            values = getattr(rec, f.name)
            if len(f.fields) == 1 and isinstance(f.fields[0], F):
                if f.fields[0].ref:
                    setattr(rec, f.name, [fix(v, f.fields[0].ref) for v in values])
            else:
                parent, ctx.parent = ctx.parent, rec
                for item in values:
                    if isinstance(item, Record):
                        _refs(b, f.fields, item, ctx, fix)
                ctx.parent = parent


def _each_record(b):
    for attr, _, _, cls, fields in fmt.SECTIONS:
        if cls and fields and attr != "run_control":
            for rec in getattr(b, attr):
                yield attr, rec, fields


def _resolve(b):
    ctx = _Ctx(b.tag == "CIRDAL", [s.name for s in b.simulated if isinstance(s, Record)])

    def fix(v, target):
        if not isinstance(v, int):
            return v
        if v == 0:
            return None
        if v == -1 and target == "zones":
            return OUTDOORS
        records = getattr(b, target)
        return records[v - 1] if 1 <= v <= len(records) else v

    for _, rec, fields in _each_record(b):
        _refs(b, fields, rec, ctx, fix)


# --- writing -------------------------------------------------------------------------------------

class _Writer:
    def __init__(self, b):
        self.b = b
        self.lines = []
        self.cur = None
        self.numbers = {}
        for attr, _, _, cls, _ in fmt.SECTIONS:
            if cls and attr != "run_control":
                for i, rec in enumerate(getattr(b, attr), 1):
                    self.numbers[(attr, id(rec))] = i
        self.ctx = _Ctx(b.tag == "CIRDAL", [getattr(s, "name", s) for s in b.simulated])

    def word(self, text, nl=False):
        if nl or self.cur is None:
            self.close()
            self.cur = []
        self.cur.append(text)

    def close(self, comment=None):
        if self.cur is not None:
            self.lines.append(" ".join(self.cur) + (" ! " + comment if comment else ""))
        self.cur = None

    def whole(self, text):
        self.close()
        self.lines.append(text)

    def number(self, v, attr):
        if v is None:
            return 0
        if v is OUTDOORS:
            return -1
        if isinstance(v, int):
            return v
        n = self.numbers.get((attr, id(v)))
        if n is None:
            raise ProjectError("%r is not in Building.%s" % (v, attr))
        return n

    def value(self, kind, v, nl=False, ref=None, name=""):
        if ref:
            v = self.number(v, ref)
        if kind in ("line", "rawline", "fname"):
            text = str(v)
            if kind != "rawline" and text.startswith("!"):
                text = " " + text
            self.whole(text)
            return
        try:
            if kind in _RANGES:
                text = str(int(v))
            elif kind in ("R4", "R8"):
                text = real_text(v)
            elif kind == "date":
                text = date_text(day_of_year(v))
            elif kind == "time":
                text = time_text(seconds(v))
            elif kind == "mdx":
                text = "%d/%d" % month_day(mdx_day(v))
            else:
                text = str(getattr(v, "name", v))
                if not text or any(c in text for c in " \t,\n") or text[0] in "!*":
                    raise ValueError(text)
        except (ValueError, TypeError):
            raise ProjectError("cannot write %r as %s (%s)" % (v, name or "a value", kind)) from None
        self.word(text, nl)

    def fields(self, fields, rec):
        for f in fields:
            if isinstance(f, F):
                v = getattr(rec, f.name) if f.name else f.default
                ref = (f.ref(rec) if callable(f.ref) else f.ref) if f.ref else None
                self.value(f.kind, v, f.nl, ref, f.name)
            elif isinstance(f, Count):
                self.value(f.kind, len(getattr(rec, f.name)) + f.adjust, f.nl, name=f.name)
            elif isinstance(f, Arr):
                values = getattr(rec, f.name)
                if len(values) != f.n:
                    raise ProjectError("%s needs %d values, has %d" % (f.name, f.n, len(values)))
                for k, v in enumerate(values):
                    self.value(f.kind, v, f.nl and k == 0, f.ref, f.name)
            elif isinstance(f, Items):
                self.items(f, rec)
            elif isinstance(f, If):
                if f.cond(rec, self.ctx):
                    self.fields(f.fields, rec)
            elif isinstance(f, Switch):
                key = getattr(rec, f.key)
                if key not in f.table:
                    raise ProjectError("unknown %s %r" % (f.key, key))
                self.fields(f.table[key], rec)
            elif isinstance(f, IfSim):
                if "_rest" in rec.__dict__:
                    if rec._rest:
                        self.word(rec._rest)
                else:
                    self.fields(f.fields, rec)

    def items(self, f, rec):
        parent, self.ctx.parent = self.ctx.parent, rec
        for item in getattr(rec, f.name):
            if len(f.fields) == 1 and isinstance(f.fields[0], F):
                g = f.fields[0]
                self.value(g.kind, item, g.nl, g.ref, g.name)
            elif isinstance(item, str):
                self.whole(item)
            else:
                if isinstance(item, (tuple, list)):
                    names = [g.name for g in f.fields if isinstance(g, F) and g.name]
                    item = _ITEM_CLASSES[f.cls](**dict(zip(names, item)))
                self.fields(f.fields, item)
        self.ctx.parent = parent

    def count(self, n, comment):
        self.word(str(n), True)
        self.close(comment)

    def end(self):
        self.word("-999", True)
        self.close()

    def records(self, attr, fields, comment):
        recs = getattr(self.b, attr)
        self.count(len(recs), comment)
        for i, rec in enumerate(recs, 1):
            self.word(str(i), True)
            self.fields(fields, rec)
        self.end()

    def mass_fractions(self, recs, nsim, comment):
        self.count(len(recs) * nsim, comment)
        if nsim:
            default = [getattr(s, "outdoor", 0.0) for s in self.b.simulated]
            for i, rec in enumerate(recs, 1):
                mf = rec.mf if len(rec.mf) == nsim else default
                self.word(str(i), True)
                for v in mf:
                    self.value("R4", v)
        self.end()

    def write(self):
        b = self.b
        self.word(b.tag)
        self.word(b.version)
        self.word(str(int(b.echo)))
        self.whole(b.description)
        for attr, section, kind, cls, fields in fmt.SECTIONS:
            comment = attr.replace("_", " ")
            if attr == "run_control":
                self.fields(fields, b.run_control)
                self.end()
            elif attr == "species":
                numbers = [self.number(s, "species") for s in b.simulated]
                self.word(str(len(numbers)), True)
                for n in numbers:
                    self.word(str(n))
                self.close("simulated species")
                self.records("species", fields, "species")
            elif attr in ("editor_section", "cirdal_sections"):
                groups = [b.editor_section] if attr == "editor_section" else b.cirdal_sections
                if attr == "cirdal_sections" and b.tag != "CIRDAL":
                    continue
                for lines in groups:
                    self.close()
                    self.lines.extend(lines or ["0"])
                    self.end()
            elif attr == "zone_mf":
                self.mass_fractions(b.zones, len(b.simulated), "zone initial mass fractions")
            elif attr == "junction_mf":
                self.mass_fractions(b.junctions, len(b.simulated), "junction initial mass fractions")
            elif attr == "notes":
                self.count(len(b.notes), "notes")
                for i, note in enumerate(b.notes, 1):
                    text = getattr(note, "text", note)
                    self.word("%d 0 %s" % (i, text) if text else "%d 0" % i, True)
                self.end()
            else:
                self.records(attr, fields, comment)
        self.close()
        return "\n".join(self.lines) + "\n"


# --- the building --------------------------------------------------------------------------------

class Building:
    """Everything the engine reads from a project, as lists of records with named fields.

    Lists in file order: species (defined) and simulated (the simulated ones, in their order),
    levels, day_schedules, week_schedules, wind_profiles, reactions, filter_elements, filters,
    source_elements, elements (of paths), duct_elements, controls, systems, zones, paths,
    junctions, ducts, sources, occupancy_schedules, exposures, notes; run_control holds the
    settings. A record refers to another by the object itself; the writer numbers them by their
    place in their list. The builder methods (level, zone, path, ...) add records with the
    values a new project needs.
    """

    def __init__(self, description="A flowmir project"):
        self.tag = "Flowpad"
        self.version = "3.4.1.0"
        self.echo = 0
        self.description = description
        self.run_control = RunControl()
        for attr, _, _, cls, _ in fmt.SECTIONS:
            if cls and attr != "run_control":
                setattr(self, attr, [])
        self.simulated = []
        self.editor_section = ["0"]
        self.cirdal_sections = []
        self.file = None

    # reading and writing

    @classmethod
    def read(cls, path):
        """Reads a project file. Raises ProjectError, with the engine's message and the line,
        for a file the engine's reader refuses as it reads."""
        path = os.fspath(path)
        with open(path, "rb") as f:
            data = f.read()
        if b"\0" in data:
            raise ProjectError("%s: Input holds a NUL byte: not a text file" % path, project=path)
        b = cls.__new__(cls)
        Building.__init__(b)
        _Reader(data.decode("latin-1"), path).read(b)
        b.file = os.path.abspath(path)
        return b

    def text(self):
        """The project file as text."""
        return _Writer(self).write()

    def write(self, path):
        """Writes the project file; returns its path. Later check() and run() use it."""
        path = os.fspath(path)
        text = self.text()
        with open(path, "w", encoding="latin-1", newline="\n") as f:
            f.write(text)
        self.file = os.path.abspath(path)
        return self.file

    def _written(self, path):
        if path is not None:
            return self.write(path)
        if self.file is None:
            raise ProjectError("write the building first (Building.write(path)), or give a path")
        return self.write(self.file)

    def check(self, path=None):
        """Writes the project (to path, else where it was last written) and returns the
        engine's findings on it (flowmir --check): a list of dicts with line, field, kind,
        message and place. An empty list: nothing found."""
        prj = self._written(path)
        with tempfile.TemporaryDirectory(prefix="flowmir-check-") as scratch:
            # The check writes a log beside the project: it reads a copy in a scratch folder that
            # links to the files of the project's folder (weather and the like), keeping its log.
            folder = os.path.dirname(prj)
            for entry in os.listdir(folder):
                if not entry.endswith(".xlog") and entry != os.path.basename(prj):
                    os.symlink(os.path.join(folder, entry), os.path.join(scratch, entry))
            copy = os.path.join(scratch, os.path.basename(prj))
            with open(prj, "rb") as src, open(copy, "wb") as dst:
                dst.write(src.read())
            proc = subprocess.run([tools.find("host"), "-q", "--check", os.path.basename(copy)], cwd=scratch,
                                  capture_output=True, text=True, errors="replace")
        return parse_findings(proc.stdout)

    def run(self, path=None, changes=None, workdir=None, timeout=None):
        """Writes the project and runs it with the host: the Result of flowmir.run."""
        from .runner import run as run_project
        return run_project(self._written(path), changes=changes, workdir=workdir, timeout=timeout)

    # building from scratch

    def add(self, record):
        """Appends a record to the list of its kind; returns it."""
        for attr, cls in _CLASSES.items():
            if type(record) is cls and attr != "run_control":
                getattr(self, attr).append(record)
                return record
        raise TypeError("not a record of a project: %r" % (record,))

    def level(self, name, elevation=0.0, **fields):
        """A level (floor) at elevation (m)."""
        return self.add(Level(name=name, elevation=elevation, **fields))

    def zone(self, name, level, volume, temperature=293.15, height=0.0, **fields):
        """A well-mixed zone of volume (m3) on a level, at temperature (K); height (m) above
        the level's floor. Its pressure and mass fractions are solved."""
        return self.add(Zone(name=name, level=level, volume=volume, temperature=temperature,
                             relative_height=height, **fields))

    def element(self, element):
        """Adds an airflow element (see flowmir.elements) unless the building has it; returns it."""
        if not any(e is element for e in self.elements):
            self.elements.append(element)
        return element

    def path(self, from_zone, to_zone, element, height=0.0, level=None, **fields):
        """A path from one zone to another (or flowmir.OUTDOORS) through an element, at height (m)
        above its level (by default the level of its zone). A path to the outdoors is
        wind-exposed when it names a wind profile or a constant wind pressure."""
        self.element(element)
        if level is None:
            inside = from_zone if from_zone is not OUTDOORS else to_zone
            level = getattr(inside, "level", None) or self.levels[0]
        if OUTDOORS in (from_zone, to_zone) and (fields.get("wind_profile") or fields.get("wind_pressure")):
            fields["flags"] = fields.get("flags", 0) | 1
        return self.add(Path(from_zone=from_zone, to_zone=to_zone, element=element, level=level,
                             relative_height=height, **fields))

    def fan(self, from_zone, to_zone, flow, name, volume=True, height=0.0, **fields):
        """A path with a constant-flow fan: flow in m3/s (or kg/s with volume False)."""
        from .elements import fan
        return self.path(from_zone, to_zone, fan(name, flow, volume), height=height, **fields)

    def day_schedule(self, points, shape=0, description=""):
        """A day schedule of (time, value) points from 0:00:00 to 24:00:00; shape 0 steps, 1 ramps."""
        return self.add(DaySchedule(points=[tuple(p) for p in points], shape=shape, description=description))

    def week_schedule(self, name, days, description=""):
        """A week schedule: days is one day schedule for every day type, or a list of 12 (day types
        1 Sunday .. 7 Saturday, then 8 .. 12), or a dict {"weekday": ..., "weekend": ..., "holiday": ...}."""
        if isinstance(days, dict):
            wd, we = days["weekday"], days.get("weekend", days["weekday"])
            days = [we, wd, wd, wd, wd, wd, we] + [days.get("holiday", we)] * 5
        elif not isinstance(days, (list, tuple)):
            days = [days] * 12
        return self.add(WeekSchedule(name=name, days=list(days), description=description))

    def add_species(self, name, molar_mass, outdoor=0.0, simulated=True, **fields):
        """A species (trace unless non_trace=1) with its outdoor mass fraction (kg/kg); simulated
        ones join Building.simulated. Turn the contaminant simulation on in run_control."""
        s = self.add(Species(name=name, molar_mass=molar_mass, outdoor=outdoor, **fields))
        if simulated:
            self.simulated.append(s)
        return s

    def source(self, zone, species, G, name=None, multiplier=1.0, schedule=None, R=0.0, **fields):
        """A constant source of G kg/s (and removal R kg/s per kg/kg) of a species in a zone,
        scaled by a week schedule when given (a ccf source/sink element)."""
        element = self.add(SourceElement(species=species, kind="ccf", name=name or "%s_src%d" % (
            getattr(species, "name", species), len(self.source_elements) + 1), G0=G, R0=R))
        return self.add(Source(zone=zone, element=element, multiplier=multiplier, schedule=schedule, **fields))

    def system(self, name, level, supply, returns, outdoor_air=0.0, outdoor_fraction=1.0, height=0.0):
        """A simple air-handling system: supply {zone: kg/s} and returns {zone: kg/s}; of the
        supply, outdoor_fraction (0..1) but at least outdoor_air kg/s is outdoor air, the rest
        recirculated; the return air not recirculated is exhausted. Makes the system's supply and
        return zones and its paths; returns the System."""
        sup = self.zone(name + "(Sup)", level, 0.5, flags=10)
        ret = self.zone(name + "(Ret)", level, 0.5, flags=10)
        ahs = self.add(System(name=name))
        for zone, flow in supply.items():
            self.add(Path(flags=8, from_zone=sup, to_zone=zone, system=ahs, level=level, design_flow=flow,
                          relative_height=height))
        for zone, flow in returns.items():
            self.add(Path(flags=8, from_zone=zone, to_zone=ret, system=ahs, level=level, design_flow=flow,
                          relative_height=height))
        # The recirculation path's multiplier is the outdoor-air fraction.
        fraction = None
        if outdoor_fraction != 1.0:
            day = self.day_schedule([("0:00:00", outdoor_fraction), ("24:00:00", outdoor_fraction)],
                                    description="%s: outdoor-air fraction" % name)
            fraction = self.week_schedule(name + "_oa", day)
        recirculation = self.add(Path(flags=16, from_zone=ret, to_zone=sup, level=level, design_flow=outdoor_air,
                                      schedule=fraction))
        intake = self.add(Path(flags=32, from_zone=OUTDOORS, to_zone=sup, level=level))
        exhaust = self.add(Path(flags=64, from_zone=ret, to_zone=OUTDOORS, level=level))
        ahs.paths = [recirculation, intake, exhaust]
        return ahs

    def transient(self, start="Jan01", end=None, step="0:05:00", list_step="1:00:00", weather=None):
        """Makes the run transient from start 0:00:00 to end 24:00:00 (dates as Jan01 or day numbers),
        with the time step and listing step, and the weather file when given."""
        rc = self.run_control
        rc.airflow_type = 1
        rc.start_date, rc.end_date, rc.steady_date = start, end or start, start
        rc.start_time, rc.end_time = "0:00:00", "24:00:00"
        rc.time_step, rc.list_step, rc.screen_step = step, list_step, list_step
        if weather:
            rc.weather_file = weather
        if self.simulated and rc.contaminant_type == 0:
            rc.contaminant_type = 2

    # looking up

    def named(self, attr, name):
        """The record of list attr with this name."""
        for rec in getattr(self, attr):
            if getattr(rec, "name", None) == name:
                return rec
        raise KeyError("no %s named %r" % (attr, name))

    def __repr__(self):
        return "Building(%r: %d zones, %d paths)" % (self.description, len(self.zones), len(self.paths))


_FINDING = re.compile(r"^(?P<path>.*?):(?P<line>\d+):(?P<field>\d+): (?P<kind>[a-z]+): (?P<message>.*?)"
                      r"(?: \((?P<place>[^()]*)\))?$")


def parse_findings(text):
    """The findings of flowmir --check as dicts."""
    out = []
    for line in text.splitlines():
        m = _FINDING.match(line)
        if m:
            d = m.groupdict()
            d["line"], d["field"] = int(d["line"]), int(d["field"])
            out.append(d)
    return out
