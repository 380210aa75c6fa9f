// The names a project's results files take and how a stale one is known to be this engine's:
// the project's own names against near misses, and each kind's header against the files a
// user or another project may leave at that name. Whole runs (tests/engine/test_results_kept.cpp)
// check the headers against what the writers write.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "results/resfile_kinds.h"
#include "testutil.h"

namespace {

std::string ints(const std::vector<int32_t>& v)
{
    return std::string(reinterpret_cast<const char*>(v.data()), v.size() * 4);
}

// A state record for project x in dir.
struct Project {
    TestState s;
    std::string dir = scratchDir();
    Project(const char* name = "x")
    {
        snprintf(s->_prjname, sizeof s->_prjname, "%s", name);
        snprintf(s->_pdir, sizeof s->_pdir, "%s/", dir.c_str());
    }
    bool recognised(const std::string& name, const std::string& content)
    {
        std::string path = dir + "/" + name;
        unlink(path.c_str());
        writeFile(path, content);
        return resfile_recognised(s.fms, path.c_str());
    }
};

}  // namespace

TEST(ResultsKinds, TheProjectsOwnNamesOnly)
{
    Project p;
    const struct {
        const char* name;
        bool owned;
    } cases[] = {
        {"x.sim", true},        {"x.ach", true},        {"x.log", true},         {"x.sqlite3", true},
        {"x.rst", true},        {"x.cex", true},        {"x_tracer.cex", true},  {"x_Room.dat", true},
        {"x_Room.bal", true},   {"x.bal", true},        {"x.prj", false},        {"x.xlog", false},
        {"x.commit", false},    {"notes.txt", false},   {"x.sim.part", false},   {"x_.cex", false},
        {"x_tracer.sim", false}, {"y.sim", false},      {"xx.sim", false},       {"sub/x.sim", false},
        {"../x.sim", false},    {"", false},            {"x", false},            {".sim", false},
    };
    for (const auto& c : cases) EXPECT_EQ(resfile_owned(p.s.fms, c.name), c.owned) << c.name;
}

