// The reports of a case's initial fields, each checked against text or bytes built here from
// the documented layouts. The room is small (8 x 1 x 8 cells of unequal widths) so that every
// value of a column and every face of a list can be checked by hand.
#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <sstream>

#include "cfd_fixture.h"
#include "results/resfile.h"

namespace
{

// The room: x widths 0.4, 6 x 0.8, 1.2 (6.4 m); one y cell of 1 m; z widths 0.2, 6 x 0.4, 0.6
// (3.2 m). Supply on the west wall over cells k 6..7, exhaust on the east wall over k 1..2, a
// pressure grille in the ceiling over i 4..6, the desk block over i 3..5, k 1..2.
const char* const kRoom = "cfd_report_room.CFD";

// The block as the room gives it, to be changed or taken out.
const std::string kBlock = "1\n! block name\nREFBLOCK desk\n! i range\n3,5\n! j range\n1,1\n! k range\n1,2\n"
                           "! flag,heat\n0,100.0\n";

// The room case written at 12:00:00 of day 1 as the uncoupled entry does it.
struct Room {
    CfdCase c;
    explicit Room(const std::string& text = cfdFixture(kRoom)) : c(text)
    {
        c.s.openLog();
        c.s->time_step = 600;
        c.s->listStep = 3600;
        c.s->dayofy = 1;
        c.s->stepEndTime = 43200;
        c.s->endDate = 1;
        c.s->endTime = 86400;
        cfd_uncoupled(c.s.fms, "Office");
        resfile_commit_all(c.s.fms);
    }
    std::string file(const std::string& ext) const { return readFile(c.path(ext)); }
};

// Reads native values from a byte string in order.
struct Bytes {
    std::string b;
    size_t at = 0;
    template <class T> T get()
    {
        T v;
        memcpy(&v, b.data() + at, sizeof v);
        at += sizeof v;
        return v;
    }
};

// One column of 8 values, five to a line.
std::string column(const std::string& value)
{
    std::string out;
    for (int k = 0; k < 8; k++) {
        if (k > 0 && k % 5 == 0) out += "\n   ";
        out += value + "  ";
    }
    return out + "\n";
}

} // namespace

