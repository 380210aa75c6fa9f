// The ".sim" results file: written through the writer for a hand-built network of two zones,
// the ambient and three paths, compared byte for byte with the layout built here, read back
// with the reader, and refused by the reader and by flowmir-sim when cut or foreign.
#include <gtest/gtest.h>
#include <sys/stat.h>
#include <sys/wait.h>
#include <unistd.h>

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "network/airnet.h"
#include "results/extremes.h"
#include "results/resfile.h"
#include "results/simfile.h"
#include "results/simread.h"
#include "support/log.h"
#include "testutil.h"

namespace {

// Installed as the state's errorFcn by TinyNet and returns 0 for every report. The failed-write
// and misnumbered-node tests still find each error in errorCount and in the log.
int quietFcn(FlowmirState*, const char*, const char*, int*)
{
    return 0;
}

// The state of the network at one listing time.
struct Snapshot {
    // day is a day of the year (1..365). time counts seconds since midnight, and 86400 stands for
    // 24:00 at a day's end.
    int day, dayType, time;
    float Ta, Ws, Wd;
    double dP[3], F0[3], F1[3];  // paths
    double T[2], rho[2], M[2];   // zones
    float Pg[2];
    // Rows 0 and 1 are the zones and row 2 is the ambient. TinyNet::apply copies the whole table
    // into the storage the nodes' Mf pointers name.
    double mf[3][2];             // zone 1, zone 2, ambient; two species
};

// Bytes in the file's order, little-endian.
struct Bytes {
    std::string b;
    // Writes the low byte first whatever the host's order: i16(365) appends 0x6d, then 0x01. The
    // value is cast to 16 bits, so only the low half of an int survives.
    void i16(int v)
    {
        uint16_t u = (uint16_t)v;
        b += (char)(u & 0xff);
        b += (char)(u >> 8);
    }
    void i32(int v)
    {
        uint32_t u = (uint32_t)v;
        for (int k = 0; k < 4; k++) b += (char)((u >> (8 * k)) & 0xff);
    }
    // Narrows to float first, because the file stores singles, then appends the float's bit
    // pattern through i32 so it is little-endian too. 101325.0 is exact in float, so the ambient
    // pressure matches bit for bit.
    void f32(double v)
    {
        float f = (float)v;
        uint32_t u;
        memcpy(&u, &f, 4);
        i32((int)u);
    }
};

// A ring of two zones and the ambient joined by three paths, held in a TestState whose
// FlowmirState the writer reads. The constructor wires the lists and counters, and apply() loads
// one Snapshot into the nodes and links before each writer call.
struct TinyNet {
    TestState s;
    std::string dir;
    AirNode z1{}, z2{}, amb{};
    AirLink p1{}, p2{}, p3{};
    // Each node's Mf points into its row here, so apply() changes the mass fractions the writer
    // sees without repointing any node.
    double mf[3][2] = {};
    float mfmaxData[4][2] = {};
    // Row 0 is left null. Rows 1..3 hold zone 1, zone 2 and the ambient, because expectedFile
    // reads mfmax[i + 1] for zones and mfmax[3] for the ambient. Tests fill mfmaxData to stand in
    // for the transport loop's daily maxima.
    float* mfmax[4] = {nullptr, mfmaxData[1], mfmaxData[2], mfmaxData[3]};
    // The last nonzero entry is at index 3, so the trailer starts with 3 and carries entries 0..3,
    // which are 0, 5, 0 and 7. The two trailing zeros are not written.
    int bins[6] = {0, 5, 0, 7, 0, 0};

    // Whatever a test left open goes as after a failed run.
    ~TinyNet() { resfile_abandon_all(s.fms); }

    TinyNet(int pf, int zf, int zc, int nctm)
    {
        // Opened first so that errors and traces the writer reports land in the log that the tests
        // read back with s.log().
        s.openLog();
        FlowmirState* f = s.fms;
        f->errorFcn = quietFcn;
        dir = scratchDir();
        // The folder ends in a slash and the project is named tiny, so the results go to
        // dir/tiny.sim, the path simPath() returns.
        snprintf(f->_pdir, sizeof f->_pdir, "%s/", dir.c_str());
        snprintf(f->_prjname, sizeof f->_prjname, "tiny");
        f->pfres = pf, f->zfres = zf, f->zcres = zc;
        f->nctm = nctm;
        // nafnd 3 is the two zones plus the ambient. ForeignFilesAreRefused shows the reader
        // refusing a header that claims 4 against these counts.
        f->nzone = 2, f->npath = 3, f->nafnd = 3, f->nafpt = 3;
        f->listStep = 3600;
        // Listing starts on day 365 at 0 s and ends on day 1 at 3600 s, so the run crosses the
        // year's end. These values become the header's date0/time0 and date1/time1.
        f->dayofy = 365, f->dayType = 7, f->stepStartTime = f->stepEndTime = 0;
        f->endDate = 1, f->endTime = 3600;
        f->Pambt = 101325.0;
        AirNode* nodes[3] = {&z1, &z2, &amb};
        // The s_nr values 5, 2 and 0 differ from the node numbers 1..3. The identification block
        // is therefore checked to carry s_nr, not nr.
        int snr[3] = {5, 2, 0};
        for (int i = 0; i < 3; i++) {
            nodes[i]->nr = i + 1;
            nodes[i]->styp = NODE_ZONE;
            nodes[i]->s_nr = snr[i];
            // Only the zones have variable pressure. Leaving NF_VARP off the ambient keeps it out
            // of the daily gage-pressure extremes.
            nodes[i]->flags = i < 2 ? NF_VARP : 0;
            nodes[i]->Mf = mf[i];
            nodes[i]->next = i < 2 ? nodes[i + 1] : nullptr;
        }
        f->nodeList = &z1;
        f->ambt = &amb;
        // Path 1 runs from the ambient into zone 1, path 2 from zone 1 to zone 2, and path 3 from
        // zone 2 out. Their s_nr values 3, 1 and 2 form the path identification in expectedFile.
        link(p1, 1, 3, amb, z1);
        link(p2, 2, 1, z1, z2);
        link(p3, 3, 2, z2, amb);
        p3.flags = LF_AHO;  // a system path: no daily maxima
        p1.next = &p2;
        p2.next = &p3;
        f->linkList = &p1;
        // Without species there is no maxima table, so Mfmax stays null and the day summary has
        // none to read.
        f->Mfmax = nctm ? mfmax : nullptr;
        // These solver counters reappear in the trailer after the histogram length, in this order:
        // 26, 52, 3, 27, 60, 61, 4, 40, 9, 8, 7, 6, 66.
        f->stepCount = 26, f->stepIters = 52, f->nSolveSTS = 3, f->nSolveAf = 27, f->nFillAf = 60;
        f->nLufSkyS = 61, f->nSaPcg = 4, f->nSaPcgIt = 40, f->nSolveMft = 9, f->nSolveMfn = 8;
        f->nLufSkyN = 7, f->nSaBcg = 6, f->nSaBcgIt = 66;
        f->JfacBins = bins;
        f->nJfacBins = 6;
    }
    // Sets only the numbering and the two ends. Flags, flows and maxima stay zero from the
    // value-initialised members until apply() or a test sets them.
    static void link(AirLink& l, int nr, int snr, AirNode& n, AirNode& m)
    {
        l.nr = nr;
        l.styp = LINK_PATH;
        l.s_nr = snr;
        l.nodeN = &n;
        l.nodeM = &m;
    }
    FlowmirState* fms() { return s.fms; }
    std::string simPath() const { return dir + "/tiny.sim"; }

