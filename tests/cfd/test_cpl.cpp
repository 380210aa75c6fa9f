// The CFD zone coupled to the network: the pressures exchanged at an opening, the set-up's
// refusals, and coupled runs of a room between a supply fan and a crack to a hall.
#include <gtest/gtest.h>

#include <sys/stat.h>

#include <cmath>
#include <cstring>
#include <regex>
#include <sstream>
#include <vector>

#include "cfd/cpl.h"
#include "cfd_fixture.h"
#include "results/simread.h"

// --- the pressures of an opening ------------------------------------------------------------

struct Opening {
    const char* what;
    int cfdIsN; // the CFD zone is the path's first node
    int stackD; // exponential stack terms
    float wind; // Pa, on the path
};

// When the CFD's pressure at the opening equals the boundary pressure it was given, the
// network must see no pressure difference across the path: whichever node order, with wind
// and with the opening above both nodes.
TEST(CplPressures, BoundaryPressureMeansNoFlow)
{
    const Opening cases[] = {
        {"CFD zone second", 0, 0, 0.0f},
        {"CFD zone first", 1, 0, 0.0f},
        {"second, wind", 0, 0, 3.0f},
        {"first, wind", 1, 0, 3.0f},
        {"first, wind, exponential", 1, 1, -2.0f},
    };
    for (const Opening& t : cases) {
        SCOPED_TRACE(t.what);
        TestState s;
        s->gravity = 9.8055f;
        s->Pambt = 101325.0;
        s->stackD = t.stackD;
        AirNode cfd{}, far{};
        cfd.T = 295.0;
        far.T = 285.0;
        cfd.R = far.R = 287.055;
        cfd.P = 1.5;
        far.P = -4.0;
        cfd.rho = (s->Pambt + cfd.P) / (cfd.T * cfd.R);
        far.rho = (s->Pambt + far.P) / (far.T * far.R);
        cfd.hgt = 3.0f;
        far.hgt = 0.0f;
        cfd.flags = NF_VARP | NF_MASSFRAC | NF_VOLUME;
        float wind = t.wind;
        AirLink l{};
        l.nodeN = t.cfdIsN ? &cfd : &far;
        l.nodeM = t.cfdIsN ? &far : &cfd;
        l.windP = &wind;
        l.Z = 4.2f;
        l.dHn = l.Z - l.nodeN->hgt;
        l.dHm = l.Z - l.nodeM->hgt;
        l.mult = 1.0;

        CplZone zone[2]{};
        zone[1].node = &cfd;
        zone[1].flags0 = cfd.flags;
        CplState c{};
        c.zone = zone;
        c.nzone = 1;
        c.rhoRef = 1.19;
        CplPath p{};
        p.link = &l;
        p.kind = CPL_PRESSURE;
        p.cfdIsN = t.cfdIsN;
        p.other = &far;
        p.hOther = t.cfdIsN ? l.dHm : l.dHn;
        p.coe = 0.002;
        l.cplp = &p;
        s->cpl = &c;

        p.Pbc = cpl_boundary_pressure(s.fms, &p);
        p.PL = p.Pbc;
        p.haveCfd = 1;
        double n = 0, m = 0;
        ASSERT_EQ(innimbal_loc(s.fms, &l, &n, &m), 1);
        double dP = (l.nodeN->P - l.nodeM->P) + wind + (n - m);
        EXPECT_NEAR(dP, 0.0, 1e-9);
        // The CFD holds the zone's pressure: the network no longer solves it.
        EXPECT_EQ(cfd.flags & NF_VARP, 0u);
        EXPECT_NE(cfd.flags & NF_VOLUME, 0u);

        // One pascal more inside the CFD pushes air out of the zone through the path.
        p.PL = p.Pbc + 1.0;
        innimbal_loc(s.fms, &l, &n, &m);
        dP = (l.nodeN->P - l.nodeM->P) + wind + (n - m);
        EXPECT_NEAR(dP, t.cfdIsN ? 1.0 : -1.0, 1e-9);

        // A closed path has no flow scale.
        p.coe = 0.0;
        p.mCfd = 0.01;
        innimbal_loc(s.fms, &l, &n, &m);
        EXPECT_EQ(p.scale, 0.0);
        s->cpl = nullptr;
    }
}

// --- the host ---------------------------------------------------------------------------------

static std::string roomProject()
{
    return cfdFixture("cpl_room.prj");
}

static std::string roomCase()
{
    return cfdFixture("cpl_room_Room.CFD");
}

struct CplRun {
    std::string dir;
    ChildResult r;
    std::string log;
    SimFile sim;
    bool read = false;
    std::string file(const std::string& ext) const
    {
        return fileExists(dir + ext) ? readFile(dir + ext) : std::string();
    }
};