TEST(CfdReports, ResultReportAndLogs)
{
    Room room;
    std::string ret = room.file(".ret");
    std::string zero = column("  0.00000e+00");
    std::string block = " I=1  \n" + zero + " I=5  \n" + zero;
    std::string tblock = " I=1  \n" + column("  2.93000e+02") + " I=5  \n" + column("  2.93000e+02");
    std::string flow =
        "\n\n\t\tNUMERICAL VALUES OF FLOW PARAMETERS\n\n"
        "Iterations:0, Time:T(minutes)\n\n"
        "\nNames    Area(m**2)  Mass Flow(kg/s)  T(C)       POUT(pa)       Pcoexp(pa)       Pmean(pa)\n"
        "Inlet#1 : Supply\n         0.800000    0.200000         20.000000\n\n"
        "Outlet#1 : Exhaust\n         0.600000    -0.200000        20.000000\n\n"
        "Outlet#2 : Grille\n         2.400000    0.000000         22.000000  -1.000000       \n\n"
        "\t\t\t\tJ=1 \n\n"
        " U=\n" +
        block + " V=\n" + block + " W=\n" + block + " T=\n" + tblock + " C1=\n" + block + " VTT=\n" + block;
    std::string ctm =
        "\nAt time step:43200.000000:\n"
        "\nContaminant computation results:\n"
        "  *Contaminant#1 \n"
        "\t*Inlet #1 :Supply          AirMass=0.200000    [kg/s]  MassFraction=1.000000e-03[kg/kg]  "
        "ContaminantMass=2.000000e-04[kg/s]\n"
        "\t*Outlet #1 :Exhaust          AirMass=-0.200000   [kg/s]  MassFraction=0.000000e+00[kg/kg]  "
        "ContaminantMass=0.000000e+00[kg/s]\n"
        "\t*Outlet #2 :Grille          AirMass=0.000000    [kg/s]  MassFraction=0.000000e+00[kg/kg]  "
        "ContaminantMass=0.000000e+00[kg/s]\n"
        "\t*Blockage #1           ContaminantMass=0.000000e+00[kg/s]\n"
        "\t*SurfaceSource #1      ContaminantMass=1.000000e-06[kg/s]\n"
        "  *TotalInput=2.010000e-04[kg/s]  TotalOutput=0.000000e+00[kg/s]  fms->cfd.SUMM=0.000000[kg/S]  "
        "fms->cfd.SUMMA=3.800000[m^2]\n\n";
    // The processor time is the only value that varies.
    std::string got =
        std::regex_replace(ret, std::regex("Time:[0-9]+\\.[0-9]{6}\\(minutes\\)"), "Time:T(minutes)");
    EXPECT_EQ(got, flow + ctm);

    EXPECT_EQ(room.file(".bal"), "\nReading CFD INPUT file...\n"
                                 "Writing Result file(RET) at iteration 0...\n"
                                 "Writing Tecplot file(DAT) at iteration 0...\n");
    std::string log = room.c.s.log();
    EXPECT_NE(log.find("===== input() =====\n"), std::string::npos) << log;
    EXPECT_NE(log.find("CFD Inlet Supply 0.8\nCFD Outlet Exhaust 0.6\nCFD Outlet Grille 2.4\n"),
              std::string::npos)
        << log;
    EXPECT_EQ(room.file(".mon"),
              "\t**********STEADY RESULTS AT MONITORING POINT**********\n\n"
              "At Monitoring Point: I=5,J=2,K=5,\n"
              "Time\tU(m/s)\tV(m/s)\tW(m/s)\tVel(m/s)\tP(Pa)\tT(C)\tC1(PPM)\t"
              "\n12:00:00\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\t20.000000\t"
              "\n12:00:00\t0.000000\t0.000000\t0.000000\t0.000000\t0.000000\t20.000000\t0.000000e+00\t");
    // Nothing is left under a temporary name, and the memory balance is even.
    EXPECT_FALSE(fileExists(room.c.path(".ret.part")));
    EXPECT_EQ(room.c.s->bytesAllocated, room.c.s->bytesFreed);
}

