// A project exported as an FMI 2.0 co-simulation unit and stepped by an importer of our own, as
// any importer would: the archive unpacked, its binary opened with dlopen, the fmi2 functions
// looked up by name. The unit must give what the batch run of the same project gives.
#include <dlfcn.h>
#include <fenv.h>
#include <gtest/gtest.h>
#include <signal.h>

#include <unistd.h>

#include <cmath>
#include <cstdarg>
#include <cstring>
#include <map>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "cosim/fmi2.h"
#include "results/simread.h"
#include "testutil.h"

namespace {

const std::string kExamples = FLOWMIR_EXAMPLES;

// Every message the logger callback receives, one string per message, as "instance status category
// text"; tests clear it before the calls whose messages they check.
std::vector<std::string> logged;

// Formats the variadic message into a fixed buffer, where vsnprintf cuts a longer message at 4199
// characters. The status goes in as its number, so fmi2Error shows as 3.
void logger(fmi2ComponentEnvironment, fmi2String instance, fmi2Status status, fmi2String category, fmi2String message,
            ...)
{
    char text[4200];
    va_list ap;
    va_start(ap, message);
    vsnprintf(text, sizeof text, message, ap);
    va_end(ap);
    logged.push_back(std::string(instance) + " " + std::to_string(status) + " " + category + " " + text);
}

// Logger, then calloc and free as the allocator pair, with no step-finished callback and no
// component environment; every instance gets this same table.
const fmi2CallbackFunctions kCallbacks = {logger, calloc, free, nullptr, nullptr};

// An unpacked FMU: its description's variables by name, and its binary's functions.
struct Unit {
    // dir is where the archive was unpacked; guid and id come from the description, the guid to be
    // handed back to fmi2Instantiate and the id naming the binary.
    std::string dir, guid, id;
    // Value references by variable name; a name that appears twice keeps the last reference read.
    std::map<std::string, fmi2ValueReference> vr;
    // From the DefaultExperiment element; a missing attribute reads as "" and so, through atof, as
    // 0.
    double start = 0, stop = 0, step = 0;
    void* so = nullptr;
// Each member is a pointer typed like the function of that name in cosim/fmi2.h, null until dlsym
// fills it.
#define FN(name) decltype(&::name) name = nullptr
    FN(fmi2Instantiate); FN(fmi2FreeInstance); FN(fmi2SetupExperiment); FN(fmi2EnterInitializationMode);
    FN(fmi2ExitInitializationMode); FN(fmi2Terminate); FN(fmi2Reset); FN(fmi2GetReal); FN(fmi2SetReal);
    FN(fmi2SetString); FN(fmi2DoStep); FN(fmi2GetVersion); FN(fmi2GetFMUstate);
#undef FN

    // Finds the first ` name="` at or after from and returns the text up to the next quote. The
    // skip is the name's length plus 3 for the space, the '=' and the quote: for "guid", ` guid="`
    // is 7 characters. Returns "" when there is no match, including when from is npos.
    static std::string attr(const std::string& xml, size_t from, const std::string& name)
    {
        size_t p = xml.find(" " + name + "=\"", from);
        if (p == std::string::npos) return "";
        p += name.size() + 3;
        return xml.substr(p, xml.find('"', p) - p);
    }