    // Loads one snapshot into the fields the writer reads, with stepEndTime carrying the listing
    // time. Pambt keeps the constructor's 101325 Pa, which is why every record expects that
    // pressure.
    void apply(const Snapshot& v)
    {
        FlowmirState* f = s.fms;
        f->dayofy = v.day, f->dayType = v.dayType, f->stepEndTime = v.time;
        f->Tambt = v.Ta, f->Wspd = v.Ws, f->Wdir = v.Wd;
        AirLink* links[3] = {&p1, &p2, &p3};
        for (int i = 0; i < 3; i++) {
            links[i]->dP = v.dP[i];
            links[i]->Flow[0] = v.F0[i];
            links[i]->Flow[1] = v.F1[i];
        }
        AirNode* zones[2] = {&z1, &z2};
        for (int i = 0; i < 2; i++) {
            zones[i]->T = v.T[i];
            zones[i]->rho = v.rho[i];
            zones[i]->M = v.M[i];
            zones[i]->Pgage = v.Pg[i];
        }
        // Copying into mf rather than repointing Mf keeps the node pointers set in the constructor
        // valid.
        memcpy(mf, v.mf, sizeof mf);
    }
};

// Two days across the year's end: day 365 listed at 0, 12:00 and 24:00, day 1 at 0 and 01:00.
const Snapshot snaps[5] = {
    {365, 7, 0, 280.0f, 3.0f, 90.0f, {1.5, -2.0, 0.25}, {0.01, 0.0, 0.02}, {0.0, -0.03, 0.0},
     {293.15, 295.0}, {1.20, 1.19}, {60.0, 72.0}, {1.0f, -0.5f}, {{1e-6, 0.5}, {2e-6, 0.25}, {3e-6, 0.125}}},
    {365, 7, 43200, 290.0f, 1.0f, 180.0f, {-3.0, 1.0, 4.0}, {0.0, 0.04, 0.05}, {-0.02, 0.0, 0.0},
     {294.0, 296.5}, {1.21, 1.18}, {61.0, 71.0}, {3.0f, -1.5f}, {{4e-6, 0.4}, {1e-6, 0.3}, {3e-6, 0.125}}},
    {365, 7, 86400, 275.0f, 5.0f, 270.0f, {0.5, -0.5, 2.0}, {0.015, 0.0, 0.01}, {0.0, -0.01, 0.0},
     {292.0, 294.0}, {1.22, 1.2}, {62.0, 70.0}, {-2.0f, 0.75f}, {{2e-6, 0.6}, {5e-6, 0.2}, {3e-6, 0.125}}},
    {1, 1, 0, 275.0f, 5.0f, 270.0f, {0.5, -0.5, 2.0}, {0.015, 0.0, 0.01}, {0.0, -0.01, 0.0},
     {292.0, 294.0}, {1.22, 1.2}, {62.0, 70.0}, {-2.0f, 0.75f}, {{2e-6, 0.6}, {5e-6, 0.2}, {3e-6, 0.125}}},
    {1, 1, 3600, 278.5f, 2.5f, 0.0f, {2.5, -6.0, 1.0}, {0.03, 0.0, 0.0}, {0.0, -0.06, -0.01},
     {291.0, 293.5}, {1.23, 1.21}, {63.0, 69.0}, {0.5f, -3.25f}, {{1e-6, 0.1}, {1e-6, 0.1}, {4e-6, 0.25}}},
};

// Daily maxima of the mass fractions as the time-step loop would have kept them (rows 1..3).
const float dayMf[2][4][2] = {
    {{0, 0}, {4e-6f, 0.6f}, {5e-6f, 0.3f}, {3e-6f, 0.125f}},
    {{0, 0}, {2e-6f, 0.6f}, {5e-6f, 0.2f}, {4e-6f, 0.25f}},
};

// The daily values of snapshots [a, b] as the day summary must hold them.
struct DayValues {
    // Floats, as the file stores them, so the tests compare maxima and minima exactly with what
    // the reader returns.
    float Tmax, Tmin, Wmax, Wmin;
    float dPmax[3], Fmax[3];
    float Pgmax[2], Pgmin[2];
};

// Starts from snapshot a's values, as writeSim_daySummary_init does, then widens them with each
// later snapshot, as writeSim_daySummary_note does. For day 365 (a = 0, b = 2), Ta gives Tmax 290
// and Tmin 275, and Ws gives 5 and 1. Path 1's dPmax is max(1.5, 3, 0.5) = 3.
DayValues dayValues(int a, int b)
{
    DayValues d{};
    d.Tmax = d.Tmin = snaps[a].Ta;
    d.Wmax = d.Wmin = snaps[a].Ws;
    for (int i = 0; i < 3; i++) {
        // dP maxima are of magnitudes, and a flow maximum takes the larger magnitude of F0 and F1.
        // Path 2 on snapshot 0 gives max(0, 0.03) = 0.03.
        d.dPmax[i] = (float)fabs(snaps[a].dP[i]);
        d.Fmax[i] = (float)std::max(fabs(snaps[a].F0[i]), fabs(snaps[a].F1[i]));
    }
    for (int i = 0; i < 2; i++) d.Pgmax[i] = d.Pgmin[i] = snaps[a].Pg[i];
    for (int k = a + 1; k <= b; k++) {
        const Snapshot& v = snaps[k];
        d.Tmax = std::max(d.Tmax, v.Ta), d.Tmin = std::min(d.Tmin, v.Ta);
        d.Wmax = std::max(d.Wmax, v.Ws), d.Wmin = std::min(d.Wmin, v.Ws);
        for (int i = 0; i < 2; i++) {  // path 3 is a system path and keeps its first values
            d.dPmax[i] = std::max(d.dPmax[i], (float)fabs(v.dP[i]));
            d.Fmax[i] = std::max(d.Fmax[i], (float)std::max(fabs(v.F0[i]), fabs(v.F1[i])));
        }
        for (int i = 0; i < 2; i++) d.Pgmax[i] = std::max(d.Pgmax[i], v.Pg[i]), d.Pgmin[i] = std::min(d.Pgmin[i], v.Pg[i]);
    }
    return d;
}

// The end of a completed run: the trailer, then the results take their final names.
void completeRun(FlowmirState* f)
{
    // A remove flag of 0 keeps what was written. CloseKeepsOrDeletesTheFile shows that a 1 leaves
    // no file after the commit.
    set_usim_close(f, 0);
    resfile_commit_all(f);
}

// Writes the two-day run through the writer, as the time-step loop drives it.
void writeRun(TinyNet& n)
{
    // On day 365 the first snapshot opens the day (init) before its 0 s record, and later
    // snapshots are noted before their records. The summary follows once the test has filled the
    // maxima table as the transport loop would.
    FlowmirState* f = n.fms();
    n.apply(snaps[0]);
    set_usim_open(f);
    writeSim_daySummary_init(f);
    writeSim_stepTime(f, 0);
    for (int k = 1; k <= 2; k++) {
        n.apply(snaps[k]);
        writeSim_daySummary_note(f);
        writeSim_stepTime(f, snaps[k].time);
    }
    memcpy(n.mfmaxData, dayMf[0], sizeof n.mfmaxData);
    writeSim_daySummary(f);
    n.apply(snaps[3]);
    // On the new day the 0 s record is written before init, so day 1's extremes start from
    // snapshot 3. dayValues(3, 4) mirrors this.
    writeSim_stepTime(f, 0);
    writeSim_daySummary_init(f);
    // Only the second species is checked. dayMf[0] is nonzero there in every row (0.6, 0.3,
    // 0.125), so a zero shows that init cleared the table.
    for (int i = 1; f->Mfmax && i <= 3; i++) EXPECT_EQ(f->Mfmax[i][1], 0.0f) << "cleared at the start of a day";
    n.apply(snaps[4]);
    writeSim_daySummary_note(f);
    writeSim_stepTime(f, 3600);
    memcpy(n.mfmaxData, dayMf[1], sizeof n.mfmaxData);
    writeSim_daySummary(f);
    completeRun(f);
}

// The file the run above must produce, built from the layout alone.
std::string expectedFile(int pf, int zf, int zc, int nctm)
{
    Bytes o;
    // Records exist only if at least one switch is on. With all three off, the file is the header,
    // the identification and the trailer alone.
    int any = pf || zf || zc;
    // The header fields in file order are: type 24, zones, paths, species, two zeros, the listing
    // step, start day and time (365, 0), end day and time (1, 3600), the three switches, then
    // nafnd, nccnd and nafpt. That is 17 ints, or 68 bytes.
    int head[17] = {24, 2, 3, nctm, 0, 0, 3600, 365, 0, 1, 3600, pf, zf, zc, 3, zc ? 3 : 0, 3};
    for (int v : head) o.i32(v);
    int styp[3] = {0, 0, 0}, snr[3] = {5, 2, 0}, psnr[3] = {3, 1, 2};
    // The node identification (styp, then s_nr of the three nodes) is repeated for the
    // concentration nodes only when zcres is on. That gives 48 bytes of identification without it
    // and 72 with it.
    for (int pass = 0; pass < (zc ? 2 : 1); pass++) {
        for (int v : styp) o.i32(v);
        for (int v : snr) o.i32(v);
    }
    // The path identification is three zero styp values, then the s_nr of paths 1..3.
    for (int i = 0; i < 3; i++) o.i32(0);
    for (int v : psnr) o.i32(v);

    // A step record has a 24-byte head (two 16-bit fields, the time and four ambient floats) and
    // the ambient fractions. Then come 16-byte rows of a number and three floats for paths and
    // zones, and for each zone a number and nctm fractions. With every switch on and two species,
    // that is 24 + 8 + 48 + 32 + 24 = 136 bytes.
    auto step = [&](const Snapshot& v) {
        if (any) {
            o.i16(v.day), o.i16(v.dayType), o.i32(v.time);
            o.f32(v.Ta), o.f32(101325.0), o.f32(v.Ws), o.f32(v.Wd);
            for (int j = 0; j < nctm; j++) o.f32(v.mf[2][j]);
        }
        if (pf)
            for (int i = 0; i < 3; i++) o.i32(i + 1), o.f32(v.dP[i]), o.f32(v.F0[i]), o.f32(v.F1[i]);
        if (zf)
            for (int i = 0; i < 2; i++) o.i32(i + 1), o.f32(v.T[i]), o.f32(v.Pg[i]), o.f32(v.rho[i]);
        if (zc)
            for (int i = 0; i < 2; i++) {
                o.i32(i + 1);
                for (int j = 0; j < nctm; j++) o.f32(v.mf[i][j]);
            }
    };
    // A day summary has the same shape as a step record, with Tmax, Tmin, Wmax and Wmin in the
    // weather slots. Path and zone rows end in a zero int. The concentration rows and the
    // ambient's fractions come from the maxima table, with row 3 for the ambient.
    auto summary = [&](const Snapshot& v, const DayValues& d, const float (*mfmax)[2]) {
        if (any) {
            o.i16(v.day), o.i16(v.dayType), o.i32(v.time);
            o.f32(d.Tmax), o.f32(d.Tmin), o.f32(d.Wmax), o.f32(d.Wmin);
            for (int j = 0; j < nctm; j++) o.f32(mfmax[3][j]);
        }
        if (pf)
            for (int i = 0; i < 3; i++) o.i32(i + 1), o.f32(d.dPmax[i]), o.f32(d.Fmax[i]), o.i32(0);
        if (zf)
            for (int i = 0; i < 2; i++) o.i32(i + 1), o.f32(d.Pgmax[i]), o.f32(d.Pgmin[i]), o.i32(0);
        if (zc)
            for (int i = 0; i < 2; i++) {
                o.i32(i + 1);
                for (int j = 0; j < nctm; j++) o.f32(mfmax[i + 1][j]);
            }
    };
    // Five steps and two summaries. With every switch on and two species, the file is 140 + 5 ×
    // 136 + 2 × 136 + 80 = 1172 bytes, the size RefusesWhatTheFileCannotHoldAndWhatIsNoFile
    // asserts.
    step(snaps[0]), step(snaps[1]), step(snaps[2]);
    summary(snaps[2], dayValues(0, 2), dayMf[0]);
    step(snaps[3]), step(snaps[4]);
    summary(snaps[4], dayValues(3, 4), dayMf[1]);

    // The first entry is the histogram's last nonzero index (3 for TinyNet's bins), then the
    // solver counters set in the constructor, then two zeros. Histogram entries 0..3 follow, for
    // 16 + 4 ints, or 80 bytes.
    int trailer[16] = {3, 26, 52, 3, 27, 60, 61, 4, 40, 9, 8, 7, 6, 66, 0, 0};
    for (int v : trailer) o.i32(v);
    for (int v : {0, 5, 0, 7}) o.i32(v);
    return o.b;
}

struct FlagCase {
    int pf, zf, zc, nctm;
};

// googletest finds this through argument lookup, so a failing parameterised case names its
// switches instead of printing raw bytes.
void PrintTo(const FlagCase& c, std::ostream* os)
{
    *os << "pfres " << c.pf << ", zfres " << c.zf << ", zcres " << c.zc << ", nctm " << c.nctm;
}

}  // namespace

