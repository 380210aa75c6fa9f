// The co-simulation interface: a host steps small projects through the fmi functions. The
// results files of a host-stepped run must be those of the batch run of the same project.
#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <string>
#include <vector>

#include "flowmir/fmi.h"
#include "network/airnet.h"
#include "results/simread.h"
#include "testutil.h"

static const std::string kProjects = FLOWMIR_TEST_PROJECTS;


// Two rooms in series, a fan supplying 0.1 kg/s through path 1 from the ambient, transient
// airflow, no wind, no weather file: Jan01 00:00 to Jan02 24:00 in hourly steps.
static std::string seriesProject()
{
    return readFile(kProjects + "/sum_series.prj");
}

// One room with a tracer decaying from 1e-3 by 1 ACH of ventilation, stretched to two days.
static std::string tracerProject()
{
    return replaceFirst(readFile(kProjects + "/tr_tracer.prj"), "Jan01 0:00:00 Jan01 00:00:00 Jan01 2:00:00",
                    "Jan01 0:00:00 Jan01 00:00:00 Jan02 24:00:00");
}

// The series project with steady airflow and no contaminant simulation: steady only.
static std::string steadyProject()
{
    return replaceFirst(seriesProject(), "\n1 0 30 1e-9 1e-5 0.75 0 50 0\n", "\n0 0 30 1e-9 1e-5 0.75 0 50 0\n");
}

// A host-stepped run of a project written to a scratch folder as p.prj.
struct Cosim {
    std::string dir;
    FlowmirState* fms = nullptr;
    int setup = -1;
    // Wind-pressure mode 0 takes the wind from the weather file as the batch run does.
    explicit Cosim(const std::string& text, int windMode = 1)
    {
        dir = scratchDir();
        writeFile(dir + "/p.prj", text);
        fms = fmiGetNimbalState();
        fmiSetWindPressureMode(fms, windMode);
        setup = fmiSetupSimulation(fms, (dir + "/p.prj").c_str());
    }
    ~Cosim()
    {
        if (fms) fmiEndSimulation(fms);
    }
    void end()
    {
        EXPECT_EQ(fmiEndSimulation(fms), 0);
        fms = nullptr;
    }
    std::string file(const char* ext) const { return readFile(dir + "/p" + ext); }
};

// The batch run's results file and database (empty when it writes none).
static std::string batchSim(const std::string& text, std::string* db = nullptr)
{
    std::string dir = scratchDir();
    writeFile(dir + "/p.prj", text);
    ChildResult r = runHost("-q p", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    if (db) *db = fileExists(dir + "/p.sqlite3") ? readFile(dir + "/p.sqlite3") : "";
    return readFile(dir + "/p.sim");
}

// A results file up to the end of its last record: the trailer after it counts the solver's
// calls, which a host's re-solves add to.
static std::string recordsOf(const std::string& sim)
{
    SimFile f;
    std::string why;
    EXPECT_TRUE(simParse(reinterpret_cast<const unsigned char*>(sim.data()), (long)sim.size(), &f, &why)) << why;
    if (f.records.empty()) return sim;
    return sim.substr(0, (size_t)(f.records.back().offset + f.recordSize));
}

// The tracer project with every table of the results database.
static std::string tracerDbProject()
{
    return replaceFirst(tracerProject(), "\n0 0 0 0 0\n1.2041 ", "\n0 0 1 1 1\n1.2041 ");
}

TEST(FmiSetup, ReturnsTheSetupResultAndOnlyASetUpRunSteps)
{
    EXPECT_EQ(fmiDoCoSimStep(nullptr, 1), 1);
    FlowmirState* fresh = fmiGetNimbalState();
    ASSERT_NE(fresh, nullptr);
    EXPECT_EQ(fmiDoCoSimStep(fresh, 1), 1);
    EXPECT_EQ(fmiEndSimulation(fresh), 0);

    // The host's error function hears the report.
    static std::string heard;
    heard.clear();
    std::string dir = scratchDir();
    FlowmirState* missing = fmiGetNimbalState();
    fmiSetErrorFunction(missing, [](FlowmirState*, const char* word, const char* msg, int*) {
        heard += std::string(word) + msg;
        return 0;
    });
    EXPECT_NE(fmiSetupSimulation(missing, (dir + "/absent.prj").c_str()), 0);
    EXPECT_NE(heard.find("absent.prj"), std::string::npos) << heard;
    EXPECT_EQ(fmiDoCoSimStep(missing, 1), 1);
    EXPECT_EQ(fmiDoCoSimStep(missing, 0), 1);
    EXPECT_EQ(fmiEndSimulation(missing), 0);
    EXPECT_FALSE(fileExists(dir + "/absent.sim"));

    Cosim run(seriesProject());
    EXPECT_EQ(run.setup, 0);
    EXPECT_EQ(fmiDoCoSimStep(run.fms, 1), 0);
}

// Cyclic days and the variable-step integrator run their own loops: a host cannot step them.
TEST(FmiSetup, RunsWithLoopsOfTheirOwnAreRefused)
{
    struct {
        const char* name;
        std::string text;
        const char* message;
    } cases[] = {
        {"cyclic", replaceFirst(tracerProject(), "\n2 0 1e-4 1e-15 0 0\n", "\n3 0 1e-4 1e-15 0 0\n"),
         "A cyclic contaminant simulation cannot be stepped by a host"},
        {"variable step", replaceFirst(tracerProject(), "\n0 0 0 0.1 0 0\n", "\n2 0 0 0.1 0 0\n"),
         "Variable-step transport integration cannot be stepped by a host"},
    };
    for (const auto& c : cases) {
        ASSERT_NE(c.text, tracerProject()) << c.name;
        static std::string heard;
        heard.clear();
        std::string dir = scratchDir();
        writeFile(dir + "/p.prj", c.text);
        FlowmirState* fms = fmiGetNimbalState();
        fmiSetErrorFunction(fms, [](FlowmirState*, const char* word, const char* msg, int*) {
            heard += std::string(word) + msg + "\n";
            return 0;
        });
        EXPECT_NE(fmiSetupSimulation(fms, (dir + "/p.prj").c_str()), 0) << c.name;
        EXPECT_NE(heard.find(c.message), std::string::npos) << c.name << ": " << heard;
        EXPECT_EQ(fmiDoCoSimStep(fms, 1), 1) << c.name;
        EXPECT_EQ(fmiEndSimulation(fms), 0) << c.name;
        EXPECT_FALSE(fileExists(dir + "/p.sim")) << c.name;
    }
}

// A fatal error ends the host's process with status 2, after the host's error function heard it.
TEST(FmiSetup, FatalErrorEndsTheHostProcess)
{
    std::string dir = scratchDir();
    writeFile(dir + "/p.prj", replaceFirst(seriesProject(), "\nnull\n", "\nmissing.wth\n"));
    ChildResult r = runChild([&] {
        FlowmirState* fms = fmiGetNimbalState();
        fmiSetErrorFunction(fms, [](FlowmirState*, const char* word, const char* msg, int*) {
            fprintf(stderr, "host heard: %s%s\n", word, msg);
            return 0;
        });
        fmiSetupSimulation(fms, (dir + "/p.prj").c_str());
        fprintf(stderr, "host goes on\n");
    });
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("host heard: FATAL "), std::string::npos) << r.err;
    EXPECT_NE(r.err.find("missing.wth"), std::string::npos) << r.err;
    EXPECT_EQ(r.err.find("host goes on"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir + "/p.sim"));
}