static CplRun runRoom(const std::string& prj, const std::string& cfdCase)
{
    CplRun run;
    run.dir = scratchDir();
    writeFile(run.dir + "/cpl.prj", prj);
    writeFile(run.dir + "/cpl_Room.CFD", cfdCase);
    run.r = runHost("-q cpl", run.dir);
    run.log = fileExists(run.dir + "/cpl.xlog") ? readFile(run.dir + "/cpl.xlog") : "";
    std::string why;
    run.read = simRead((run.dir + "/cpl.sim").c_str(), &run.sim, &why);
    run.dir += "/cpl";
    return run;
}

struct Refusal {
    const char* what;
    const char* from;
    const char* to;
    const char* message;
};

// Set-up faults end the run before anything is solved, with a message naming the fault.
TEST(CplHost, SetupRefusals)
{
    const Refusal cases[] = {
        {"no iterations", "\n3 0.01 0 0 20 1 0 0 0 0\n", "\n3 0.01 0 0 0 1 0 0 0 0\n",
         "Invalid number of CFD coupling iterations: 0\n"},
        {"no report interval", "\n3 0.01 0 0 20 1 0 0 0 0\n", "\n3 0.01 0 0 20 0 0 0 0 0\n",
         "Invalid CFD coupling report interval: 0\n"},
        {"unknown mode", "\n3 0.01 0 0 20 1 0 0 0 0\n", "\n4 0.01 0 0 20 1 0 0 0 0\n",
         "Invalid CFD coupling mode: 4\n"},
        {"missing key", "0 0 0 0 0 0 0 0 0 1 Crack 0 0 0", "0 0 0 0 0 0 0 0 0 0",
         "Path 2 joins CFD zone Room but has no CFD key\n"},
        {"repeated key", "1 Crack 0 0 0", "1 Supply 0 0 0",
         "CFD key Supply of path 2 repeats that of path 1\n"},
        {"two CFD zones", "2 3 0 0 0 1 0 30 293.15 0 Hall 0 0 0 0 0 0 0 0",
         "2 35 0 0 0 1 0 30 293.15 0 Hall 0 0 0 0 0 0 0 1 Hall",
         "Only one CFD zone can be coupled: zones Room and Hall are both CFD zones\n"},
        {"restart without contaminants", "\n3 0.01 0 0 20 1 0 0 0 0\n", "\n3 0.01 1 0 20 1 0 0 0 0\n",
         "Restart file (cpr) should be used for contaminant calculation only\n"},
        {"cyclic contaminants", "\n0 0 1e-4 1e-15 0 0\n", "\n3 0 1e-4 1e-15 0 0\n",
         "Contaminant coupling does not apply to cyclic\n"},
    };
    for (const Refusal& t : cases) {
        SCOPED_TRACE(t.what);
        CplRun run = runRoom(replaceFirst(roomProject(), t.from, t.to), roomCase());
        EXPECT_EQ(run.r.status, 2) << run.r.err;
        EXPECT_NE(run.r.err.find(t.message), std::string::npos) << run.r.err;
        EXPECT_FALSE(fileExists(run.dir + ".sim"));
    }
}

// Each coupled path needs its opening in the case, and each opening of the case a path.
TEST(CplHost, CaseOpeningsMatchPaths)
{
    const Refusal cases[] = {
        {"path without opening", "! outlet name\nCrack\n", "! outlet name\nGap\n",
         "FATAL CFD case has no opening named Crack\n"},
        {"opening without path",
         "! inlets,outlets\n1,1\n! inlet name\nSupply\n! i range\n1,1\n! j range\n1,1\n! k range\n3,3\n"
         "! kind,type,values\n0,1,0.0,0.0,0.0,0.01,20.0\n",
         "! inlets,outlets\n2,1\n! inlet name\nSupply\n! i range\n1,1\n! j range\n1,1\n! k range\n3,3\n"
         "! kind,type,values\n0,1,0.0,0.0,0.0,0.01,20.0\n! inlet name\nDoor\n! i range\n1,1\n! j "
         "range\n1,1\n! k range\n1,1\n"
         "! kind,type,values\n0,3\n",
         "FATAL Error when getting boundary conditions from NIMBAL\n"},
        {"opening twice", "! inlets,outlets\n1,1\n! inlet name\nSupply\n",
         "! inlets,outlets\n2,1\n! inlet name\nSupply\n! i range\n1,1\n"
         "! j range\n1,1\n! k range\n2,2\n! kind,type,values\n0,1,0.0,0.0,0.0,0.01,20.0\n! inlet "
         "name\nSupply\n",
         "FATAL Error when getting boundary conditions from NIMBAL\n"},
    };
    for (const Refusal& t : cases) {
        SCOPED_TRACE(t.what);
        CplRun run = runRoom(roomProject(), replaceFirst(roomCase(), t.from, t.to));
        EXPECT_EQ(run.r.status, 2) << run.r.err;
        EXPECT_NE(run.r.err.find(t.message), std::string::npos) << run.r.err;
        EXPECT_FALSE(fileExists(run.dir + ".sim"));
    }
    CplRun run = runRoom(roomProject(), replaceFirst(roomCase(), cases[2].from, cases[2].to));
    EXPECT_NE(run.log.find("CFD opening Supply appears twice in the case of zone Room\n"), std::string::npos)
        << run.log;
}

