// What the four readers built on the shared bracket (weather, ambient contaminant, wind pressure
// and continuous control values) must all do alike: pass the records before the run's start day
// so that the first bracket holds the right two records with their own values, and start the
// file again from day one at a new year, also when a "*" ended it early, without allocating and
// without disturbing the text reader. One table of readers, every scenario run for each.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <ostream>
#include <string>
#include <vector>

#include "boundary/ctm_file.h"
#include "boundary/weather.h"
#include "boundary/wpc_file.h"
#include "controls/valfile.h"
#include "engine/simloop.h"
#include "network/airnet.h"
#include "network/sim_data.h"
#include "support/nxt.h"
#include "support/timeconv.h"
#include "testutil.h"
#include "transport/species.h"

namespace
{

int quietFcn(FlowmirState*, const char*, const char*, int*)
{
    return 0;
}

// One record: its date and time as the file writes them and its value in the row's own unit;
// a date of "*" ends the file there.
struct Rec {
    std::string date, time;
    double v;
};

// A state every reader can work in: a logged, quiet error function; the ambient node with one
// trace species, CO2; one airflow path from the ambient at (1, 0, 0), the wind-pressure file's
// one location.
struct Bench {
    TestState s;
    Species co2{};
    double ambMf[1] = {4e-4}, roomMf[1] = {8e-4};
    AirNode amb{}, room{};
    AirLink link{};
    float zero = 0.0f;
    PLDloc locs[2]{};
    std::string dir = scratchDir();

