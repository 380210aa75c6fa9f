// One record, one run: a second set-up of a record is refused with a code and leaves the run it
// holds as it was, steppable and ended with everything it holds.
#include <gtest/gtest.h>

#include <string>

#include "flowmir/fmi.h"
#include "testutil.h"

static const std::string kProjects = FLOWMIR_TEST_PROJECTS;

static std::string heard;

static int hear(FlowmirState*, const char* word, const char* msg, int*)
{
    heard += std::string(word) + msg;
    return 0;
}

static long held(const FlowmirState* fms)
{
    return (long)(fms->bytesAllocated - fms->bytesFreed);
}

TEST(FmiSetup, ASecondSetUpIsRefusedAndTheRunGoesOn)
{
    std::string dir = scratchDir();
    std::string project = dir + "/p.prj";
    writeFile(project, readFile(kProjects + "/sum_series.prj"));
    heard.clear();
    FlowmirState* fms = fmiGetNimbalState();
    ASSERT_NE(fms, nullptr);
    fmiSetErrorFunction(fms, hear);
    ASSERT_EQ(fmiSetupSimulation(fms, project.c_str()), 0) << heard;
    long before = held(fms);
    ASSERT_GT(before, 0);

    // Through the co-simulation set-up and the batch entry point alike.
    EXPECT_EQ(fmiSetupSimulation(fms, project.c_str()), 2);
    EXPECT_TRUE(contains(heard, "ERROR fmiSetupSimulation: this record was set up before")) << heard;
    EXPECT_EQ(SetupSimulation(fms, project.c_str(), 1, "", nullptr), 2);
    EXPECT_TRUE(contains(heard, "ERROR SetupSimulation: this record holds a run that has not ended")) << heard;
    EXPECT_EQ(held(fms), before);
    EXPECT_EQ(fms->setupCalls, 1);

    EXPECT_EQ(fmiDoCoSimStep(fms, 1), 0);
    EXPECT_EQ(fmiDoCoSimStep(fms, 1), 0);
    EXPECT_EQ(fmiEndSimulation(fms), 0);
    std::string log = readFile(dir + "/p.xlog");
    EXPECT_TRUE(contains(log, "Simulation completed successfully.\n")) << log;
    EXPECT_FALSE(contains(log, "Calls to SetupSimulation = 2")) << log;
    // Everything the run held was given back.
    size_t final = log.find("\nFinal: ");
    ASSERT_NE(final, std::string::npos) << log;
    std::string line = log.substr(final + 1, log.find('\n', final + 1) - final - 1);
    EXPECT_EQ(line.substr(line.size() - 6), " 0 net") << line;
    EXPECT_FALSE(fileExists(dir + "/p-1.xlog"));
}

// A record whose set-up failed may only be ended, as fmi.h says: a second set-up is refused too.
TEST(FmiSetup, ASecondSetUpAfterAFailedOneIsRefused)
{
    std::string dir = scratchDir();
    heard.clear();
    FlowmirState* fms = fmiGetNimbalState();
    fmiSetErrorFunction(fms, hear);
    EXPECT_NE(fmiSetupSimulation(fms, (dir + "/absent.prj").c_str()), 0);
    writeFile(dir + "/absent.prj", readFile(kProjects + "/sum_series.prj"));
    EXPECT_EQ(fmiSetupSimulation(fms, (dir + "/absent.prj").c_str()), 2);
    EXPECT_EQ(fms->bytesAllocated, fms->bytesFreed);
    EXPECT_EQ(fmiDoCoSimStep(fms, 1), 1);
    EXPECT_EQ(fmiEndSimulation(fms), 0);
}