TEST(CplHost, MissingCouplingRestartIsFatal)
{
    std::string prj =
        replaceFirst(roomProject(), "\n3 0.01 0 0 20 1 0 0 0 0\n", "\n3 0.01 1 0 20 1 0 0 0 0\n");
    prj = replaceFirst(prj, "0 0 1e-4 1e-15 0 0\n", "1 0 1e-4 1e-15 0 0\n");
    CplRun run = runRoom(prj, roomCase());
    EXPECT_EQ(run.r.status, 2) << run.r.err;
    EXPECT_NE(run.r.err.find("FATAL Unable to open restart file (cpr)\n"), std::string::npos) << run.r.err;
}

// The solver holds five contaminant fields: a sixth coupled species is refused.
TEST(CplHost, SixCoupledSpeciesAreRefused)
{
    std::string species = "6 1 2 3 4 5 6 ! simulated species\n6\n";
    for (int i = 1; i <= 6; i++)
        species +=
            std::to_string(i) + " 0 0 44.01 0 0 0 0 0 1000 0 0 0 0 0 0 gas" + std::to_string(i) + "\nGas\n";
    std::string prj = replaceFirst(
        roomProject(),
        "1 1 ! one simulated species\n1\n1 0 0 44.01 0 0 0 0 0 1000 0 0 0 0 0 0 tracer\nTracer gas\n",
        species);
    prj = replaceFirst(prj, "2 ! zone initial mass fractions\n1 0\n2 0\n",
                       "12 ! zone initial mass fractions\n1 0 0 0 0 0 0\n2 0 0 0 0 0 0\n");
    prj = replaceFirst(prj, "0 0 1e-4 1e-15 0 0\n", "1 0 1e-4 1e-15 0 0\n");
    CplRun run = runRoom(prj, roomCase());
    EXPECT_EQ(run.r.status, 2) << run.r.err;
    EXPECT_NE(run.r.err.find(
                  "FATAL CFD contaminant coupling holds at most 5 contaminants: the project simulates 6\n"),
              std::string::npos)
        << run.r.err;

    // Without a contaminant simulation the species are not coupled.
    run = runRoom(replaceFirst(prj, "1 0 1e-4 1e-15 0 0\n", "0 0 1e-4 1e-15 0 0\n"), roomCase());
    EXPECT_EQ(run.r.status, 0) << run.r.err << run.log;
}

struct RestartCase {
    const char* what;
    std::string cpr;
    const char* message; // none: the run goes on
};

// A coupled run starts from the coupling restart of an earlier one: its openings' values must
// name the coupled paths.
TEST(CplHost, CouplingRestart)
{
    std::string prj = replaceFirst(roomProject(), "0 0 1e-4 1e-15 0 0\n", "1 0 1e-4 1e-15 0 0\n");
    CplRun first = runRoom(prj, roomCase());
    ASSERT_EQ(first.r.status, 0) << first.r.err << first.log;
    std::string cpr = first.file(".cpr");
    std::string var = first.file("_Room.var");
    ASSERT_NE(cpr, "");
    prj = replaceFirst(prj, "\n3 0.01 0 0 20 1 0 0 0 0\n", "\n3 0.01 1 0 20 1 0 0 0 0\n");

    const RestartCase cases[] = {
        {"as written", cpr, nullptr},
        {"foreign path", replaceFirst(cpr, "Crack\n", "Door\n"),
         "FATAL The path in restart file (cpr) mismatches that in couple definition file (cpl0)\n"},
        {"bad direction", replaceFirst(cpr, "Crack\n 1 ", "Crack\n 2 "),
         "FATAL Wrong inlet or outlet type from NIMBAL, check outnimbal() Crack 2 2\n"},
        {"long line", replaceFirst(cpr, "Crack\n", "Crack" + std::string(1100, ' ') + "\n"),
         "FATAL Buffer overflow: Crack"},
    };
    for (const RestartCase& t : cases) {
        SCOPED_TRACE(t.what);
        CplRun run;
        run.dir = scratchDir();
        writeFile(run.dir + "/cpl.prj", prj);
        writeFile(run.dir + "/cpl_Room.CFD", roomCase());
        writeFile(run.dir + "/cpl.cpr", t.cpr);
        writeFile(run.dir + "/cpl_Room.var", var);
        run.r = runHost("-q cpl", run.dir);
        run.log = readFile(run.dir + "/cpl.xlog");
        if (!t.message) {
            EXPECT_EQ(run.r.status, 0) << run.r.err << run.log;
            // A restarted third mode runs as the second; the restart is read, not rewritten.
            EXPECT_NE(run.log.find("CFD zone Room coupled in mode 2: 2 path(s)\n"), std::string::npos)
                << run.log;
            EXPECT_EQ(readFile(run.dir + "/cpl.cpr"), t.cpr);
            continue;
        }
        EXPECT_EQ(run.r.status, 2) << run.r.err;
        EXPECT_NE(run.r.err.find(t.message), std::string::npos) << run.r.err;
    }
}