TEST(CfdReports, FieldFile)
{
    Room room;
    std::string dat = room.file(".dat");
    const std::string head = "TITLE=\"Two-dimensional office room, isnt it\"\n"
                             "VARIABLES = \"X\",\"Y\",\"Z\",\"BLANK\",\"OBJECTS\",\"T\",\"P\",\"VIS\",\n"
                             "\"U\",\"V\",\"W\",\"VTT\",\"C1\"\n"
                             "CUSTOMLABELS \"Supply\",\"Exhaust\",\"Grille\",\"REFBLOCK desk\",\n"
                             "ZONE T=\"Time 12:00:00\", I= 10, J=  3, K= 10, F=POINT\n";
    ASSERT_EQ(dat.substr(0, head.size()), head);
    // The first point: a boundary layer, so blanked.
    const std::string first = "   0.000000e+00    0.000000e+00    0.000000e+00\n"
                              "0               0\n"
                              "   2.000000e+01    0.000000e+00    1.800000e-05    0.000000e+00\n"
                              "   0.000000e+00    0.000000e+00    0.000000e+00\n"
                              "    0.000000e+00\n";
    EXPECT_EQ(dat.substr(head.size(), first.size()), first);
    // 13 values per point, 10 x 3 x 10 points, z outermost and x innermost.
    std::istringstream in(dat.substr(head.size()));
    std::vector<std::string> tok;
    for (std::string t; in >> t;)
        tok.push_back(t);
    ASSERT_EQ(tok.size(), 300u * 13);
    auto point = [&](int i, int j, int k) { return &tok[13 * (((k - 1) * 3 + (j - 1)) * 10 + (i - 1))]; };
    // A fluid cell: its centre, its type and no object.
    const std::string* p = point(2, 2, 2);
    EXPECT_EQ(p[0], "2.000000e-01");
    EXPECT_EQ(p[1], "5.000000e-01");
    EXPECT_EQ(p[2], "1.000000e-01");
    EXPECT_EQ(p[3], "0");
    EXPECT_EQ(p[4], "0");
    // Centres of cells of unequal widths, each from the faces around it.
    const char* const x[] = {"0.000000e+00", "2.000000e-01", "8.000000e-01", "1.600000e+00", "2.400000e+00",
                             "3.200000e+00", "4.000000e+00", "4.800000e+00", "5.800000e+00", "6.400000e+00"};
    const char* const z[] = {"0.000000e+00", "1.000000e-01", "4.000000e-01", "8.000000e-01", "1.200000e+00",
                             "1.600000e+00", "2.000000e+00", "2.400000e+00", "2.900000e+00", "3.200000e+00"};
    for (int n = 1; n <= 10; n++) {
        SCOPED_TRACE(n);
        EXPECT_EQ(point(n, 2, 2)[0], x[n - 1]);
        EXPECT_EQ(point(2, 2, n)[2], z[n - 1]);
    }
    // The block's cells, first and last, and the fluid beside it.
    EXPECT_EQ(point(4, 2, 2)[3], "1");
    EXPECT_EQ(point(4, 2, 2)[4], "4");
    EXPECT_EQ(point(6, 2, 3)[3], "1");
    EXPECT_EQ(point(6, 2, 3)[4], "4");
    EXPECT_EQ(point(7, 2, 2)[3], "0");
    EXPECT_EQ(point(4, 2, 4)[4], "0");
    // The boundary cells beside each opening carry its number, and only those.
    for (int k : {7, 8})
        EXPECT_EQ(point(1, 2, k)[4], "1") << k;
    EXPECT_EQ(point(1, 2, 6)[4], "0");
    EXPECT_EQ(point(1, 2, 9)[4], "0");
    for (int k : {2, 3})
        EXPECT_EQ(point(10, 2, k)[4], "2") << k;
    EXPECT_EQ(point(10, 2, 4)[4], "0");
    for (int i : {5, 6, 7})
        EXPECT_EQ(point(i, 2, 10)[4], "3") << i;
    EXPECT_EQ(point(4, 2, 10)[4], "0");
    EXPECT_EQ(point(8, 2, 10)[4], "0");
    EXPECT_EQ(point(10, 2, 10)[0], "6.400000e+00");
    EXPECT_EQ(point(10, 2, 10)[2], "3.200000e+00");
    // The blank value in full: the ground layer keeps its type, the top layer is blanked.
    size_t at = dat.find("   2.000000e-01    5.000000e-01    0.000000e+00\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(dat.substr(at + 48, 32), "              1\n              0\n");
    at = dat.find("   2.000000e-01    5.000000e-01    3.200000e+00\n");
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(dat.substr(at + 48, 18), "0               0\n");
}

TEST(CfdReports, RestartFileRoundTrip)
{
    Room room;
    std::string var = room.file(".var");
    ASSERT_EQ(var.size(), 300u * 48);
    Bytes b{var};
    // U, V, W, P, T, VIS of point 1, 1, 1.
    for (int n = 0; n < 3; n++)
        EXPECT_EQ(b.get<double>(), 0.0);
    EXPECT_EQ(b.get<double>(), 0.0);
    EXPECT_EQ(b.get<double>(), 293.0);
    EXPECT_DOUBLE_EQ(b.get<double>(), 1.8e-5);

    // A case that asks for a restart starts from the file: here a changed temperature, in the
    // first point and in the last, so that a file read short or in another order shows.
    std::string changed = var;
    double t = 300.0, last = 301.0;
    memcpy(&changed[4 * sizeof(double)], &t, sizeof t);
    memcpy(&changed[var.size() - 2 * sizeof(double)], &last, sizeof last);
    writeFile(room.c.path(".var"), changed);
    CfdCase c(replaceFirst(cfdFixture(kRoom), "0,1,0\n", "1,1,0\n"));
    writeFile(c.path(".var"), changed);
    cfd_uncoupled(c.s.fms, "Office");
    resfile_commit_all(c.s.fms);
    std::string again = readFile(c.path(".var"));
    ASSERT_EQ(again.size(), var.size());
    EXPECT_EQ(again, changed);

    // A restart file of another grid is refused, not read short.
    CfdCase d(replaceFirst(cfdFixture(kRoom), "0,1,0\n", "1,1,0\n"));
    writeFile(d.path(".var"), var.substr(0, 48 * 100));
    ChildResult r = runChild([&] { cfd_uncoupled(d.s.fms, "Office"); });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "FATAL CFD restart file (var) " + d.path(".var") +
                         " holds 4800 bytes, the grid needs 14400\n");
    // Values the solver could never have written are refused, naming the value and its cell.
    const struct {
        int value; // 1..6: U, V, W, P, T, VIS of the first point
        double v;
        const char* says;
    } bad[] = {{1, NAN, "value 1 of cell 1,1,1 is nan"},
               {5, INFINITY, "value 5 of cell 1,1,1 is inf"},
               {4, -INFINITY, "value 4 of cell 1,1,1 is -inf"},
               {6, -1.8e-5, "value 6 of cell 1,1,1 is -1.8e-05"}};
    for (const auto& k : bad) {
        SCOPED_TRACE(k.says);
        std::string broken = var;
        memcpy(&broken[(k.value - 1) * sizeof(double)], &k.v, sizeof k.v);
        CfdCase n(replaceFirst(cfdFixture(kRoom), "0,1,0\n", "1,1,0\n"));
        writeFile(n.path(".var"), broken);
        r = runChild([&] { cfd_uncoupled(n.s.fms, "Office"); });
        EXPECT_EQ(r.status, 2);
        EXPECT_EQ(r.err, "FATAL CFD restart file (var) " + n.path(".var") + " cannot be used: " + k.says + "\n");
    }
    // And a missing one ends the run, naming the file.
    CfdCase e(replaceFirst(cfdFixture(kRoom), "0,1,0\n", "1,1,0\n"));
    r = runChild([&] { cfd_uncoupled(e.s.fms, "Office"); });
    EXPECT_EQ(r.status, 2);
    EXPECT_EQ(r.err, "FATAL No CFD restart (var) file found: " + e.path(".var") + "\n");
}

