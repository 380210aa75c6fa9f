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
import copy
import math
import operator
import os
import re
import subprocess
import tempfile
import warnings

from . import prjformat as fmt
from . import tools
from .prjformat import Arr, Count, F, If, IfSim, Items, Switch


class ProjectError(tools.FlowmirError):
    """A project the reader cannot read, or a building the writer cannot write. The message
    is the engine's where the engine has one."""


class ProjectValueError(ProjectError, ValueError):
    """A value the writer refuses because the engine would not read it back as written: the
    message names the record and the field."""


class ProjectWarning(UserWarning):
    """A slip the engine's check reports in a project that a run still reads (a word left over
    on a line, an integer that reads as octal): the value read may not be the one meant."""


class _Outdoors:
    """The ambient: written as zone -1."""

    name = "OUTDOORS"

    def __repr__(self):
        return "flowmir.OUTDOORS"

    def __reduce__(self):
        # One ambient: copies and pickles of a building refer to this one.
        return "OUTDOORS"


OUTDOORS = _Outdoors()

MONTHS = ["Jan", "Feb", "Mar", "Apr", "May", "Jun", "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"]
MONTH_DAYS = [31, 28, 31, 30, 31, 30, 31, 31, 30, 31, 30, 31]
MONTH_START = [sum(MONTH_DAYS[:m]) for m in range(12)]

# --- values: the engine's conversions --------------------------------------------------------

_INT = re.compile(r"[+-]?(0[xX][0-9a-fA-F]+|0[0-7]*|[1-9][0-9]*)\Z")
_REAL = re.compile(r"[+-]?(\d+\.?\d*|\.\d+)([eE][+-]?\d+)?\Z")
_HEX_REAL = re.compile(r"[+-]?0[xX]([0-9a-fA-F]+\.?[0-9a-fA-F]*|\.[0-9a-fA-F]+)([pP][+-]?\d+)?\Z")
_RANGES = {"I2": (-32768, 32767, "Bad short integer: "), "U2": (0, 65535, "Bad short unsigned integer: "),
           "IX": (-2**31, 2**31 - 1, "Bad integer: ")}
_WIDTHS = {"I2": "a short integer", "U2": "a short unsigned integer", "IX": "a 32-bit integer"}
FLT_MAX = 3.4028234663852886e38
WORD_MAX = 4096  # the engine's word buffer: a word of at most WORD_MAX - 1 characters
LINE_MAX = 4095  # and a line of at most LINE_MAX - 1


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


def c_real(word):
    """A real as the engine converts it: the forms of C's strtod, hexadecimal ones too, but only
    finite values (no inf, nan, or a number beyond the double range); "" is 0."""
    if word == "":
        return 0.0
    if _REAL.match(word):
        v = float(word)
    elif _HEX_REAL.match(word):
        try:
            v = float.fromhex(word)
        except OverflowError:
            raise ValueError(word) from None
    else:
        raise ValueError(word)
    if not math.isfinite(v):
        raise ValueError(word)
    return v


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


def _named_date(word):
    """Whether the engine reads a date word as a month and day (Jan01), not a day number."""
    return len(word) >= 3 and ("a" <= word[2] <= "z" or "A" <= word[2] <= "Z")


def _clock(word):
    """Whether the engine reads a time word as a clock time (H:MM:SS), not seconds."""
    return (len(word) > 1 and word[1] == ":") or (len(word) > 2 and word[2] == ":")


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
            v = c_real(word)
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
        default = getattr(f, "default", None)
        if default is not None and not isinstance(f, Items):
            what = what.rstrip("; ") + ("; " if what.strip() else "") + "default %r" % (default,)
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


def _words(line):
    """(start, end) of the words of a line as the engine's reader splits them, up to a comment."""
    spans, j, n = [], 0, len(line)
    while j < n:
        c = line[j]
        if c in _Text.SEP or c == "\r":
            j += 1
        elif c == "!":
            break
        else:
            k = j
            while k < n and line[k] not in _Text.SEP:
                k += 1
            spans.append((j, k))
            j = k
    return spans