class SimLayout : public testing::TestWithParam<FlagCase> {};

TEST_P(SimLayout, WrittenBytesMatchTheLayoutAndReadBack)
{
    FlagCase c = GetParam();
    TinyNet n(c.pf, c.zf, c.zc, c.nctm);
    writeRun(n);
    EXPECT_EQ(n.fms()->errorCount, 0) << n.s.log();
    EXPECT_EQ(n.fms()->simout.usim, nullptr);
    EXPECT_EQ(n.fms()->simout.ambC, nullptr) << "the ambient buffer is released at close";
    // Every allocation the writer made was freed by the close.
    EXPECT_EQ(n.fms()->bytesAllocated, n.fms()->bytesFreed);

    std::string bytes = readFile(n.simPath());
    std::string expected = expectedFile(c.pf, c.zf, c.zc, c.nctm);
    // The sizes must agree before the loop, because the loop indexes both strings up to
    // bytes.size().
    ASSERT_EQ(bytes.size(), expected.size());
    for (size_t i = 0; i < bytes.size(); i++)
        ASSERT_EQ(bytes[i], expected[i]) << "first difference at byte " << i;

    SimFile f;
    std::string why;
    ASSERT_TRUE(simRead(n.simPath().c_str(), &f, &why)) << why;
    EXPECT_EQ(f.h.type, 24);
    EXPECT_EQ(f.h.nccnd, c.zc ? 3 : 0);
    EXPECT_EQ(f.nodeSnr, (std::vector<int32_t>{5, 2, 0}));
    EXPECT_EQ(f.pathSnr, (std::vector<int32_t>{3, 1, 2}));
    EXPECT_EQ(f.concSnr.size(), c.zc ? 3u : 0u);
    EXPECT_EQ(f.trailer[0], 3);
    EXPECT_EQ(f.trailer[13], 66);
    EXPECT_EQ(f.jfacBins, (std::vector<int32_t>{0, 5, 0, 7}));
    // With all switches off, the reader sees no records, only the header, the identification and
    // the trailer.
    if (!(c.pf || c.zf || c.zc)) {
        EXPECT_TRUE(f.records.empty());
        return;
    }
    // Step, step, step, summary; then the new day's step at 0, a step, and the closing summary.
    const int kinds[7] = {0, 0, 0, 1, 0, 0, 1};
    // The snapshot behind each record. Each summary carries the day, day type and time of its
    // day's last snapshot (2 and 4).
    const int source[7] = {0, 1, 2, 2, 3, 4, 4};
    ASSERT_EQ(f.records.size(), 7u);
    for (int r = 0; r < 7; r++) {
        const SimRecord& rec = f.records[r];
        const Snapshot& v = snaps[source[r]];
        SCOPED_TRACE("record " + std::to_string(r + 1));
        EXPECT_EQ(rec.kind, kinds[r]);
        EXPECT_EQ(rec.day, v.day);
        EXPECT_EQ(rec.dayType, v.dayType);
        EXPECT_EQ(rec.time, v.time);
        if (rec.kind == SIM_STEP_RECORD) {
            EXPECT_EQ(rec.Ta, v.Ta);
            EXPECT_EQ(rec.Pb, 101325.0f);
            EXPECT_EQ(rec.Ws, v.Ws);
            EXPECT_EQ(rec.Wd, v.Wd);
            for (int j = 0; j < c.nctm; j++) EXPECT_EQ(rec.ambMf[j], (float)v.mf[2][j]);
            ASSERT_EQ(rec.paths.size(), c.pf ? 3u : 0u);
            for (size_t i = 0; i < rec.paths.size(); i++) {
                EXPECT_EQ(rec.paths[i].dP, (float)v.dP[i]);
                EXPECT_EQ(rec.paths[i].F0, (float)v.F0[i]);
                EXPECT_EQ(rec.paths[i].F1, (float)v.F1[i]);
            }
            ASSERT_EQ(rec.nodes.size(), c.zf ? 2u : 0u);
            for (size_t i = 0; i < rec.nodes.size(); i++) {
                EXPECT_EQ(rec.nodes[i].T, (float)v.T[i]);
                // Pg is already a float in the snapshot, so it is compared without a cast. The
                // other doubles are narrowed as the writer narrows them.
                EXPECT_EQ(rec.nodes[i].Pg, v.Pg[i]);
                EXPECT_EQ(rec.nodes[i].D, (float)v.rho[i]);
            }
            ASSERT_EQ(rec.concs.size(), c.zc ? 2u : 0u);
            for (size_t i = 0; i < rec.concs.size(); i++)
                for (int j = 0; j < c.nctm; j++) EXPECT_EQ(rec.concs[i].mf[j], (float)v.mf[i][j]);
        } else {
            // Record index 3 is day 365's summary and record 6 is day 1's.
            DayValues d = r == 3 ? dayValues(0, 2) : dayValues(3, 4);
            const float(*mfmax)[2] = dayMf[r == 3 ? 0 : 1];
            EXPECT_EQ(rec.Tmax, d.Tmax);
            EXPECT_EQ(rec.Tmin, d.Tmin);
            EXPECT_EQ(rec.Wmax, d.Wmax);
            EXPECT_EQ(rec.Wmin, d.Wmin);
            for (int j = 0; j < c.nctm; j++) EXPECT_EQ(rec.ambMf[j], mfmax[3][j]);
            for (size_t i = 0; i < rec.paths.size(); i++) {
                EXPECT_EQ(rec.paths[i].dPmax, d.dPmax[i]);
                EXPECT_EQ(rec.paths[i].Fmax, d.Fmax[i]);
            }
            for (size_t i = 0; i < rec.nodes.size(); i++) {
                EXPECT_EQ(rec.nodes[i].Pgmax, d.Pgmax[i]);
                EXPECT_EQ(rec.nodes[i].Pgmin, d.Pgmin[i]);
            }
            for (size_t i = 0; i < rec.concs.size(); i++)
                for (int j = 0; j < c.nctm; j++) EXPECT_EQ(rec.concs[i].mf[j], mfmax[i + 1][j]);
        }
    }
}