TEST(CfdReports, BuildingPressureFile)
{
    Room room;
    Bytes b{room.file(".ewc")};
    // Block cells 3..5 in x, the single y cell, 1..2 in z: array indices 4..6, 2, 2..3.
    const size_t size = 16 + 12 + 28 + 4 + 28 + (6 + 4 + 4) * 8 + 5 * 3 * 3 * 12;
    ASSERT_EQ(b.b.size(), size);
    EXPECT_EQ(b.get<double>(), 10.0);
    EXPECT_EQ(b.get<double>(), 1.2);
    const int head[] = {3, 1, 2, 0, 4, 6, 2, 2, 2, 3, 1, 0, 4, 6, 2, 2, 2, 3};
    for (int v : head)
        EXPECT_EQ(b.get<int>(), v);
    // XF from two faces before the block (XF[2], after the first cell) to the face after it.
    const double xf[] = {0.4, 1.2, 2.0, 2.8, 3.6, 4.4};
    for (double v : xf)
        EXPECT_NEAR(b.get<double>(), v, 1e-12);
    // YF from index 0: the south boundary face stands in for the face before the grid.
    const double yf[] = {0.0, 0.0, 1.0, 1.0};
    for (double v : yf)
        EXPECT_EQ(b.get<double>(), v);
    // ZF from the ground to the face above the block.
    const double zf[] = {0.0, 0.2, 0.6, 1.0};
    for (double v : zf)
        EXPECT_NEAR(b.get<double>(), v, 1e-12);
    // Pressure and type from i = 3, j = 1, k = 2: a boundary-layer cell.
    EXPECT_EQ(b.get<double>(), 0.0);
    EXPECT_EQ(b.get<int>(), 1);

    // A block at the west boundary starts its face list at the boundary, twice; no reference
    // block is an ERROR and the file is still written.
    std::string block = replaceFirst(kBlock, "\n3,5\n", "\n1,3\n");
    std::string text = replaceFirst(cfdFixture(kRoom), kBlock, replaceFirst(block, "REFBLOCK desk", "desk"));
    Room west(text);
    EXPECT_NE(west.c.s.log().find("Error makeewc: a reference building block needs to be set"),
              std::string::npos);
    Bytes w{west.file(".ewc")};
    w.at = 16 + 12 + 28 + 4 + 28;
    EXPECT_EQ(w.get<double>(), 0.0);
    EXPECT_EQ(w.get<double>(), 0.0);
    EXPECT_EQ(w.get<double>(), 0.4);

    // A block off the ground is reported; without blocks there is no file.
    Room air(replaceFirst(cfdFixture(kRoom), kBlock, replaceFirst(kBlock, "\n1,2\n", "\n2,2\n")));
    EXPECT_NE(air.c.s.log().find("Error makeewc: at least one building block should be on ground"),
              std::string::npos);
    Room none(replaceFirst(cfdFixture(kRoom), kBlock, "0\n"));
    EXPECT_FALSE(fileExists(none.c.path(".ewc")));
}