TEST(FmiSetup, HostFunctionIsCalledOnceWithTheListsReady)
{
    static int calls;
    calls = 0;
    std::string dir = scratchDir();
    writeFile(dir + "/p.prj", seriesProject());
    FlowmirState* fms = fmiGetNimbalState();
    fmiSetProjectDataReadyCallbackFunction(fms, [] { calls++; });
    ASSERT_EQ(fmiSetupSimulation(fms, (dir + "/p.prj").c_str()), 0);
    EXPECT_EQ(calls, 1);
    EXPECT_EQ(fmiGetNumZones(fms), 2);
    EXPECT_EQ(fmiGetNumPaths(fms), 3);
    EXPECT_EQ(fmiGetNumCtms(fms), 0);
    EXPECT_EQ(fmiEndSimulation(fms), 0);
    EXPECT_NE(readFile(dir + "/p.xlog").find("flowmir-lib => calling fms->prjDataReadyFcnP()\n"), std::string::npos);
}

TEST(FmiCodes, BadArgumentsGiveTheirCodesInCheckOrder)
{
    Cosim run(tracerProject());
    ASSERT_EQ(run.setup, 0);
    FlowmirState* fms = run.fms;
    ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    const float nan = std::numeric_limits<float>::quiet_NaN();
    const float inf = std::numeric_limits<float>::infinity();
    double x = 0.0, y = 0.0;
    float volume = 0.0f;
    struct Case {
        const char* what;
        int code;
        int expected;
    } cases[] = {
        {"MF out null", fmiGetZoneMF(fms, 1, 0, nullptr), 1},
        {"MF out null before zone", fmiGetZoneMF(fms, 9, 9, nullptr), 1},
        {"MF zone 0", fmiGetZoneMF(fms, 0, 0, &x), 2},
        {"MF zone past end", fmiGetZoneMF(fms, 2, 0, &x), 2},
        {"MF zone before contaminant", fmiGetZoneMF(fms, 2, 5, &x), 2},
        {"MF contaminant -1", fmiGetZoneMF(fms, 1, -1, &x), 3},
        {"MF contaminant past end", fmiGetZoneMF(fms, 1, 1, &x), 3},
        {"MF ok", fmiGetZoneMF(fms, 1, 0, &x), 0},
        {"flows F0 null", fmiGetPathFlows(fms, 1, nullptr, &y), 1},
        {"flows F1 null", fmiGetPathFlows(fms, 9, &x, nullptr), 1},
        {"flows path 0", fmiGetPathFlows(fms, 0, &x, &y), 3},
        {"flows path past end", fmiGetPathFlows(fms, 3, &x, &y), 3},
        {"flows ok", fmiGetPathFlows(fms, 2, &x, &y), 0},
        {"Ta NaN", fmiSetAmbtTemperature(fms, nan), 1},
        {"Ta infinite", fmiSetAmbtTemperature(fms, inf), 1},
        {"Ta 0 K", fmiSetAmbtTemperature(fms, 0.0f), 1},
        {"Ta negative", fmiSetAmbtTemperature(fms, -1.0f), 1},
        {"Ta ok", fmiSetAmbtTemperature(fms, 293.15f), 0},
        {"Pb NaN", fmiSetAmbtPressure(fms, nan), 1},
        {"Pb 0", fmiSetAmbtPressure(fms, 0.0f), 1},
        {"Pb infinite", fmiSetAmbtPressure(fms, inf), 1},
        {"Pb ok", fmiSetAmbtPressure(fms, 101325.0f), 0},
        {"speed infinite", fmiSetAmbtWndSpd(fms, inf), 1},
        {"speed negative", fmiSetAmbtWndSpd(fms, -0.1f), 1},
        {"speed 0", fmiSetAmbtWndSpd(fms, 0.0f), 0},
        {"direction NaN", fmiSetAmbtWndDir(fms, nan), 1},
        {"direction below 0", fmiSetAmbtWndDir(fms, -0.01f), 1},
        {"direction above 360", fmiSetAmbtWndDir(fms, 360.01f), 1},
        {"direction 360", fmiSetAmbtWndDir(fms, 360.0f), 0},
        {"direction 0", fmiSetAmbtWndDir(fms, 0.0f), 0},
        {"W NaN", fmiSetAmbtHumRatio(fms, nan), 1},
        {"W negative", fmiSetAmbtHumRatio(fms, -1e-6f), 1},
        {"W 0", fmiSetAmbtHumRatio(fms, 0.0f), 0},
        {"zone T zone 0", fmiSetZoneTemperature(fms, 0, 293.15), 1},
        {"zone T zone before value", fmiSetZoneTemperature(fms, 2, nan), 1},
        {"zone T NaN", fmiSetZoneTemperature(fms, 1, nan), 2},
        {"zone T infinite", fmiSetZoneTemperature(fms, 1, inf), 2},
        {"zone T 0 K", fmiSetZoneTemperature(fms, 1, 0.0), 2},
        {"zone T ok", fmiSetZoneTemperature(fms, 1, 293.15), 0},
        {"name contaminant past end", fmiGetCtmName(fms, 1, nullptr), 1},
        {"name no buffer", fmiGetCtmName(fms, 0, nullptr), 2},
        {"volume out null", fmiGetZoneVolume(fms, 1, nullptr), 2},
        {"volume zone 2", fmiGetZoneVolume(fms, 2, nullptr), 2},
        {"volume zone 0", fmiGetZoneVolume(fms, 0, &volume), 3},
        {"ambient x contaminant 1", fmiSetAmbtMassFraction(fms, 1, -1.0), 1},
        {"ambient x negative", fmiSetAmbtMassFraction(fms, 0, -1e-9), 2},
        {"ambient x NaN", fmiSetAmbtMassFraction(fms, 0, nan), 2},
        {"ambient x above 1", fmiSetAmbtMassFraction(fms, 0, 1.5), 2},
        {"ambient x of 1", fmiSetAmbtMassFraction(fms, 0, 1.0), 0},
        {"add zone 0", fmiSetZoneAddMass(fms, 0, 9, -1.0), 1},
        {"add mass negative", fmiSetZoneAddMass(fms, 1, 9, -1.0), 2},
        {"add mass infinite", fmiSetZoneAddMass(fms, 1, 0, inf), 2},
        {"add contaminant past end", fmiSetZoneAddMass(fms, 1, 1, 0.0), 3},
        {"version no buffer", fmiGetVersion(fms, nullptr), 1},
    };
    for (const Case& c : cases) EXPECT_EQ(c.code, c.expected) << c.what;
    char name[16] = "", version[16] = "";
    ASSERT_EQ(fmiGetCtmName(fms, 0, name), 0);
    EXPECT_STREQ(name, "tracer");
    ASSERT_EQ(fmiGetZoneVolume(fms, 1, &volume), 0);
    EXPECT_EQ(volume, 100.0f);
    ASSERT_EQ(fmiGetVersion(fms, version), 0);
    EXPECT_STREQ(version, "3.4.1.4-64bit");
}