class _Text:
    """The engine's word reader over a text: words, the rest of a line, whole lines.

    Like the engine's, it notes words that a skip to the next line passes over (`leftover`,
    called with the line, the field and the words) unless the rest of the line is free text,
    and counts reads that begin a line and reads since, for the place of a finding."""

    SEP = " \t,\n"

    def __init__(self, text, strict=False):
        self.s = text
        self.i = 0
        self.ended = False  # a "*" ended the input
        self.strict = strict
        self.leftover = None
        self.free = False  # the rest of the current line is free text
        self.line_reads = 0
        self.field_reads = 0
        self.word_at = 0  # where the word handed out last begins

    def line_no(self, at=None):
        return self.s.count("\n", 0, self.i if at is None else at) + 1

    def line_start(self, at):
        return self.s.rfind("\n", 0, at) + 1

    def field_no(self, at):
        """The place (from 1) on its line of the word at `at`, or of the next word there."""
        start = self.line_start(at)
        return sum(1 for b, _ in _words(self.s[start:at]) if b < at - start) + 1

    def _skip_line(self):
        j = self.s.find("\n", self.i)
        self.i = len(self.s) if j < 0 else j + 1

    def _skip_rest(self):
        """Skips the rest of the line; words on it are left over (unless it is free text)."""
        j = self.s.find("\n", self.i)
        j = len(self.s) if j < 0 else j
        rest = self.s[self.i:j]
        if self.leftover and not self.free and _words(rest):
            self.leftover(self.i, [rest[b:e].replace("\r", "") for b, e in _words(rest)])
        self.free = False
        self.i = j + 1 if j < len(self.s) else j

    def _begin_read(self, nl):
        if nl:
            self.line_reads += 1
            self.field_reads = 1
        else:
            self.field_reads += 1

    def word(self, nl=False):
        if self.ended:
            return self._end()
        if not self.strict:
            self._begin_read(nl)
        if nl and self.i < len(self.s) and not self.strict:
            self._skip_rest()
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
                self.word_at = self.i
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
        self._begin_read(True)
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
        self._begin_read(True)
        if self.i < len(self.s):
            self._skip_rest()
        while True:
            self.word_at = self.i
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
    # The engine cuts a file-name line at its first "!" and drops trailing blanks. It opens
    # the name's bytes as they stand: they are the name in the system's encoding.
    return os.fsdecode(line.split("!", 1)[0].rstrip(" \t").encode("latin-1"))


def _fname_text(name):
    """A file name as the text of a project file: its bytes in the system's encoding."""
    return os.fsencode(name).decode("latin-1")


# Section names of the engine's check, by the section's place in the file (0 the header).
_CHECK_SECTIONS = [
    "header", "Run Control", "Species", "Level", "Day Schedule", "Week Schedule", "WindP Profile",
    "Kinetic Reaction", "Filter Element", "Filter", "Source/Sink Element", "Airflow Element",
    "Airflow Element (ducts)", "editor data", "Controls", "AHS", "Zone", "Zone CC", "Path", "Duct Junction",
    "Duct Junction CC", "Duct Segment", "Source/Sink", "Occupant Day Schedule", "Occupant Exposure", "Note",
    "Cirdal data", "Cirdal data"]


