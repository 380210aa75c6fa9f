// Broken case files: each is refused with its message before anything is solved or written.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <vector>

#include "cfd_fixture.h"

namespace
{

// One text change to the room case: the first place that matches from is replaced by to.
struct Edit {
    const char* from;
    const char* to;
};

// One refused case file. name labels failures, edits are applied in list order, and message is
// what must follow "FATAL " on the first line of the child's error output.
struct Broken {
    const char* name;
    std::vector<Edit> edits;
    const char* message; // the whole message, or its start when it ends in "..."
};

// Each case starts again from the unedited room fixture. Each edit is applied through replaceFirst
// to the text left by the one before. For example, "reference cell" first rewrites the reference
// line and then changes its cell "10,2,10" to "10,2,0".
std::string edited(const Broken& k)
{
    std::string text = cfdFixture("cfd_room.CFD");
    for (const Edit& e : k.edits)
        text = replaceFirst(text, e.from, e.to);
    return text;
}

// Checks that the child ended with status 2 and that its error output is exactly two lines: the
// FATAL message, then the place it was found.
void expectMessage(const ChildResult& r, const std::string& message)
{
    EXPECT_EQ(r.status, 2) << r.err;
    std::string want = "FATAL " + message;
    // want always starts with "FATAL ", so it is longer than 3. A trailing "..." turns the check
    // into a prefix test. For example, "Buffer overflow: xxxxx..." compares only "FATAL Buffer
    // overflow: xxxxx" with the start of the output, since the echoed line runs on past it.
    if (want.size() > 3 && want.compare(want.size() - 3, 3, "...") == 0)
        EXPECT_EQ(r.err.substr(0, want.size() - 3), want.substr(0, want.size() - 3)) << r.err;
    else
        EXPECT_EQ(r.err.substr(0, r.err.find('\n')), want) << r.err;
    // The place follows on one line: the case file, and the line for what the reader met there.
    std::string place = r.err.substr(r.err.find('\n') + 1);
    // place is everything after the first newline. If there is no newline, npos + 1 wraps to 0, so
    // place is the whole output and this prefix test fails.
    EXPECT_TRUE(place.rfind("  at ", 0) == 0 || place.rfind("  in ", 0) == 0 || place.rfind("  the case file", 0) == 0)
        << r.err;
    // place must name a .CFD path and hold exactly one newline, at its end, so nothing follows the
    // place line.
    EXPECT_TRUE(contains(place, ".CFD") && place.find('\n') == place.size() - 1) << r.err;
}

} // namespace