// Without a state record every function that returns a code says so, and none of them touches
// memory: FMI_NO_STATE (-1), a value no other code or count takes.
TEST(FmiCodes, NoStateRecordIsRefusedByEveryFunction)
{
    FlowmirState* none = nullptr;
    char text[64] = "";
    int i = 0;
    float f = 0.0f;
    double x = 0.0, y = 0.0;
    FmiZoneInfo zi;
    FmiPathInfo pi;
    FmiJunctionInfo ji;
    FmiTermInfo ti;
    FmiLeakInfo li;
    FmiCtrlInfo ci;
    fmiSetErrorFunction(none, nullptr);
    fmiSetWindPressureMode(none, 1);
    fmiSetProjectDataReadyCallbackFunction(none, nullptr);
    fmiSetUseVolumeFlows(none);
    const int codes[] = {
        fmiSetupSimulation(none, "p.prj"),
        fmiGetNumZones(none), fmiGetNumPaths(none), fmiGetNumJunctions(none), fmiGetNumTerminals(none),
        fmiGetNumLeaks(none), fmiGetNumAHS(none), fmiGetNumCtms(none), fmiGetNumInputCtrlNodes(none),
        fmiGetNumOutputCtrlNodes(none), fmiGetCurrentDate(none), fmiGetCurrentTime(none),
        fmiGetSimulationStartDate(none), fmiGetSimulationStartTime(none), fmiGetSimulationEndDate(none),
        fmiGetSimulationEndTime(none), fmiGetSimulationTimeStep(none), fmiGetCtmName(none, 0, text),
        fmiGetZoneInfo(none, 1, &zi), fmiGetPathInfo(none, 1, &pi), fmiGetJunctionInfo(none, 1, &ji),
        fmiGetTermInfo(none, 1, &ti), fmiGetLeakInfo(none, 1, &li), fmiGetInputControlInfo(none, 1, &ci),
        fmiGetOutputControlInfo(none, 1, &ci), fmiGetZoneNumber(none, "Room", 1, &i),
        fmiGetAHSNumber(none, "AHS", &i), fmiGetLeakNumber(none, 1, &i), fmiGetZoneVolume(none, 1, &f),
        fmiGetZoneMF(none, 1, 0, &x), fmiGetPathFlows(none, 1, &x, &y), fmiGetTermFlow(none, 1, &x),
        fmiGetLeakFlow(none, 1, &x), fmiGetOutputControlValue(none, 1, &f), fmiGetEnvelopeExfil(none, 1, 0, &x),
        fmiSetAmbtTemperature(none, 293.15f), fmiSetAmbtPressure(none, 101325.0f), fmiSetAmbtWndSpd(none, 1.0f),
        fmiSetAmbtWndDir(none, 90.0f), fmiSetAmbtHumRatio(none, 0.01f), fmiSetZoneTemperature(none, 1, 293.15),
        fmiSetZoneHumRatio(none, 1, 0.01), fmiSetJunctionTemperature(none, 1, 293.15),
        fmiSetAmbtMassFraction(none, 0, 1e-3), fmiSetSupplyReturnPathFlow(none, 1, 0.1f),
        fmiSetAHSPercentOA(none, 1, 0.5f), fmiSetInputControlValue(none, 1, 1.0f), fmiSetEnvelopeWP(none, 1, 1.0f),
        fmiSetEnvelopeMF(none, 1, 0, 1e-3), fmiSetZoneAddMass(none, 1, 0, 1e-3), fmiAbandonSimulation(none, "why"),
    };
    for (size_t k = 0; k < sizeof codes / sizeof codes[0]; k++) EXPECT_EQ(codes[k], -1) << "call " << k;
    // Stepping and ending say 1 for no record, as for one that is not set up.
    EXPECT_EQ(fmiDoCoSimStep(none, 1), 1);
    EXPECT_EQ(fmiDoCoSimStep(none, 0), 1);
    EXPECT_EQ(fmiEndSimulation(none), 1);
    // The version needs no record.
    EXPECT_EQ(fmiGetVersion(none, text), 0);
    EXPECT_STREQ(text, "3.4.1.4-64bit");
}