// The coupling report and the monitor series are opened at set-up: a report that cannot be
// written ends the run there.
TEST(CplHost, UnwritableReportIsFatal)
{
    for (const char* ext : {".cmo", ".mon"}) {
        SCOPED_TRACE(ext);
        std::string dir = scratchDir();
        writeFile(dir + "/cpl.prj", roomProject());
        writeFile(dir + "/cpl_Room.CFD", roomCase());
        std::string part = dir + "/cpl_Room" + ext + ".part";
        ASSERT_EQ(mkdir(part.c_str(), 0755), 0);
        ChildResult r = runHost("-q cpl", dir);
        EXPECT_EQ(r.status, 2) << r.err;
        EXPECT_NE(r.err.find(std::string("FATAL Unable to create CFD file cpl_Room") + ext +
                             "; is it already open?\n"),
                  std::string::npos)
            << r.err;
        EXPECT_FALSE(fileExists(dir + "/cpl.sim"));
    }
}

// The values of the last converged table of each path in the ".cmo" report:
// path, pass, CFD iterations, coefficient, exponent, two boundary pressures, network flow,
// CFD flow, two CFD pressures.
// The numbers of a line, read until the first word that is not one.
static std::vector<double> numbers(const std::string& line)
{
    std::istringstream f(line);
    std::vector<double> v;
    double x;
    while (f >> x)
        v.push_back(x);
    return v;
}