// Every case edits one value of the room fixture so that exactly one check in the reader fails.
// Each is read in a child process, because a fatal message ends that process.
TEST(CfdErrors, BrokenCaseFiles)
{
    // Put in place of a label line, this is long enough that the reader reports a buffer overflow.
    // Only the start of the message is compared, through the "..." rule.
    const std::string longLine(1100, 'x');
    // clang-format off
    const std::vector<Broken> cases = {
        {"grid count", {{"128,1,128", "0,1,128"}}, "CFD input file error: grid of 0 x 1 x 128 cells"},
        // Bounded before (n + 2) is formed: the largest int would overflow.
        {"grid count too large", {{"128,1,128", "2147483647,1,128"}}, "CFD input file error: grid of 2147483647 x 1 x 128 cells"},
        {"grid points too many", {{"128,1,128", "4000,4000,4000"}}, "CFD input file error: grid of 4000 x 4000 x 4000 cells"},
        {"width", {{"0.05 0.05", "0.05 -0.05"}}, "CFD input file error: cell width x 2: -0.05"},
        {"widths sum", {{"6.4,1.0,3.2", "6.0,1.0,3.2"}}, "CFD input file error: cell widths in x sum to 6.4, domain length 6"},
        {"width missing", {{"0.05 0.05 0.05 0.05 0.05 0.05 0.05 0.05\n! y", "0.05 0.05 0.05 0.05 0.05 0.05 0.05\n! y"}},
         "CFD input file error: cell width expected at line 56"},
        {"inlets", {{"\n1,2\n", "\n-1,2\n"}}, "CFD input file error: negative number of inlets: -1"},
        {"inlet type", {{"0,1,0.5,", "0,4,0.5,"}}, "CFD input error for inlet"},
        {"outlet type", {{"0,1,-0.3,", "0,5,-0.3,"}}, "Error setup outlet boundary condition"},
        {"inlet concentrations", {{"20.0,1\n1,0.001", "20.0,-1\n1,0.001"}}, "Inlet contamniant concentration must be set"},
        {"inlet six", {{"20.0,1\n1,0.001", "20.0,6\n1,0.001"}}, "Total number of contamniants at inlet must less than 5"},
        {"inlet above species", {{"20.0,1\n1,0.001", "20.0,2\n1,0.001"}}, "Total number of contamniants at inlet must be less than 1"},
        {"inlet contaminant", {{"\n1,0.001", "\n2,0.001"}}, "CFD input file error: contaminant number 2 at inlet Supply, expected 1..1"},
        {"outlet concentrations", {{"0,1,-0.3,0.2,20.0", "0,1,-0.3,0.2,20.0,-1"}}, "Outlet contamniant concentration must be set"},
        {"wall sources", {{"10.0,1\n", "10.0,-1\n"}}, "Wall contamniant source must be set"},
        {"wall above species", {{"10.0,1\n", "10.0,3\n"}}, "Total number of contamniants at wall must be less than 1"},
        {"wall contaminant", {{"\n1,1e-6", "\n0,1e-6"}}, "CFD input file error: contaminant number 0 at wall patch, expected 1..1"},
        {"inlet outside", {{"120,124", "120,140"}}, "CFD input file error inlet location setup"},
        {"inlet inside", {{"! i range\n1,1\n", "! i range\n2,2\n"}}, "CFD input file error inlet location setup"},
        {"outlet outside", {{"128,128\n! j", "129,129\n! j"}}, "CFD input file error outlet location setup"},
        {"temperature wall", {{"1,1\n! temperature", "0,0\n! temperature"}}, "CFD input file error constant temperature wall location setup"},
        {"heat flux wall", {{"128,128\n! flux", "129,129\n! flux"}}, "CFD input file error constant heat flux wall location setup"},
        {"block", {{"1,20\n", "1,200\n"}}, "CFD input file error block location setup: REFBLOCK desk"},
        {"blocks", {{"! number\n1\n! block", "! number\n-1\n! block"}}, "CFD input file error: negative number of blocks: -1"},
        {"monitor", {{"64,2,64", "64,3,64"}}, "CFD input file error monitor cell location setup: 64,3,64"},
        {"reference cell", {{"0,2,-1.0,0.01,0.5,22.0", "0,1,0.0,0.0,22.0"}, {"10,2,10", "10,2,0"}},
         "CFD input file error pressure reference cell location setup: 10,2,0"},
        {"report step", {{"1,128,64 1,1,1", "1,128,0 1,1,1"}}, "CFD input file error result report range setup: I 1,128,0"},
        {"report range", {{"1,128,64 1,1,1", "1,128,64 1,2,1"}}, "CFD input file error result report range setup: J 1,2,1"},
        {"slice", {{"2,10,100", "2,10,200"}}, "CFD input file error slice location setup: z 200"},
        {"slices", {{"3,32,64,96", "-3,32,64,96"}}, "CFD input file error: negative number of x slices: -3"},
        {"schemes", {{"2,2,2,2,2", "upwind"}}, "CFD input file error convective differential schemes needed"},
        {"relaxation", {{"0.5,0.5,0.5,0.8,0.9,0.7,0.7,0.9", "0,0.5,0.5,0.8,0.9,0.7,0.7,0.9"}},
         "CFD input file error: under relaxation of U must be positive: 0"},
        {"contaminant relaxation", {{"0.5,0.5,0.5,0.8,0.9,0.7,0.7,0.9", "0.5,0.5,0.5,0.8,0.9,0.7,0.7,0"}},
         "CFD input file error under relaxation for contaminant needed"},
        {"false time step", {{"0.1,0.1,0.1,1.0,5,5,10.0", "0.1,0.1,0.1,-1.0,5,5,10.0"}},
         "CFD input file error: false time step of T must be positive: -1"},
        {"contaminant false time step", {{"0.1,0.1,0.1,1.0,5,5,10.0", "0.1,0.1,0.1,1.0,5,5,0"}},
         "CFD input file error false time step for contaminant needed"},
        {"variable false time step", {{"100,0.5,0.5,0.5,2.0,5,5,20.0", "100,0.5,0.5,0.5,2.0,5,5,0"}},
         "CFD input file error variable false time step for contaminant needed"},
        {"second false time step", {{"100,0.5,0.5,0.5,2.0", "100,0,0.5,0.5,2.0"}},
         "CFD input file error: false time step of U must be positive: 0"},
        {"reference temperature", {{"20.0,20.0", "20.0,-300.0"}}, "CFD input file error: reference temperature (K) must be positive: -27"},
        {"density", {{"! air density\n1.2", "! air density\n0"}}, "CFD input file error: air density must be positive: 0"},
        {"viscosity", {{"1.5e-5", "-1.5e-5"}}, "CFD input file error: kinematic viscosity must be positive: -1.5e-05"},
        {"specific heat", {{"1005.0", "0.0"}}, "CFD input file error: specific heat must be positive: 0"},
        {"Prandtl number", {{"0.71\n", "0\n"}}, "CFD input file error: Prandtl number must be positive: 0"},
        {"comma", {{"64,2,64", "64 2 64"}}, "CFD input file error: monitor cell expected at line 182"},
        {"short file", {{"! Prandtl number\n0.71\n", "! Prandtl number\n"}}, "CFD input file error: Prandtl number expected at line 219"},
        {"label line", {{"! grid label 2", longLine.c_str()}}, "Buffer overflow: xxxxx..."},
    };
    // clang-format on
    for (const Broken& k : cases) {
        // Names the case in any failure that follows, since every case runs through the same
        // lines.
        SCOPED_TRACE(k.name);
        // The edited text is built in the parent and captured by reference. Only the writing and
        // reading of the case happen in the child.
        std::string text = edited(k);
        // The child's exit status and error output come back in r. expectMessage requires status
        // 2.
        ChildResult r = runChild([&] {
            CfdCase c(text);
            c.read();
        });
        // Passes the expected message through the "..." rule of expectMessage unchanged.
        expectMessage(r, k.message);
    }
}