    Bench()
    {
        s.openLog();
        FlowmirState* fms = s.fms;
        fms->errorFcn = quietFcn;
        fms->iH2O = -1;
        snprintf(co2.name, sizeof co2.name, "CO2");
        co2.CC0 = 4e-4f;
        fms->nctm = 1;
        fms->ctm = &co2;
        amb.R = room.R = 287.055;
        amb.T = room.T = 293.15;
        amb.Mf = ambMf;
        room.Mf = roomMf;
        fms->ambt = &amb;
        fms->gravity = 9.8055f;
        link.nr = 1;
        link.nodeN = &amb;
        link.nodeM = &room;
        link.srcN = amb.Mf;
        link.srcM = room.Mf;
        link.windP = &zero;
        link.locIdx = 1;
        fms->linkList = &link;
        locs[1] = PLDloc{1, 1.0f, 0.0f, 0.0f, 0, 1};
        fms->PLDlist = locs;
        fms->npld = 1;
    }
    ~Bench()
    {
        WTH_close(s.fms);
        CTM_close(s.fms);
        WPC_close(s.fms);
        CVF_close(s.fms);
    }
    FlowmirState* fms() { return s.fms; }
};

std::string mmdd(int day)
{
    char buf[16];
    return datxstr(nullptr, day, buf);
}

std::string num(double v)
{
    char buf[32];
    snprintf(buf, sizeof buf, "%.10g", v);
    return buf;
}

// The records in a reader's layout: `head` and `tail` go around each value.
std::string records(const std::vector<Rec>& recs, double unit, const std::string& head, const std::string& tail)
{
    std::string text;
    for (const Rec& r : recs)
        text += r.date == "*" ? "*\n12/31 24:00:00 never read\n"
                              : r.date + " " + r.time + head + num(r.v * unit) + tail + "\n";
    return text;
}

// The readers take the part of the folder that reads the file; the table takes the record.
template <auto F> int getOf(FlowmirState* fms, int day, int time, int advancePastNow)
{
    return F(fms, day, time, advancePastNow);
}
template <auto F> void closeOf(FlowmirState* fms) { F(fms); }

// One row per reader: how its file is written and named, brought to a time and read back.
struct Reader {
    const char* name;
    double unit; // the file holds a record's value times this
    std::string (*text)(int first, int last, const std::vector<Rec>& recs, double unit);
    void (*use)(FlowmirState* fms, const std::string& path);
    void (*init)(FlowmirState* fms, int startDay, int endDay);
    int (*get)(FlowmirState* fms, int day, int time, int advancePastNow);
    double (*value)(Bench& b);
    void (*close)(FlowmirState* fms);
    bool (*holdsStream)(FlowmirState* fms);
    bool calendar; // the file gives each day's type: day 365 and day 1 both begin its week
};

const Reader kReaders[] = {
    {"weather", 1.0,
     [](int first, int last, const std::vector<Rec>& recs, double unit) {
         std::string text = "WeatherFile Flowpad 2.0\ntest weather\n" + mmdd(first) + " " + mmdd(last) + "\n";
         for (int d = first; d <= last; d++) {
             std::string dow = std::to_string((d - 1) % 7 + 1);
             text += mmdd(d) + " " + dow + " " + dow + " 0 0.0\n";
         }
         return text + records(recs, unit, " ", " 101325 0 0 0 1 2 3 4 5");
     },
     [](FlowmirState* fms, const std::string& path) { snprintf(fms->wthPath, sizeof fms->wthPath, "%s", path.c_str()); },
     [](FlowmirState* fms, int start, int end) { WTH_init(fms, start, end, 1); }, getOf<WTH_get>,
     [](Bench& b) { return (double)b.fms()->Tambt; }, closeOf<WTH_close>,
     [](FlowmirState* fms) { return fms->bnd.wthFile != nullptr; }, true},
    {"ambient contaminant", 1e-6,
     [](int first, int last, const std::vector<Rec>& recs, double unit) {
         return "SpeciesFile Flowpad 2.0\ntest contaminants\n" + mmdd(first) + " " + mmdd(last) + "\n1 CO2\n" +
                records(recs, unit, " ", "");
     },
     [](FlowmirState* fms, const std::string& path) { snprintf(fms->ctmPath, sizeof fms->ctmPath, "%s", path.c_str()); },
     [](FlowmirState* fms, int start, int end) { CTM_init(fms, start, end, 1); }, getOf<CTM_get>,
     [](Bench& b) { return b.ambMf[0]; }, closeOf<CTM_close>,
     [](FlowmirState* fms) { return fms->bnd.ctmFile != nullptr || fms->bnd.spindx != nullptr; }, false},
    {"wind pressure", 1.0,
     [](int first, int last, const std::vector<Rec>& recs, double unit) {
         return "WPCfile Flowpad 2.4\nwind tunnel study\n1 0 1 0\n" + mmdd(first) + " " + mmdd(last) +
                "\n\n1 1 0 0 0\n" + records(recs, unit, " 101325 1.2\n", "");
     },
     [](FlowmirState* fms, const std::string& path) {
         snprintf(fms->wpcPath, sizeof fms->wpcPath, "%s", path.c_str());
         fms->_useWPCwp = 1;
         fms->wpcUse = 1;
     },
     [](FlowmirState* fms, int start, int end) { WPC_init(fms, start, end, 1); }, getOf<WPC_get>,
     [](Bench& b) { return (double)*b.link.windP; }, closeOf<WPC_close>,
     [](FlowmirState* fms) { return fms->bnd.wpcFile != nullptr; }, false},
    {"continuous control values", 1.0,
     [](int first, int last, const std::vector<Rec>& recs, double unit) {
         return "ContinuousValuesFile Flowpad 2.1\ntest values\n" + mmdd(first) + " " + mmdd(last) + "\n1\nA\n" +
                records(recs, unit, " ", "");
     },
     [](FlowmirState* fms, const std::string& path) { snprintf(fms->cvfPath, sizeof fms->cvfPath, "%s", path.c_str()); },
     [](FlowmirState* fms, int start, int end) { CVF_init_data(fms, start, end, 1); }, getOf<CVF_get>,
     [](Bench& b) { return (double)b.fms()->bnd.cvfV[0]; }, closeOf<CVF_close>,
     [](FlowmirState* fms) { return fms->bnd.cvfFile != nullptr; }, false},
};

// Writes the records as the reader's file and makes it the state's.
void stage(Bench& b, const Reader& r, int first, int last, const std::vector<Rec>& recs)
{
    std::string path = b.dir + "/bracket_test.txt";
    writeFile(path, r.text(first, last, recs, r.unit));
    r.use(b.fms(), path);
}

// A value read back against the hand value in record units, to float precision: a record one
// off, or the wrong weight, misses by far more.
void expectValue(const Reader& r, Bench& b, double want)
{
    double got = r.value(b) / r.unit;
    EXPECT_NEAR(got, want, 1e-7 * std::fabs(want)) << r.name;
}

// A failing row names its reader.
void PrintTo(const Reader& r, std::ostream* os)
{
    *os << r.name;
}

class BracketReaders : public ::testing::TestWithParam<Reader>
{
};

std::string rowName(const ::testing::TestParamInfo<Reader>& info)
{
    std::string n = info.param.name;
    for (char& c : n)
        if (c == ' ') c = '_';
    return n;
}

} // namespace