// Six combinations: each switch alone, all on with and without species, and all off.
INSTANTIATE_TEST_SUITE_P(Flags, SimLayout,
                         testing::Values(FlagCase{1, 1, 1, 2}, FlagCase{1, 1, 1, 0}, FlagCase{1, 0, 0, 2},
                                         FlagCase{0, 1, 0, 0}, FlagCase{0, 0, 1, 2}, FlagCase{0, 0, 0, 0}));

TEST(SimFile, DaySummaryWithoutMaximaTableUsesCurrentFractions)
{
    TinyNet n(0, 0, 1, 2);
    FlowmirState* f = n.fms();
    f->Mfmax = nullptr;  // a run without a transport solution keeps no daily maxima
    n.apply(snaps[0]);
    set_usim_open(f);
    writeSim_daySummary_init(f);
    writeSim_stepTime(f, 0);
    writeSim_daySummary(f);
    completeRun(f);
    SimFile sf;
    std::string why;
    ASSERT_TRUE(simRead(n.simPath().c_str(), &sf, &why)) << why;
    // One step record and one summary, the summary written right after the first step.
    ASSERT_EQ(sf.records.size(), 2u);
    const SimRecord& d = sf.records[1];
    EXPECT_EQ(d.kind, SIM_DAY_SUMMARY);
    // The current fractions are snapshot 0's: the ambient's second species is 0.125 and zone 2's
    // first is 2e-6.
    EXPECT_EQ(d.ambMf[1], 0.125f);
    EXPECT_EQ(d.concs[1].mf[0], 2e-6f);
}