TEST(FmiCodes, RefusedValuesChangeNothing)
{
    Cosim run(seriesProject());
    ASSERT_EQ(run.setup, 0);
    FlowmirState* fms = run.fms;
    const float nan = std::numeric_limits<float>::quiet_NaN();
    float Ta = fms->Tambt, Wd = fms->Wdir;
    double Pb = fms->Pambt, Tz = fms->nodeList->T;
    fmiSetAmbtTemperature(fms, nan);
    fmiSetAmbtPressure(fms, -5.0f);
    fmiSetAmbtWndDir(fms, 400.0f);
    fmiSetZoneTemperature(fms, 1, nan);
    EXPECT_EQ(fms->Tambt, Ta);
    EXPECT_EQ(fms->Pambt, Pb);
    EXPECT_EQ(fms->Wdir, Wd);
    EXPECT_EQ(fms->nodeList->T, Tz);
    ASSERT_EQ(fmiSetZoneTemperature(fms, 2, 300.5), 0);
    EXPECT_EQ(fms->nodeList->next->T, 300.5);
}

// Temperatures and the barometric pressure a building cannot see are refused with a code and,
// through the error function, the reason; the range's own ends are taken.
TEST(FmiCodes, ImplausibleTemperaturesAndPressuresAreRefusedSayingWhy)
{
    static std::string heard;
    Cosim run(seriesProject());
    ASSERT_EQ(run.setup, 0);
    FlowmirState* fms = run.fms;
    fmiSetErrorFunction(fms, [](FlowmirState*, const char* word, const char* msg, int*) {
        heard = std::string(word) + msg;
        return 0;
    });
    const double nan = std::numeric_limits<double>::quiet_NaN();
    struct Case {
        const char* what;
        int (*set)(FlowmirState*, double);
        double value;
        int expected;
        const char* says; // the WARNING's text, none for an accepted value
    } cases[] = {
        {"zone 21 K", [](FlowmirState* f, double v) { return fmiSetZoneTemperature(f, 1, v); }, 21.0, 2,
         "WARNING zone 1 temperature refused: 21 K: is this degrees Celsius? temperatures are in kelvin (100 to 1000 K)\n"},
        {"zone 1e-300 K", [](FlowmirState* f, double v) { return fmiSetZoneTemperature(f, 1, v); }, 1e-300, 2,
         "WARNING zone 1 temperature refused: 1e-300 K: is this degrees Celsius? temperatures are in kelvin (100 to 1000 K)\n"},
        {"zone 1e300 K", [](FlowmirState* f, double v) { return fmiSetZoneTemperature(f, 1, v); }, 1e300, 2,
         "WARNING zone 1 temperature refused: 1e+300 K is outside 100 to 1000 K\n"},
        {"zone -300 K", [](FlowmirState* f, double v) { return fmiSetZoneTemperature(f, 1, v); }, -300.0, 2,
         "WARNING zone 1 temperature refused: -300 K is outside 100 to 1000 K\n"},
        {"zone NaN", [](FlowmirState* f, double v) { return fmiSetZoneTemperature(f, 1, v); }, nan, 2,
         "WARNING zone 1 temperature refused: not a number\n"},
        {"zone 99.99 K", [](FlowmirState* f, double v) { return fmiSetZoneTemperature(f, 1, v); }, 99.99, 2, nullptr},
        {"zone 1000.01 K", [](FlowmirState* f, double v) { return fmiSetZoneTemperature(f, 1, v); }, 1000.01, 2, nullptr},
        {"zone 100 K", [](FlowmirState* f, double v) { return fmiSetZoneTemperature(f, 1, v); }, 100.0, 0, nullptr},
        {"zone 1000 K", [](FlowmirState* f, double v) { return fmiSetZoneTemperature(f, 1, v); }, 1000.0, 0, nullptr},
        {"ambient 20 K", [](FlowmirState* f, double v) { return fmiSetAmbtTemperature(f, (float)v); }, 20.0, 1,
         "WARNING ambient temperature refused: 20 K: is this degrees Celsius? temperatures are in kelvin (100 to 1000 K)\n"},
        {"ambient 1e300 K", [](FlowmirState* f, double v) { return fmiSetAmbtTemperature(f, (float)v); }, 1e300, 1,
         "WARNING ambient temperature refused: inf K is outside 100 to 1000 K\n"},
        {"ambient 250 K", [](FlowmirState* f, double v) { return fmiSetAmbtTemperature(f, (float)v); }, 250.0, 0, nullptr},
        {"pressure kPa", [](FlowmirState* f, double v) { return fmiSetAmbtPressure(f, (float)v); }, 101.325, 1,
         "WARNING ambient pressure refused: 101.325 Pa: is this kilopascals? pressures are in pascals (50000 to 150000 Pa)\n"},
        {"pressure hPa", [](FlowmirState* f, double v) { return fmiSetAmbtPressure(f, (float)v); }, 1013.0, 1,
         "WARNING ambient pressure refused: 1013 Pa: is this hectopascals (millibars)? pressures are in pascals (50000 to 150000 Pa)\n"},
        {"pressure 0", [](FlowmirState* f, double v) { return fmiSetAmbtPressure(f, (float)v); }, 0.0, 1,
         "WARNING ambient pressure refused: 0 Pa is outside 50000 to 150000 Pa\n"},
        {"pressure 49999", [](FlowmirState* f, double v) { return fmiSetAmbtPressure(f, (float)v); }, 49999.0, 1, nullptr},
        {"pressure 150001", [](FlowmirState* f, double v) { return fmiSetAmbtPressure(f, (float)v); }, 150001.0, 1, nullptr},
        {"pressure 50000", [](FlowmirState* f, double v) { return fmiSetAmbtPressure(f, (float)v); }, 50000.0, 0, nullptr},
        {"pressure 150000", [](FlowmirState* f, double v) { return fmiSetAmbtPressure(f, (float)v); }, 150000.0, 0, nullptr},
        {"junction 21 K: no junctions", [](FlowmirState* f, double v) { return fmiSetJunctionTemperature(f, 1, v); }, 21.0, 1, nullptr},
    };
    for (const Case& c : cases) {
        heard.clear();
        EXPECT_EQ(c.set(fms, c.value), c.expected) << c.what;
        if (c.says) {
            EXPECT_EQ(heard, c.says) << c.what;
        }
        if (c.expected == 0) {
            EXPECT_EQ(heard, "") << c.what;
        }
    }
    EXPECT_EQ(fms->nodeList->T, 1000.0);
    EXPECT_EQ(fms->Pambt, 150000.0);
    // A refusal is no error of the run: it steps on.
    EXPECT_EQ(fmiDoCoSimStep(fms, 1), 0);
}

