// The slips a user makes writing a project and its weather file by hand: each one is reported in
// a plain run with the place that holds it (file:line on the line after the message), and the run
// stops or goes on as the finding's severity says.
#include <gtest/gtest.h>

#include <string>

#include "testutil.h"

// Directory of the example projects, set at build time by the FLOWMIR_EXAMPLES macro.
static const std::string kExamples = FLOWMIR_EXAMPLES;

// One hand-made slip: an example file, one text replaced in it, and what a plain run must then
// report and return.
struct Slip {
    const char* name;
    const char* project; // "office" (with office.wth) or "co2_office"
    const char* file;    // the file changed: "prj" or "wth"
    const char* from;    // text replaced (first occurrence) by `to`
    const char* to;
    // Expected exit status of the run: 2 where the run stops, 0 where it goes on; a warning may
    // come with either, as the misspelt weather header does with 2.
    int status;
    const char* message; // a line of standard error
    const char* place;   // the place line that follows it
};

// clang-format off
static const Slip kSlips[] = {
    {"misspelt element keyword", "office", "prj", "1 9 plr_crack wallcrack", "1 9 plr_crak wallcrack", 2,
     "ERROR Undefined Element Type: plr_crak",
     "  at office.prj:59, field 3 (\"plr_crak\"); did you mean `plr_crack`?"},
    {"decimal comma in a path height", "office", "prj", "1 -1 1 1 0 0 0 0 0 1 0 0 1.0 1 2 1 270",
     "1 -1 1 1 0 0 0 0 0 1 0 0 1,3 1 2 1 270", 2,
     "ERROR 1 value left over on the line, not read; field 15 follows a comma between digits: write decimals "
     "with a point",
     "  at office.prj:89, field 31 (\"0\")"},
    {"zone temperature in degrees Celsius", "office", "prj", "60 294.15 0 OfficeWest", "60 21 0 OfficeWest", 2,
     "ERROR Temperature of zone 1 is 21 K, outside 200 to 400 K",
     "  at office.prj:81, field 9 (\"21\"); is this degrees Celsius? temperatures are in kelvin"},
    {"zone temperature barely plausible", "office", "prj", "60 294.15 0 OfficeWest", "60 410 0 OfficeWest", 0,
     "WARNING Temperature of zone 1 is 410 K, outside 200 to 400 K", "  at office.prj:81, field 9 (\"410\")"},
    {"negative zone volume", "office", "prj", "1 0 60 294.15 0 OfficeWest", "1 0 -60 294.15 0 OfficeWest", 2,
     "ERROR Volume of zone 1 is -60 m3: a volume cannot be negative", "  at office.prj:81, field 8 (\"-60\")"},
    {"decimal comma in a zone volume", "office", "prj", "1 0 60 294.15 0 OfficeWest",
     "1 0 60,5 294.15 0 OfficeWest", 2, "ERROR Bad short integer: OfficeWest",
     "  at office.prj:81, field 12 (\"OfficeWest\"); field 9 follows a comma between digits: a decimal comma "
     "splits a number in two"},
    {"path to a zone that does not exist", "office", "prj", "5 0 1 2 2 0", "5 0 1 7 2 0", 2,
     "ERROR Invalid zone number, path 5", "  at office.prj:93, field 4 (\"7\")"},
    {"section count one too low", "office", "prj", "4 ! zones", "3 ! zones", 2,
     "ERROR PRJ read error in Zone section; enable the echo feature then see Log file for where error occurred",
     "  at office.prj:84, field 1 (\"4\"); `flowmir --check office.prj` lists every slip of the file with its "
     "line; to enable the echo feature, set the echo value (the third word of the project's first line) to 1, or "
     "run the input test (-t), which always echoes"},
    {"species named with another case", "co2_office", "prj", "1 CO2 ccf occupant", "1 co2 ccf occupant", 2,
     "ERROR Source/sink element 1 names no species defined in the project: co2",
     "  at co2_office.prj:58, field 2 (\"co2\"); did you mean `CO2`? names are matched exactly, letter case "
     "included"},
    {"weather file that does not exist", "office", "prj", "office.wth", "offfice.wth", 2,
     "FATAL Could not open WTH file offfice.wth: No such file or directory", "  at office.prj:7; the WTH file"},
    {"decimal comma in a weather record", "office", "wth", "1/1 4:00:00 268.49", "1/1 4:00:00 268,49", 2,
     "ERROR WTH record 1/1 04:00:00 holds more than 10 values",
     "  at office.wth:10, field 13 (\"0\"); a comma between digits splits a number in two"},
    {"missing value in a weather record", "office", "wth", "101292 1.15 217 2.02 0 0 0 0 0",
     "101292 1.15 217 2.02 0 0 0 0", 2, "FATAL WTH record 1/1 04:00:00 ends after 9 of 10 values",
     "  at office.wth:10, field 12"},
    {"weather temperature in degrees Celsius", "office", "wth", "1/1 4:00:00 268.49", "1/1 4:00:00 -4.5", 2,
     "ERROR WTH record 1/1 04:00:00: ambient temperature -4.5 K lies outside 200 to 400 K",
     "  at office.wth:10, field 3; is this degrees Celsius? temperatures are in kelvin"},
    {"weather pressure out of range", "office", "wth", "268.49 101292", "268.49 1012", 2,
     "ERROR WTH record 1/1 04:00:00: barometric pressure 1012 Pa lies outside 50000 to 110000 Pa",
     "  at office.wth:10, field 4"},
    {"negative crack coefficient", "office", "prj", " 2.0e-6 0.0012 0.65", " 2.0e-6 -0.0012 0.65", 2,
     "ERROR Coefficient turb of element wallcrack is -0.0012: a flow coefficient cannot be negative",
     "  at office.prj:61, field 2 (\"-0.0012\")"},
    {"negative door coefficient", "office", "prj", " 3.0e-5 0.0050 0.5 0 2.0", " -3.0e-5 0.0050 0.5 0 2.0", 2,
     "ERROR Coefficient lam of element door is -3e-05: a flow coefficient cannot be negative",
     "  at office.prj:64, field 1 (\"-3.0e-5\")"},
    {"negative path multiplier", "office", "prj", "5 0 1 2 2 0 0 0 0 0 1 0 0 1.0 1 0",
     "5 0 1 2 2 0 0 0 0 0 1 0 0 1.0 -2 0", 2, "ERROR Multiplier of path 5 is -2: a multiplier cannot be negative",
     "  at office.prj:93, field 15 (\"-2\")"},
    {"end date before the start date beyond the weather", "office", "prj",
     "Jan01 00:00:00 Jan01 00:00:00 Jan02 24:00:00", "Jan01 00:00:00 Jan02 00:00:00 Jan01 24:00:00", 2,
     "FATAL End date not on weather file",
     "  at office.prj:26, field 5; the run control's end date lies before its start date: the run goes on across "
     "the end of the year; the weather file holds 1/1 to 1/2"},
    {"end time before the start time on one day", "office", "prj",
     "Jan01 00:00:00 Jan01 00:00:00 Jan02 24:00:00", "Jan01 00:00:00 Jan02 12:00:00 Jan02 06:00:00", 0,
     "WARNING The simulation ends (day 2, 21600 s) before it starts (day 2, 43200 s): it runs across the end of the "
     "year",
     "  at office.prj:26, field 6"},
    {"misspelt weather header", "office", "wth", "WeatherFile Flowpad", "WeatherFiel Flowpad", 2,
     "WARNING Bad weather file: office.wth",
     "  at office.wth:1, field 1; the first line must be `WeatherFile Flowpad 2.0`; did you mean `WeatherFile`?"},
};
// clang-format on