TEST(SimFile, TrailerHistogramEndsAtItsLastNonzeroEntry)
{
    const struct {
        std::vector<int> bins;  // empty: no histogram at all
        int n;
    } cases[] = {
        {{0, 0, 0, 0}, 0},  // all zero: n = 0 and one entry
        {{9, 0, 0}, 0},     // entry 0 alone is never the scan's stop
        {{0, 0, 0, 2}, 3},
        {{1, 4, 0, 0, 0}, 1},
        {{}, 0},
    };
    // A fresh network for each case. Only the open and the close run, so the file holds no records
    // and the trailer is all that varies.
    for (const auto& c : cases) {
        TinyNet n(1, 0, 0, 0);
        std::vector<int> bins = c.bins;
        // A null table is the empty case. The trailer still carries n = 0 and one entry, which
        // reads back as 0.
        n.fms()->JfacBins = bins.empty() ? nullptr : bins.data();
        n.fms()->nJfacBins = (int)bins.size();
        set_usim_open(n.fms());
        completeRun(n.fms());
        SimFile f;
        std::string why;
        ASSERT_TRUE(simRead(n.simPath().c_str(), &f, &why)) << why;
        EXPECT_EQ(f.trailer[0], c.n);
        // Entries 0..n are written, so at least one entry always appears.
        ASSERT_EQ(f.jfacBins.size(), (size_t)c.n + 1);
        for (int k = 0; k <= c.n; k++) EXPECT_EQ(f.jfacBins[k], bins.empty() ? 0 : bins[k]);
    }
}

// The file is written under a temporary name and takes the final one only when the run
// completes; a run that ends otherwise, or whose switches are off, leaves an earlier run's
// results until it completes.
TEST(SimFile, CloseKeepsOrDeletesTheFile)
{
    enum End { COMPLETES, FAILS };
    const struct {
        const char* name;
        bool open;   // opened by this run, else a stale file of an earlier run
        bool stale;  // the switches are off: the earlier file is to go
        int remove;
        End end;
        const char* left;  // the final file's content afterwards, none: no file
    } cases[] = {
        {"written and completed", true, false, 0, COMPLETES, "written"},
        {"written and dropped", true, false, 1, COMPLETES, nullptr},
        {"earlier file, run fails", false, false, 1, FAILS, "stale results"},
        {"switches off, run completes", false, true, 0, COMPLETES, nullptr},
        {"switches off, run fails", false, true, 0, FAILS, "stale results"},
    };
    // An earlier run's file: its header (a stale file goes only when it is recognisably one).
    const int32_t header[SIM_HEADER_INTS] = {SIM_FILE_TYPE, 1, 1, 0, 0, 0, 3600, 1, 0, 1, 86400, 1, 1, 0, 2, 0, 1};
    // A valid header followed by text, so the file is recognised as an earlier run's and its
    // content can be compared afterwards.
    const std::string stale = std::string(reinterpret_cast<const char*>(header), sizeof header) + "stale results";
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        TinyNet n(1, 1, 0, 0);
        writeFile(n.simPath(), stale);
        if (c.open) set_usim_open(n.fms());
        if (c.stale) set_usim_stale(n.fms());
        // The temporary .part exists only when this run opened the file. Meanwhile the earlier
        // file stays at the final name.
        EXPECT_EQ(fileExists(n.simPath() + ".part"), c.open);
        set_usim_close(n.fms(), c.remove);
        EXPECT_EQ(n.fms()->simout.usim, nullptr);
        set_usim_close(n.fms(), c.remove);  // a second close finds nothing open
        // Committing applies the pending keep or delete. Abandoning leaves the earlier file as it
        // was, which is why both failing cases expect the stale content.
        if (c.end == COMPLETES)
            resfile_commit_all(n.fms());
        else
            resfile_abandon_all(n.fms());
        EXPECT_FALSE(fileExists(n.simPath() + ".part"));
        if (!c.left)
            EXPECT_FALSE(fileExists(n.simPath()));
        else if (std::string(c.left) == "written")
            EXPECT_EQ(readFile(n.simPath()).substr(0, 4), std::string("\x18\0\0\0", 4));
        else
            EXPECT_EQ(readFile(n.simPath()), stale);
    }
}