// Hourly steps from Jan01 00:00 to Jan02 24:00: the clock reads the end of the step just solved
// and turns to the next day at the first step after midnight.
TEST(FmiClock, ClockAfterSetupAndEachStepRollsOverAtMidnight)
{
    Cosim run(seriesProject());
    ASSERT_EQ(run.setup, 0);
    FlowmirState* fms = run.fms;
    EXPECT_EQ(fmiGetSimulationStartDate(fms), 1);
    EXPECT_EQ(fmiGetSimulationStartTime(fms), 0);
    EXPECT_EQ(fmiGetSimulationEndDate(fms), 2);
    EXPECT_EQ(fmiGetSimulationEndTime(fms), 86400);
    EXPECT_EQ(fmiGetSimulationTimeStep(fms), 3600);
    EXPECT_EQ(fmiGetCurrentDate(fms), 1);
    EXPECT_EQ(fmiGetCurrentTime(fms), 0);
    struct {
        int step, date, time;
    } expected[] = {{1, 1, 3600}, {2, 1, 7200}, {23, 1, 82800}, {24, 1, 86400},
                    {25, 2, 3600}, {26, 2, 7200}, {48, 2, 86400}};
    int taken = 0;
    for (const auto& e : expected) {
        while (taken < e.step) {
            ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
            taken++;
        }
        EXPECT_EQ(fmiGetCurrentDate(fms), e.date) << "step " << e.step;
        EXPECT_EQ(fmiGetCurrentTime(fms), e.time) << "step " << e.step;
        // A re-solve keeps the clock.
        ASSERT_EQ(fmiDoCoSimStep(fms, 0), 0);
        EXPECT_EQ(fmiGetCurrentDate(fms), e.date) << "step " << e.step;
        EXPECT_EQ(fmiGetCurrentTime(fms), e.time) << "step " << e.step;
    }
}

// The decaying tracer: re-solving a step with unchanged inputs must not decay it again.
TEST(FmiStep, ResolveWithUnchangedInputsGivesTheSameResults)
{
    Cosim run(tracerProject());
    ASSERT_EQ(run.setup, 0);
    FlowmirState* fms = run.fms;
    double mf0 = 0.0;
    ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &mf0), 0);
    EXPECT_NEAR(mf0, 1e-3, 1e-9);
    for (int i = 0; i < 3; i++) ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    double mf = 0.0, F0 = 0.0, F1 = 0.0;
    ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &mf), 0);
    ASSERT_EQ(fmiGetPathFlows(fms, 2, &F0, &F1), 0);
    // Three hourly backward-Euler steps at 1 ACH: each divides by 1 + 1.
    EXPECT_NEAR(mf, 1e-3 * 0.125, 1e-3 * 1e-4);
    for (int again = 0; again < 2; again++) {
        ASSERT_EQ(fmiDoCoSimStep(fms, 0), 0);
        double mfR = 0.0, F0R = 0.0, F1R = 0.0;
        ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &mfR), 0);
        ASSERT_EQ(fmiGetPathFlows(fms, 2, &F0R, &F1R), 0);
        EXPECT_EQ(mfR, mf);
        EXPECT_EQ(F0R, F0);
        EXPECT_EQ(F1R, F1);
    }
}