// A case's name as a test name: letters and digits, the rest underscores.
template <class Case> static std::string testName(const ::testing::TestParamInfo<Case>& info)
{
    // Test parameter names may hold only letters, digits and underscores, so every other character
    // becomes '_': "decimal comma in a path height" becomes decimal_comma_in_a_path_height. The
    // names must also differ from one another, which the tables' names do.
    std::string n = info.param.name;
    // isalnum is given an unsigned char, since passing a negative char value to it is undefined.
    for (char& c : n)
        if (!isalnum((unsigned char)c)) c = '_';
    return n;
}

// An empty fixture; each run takes its case through GetParam().
class Slips : public ::testing::TestWithParam<Slip> {};

TEST_P(Slips, ArePlacedInAPlainRun)
{
    const Slip& s = GetParam();
    std::string dir = scratchDir();
    // Both the project and office.wth are read fresh from the examples for every case, so each
    // case starts from unchanged files.
    std::string prj = readFile(kExamples + "/" + s.project + ".prj");
    std::string wth = readFile(kExamples + "/office.wth");
    // A reference to whichever text the case changes, so the replacement below edits that string
    // in place.
    std::string& changed = std::string(s.file) == "wth" ? wth : prj;
    // Stops the case when the example no longer holds the text, since the run would otherwise go
    // unchanged and the checks below would fail for another reason.
    ASSERT_NE(changed.find(s.from), std::string::npos) << s.from;
    changed = replaceFirst(changed, s.from, s.to);
    writeFile(dir + "/" + s.project + ".prj", prj);
    writeFile(dir + "/office.wth", wth);
    // The run gets "-q" and the bare project name and runs in dir, so its place lines name files
    // plainly, as office.prj:59.
    ChildResult r = runHost(std::string("-q ") + s.project + ".prj", dir);
    EXPECT_EQ(r.status, s.status) << r.err;
    // Message and place must be adjacent lines; finding each alone would not show that the place
    // belongs to that message.
    std::string shown = std::string(s.message) + "\n" + s.place;
    EXPECT_NE(r.err.find(shown), std::string::npos) << r.err;
    // The log has the same place after the message.
    std::string log = readFile(dir + "/" + s.project + ".xlog");
    std::string message = std::string(s.message);
    // Drops the severity word and keeps the space before the message text: "ERROR Undefined
    // Element Type: plr_crak" becomes " Undefined Element Type: plr_crak", so the match skips
    // whatever the log writes between severity and message.
    message = message.substr(message.find(' ')); // the log puts the source place between
    EXPECT_NE(log.find(message + "\n" + s.place), std::string::npos) << log;
}