// Refusals that come from the file system, from sizes, or from a second call, rather than from an
// edited value.
TEST(CfdErrors, CaseFileAndCalls)
{
    // No case file.
    CfdCase none("");
    // The case path is taken first so that the message can be built from it.
    std::string path = none.path(".CFD");
    // Removed so that nothing exists at the path, whatever the constructor wrote there.
    remove(path.c_str());
    expectMessage(runChild([&] { none.read(); }), "Unable to locate input file " + path);

    // A FIFO in place of the case file is refused, not waited on for ever.
    CfdCase fifo("");
    // The path is cleared so that mkfifo can create the FIFO there.
    remove(fifo.path(".CFD").c_str());
    // ASSERT stops the test if the FIFO cannot be made. Without it, the read would meet an
    // ordinary missing file and test nothing. The reader must refuse the FIFO as not a regular
    // file instead of blocking on its open.
    ASSERT_EQ(mkfifo(fifo.path(".CFD").c_str(), 0600), 0);
    expectMessage(runChild([&] { fifo.read(); }), "Unable to locate input file " + fifo.path(".CFD") +
                                                       ": Not a regular file");

    // A title longer than its buffer is refused, not split into the values.
    CfdCase title(std::string(5000, 't') + "\n" + cfdFixture("cfd_room.CFD"));
    // The 5000-character title is put before the whole fixture. Only the "FATAL Buffer overflow:
    // ttt" prefix is compared.
    expectMessage(runChild([&] { title.read(); }), "Buffer overflow: ttt...");

    // A report that cannot be created is not written through a missing stream.
    CfdCase held(cfdFixture("cfd_room.CFD"));
    // The real cause comes first.
    mkdir(held.path(".bal.part").c_str(), 0755);
    // A directory at the .bal.part path stops the report from being created. expectMessage is not
    // used, because two lines are expected here and the first is an ERROR.
    ChildResult heldRun = runChild([&] { held.read(); });
    EXPECT_EQ(heldRun.status, 2);
    // Exact text: first the ERROR naming the .part path with the system's reason, then the FATAL
    // naming the final .bal path.
    EXPECT_EQ(heldRun.err, "ERROR Cannot create " + held.path(".bal.part") + ": Is a directory\nFATAL Unable to create CFD file " +
                               held.path(".bal") + "; is it already open?\n");

    // An opening name longer than its record.
    CfdCase name(replaceFirst(cfdFixture("cfd_room.CFD"), "\nSupply\n", "\n" + std::string(300, 'n') + "\n"));
    // 300 characters replace the inlet name "Supply". The message gives the 255-character limit
    // and the line the name stands on.
    expectMessage(runChild([&] { name.read(); }),
                  "CFD input file error: inlet name longer than 255 characters at line 79");

    // The arrays are sized by the first reading: a later one with another grid is refused.
    CfdCase again(cfdFixture("cfd_room.CFD"));
    // Both readings run in one child, because the second ends it. The first reading sizes the
    // arrays for 128 x 1 x 128.
    expectMessage(runChild([&] {
                      again.read();
                      // The case file is rewritten with 64 cells in x, and only the second reading
                      // sees that change.
                      writeFile(again.path(".CFD"),
                                replaceFirst(cfdFixture("cfd_room.CFD"), "128,1,128", "64,1,128"));
                      // A second reading of the same record, made straight through input. It must
                      // name both grids, the new one and the one first read.
                      input(again.s.fms, 0);
                  }),
                  "CFD input file error: grid of 64 x 1 x 128 cells, first read 128 x 1 x 128");
}