// A re-solve before the first step has no step to repeat: the tracer keeps its initial 1e-3,
// and the run stepped on from there leaves the batch run's results file.
TEST(FmiStep, ResolveBeforeTheFirstStepKeepsTheInitialState)
{
    std::string batch = batchSim(tracerProject());
    Cosim run(tracerProject());
    ASSERT_EQ(run.setup, 0);
    FlowmirState* fms = run.fms;
    double mf0 = 0.0;
    ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &mf0), 0);
    EXPECT_NEAR(mf0, 1e-3, 1e-9);
    for (int again = 0; again < 2; again++) {
        ASSERT_EQ(fmiDoCoSimStep(fms, 0), 0);
        double mf = 0.0;
        ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &mf), 0);
        EXPECT_EQ(mf, mf0);
        EXPECT_EQ(fmiGetCurrentTime(fms), 0);
    }
    for (int i = 0; i < 48; i++) ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    run.end();
    EXPECT_TRUE(recordsOf(run.file(".sim")) == recordsOf(batch));
}

// Mass added to a zone raises its mass fraction by mass / (air mass), the 100 m3 room holding
// about 120.4 kg, and the next step carries the addition on.
TEST(FmiStep, AddedMassRaisesTheZoneAndIsTransported)
{
    Cosim plain(tracerProject()), dosed(tracerProject());
    ASSERT_EQ(plain.setup, 0);
    ASSERT_EQ(dosed.setup, 0);
    ASSERT_EQ(fmiDoCoSimStep(plain.fms, 1), 0);
    ASSERT_EQ(fmiDoCoSimStep(dosed.fms, 1), 0);
    double before = 0.0, after = 0.0;
    ASSERT_EQ(fmiGetZoneMF(dosed.fms, 1, 0, &before), 0);
    double M = dosed.fms->nodeList->M;
    EXPECT_NEAR(M, 120.4, 0.2);
    ASSERT_EQ(fmiSetZoneAddMass(dosed.fms, 1, 0, 0.012), 0);
    ASSERT_EQ(fmiGetZoneMF(dosed.fms, 1, 0, &after), 0);
    double addMf = 0.012 / M;
    EXPECT_NEAR(after - before, addMf, 1e-15);
    EXPECT_NEAR(addMf, 9.967e-5, 0.02e-5);
    ASSERT_EQ(fmiDoCoSimStep(plain.fms, 1), 0);
    ASSERT_EQ(fmiDoCoSimStep(dosed.fms, 1), 0);
    double mfPlain = 0.0, mfDosed = 0.0;
    ASSERT_EQ(fmiGetZoneMF(plain.fms, 1, 0, &mfPlain), 0);
    ASSERT_EQ(fmiGetZoneMF(dosed.fms, 1, 0, &mfDosed), 0);
    // An hourly backward-Euler step at 1 ACH keeps exactly a half of it.
    EXPECT_NEAR(mfDosed - mfPlain, addMf / 2.0, addMf * 1e-4);
}

// A dose the host adds between a step and its re-solve is part of the re-solved step: the step
// starts from its starting state with the dose added, and one step of ventilation keeps the
// fraction r = x1 / x0 of what it starts with. So the re-solve gives x1 + r dose / M, and the
// next step carries that on. The implicit method in hourly steps, the short-time-step method in
// 10-minute ones.
TEST(FmiStep, DoseBeforeAReSolveStaysInTheStep)
{
    struct Case {
        const char* name;
        std::string project;
    } cases[] = {
        {"implicit", tracerProject()},
        {"short time steps",
         replaceFirst(replaceFirst(tracerProject(), "\n0 0 0 0.1 0 0\n", "\n1 0 0 0.1 0 0\n"), " 1:00:00 1:00:00 1:00:00",
                      " 0:10:00 1:00:00 1:00:00")},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.name);
        Cosim run(c.project);
        ASSERT_EQ(run.setup, 0);
        FlowmirState* fms = run.fms;
        double x0 = 0.0, x1 = 0.0, dosed = 0.0, again = 0.0, x2 = 0.0;
        ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &x0), 0);
        ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
        ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &x1), 0);
        double r = x1 / x0;
        EXPECT_LT(r, 1.0);
        double add = 1e-3 / fms->nodeList->M;
        ASSERT_EQ(fmiSetZoneAddMass(fms, 1, 0, 1e-3), 0);
        ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &dosed), 0);
        EXPECT_NEAR(dosed, x1 + add, 1e-15);
        ASSERT_EQ(fmiDoCoSimStep(fms, 0), 0);
        ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &again), 0);
        EXPECT_NEAR(again, x1 + r * add, 1e-6 * add);
        // A second re-solve without a dose changes nothing.
        ASSERT_EQ(fmiDoCoSimStep(fms, 0), 0);
        ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &x2), 0);
        EXPECT_NEAR(x2, again, 1e-6 * add);
        ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
        ASSERT_EQ(fmiGetZoneMF(fms, 1, 0, &x2), 0);
        EXPECT_NEAR(x2, r * again, 1e-6 * add);
    }
}

// The series project turned round: the fan exhausts room 2 and path 1 is the opening by which
// the 0.1 kg/s comes in from the ambient, pushed by the ambient's higher pressure.
static std::string exhaustProject()
{
    std::string text = replaceFirst(seriesProject(), "\n1 0 -1 1 2 0 ", "\n1 0 -1 1 1 0 ");
    return replaceFirst(text, "\n3 0 2 -1 1 0 ", "\n3 0 2 -1 2 0 ");
}