// Empty prefix; each case is named by testName from its name field.
INSTANTIATE_TEST_SUITE_P(, Slips, ::testing::ValuesIn(kSlips), testName<Slip>);

// A right project gets no place lines at all.
TEST(RightProjects, SayNothingNew)
{
    // The unchanged examples are the baseline for the slips above: neither may print anything to
    // standard error or write a place line to its log.
    for (const char* name : {"office", "co2_office"}) {
        std::string dir = scratchDir();
        writeFile(dir + "/" + name + ".prj", readFile(kExamples + "/" + name + ".prj"));
        writeFile(dir + "/office.wth", readFile(kExamples + "/office.wth"));
        ChildResult r = runHost(std::string("-q ") + name + ".prj", dir);
        EXPECT_EQ(r.status, 0) << r.err;
        EXPECT_EQ(r.err, "");
        // "\n  at " is how a place line begins: the two-space indent right after the end of the
        // message's line.
        EXPECT_EQ(readFile(dir + "/" + name + ".xlog").find("\n  at "), std::string::npos);
    }
}

// Slips in the other inputs a run reads: each is placed at its own file and line, in a plain run
// and in the strict check's own form.
struct InputSlip {
    // Like Slip, with a second copied file and the strict check's expected line; the status is not
    // listed, as every case here must end with 2.
    const char* name;
    const char* project; // a test project, copied with its other files
    const char* other;   // the second file copied, "" none
    const char* file;    // the file changed
    const char* from;
    const char* to;
    const char* shown;   // message and place line of a plain run
    const char* checked; // the strict check's line
};

