"""A project file, the network the engine assembles from it, and the host's failures."""
import json
import os
import shutil
import subprocess
import tempfile

from . import tools


def project_path(project):
    """The project file's path, with ".prj" added when it was left out."""
    project = os.fspath(project)
    if not project.endswith(".prj") and not os.path.exists(project) and os.path.exists(project + ".prj"):
        project += ".prj"
    return os.path.abspath(project)


def change_pairs(changes):
    """[(name, value), ...] of changes given as a dict ({"zone:Office.T": 295.15}) or a list of
    "NAME=VALUE" texts or (name, value) pairs (["element:bathfan.flow=0.05"])."""
    if not changes:
        return []
    if isinstance(changes, dict):
        return list(changes.items())
    if isinstance(changes, str):
        changes = [changes]
    pairs = []
    for item in changes:
        if isinstance(item, str):
            name, sep, value = item.partition("=")
            if not sep:
                raise ValueError("a change is NAME=VALUE, not %r" % item)
            pairs.append((name.strip(), value.strip()))
        else:
            name, value = item
            pairs.append((name, value))
    return pairs


def follow_air(zone, UA=None, T=None):
    """Named changes that make a zone's temperature follow the air entering it: the
    mass-weighted mixing temperature of its inflows, solved with the airflows, instead of its
    fixed value, schedule or control. UA (W/K) adds a heat exchange with the temperature T (K;
    the outdoor air's when left out). zone may be a pattern ("Stair*"). A dict to pass as
    changes= to run or sweep, or to merge with other changes:
    {**follow_air("Attic", UA=120, T=293.15), "ambient:T": 253.15}."""
    if UA is not None and not UA >= 0:
        raise ValueError("UA is 0 or more, W/K, not %r" % (UA,))
    if T is not None and UA is None:
        raise ValueError("T is the temperature the zone exchanges heat with: give UA too")
    changes = {"zone:%s.T" % zone: "follow"}
    if UA is not None:
        changes["zone:%s.UA" % zone] = UA
    if T is not None:
        changes["zone:%s.Tsurround" % zone] = T
    return changes


def change_args(changes):
    """--set arguments for changes given as {"zone:Office.T": 295.15, "weather": "cold.wth"}
    or as ["zone:Office.T=295.15", ...]."""
    args = []
    for name, value in change_pairs(changes):
        args += ["--set", "%s=%s" % (name, value)]
    return args


def first_problem(log_text, words=("ERROR", "FATAL")):
    """The first ERROR or FATAL message (or the first of words) of a log (or of the host's
    standard error), on one line."""
    lines = log_text.splitlines()
    for i, line in enumerate(lines):
        if not line.startswith(tuple(words)):
            continue
        word, _, rest = line.partition(" ")
        if rest.strip() and "(file " not in rest:
            return line.strip()
        # The log gives the severity and the reporting place, then the message's indented lines.
        message = []
        for follow in lines[i + 1:]:
            if not follow.startswith((" ", "\t")) or not follow.strip():
                break
            message.append(follow.strip())
        return "%s %s" % (word, " ".join(message)) if message else line.strip()
    return None


def _log_of(prj):
    log = os.path.splitext(prj)[0] + ".xlog"
    try:
        with open(log, errors="replace") as f:
            return f.read()
    except OSError:
        return ""


def fail(prj, proc, what, log_from=None):
    """Raises FlowmirError for a failed host process, with the first problem of the log it
    left beside log_from (the project by default)."""
    log = _log_of(log_from or prj)
    problem = first_problem(log) or first_problem(proc.stderr or "")
    if not problem:
        problem = "%s failed with status %d" % (what, proc.returncode)
    raise tools.FlowmirError("%s: %s" % (os.path.basename(prj), problem), project=prj, log=log,
                             returncode=proc.returncode)