static std::vector<std::vector<double>> lastPassRows(const std::string& cmo)
{
    std::vector<std::vector<double>> rows;
    std::istringstream in(cmo);
    std::string line;
    bool inTable = false;
    std::vector<double> last;
    while (std::getline(in, line)) {
        if (line.rfind("Path  NIMBAL_Run", 0) == 0) {
            if (!last.empty()) rows.push_back(last);
            last.clear();
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        std::vector<double> v = numbers(line);
        if (v.size() == 11)
            last = v;
        else
            inTable = false;
    }
    if (!last.empty()) rows.push_back(last);
    return rows;
}

static const SimRecord* stepRecord(const CplRun& run)
{
    for (const SimRecord& rec : run.sim.records)
        if (rec.kind == SIM_STEP_RECORD) return &rec;
    return nullptr;
}

static double pathFlow(const SimRecord* rec, int nr)
{
    for (const SimPathRow& p : rec->paths)
        if (p.nr == nr) return p.F0 + p.F1;
    ADD_FAILURE() << "no path " << nr;
    return NAN;
}

static void expectBalanced(const CplRun& run)
{
    std::smatch m;
    EXPECT_TRUE(std::regex_search(run.log, m,
                                  std::regex("\nFinal: ([0-9]+) bytes allocated, ([0-9]+) freed, 0 net\n")))
        << run.log;
}

// The maximum number of passes ends the coupling with the convergence line, and a warning says
// the flows did not agree.
TEST(CplHost, PassLimitEndsWithAWarning)
{
    std::string prj =
        replaceFirst(roomProject(), "\n3 0.01 0 0 20 1 0 0 0 0\n", "\n3 0.01 0 0 2 1 0 0 0 0\n");
    CplRun run = runRoom(prj, roomCase());
    ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
    EXPECT_NE(run.log.find("Airflow coupling did not converge at iteration 2\n"), std::string::npos)
        << run.log;
    std::string bal = run.file("_Room.bal");
    size_t at = bal.find("\nAirflow coupling converge at iteration 2\n");
    EXPECT_NE(at, std::string::npos) << bal;
    EXPECT_EQ(bal.find("\nAirflow coupling converge at iteration 2\n", at + 1), std::string::npos) << bal;
    expectBalanced(run);
}

struct Change {
    const char* what;
    double m[2], mPrev[2];
    int agrees;
};

// Agreement is a relative change of the flows up to the tolerance, no change at all included;
// no air entering the zone to measure against is not agreement.
TEST(CplPasses, AgreementWithinTolerance)
{
    const Change cases[] = {
        {"unchanged", {0.25, -0.25}, {0.25, -0.25}, 1},
        {"barely changed", {0.25, -0.25}, {0.25, -0.2499}, 1},
        {"at the tolerance", {0.25, -0.25}, {0.125, -0.25}, 1},
        {"beyond it", {0.25, -0.25}, {0.125, -0.2499}, 0},
        {"no inflow", {0.0, 0.0}, {0.0, 0.0}, 0},
    };
    for (const Change& t : cases) {
        SCOPED_TRACE(t.what);
        TestState s;
        s->cfdTol = 0.5f;
        CplPath p[2]{};
        p[0].next = &p[1];
        for (int i = 0; i < 2; i++) {
            p[i].m = t.m[i];
            p[i].mPrev = t.mPrev[i];
        }
        CplZone zone[2]{};
        zone[1].paths = &p[0];
        CplState c{};
        c.zone = zone;
        c.nzone = 1;
        EXPECT_EQ(cpl_agree(s.fms, &c), t.agrees);
    }
}

// Every value line of a report printed again from its own fields with the given layout.
static void expectLayout(const std::string& text, const char* startsTable, const char* format, size_t ints,
                         size_t reals)
{
    std::istringstream in(text);
    std::string line;
    bool inTable = false;
    int lines = 0;
    while (std::getline(in, line)) {
        if (line.rfind(startsTable, 0) == 0) {
            inTable = true;
            continue;
        }
        if (!inTable) continue;
        std::vector<double> v = numbers(line);
        if (v.size() != ints + reals) {
            inTable = false;
            continue;
        }
        char again[512];
        long a = (long)v[0], b = (long)v[1], c = (long)v[2];
        if (ints == 3 && reals == 9)
            snprintf(again, sizeof again, format, (int)a, b, (int)c, v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                     v[10], v[11]);
        else
            snprintf(again, sizeof again, format, (int)a, (int)b, c, v[3], v[4], v[5], v[6], v[7], v[8], v[9],
                     v[10]);
        EXPECT_EQ(line + "\n", std::string(again));
        lines++;
    }
    EXPECT_GT(lines, 0) << startsTable;
}

struct Order {
    const char* what;
    const char* crack; // path 2 of the project
    double sign;       // of its flow out of the room
};

// The room between a supply fan of 0.01 kg/s and a crack to the hall: the network's and the
// CFD's flows agree, nothing accumulates in the room, and the reports keep their layout.
TEST(CplHost, CoupledRoomAgrees)
{
    const Order cases[] = {{"room first", "\n2 0 1 2 1 0", 1.0}, {"hall first", "\n2 0 2 1 1 0", -1.0}};
    for (const Order& t : cases) {
        SCOPED_TRACE(t.what);
        CplRun run = runRoom(replaceFirst(roomProject(), "\n2 0 1 2 1 0", t.crack), roomCase());
        ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
        ASSERT_TRUE(run.read);
        std::string bal = run.file("_Room.bal");
        EXPECT_NE(bal.find("\nAirflow coupling converge at iteration "), std::string::npos) << bal;
        expectBalanced(run);

        const SimRecord* rec = stepRecord(run);
        ASSERT_NE(rec, nullptr);
        double in = pathFlow(rec, 1), out = t.sign * pathFlow(rec, 2), hall = pathFlow(rec, 3);
        EXPECT_NEAR(in, 0.01, 1e-7);
        EXPECT_NEAR(out, in, 0.01 * in);   // the coupling tolerance
        EXPECT_NEAR(hall, out, 1e-5 * in); // the airflow tolerance

        // The last pass: the network's flow through each opening against the CFD's.
        std::string cmo = run.file("_Room.cmo");
        std::vector<std::vector<double>> rows = lastPassRows(cmo);
        ASSERT_EQ(rows.size(), 2u) << cmo;
        double net = 0.0;
        for (const std::vector<double>& v : rows) {
            EXPECT_NEAR(v[7], v[8], 0.01 * 0.01) << "path " << v[0];
            net += v[7];
        }
        EXPECT_NEAR(rows[0][7], 0.01, 1e-7);
        EXPECT_NEAR(rows[1][7], -out, 1e-6);
        EXPECT_NEAR(net, 0.0, 0.01 * 0.01);
        // Both orders see the crack from the room: the same boundary pressure, below the room's.
        EXPECT_LT(rows[1][5], rows[1][9]);

        expectLayout(cmo,
                     "CPL   EDDYS_NITER   Path       Coe_NIMBAL    Exp_NIMBAL      PressureB_NIMBAL  "
                     "PressureB_EDDYS  Mass1_NIMBAL    Mass_EDDYS       Mass2_NIMBAL    PressureL_EDDYS  "
                     "Pressure_ext_EDDYS",
                     "%-9d %-9ld %-9d %-13le %-15le %-17le %-15le %-15le %-15le %-15le %-15le %-15le\n", 3,
                     9);
        expectLayout(cmo,
                     "Path  NIMBAL_Run  EDDYS_NITER  Coe_NIMBAL    Exp_NIMBAL      PressureB_NIMBAL  "
                     "PressureB_EDDYS  Mass_NIMBAL     Mass_EDDYS       PressureL_EDDYS  Pressure_ext_EDDYS",
                     "%-9d %-9d %-9ld %-13le %-15le %-17le %-15le %-15le %-15le %-15le %-15le\n", 3, 8);
        std::string mon = run.file("_Room.mon");
        EXPECT_EQ(
            mon.rfind("\t**********STEADY RESULTS AT MONITORING POINT**********\n\nAt Monitoring Point: "
                      "I=3,J=2,K=3,\nTime\tU(m/s)\tV(m/s)\tW(m/s)\tVel(m/s)\tP(Pa)\tC1(PPM)\t\n12:00:00\t",
                      0),
            0u)
            << mon;
        // No contaminants: no coupling restart is written.
        EXPECT_FALSE(fileExists(run.dir + ".cpr"));
    }
}

static std::string tracerProject()
{
    return replaceFirst(roomProject(), "0 0 1e-4 1e-15 0 0\n", "1 0 1e-4 1e-15 0 0\n");
}

// A tracer source of G kg/s on the CFD room's floor.
static std::string tracerCase(const char* G)
{
    return replaceFirst(
        roomCase(), "! constant heat flux walls\n! number\n0\n",
        std::string("! constant heat flux walls\n! number\n1\n! wall\n! range\n! i\n1,4\n! j range\n"
                    "1,1\n! k range\n1,1\n! flux,sources\n0.0,1\n1,") +
            G + ",0.01\n");
}

static double hallTracer(const CplRun& run)
{
    const SimRecord* rec = stepRecord(run);
    if (!rec) return NAN;
    for (const SimConcRow& c : rec->concs)
        if (c.nr == 2) return c.mf[0];
    return NAN;
}

// The contaminant line of the report: the crack's air, tracer flow and concentration.
static bool crackTracer(const std::string& cmo, double* air, double* tracer, double* mf)
{
    std::smatch m;
    if (!std::regex_search(cmo, m,
                           std::regex("\n43200 ( +\\S+ \\[kg/s\\]  \\S+ \\[kg/s\\]  \\S+ \\[kg/kg\\])\n")))
        return false;
    return sscanf(m[1].str().c_str(), " %le [kg/s] %le [kg/s] %le [kg/kg]", air, tracer, mf) == 3;
}

// A tracer released in the CFD room leaves it through the crack with the concentration the
// CFD computes there; the hall, ventilated by that air alone, takes that concentration, and
// the room's own node shows the CFD's mean, between the supply's 0 and the crack's value.
TEST(CplHost, TracerReachesHall)
{
    CplRun run = runRoom(tracerProject(), tracerCase("1e-6"));
    ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
    ASSERT_TRUE(run.read);
    expectBalanced(run);
    EXPECT_NE(run.file("_Room.bal").find("\nContaminant coupling converge at iteration "), std::string::npos);
    std::string cmo = run.file("_Room.cmo");
    double air, tracer, mf;
    ASSERT_TRUE(crackTracer(cmo, &air, &tracer, &mf)) << cmo;
    EXPECT_NEAR(air, -0.01, 1e-6);
    EXPECT_LT(tracer, 0.0);                              // leaving the room
    EXPECT_NEAR(-mf * air, tracer, 1e-5 * fabs(tracer)); // concentrations of outlets are negative
    double hall = hallTracer(run);
    EXPECT_GT(hall, 0.0);
    EXPECT_NEAR(hall, -tracer / 0.01, 1e-4 * hall);
    const SimRecord* rec = stepRecord(run);
    ASSERT_NE(rec, nullptr);
    for (const SimConcRow& c : rec->concs) {
        if (c.nr != 1) continue;
        EXPECT_GT(c.mf[0], 0.0f);
        EXPECT_LT(c.mf[0], 1.5 * hall);
    }

    // The coupling restart: each opening's name, then its values of the converged pass.
    std::string cpr = run.file(".cpr");
    std::istringstream in(cpr);
    std::string name, values;
    int n = 0;
    while (std::getline(in, name) && std::getline(in, values)) {
        int outlet, k;
        long it;
        double v[10];
        ASSERT_EQ(sscanf(values.c_str(), "%d %le %le %le %d %ld %le %le %le %le %le %le", &outlet, &v[0],
                         &v[1], &v[2], &k, &it, &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]),
                  12)
            << values;
        char again[512];
        snprintf(again, sizeof again,
                 " %d %-17le %-13le %-15le %-9d %-9ld %-15le %-15le %-15le %-15le %-15le %-15le", outlet,
                 v[0], v[1], v[2], k, it, v[3], v[4], v[5], v[6], v[7], v[8]);
        EXPECT_EQ(values, std::string(again));
        EXPECT_EQ(name, n == 0 ? "Supply" : "Crack");
        EXPECT_EQ(outlet, n == 0 ? 0 : 1);
        n++;
    }
    EXPECT_EQ(n, 2) << cpr;
}