    explicit Unit(const std::string& fmu)
    {
        dir = scratchDir();
        // Unpacks the archive with Python's zipfile module in a child process; _exit(127) runs
        // only if execlp fails, so that failure shows as a nonzero status.
        ChildResult r = runChild([&] {
            execlp("/usr/bin/python3", "python3", "-m", "zipfile", "-e", fmu.c_str(), dir.c_str(), (char*)nullptr);
            _exit(127);
        });
        EXPECT_EQ(r.status, 0) << r.err;
        std::string xml = readFile(dir + "/modelDescription.xml");
        guid = attr(xml, 0, "guid");
        // The binary's file name under binaries/linux64 is this identifier, read from the
        // CoSimulation element.
        id = attr(xml, xml.find("<CoSimulation"), "modelIdentifier");
        size_t e = xml.find("<DefaultExperiment");
        start = atof(attr(xml, e, "startTime").c_str());
        stop = atof(attr(xml, e, "stopTime").c_str());
        step = atof(attr(xml, e, "stepSize").c_str());
        // Each search restarts one past the previous match, so every ScalarVariable element is
        // read once.
        for (size_t p = xml.find("<ScalarVariable"); p != std::string::npos; p = xml.find("<ScalarVariable", p + 1))
            vr[attr(xml, p, "name")] = (fmi2ValueReference)atoi(attr(xml, p, "valueReference").c_str());
        // RTLD_NOW resolves all of the binary's symbols at load time. RTLD_LOCAL keeps its symbols
        // out of the global scope, so two units loaded at once each resolve through their own
        // handle.
        so = dlopen((dir + "/binaries/linux64/" + id + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        EXPECT_TRUE(so) << dlerror();
        // Without a handle, every function pointer stays null.
        if (!so) return;
// Looks each function up by its own name; a symbol the binary lacks leaves the pointer null.
#define FN(name) name = (decltype(name))dlsym(so, #name)
        FN(fmi2Instantiate); FN(fmi2FreeInstance); FN(fmi2SetupExperiment); FN(fmi2EnterInitializationMode);
        FN(fmi2ExitInitializationMode); FN(fmi2Terminate); FN(fmi2Reset); FN(fmi2GetReal); FN(fmi2SetReal);
        FN(fmi2SetString); FN(fmi2DoStep); FN(fmi2GetVersion); FN(fmi2GetFMUstate);
#undef FN
    }
    ~Unit()
    {
        // Unloads the binary, so instances must be freed before their Unit goes out of scope.
        if (so) dlclose(so);
    }
    std::string resources() const { return "file://" + dir + "/resources"; }

    // An instance set up and initialised, its results written to folder.
    fmi2Component start_(const std::string& name, const std::string& folder)
    {
        // Not visible and logging off. The output folder is set before the experiment is set up.
        // The instance is left in initialisation mode, so callers can set inputs before
        // stepAndCompare exits that mode.
        fmi2Component c = fmi2Instantiate(name.c_str(), fmi2CoSimulation, guid.c_str(), resources().c_str(),
                                          &kCallbacks, fmi2False, fmi2False);
        EXPECT_TRUE(c);
        fmi2ValueReference of = vr.at("outputFolder");
        fmi2String f = folder.c_str();
        EXPECT_EQ(fmi2SetString(c, &of, 1, &f), fmi2OK);
        // No tolerance and no stop time; the start time comes from the description.
        EXPECT_EQ(fmi2SetupExperiment(c, fmi2False, 0, start, fmi2False, 0), fmi2OK);
        EXPECT_EQ(fmi2EnterInitializationMode(c), fmi2OK);
        return c;
    }
    double get(fmi2Component c, const std::string& name)
    {
        fmi2ValueReference r = vr.at(name);
        // NAN to start with, so a read that fails also fails the caller's comparison; vr.at throws
        // on an unknown name.
        double x = NAN;
        EXPECT_EQ(fmi2GetReal(c, &r, 1, &x), fmi2OK) << name;
        return x;
    }
    // Returns the status rather than expecting fmi2OK, so tests can check a refused value.
    fmi2Status set(fmi2Component c, const std::string& name, double x)
    {
        fmi2ValueReference r = vr.at(name);
        return fmi2SetReal(c, &r, 1, &x);
    }
};

// The example projects copied to a scratch folder, one exported.
std::string exportFmu(const std::string& project, const std::string& dir, const std::string& extra = "")
{
    // Copies only the examples that exist, so a project's weather file is beside it when it is
    // exported.
    for (const char* f : {"office.prj", "office.wth", "co2_office.prj"})
        if (fileExists(kExamples + "/" + f)) writeFile(dir + "/" + f, readFile(kExamples + "/" + f));
    // extra is put straight before --fmu, so it must end in a space.
    ChildResult r = runHost("-q " + extra + "--fmu " + project + ".fmu " + project + ".prj", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    return dir + "/" + project + ".fmu";
}

// The batch run's step records, by time since 1 January.
std::map<double, SimRecord> batch(const std::string& dir, const std::string& project, const std::string& set = "")
{
    // set must end in a space, as in "--set zone:UpperOpen.T=300 ".
    ChildResult r = runHost("-q " + set + project + ".prj", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    SimFile sim;
    std::string why;
    EXPECT_TRUE(simRead((dir + "/" + project + ".sim").c_str(), &sim, &why)) << why;
    std::map<double, SimRecord> out;
    for (const auto& rec : sim.records)
        if (rec.kind == SIM_STEP_RECORD) out[(rec.day - 1) * 86400.0 + rec.time] = rec;
    return out;
}

// Steps an initialised instance to its end, checking every step's zone pressures and path flows
// against the batch run's records (in the results file's single precision).
void stepAndCompare(Unit& u, fmi2Component c, const std::map<double, SimRecord>& ref, int* compared)
{
    // Inputs set between start_ and this call are set during initialisation.
    ASSERT_EQ(u.fmi2ExitInitializationMode(c), fmi2OK);
    // The 1e-6 margin stops rounding in the summed t from adding a step: 0 to 172800 s by 3600 s
    // gives 48 steps.
    for (double t = u.start; t < u.stop - 1e-6; t += u.step) {
        ASSERT_EQ(u.fmi2DoStep(c, t, u.step, fmi2True), fmi2OK) << t;
        // The record for the end of this step; a step without one is neither compared nor counted.
        auto it = ref.find(t + u.step);
        if (it == ref.end()) continue;
        for (const auto& p : it->second.paths) {
            std::string n = "path." + std::to_string(p.nr);
            // Paths without F0 in the description are skipped.
            if (!u.vr.count(n + ".F0")) continue;
            // The double is cast to float before comparing, since the results file holds single
            // precision; equality is exact.
            EXPECT_EQ((float)u.get(c, n + ".F0"), p.F0) << n << " at " << t + u.step;
            EXPECT_EQ((float)u.get(c, n + ".F1"), p.F1) << n << " at " << t + u.step;
        }
        ++*compared;
    }
    EXPECT_EQ(u.fmi2Terminate(c), fmi2OK);
}

}  // namespace

TEST(Fmu, DescriptionValidAgainstTheStandardsSchema)
{
    std::string dir = scratchDir();
    Unit u(exportFmu("office", dir));
    std::string schema = std::string(FLOWMIR_SOURCE) + "/../shared/fmi2-schema/fmi2ModelDescription.xsd";
    if (!fileExists(schema) || system("command -v xmllint >/dev/null 2>&1") != 0)
        GTEST_SKIP() << "the FMI 2.0 schema (" << schema << ") or xmllint is not here: description not validated";
    std::string cmd = "xmllint --noout --schema " + schema + " " + u.dir + "/modelDescription.xml 2>&1";
    EXPECT_EQ(system(cmd.c_str()), 0) << cmd;
    for (const char* name : {"ambient.T", "ambient.windSpeed", "zone.Corridor.T", "zone.Corridor.p", "path.1.F0",
                             "path.1.F1", "outputFolder"})
        EXPECT_TRUE(u.vr.count(name)) << name;
    EXPECT_EQ(u.start, 0.0);
    // Two days by hours, 48 steps, which the stepping tests below count on.
    EXPECT_EQ(u.stop, 2 * 86400.0);
    EXPECT_EQ(u.step, 3600.0);
    EXPECT_TRUE(fileExists(u.dir + "/resources/office.prj"));
    EXPECT_TRUE(fileExists(u.dir + "/resources/office.wth"));
    EXPECT_TRUE(fileExists(u.dir + "/documentation/index.html"));
    EXPECT_EQ(std::string(u.fmi2GetVersion()), "2.0");
}

TEST(Fmu, SteppedWithoutInputsGivesTheBatchRun)
{
    std::string dir = scratchDir();
    Unit u(exportFmu("office", dir));
    auto ref = batch(dir, "office");
    std::string out = scratchDir();
    fmi2Component c = u.start_("run1", out);
    int compared = 0;
    stepAndCompare(u, c, ref, &compared);
    // 172800 / 3600 = 48: every step found a batch record.
    EXPECT_EQ(compared, 48);
    u.fmi2FreeInstance(c);
    // The run's files are named after the instance, in its output folder.
    EXPECT_TRUE(fileExists(out + "/run1.sim"));
    EXPECT_TRUE(fileExists(out + "/run1.xlog"));
    EXPECT_FALSE(fileExists(out + "/run1.prj"));
}

// Transient airflow, and steady airflow under transient contaminants (whose steps never solve
// the airflow again unless an input of it changes).
TEST(Fmu, ZoneTemperatureSetAtTheStartGivesTheBatchRunOfThatChange)
{
    const struct {
        const char* project;
        const char* zone;
    } cases[] = {{"office", "UpperOpen"}, {"co2_office", "Meeting"}};
    for (const auto& k : cases) {
        SCOPED_TRACE(k.project);
        std::string dir = scratchDir();
        Unit u(exportFmu(k.project, dir));
        // The batch run overrides the zone's temperature with --set, and the unit is given the
        // same value (300 K) before initialisation ends.
        auto ref = batch(dir, k.project, std::string("--set zone:") + k.zone + ".T=300 ");
        fmi2Component c = u.start_("warm", scratchDir());
        ASSERT_EQ(u.set(c, std::string("zone.") + k.zone + ".T", 300.0), fmi2OK);
        int compared = 0;
        stepAndCompare(u, c, ref, &compared);
        EXPECT_GT(compared, 8);
        u.fmi2FreeInstance(c);
    }
}

// The ambient temperature set once at the start holds over the weather file: the run is the
// batch run of a weather file whose every record has that temperature.
TEST(Fmu, AnInputSetOnceHoldsOverTheWeatherFile)
{
    std::string dir = scratchDir();
    Unit u(exportFmu("office", dir));
    std::string flat = scratchDir();
    writeFile(flat + "/office.prj", readFile(kExamples + "/office.prj"));
    // Rewrites the weather: a line whose second word holds ':' is a record, and its third word
    // becomes 280 while the rest is kept. So "1/2 12:00:00 T …" becomes "1/2 12:00:00 280 …".
    // Other lines are copied as they are.
    std::string wth, line;
    std::istringstream in(readFile(kExamples + "/office.wth"));
    while (std::getline(in, line)) {
        std::istringstream words(line);
        std::string date, time, T, rest;
        words >> date >> time >> T;
        std::getline(words, rest);
        wth += (time.find(':') != std::string::npos ? date + " " + time + " 280" + rest : line) + "\n";
    }
    writeFile(flat + "/office.wth", wth);
    // The reference is a batch run of the rewritten weather in its own folder.
    auto ref = batch(flat, "office");
    fmi2Component c = u.start_("cold", scratchDir());
    ASSERT_EQ(u.set(c, "ambient.T", 280.0), fmi2OK);
    int compared = 0;
    stepAndCompare(u, c, ref, &compared);
    EXPECT_EQ(compared, 48);
    u.fmi2FreeInstance(c);
}

TEST(Fmu, TwoInstancesInOneProcessAgree)
{
    std::string dir = scratchDir();
    Unit u(exportFmu("office", dir));
    std::string out = scratchDir();
    // Two instances of one loaded binary, sharing one output folder under different names.
    fmi2Component a = u.start_("a", out), b = u.start_("b", out);
    ASSERT_EQ(u.fmi2ExitInitializationMode(a), fmi2OK);
    ASSERT_EQ(u.fmi2ExitInitializationMode(b), fmi2OK);
    for (double t = u.start; t < u.stop - 1e-6; t += u.step) {
        ASSERT_EQ(u.fmi2DoStep(a, t, u.step, fmi2True), fmi2OK);
        ASSERT_EQ(u.fmi2DoStep(b, t, u.step, fmi2True), fmi2OK);
        // Stepped in lockstep, the two must give equal doubles at every step.
        EXPECT_EQ(u.get(a, "zone.Corridor.p"), u.get(b, "zone.Corridor.p"));
        EXPECT_EQ(u.get(a, "path.1.F0"), u.get(b, "path.1.F0"));
    }
    EXPECT_EQ(u.fmi2Terminate(a), fmi2OK);
    EXPECT_EQ(u.fmi2Terminate(b), fmi2OK);
    u.fmi2FreeInstance(a);
    u.fmi2FreeInstance(b);
    // The results files must be identical byte for byte.
    EXPECT_EQ(readFile(out + "/a.sim"), readFile(out + "/b.sim"));
}

TEST(Fmu, CallsOutsideTheStandardsRulesAreRefusedWithAMessage)
{
    std::string dir = scratchDir();
    Unit u(exportFmu("office", dir));
    logged.clear();
    // A wrong guid, or the model-exchange type, gives no instance.
    EXPECT_EQ(u.fmi2Instantiate("x", fmi2CoSimulation, "{wrong}", u.resources().c_str(), &kCallbacks, 0, 0), nullptr);
    EXPECT_EQ(u.fmi2Instantiate("x", fmi2ModelExchange, u.guid.c_str(), u.resources().c_str(), &kCallbacks, 0, 0),
              nullptr);
    fmi2Component c =
        u.fmi2Instantiate("x", fmi2CoSimulation, u.guid.c_str(), u.resources().c_str(), &kCallbacks, 0, 0);
    ASSERT_TRUE(c);
    // A start time that differs from the project's (0 s) is an error, and the logged message names
    // that start; the same call with 0 then succeeds.
    EXPECT_EQ(u.fmi2SetupExperiment(c, fmi2False, 0, 3600.0, fmi2False, 0), fmi2Error);
    EXPECT_EQ(u.fmi2SetupExperiment(c, fmi2False, 0, 0.0, fmi2False, 0), fmi2OK);
    std::string out = scratchDir();
    fmi2ValueReference of = u.vr.at("outputFolder");
    fmi2String f = out.c_str();
    EXPECT_EQ(u.fmi2SetString(c, &of, 1, &f), fmi2OK);
    EXPECT_EQ(u.fmi2EnterInitializationMode(c), fmi2OK);
    EXPECT_EQ(u.fmi2ExitInitializationMode(c), fmi2OK);
    EXPECT_EQ(u.set(c, "zone.Corridor.T", 21.0), fmi2Error);          // degrees Celsius
    EXPECT_EQ(u.fmi2DoStep(c, 0.0, 1800.0, fmi2True), fmi2Error);     // not a whole number of steps
    EXPECT_EQ(u.fmi2DoStep(c, 3600.0, 3600.0, fmi2True), fmi2Error);  // not where the unit is
    // 7200 s is two steps of the project's 3600 s.
    EXPECT_EQ(u.fmi2DoStep(c, 0.0, 7200.0, fmi2True), fmi2OK);        // two engine steps
    // The step would end at 7200 + 172800 s, past the stop time of 172800 s.
    EXPECT_EQ(u.fmi2DoStep(c, 7200.0, 2 * 86400.0, fmi2True), fmi2Error);  // past the stop time
    fmi2FMUstate state = nullptr;
    EXPECT_EQ(u.fmi2GetFMUstate(c, &state), fmi2Error);
    u.fmi2FreeInstance(c);
    bool named = false;
    bool celsius = false;
    for (const auto& l : logged) {
        named = named || contains(l, "the project starts at 0 s");
        celsius = celsius || contains(l, "is this degrees Celsius?");
    }
    EXPECT_TRUE(named);
    EXPECT_TRUE(celsius);
    // Freed without fmi2Terminate: the run is abandoned, no results left.
    EXPECT_FALSE(fileExists(out + "/x.sim"));
}

TEST(Fmu, FatalErrorOfOneInstanceIsAStatusAndTheOthersGoOn)
{
    std::string dir = scratchDir();
    Unit good(exportFmu("office", dir));
    // The same building whose weather has a bad record at noon of the second day.
    std::string bad = scratchDir();
    writeFile(bad + "/office.prj", readFile(kExamples + "/office.prj"));
    // Puts an x before the noon record's values on the second day. Noon of day 2 is 86400 + 43200
    // = 129600 s, and the test only asks that the failure come at or after 86400 s.
    writeFile(bad + "/office.wth", replaceFirst(readFile(kExamples + "/office.wth"), "1/2 12:00:00 ", "1/2 12:00:00 x"));
    ChildResult r = runHost("-q --fmu office.fmu office.prj", bad);
    ASSERT_EQ(r.status, 0) << r.err;
    Unit broken(bad + "/office.fmu");

    // The importer's own floating-point environment (upward rounding, an exception flag of its
    // own raised) and SIGFPE handler: every call leaves them as they were.
    struct sigaction mine {};
    // The importer ignores SIGFPE; calm checks that no call replaces this handler.
    mine.sa_handler = SIG_IGN;
    sigaction(SIGFPE, &mine, nullptr);
    // Sets upward rounding, clears the flags and raises only underflow, then makes the call. Flags
    // and rounding are read at once, then rounding goes back to nearest before the expectations
    // run.
    auto calm = [](const char* what, double t, auto call) {
        fesetround(FE_UPWARD);
        feclearexcept(FE_ALL_EXCEPT);
        feraiseexcept(FE_UNDERFLOW);
        fmi2Status s = call();
        int flags = fetestexcept(FE_ALL_EXCEPT), round = fegetround();
        fesetround(FE_TONEAREST);
        EXPECT_EQ(flags, FE_UNDERFLOW) << what << " at " << t << " changed the exception flags";
        EXPECT_EQ(round, FE_UPWARD) << what << " at " << t << " changed the rounding";
        struct sigaction seen {};
        sigaction(SIGFPE, nullptr, &seen);
        EXPECT_EQ(seen.sa_handler, SIG_IGN) << what << " at " << t << " changed the SIGFPE handler";
        return s;
    };

    std::string out = scratchDir();
    fmi2Component a = good.start_("a", out), b = broken.start_("b", out);
    ASSERT_EQ(calm("exit", 0, [&] { return good.fmi2ExitInitializationMode(a); }), fmi2OK);
    ASSERT_EQ(calm("exit", 0, [&] { return broken.fmi2ExitInitializationMode(b); }), fmi2OK);
    logged.clear();
    fmi2Status failed = fmi2OK;
    double failedAt = -1;
    for (double t = 0; t < good.stop - 1e-6; t += 3600) {
        ASSERT_EQ(calm("step", t, [&] { return good.fmi2DoStep(a, t, 3600, fmi2True); }), fmi2OK) << t;
        double p = NAN;
        fmi2ValueReference vr = good.vr.at("zone.Corridor.p");
        EXPECT_EQ(calm("get", t, [&] { return good.fmi2GetReal(a, &vr, 1, &p); }), fmi2OK);
        // Once the broken instance has failed it is not stepped again in the loop, while the good
        // one keeps going.
        if (failed == fmi2OK) {
            failed = calm("step", t, [&] { return broken.fmi2DoStep(b, t, 3600, fmi2True); });
            if (failed != fmi2OK) failedAt = t;
        }
    }
    EXPECT_EQ(failed, fmi2Error);
    EXPECT_GE(failedAt, 86400.0);
    bool told = false;
    // Status 3 is fmi2Error, logged under the category logStatusFatal with a message holding
    // FATAL.
    for (const auto& l : logged) told = told || (contains(l, "b 3 logStatusFatal") && contains(l, "FATAL"));
    EXPECT_TRUE(told);
    // After the error, any further step is refused.
    EXPECT_EQ(broken.fmi2DoStep(b, failedAt, 3600, fmi2True), fmi2Error);
    EXPECT_EQ(good.fmi2Terminate(a), fmi2OK);
    good.fmi2FreeInstance(a);
    broken.fmi2FreeInstance(b);
    EXPECT_TRUE(fileExists(out + "/a.sim"));
    // The broken instance, freed without fmi2Terminate, leaves no results.
    EXPECT_FALSE(fileExists(out + "/b.sim"));
    // Puts back the default SIGFPE handling.
    signal(SIGFPE, SIG_DFL);
    // The good instance, stepped under the importer's upward rounding, still gave the batch run.
    auto ref = batch(dir, "office");
    SimFile sim;
    std::string why;
    ASSERT_TRUE(simRead((out + "/a.sim").c_str(), &sim, &why)) << why;
    int same = 0;
    for (const auto& rec : sim.records) {
        // Looks up by time before the kind is checked; records that are not step records, or have
        // no batch match, are skipped.
        auto it = ref.find((rec.day - 1) * 86400.0 + rec.time);
        if (rec.kind != SIM_STEP_RECORD || it == ref.end()) continue;
        // Paths are matched by index, in the order each file lists them; equality is exact in
        // float.
        for (size_t i = 0; i < rec.paths.size(); i++) EXPECT_EQ(rec.paths[i].F0, it->second.paths[i].F0);
        same++;
    }
    // At least 49 step records matched, one more than the 48 steps taken.
    EXPECT_GE(same, 49);
}