TEST(SimFile, FailedWritesAreReportedAndTheRunGoesOn)
{
    TinyNet n(1, 1, 0, 0);
    FlowmirState* f = n.fms();
    n.apply(snaps[0]);
    set_usim_open(f);
    // The open stream is closed and replaced by one on /dev/full, where every write fails for lack
    // of space. The ResFile's fp is set to the same stream, so both handles name it.
    fclose(f->simout.usim);
    f->simout.usim = f->simout.res->fp = fopen("/dev/full", "w");  // a disk without room
    ASSERT_NE(f->simout.usim, nullptr);
    writeSim_daySummary_init(f);
    // Three step records at 0 s, each a separate failed write.
    for (int k = 0; k < 3; k++) writeSim_stepTime(f, 0);
    int afterRecords = f->errorCount;
    writeSim_daySummary(f);
    set_usim_close(f, 0);
    EXPECT_GE(afterRecords, 3) << "each record that did not reach the disk is reported";
    EXPECT_GT(f->errorCount, afterRecords) << "and so are the summary and the trailer";
    EXPECT_EQ(f->simout.usim, nullptr);
    EXPECT_NE(n.s.log().find("ERROR  (file simfile, line "), std::string::npos);
    EXPECT_NE(n.s.log().find(" fwrite failed\n"), std::string::npos) << n.s.log();
    // Results that lost data are not committed: the run fails instead.
    const ResFile* lost = resfile_first_failed(f);
    ASSERT_NE(lost, nullptr);
    EXPECT_EQ(std::string(lost->path), n.simPath());
    resfile_abandon_all(f);
}

TEST(SimFile, MisnumberedNodeIsReported)
{
    TinyNet n(0, 1, 1, 0);
    FlowmirState* f = n.fms();
    n.apply(snaps[0]);
    set_usim_open(f);
    // Renumbered after the open, so the identification is written normally and only the step
    // record's rows meet the wrong number. The writer expects zone 2 to be node 2.
    n.z2.nr = 7;
    writeSim_stepTime(f, 0);
    set_usim_close(f, 0);
    EXPECT_EQ(f->errorCount, 2) << "once in the node rows, once in the concentration rows";
    EXPECT_NE(n.s.log().find(" Node number\n"), std::string::npos) << n.s.log();
}

TEST(SimFile, OpenFailsFatallyWhenTheFileCannotBeCreated)
{
    TinyNet n(1, 0, 0, 0);
    // The folder does not exist, so the file cannot be created. The failure is fatal, which is why
    // the open runs in a child whose exit status 2 is checked.
    snprintf(n.fms()->_pdir, sizeof n.fms()->_pdir, "%s/missing/", n.dir.c_str());
    ChildResult r = runChild([&] { set_usim_open(n.fms()); });
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(n.s.log().find(" Could not open SIM file; is it already open?\n"), std::string::npos) << n.s.log();
}

TEST(SimFile, TraceEchoesWhatIsWritten)
{
    TinyNet n(1, 1, 0, 0);
    FlowmirState* f = n.fms();
    // A list level of 2 makes the writer echo each block it writes, with its byte offset.
    f->listLevel = 2;
    n.apply(snaps[1]);
    set_usim_open(f);
    writeSim_daySummary_init(f);
    writeSim_stepTime(f, 43200);
    writeSim_daySummary(f);
    set_usim_close(f, 0);
    // Without species, a record is 24 + 48 + 32 = 104 bytes. Zone 2's row sits at 116 + 24 + 48 +
    // 16 = 204, and the summary starts at 220. Its zone rows start at 220 + 72 = 292, and the
    // trailer at 292 + 32 = 324.
    std::string log = n.s.log();
    // Header 68 bytes, identification 48; a record: 24-byte head, 3 paths and 2 zones of 16.
    const char* lines[] = {
        "SIM: nnode 2, npath 3, ncont 0, step 3600\n",
        "     date0 365, time0 0, date1 1, time1 3600\n",
        "     pfres 1, zfres 1, zcres 0\n",
        "     nafnd 3, nccnd 0, nafpt 3\n",
        "offset: 68\nAF node: 1 0 5\nAF node: 2 0 2\nAF node: 3 0 0\n",
        "AF path: 1 0 3  nd 1 3\nAF path: 2 0 1  nd 2 1\nAF path: 3 0 2  nd 3 2\noffset: 116\n",
        "writeSim_stepTime(): time 12:00:00\n",
        " time  offset  dy dt   Ta       P      Ws    Wd\n43200     116 365  7 290.000 101325.0  1.00 180\n",
        " path  offset      dP           F0           F1\n    1     140  -3.0000e+00   0.0000e+00  -2.0000e-02\n",
        " zone  offset      T            P            D            M\n",
        "    2     204   2.9650e+02  -1.5000e+00   1.1800e+00   7.1000e+01\n",
        "writeSim_daySummary: time 12:00:00\n",
        " time  offset  dy dt   Tmax    Tmin   Wmax  Wmin -- summary\n"
        "43200     220 365  7 290.000 290.000  1.00  1.00\n",
        " path  offset     dPmax        Fmax\n    1     244   3.0000e+00   2.0000e-02\n",
        " zone  offset      Pgmax        Pgmin\n    1     292   3.0000e+00   3.0000e+00\n",
        "performance at     324 - 3 26 52 3 27\n",
    };
    for (const char* l : lines) EXPECT_NE(log.find(l), std::string::npos) << "missing:\n" << l << "\nin:\n" << log;
}

TEST(SimFile, DailyValuesSkipSystemPathsAndFixedPressureNodes)
{
    TinyNet n(1, 1, 0, 0);
    FlowmirState* f = n.fms();
    n.apply(snaps[0]);
    // The ambient is given 0 Pa at init, and later 9 Pa that the note must not take into its
    // maximum.
    n.amb.Pgage = 0.0f;
    // Called without an open file. The daily values live in the nodes, the links and simout, and
    // need no stream.
    writeSim_daySummary_init(f);
    EXPECT_EQ(n.p3.dPmax, 0.25f) << "the start of a day takes every path";
    n.apply(snaps[1]);
    n.amb.Pgage = 9.0f;
    writeSim_daySummary_note(f);
    // Path 1's dP magnitudes 1.5 then 3 give 3, and its flows 0.01 and 0.02 give 0.02. Path 2's
    // flows 0.03 then 0.04 give 0.04.
    EXPECT_EQ(n.p1.dPmax, 3.0f);
    EXPECT_EQ(n.p1.Fmax, 0.02f);
    EXPECT_EQ(n.p2.Fmax, 0.04f);
    // Path 3 carries LF_AHO, so the note leaves its init values, 0.25 and 0.02 from snapshot 0,
    // even though snapshot 1 has 4 and 0.05.
    EXPECT_EQ(n.p3.dPmax, 0.25f);
    EXPECT_EQ(n.p3.Fmax, 0.02f);
    EXPECT_EQ(n.z1.Pgmax, 3.0f);
    EXPECT_EQ(n.z2.Pgmin, -1.5f);
    EXPECT_EQ(n.amb.Pgmax, 0.0f) << "the ambient pressure is not solved";
    EXPECT_EQ(f->simout.Tmax, 290.0f);
    EXPECT_EQ(f->simout.Wmin, 1.0f);
}

