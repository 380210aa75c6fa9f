// The filter loading listing through the host: one room supplied with 0.01 kg/s of outdoor air
// through a 60 % filter, the outdoor dust held at 1e-6 kg/kg, listed hourly over a day.
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>

#include "testutil.h"

// The mass the filter has taken after t seconds: flow x outdoor mass fraction x efficiency x t.
static double handLoading(int t)
{
    return 0.01 * 1e-6 * 0.6 * t;
}

static std::string stage(const std::string& prj = fixture("fll_room.prj"))
{
    std::string dir = scratchDir();
    writeFile(dir + "/fll.prj", prj);
    return dir;
}

TEST(FilterLoading, ListedAtEveryListingTimeWhenAskedFor)
{
    std::string dir = stage();
    ChildResult r = runHost("-q --filter-loading fll", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fileExists(dir + "/fll.fll"));
    EXPECT_FALSE(fileExists(dir + "/fll.fll.part"));

    std::istringstream in(readFile(dir + "/fll.fll"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "!\t \t \tP1 dust");  // the filtered path and the species its filter takes
    std::getline(in, line);
    EXPECT_EQ(line, "!Date\tTime\t[s]\tkg");
    int last = -1, rows = 0;
    while (std::getline(in, line)) {
        char date[16], clock[16];
        int t;
        double kg;
        ASSERT_EQ(sscanf(line.c_str(), "%15s %15s %d %lf", date, clock, &t, &kg), 4) << line;
        EXPECT_STREQ(date, "1/1");
        EXPECT_GE(t, last) << line;
        EXPECT_NEAR(kg, handLoading(t), 1e-6 * handLoading(86400)) << line;
        last = t;
        rows++;
    }
    EXPECT_EQ(last, 86400);
    EXPECT_GE(rows, 25);  // hourly from 00:00 to 24:00
}

// Off by default: no file, and an earlier one is deleted when the run completes. A listing asked
// for in a run without contaminants writes none either.
TEST(FilterLoading, AbsentWhenNotAskedFor)
{
    std::string dir = stage();
    ChildResult r = runHost("-q --filter-loading fll", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    ASSERT_TRUE(fileExists(dir + "/fll.fll"));
    r = runHost("-q fll", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fileExists(dir + "/fll.fll"));
    EXPECT_TRUE(fileExists(dir + "/fll.sim"));

    dir = stage(replaceFirst(fixture("fll_room.prj"), "\n2 0 1e-4 1e-15 0 0\n", "\n0 0 1e-4 1e-15 0 0\n"));
    r = runHost("-q --filter-loading fll", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_FALSE(fileExists(dir + "/fll.fll"));
}

// A filter whose efficiency follows its loading lists the efficiency too: here a curve that holds
// 0.6 up to a loading of half its media mass (0.5 g) and falls to 0.1 at the whole of it. Each
// hour's gain is the hour's challenge times an efficiency between those listed at its ends.
TEST(FilterLoading, EfficiencyListedWhereItFollowsTheLoading)
{
    std::string prj = replaceFirst(fixture("fll_room.prj"), "1 cef 1 1 1 0 0 fine\nremoves 60 % of the dust\n1\ndust 0.6\n",
                                   "1 gf0 5e-4 1 1 0 0 carbon\nfalls as it loads\n1\ndust 0 3\n0 0.6\n0.5 0.6\n1 0.1\n");
    std::string dir = stage(prj);
    ChildResult r = runHost("-q --filter-loading fll", dir);
    ASSERT_EQ(r.status, 0) << r.err;
    std::istringstream in(readFile(dir + "/fll.fll"));
    std::string line;
    std::getline(in, line);
    EXPECT_EQ(line, "!\t \t \tP1 dust\tP1 dust eff");
    std::getline(in, line);
    EXPECT_EQ(line, "!Date\tTime\t[s]\tkg\t-");
    int last = -1;
    double kg0 = 0, eff0 = 0.6, kg = 0, eff = 0;
    while (std::getline(in, line)) {
        int t;
        char date[16], clock[16];
        ASSERT_EQ(sscanf(line.c_str(), "%15s %15s %d %lf %lf", date, clock, &t, &kg, &eff), 5) << line;
        if (last < 0) {
            EXPECT_DOUBLE_EQ(eff, 0.6) << line;  // unloaded
        }
        if (last >= 0 && t > last) {
            double challenge = 0.01 * 1e-6 * (t - last);
            EXPECT_LE(eff, eff0 + 1e-6) << line;
            EXPECT_LE(kg - kg0, challenge * eff0 * (1 + 1e-4)) << line;
            EXPECT_GE(kg - kg0, challenge * eff * (1 - 1e-4)) << line;
        }
        last = t, kg0 = kg, eff0 = eff;
    }
    EXPECT_EQ(last, 86400);
    EXPECT_LT(eff, 0.5) << "the loading never reached the falling part of the curve";
}