// Records before the start day are passed on the way to the start; the earlier record of the
// first bracket must carry its own values, not those of a record further back.
TEST_P(BracketReaders, RecordsBeforeTheStartDay)
{
    const Reader& r = GetParam();
    struct Step {
        int time, advancePastNow, ahead; // seconds from the time to the later record
        double v;
    };
    struct Case {
        const char* name;
        std::vector<Rec> recs;
        int startDay, endDay;
        std::vector<Step> steps;
    };
    std::vector<Rec> hourlyDay1;
    for (int h = 1; h <= 24; h++)
        hourlyDay1.push_back({"1/1", std::to_string(h) + ":00:00", 250.0 + h});
    std::vector<Rec> hourly = hourlyDay1;
    hourly.push_back({"1/2", "01:00:00", 300});
    const Case cases[] = {
        // From 1/2 12:00 (280) to 1/3 12:00 (290): three quarters of the way at 06:00.
        {"daily at noon",
         {{"1/1", "12:00:00", 270}, {"1/2", "12:00:00", 280}, {"1/3", "12:00:00", 290}},
         3,
         3,
         {{0, 1, 43200, 285}, {21600, 0, 21600, 287.5}}},
        // 24:00 of day 1 (274) is the start of day 2; half-way to 01:00 (300).
        {"24:00 of the day before", hourly, 2, 3, {{0, 1, 3600, 274}, {1800, 0, 1800, 287}}},
        // Between 18:00 of day 1 (260) and 06:00 of day 2 (280).
        {"evening of the day before",
         {{"1/1", "00:00:00", 200}, {"1/1", "18:00:00", 260}, {"1/2", "06:00:00", 280}},
         2,
         3,
         {{0, 1, 21600, 270}, {10800, 0, 10800, 275}}},
        // The record at 24:00 of day 1 (220) holds at the start, half-way to noon (240) at 06:00.
        {"24:00 of the day before, then noon",
         {{"1/1", "12:00:00", 210}, {"1/1", "24:00:00", 220}, {"1/2", "12:00:00", 240}},
         2,
         3,
         {{0, 1, 43200, 220}, {21600, 0, 21600, 230}}},
        // A run of day 2 alone, to the record at its end.
        {"one day from the evening before",
         {{"1/1", "06:00:00", 300}, {"1/1", "18:00:00", 400}, {"1/2", "06:00:00", 500}, {"1/2", "24:00:00", 600}},
         2,
         2,
         {{0, 1, 21600, 450}, {10800, 0, 10800, 475}, {54000, 0, 32400, 550}, {86400, 0, 0, 600}}},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bench b;
        FlowmirState* fms = b.fms();
        stage(b, r, 1, 3, k.recs);
        r.init(fms, k.startDay, k.endDay);
        for (const Step& st : k.steps) {
            SCOPED_TRACE(st.time);
            EXPECT_EQ(r.get(fms, k.startDay, st.time, st.advancePastNow), st.ahead);
            expectValue(r, b, st.v);
        }
        EXPECT_EQ(fms->errorCount, 0) << b.s.log();
    }
}