TEST(CfdReports, SliceFile)
{
    Room room;
    Bytes b{room.file(".out")};
    const int clock[] = {1, 43200, 1, 86400};
    for (int v : clock)
        EXPECT_EQ(b.get<int>(), v);
    EXPECT_EQ(b.get<double>(), 6.4);
    EXPECT_EQ(b.get<double>(), 1.0);
    EXPECT_EQ(b.get<double>(), 3.2);
    // Grid, then each slice list with its own count.
    const int ints[] = {8, 1, 8, 3, 2, 4, 6, 1, 1, 2, 3, 7, 0, 0, 0, 0, 1, 1, 0, 0, 0, 0, 1, 0, 1};
    for (int v : ints)
        EXPECT_EQ(b.get<int>(), v);
    // The cell centres along x, y and z.
    const double x[] = {0.2, 0.8, 1.6, 2.4, 3.2, 4.0, 4.8, 5.8};
    for (double v : x)
        EXPECT_NEAR(b.get<double>(), v, 1e-12);
    EXPECT_EQ(b.get<double>(), 0.5); // Y
    const double z[] = {0.1, 0.4, 0.8, 1.2, 1.6, 2.0, 2.4, 2.9};
    for (double v : z)
        EXPECT_NEAR(b.get<double>(), v, 1e-12);
    EXPECT_EQ(b.get<int>(), 1);
    EXPECT_EQ(b.get<int>(), 43200);
    // Six values per cell: x slices 3 x 8 cells, the y slice 8 x 8, z slices 2 x 8.
    EXPECT_EQ(b.b.size() - b.at, (3u * 8 + 8 * 8 + 2 * 8) * 6 * 8);
    b.at += 4 * 8;
    EXPECT_EQ(b.get<double>(), 293.0);
}

TEST(CfdReports, TransientOutputs)
{
    // The contaminant-only zone of a transient contaminant run shares the other variables.
    CfdCase c(cfdFixture(kRoom));
    c.s->stepEndTime = 3600;
    c.read();
    cfd_init_fields(c.s.fms);
    c.s->cfdRun->C[1][2][2][2] = 0.5;
    cfd_mon_header(c.s.fms, 0);
    cfd_dat_write(c.s.fms, 3600);
    cfd_dat_ctm(c.s.fms, 7200);
    cfd_free(c.s.fms);
    resfile_commit_all(c.s.fms);
    std::string dat = readFile(c.path(".dat"));
    const std::string zone = "ZONE T=\"Time 02:00:00\", I= 10, J=  3, K= 10, F=POINT, VARSHARELIST = ([1-12]=1)\n";
    size_t at = dat.find(zone);
    ASSERT_NE(at, std::string::npos);
    EXPECT_EQ(dat.find("TITLE="), dat.rfind("TITLE="));
    std::string rest = dat.substr(at + zone.size());
    const std::string zero = "    0.000000e+00\n";
    ASSERT_EQ(rest.size(), 300 * zero.size());
    // Point 2, 2, 2 comes after one z layer and one y row of the second layer, plus one.
    EXPECT_EQ(rest.substr((10 * 3 + 10 + 1) * zero.size(), zero.size()), "    5.000000e-01\n");
    const std::string mon = "\t**********TRANSIENT RESULTS AT MONITORING POINT**********\n\nAt";
    EXPECT_EQ(readFile(c.path(".mon")).substr(0, mon.size()), mon);
}