TEST(ResultsKinds, HeadersOfThisEngineAgainstOtherFiles)
{
    Project p;
    const std::string sim = ints({24, 2, 3, 1, 0, 0, 3600, 1, 0, 1, 86400, 1, 1, 0, 3, 0, 3}) + std::string(40, '\0');
    const std::string rxr = ints({24, 3600, 1, 0, 1, 86400, 1, 0, 0, 1, 2, 0, 0});
    const struct {
        const char* what;
        const char* name;
        std::string content;
        bool recognised;
    } cases[] = {
        {"an earlier run's .sim", "x.sim", sim, true},
        {"a .sim of another type", "x.sim", ints({23}) + sim.substr(4), false},
        {"a cut .sim header", "x.sim", sim.substr(0, 40), false},
        {"an earlier run's .ach", "x.ach", "Jan01\tJan02\t3600\t1\t0\t100.00\nday\ttime\tpath\tduct\ttotal\n", true},
        {"summaries only", "x.ach", "Jan01\tJan02\t3600\t0\t1\t100.00\nday\tb-w\tavg\tdev\tmin\tmin\tmax\tmax\n", true},
        {"a user's notes", "x.ach", "air changes measured on site\n0.5 ACH\n", false},
        {"an empty file", "x.ach", "", false},
        {"a header cut short", "x.ach", "Jan01\tJan02\t3600\t1\t0\t100.00\nday\ttime\tpath", false},
        {"an earlier run's .age", "x.age", "2\tJan01\tJan02\t3600\t1\t0\nday\ttime\t1\t2\n", true},
        {"an earlier run's .cbw", "x.cbw", "2\t1\tJan01\tJan02\nday\tzone\tctm\tavg\tdev\tmin\tmin\tmax\tmax\n", true},
        {"an earlier run's .ebw", "x.ebw", "1\t1\t1/1\t1/2\t3600\t1\t0\nday\ttime\tctm\t1\n", true},
        {"an earlier run's .csm", "x.csm", "Project:  /home/u/x.prj\n\n1\tcontaminants\nName\tEffDens\tMeanDiameter\n", true},
        {"another project's .csm", "x.csm", "Project:  /home/u/y.prj\n\n1\tcontaminants\nName\tEffDens\tMeanDiameter\n",
         false},
        {"an earlier run's control log", "x.log", "!\t \t \tfan\n!Date\tTime\t[s]\t-\n", true},
        {"a shell's redirect", "x.log", "Running Flowmir on x.prj\n", false},
        {"an earlier run's .srf", "x.srf", "Project:  x\n\nnr\tzone\ttype\tspecies\tunits\ttrace/non-trace\n", true},
        {"another project's .srf", "x.srf", "Project:  x_old\n\nnr\tzone\ttype\tspecies\tunits\ttrace/non-trace\n", false},
        {"an earlier run's .cex", "x.cex", "Project:  x\nnctm\tunits\n1\tkg\n", true},
        {"an earlier run's species .cex", "x_tracer.cex", "Project:  x\nnpath\tctm_name\tunits\n2\ttracer\tkg\n", true},
        {"project x_tracer's own .cex", "x_tracer.cex", "Project:  x_tracer\nnctm\tunits\n1\tkg\n", false},
        {"a building .cex at a species name", "x_tracer.cex", "Project:  x\nnctm\tunits\n1\tkg\n", false},
        {"an earlier run's database", "x.sqlite3",
         std::string("SQLite format 3\0", 16) + "....CREATE TABLE SIMINFO (id INTEGER PRIMARY KEY, x)", true},
        {"another database", "x.sqlite3", std::string("SQLite format 3\0", 16) + "....CREATE TABLE notes (a)", false},
        // The zone file's records: day, time and 3 values for each of 2 zones, as the .rxr
        // written before the table says (the cases of the .rxr itself come after these).
        {"an earlier run's zone file", "x.rzf", ints({1, 3600}) + std::string(24, '\0'), true},
        {"a zone file of another size", "x.rzf", ints({1, 3600}) + std::string(20, '\0'), false},
        // The .rxr says no .rzm was written.
        {"a zone file its cross reference does not list", "x.rzm", ints({1, 3600}) + std::string(8, '\0'), false},
        {"an earlier run's cross reference", "x.rxr", rxr, true},
        {"a cross reference of the wrong size", "x.rxr", rxr + "?", false},
        {"a restart file is never deleted", "x.rst", sim, false},
        {"a foreign name", "notes.txt", "Project:  x\nnctm\tunits\n", false},
    };
    writeFile(p.dir + "/x.rxr", rxr);
    for (const auto& c : cases) EXPECT_EQ(p.recognised(c.name, c.content), c.recognised) << c.what;

    // Without its cross reference a zone file is not known.
    unlink((p.dir + "/x.rxr").c_str());
    EXPECT_FALSE(p.recognised("x.rzf", ints({1, 3600}) + std::string(24, '\0')));
}

// Only a regular file at the name itself counts: not a link to an earlier run's file, not a folder.
TEST(ResultsKinds, OnlyRegularFilesAtTheName)
{
    Project p;
    writeFile(p.dir + "/y.cex", "Project:  x\nnctm\tunits\n1\tkg\n");
    ASSERT_EQ(symlink((p.dir + "/y.cex").c_str(), (p.dir + "/x.cex").c_str()), 0);
    EXPECT_FALSE(resfile_recognised(p.s.fms, (p.dir + "/x.cex").c_str()));
    ASSERT_EQ(mkdir((p.dir + "/x.ach").c_str(), 0755), 0);
    EXPECT_FALSE(resfile_recognised(p.s.fms, (p.dir + "/x.ach").c_str()));
    EXPECT_FALSE(resfile_recognised(p.s.fms, (p.dir + "/x.srf").c_str()));
}

// A project name with characters a pattern might take as its own still means itself.
TEST(ResultsKinds, ProjectNamesAreLiteral)
{
    Project p("a.b%d");
    EXPECT_TRUE(p.recognised("a.b%d.cex", "Project:  a.b%d\nnctm\tunits\n1\tkg\n"));
    EXPECT_FALSE(p.recognised("a.b%d.cex", "Project:  a.b12\nnctm\tunits\n1\tkg\n"));
}
