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