// The density of moist air, Pb / (287 (Tdb + 273.15) (1 + 1.6077687 max(W, 1e-5))): at 101325 Pa
// and W = 0 it is 1.204309 kg/m3 at 20 C and 1.292488 kg/m3 at 0 C.
TEST(FmiFlows, VolumeFlowsUseTheAmbientAirOfAPathFromTheAmbient)
{
    Cosim run(exhaustProject());
    ASSERT_EQ(run.setup, 0);
    FlowmirState* fms = run.fms;
    ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    ASSERT_EQ(fmiSetAmbtHumRatio(fms, 0.0f), 0);
    ASSERT_EQ(fmiSetAmbtPressure(fms, 101325.0f), 0);
    double F0 = 0.0, F1 = 0.0;
    ASSERT_EQ(fmiGetPathFlows(fms, 1, &F0, &F1), 0);
    EXPECT_NEAR(F0, 0.1, 1e-6);
    EXPECT_EQ(F1, 0.0);
    ASSERT_GT(fms->linkList->dP, 0.0);
    // The rooms are warmer than the ambient so that a mean of both nodes would show.
    ASSERT_EQ(fmiSetZoneTemperature(fms, 1, 313.15), 0);
    fmiSetUseVolumeFlows(fms);
    struct {
        float Ta;
        double expected;
    } cases[] = {{293.15f, 0.0830352}, {273.15f, 0.0773702}};
    for (const auto& c : cases) {
        ASSERT_EQ(fmiSetAmbtTemperature(fms, c.Ta), 0);
        double V0 = 0.0, V1 = 1.0;
        ASSERT_EQ(fmiGetPathFlows(fms, 1, &V0, &V1), 0);
        EXPECT_NEAR(V0 / F0, c.expected / 0.1, 2e-6) << c.Ta;
        EXPECT_EQ(V1, 0.0);
    }
}

// Without a water-vapour species the humidity ratios the host sets for the zones still give the
// moist-air density of the volume flows: a path between two zones takes the mean of its
// nodes' values, so at W = 0.01 and 0.02 its volume flow grows by (1 + 1.6077687 x 0.015) /
// (1 + 1.6077687 x 1e-5) = 1.024100 against dry air.
TEST(FmiFlows, ZoneHumidityRatiosReachTheVolumeFlows)
{
    Cosim run(seriesProject());
    ASSERT_EQ(run.setup, 0);
    FlowmirState* fms = run.fms;
    ASSERT_EQ(fmiGetNumCtms(fms), 0);
    ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    fmiSetUseVolumeFlows(fms);
    double dry = 0.0, wet = 0.0, F1 = 0.0;
    ASSERT_EQ(fmiGetPathFlows(fms, 2, &dry, &F1), 0);
    ASSERT_GT(dry, 0.0);
    ASSERT_EQ(fmiSetZoneHumRatio(fms, 1, 0.01), 0);
    ASSERT_EQ(fmiSetZoneHumRatio(fms, 2, 0.02), 0);
    ASSERT_EQ(fmiGetPathFlows(fms, 2, &wet, &F1), 0);
    EXPECT_NEAR(wet / dry, (1.0 + 1.6077687 * 0.015) / (1.0 + 1.6077687 * 1e-5), 1e-6);
}

// A host stepping every step of the period and ending the run leaves the batch run's results.
TEST(FmiRun, SteppedRunWritesTheBatchResultsFile)
{
    struct {
        const char* name;
        std::string text;
        int steps, summaries, records;  // records -1: not counted
        bool resolve;                   // every step solved once more with the same inputs
        int windMode = 1;
    } cases[] = {{"transient airflow", seriesProject(), 48, 2, -1, false},
                 {"transient tracer", tracerProject(), 48, 2, 50, false},
                 {"transient tracer, re-solved", tracerProject(), 48, 2, 50, true},
                 {"transient tracer, database", tracerDbProject(), 48, 2, 50, false},
                 {"steady only", steadyProject(), 1, 1, -1, false},
                 {"short time steps", readFile(kProjects + "/sts_series.prj"), 4, 1, 2, false},
                 {"short time steps, re-solved", readFile(kProjects + "/sts_series.prj"), 4, 1, 2, true},
                 {"short time steps with duct cells, re-solved",
                  replaceFirst(readFile(kProjects + "/sts_ducts.prj"), "\ntr_stack.wth\n",
                               "\n" + kProjects + "/tr_stack.wth\n"),
                  288, 2, 50, true, 0}};
    for (const auto& c : cases) {
        std::string batchDb;
        std::string batch = batchSim(c.text, &batchDb);
        ASSERT_FALSE(batch.empty()) << c.name;
        Cosim run(c.text, c.windMode);
        ASSERT_EQ(run.setup, 0) << c.name;
        for (int i = 0; i < c.steps; i++) {
            ASSERT_EQ(fmiDoCoSimStep(run.fms, 1), 0) << c.name;
            if (c.resolve) {
                ASSERT_EQ(fmiDoCoSimStep(run.fms, 0), 0) << c.name;
            }
        }
        run.end();
        std::string stepped = run.file(".sim");
        if (c.resolve) {
            EXPECT_TRUE(recordsOf(stepped) == recordsOf(batch)) << c.name;
        } else {
            EXPECT_TRUE(stepped == batch) << c.name << ": " << stepped.size() << " bytes against " << batch.size();
        }
        std::string steppedDb = fileExists(run.dir + "/p.sqlite3") ? run.file(".sqlite3") : "";
        EXPECT_TRUE(steppedDb == batchDb) << c.name << ": database of " << steppedDb.size() << " bytes against "
                                          << batchDb.size();
        SimFile sim;
        std::string why;
        ASSERT_TRUE(simRead((run.dir + "/p.sim").c_str(), &sim, &why)) << c.name << ": " << why;
        int summaries = 0;
        int steps = 0;
        for (const SimRecord& r : sim.records) {
            summaries += r.kind == SIM_DAY_SUMMARY;
            steps += r.kind == SIM_STEP_RECORD;
        }
        // A summary a day; the steady run: its one.
        EXPECT_EQ(summaries, c.summaries) << c.name;
        if (c.records >= 0) {
            EXPECT_EQ(steps, c.records) << c.name;
        }
        if (c.steps == 4) {
            // The short-time-step files too, re-solved steps included.
            for (const char* ext : {".rzm", ".rzf"}) {
                std::string dir = scratchDir();
                writeFile(dir + "/p.prj", c.text);
                ASSERT_EQ(runHost("-q p", dir).status, 0);
                EXPECT_TRUE(run.file(ext) == readFile(dir + "/p" + ext)) << c.name << " " << ext;
            }
        }
        if (c.text == tracerDbProject()) {
            EXPECT_GT(batchDb.size(), 4096u) << c.name;
        }
    }
}

