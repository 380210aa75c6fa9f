// The office example stepped through its FMU, every input set and every output read at every
// step, beside the batch run of the same project: processor time of one whole run each (set-up,
// 48 hourly steps, results files written). The FMU's may be at most 1.2 times the batch run's.
#include <benchmark/benchmark.h>
#include <dlfcn.h>
#include <unistd.h>

#include <cstdarg>
#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "building_gen.h"
#include "cosim/fmi2.h"
#include "flowmir/flowmir.h"

namespace
{

// Reads the whole file in binary mode into a string; a file that cannot be opened gives an empty
// string rather than an error.
std::string slurp(const std::string& path)
{
    std::ifstream in(path, std::ios::binary);
    std::ostringstream s;
    s << in.rdbuf();
    return s.str();
}

void copy(const std::string& from, const std::string& to)
{
    std::ofstream(to, std::ios::binary) << slurp(from);
}

// Quiet, unless FMU_BENCH_DEBUG asks for the errors.
void quietLogger(fmi2ComponentEnvironment, fmi2String, fmi2Status status, fmi2String, fmi2String message, ...)
{
    // Prints nothing unless FMU_BENCH_DEBUG is set, and then only messages whose status ranks
    // above fmi2Warning, so logging does not add to the measured time of a normal run.
    if (!getenv("FMU_BENCH_DEBUG") || status <= fmi2Warning) return;
    va_list ap;
    va_start(ap, message);
    vfprintf(stderr, message, ap);
    va_end(ap);
    fputc('\n', stderr);
}
// The FMU allocates through calloc and free; there is no step-finished callback and no component
// environment.
const fmi2CallbackFunctions kCallbacks = {quietLogger, calloc, free, nullptr, nullptr};

// Holds one exported and unpacked copy of the office example: its GUID, model identifier, input
// and output value references, the inputs' start values and the FMI entry points loaded from the
// shared library.
struct Office {
    std::string dir, unit, guid, id;
    std::vector<fmi2ValueReference> inputs, outputs;
    std::vector<double> starts;
    void* so = nullptr;
    decltype(&fmi2Instantiate) instantiate;
    decltype(&fmi2SetString) setString;
    decltype(&fmi2SetupExperiment) setup;
    decltype(&fmi2EnterInitializationMode) enter;
    decltype(&fmi2ExitInitializationMode) exit_;
    decltype(&fmi2SetReal) setReal;
    decltype(&fmi2GetReal) getReal;
    decltype(&fmi2DoStep) doStep;
    decltype(&fmi2Terminate) terminate;
    decltype(&fmi2FreeInstance) freeInstance;

    // Returns the value of the first ` name="` attribute found at or after `from`, or "" if there
    // is none. For name "guid" it skips 4 + 3 characters (space, name, equals sign, quote) and
    // reads up to the next quote.
    static std::string attr(const std::string& xml, size_t from, const std::string& name)
    {
        size_t p = xml.find(" " + name + "=\"", from);
        if (p == std::string::npos) return "";
        p += name.size() + 3;
        return xml.substr(p, xml.find('"', p) - p);
    }