class _Reader:
    """Reads a project as the engine does, with the slips its check reports about the text
    itself: words left over on a line (a decimal comma among them: an error, as for a run)
    and integers with a leading 0 (octal). Findings go to `findings` as dicts like
    parse_findings gives, and out as ProjectWarning."""

    def __init__(self, text, path):
        self.t = _Text(text)
        self.t.leftover = self.leftover
        self.path = path
        self.ctx = None
        self.findings = []
        self.section = 0
        self.record = 0
        self.record_line_reads = 0
        self.run_control_base = 0
        self.field_name = None
        self.attr = None
        self.cuts = []  # [unit, where its text begins]: see _Writer.units
        self.line_units = None  # counts the run control's lines, each a unit

    def mark(self, unit):
        """A unit of the file begins with the next line: the rest of the current one (a comment,
        words left over) belongs to the unit before. Returns its place in cuts."""
        s, i = self.t.s, self.t.i
        j = s.find("\n", i)
        self.cuts.append([unit, 0 if i == 0 else len(s) if j < 0 else j + 1])
        return len(self.cuts) - 1

    def fail(self, message, line=None):
        raise ProjectError("%s:%d: %s" % (self.path, line or self.t.line_no(), message), project=self.path)

    def place(self, skipped):
        """Where a finding lies, as the engine's check names it (field names are the package's)."""
        t = self.t
        section = _CHECK_SECTIONS[self.section] if self.section < len(_CHECK_SECTIONS) else ""
        if self.section == 1:
            line = t.line_reads - self.run_control_base - (1 if skipped else 0)
            if skipped:
                return "Run Control line %d" % line
            return "Run Control line %d, value %d%s" % (line, t.field_reads,
                                                        ": " + self.field_name if self.field_name else "")
        if self.record > 0:
            named = not skipped and t.line_reads == self.record_line_reads and self.field_name
            return "%s record %d%s" % (section, self.record, ", value %d: %s" % (t.field_reads, self.field_name)
                                       if named else "")
        return section

    def finding(self, at, kind, message, skipped=False):
        line, field = self.t.line_no(at), self.t.field_no(at)
        f = {"path": self.path, "line": line, "field": field, "kind": kind, "message": message,
             "place": self.place(skipped)}
        self.findings.append(f)

    def leftover(self, at, words):
        t = self.t
        start = t.line_start(at)
        field = t.field_no(at)
        line_text = t.s[start:t.s.find("\n", at) if "\n" in t.s[at:] else len(t.s)]
        comma = 0
        for k, (b, _) in enumerate(_words(line_text), 1):
            if b >= 2 and line_text[b - 1] == "," and line_text[b - 2] in "0123456789" and line_text[b] in "0123456789":
                comma = k
                break
        n = len(words)
        plural = "" if n == 1 else "s"
        if comma:
            # The engine's run stops here: every later value of the record is wrong.
            self.fail("%d value%s left over on the line, not read; field %d follows a comma between digits: "
                      "write decimals with a point" % (n, plural, comma), line=t.line_no(at))
        shown = " ".join(words)
        shown = shown[:47] + "..." if len(shown) >= 47 else shown
        self.finding(at, "leftover", "%d value%s left over on the line, not read: \"%s\"" % (n, plural, shown),
                     skipped=True)

    def octal(self, word):
        """The check's finding on an integer with a leading 0, which the engine reads as octal."""
        digits = word[1:] if word[:1] in ("+", "-") else word
        if len(digits) < 2 or digits[0] != "0" or not digits[1].isdigit() or not digits.isdigit():
            return
        if any(c in "89" for c in digits):
            return  # not a number at all: the conversion's own error says so
        value, decimal = c_int(word), int(word, 10)
        if value != decimal:
            self.finding(self.t.word_at, "octal", "%s reads as the octal number %d, not %d" % (word, value, decimal))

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
            v = convert(kind, w)
        except ValueError as e:
            if t is not self.t:
                raise
            self.fail(str(e))
        if t is self.t and (kind in _RANGES or (kind == "date" and not _named_date(w))
                            or (kind == "time" and not _clock(w))):
            self.octal(w)
        return v

    def fields(self, fields, rec, t=None):
        created = "_counts" not in rec.__dict__
        counts = rec.__dict__.setdefault("_counts", {})
        for f in fields:
            if self.line_units is not None and t is None and _starts_line(f):
                self.mark(("line", self.line_units))
                self.line_units += 1
            if isinstance(f, (F, Count, Arr)):
                self.field_name = f.name if isinstance(f, F) else None
            if isinstance(f, F):
                if f.free and t is None:
                    self.t.free = True
                v = self.value(f.kind, f.nl, t)
                if f.name:
                    setattr(rec, f.name, v)
                else:
                    # kept for the writer: a record written anew keeps what the engine ignores
                    rec.__dict__.setdefault("_unused", {})[id(f)] = v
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
        self.field_name = None
        nr = self.value("I2" if short else "IX", True)
        self.record, self.record_line_reads = i, self.t.line_reads
        if nr != i:
            self.fail(("%s number mis-match %d" if kind == "S/S" else "%s number mis-match: %d") % (kind, i))

    def end(self, section):
        self.mark(("end", self.attr))
        if self.t.word(True) != "-999":
            self.fail("PRJ read error in %s section; enable the echo feature then see Log file for where error "
                      "occurred" % section)

    def records(self, section, kind, cls, fields):
        out = []
        for i in range(1, self.count(section) + 1):
            cut = self.mark(None)
            self.number(kind, i)
            rec = cls()
            self.cuts[cut][0] = ("rec", rec)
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
                self.mark(("mf", rec))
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
            self.mark(("rec", None))
            self.number("Contaminant", i, short=True)
            rec = Species()
            self.cuts[-1][0] = ("rec", rec)
            self.fields(fmt.SPECIES, rec)
            b.species.append(rec)
        b.simulated = [b.species[k - 1] if 1 <= k <= ndef else k for k in numbers]
        self.end("Species")

    def notes(self):
        out = []
        for i in range(1, self.count("Note") + 1):
            cut = self.mark(None)
            self.number("Note", i)
            self.value("I2")
            out.append(Note(text=self.t.rest()))
            self.cuts[cut][0] = ("rec", out[-1])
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
        self.mark(("header", None))
        self.header(b)
        self.ctx = _Ctx(b.tag == "CIRDAL", [])
        for nr, (attr, section, kind, cls, fields) in enumerate(fmt.SECTIONS, 1):
            self.section, self.record, self.field_name = nr, 0, None
            self.attr = attr
            self.mark(("head", attr))
            if attr == "run_control":
                self.run_control_base = self.t.line_reads
                rc = RunControl()
                self.line_units = 0
                self.fields(fields, rc)
                self.line_units = None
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
        self.mark(("tail", None))
        _resolve(b)
        b._source = self.sources(b)

    def sources(self, b):
        """Each unit's text as read, with the text the writer makes of it now: the writer gives the
        text as read again while it would still write the same (see _Writer.units)."""
        s = self.t.s
        ends = [c[1] for c in self.cuts[1:]] + [len(s)]
        try:
            made = _Writer(b).units()
        except ProjectError:
            return {}
        if [u for u, _ in made] != [c[0] for c in self.cuts]:
            return {}  # the two do not cut the file alike: everything is written anew
        return {unit: (text, s[c[1]:end]) for (unit, text), c, end in zip(made, self.cuts, ends)}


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
        self.where = ""  # the record being written, for messages
        self.prefix = ""  # the item being written within it
        self.attr = None  # the section being written
        self.marks = []  # (unit, its first line in lines)
        self.line_units = None  # counts the run control's lines, each a unit
        self.first_kind = {}  # of the units that begin with a whole line, the kind of it

    def mark(self, unit):
        self.close()
        self.marks.append((unit, len(self.lines)))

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

    def number(self, v, attr, name=""):
        if v is None:
            return 0
        if v is OUTDOORS:
            return -1
        if isinstance(v, int):
            return v
        n = self.numbers.get((attr, id(v)))
        if n is None:
            self.refuse(name, v, "not in Building.%s" % attr)
        return n

    def refuse(self, name, v, why):
        field = name or "a value"
        if isinstance(v, str) and len(v) > 40:
            v = v[:24] + "..."
        raise ProjectValueError("%s: %s = %r: %s" % (self.where, field, v, why) if self.where
                                else "%s = %r: %s" % (field, v, why))

    def text_of(self, kind, v, name, maxlen=None):
        """The text of a value as the engine reads it back, or ProjectValueError saying why not."""
        if kind in ("line", "rawline", "fname"):
            text = v if isinstance(v, str) else str(v)
            if kind == "fname":
                text = _fname_text(text)
            self.latin1(text, name, v)
            bad = [c for c in text if c in "\n\r\0"]
            if bad:
                self.refuse(name, v, "a line holds no %s" % ("newline" if bad[0] == "\n" else
                                                            "carriage return" if bad[0] == "\r" else "NUL"))
            if kind == "fname" and "!" in text:
                self.refuse(name, v, 'the engine ends a file name at "!"')
            if kind == "fname" and text != text.rstrip(" \t"):
                self.refuse(name, v, "the engine drops blanks at the end of a file name")
            if len(text) > LINE_MAX - 1:
                self.refuse(name, "%s..." % text[:20], "%d characters; a line holds at most %d" % (len(text), LINE_MAX - 1))
            if kind != "rawline" and text.startswith("!"):
                text = " " + text
            return text
        if kind in _RANGES:
            lo, hi, _ = _RANGES[kind]
            try:
                n = operator.index(v)
            except TypeError:
                n = int(v) if isinstance(v, float) and v.is_integer() else None
            if n is None:
                self.refuse(name, v, "not an integer")
            if not lo <= n <= hi:
                self.refuse(name, v, "outside %d..%d, the range of %s" % (lo, hi, _WIDTHS[kind]))
            return str(n)
        if kind in ("R4", "R8"):
            try:
                x = float(v)
            except (TypeError, ValueError):
                self.refuse(name, v, "not a number")
            if not math.isfinite(x):
                self.refuse(name, v, "not a finite number")
            if kind == "R4" and abs(x) > FLT_MAX:
                self.refuse(name, v, "beyond %.7g, the range of a single-precision field" % FLT_MAX)
            return real_text(x)
        try:
            if kind == "date":
                return date_text(day_of_year(v))
            if kind == "time":
                return time_text(seconds(v))
            if kind == "mdx":
                return "%d/%d" % month_day(mdx_day(v))
        except (ValueError, TypeError):
            self.refuse(name, v, {"date": "not a date (Jan01 or a day 1..365)", "time": "not a time (H:MM:SS, 0 to 24:00:00)",
                                  "mdx": "not a month/day date"}[kind])
        text = getattr(v, "name", v)
        if not isinstance(text, str):
            text = str(text)
        self.latin1(text, name, v)
        if not text:
            self.refuse(name, v, "an empty word")
        if any(c in " \t,\n\r" or ord(c) < 32 or ord(c) == 127 for c in text):
            self.refuse(name, text, "a word holds no blank, comma or control character")
        if text[0] in "!*":
            self.refuse(name, text, 'a word cannot begin with "%s"' % text[0])
        limit = maxlen or WORD_MAX - 1
        if len(text) > limit:
            self.refuse(name, text, "%d characters; the engine reads at most %d here" % (len(text), limit))
        return text

    def latin1(self, text, name, v):
        try:
            text.encode("latin-1")
        except UnicodeEncodeError as e:
            self.refuse(name, v, "%r is not a Latin-1 character: project files are Latin-1" % text[e.start])

    def value(self, kind, v, nl=False, ref=None, name="", maxlen=None):
        if ref:
            v = self.number(v, ref, name)
        text = self.text_of(kind, v, name, maxlen)
        if kind in ("line", "rawline", "fname"):
            self.whole(text)
        else:
            self.word(text, nl)

    def fields(self, fields, rec):
        for f in fields:
            if self.line_units is not None and _starts_line(f):
                self.mark(("line", self.line_units))
                self.first_kind[("line", self.line_units)] = f.kind
                self.line_units += 1
            if isinstance(f, F):
                v = getattr(rec, f.name) if f.name else rec.__dict__.get("_unused", {}).get(id(f), f.default)
                ref = (f.ref(rec) if callable(f.ref) else f.ref) if f.ref else None
                self.value(f.kind, v, f.nl, ref, self.prefix + (f.name or ""), f.maxlen)
            elif isinstance(f, Count):
                self.value(f.kind, len(getattr(rec, f.name)) + f.adjust, f.nl,
                           name="the number of " + self.prefix + f.name)
            elif isinstance(f, Arr):
                values = getattr(rec, f.name)
                if len(values) != f.n:
                    self.refuse(self.prefix + f.name, values, "needs %d values, has %d" % (f.n, len(values)))
                for k, v in enumerate(values):
                    self.value(f.kind, v, f.nl and k == 0, f.ref, "%s%s[%d]" % (self.prefix, f.name, k))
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
        prefix = self.prefix
        for k, item in enumerate(getattr(rec, f.name)):
            here = "%s%s[%d]" % (prefix, f.name, k)
            if len(f.fields) == 1 and isinstance(f.fields[0], F):
                g = f.fields[0]
                self.value(g.kind, item, g.nl, g.ref, here, g.maxlen)
            elif isinstance(item, str):
                self.whole(self.text_of("rawline", item, here))
            else:
                if isinstance(item, (tuple, list)):
                    names = [g.name for g in f.fields if isinstance(g, F) and g.name]
                    item = _ITEM_CLASSES[f.cls](**dict(zip(names, item)))
                self.prefix = here + "."
                self.fields(f.fields, item)
                self.prefix = prefix
        self.ctx.parent = parent

    def count(self, n, comment):
        self.word(str(n), True)
        self.close(comment)

    def end(self, mark=True):
        if mark:
            self.mark(("end", self.attr))
        self.word("-999", True)
        self.close()

    def records(self, attr, fields, comment):
        recs = getattr(self.b, attr)
        self.count(len(recs), comment)
        for i, rec in enumerate(recs, 1):
            self.where = _record_name(attr, i, rec)
            self.mark(("rec", rec))
            if attr == "controls" and not getattr(rec, "sequence", 0):
                # 0 (or none) promises the node's number: the engine takes 1 to the count only.
                rec = copy.copy(rec)
                rec.sequence = i
            self.word(str(i), True)
            self.fields(fields, rec)
        self.where = ""
        self.end()

    def mass_fractions(self, attr, recs, nsim, comment):
        self.count(len(recs) * nsim, comment)
        if nsim:
            default = [getattr(s, "outdoor", 0.0) for s in self.b.simulated]
            for i, rec in enumerate(recs, 1):
                self.where = _record_name(attr, i, rec)
                mf = rec.mf if len(rec.mf) == nsim else default
                self.mark(("mf", rec))
                self.word(str(i), True)
                for k, v in enumerate(mf):
                    self.value("R4", v, name="mf[%d]" % k)
            self.where = ""
        self.end()

    def units(self):
        """The file cut in units, as [(unit, text)]: the header, each section's head (up to its
        first record), each record, each section's end and what follows the last; a unit is
        ("rec", record), ("mf", record) (its initial mass fractions), ("head", section),
        ("end", section), ("header", None) or ("tail", None), and the run control's lines, each
        ("line", k) (a change of one setting leaves its other lines and their comments alone).
        The reader cuts the file it reads alike, each unit beginning on a new line (with the
        comments before it)."""
        self.make()
        starts = [m[1] for m in self.marks]
        ends = starts[1:] + [len(self.lines)]
        return [(unit, "".join(line + "\n" for line in self.lines[a:z]))
                for (unit, a), z in zip(self.marks, ends)]

    def write(self, verbatim=True):
        """The file's text. verbatim: a unit the writer makes as it made it from the file when it
        was read (its values, and the numbers of the records it refers to, unchanged) is given as
        the file had it, spelling, spacing and comments and all; a changed one keeps the comment
        lines before it."""
        made = self.units()
        source = getattr(self.b, "_source", {}) if verbatim else {}
        out = []
        for unit, text in made:
            try:
                was = source.get(unit)
            except TypeError:
                was = None  # a note given as something unhashable: new anyway
            if was is not None and was[0] == text:
                text = was[1]
            elif was is not None and (unit[0] != "head" or unit[1] in _WORD_HEADS):
                text = _comment_lead(was[1], self.first_kind.get(unit)) + text
            if text and out and not out[-1].endswith("\n"):
                out.append("\n")  # the file read ended without one
            if text:
                out.append(text)
        return "".join(out)

    def make(self):
        b = self.b
        self.mark(("header", None))
        self.where = "the header"
        self.word(self.text_of("word", b.tag, "tag"))
        self.word(self.text_of("word", b.version, "version"))
        self.value("I2", b.echo, name="echo")
        self.whole(self.text_of("rawline", b.description, "description"))
        self.where = ""
        for attr, section, kind, cls, fields in fmt.SECTIONS:
            comment = attr.replace("_", " ")
            self.attr = attr
            self.mark(("head", attr))
            if attr == "run_control":
                self.where = "RunControl"
                self.line_units = 0
                self.fields(fields, b.run_control)
                self.line_units = None
                self.where = ""
                self.end()
            elif attr == "species":
                numbers = [self.number(s, "species", "simulated") for s in b.simulated]
                self.value("I2", len(numbers), True, name="the number of simulated species")
                for n in numbers:
                    self.value("I2", n, name="simulated")
                self.close("simulated species")
                self.records("species", fields, "species")
            elif attr in ("editor_section", "cirdal_sections"):
                groups = [b.editor_section] if attr == "editor_section" else b.cirdal_sections
                if attr == "cirdal_sections" and b.tag != "CIRDAL":
                    continue
                for lines in groups:
                    self.close()
                    self.where = attr.replace("_", " ")
                    self.lines.extend(self.text_of("rawline", line, "line %d" % k) for k, line in enumerate(lines or ["0"], 1))
                    self.where = ""
                    self.end(mark=False)
            elif attr == "zone_mf":
                self.mass_fractions("zones", b.zones, len(b.simulated), "zone initial mass fractions")
            elif attr == "junction_mf":
                self.mass_fractions("junctions", b.junctions, len(b.simulated), "junction initial mass fractions")
            elif attr == "notes":
                self.count(len(b.notes), "notes")
                for i, note in enumerate(b.notes, 1):
                    self.where = "Note %d" % i
                    self.mark(("rec", note))
                    text = self.text_of("rawline", getattr(note, "text", note), "text")
                    self.word("%d 0 %s" % (i, text) if text else "%d 0" % i, True)
                    if len(self.cur[0]) > LINE_MAX - 1:
                        self.refuse("text", text[:20] + "...", "the note's line is longer than %d characters" % (LINE_MAX - 1))
                self.where = ""
                self.end()
            else:
                self.records(attr, fields, comment)
        self.mark(("tail", None))