// A run the host abandons leaves the earlier run's results as they were, byte for byte, and no
// temporary file; the log says why. A run ended after its last step replaces them.
TEST(FmiEnd, AbandonedRunKeepsTheEarlierResults)
{
    std::string dir = scratchDir();
    writeFile(dir + "/p.prj", tracerProject());
    ChildResult batch = runHost("-q p", dir);
    ASSERT_EQ(batch.status, 0) << batch.err;
    const std::string before = readFile(dir + "/p.sim");

    FlowmirState* fms = fmiGetNimbalState();
    ASSERT_EQ(fmiSetupSimulation(fms, (dir + "/p.prj").c_str()), 0);
    for (int k = 0; k < 3; k++) ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    EXPECT_TRUE(fileExists(dir + "/p.sim.part"));
    EXPECT_EQ(fmiAbandonSimulation(fms, "the host failed"), 0);
    EXPECT_EQ(readFile(dir + "/p.sim"), before);
    EXPECT_FALSE(fileExists(dir + "/p.sim.part"));
    std::string log = readFile(dir + "/p.xlog");
    EXPECT_TRUE(contains(log, " Co-simulation abandoned at Jan01 03:00:00: the host failed; its results are "
                              "discarded, earlier results kept\n"))
        << log;
    EXPECT_TRUE(contains(log, "Simulation abandoned.\n")) << log;
    EXPECT_FALSE(contains(log, "Simulation completed successfully.")) << log;

    // Abandoning a record whose set-up failed only frees it.
    FlowmirState* failed = fmiGetNimbalState();
    EXPECT_NE(fmiSetupSimulation(failed, (dir + "/absent.prj").c_str()), 0);
    EXPECT_EQ(fmiAbandonSimulation(failed, nullptr), 0);

    // Three steps and an end commit the partial run, as the host asked.
    fms = fmiGetNimbalState();
    ASSERT_EQ(fmiSetupSimulation(fms, (dir + "/p.prj").c_str()), 0);
    for (int k = 0; k < 3; k++) ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    EXPECT_EQ(fmiEndSimulation(fms), 0);
    EXPECT_NE(readFile(dir + "/p.sim"), before);
}

// What the host sets holds over the project's files: the weather at every later step, the
// ambient contaminant file, a temperature schedule. What it has not set still follows them.
TEST(FmiInputs, HostValuesHoldOverTheProjectsFiles)
{
    std::string dir = scratchDir();
    // The crack room's weather falls from 10 C to -10 C at 0:35, with 5-minute steps to 1:30.
    writeFile(dir + "/st_crack.wth", fixture("st_crack.wth"));
    writeFile(dir + "/p.prj", fixture("st_crack.prj"));
    FlowmirState* fms = fmiGetNimbalState();
    fmiSetWindPressureMode(fms, 0);
    ASSERT_EQ(fmiSetupSimulation(fms, (dir + "/p.prj").c_str()), 0);
    ASSERT_EQ(fmiSetAmbtTemperature(fms, 300.0f), 0);
    ASSERT_EQ(fmiSetAmbtWndSpd(fms, 4.0f), 0);
    for (int k = 0; k < 12; k++) {
        ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
        EXPECT_EQ(fms->Tambt, 300.0f) << "step " << k;
        EXPECT_EQ(fms->ambt->T, 300.0) << "step " << k;
        EXPECT_EQ(fms->Wspd, 4.0f) << "step " << k;
        // Not set: the file's.
        EXPECT_EQ(fms->Pambt, 101325.0) << "step " << k;
    }
    EXPECT_EQ(fmiEndSimulation(fms), 0);

    // The tracer room with an ambient contaminant file giving 1e-4 all day.
    writeFile(dir + "/p.ctm", "SpeciesFile Flowpad 2.0\nAll day the same\n1/1 1/1\n1\ntracer\n"
                              "1/1 00:00:00 1e-4\n1/1 24:00:00 1e-4\n");
    std::string prj = fixture("tr_tracer.prj");
    size_t at = 0;
    for (int line = 1; line < 8; line++) at = prj.find('\n', at) + 1;
    ASSERT_EQ(prj.compare(at, 5, "null\n"), 0);
    writeFile(dir + "/q.prj", prj.replace(at, 4, "p.ctm"));
    fms = fmiGetNimbalState();
    ASSERT_EQ(fmiSetupSimulation(fms, (dir + "/q.prj").c_str()), 0);
    ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    EXPECT_EQ(fms->ambt->Mf[0], (double)1e-4f);
    ASSERT_EQ(fmiSetAmbtMassFraction(fms, 0, 2e-3), 0);
    ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    EXPECT_EQ(fms->ambt->Mf[0], 2e-3);
    EXPECT_EQ(fmiEndSimulation(fms), 0);
}

// A zone whose temperature a schedule or control gives takes it at each step until the host
// sets the zone's temperature; from then on the host's value holds.
TEST(FmiInputs, HostZoneTemperatureHoldsOverItsControl)
{
    Cosim run(seriesProject());
    ASSERT_EQ(run.setup, 0);
    FlowmirState* fms = run.fms;
    static float scheduled = 280.0f;
    AirNode* zone = fms->cosimLists.zones[1];
    zone->tctl = &scheduled;
    ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    EXPECT_EQ(zone->T, 280.0);
    ASSERT_EQ(fmiSetZoneTemperature(fms, 1, 300.0), 0);
    ASSERT_EQ(fmiDoCoSimStep(fms, 1), 0);
    EXPECT_EQ(zone->T, 300.0);
    zone->tctl = nullptr;
}
