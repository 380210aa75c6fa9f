// The FMI 2.0 co-simulation functions: one instance steps one run of the project in the unit's
// resources through the engine's own fmi functions.
//
// The unit lives in its importer's process, so a run's failure must not end it: the instance
// gives the engine a finish function that abandons the run's results and unwinds back to the
// fmi2 call, which returns fmi2Error. Every call leaves the importer's floating-point
// environment and SIGFPE handler as it found them.
#include "cosim/fmi2.h"

#include <fcntl.h>
#include <fenv.h>
#include <signal.h>
#include <sys/stat.h>
#include <unistd.h>

#include <algorithm>
#include <cerrno>
#include <cmath>
#include <cstdarg>
#include <cstdio>
#include <cstring>
#include <new>
#include <sstream>
#include <string>
#include <vector>

#include "cosim/fmu.h"
#include "engine/driver.h"
#include "flowmir/fmi.h"
#include "support/error.h"
#include "support/log.h"

namespace {

// Thrown only by fmuFinish to unwind out of the engine. guarded catches it, frees the run and
// marks the instance FAILED; abandonRun catches it when the engine fails while abandoning. status
// carries the engine's finish status but is not read by either catch.
struct FmuFatal {
    int status;
};

// Lifecycle of one instance. fmi2EnterInitializationMode moves INSTANTIATED to INITIALIZING,
// fmi2ExitInitializationMode moves it to STEPPING, and fmi2Terminate moves it to TERMINATED.
// FAILED is set when startRun fails or guarded catches an error. fmi2Reset returns any mode to
// INSTANTIATED.
enum Mode { INSTANTIATED, INITIALIZING, STEPPING, TERMINATED, FAILED };

// The object handed to the importer as its fmi2Component. Every fmi2 function casts it back
// through instance() and works only on its fields.
struct FmuInstance {
    std::string name;
    fmi2CallbackFunctions cb{};
    bool logAll = false;
    std::string resources;
    FmuModel model;
    std::string projectFile;
    std::vector<double> value;  // per variable: the input's value, held once set
    // One flag per variable, 1 once fmi2SetReal has accepted a value. fmi2EnterInitializationMode
    // applies only held inputs, and fmi2DoStep adds mass only for held add rates. fmi2Reset clears
    // every flag.
    std::vector<char> held;
    // Set only through fmi2SetString while INSTANTIATED. Empty means the current folder, "." in
    // writeRunProject.
    std::string outputFolder;
    std::string links;  // a folder of links to the resources, when their own path cannot be named in a project
    // The engine run this instance owns. It is null before initialization and after terminate,
    // reset, abandon or any caught failure. Getters of outputs use it to tell whether there is a
    // run.
    FlowmirState* fms = nullptr;
    Mode mode = INSTANTIATED;
    // Seconds of the last communication point: the project's start until fmi2DoStep advances it by
    // whole steps.
    double time = 0.0;
    // The end set by fmi2SetupExperiment, or the project's end when none is given.
    double stop = 0.0;
    std::string text;  // the string a getter returned, kept until the next call
};

// The instance whose guarded call is running on this thread. The engine calls hear with its own
// state, not with the instance, so hear finds the importer's logger through this.
thread_local FmuInstance* current = nullptr;

// Formats into a 4200-byte buffer; vsnprintf cuts longer messages short. Without an instance or a
// logger, nothing is said.
void say(FmuInstance* c, fmi2Status status, const char* category, const char* format, ...)
{
    if (!c || !c->cb.logger) return;
    char text[4200];
    va_list ap;
    va_start(ap, format);
    vsnprintf(text, sizeof text, format, ap);
    va_end(ap);
    // The importer's logger takes a format: the message goes through "%s".
    c->cb.logger(c->cb.componentEnvironment, c->name.c_str(), status, category, "%s", text);
}

// The engine's messages, to the importer's logger with the matching status.
int hear(FlowmirState*, const char* word, const char* msg, int*)
{
    // A message arriving outside any guarded call has no logger to go to and is dropped.
    FmuInstance* c = current;
    if (!c) return 0;
    // Word and message are joined by one space unless the message already starts with one. For
    // example, "WARNING" and "zone too warm\n" become "WARNING zone too warm" once the trailing
    // newline is trimmed.
    std::string text = std::string(word) + (msg[0] == ' ' ? "" : " ") + msg;
    while (!text.empty() && (text.back() == '\n' || text.back() == ' ')) text.pop_back();
    // Matched on the word's prefix. Anything that is not fatal, an error or a warning reaches the
    // importer only when logAll is on.
    if (!strncmp(word, "FATAL", 5))
        say(c, fmi2Error, "logStatusFatal", "%s", text.c_str());
    else if (!strncmp(word, "ERROR", 5))
        say(c, fmi2Error, "logStatusError", "%s", text.c_str());
    else if (!strncmp(word, "WARNING", 7))
        say(c, fmi2Warning, "logStatusWarning", "%s", text.c_str());
    else if (c->logAll)
        say(c, fmi2OK, "logAll", "%s", text.c_str());
    return 0;
}

// The engine's end of a failed run, inside an importer: abandon the results, close the log,
// and unwind to the fmi2 call.
void fmuFinish(FlowmirState* fms, int status)
{
    // Installed as the engine's finish function by startRun, so it runs in place of the engine
    // ending the process.
    finish_abandon(fms, status);
    if (fms) {
        // The log is shut before the throw because the engine code between here and the catch is
        // skipped by the unwinding.
        fms->logFcn = nullptr;
        closeLogFile(&fms->logFile);
    }
    // Unwinds through the engine's frames to the catch in guarded or in abandonRun.
    throw FmuFatal{status};
}

// Frees the run's memory and state directly, without asking the engine to end the simulation. It
// leaves fms null, so a second call returns at once.
void dropRun(FmuInstance* c)
{
    if (!c->fms) return;
    releaseRunMemory(c->fms);
    flowmirFreeState(c->fms);
    c->fms = nullptr;
}

// A run left behind: abandoned as the co-simulation interface abandons one, its earlier results
// kept and the reason in its log.
void abandonRun(FmuInstance* c, const char* why)
{
    FlowmirState* fms = c->fms;
    if (!fms) return;
    // The engine can fail while abandoning. Its finish function then throws, and the state is
    // freed here instead, so callers such as fmi2FreeInstance and fmi2Reset never see the
    // exception.
    try {
        fmiAbandonSimulation(fms, why);
        // Cleared so no later call reaches the abandoned state.
        c->fms = nullptr;
    } catch (const FmuFatal&) {
        dropRun(c);
    }
}

// The importer's floating-point environment and SIGFPE handler, kept for the length of a call.
// The engine computes in the default environment (round to nearest, no traps), whatever the
// importer uses, and the importer gets its own back, its exception flags included.
struct ImporterEnv {
    fenv_t env;
    struct sigaction fpe;
    // Saves the importer's environment, installs the default one, and reads the SIGFPE handler: a
    // null new action only queries it.
    ImporterEnv()
    {
        fegetenv(&env);
        fesetenv(FE_DFL_ENV);
        sigaction(SIGFPE, nullptr, &fpe);
    }
    // Restores in reverse order. As a destructor it also runs when an exception leaves the scope.
    ~ImporterEnv()
    {
        sigaction(SIGFPE, &fpe, nullptr);
        fesetenv(&env);
    }
};

// Runs body inside the default floating-point environment with current set to c. An engine failure
// (FmuFatal) becomes fmi2Error and exhausting memory becomes fmi2Fatal; both free the run and
// leave the instance FAILED.
template <class Body>
fmi2Status guarded(FmuInstance* c, Body body)
{
    ImporterEnv keep;
    // Saved so that a call made from inside another instance's call, for example from the
    // importer's logger, gives the outer instance back its place.
    FmuInstance* outer = current;
    current = c;
    fmi2Status status;
    try {
        status = body();
    } catch (const FmuFatal&) {
        dropRun(c);
        c->mode = FAILED;
        status = fmi2Error;
    } catch (const std::bad_alloc&) {
        say(c, fmi2Fatal, "logStatusFatal", "out of memory");
        dropRun(c);
        c->mode = FAILED;
        status = fmi2Fatal;
    }
    current = outer;
    return status;
}

FmuInstance* instance(fmi2Component c)
{
    // No check is made: a null component stays null, and each caller tests for it.
    return static_cast<FmuInstance*>(c);
}

// "file:///abs/path", "file:/abs/path", "file://localhost/abs/path" or a plain path.
std::string uriPath(const char* uri)
{
    // A null location becomes the empty path.
    std::string s = uri ? uri : "";
    if (!s.compare(0, 16, "file://localhost")) s = s.substr(16);
    else if (!s.compare(0, 7, "file://")) s = s.substr(7);
    else if (!s.compare(0, 5, "file:")) s = s.substr(5);
    std::string out;
    for (size_t i = 0; i < s.size(); i++) {
        // Decodes %XX escapes: "%20" becomes a space. A '%' without two hex digits after it is
        // kept as it is.
        if (s[i] == '%' && i + 2 < s.size() && isxdigit((unsigned char)s[i + 1]) && isxdigit((unsigned char)s[i + 2])) {
            out += (char)strtol(s.substr(i + 1, 2).c_str(), nullptr, 16);
            i += 2;
        } else {
            out += s[i];
        }
    }
    while (out.size() > 1 && out.back() == '/') out.pop_back();
    return out;
}

bool isInput(const FmuVar& v)
{
    // Causality comes from the kinds table. fmu_model_parse keeps every kind inside that table's
    // range.
    return !strcmp(fmu_kinds[v.kind].causality, "input");
}

const FmuVar* variable(FmuInstance* c, fmi2ValueReference vr)
{
    // Value references are 1-based: vr 1 is vars[0]. A reference of 0, or one past the count,
    // gives null.
    return vr >= 1 && vr <= c->model.vars.size() ? &c->model.vars[vr - 1] : nullptr;
}

// Hands one input to the engine; the engine's refusal (code) comes back as the importer's error.
int apply(FmuInstance* c, const FmuVar& v, double x)
{
    // Returns 0 when the engine accepts the value. Ambient values, control inputs, outdoor-air
    // fractions and path flows are narrowed to float.
    FlowmirState* f = c->fms;
    switch (v.kind) {
    case FV_AMB_T: return fmiSetAmbtTemperature(f, (float)x);
    case FV_AMB_P: return fmiSetAmbtPressure(f, (float)x);
    case FV_AMB_W: return fmiSetAmbtHumRatio(f, (float)x);
    case FV_WIND_SPEED: return fmiSetAmbtWndSpd(f, (float)x);
    case FV_WIND_DIR: return fmiSetAmbtWndDir(f, (float)x);
    case FV_AMB_MF: return fmiSetAmbtMassFraction(f, v.j, x);
    case FV_ZONE_T: return fmiSetZoneTemperature(f, v.i, x);
    case FV_ZONE_W: return fmiSetZoneHumRatio(f, v.i, x);
    // The rate is not handed to the engine here, only checked. Code 2 refuses a NaN, an infinity
    // or a negative rate; fmi2DoStep turns the held rate into mass each step.
    case FV_ZONE_ADD: return std::isfinite(x) && x >= 0.0 ? 0 : 2;  // added step by step
    case FV_JCT_T: return fmiSetJunctionTemperature(f, v.i, x);
    case FV_CTRL_IN: return fmiSetInputControlValue(f, v.i, (float)x);
    case FV_AHS_OA: return fmiSetAHSPercentOA(f, v.i, (float)x);
    case FV_PATH_SUPPLY: return fmiSetSupplyReturnPathFlow(f, v.i, (float)x);
    // -2 for any kind that is not an input.
    default: return -2;
    }
}

int read(FmuInstance* c, const FmuVar& v, double& x)
{
    FlowmirState* f = c->fms;
    double a = 0.0, b = 0.0;
    float g = 0.0f;
    int rc;
    switch (v.kind) {
    case FV_ZONE_P: rc = fmiGetZonePressure(f, v.i, &x); break;
    case FV_ZONE_MF: rc = fmiGetZoneMF(f, v.i, v.j, &x); break;
    // The engine returns both directions at once. The one not asked for goes into a scratch
    // variable.
    case FV_PATH_F0: rc = fmiGetPathFlows(f, v.i, &x, &b); break;
    case FV_PATH_F1: rc = fmiGetPathFlows(f, v.i, &a, &x); break;
    case FV_TERM_F: rc = fmiGetTermFlow(f, v.i, &x); break;
    case FV_LEAK_F: rc = fmiGetLeakFlow(f, v.i, &x); break;
    case FV_CTRL_OUT:
        // The control value comes back as a float and is widened into x.
        rc = fmiGetOutputControlValue(f, v.i, &g);
        x = g;
        break;
    default: rc = -2;
    }
    return rc;
}

// The project as the run reads it: in the output folder under the instance's name, its
// boundary files named by their place in the resources.
bool writeRunProject(FmuInstance* c, std::string& path)
{
    std::string text;
    // Reads the project text from the resources folder.
    if (!fmu_read_file(c->resources + "/" + c->projectFile, text)) {
        say(c, fmi2Error, "logStatusError", "cannot read %s/%s", c->resources.c_str(), c->projectFile.c_str());
        return false;
    }
    std::string where = c->resources;
    // A project names a file by one word of at most 259 characters.
    bool nameable = where.size() < 200 && where.find_first_of(" \t") == std::string::npos;
    // Links are made only when the resources folder cannot be named in the project and there are
    // boundary files to point at. If a link fails, c->links already holds the folder, so
    // fmi2FreeInstance removes what was made.
    if (!nameable && !c->model.inputs.empty()) {
        // mkdtemp fills in the XXXXXX in place and creates the folder.
        char tmpl[] = "/tmp/flowmir-fmu-XXXXXX";
        if (!mkdtemp(tmpl)) {
            say(c, fmi2Error, "logStatusError", "cannot make a folder for the resources' links: %s", strerror(errno));
            return false;
        }
        c->links = tmpl;
        for (const auto& in : c->model.inputs)
            if (symlink((c->resources + "/" + in.second).c_str(), (c->links + "/" + in.second).c_str()) != 0) {
                say(c, fmi2Error, "logStatusError", "cannot link %s: %s", in.second.c_str(), strerror(errno));
                return false;
            }
        where = c->links;
    }
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    for (const auto& f : c->model.inputs) {
        size_t at = (size_t)f.first - 1;
        size_t p = at < lines.size() ? lines[at].find(f.second) : std::string::npos;
        if (p == std::string::npos) {
            say(c, fmi2Error, "logStatusError", "the resources' project does not name %s on line %d", f.second.c_str(),
                f.first);
            return false;
        }
        lines[at].replace(p, f.second.size(), where + "/" + f.second);
    }

    std::string folder = c->outputFolder.empty() ? "." : c->outputFolder;
    struct stat st;
    if (stat(folder.c_str(), &st) != 0 || !S_ISDIR(st.st_mode)) {
        say(c, fmi2Error, "logStatusError", "outputFolder %s is not a folder", folder.c_str());
        return false;
    }
    std::string base;
    // The instance name becomes one file name: '/' and control characters turn into '_', so
    // "room/1" gives "room_1.prj".
    for (char ch : c->name) base += (ch == '/' || (unsigned char)ch < 0x20) ? '_' : ch;
    // A name that is empty or starts with '.' or '-' is prefixed with the model id. For example,
    // ".x" becomes "<id>_.x".
    if (base.empty() || base[0] == '.' || base[0] == '-') base = c->model.id + (base.empty() ? "" : "_" + base);
    path = folder + "/" + base + ".prj";
    // The run's project is ours only while the run reads it; a file of that name is the user's.
    FILE* f = nullptr;
    // O_EXCL fails with EEXIST when the file already exists, so a file the user left there is
    // never overwritten.
    int fd = open(path.c_str(), O_WRONLY | O_CREAT | O_EXCL | O_CLOEXEC, 0644);
    if (fd >= 0) f = fdopen(fd, "w");
    if (!f) {
        say(c, fmi2Error, "logStatusError", "cannot write the run's project %s: %s%s", path.c_str(), strerror(errno),
            errno == EEXIST ? " (a file of yours: choose another outputFolder or instance name)" : "");
        if (fd >= 0) close(fd);
        return false;
    }
    for (const auto& l : lines) fprintf(f, "%s\n", l.c_str());
    // A failed flush or close leaves a partial project, which is removed.
    if (fclose(f) != 0) {
        unlink(path.c_str());
        say(c, fmi2Error, "logStatusError", "cannot write the run's project %s", path.c_str());
        return false;
    }
    return true;
}

fmi2Status startRun(FmuInstance* c)
{
    std::string project;
    if (!writeRunProject(c, project)) return fmi2Error;
    // Each exit below removes the temporary project file, including the path where setup throws.
    FlowmirState* fms = fmiGetNimbalState();
    if (!fms) {
        unlink(project.c_str());
        say(c, fmi2Fatal, "logStatusFatal", "out of memory");
        return fmi2Fatal;
    }
    c->fms = fms;
    // Set before fmiSetupSimulation so that a failure during setup unwinds through fmuFinish
    // instead of ending the importer.
    fms->finishFcn = fmuFinish;
    fmiSetErrorFunction(fms, hear);
    // Wind pressures from the wind speed and direction, as a batch run computes them.
    fmiSetWindPressureMode(fms, 0);
    int rc;
    try {
        rc = fmiSetupSimulation(fms, project.c_str());
    } catch (...) {
        unlink(project.c_str());
        throw;
    }
    unlink(project.c_str());
    if (rc != 0) {
        say(c, fmi2Error, "logStatusError", "the project could not be set up: %s", fms->lastError);
        // The run is ended through the engine, and fms is cleared so guarded and later calls see
        // no run.
        fmiEndSimulation(fms);
        c->fms = nullptr;
        return fmi2Error;
    }
    // The description's step, start date and start time must equal the project's. A mismatch
    // abandons the run, and its log keeps the reason.
    if (fmiGetSimulationTimeStep(fms) != c->model.step || fmiGetSimulationStartDate(fms) != c->model.startDate ||
        fmiGetSimulationStartTime(fms) != c->model.startTime) {
        say(c, fmi2Error, "logStatusError", "the resources' project does not match the FMU's description");
        abandonRun(c, "the resources' project does not match the FMU's description");
        return fmi2Error;
    }
    return fmi2OK;
}

// Logs and returns fmi2Error without changing the mode. With a null instance nothing is logged.
fmi2Status refuse(FmuInstance* c, const char* what)
{
    say(c, fmi2Error, "logStatusError", "%s", what);
    return fmi2Error;
}

}  // namespace