static size_t count(const std::string& text, const std::string& what)
{
    size_t n = 0;
    for (size_t at = text.find(what); at != std::string::npos; at = text.find(what, at + 1))
        n++;
    return n;
}

// The tracer project as a transient airflow and contaminant run over the period given in place
// of the period text `from`.
static std::string transientTracer(const std::string& from, const std::string& period)
{
    std::string prj =
        replaceFirst(tracerProject(), "\n0 0 30 1e-5 1e-5 0.75 0 50 0\n", "\n1 0 30 1e-5 1e-5 0.75 0 50 0\n");
    prj = replaceFirst(prj, "\n1 0 1e-4 1e-15 0 0\n", "\n2 0 1e-4 1e-15 0 0\n");
    return replaceFirst(prj, from, period);
}

// A transient run: the CFD takes one implicit step per time step, coupled anew at the start
// and at each of the two hourly steps; the tracer builds up in the hall behind the room.
TEST(CplHost, TransientRoomFollowsSteps)
{
    std::string prj = transientTracer("Jan01 12:00:00 Jan01 00:00:00 Jan01 24:00:00",
                                      "Jan01 0:00:00 Jan01 00:00:00 Jan01 2:00:00");
    CplRun run = runRoom(prj, tracerCase("1e-6"));
    ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
    ASSERT_TRUE(run.read);
    expectBalanced(run);
    std::string bal = run.file("_Room.bal");
    EXPECT_EQ(count(bal, "\nAirflow coupling converge at iteration "), 3u) << bal;
    EXPECT_EQ(count(bal, "\nContaminant coupling converge at iteration "), 2u) << bal;
    EXPECT_EQ(count(bal, "Contaminant coupling reach the maximum"), 0u);
    std::string mon = run.file("_Room.mon");
    EXPECT_EQ(mon.rfind("\t**********TRANSIENT RESULTS AT MONITORING POINT**********\n\n", 0), 0u) << mon;
    for (const char* when : {"\n00:00:00\t", "\n01:00:00\t", "\n02:00:00\t"})
        EXPECT_NE(mon.find(when), std::string::npos) << when;

    double last = 0.0;
    int steps = 0;
    for (const SimRecord& rec : run.sim.records) {
        if (rec.kind != SIM_STEP_RECORD || rec.time == 0) continue;
        SCOPED_TRACE(rec.time);
        steps++;
        EXPECT_NEAR(pathFlow(&rec, 2), 0.01, 1e-4);
        double hall = NAN;
        for (const SimConcRow& c : rec.concs)
            if (c.nr == 2) hall = c.mf[0];
        EXPECT_GT(hall, last);
        last = hall;
    }
    EXPECT_EQ(steps, 2);
    // Behind the room the hall lags the air that reaches it.
    double air, tracer, mf;
    std::string cmo = run.file("_Room.cmo");
    std::smatch m;
    ASSERT_TRUE(std::regex_search(
        cmo, m, std::regex("\n7200 ( +\\S+ \\[kg/s\\]  \\S+ \\[kg/s\\]  \\S+ \\[kg/kg\\])\n")))
        << cmo;
    ASSERT_EQ(sscanf(m[1].str().c_str(), " %le [kg/s] %le [kg/s] %le [kg/kg]", &air, &tracer, &mf), 3);
    EXPECT_GT(last, 0.5 * -mf);
    EXPECT_LT(last, -mf);
}