TEST(SimRead, CutFilesAreRefusedAsTruncated)
{
    TinyNet n(1, 1, 1, 2);
    writeRun(n);
    std::string good = readFile(n.simPath());
    long header = 68, ids = 4 * (6 + 6 + 6), record = 24 + 8 + 48 + 32 + 2 * 12;
    // The cuts fall inside the first int, inside the header, inside the identification, inside and
    // right after the first 136-byte record, inside the trailer and in the last histogram entry.
    // Each must be named truncated.
    const long cuts[] = {0, 3, 40, header + 10, header + ids + 1, header + ids + record / 2,
                         header + ids + record, (long)good.size() - 70, (long)good.size() - 4};
    for (long cut : cuts) {
        SimFile f;
        std::string why;
        // simParse works on a buffer, so the cuts need no files. Only the final case is written to
        // disk, to check the program.
        EXPECT_FALSE(simParse(reinterpret_cast<const unsigned char*>(good.data()), cut, &f, &why)) << cut;
        EXPECT_NE(why.find("truncated"), std::string::npos) << "cut at " << cut << ": " << why;
    }
    // And the program says so with status 2.
    std::string cutPath = n.dir + "/cut.sim";
    writeFile(cutPath, good.substr(0, good.size() - 4));
    ChildResult r = runSimTool("'" + cutPath + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cut.sim: truncated"), std::string::npos) << r.err;
    EXPECT_EQ(r.out, "");
}

TEST(SimRead, ForeignFilesAreRefused)
{
    TinyNet n(1, 1, 0, 0);
    writeRun(n);
    std::string good = readFile(n.simPath());
    auto withInt = [&](size_t at, int v) {
        std::string s = good;
        memcpy(&s[at], &v, 4);
        return s;
    };
    // 4 × 14 is nafnd and 4 × 11 is pfres in the header. 68 + 8 is the third node's styp, the
    // ambient's. 68 + 48 + 24 = 140 is the first path number of record 1, which starts at 116 in
    // this file without concentrations.
    const struct {
        std::string bytes;
        const char* says;
    } cases[] = {
        {"ProjectFormat 3.4\nnot results at all\n", "not a results file"},
        {withInt(0, 23), "not a results file"},
        {withInt(4 * 14, 4), "do not make 4 airflow nodes"},      // nafnd
        {withInt(4 * 11, 2), "pfres = 2"},
        {withInt(68 + 8, 1), "not the ambient node"},              // styp of the ambient node
        {withInt(68 + 48 + 24, 9), "record 1 at byte 116: path number 9 in place 1"},
        {good + std::string(4, '\0'), "bytes follow the trailer"},
    };
    for (const auto& c : cases) {
        SimFile f;
        std::string why;
        EXPECT_FALSE(simParse(reinterpret_cast<const unsigned char*>(c.bytes.data()), (long)c.bytes.size(), &f, &why));
        EXPECT_NE(why.find(c.says), std::string::npos) << "expected \"" << c.says << "\", got: " << why;
    }
    std::string path = n.dir + "/foreign.sim";
    writeFile(path, cases[0].bytes);
    ChildResult r = runSimTool("'" + path + "'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("foreign.sim: not a results file"), std::string::npos) << r.err;
    // A path that does not exist fails at the open, with the same status.
    r = runSimTool("'" + n.dir + "/none.sim'");
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("cannot open"), std::string::npos) << r.err;
}

// What the header claims is checked against the size the file has before anything is read on or
// printed, and only regular files are read at all: a device would never end, a FIFO without a
// writer would never open.
TEST(SimTool, RefusesWhatTheFileCannotHoldAndWhatIsNoFile)
{
    TinyNet n(1, 1, 1, 2);
    writeRun(n);
    std::string good = readFile(n.simPath());
    ASSERT_EQ(good.size(), 1172u);
    auto withInts = [&](std::vector<std::pair<int, int>> fields) {  // header field index, value
        std::string s = good;
        for (auto [at, v] : fields) memcpy(&s[4 * at], &v, 4);
        return s;
    };
    // The smallest file with results switched on: the ambient node alone, no paths, no records.
    Bytes tiny;
    // The header has no zones or paths, 2000000000 species, only pfres on and nafnd 1. Then come
    // the ambient's styp and s_nr, and 16 trailer ints plus one histogram entry: 68 + 8 + 68 = 144
    // bytes.
    for (int v : {24, 0, 0, 2000000000, 0, 0, 3600, 1, 0, 1, 3600, 1, 0, 0, 1, 0, 0}) tiny.i32(v);
    for (int v : {0, 0}) tiny.i32(v);
    for (int k = 0; k < 17; k++) tiny.i32(0);
    ASSERT_EQ(tiny.b.size(), 144u);

    std::string dir = n.dir + "/dir.sim", fifo = n.dir + "/pipe.sim";
    ASSERT_EQ(mkdir(dir.c_str(), 0700), 0);
    ASSERT_EQ(mkfifo(fifo.c_str(), 0600), 0);  // and no writer ever
    // The minimum for three nodes, three concentration nodes and three paths is 68 + 72 + 68 = 208
    // bytes: the header, the identification, the trailer and one histogram entry. A 1000-species
    // record is 24 + 4000 + 48 + 32 + 2 × 4004 = 12112 bytes. The 2000000001-node total exceeds 32
    // bits and is still reported exactly.
    const struct {
        std::string path;
        std::string bytes;  // written to path unless it exists
        const char* says;
    } cases[] = {
        {n.dir + "/cut.sim", good.substr(0, 108),
         "truncated: the header claims 3 airflow nodes, 3 concentration nodes and 3 airflow paths, which take at "
         "least 208 bytes; the file holds only 108 bytes"},
        {n.dir + "/species.sim", tiny.b,
         "truncated: the header claims 2000000000 contaminants, which make every record 8000000024 bytes; the "
         "file holds only 144 bytes"},
        // Few enough to be believed from the header, too many for the records that follow it.
        {n.dir + "/records.sim", withInts({{3, 1000}}),
         "truncated: the header claims 1000 contaminants, which make every record 12112 bytes; the file holds "
         "only 1172 bytes"},
        {n.dir + "/nodes.sim", withInts({{1, 2000000000}, {14, 2000000001}, {15, 2000000001}}),
         "truncated: the header claims 2000000001 airflow nodes, 2000000001 concentration nodes and 3 airflow "
         "paths, which take at least 32000000176 bytes; the file holds only 1172 bytes"},
        {n.dir + "/unheld.sim", withInts({{3, 2000000000}, {11, 0}, {12, 0}, {13, 0}, {15, 0}}),
         "not a results file: the header claims 2000000000 contaminants and no results that hold them"},
        {n.dir + "/empty.sim", "", "truncated: the file is empty"},
        {"/dev/zero", "", "is a character device, not a regular file"},
        {dir, "", "is a directory, not a regular file"},
        {fifo, "", "is a FIFO, not a regular file"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.path);
        // Existing paths (the device, the folder and the FIFO) are left as they are.
        if (!fileExists(c.path)) writeFile(c.path, c.bytes);
        // A reader that hangs on a device or a pipe is killed, and its status fails the case.
        ChildResult r = runSimTool("--table ambient '" + c.path + "'", "", "timeout -s KILL 10 ");
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.out, "");
        EXPECT_EQ(r.err, "flowmir-sim: " + c.path + ": " + c.says + "\n");
    }
}