extern "C" {

const char* fmi2GetTypesPlatform(void)
{
    return "default";
}

const char* fmi2GetVersion(void)
{
    return "2.0";
}

fmi2Status fmi2SetDebugLogging(fmi2Component comp, fmi2Boolean loggingOn, size_t nCategories,
                               const fmi2String categories[])
{
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    // Turning logging on with no categories, or listing "logAll", shows every engine message.
    // Other category names are ignored, and loggingOn false turns logAll off.
    c->logAll = loggingOn && nCategories == 0;
    for (size_t i = 0; loggingOn && categories && i < nCategories; i++)
        if (categories[i] && !strcmp(categories[i], "logAll")) c->logAll = true;
    return fmi2OK;
}

fmi2Component fmi2Instantiate(fmi2String instanceName, fmi2Type type, fmi2String guid, fmi2String resourceLocation,
                              const fmi2CallbackFunctions* functions, fmi2Boolean, fmi2Boolean loggingOn)
{
    ImporterEnv keep;
    // A stack instance, so that failures can go to the importer's logger before anything is
    // allocated.
    FmuInstance probe;
    probe.name = instanceName ? instanceName : "";
    // Without callbacks there is no logger, and every message below goes unsaid.
    if (functions) probe.cb = *functions;
    else probe.cb = fmi2CallbackFunctions{};
    if (type != fmi2CoSimulation) {
        say(&probe, fmi2Error, "logStatusError", "this FMU is for co-simulation only");
        return nullptr;
    }
    if (probe.name.empty()) {
        say(&probe, fmi2Error, "logStatusError", "an instance needs a name: its results files are named after it");
        return nullptr;
    }
    probe.resources = uriPath(resourceLocation);
    std::string text;
    // The description file gives the variables, the period, the boundary inputs and the project's
    // file name.
    if (!fmu_read_file(probe.resources + "/flowmir-fmu.txt", text) ||
        !fmu_model_parse(text, probe.model, probe.projectFile)) {
        say(&probe, fmi2Error, "logStatusError", "no FMU description in the resources %s",
            resourceLocation ? resourceLocation : "(none)");
        return nullptr;
    }
    // The GUID must match the description exactly; a null GUID is refused.
    if (!guid || probe.model.guid != guid) {
        say(&probe, fmi2Error, "logStatusError", "GUID %s is not this FMU's %s", guid ? guid : "(none)",
            probe.model.guid.c_str());
        return nullptr;
    }
    // nothrow makes a failed allocation return null to the importer instead of throwing across the
    // C interface.
    auto* c = new (std::nothrow) FmuInstance(std::move(probe));
    if (!c) return nullptr;
    c->logAll = loggingOn;
    c->value.resize(c->model.vars.size());
    c->held.assign(c->model.vars.size(), 0);
    // Every variable starts at its description's start value, with no input held.
    for (size_t i = 0; i < c->model.vars.size(); i++) c->value[i] = c->model.vars[i].start;
    c->time = c->model.startSeconds();
    c->stop = c->model.stopSeconds();
    return c;
}

void fmi2FreeInstance(fmi2Component comp)
{
    FmuInstance* c = instance(comp);
    if (!c) return;
    // A run still going is abandoned with its reason logged. Any failure inside is absorbed by
    // abandonRun or guarded, and the status is not needed.
    guarded(c, [&] {
        abandonRun(c, "the FMU was freed before it was terminated");
        return fmi2OK;
    });
    // Removes each link and then the links folder that writeRunProject made.
    if (!c->links.empty()) {
        for (const auto& in : c->model.inputs) unlink((c->links + "/" + in.second).c_str());
        rmdir(c->links.c_str());
    }
    delete c;
}

fmi2Status fmi2SetupExperiment(fmi2Component comp, fmi2Boolean, fmi2Real, fmi2Real startTime,
                               fmi2Boolean stopTimeDefined, fmi2Real stopTime)
{
    ImporterEnv keep;
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    // Allowed only before initialization; fmi2Reset makes it allowed again.
    if (c->mode != INSTANTIATED) return refuse(c, "fmi2SetupExperiment: only after fmi2Instantiate or fmi2Reset");
    double start = c->model.startSeconds();
    // The start cannot move: it must equal the project's start within 1e-6 s.
    if (std::fabs(startTime - start) > 1e-6) {
        say(c, fmi2Error, "logStatusError",
            "fmi2SetupExperiment: the project starts at %.0f s (day %d, %d s), not at %g s", start, c->model.startDate,
            c->model.startTime, startTime);
        return fmi2Error;
    }
    double end = c->model.stopSeconds();
    // The stop must lie in (start, end]. For example, with start 0 and end 86400, a stop of 3600
    // is kept, while 0 and 90000 are refused.
    if (stopTimeDefined && (stopTime > end + 1e-6 || stopTime <= start)) {
        say(c, fmi2Error, "logStatusError", "fmi2SetupExperiment: the stop time %g s is outside the project's period %.0f to %.0f s",
            stopTime, start, end);
        return fmi2Error;
    }
    c->stop = stopTimeDefined ? stopTime : end;
    return fmi2OK;
}

fmi2Status fmi2EnterInitializationMode(fmi2Component comp)
{
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    // Checked outside guarded, so a refusal leaves the mode as it was.
    if (c->mode != INSTANTIATED) return refuse(c, "fmi2EnterInitializationMode: only once after fmi2Instantiate");
    return guarded(c, [&] {
        // The run starts here, not at instantiation, so outputFolder and inputs set beforehand
        // reach it.
        fmi2Status s = startRun(c);
        if (s != fmi2OK) {
            c->mode = FAILED;
            return s;
        }
        c->mode = INITIALIZING;
        // Inputs set while INSTANTIATED are handed to the new run in variable order. The first
        // refusal returns fmi2Error and leaves the mode INITIALIZING. Zone add rates pass, because
        // apply only checks them.
        for (size_t i = 0; i < c->model.vars.size(); i++) {
            const FmuVar& v = c->model.vars[i];
            if (c->held[i] && isInput(v) && apply(c, v, c->value[i]) != 0) {
                say(c, fmi2Error, "logStatusError", "%s = %g: refused", v.name.c_str(), c->value[i]);
                return fmi2Error;
            }
        }
        return fmi2OK;
    });
}

fmi2Status fmi2ExitInitializationMode(fmi2Component comp)
{
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    if (c->mode != INITIALIZING) return refuse(c, "fmi2ExitInitializationMode: not in initialization mode");
    return guarded(c, [&] {
        bool any = false;
        // Add rates are left out: they act only over time steps, so they do not change the start.
        for (size_t i = 0; i < c->held.size(); i++) any = any || (c->held[i] && c->model.vars[i].kind != FV_ZONE_ADD);
        // Inputs set during initialization apply to the start: its airflows solved again.
        if (any && fmiDoCoSimStep(c->fms, 0) != 0) return refuse(c, "the start could not be solved again");
        c->mode = STEPPING;
        return fmi2OK;
    });
}

fmi2Status fmi2Terminate(fmi2Component comp)
{
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    if (c->mode != STEPPING && c->mode != INITIALIZING) return refuse(c, "fmi2Terminate: nothing to terminate");
    return guarded(c, [&] {
        FlowmirState* f = c->fms;
        // Cleared before ending, so that if the engine fails while ending, guarded's dropRun finds
        // no run to free a second time.
        c->fms = nullptr;
        int rc = fmiEndSimulation(f);
        // The mode becomes TERMINATED even when the engine reports an error.
        c->mode = TERMINATED;
        return rc == 0 ? fmi2OK : fmi2Error;
    });
}

fmi2Status fmi2Reset(fmi2Component comp)
{
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    // Allowed from any mode. outputFolder, logAll and the links folder are kept.
    return guarded(c, [&] {
        abandonRun(c, "the FMU was reset before it was terminated");
        c->mode = INSTANTIATED;
        c->time = c->model.startSeconds();
        c->stop = c->model.stopSeconds();
        c->held.assign(c->model.vars.size(), 0);
        for (size_t i = 0; i < c->model.vars.size(); i++) c->value[i] = c->model.vars[i].start;
        return fmi2OK;
    });
}

fmi2Status fmi2GetReal(fmi2Component comp, const fmi2ValueReference vr[], size_t nvr, fmi2Real value[])
{
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    // Null arrays are refused only when there is something to read.
    if (nvr && (!vr || !value)) return refuse(c, "fmi2GetReal: no value references or no room for the values");
    return guarded(c, [&] {
        for (size_t n = 0; n < nvr; n++) {
            const FmuVar* v = variable(c, vr[n]);
            // outputFolder is the only String variable and cannot be read as Real.
            if (!v || v->kind == FV_OUTPUT_FOLDER) {
                say(c, fmi2Error, "logStatusError", "fmi2GetReal: %u is not a Real variable", vr[n]);
                return fmi2Error;
            }
            // Inputs are answered from the held or start value in any mode, with or without a run.
            if (isInput(*v)) {
                value[n] = c->value[vr[n] - 1];
                continue;
            }
            if (!c->fms) {
                say(c, fmi2Error, "logStatusError", "fmi2GetReal: %s has no value %s", v->name.c_str(),
                    c->mode == INSTANTIATED ? "before initialization mode" : "after the run ended");
                return fmi2Error;
            }
            // Reads stop at the first failure; the entries before it are already filled in.
            if (read(c, *v, value[n]) != 0) {
                say(c, fmi2Error, "logStatusError", "fmi2GetReal: %s could not be read", v->name.c_str());
                return fmi2Error;
            }
        }
        return fmi2OK;
    });
}

fmi2Status fmi2SetReal(fmi2Component comp, const fmi2ValueReference vr[], size_t nvr, const fmi2Real value[])
{
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    if (nvr && (!vr || !value)) return refuse(c, "fmi2SetReal: no value references or no values");
    // Inputs can be set before initialization (held for fmi2EnterInitializationMode), during it,
    // and while stepping.
    if (c->mode == TERMINATED || c->mode == FAILED) return refuse(c, "fmi2SetReal: the run has ended");
    return guarded(c, [&] {
        for (size_t n = 0; n < nvr; n++) {
            const FmuVar* v = variable(c, vr[n]);
            if (!v || !isInput(*v)) {
                say(c, fmi2Error, "logStatusError", "fmi2SetReal: %u is not a Real input (%s)", vr[n],
                    v ? v->name.c_str() : "no such variable");
                return fmi2Error;
            }
            // With a run, the engine judges the value. Without one, only non-finite values are
            // refused, and the engine checks the rest at initialization.
            if (c->fms) {
                int rc = apply(c, *v, value[n]);
                if (rc != 0) {
                    say(c, fmi2Error, "logStatusError", "fmi2SetReal: %s = %g refused by the engine (code %d)",
                        v->name.c_str(), value[n], rc);
                    return fmi2Error;
                }
            } else if (!std::isfinite(value[n])) {
                say(c, fmi2Error, "logStatusError", "fmi2SetReal: %s = %g is not a number", v->name.c_str(), value[n]);
                return fmi2Error;
            }
            // Kept only after acceptance. Entries before a refused one in the same call stay set.
            c->value[vr[n] - 1] = value[n];
            c->held[vr[n] - 1] = 1;
        }
        return fmi2OK;
    });
}

fmi2Status fmi2GetString(fmi2Component comp, const fmi2ValueReference vr[], size_t nvr, fmi2String value[])
{
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    for (size_t n = 0; n < nvr; n++) {
        const FmuVar* v = variable(c, vr[n]);
        if (!v || v->kind != FV_OUTPUT_FOLDER) return refuse(c, "fmi2GetString: not a String variable");
        // The pointer stays good until the next fmi2SetString or fmi2FreeInstance.
        value[n] = c->outputFolder.c_str();
    }
    return fmi2OK;
}

fmi2Status fmi2SetString(fmi2Component comp, const fmi2ValueReference vr[], size_t nvr, const fmi2String value[])
{
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    for (size_t n = 0; n < nvr; n++) {
        const FmuVar* v = variable(c, vr[n]);
        if (!v || v->kind != FV_OUTPUT_FOLDER) return refuse(c, "fmi2SetString: not a String variable");
        // The folder is read when initialization writes the run's project, so it cannot change
        // afterwards. A null string means the current folder.
        if (c->mode != INSTANTIATED) return refuse(c, "fmi2SetString: outputFolder is set before initialization");
        c->outputFolder = value[n] ? value[n] : "";
    }
    return fmi2OK;
}

fmi2Status fmi2GetInteger(fmi2Component comp, const fmi2ValueReference[], size_t nvr, fmi2Integer[])
{
    // An empty request succeeds; any other is refused.
    return nvr == 0 ? fmi2OK : refuse(instance(comp), "fmi2GetInteger: this FMU has no Integer variables");
}

fmi2Status fmi2SetInteger(fmi2Component comp, const fmi2ValueReference[], size_t nvr, const fmi2Integer[])
{
    return nvr == 0 ? fmi2OK : refuse(instance(comp), "fmi2SetInteger: this FMU has no Integer variables");
}

fmi2Status fmi2GetBoolean(fmi2Component comp, const fmi2ValueReference[], size_t nvr, fmi2Boolean[])
{
    return nvr == 0 ? fmi2OK : refuse(instance(comp), "fmi2GetBoolean: this FMU has no Boolean variables");
}

fmi2Status fmi2SetBoolean(fmi2Component comp, const fmi2ValueReference[], size_t nvr, const fmi2Boolean[])
{
    return nvr == 0 ? fmi2OK : refuse(instance(comp), "fmi2SetBoolean: this FMU has no Boolean variables");
}

fmi2Status fmi2DoStep(fmi2Component comp, fmi2Real t, fmi2Real h, fmi2Boolean)
{
    ImporterEnv keep;
    FmuInstance* c = instance(comp);
    if (!c) return fmi2Error;
    if (c->mode != STEPPING) return refuse(c, "fmi2DoStep: only after fmi2ExitInitializationMode and before the end");
    // t must be the current time, within 1e-6 relative to t and at least 1e-6 s. For example, at
    // 3600 s a t of 3600.000001 is accepted.
    if (std::fabs(t - c->time) > 1e-6 * std::max(1.0, std::fabs(t))) {
        say(c, fmi2Error, "logStatusError", "fmi2DoStep: the FMU is at %.0f s, not at %g s", c->time, t);
        return fmi2Error;
    }
    // With a 300 s project step, h = 900 gives 3 engine steps, while h = 450 gives 1.5 and is
    // refused.
    double steps = h / c->model.step;
    long n = std::lround(steps);
    // !(h > 0.0) also refuses NaN, which fails every comparison.
    if (!(h > 0.0) || n < 1 || std::fabs(steps - n) > 1e-9 * std::max(1.0, steps)) {
        say(c, fmi2Error, "logStatusError",
            "fmi2DoStep: a communication step of %g s is not a whole multiple of the project's time step, %d s", h,
            c->model.step);
        return fmi2Error;
    }
    // A step that ends past the stop time is refused before anything runs.
    if (c->time + h > c->stop + 1e-6) {
        say(c, fmi2Error, "logStatusError", "fmi2DoStep: %g s + %g s goes past the stop time, %.0f s", t, h, c->stop);
        return fmi2Error;
    }
    return guarded(c, [&] {
        for (long k = 0; k < n; k++) {
            // Mass added at a rate: each engine step takes its share.
            for (size_t i = 0; i < c->model.vars.size(); i++) {
                const FmuVar& v = c->model.vars[i];
                // Each engine step adds rate times step as mass. For example, 1e-6 kg/s over a 300
                // s step adds 3e-4 kg. Rates of zero are skipped.
                if (v.kind == FV_ZONE_ADD && c->held[i] && c->value[i] > 0.0)
                    fmiSetZoneAddMass(c->fms, v.i, v.j, c->value[i] * c->model.step);
            }
            if (fmiDoCoSimStep(c->fms, 1) != 0) return refuse(c, "fmi2DoStep: the engine could not step");
        }
        // The time advances only when every engine step has succeeded.
        c->time = t + h;
        return fmi2OK;
    });
}

fmi2Status fmi2CancelStep(fmi2Component comp)
{
    // fmi2DoStep returns only when all its steps are done, so there is never a step to cancel.
    return refuse(instance(comp), "fmi2CancelStep: steps are never asynchronous here");
}

fmi2Status fmi2GetStatus(fmi2Component comp, const fmi2StatusKind kind, fmi2Status* value)
{
    FmuInstance* c = instance(comp);
    if (!c || !value) return fmi2Error;
    if (kind != fmi2DoStepStatus) return refuse(c, "fmi2GetStatus: only fmi2DoStepStatus is kept");
    *value = c->mode == FAILED ? fmi2Error : fmi2OK;
    return fmi2OK;
}

fmi2Status fmi2GetRealStatus(fmi2Component comp, const fmi2StatusKind kind, fmi2Real* value)
{
    FmuInstance* c = instance(comp);
    if (!c || !value) return fmi2Error;
    if (kind != fmi2LastSuccessfulTime) return refuse(c, "fmi2GetRealStatus: only fmi2LastSuccessfulTime is kept");
    *value = c->time;
    return fmi2OK;
}

fmi2Status fmi2GetIntegerStatus(fmi2Component comp, const fmi2StatusKind, fmi2Integer*)
{
    return refuse(instance(comp), "fmi2GetIntegerStatus: no integer status is kept");
}

fmi2Status fmi2GetBooleanStatus(fmi2Component comp, const fmi2StatusKind kind, fmi2Boolean* value)
{
    ImporterEnv keep;
    FmuInstance* c = instance(comp);
    if (!c || !value) return fmi2Error;
    if (kind != fmi2Terminated) return refuse(c, "fmi2GetBooleanStatus: only fmi2Terminated is kept");
    *value = c->time >= c->stop - 1e-6 ? fmi2True : fmi2False;
    return fmi2OK;
}

fmi2Status fmi2GetStringStatus(fmi2Component comp, const fmi2StatusKind, fmi2String*)
{
    return refuse(instance(comp), "fmi2GetStringStatus: no string status is kept");
}

fmi2Status fmi2GetFMUstate(fmi2Component comp, fmi2FMUstate*)
{
    // The state functions below each refuse and return fmi2Error.
    return refuse(instance(comp), "fmi2GetFMUstate: the FMU's state cannot be saved (canGetAndSetFMUstate is false)");
}

fmi2Status fmi2SetFMUstate(fmi2Component comp, fmi2FMUstate)
{
    return refuse(instance(comp), "fmi2SetFMUstate: the FMU's state cannot be restored (canGetAndSetFMUstate is false)");
}

fmi2Status fmi2FreeFMUstate(fmi2Component comp, fmi2FMUstate*)
{
    return refuse(instance(comp), "fmi2FreeFMUstate: the FMU's state is never saved");
}

fmi2Status fmi2SerializedFMUstateSize(fmi2Component comp, fmi2FMUstate, size_t*)
{
    return refuse(instance(comp), "fmi2SerializedFMUstateSize: the FMU's state cannot be serialized");
}

fmi2Status fmi2SerializeFMUstate(fmi2Component comp, fmi2FMUstate, fmi2Byte[], size_t)
{
    return refuse(instance(comp), "fmi2SerializeFMUstate: the FMU's state cannot be serialized");
}

fmi2Status fmi2DeSerializeFMUstate(fmi2Component comp, const fmi2Byte[], size_t, fmi2FMUstate*)
{
    return refuse(instance(comp), "fmi2DeSerializeFMUstate: the FMU's state cannot be serialized");
}

fmi2Status fmi2GetDirectionalDerivative(fmi2Component comp, const fmi2ValueReference[], size_t,
                                        const fmi2ValueReference[], size_t, const fmi2Real[], fmi2Real[])
{
    return refuse(instance(comp), "fmi2GetDirectionalDerivative: not provided (providesDirectionalDerivative is false)");
}

fmi2Status fmi2SetRealInputDerivatives(fmi2Component comp, const fmi2ValueReference[], size_t, const fmi2Integer[],
                                       const fmi2Real[])
{
    return refuse(instance(comp), "fmi2SetRealInputDerivatives: inputs are held over a step, not interpolated");
}

fmi2Status fmi2GetRealOutputDerivatives(fmi2Component comp, const fmi2ValueReference[], size_t, const fmi2Integer[],
                                        fmi2Real[])
{
    return refuse(instance(comp), "fmi2GetRealOutputDerivatives: output derivatives are not provided");
}

}  // extern "C"