// A room's case with one block named name (its heat 0) over cell 3 of the floor, one x slice
// (cell 2) and the building pressure file asked for.
static std::string blockCase(const std::string& base, const std::string& name)
{
    std::string c = replaceFirst(base, "! blocks\n! number\n0\n",
                                 "! blocks\n! number\n1\n! block name\n" + name +
                                     "\n! i range\n3,3\n! j range\n1,1\n! k range\n1,1\n! flag,heat\n0,0.0\n");
    c = replaceFirst(c, "! x slices\n! count,cells\n0\n", "! x slices\n! count,cells\n1,2\n");
    return replaceFirst(c, "! restart, pressure file\n! flags\n0,0,0\n", "! restart, pressure file\n! flags\n0,1,0\n");
}

// The zone titles of a field file, in order: "F hh:mm:ss" for a full zone, "C hh:mm:ss" for a
// zone of the contaminants alone.
static std::vector<std::string> zones(const std::string& dat)
{
    std::vector<std::string> z;
    std::regex title("ZONE T=\"Time ([0-9:]+)\", I=  6, J=  3, K=  5, F=POINT(, VARSHARELIST = \\(\\[1-12\\]=1\\))?\n");
    for (std::sregex_iterator m(dat.begin(), dat.end(), title), end; m != end; ++m)
        z.push_back(std::string((*m)[2].matched ? "C " : "F ") + (*m)[1].str());
    return z;
}

