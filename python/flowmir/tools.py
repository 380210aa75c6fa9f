"""Where the engine's programs are, and running them."""
import os
import shutil
import sys
import tempfile

_HERE = os.path.dirname(os.path.abspath(__file__))
_SOURCE = os.path.dirname(os.path.dirname(_HERE))

# Environment variable, file name in a build directory, and name on the PATH of each program.
_PROGRAMS = {
    "host": ("FLOWMIR_HOST", "flowmir"),
    "sim": ("FLOWMIR_SIM", "flowmir-sim"),
    "lib": ("FLOWMIR_LIB", "libflowmir-lib.so"),
}


class FlowmirError(RuntimeError):
    """A run that failed; the message is the log's first ERROR or FATAL line when there is one."""

    def __init__(self, message, project=None, log=None, returncode=None, log_path=None):
        super().__init__(message)
        self.project = project
        self.log = log  # the log's text
        self.returncode = returncode
        self.log_path = log_path

    def __reduce__(self):  # keeps the details across a process boundary
        return (FlowmirError, (str(self), self.project, self.log, self.returncode, self.log_path))


def _beside_host():
    """The folder of the host found on the PATH (and the real folder it links to), or None."""
    host = shutil.which("flowmir")
    if not host:
        return []
    folders = [os.path.dirname(os.path.abspath(host)), os.path.dirname(os.path.realpath(host))]
    return list(dict.fromkeys(folders))


def find(kind):
    """The path of the host ("host"), flowmir-sim ("sim") or the library ("lib").

    An environment variable (FLOWMIR_HOST, FLOWMIR_SIM, FLOWMIR_LIB) wins; then the host on the
    PATH with flowmir-sim beside it and the library beside it or in ../lib (an installed
    engine, or a build folder put on the PATH); then the build/ folder of this source tree; then
    an installed prefix: FLOWMIR_PREFIX, this Python environment's, /usr/local, /usr.
    """
    env, name = _PROGRAMS[kind]
    if os.environ.get(env):
        return os.environ[env]
    for folder in _beside_host():
        places = [folder] if kind != "lib" else [folder, os.path.join(os.path.dirname(folder), "lib")]
        for place in places:
            candidate = os.path.join(place, name)
            if os.path.isfile(candidate):
                return candidate
    if kind == "sim" and shutil.which(name):
        return shutil.which(name)
    built = os.path.join(_SOURCE, "build", name)
    if os.path.exists(built):
        return built
    for prefix in _prefixes():
        for place in [os.path.join(prefix, "bin")] if kind != "lib" else _lib_folders(prefix):
            candidate = os.path.join(place, name)
            if os.path.isfile(candidate):
                return candidate
    raise FlowmirError("cannot find %s: install the engine (cmake --install build --prefix PREFIX, or its .deb) and "
                       "put PREFIX/bin on the PATH or set FLOWMIR_PREFIX, set %s, or build the engine in %s"
                       % (name, env, os.path.join(_SOURCE, "build")))


def _prefixes():
    """Installed prefixes looked in after the PATH: FLOWMIR_PREFIX, this environment's, /usr/local, /usr."""
    prefixes = [os.environ.get("FLOWMIR_PREFIX"), sys.prefix, "/usr/local", "/usr"]
    return list(dict.fromkeys(p for p in prefixes if p))


def _lib_folders(prefix):
    """PREFIX/lib, PREFIX/lib64 and PREFIX/lib/ARCH (where Debian's CMake puts libraries under /usr)."""
    lib = os.path.join(prefix, "lib")
    folders = [lib, os.path.join(prefix, "lib64")]
    if os.path.isdir(lib):
        folders += sorted(os.path.join(lib, d) for d in os.listdir(lib) if d.endswith("-linux-gnu"))
    return folders


def same_file(a, b):
    """Whether two paths name one file (through links too); False when either is missing."""
    try:
        return os.path.samefile(a, b)
    except OSError:
        return os.path.realpath(a) == os.path.realpath(b)


def refuse_over_inputs(out, inputs, option="the output"):
    """Raises FlowmirError when out is one of the inputs, also through a link, or a folder."""
    named = ("%s %s" % (option, out)).strip()
    for path in inputs:
        if path is not None and same_file(out, path):
            raise FlowmirError("%s is the input %s: choose another name for what is written" % (named, path))
    if os.path.isdir(out):
        raise FlowmirError("%s is a folder: give a file name" % named)


def check_output(out, inputs=(), force=False, option="--out"):
    """Refuses, before anything is written, an output that is an input of the command, a folder,
    in a folder that does not exist, or (without force) a file that exists."""
    refuse_over_inputs(out, inputs, option)
    named = ("%s %s" % (option, out)).strip()
    folder = os.path.dirname(os.path.abspath(out))
    if not os.path.isdir(folder):
        raise FlowmirError("%s: there is no folder %s; make it first or choose another" % (named, folder))
    if os.path.lexists(out) and not force:
        raise FlowmirError("%s exists: choose another name, or give --force to replace it" % named)


def write_whole(path, text, **open_args):
    """Writes text to a temporary file beside path and renames it over path: the file is whole
    or untouched, and a link at path is replaced rather than written through."""
    folder = os.path.dirname(os.path.abspath(path))
    fd, tmp = tempfile.mkstemp(prefix="." + os.path.basename(path) + ".", suffix=".part", dir=folder)
    try:
        with os.fdopen(fd, "w", newline=open_args.pop("newline", "\n"), **open_args) as f:
            f.write(text)
        os.chmod(tmp, 0o666 & ~_umask())
        os.replace(tmp, path)
    except BaseException:
        os.unlink(tmp)
        raise
    return path


def _umask():
    mask = os.umask(0)
    os.umask(mask)
    return mask