def describe(project, changes=None):
    """The assembled network of a project as a dict (flowmir --describe).

    The engine writes a log beside every project it reads: it reads this one from a scratch
    folder that links to the project's folder, so the log of the project's last run stays.
    Names are the project's Latin-1 characters; the file names of "run" and the project's own
    name and path are those of the system.
    """
    prj = project_path(project)
    src = os.path.dirname(prj)
    with tempfile.TemporaryDirectory(prefix="flowmir-describe-") as scratch:
        for entry in os.listdir(src):
            if not entry.endswith(".xlog"):
                os.symlink(os.path.join(src, entry), os.path.join(scratch, entry))
        cmd = [tools.find("host"), "-q", "--describe"] + change_args(changes) + [os.path.basename(prj)]
        proc = subprocess.run(cmd, cwd=scratch, capture_output=True, text=True, errors="replace")
        if proc.returncode != 0:
            fail(prj, proc, "describing the network", log_from=os.path.join(scratch, os.path.basename(prj)))
    network = json.loads(proc.stdout)
    # The engine gives every byte as the Latin-1 character of its number; file names are the
    # system's bytes.
    for part, keys in ((network.get("run", {}), ("weather", "contaminants", "cvf", "dvf", "wpc")),
                       (network, ("project", "path"))):
        for k in keys:
            if isinstance(part.get(k), str):
                part[k] = system_name(part[k])
    return network


def system_name(text):
    """A file name given as the Latin-1 characters of its bytes, as the system names it."""
    try:
        return os.fsdecode(text.encode("latin-1"))
    except UnicodeEncodeError:
        return text


_INPUT_CHANGES = {"weather": "weather", "contaminants": "contaminants"}


def input_files(prj):
    """The input files a project names (weather, contaminants, value files, wind pressures), as
    (kind, name) pairs."""
    names = []
    try:
        run_info = describe(prj)["run"]
    except tools.FlowmirError:
        return names
    for key in ("weather", "contaminants", "cvf", "dvf", "wpc"):
        name = run_info.get(key, "")
        if name and name != "null":
            names.append((key, name))
    return names


def _stays_inside(name):
    """Whether a name relative to a folder stays inside it (no way out through "..")."""
    return not os.path.isabs(name) and not os.path.normpath(name).startswith(os.pardir)


def stage_project(prj, workdir):
    """Copies a project and the input files it names into workdir, every copy inside workdir.

    An input named outside the project's folder (../data/office.wth) is read in place: the
    returned changes name it by its absolute path (weather= and contaminants= only; other
    kinds of input outside the folder are refused). Returns (copy's path, changes)."""
    os.makedirs(workdir, exist_ok=True)
    workdir = os.path.abspath(workdir)
    src_dir = os.path.dirname(prj)
    target = os.path.join(workdir, os.path.basename(prj))
    changes = {}
    copies = []
    for kind, name in input_files(prj):
        src = os.path.join(src_dir, name)
        if os.path.isabs(name) or not os.path.isfile(src):
            continue  # read where it is, or reported missing by the run
        if _stays_inside(name):
            copies.append((src, os.path.join(workdir, os.path.normpath(name))))
        elif kind in _INPUT_CHANGES:
            changes[_INPUT_CHANGES[kind]] = os.path.abspath(src)
        else:
            raise tools.FlowmirError("%s: its %s file %s lies outside the project's folder: run the project in place "
                                     "or move the file beside it" % (os.path.basename(prj), kind, name), project=prj)
    shutil.copyfile(prj, target)
    for src, dst in copies:
        os.makedirs(os.path.dirname(dst), exist_ok=True)
        shutil.copyfile(src, dst)
    return target, changes


def copy_project(prj, workdir):
    """Copies a project and the input files it names into workdir; returns the copy's path.
    Refuses a project whose inputs lie outside its folder (stage_project reads them in place)."""
    target, changes = stage_project(prj, workdir)
    if changes:
        raise tools.FlowmirError("%s: inputs outside the project's folder: %s" % (os.path.basename(prj),
                                                                                ", ".join(changes.values())),
                                 project=prj)
    return target