// The tool never writes over the results file it reads (also when --out is a link to it), nor
// into a folder or a name without a base: each is refused before anything is written.
TEST(SimTool, RefusesAnOutThatIsItsInputOrNoFile)
{
    TinyNet n(1, 1, 1, 2);
    writeRun(n);
    std::string sim = n.simPath(), good = readFile(sim), link = n.dir + "/link.csv";
    ASSERT_EQ(symlink(sim.c_str(), link.c_str()), 0);
    const struct {
        std::string args, says;
    } cases[] = {
        {"--table nodes --out '" + sim + "'", "--out " + sim + ": is the input " + sim},
        {"--table nodes --out '" + link + "'", "--out " + link + ": is the input " + sim},
        {"--out '" + n.dir + "'", "--out " + n.dir + ": is a folder"},
        {"--out " + n.dir + "/", "--out " + n.dir + "/: not a file name"},
        {"--out .", "--out .: not a file name"},
        {"--table nodes --out ..", "--out ..: not a file name"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.args);
        // Runs in the results folder, so a relative --out would land there. After each refusal the
        // input is unchanged, and no table file with an empty base name appears.
        ChildResult r = runSimTool(c.args + " '" + sim + "'", n.dir);
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "flowmir-sim: " + c.says + "\n");
        EXPECT_EQ(readFile(sim), good);
        EXPECT_FALSE(fileExists(n.dir + "/-header."));
    }
}

TEST(SimTool, PrintsTablesAsCsv)
{
    TinyNet n(1, 1, 1, 2);
    writeRun(n);
    std::string file = "'" + n.simPath() + "'";
    // Without --table, every table is printed, separated by blank lines, starting with the header
    // as field,value pairs.
    ChildResult r = runSimTool(file);
    ASSERT_EQ(r.status, 0) << r.err;
    EXPECT_EQ(r.out.rfind("field,value\ntype,24\nnnode,2\nnpath,3\nncont,2\n", 0), 0u) << r.out;
    // Floats are printed with enough digits to give the stored single back, so 293.15 stored as a
    // float prints as 293.149994.
    EXPECT_NE(r.out.find("\n\nday,time,node,styp,s_nr,T_K,Pg_Pa,D_kg/m3\n365,0,1,0,5,293.149994,1,1.20000005\n"),
              std::string::npos)
        << r.out;
    EXPECT_NE(r.out.find("\n\nday,time,path,styp,s_nr,dP_Pa,F0_kg/s,F1_kg/s\n365,0,1,0,3,1.5,0.00999999978,0\n"),
              std::string::npos)
        << r.out;
    // The run's last path row: day 1 at 3600 s, path 3, with dP 1, F0 0 and F1 -0.01 from snapshot
    // 4.
    EXPECT_NE(r.out.find("\n1,3600,3,0,2,1,0,-0.00999999978\n"), std::string::npos) << r.out;

    r = runSimTool("--table nodes " + file);
    ASSERT_EQ(r.status, 0) << r.err;
    // One header line plus 2 zone rows for each of the 5 step records gives 11 lines.
    EXPECT_EQ(std::count(r.out.begin(), r.out.end(), '\n'), 1 + 5 * 2) << "day summaries stay out: " << r.out;

    r = runSimTool("--table days " + file);
    ASSERT_EQ(r.status, 0) << r.err;
    // Day 365's summary at 86400 s. Ta ranged over 275..290 and the wind over 1..5, as
    // dayValues(0, 2) gives.
    EXPECT_EQ(r.out.rfind("day,daytype,time,what,nr,max,min\n365,7,86400,Ta_K,0,290,275\n365,7,86400,Ws_m/s,0,5,1\n", 0),
              0u)
        << r.out;
    // Day 1's zone 2 gage pressure was 0.75 at 0 s and -3.25 at 3600 s.
    EXPECT_NE(r.out.find("\n1,1,3600,Pg_Pa,2,0.75,-3.25\n"), std::string::npos) << r.out;

    r = runSimTool("--table=trailer " + file);
    EXPECT_NE(r.out.find("\ncalls to SolveAf,27\n"), std::string::npos) << r.out;
    // JfacBins[3] is the last histogram entry written, the 7 in TinyNet's bins.
    EXPECT_NE(r.out.find("\nJfacBins[3],7\n"), std::string::npos) << r.out;

    r = runSimTool("--table flows " + file);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("unknown table flows"), std::string::npos) << r.err;
}

TEST(ExtremesReport, PrintsTheValuesItHas)
{
    TestState s;
    s.openLog();
    FlowmirState* f = s.fms;
    // Each entry reads as value, location number, second of the day and day of year. 7200 s prints
    // as 02:00:00, and day 32 as Feb01.
    f->achMax = {2.46f, 3, 7200, 32};
    f->zonePgMax = {0.0f, -999, 0, 1};       // no positive maximum: not printed
    // Second 86400 prints as 24:00:00 and day 365 as Dec31. Values are rounded to one decimal, so
    // 2.46 ACH appears as ~2.5.
    f->zonePgMin = {-4.04f, 2, 86400, 365};
    f->jctPgMax = {12.5f, 7, 3600, 1};
    // A zero junction minimum with location -999 prints no line, like the zone maximum.
    f->jctPgMin = {0.0f, -999, 0, 1};
    // printToLogAndFlush sends each line to the log read back below, and the report ends with an
    // empty line.
    writeLog_extremes(f, printToLogAndFlush);
    EXPECT_EQ(s.log(),
              "Maximum air exchange rate: ~2.5 ACH in zone 3 at 02:00:00 on Feb01\n"
              "Minimum gage pressure: -4.0 Pa in zone 2 at 24:00:00 on Dec31\n"
              "Maximum gage pressure: 12.5 Pa in junction 7 at 01:00:00 on Jan01\n"
              "\n");
}