def _starts_line(f):
    return isinstance(f, (F, Count, Arr)) and (f.nl or getattr(f, "kind", "") in ("line", "rawline", "fname"))


# Sections whose text begins with a word: comment lines before it are not part of the section's
# values. (The editor's and Cirdal's sections are whole lines, blank ones included.)
_WORD_HEADS = {attr for attr, _, _, _, _ in fmt.SECTIONS} - {"editor_section", "cirdal_sections"}
_COMMENT_LINE = re.compile(r"[ \t,\r]*(![^\n]*)?\n")
_SKIPPED_LINE = re.compile(r"![^\n]*\n")


def _comment_lead(text, kind=None):
    """The lines a unit's text begins with that its first value skips: blank and comment lines
    before a word, lines beginning with "!" before a whole line (a blank one is the value),
    none before a line taken as it stands."""
    if kind == "rawline":
        return ""
    pattern = _SKIPPED_LINE if kind in ("line", "fname") else _COMMENT_LINE
    at = 0
    while True:
        m = pattern.match(text, at)
        if not m:
            return text[:at]
        at = m.end()


def _record_name(attr, i, rec):
    """A record as messages name it: Zone 3 (Office)."""
    name = rec.__dict__.get("name") if isinstance(rec, Record) else None
    kind = type(rec).__name__ if isinstance(rec, Record) else attr
    if isinstance(name, str) and len(name) > 31:
        name = name[:16] + "..."
    return "%s %d%s" % (kind, i, " (%s)" % name if isinstance(name, str) and name else "")