// clang-format off
static const InputSlip kInputSlips[] = {
    {"value missing in a CFD case file", "cpl_room.prj", "cpl_room_Room.CFD", "cpl_room_Room.CFD", "\n3.0,1.0,3.0\n",
     "\n0.5, x\n",
     "FATAL CFD input file error: domain lengths expected at line 35\n  at cpl_room_Room.CFD:35",
     "cpl_room_Room.CFD:35:1: fatal: CFD input file error: domain lengths expected at line 35"},
    {"reaction species named with another case", "tr_reaction.prj", "", "tr_reaction.prj", "\nB A 1e-4\n",
     "\nB a 1e-4\n",
     "ERROR Reaction source names no species defined in the project: a\n  at tr_reaction.prj:56, field 2 (\"a\"); "
     "did you mean `A`?",
     "tr_reaction.prj:56:2: error: Reaction source names no species defined in the project: a"},
};
// clang-format on

class InputSlips : public ::testing::TestWithParam<InputSlip> {};

TEST_P(InputSlips, ArePlacedInAPlainRunAndTheCheck)
{
    const InputSlip& s = GetParam();
    std::string dir = scratchDir();
    // Copies the project and its companion file; an empty companion name is passed over.
    for (std::string name : {s.project, s.other}) {
        if (name.empty()) continue;
        std::string text = fixture(name);
        // Only the file named by file is edited, and only the first occurrence of from; the from
        // texts here carry their newlines so they match whole lines.
        if (name == s.file) text = replaceFirst(text, s.from, s.to);
        writeFile(dir + "/" + name, text);
    }
    // The plain run must end with status 2 and show the message with its place line, both held in
    // shown.
    ChildResult r = runHost(std::string("-q ") + s.project, dir);
    EXPECT_EQ(r.status, 2) << r.err;
    EXPECT_TRUE(contains(r.err, s.shown)) << r.err;
    ChildResult c = runHost(std::string("--check ") + s.project, dir);
    // Both output streams are printed on failure, so a report on the other stream is still seen.
    EXPECT_EQ(c.status, 2) << c.out << c.err;
    EXPECT_TRUE(contains(c.out, s.checked)) << c.out;
}

INSTANTIATE_TEST_SUITE_P(, InputSlips, ::testing::ValuesIn(kInputSlips), testName<InputSlip>);

// Flows against the pressure difference are refused by the strict check too, at their value.
TEST(ValueSlips, FailTheCheckAtTheirValue)
{
    // The two negative-value slips of kSlips, run here through --check, whose line must carry the
    // same line and field as the plain run's place line: 61:2 and 93:15.
    const struct {
        const char* from;
        const char* to;
        const char* checked;
    } cases[] = {
        {" 2.0e-6 0.0012 0.65", " 2.0e-6 -0.0012 0.65",
         "office.prj:61:2: error: Coefficient turb of element wallcrack is -0.0012: a flow coefficient cannot be "
         "negative"},
        {"5 0 1 2 2 0 0 0 0 0 1 0 0 1.0 1 0", "5 0 1 2 2 0 0 0 0 0 1 0 0 1.0 -2 0",
         "office.prj:93:15: error: Multiplier of path 5 is -2: a multiplier cannot be negative"},
    };
    for (const auto& c : cases) {
        std::string dir = scratchDir();
        writeFile(dir + "/office.prj", replaceFirst(readFile(kExamples + "/office.prj"), c.from, c.to));
        writeFile(dir + "/office.wth", readFile(kExamples + "/office.wth"));
        // The check ends with status 2 for these errors, the same as the plain run.
        ChildResult r = runHost("--check office.prj", dir);
        EXPECT_EQ(r.status, 2) << c.to;
        EXPECT_TRUE(contains(r.out, c.checked)) << r.out;
    }
}