// A transient run from 00:00 to 03:00 in hourly steps listed every two hours: the field file
// gets a full zone at the start, at 02:00 and at the end, however many CFD solutions each step
// takes, and the contaminants alone at 02:00 and at the end; the slice file a record with each
// full zone; the building pressure file the latest field.
TEST(CplHost, TransientFieldOutputFollowsSimulatedTime)
{
    std::string prj = transientTracer("Jan01 12:00:00 Jan01 00:00:00 Jan01 24:00:00 1:00:00 1:00:00 1:00:00",
                                      "Jan01 0:00:00 Jan01 00:00:00 Jan01 3:00:00 1:00:00 2:00:00 1:00:00");
    CplRun run = runRoom(prj, blockCase(tracerCase("1e-6"), "REFBLOCK"));
    ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
    std::string bal = run.file("_Room.bal");
    EXPECT_GT(count(bal, "EDDYS simulation completed\n"), 8u) << bal; // several solutions a step
    const std::vector<std::string> expected = {"F 00:00:00", "F 02:00:00", "C 02:00:00", "F 03:00:00",
                                               "C 03:00:00"};
    EXPECT_EQ(zones(run.file("_Room.dat")), expected);

    // The slice file: its head, then per record the day, the time and U, V, W, P, T and the
    // tracer of the 1 x 3 cells of the slice.
    std::string out = run.file("_Room.out");
    const size_t head = 4 * 4 + 3 * 8 + 3 * 4 + 4 * 4 + 4 * 4 + 4 + 5 * 4 + 3 * 4 + 8 * 8;
    const size_t record = 2 * 4 + 3 * 6 * 8;
    ASSERT_EQ(out.size(), head + 3 * record);
    const int32_t times[3] = {0, 7200, 10800};
    for (int n = 0; n < 3; n++) {
        int32_t clock[2];
        memcpy(clock, out.data() + head + n * record, sizeof clock);
        EXPECT_EQ(clock[0], 1);
        EXPECT_EQ(clock[1], times[n]);
    }
    // The pressure file holds one field, rewritten after each solution: the reference and the
    // density, the box (3 + 7 ints), one block, the faces and 3 x 3 x 2 points around it.
    std::string ewc = run.file("_Room.ewc");
    EXPECT_EQ(ewc.size(), 2 * 8 + 3 * 4 + 7 * 4 + 4 + 7 * 4 + (4 + 4 + 3) * 8 + 3 * 3 * 2 * 12) << ewc.size();
}

// A block named after a source element of the project ("Spill" begins "Spill desk") emits the
// element's rate, 1e-6 kg/s of the tracer; the case has no other source.
TEST(CplHost, BlockNamedAfterASourceEmitsItsRate)
{
    std::string prj = replaceFirst(tracerProject(), "0 ! source/sink elements\n-999",
                                   "1 ! source/sink elements\n1 tracer ccf Spill\nSpilt solvent\n 1e-6 0 0 0\n-999");
    CplRun run = runRoom(prj, blockCase(roomCase(), "Spill desk"));
    ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
    std::string ret = run.file("_Room.ret");
    EXPECT_NE(ret.find("\t*Blockage #1           ContaminantMass=1.000000e-06[kg/s]\n"), std::string::npos) << ret;
    EXPECT_GT(hallTracer(run), 1e-6);
}

struct ModeCase {
    int mode;
    size_t cfdRuns; // CFD calls of the steady solution
    bool fedBack;   // the CFD's tracer reaches the hall
};

// The first two modes give the CFD the network's solution without changing it: one flow run,
// then the contaminants; only the second feeds the CFD's tracer back. The third iterates.
TEST(CplHost, ModesOneAndTwoLeaveTheAirflow)
{
    CplRun plain =
        runRoom(replaceFirst(tracerProject(), "\n3 0.01 0 0 20 1 0 0 0 0\n", "\n0 0.01 0 0 20 1 0 0 0 0\n"),
                tracerCase("1e-6"));
    ASSERT_EQ(plain.r.status, 0) << plain.r.err << plain.log;
    ASSERT_TRUE(plain.read);
    const SimRecord* base = stepRecord(plain);
    ASSERT_NE(base, nullptr);

    const ModeCase cases[] = {{1, 2, false}, {2, 3, true}, {3, 5, true}};
    for (const ModeCase& t : cases) {
        SCOPED_TRACE(t.mode);
        std::string prj = replaceFirst(tracerProject(), "\n3 0.01 0 0 20 1 0 0 0 0\n",
                                       "\n" + std::to_string(t.mode) + " 0.01 0 0 20 1 0 0 0 0\n");
        CplRun run = runRoom(prj, tracerCase("1e-6"));
        ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
        ASSERT_TRUE(run.read);
        expectBalanced(run);
        EXPECT_EQ(count(run.file("_Room.bal"), "EDDYS simulation completed\n"), t.cfdRuns);
        const SimRecord* rec = stepRecord(run);
        ASSERT_NE(rec, nullptr);
        for (int path = 1; path <= 3 && t.mode < 3; path++) {
            EXPECT_EQ(pathFlow(rec, path), pathFlow(base, path)) << path;
        }
        double hall = hallTracer(run);
        if (t.fedBack) {
            EXPECT_GT(hall, 1e-6);
        } else {
            EXPECT_EQ(hall, 0.0);
        }
    }
}

// At steady state the CFD room gives off all it releases: the hall settles at G/Q = 1e-4.
// Disabled while the CFD solver stops its contaminant iterations after six when the first
// contaminant solution of a run is not its first solution (its reference residual stays 0).
TEST(CplHost, TracerSettlesAtSourceOverFlow)
{
    CplRun run = runRoom(tracerProject(), tracerCase("1e-6"));
    ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
    EXPECT_NEAR(hallTracer(run), 1e-4, 2e-6);
    double air, tracer, mf;
    ASSERT_TRUE(crackTracer(run.file("_Room.cmo"), &air, &tracer, &mf));
    EXPECT_NEAR(tracer, -1e-6, 2e-8);
    EXPECT_NEAR(mf, -1e-4, 2e-6);
}