def _file_mode(path):
    """The permissions for a file that replaces path: its own, or those a new file gets."""
    try:
        return os.stat(path).st_mode & 0o7777
    except OSError:
        umask = os.umask(0)
        os.umask(umask)
        return 0o666 & ~umask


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
        self.findings = []  # the slips Building.read found in the file (see ProjectWarning)
        self._source = {}  # the units of the file read (see _Writer.units): the text the writer makes, as read

    # reading and writing

    @classmethod
    def read(cls, path):
        """Reads a project file. Raises ProjectError, with the engine's message and the line,
        for a file the engine's reader refuses as it reads (a decimal comma among them). The
        slips the engine's check reports in a file a run still reads (words left over on a
        line, integers that read as octal) are given as ProjectWarning and kept in findings:
        what is read, and later written, is what the engine reads."""
        path = os.fspath(path)
        with open(path, "rb") as f:
            data = f.read()
        if b"\0" in data:
            raise ProjectError("%s: Input holds a NUL byte: not a text file" % path, project=path)
        b = cls.__new__(cls)
        Building.__init__(b)
        reader = _Reader(data.decode("latin-1"), path)
        reader.read(b)
        b.findings = reader.findings
        for f in b.findings:
            warnings.warn(ProjectWarning("%(path)s:%(line)d:%(field)d: %(kind)s: %(message)s (%(place)s)" % f),
                          stacklevel=2)
        b.file = os.path.abspath(path)
        return b

    def text(self, verbatim=True):
        """The project file as text. A record unchanged since Building.read (its values and the
        numbers of the records it refers to) is written as the file had it; verbatim False
        writes every record anew."""
        return _Writer(self).write(verbatim)

    def write(self, path):
        """Writes the project file; returns its path. Later check() and run() use it. What is
        unchanged since Building.read is written as the file had it (see text()).

        Every value is checked first against what the engine reads back (ProjectValueError, a
        ValueError, names the record and the field); the file is written under a temporary
        name beside it and then renamed, so that a failure at any point leaves the file that
        was there as it was. A symbolic link is written through."""
        path = os.fspath(path)
        data = self.text().encode("latin-1")
        target = os.path.realpath(path)
        folder = os.path.dirname(target)
        fd, temp = tempfile.mkstemp(prefix="." + os.path.basename(target) + ".", suffix=".part", dir=folder)
        try:
            with os.fdopen(fd, "wb") as f:
                f.write(data)
                f.flush()
                os.fsync(f.fileno())
            os.chmod(temp, _file_mode(target))
            os.replace(temp, target)
        except BaseException:
            try:
                os.unlink(temp)
            except OSError:
                pass
            raise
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

    def run(self, path=None, changes=None, workdir=None, timeout=None, filter_loading=False):
        """Writes the project and runs it with the host: the Result of flowmir.run."""
        from .runner import run as run_project
        return run_project(self._written(path), changes=changes, workdir=workdir, timeout=timeout,
                           filter_loading=filter_loading)

    # building from scratch

    def add(self, record):
        """Appends a record to the list of its kind; returns it."""
        for attr, cls in _CLASSES.items():
            if type(record) is cls and attr != "run_control":
                self._refuse_same_name(attr, record)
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
            self._refuse_same_name("elements", element)
            self.elements.append(element)
        return element

    def _refuse_same_name(self, attr, record):
        # A change (flowmir --set element:vent.Ct=...) finds a record by kind and name: a second
        # one of the same name would be out of its reach.
        name = getattr(record, "name", None)
        if not name:
            return
        for other in getattr(self, attr):
            if other is not record and getattr(other, "name", None) == name:
                raise ProjectValueError("%s: there is already one named %r; names of a kind must differ"
                                        % (attr, name))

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
        return zones and its paths; returns the System, whose paths are [recirculation, intake,
        exhaust]: a filter on the intake cleans the outdoor air (system.paths[1].filter =
        flowmir.iaq.simple_filter(...)). See docs/project-file.md, "Air-handling systems"."""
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
        with the time step and listing step, and the weather file when given. The transport is
        fully implicit (run_control.trace_theta and nontrace_theta 1, the default): 0.5, the
        trapezoidal weighting, is safe only with a step well below every zone's volume over its
        flow, which a system's small supply and return nodes never allow."""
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