// A run from day 365 into day 1: at midnight the file is prepared again from day 1, also when a
// "*" ended it early, keeping its arrays; the text reader's own input is never disturbed and
// closing balances the heap.
TEST_P(BracketReaders, NewYearStartsTheFileAgainFromDayOne)
{
    const Reader& r = GetParam();
    struct Case {
        const char* name;
        std::vector<Rec> recs;
        int noonAhead, midnightAhead; // on day 365
        double noon, midnight;
    } cases[] = {
        {"records to 24:00",
         {{"1/1", "00:00:00", 260}, {"1/1", "12:00:00", 270}, {"12/31", "12:00:00", 280}, {"12/31", "24:00:00", 290}},
         43200,
         0,
         280,
         290},
        // The last record read is 06:00: its values held, the seconds to it negative.
        {"ended by a star",
         {{"1/1", "00:00:00", 260}, {"1/1", "12:00:00", 270}, {"12/31", "06:00:00", 280}, {"*", "", 0}},
         -21600,
         -64800,
         280,
         280},
    };
    for (const Case& k : cases) {
        SCOPED_TRACE(k.name);
        Bench b;
        FlowmirState* fms = b.fms();
        stage(b, r, 1, 365, k.recs);
        std::string other = b.dir + "/other.txt";
        writeFile(other, "alpha beta\n");
        ASSERT_EQ(nxtopen(fms, other.c_str(), __FILE__, __LINE__), 0);
        FILE* input = fms->_UNXT;
        char word[64];
        nxtwrd(fms, word, 0, sizeof word);

        r.init(fms, 365, 1);
        if (r.calendar) {
            EXPECT_EQ(fms->dayType, 1);
        }
        uint64_t allocated = fms->bytesAllocated;
        EXPECT_EQ(r.get(fms, 365, 43200, 1), k.noonAhead);
        expectValue(r, b, k.noon);
        EXPECT_EQ(r.get(fms, 365, 86400, 0), k.midnightAhead);
        expectValue(r, b, k.midnight);
        EXPECT_EQ(fms->bytesAllocated, allocated); // the per-step path allocates nothing

        fms->dayofy = 365;
        fms->endDate = 1;
        fms->stepEndTime = 86400;
        rolloverNewSimDate(fms, 0);
        EXPECT_EQ(fms->dayofy, 1);
        EXPECT_EQ(fms->bytesAllocated, allocated); // the arrays are kept
        if (r.calendar) {
            EXPECT_EQ(fms->dayType, 1);
        }
        EXPECT_EQ(r.get(fms, 1, 0, 1), 43200);
        expectValue(r, b, 260);
        EXPECT_EQ(r.get(fms, 1, 21600, 0), 21600);
        expectValue(r, b, 265);
        EXPECT_EQ(fms->bytesAllocated, allocated);
        EXPECT_EQ(fms->errorCount, 0) << b.s.log();

        EXPECT_EQ(fms->_UNXT, input);
        nxtwrd(fms, word, 0, sizeof word);
        EXPECT_STREQ(word, "beta");
        nxtclose(fms);

        r.close(fms);
        EXPECT_EQ(fms->bytesAllocated, fms->bytesFreed);
        EXPECT_FALSE(r.holdsStream(fms));
        r.close(fms); // harmless twice
        fms->dayofy = 365;
        rolloverNewSimDate(fms, 0); // and nothing to prepare again once closed
        EXPECT_FALSE(r.holdsStream(fms));
        EXPECT_EQ(fms->bytesAllocated, fms->bytesFreed);
    }
}

INSTANTIATE_TEST_SUITE_P(Readers, BracketReaders, ::testing::ValuesIn(kReaders), rowName);