    Office()
    {
        dir = makeScratchFolder("flowmir-bench-fmu");
        copy(std::string(FLOWMIR_EXAMPLES) + "/office.prj", dir + "/office.prj");
        copy(std::string(FLOWMIR_EXAMPLES) + "/office.wth", dir + "/office.wth");
        unit = dir + "/unit";
        // Exports the FMU with the host program, then unpacks it with Python's zipfile module into
        // unit; if either step fails the benchmark stops with status 2.
        std::string cmd = "cd " + dir + " && " FLOWMIR_HOST " -q --fmu office.fmu office.prj 2>/dev/null && " +
                          "/usr/bin/python3 -m zipfile -e office.fmu " + unit;
        if (system(cmd.c_str()) != 0) {
            fprintf(stderr, "fmu_step: could not export and unpack the office example\n");
            std::exit(2);
        }
        std::string xml = slurp(unit + "/modelDescription.xml");
        guid = attr(xml, 0, "guid");
        // The model identifier is taken only after the CoSimulation element; if that element is
        // missing, the search starts at npos and gives "".
        id = attr(xml, xml.find("<CoSimulation"), "modelIdentifier");
        for (size_t p = xml.find("<ScalarVariable"); p != std::string::npos; p = xml.find("<ScalarVariable", p + 1)) {
            auto vr = (fmi2ValueReference)atoi(attr(xml, p, "valueReference").c_str());
            std::string causality = attr(xml, p, "causality");
            if (causality == "input") {
                inputs.push_back(vr);
                starts.push_back(atof(attr(xml, p, "start").c_str()));
            } else if (causality == "output") {
                outputs.push_back(vr);
            }
        }
        // RTLD_NOW resolves every symbol at load time, so a library with unresolved symbols fails
        // here and not in the middle of a timed run.
        so = dlopen((unit + "/binaries/linux64/" + id + ".so").c_str(), RTLD_NOW | RTLD_LOCAL);
        if (!so) {
            fprintf(stderr, "fmu_step: %s\n", dlerror());
            std::exit(2);
        }
        instantiate = (decltype(instantiate))dlsym(so, "fmi2Instantiate");
        setString = (decltype(setString))dlsym(so, "fmi2SetString");
        setup = (decltype(setup))dlsym(so, "fmi2SetupExperiment");
        enter = (decltype(enter))dlsym(so, "fmi2EnterInitializationMode");
        exit_ = (decltype(exit_))dlsym(so, "fmi2ExitInitializationMode");
        setReal = (decltype(setReal))dlsym(so, "fmi2SetReal");
        getReal = (decltype(getReal))dlsym(so, "fmi2GetReal");
        doStep = (decltype(doStep))dlsym(so, "fmi2DoStep");
        terminate = (decltype(terminate))dlsym(so, "fmi2Terminate");
        freeInstance = (decltype(freeInstance))dlsym(so, "fmi2FreeInstance");
    }
};

// A function-local static, built once on first use; both benchmarks call it before their timed
// loops, so the export and the unpacking are not measured.
Office& office()
{
    static Office o;
    return o;
}

void BM_BatchRun(benchmark::State& state)
{
    std::string prj = office().dir + "/office.prj";
    for (auto _ : state) {
        FlowmirState* fms = flowmirNewState();
        flowmirSetQuiet(fms, 1);
        if (SetupSimulation(fms, prj.c_str(), 0, "", nullptr) != 0) state.SkipWithError("batch run failed");
        flowmirFreeState(fms);
    }
}

void BM_FmuRun(benchmark::State& state)
{
    Office& o = office();
    std::string resources = "file://" + o.unit + "/resources";
    std::vector<double> out(o.outputs.size());
    // Looks up the value reference of outputFolder so that each instance writes its results into
    // the scratch folder; if the name is absent, atoi of "" gives reference 0.
    fmi2ValueReference folderVr = 0;
    {
        std::string xml = slurp(o.unit + "/modelDescription.xml");
        size_t p = xml.find("name=\"outputFolder\"");
        folderVr = (fmi2ValueReference)atoi(Office::attr(xml, p, "valueReference").c_str());
    }
    fmi2String folder = o.dir.c_str();
    for (auto _ : state) {
        fmi2Component c = o.instantiate("stepped", fmi2CoSimulation, o.guid.c_str(), resources.c_str(), &kCallbacks,
                                        fmi2False, fmi2False);
        bool ok = c && o.setString(c, &folderVr, 1, &folder) == fmi2OK &&
                  o.setup(c, fmi2False, 0, 0.0, fmi2False, 0) == fmi2OK && o.enter(c) == fmi2OK &&
                  o.exit_(c) == fmi2OK;
        // From 0 to 2 × 86400 s in steps of 3600 s: 48 steps. Every input is set to its start
        // value from the model description before each step, and every output is read after it.
        for (double t = 0; ok && t < 2 * 86400.0; t += 3600.0) {
            ok = o.setReal(c, o.inputs.data(), o.inputs.size(), o.starts.data()) == fmi2OK &&
                 o.doStep(c, t, 3600.0, fmi2True) == fmi2OK &&
                 o.getReal(c, o.outputs.data(), o.outputs.size(), out.data()) == fmi2OK;
        }
        // Terminate is called only if every earlier call succeeded; the instance is freed whenever
        // instantiation returned one.
        ok = ok && o.terminate(c) == fmi2OK;
        if (c) o.freeInstance(c);
        if (!ok) state.SkipWithError("the FMU run failed");
    }
}

}  // namespace

// Measures processor time of the whole process, not wall time, to match the batch run.
BENCHMARK(BM_BatchRun)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK(BM_FmuRun)->MeasureProcessCPUTime()->Unit(benchmark::kMillisecond);
BENCHMARK_MAIN();
