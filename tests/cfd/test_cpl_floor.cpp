// A CFD meeting room in an office floor (tests/projects/cpl_floor.prj): an air-handling unit
// supplies the room and an office and returns from the room and the corridor; the room's door
// opens on the corridor; six people are the CFD block "Person 1". The CFD's contaminant
// results must reach the network once, be the room's value in the results, and start from the
// room's initial value.
#include <gtest/gtest.h>

#include <cmath>
#include <regex>
#include <sstream>
#include <vector>

#include "cfd_fixture.h"
#include "results/simread.h"

namespace {

const double OUTDOORS = 6.08e-4; // kg/kg, 400 ppm of CO2

struct FloorRun {
    std::string dir;
    ChildResult r;
    SimFile sim;
    bool read = false;
    std::string file(const std::string& ext) const
    {
        std::string p = dir + "/floor" + ext;
        return fileExists(p) ? readFile(p) : std::string();
    }
};

std::string floorProject()
{
    return cfdFixture("cpl_floor.prj");
}

std::string floorCase()
{
    return cfdFixture("cpl_floor_Meeting.CFD");
}

FloorRun runFloor(const std::string& prj, const std::string& cfdCase, const std::string& args = "-q floor")
{
    FloorRun run;
    run.dir = scratchDir();
    writeFile(run.dir + "/floor.prj", prj);
    writeFile(run.dir + "/floor_Meeting.CFD", cfdCase);
    run.r = runHost(args, run.dir);
    std::string why;
    run.read = simRead((run.dir + "/floor.sim").c_str(), &run.sim, &why);
    return run;
}

double conc(const SimRecord& rec, int node)
{
    for (const SimConcRow& c : rec.concs)
        if (c.nr == node) return c.mf[0];
    ADD_FAILURE() << "no node " << node;
    return NAN;
}

double flow(const SimRecord& rec, int path)
{
    for (const SimPathRow& p : rec.paths)
        if (p.nr == path) return p.F0 + p.F1;
    ADD_FAILURE() << "no path " << path;
    return NAN;
}

const SimRecord* lastStep(const FloorRun& run)
{
    const SimRecord* last = nullptr;
    for (const SimRecord& rec : run.sim.records)
        if (rec.kind == SIM_STEP_RECORD) last = &rec;
    return last;
}

// The CFD's mass fractions of the air leaving through Return and Door: the last contaminant
// line of the coupling report (air, contaminant, concentration per opening, outlets negative).
bool cfdOutlets(const std::string& cmo, double* ret, double* door)
{
    std::regex line("\n[0-9]+((  +\\S+ \\[kg/s\\]  \\S+ \\[kg/s\\]  \\S+ \\[kg/kg\\]){3})\n");
    std::string last;
    for (std::sregex_iterator m(cmo.begin(), cmo.end(), line), end; m != end; ++m)
        last = (*m)[1].str();
    double v[9];
    if (sscanf(last.c_str(), " %le [kg/s] %le [kg/s] %le [kg/kg] %le [kg/s] %le [kg/s] %le [kg/kg] %le [kg/s] %le "
                             "[kg/s] %le [kg/kg]",
               &v[0], &v[1], &v[2], &v[3], &v[4], &v[5], &v[6], &v[7], &v[8]) != 9)
        return false;
    *ret = -v[5];
    *door = -v[8];
    return true;
}

// The volume mean of the last C1 field of the result report: 6 x 4 x 3 cells of 1 m3, the
// block's cell (4, 2, 1) left out.
double reportMean(const std::string& ret)
{
    size_t at = ret.rfind("NUMERICAL VALUES OF FLOW PARAMETERS");
    if (at == std::string::npos) return NAN;
    std::string last = ret.substr(at);
    double sum = 0.0;
    int n = 0;
    std::regex plane("\t\t\t\tJ=([0-9]+) *\n");
    for (std::sregex_iterator m(last.begin(), last.end(), plane), end; m != end; ++m) {
        int j = std::stoi((*m)[1].str());
        size_t c1 = last.find(" C1=", m->position());
        size_t stop = last.find(" VTT=", c1);
        std::istringstream in(last.substr(c1 + 4, stop - c1 - 4));
        std::string word;
        int i = 0, k = 0;
        while (in >> word) {
            if (word == "I=") {
                in >> i;
                k = 0;
                continue;
            }
            if (word.rfind("I=", 0) == 0) {
                i = std::stoi(word.substr(2));
                k = 0;
                continue;
            }
            k++;
            if (i == 4 && j == 2 && k == 1) continue;
            sum += std::stod(word);
            n++;
        }
    }
    return n == 71 ? sum / n : NAN;
}

std::string meetingStartsAt(const std::string& prj, const char* value)
{
    return replaceFirst(prj, "initial mass fractions\n1 6.08e-4\n",
                        std::string("initial mass fractions\n1 ") + value + "\n");
}

} // namespace

// Each neighbour takes the air leaving the meeting room once, at the CFD's concentration at the
// opening: the corridor and the return mix it with their other air by flow, whatever the
// room's initial network value; the result report's outlet shows what the coupling report shows.
TEST(CplFloor, NeighboursTakeTheCfdAirOnce)
{
    std::vector<double> corridor, ret;
    for (const char* start : {"6.08e-4", "0"}) {
        SCOPED_TRACE(start);
        FloorRun run = runFloor(meetingStartsAt(floorProject(), start), floorCase());
        ASSERT_EQ(run.r.status, 0) << run.r.err;
        ASSERT_TRUE(run.read);
        const SimRecord* rec = lastStep(run);
        ASSERT_NE(rec, nullptr);
        double cRet, cDoor;
        std::string cmo = run.file("_Meeting.cmo");
        ASSERT_TRUE(cfdOutlets(cmo, &cRet, &cDoor)) << cmo;
        EXPECT_GT(cDoor, OUTDOORS);
        EXPECT_GT(cRet, OUTDOORS);
        // Corridor: the door's air (path 8) and the office's (path 9, at the office's value).
        double door = flow(*rec, 8), office = flow(*rec, 9);
        double hand = (door * cDoor + office * conc(*rec, 3)) / (door + office);
        EXPECT_NEAR(conc(*rec, 2), hand, 1e-4 * hand);
        // The return: the room's grille (path 3) and the corridor's (path 4).
        double grille = flow(*rec, 3), fromCorridor = flow(*rec, 4);
        hand = (grille * cRet + fromCorridor * conc(*rec, 2)) / (grille + fromCorridor);
        EXPECT_NEAR(conc(*rec, 5), hand, 1e-4 * hand);
        corridor.push_back(conc(*rec, 2));
        ret.push_back(conc(*rec, 5));

        // The result report's outlets: the CFD's mass fraction, not the far side's.
        std::string report = run.file("_Meeting.ret");
        size_t at = report.rfind("\t*Outlet #1 :Return");
        ASSERT_NE(at, std::string::npos) << report;
        report = report.substr(at);
        std::smatch m;
        ASSERT_TRUE(std::regex_search(report, m,
                                      std::regex("^\t\\*Outlet #1 :Return +AirMass=(\\S+) *\\[kg/s\\]  "
                                                 "MassFraction=(\\S+)\\[kg/kg\\]  ContaminantMass=(\\S+)\\[kg/s\\]\n")))
            << report;
        EXPECT_NEAR(std::stod(m[2].str()), cRet, 1e-6 * cRet);
        EXPECT_NEAR(std::stod(m[3].str()), -0.03 * cRet, 1e-6 * cRet);
    }
    EXPECT_NEAR(corridor[1], corridor[0], 1e-3 * corridor[0]);
    EXPECT_NEAR(ret[1], ret[0], 1e-3 * ret[0]);
}

// The meeting room's value in the results file is the CFD's volume mean of its air.
TEST(CplFloor, RoomValueIsTheFieldsMean)
{
    FloorRun run = runFloor(floorProject(), floorCase());
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    ASSERT_TRUE(run.read);
    const SimRecord* rec = lastStep(run);
    ASSERT_NE(rec, nullptr);
    double mean = reportMean(run.file("_Meeting.ret"));
    ASSERT_FALSE(std::isnan(mean));
    EXPECT_GT(mean, 1.5 * OUTDOORS);
    EXPECT_NEAR(conc(*rec, 1), mean, 0.02 * mean);
}

// A steady run's field file ends with the contaminant field of the last solution, on the flow
// field it was solved in: its mean over the room's air is the room's value in the results.
TEST(CplFloor, SteadyFieldFileEndsWithTheContaminants)
{
    FloorRun run = runFloor(floorProject(), floorCase());
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    ASSERT_TRUE(run.read);
    const SimRecord* rec = lastStep(run);
    ASSERT_NE(rec, nullptr);
    std::string dat = run.file("_Meeting.dat");
    size_t at = dat.rfind("ZONE T=");
    ASSERT_NE(at, std::string::npos) << dat.substr(0, 400);
    int fullZones = 0;
    for (size_t p = dat.find("F=POINT\n"); p != std::string::npos; p = dat.find("F=POINT\n", p + 1))
        fullZones++;
    ASSERT_GE(fullZones, 2);
    std::string head = dat.substr(at, dat.find('\n', at) - at);
    EXPECT_EQ(head, "ZONE T=\"Time 12:00:00\", I=  8, J=  6, K=  5, F=POINT, VARSHARELIST = ([1-12]=" +
                        std::to_string(fullZones) + ")");
    // One C1 value per point, x fastest; the cells of 1 m3 are points 2..7, 2..5, 2..4.
    std::istringstream in(dat.substr(dat.find('\n', at) + 1));
    double sum = 0.0, v;
    int n = 0, points = 0;
    for (int k = 1; k <= 5; k++)
        for (int j = 1; j <= 6; j++)
            for (int i = 1; i <= 8; i++) {
                ASSERT_TRUE(in >> v) << "point " << i << "," << j << "," << k;
                points++;
                bool cell = i >= 2 && i <= 7 && j >= 2 && j <= 5 && k >= 2 && k <= 4;
                if (!cell || (i == 5 && j == 3 && k == 2)) continue; // the person's block
                sum += v;
                n++;
            }
    EXPECT_EQ(points, 240);
    EXPECT_FALSE(in >> v);
    ASSERT_EQ(n, 71);
    double mean = sum / n;
    EXPECT_GT(mean, 1.5 * OUTDOORS);
    EXPECT_NEAR(conc(*rec, 1), mean, 1e-5 * mean);
}

// The case's FIELDS and FIELDTIMES lines make the field file smaller: the chosen variables
// only, and the last output only (its flow zone and the contaminants solved in it), or outputs
// at an interval of their own in a transient run.
TEST(CplFloor, FieldFileTakesTheCasesChoices)
{
    FloorRun run = runFloor(floorProject(), floorCase() + "! field file\nFIELDS U,V,W,C1\nFIELDTIMES LAST\n");
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    ASSERT_TRUE(run.read);
    std::string dat = run.file("_Meeting.dat");
    std::istringstream lines(dat);
    std::string line;
    std::vector<std::string> heads;
    std::getline(lines, line);
    std::getline(lines, line);
    EXPECT_EQ(line, "VARIABLES = \"X\",\"Y\",\"Z\",\"U\",\"V\",\"W\",\"C1\"");
    std::vector<int> counts;
    while (std::getline(lines, line)) {
        if (line.rfind("ZONE", 0) == 0) {
            heads.push_back(line);
            counts.push_back(0);
            continue;
        }
        if (counts.empty()) continue;
        std::istringstream words(line);
        double v;
        while (words >> v)
            counts.back()++;
    }
    ASSERT_EQ(heads.size(), 2u) << dat.substr(0, 600);
    EXPECT_EQ(heads[0], "ZONE T=\"Time 12:00:00\", I=  8, J=  6, K=  5, F=POINT");
    EXPECT_EQ(heads[1], "ZONE T=\"Time 12:00:00\", I=  8, J=  6, K=  5, F=POINT, VARSHARELIST = ([1-6]=1)");
    EXPECT_EQ(counts[0], 240 * 7);
    EXPECT_EQ(counts[1], 240);
    // The last zone is the final field: its air cells' mean is the room's value.
    std::istringstream last(dat.substr(dat.rfind("VARSHARELIST")));
    std::getline(last, line);
    double sum = 0.0, v;
    int n = 0;
    for (int k = 1; k <= 5; k++)
        for (int j = 1; j <= 6; j++)
            for (int i = 1; i <= 8; i++) {
                ASSERT_TRUE(last >> v);
                bool cell = i >= 2 && i <= 7 && j >= 2 && j <= 5 && k >= 2 && k <= 4;
                if (!cell || (i == 5 && j == 3 && k == 2)) continue;
                sum += v;
                n++;
            }
    EXPECT_NEAR(conc(*lastStep(run), 1), sum / n, 1e-5 * sum / n);

    // A transient run's outputs every 20 minutes of 10-minute steps: the start, 00:20 and the end.
    std::string prj = replaceFirst(floorProject(), "\n0 0 30 1e-5 1e-5 0.75 0 50 0\n", "\n1 0 30 1e-5 1e-5 0.75 0 50 0\n");
    prj = replaceFirst(prj, "\n1 0 1e-4 1e-15 0 0\n", "\n2 0 1e-4 1e-15 0 0\n");
    prj = replaceFirst(prj, "Jan01 12:00:00 Jan01 00:00:00 Jan01 24:00:00 1:00:00 1:00:00 1:00:00",
                       "Jan01 0:00:00 Jan01 00:00:00 Jan01 0:30:00 0:10:00 0:10:00 0:10:00");
    FloorRun transient = runFloor(prj, floorCase() + "FIELDTIMES 1200\n");
    ASSERT_EQ(transient.r.status, 0) << transient.r.err;
    std::string times;
    std::string tdat = transient.file("_Meeting.dat");
    std::regex full("ZONE T=\"Time ([0-9:]+)\", I=  8, J=  6, K=  5, F=POINT\n");
    for (std::sregex_iterator m(tdat.begin(), tdat.end(), full), end; m != end; ++m)
        times += (*m)[1].str() + " ";
    EXPECT_EQ(times, "00:00:00 00:20:00 00:30:00 ");

    // A name the field file does not know, or times it cannot keep, are refused, by the check too.
    const std::pair<const char*, const char*> refused[] = {
        {"FIELDS U,Q\n", "FATAL CFD input file error: FIELDS names Q, which is none of BLANK, OBJECTS, T, P, VIS, U, V, "
                         "W, VTT, C1"},
        {"FIELDTIMES SOON\n", "FATAL CFD input file error: FIELDTIMES takes LAST or an interval in seconds above 0, "
                              "not \"SOON\""},
    };
    for (const auto& [line, message] : refused) {
        SCOPED_TRACE(line);
        FloorRun check = runFloor(floorProject(), floorCase() + line, "--check -q floor");
        EXPECT_EQ(check.r.status, 2);
        EXPECT_NE(check.r.err.find(message), std::string::npos) << check.r.err;
    }
}

// A transient run starts the CFD's fields at the room's initial value: with outdoor air in and
// nobody in the room, the room and the corridor stay at the outdoor value at every step.
TEST(CplFloor, TransientStartsAtTheZonesValue)
{
    std::string prj = replaceFirst(floorProject(), "\n0 0 30 1e-5 1e-5 0.75 0 50 0\n", "\n1 0 30 1e-5 1e-5 0.75 0 50 0\n");
    prj = replaceFirst(prj, "\n1 0 1e-4 1e-15 0 0\n", "\n2 0 1e-4 1e-15 0 0\n");
    prj = replaceFirst(prj, "Jan01 12:00:00 Jan01 00:00:00 Jan01 24:00:00 1:00:00 1:00:00 1:00:00",
                       "Jan01 0:00:00 Jan01 00:00:00 Jan01 0:30:00 0:10:00 0:10:00 0:10:00");
    prj = replaceFirst(prj, "\n 5.5e-5 0 0 0\n", "\n 0 0 0 0\n");
    FloorRun run = runFloor(prj, floorCase());
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    ASSERT_TRUE(run.read);
    int steps = 0;
    for (const SimRecord& rec : run.sim.records) {
        if (rec.kind != SIM_STEP_RECORD) continue;
        SCOPED_TRACE(rec.time);
        steps++;
        EXPECT_NEAR(conc(rec, 1), OUTDOORS, 1e-3 * OUTDOORS);
        EXPECT_NEAR(conc(rec, 2), OUTDOORS, 1e-3 * OUTDOORS);
        EXPECT_NEAR(conc(rec, 5), OUTDOORS, 1e-3 * OUTDOORS);
    }
    EXPECT_GE(steps, 3);
}

struct Slip {
    const char* what;
    const char* from;
    const char* to;
    bool inCase;        // the change is in the CFD case, else in the project
    const char* message;
};

// A block that names no source and a source of the CFD room that the CFD does not take as it
// stands are reported with the nearest name, by the check and by the run.
TEST(CplFloor, SourceSlipsAreReported)
{
    const Slip cases[] = {
        {"misspelt block", "\nPerson 1\n", "\nPersn 1\n", true,
         "WARNING CFD block \"Persn 1\" names no source element, so it releases no contaminant (a block emits "
         "the element whose name begins its own); nearest source element: \"Person\""},
        {"source in the room", "0 ! sources and sinks\n", "1 ! sources and sinks\n1 1 1 0 0 12 0 0 0 0 0 0 0 0 0 0 0\n",
         false,
         "WARNING Source 1 (element Person) lies in CFD zone Meeting: its multiplier 12 is not used; CFD block "
         "\"Person 1\" releases the element's rate once"},
    };
    for (const Slip& t : cases) {
        SCOPED_TRACE(t.what);
        std::string prj = floorProject(), cfdCase = floorCase();
        (t.inCase ? cfdCase : prj) = replaceFirst(t.inCase ? cfdCase : prj, t.from, t.to);
        FloorRun run = runFloor(prj, cfdCase);
        ASSERT_EQ(run.r.status, 0) << run.r.err;
        EXPECT_NE(run.r.err.find(t.message), std::string::npos) << run.r.err;
        FloorRun check = runFloor(prj, cfdCase, "--check -q floor");
        EXPECT_EQ(check.r.status, 2) << check.r.out << check.r.err;
        EXPECT_NE(check.r.out.find("floor_Meeting.CFD:"), std::string::npos) << check.r.out;
        EXPECT_NE(check.r.err.find(t.message), std::string::npos) << check.r.err;
    }
    // Nothing to report on the floor as it is.
    FloorRun check = runFloor(floorProject(), floorCase(), "--check -q floor");
    EXPECT_EQ(check.r.status, 0) << check.r.out << check.r.err;
}

// A contaminant solution that ends at the case's iteration limit says so, with its residual
// and the room's contaminant balance.
TEST(CplFloor, ContaminantIterationCapWarns)
{
    FloorRun run = runFloor(floorProject(), replaceFirst(floorCase(), "\n0,0,0.001,3000,1,0,0\n", "\n0,0,0.001,20,1,0,0\n"));
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    std::regex warning("WARNING CFD contaminant 1 did not converge in 21 iterations: residual \\S+ of its reference "
                       "\\(convergence factor 1\\.000e-03\\); outflow \\S+ kg/s is -?[0-9.]+ % off the input "
                       "8\\.5400e-05 kg/s\n");
    EXPECT_TRUE(std::regex_search(run.r.err, warning)) << run.r.err;
}

// Each CFD solution leaves one line in the CFD's log with its iterations, final residuals and
// balance: the air through the openings (the supply's 0.05 kg/s in) and the contaminant (the
// supply's 0.05 x 6.08e-4 and the people's 5.5e-5 kg/s in).
TEST(CplFloor, SolutionsLogTheirBalance)
{
    FloorRun run = runFloor(floorProject(), floorCase());
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    std::string bal = run.file("_Meeting.bal");
    std::regex air("CFD airflow solution: [0-9]+ iterations, residuals continuity (\\S+), U \\S+, V \\S+, W \\S+, "
                   "energy \\S+; air in 5\\.000000e-02 kg/s, out (\\S+) kg/s \\(([-+][0-9.]+) %\\)\n");
    std::regex ctm("CFD contaminant 1 solution: [0-9]+ iterations, residual (\\S+) of its reference; in "
                   "8\\.5400e-05 kg/s, out (\\S+) kg/s \\(([-+][0-9.]+) %\\)\n");
    int flows = 0, ctms = 0;
    std::smatch last;
    for (std::sregex_iterator m(bal.begin(), bal.end(), air), end; m != end; ++m, ++flows)
        last = *m;
    ASSERT_GE(flows, 2) << bal;
    EXPECT_LE(std::stod(last[1].str()), 1e-4);
    double outAir = std::stod(last[2].str());
    EXPECT_NEAR(outAir, 0.05, 0.005 * 0.05);
    EXPECT_NEAR(std::stod(last[3].str()), 100.0 * (outAir - 0.05) / 0.05, 1e-3);
    for (std::sregex_iterator m(bal.begin(), bal.end(), ctm), end; m != end; ++m, ++ctms)
        last = *m;
    ASSERT_GE(ctms, 2) << bal;
    EXPECT_LE(std::stod(last[1].str()), 1e-3);
    double out = std::stod(last[2].str());
    EXPECT_NEAR(out, 8.54e-5, 0.01 * 8.54e-5);
    EXPECT_NEAR(std::stod(last[3].str()), 100.0 * (out - 8.54e-5) / 8.54e-5, 1e-3);
}

// A flow solution of a coupling pass that stops at the case's limit points to the multigrid
// switch of run-control line 33, unless it is on.
TEST(CplFloor, FlowCapOnCouplingPassesNamesTheMultigrid)
{
    std::string capped = replaceFirst(floorCase(), "\n0.0001,400\n", "\n0.0001,3\n");
    const char* hint = "; on a coupling pass: the multigrid switch of run-control line 33 (its 7th value, 1) solves "
                       "the pressure correction in fewer iterations on large grids";
    FloorRun run = runFloor(floorProject(), capped);
    ASSERT_EQ(run.r.status, 0) << run.r.err;
    EXPECT_TRUE(std::regex_search(run.r.err, std::regex("WARNING CFD airflow did not converge in 3 iterations: "
                                                        "continuity \\S+, U \\S+, V \\S+, W \\S+, energy \\S+; on a "
                                                        "coupling pass")))
        << run.r.err;
    EXPECT_NE(run.r.err.find(hint), std::string::npos) << run.r.err;
    std::string multigrid = replaceFirst(floorProject(), "\n3 0.01 0 0 20 1 0 0 0 0\n", "\n3 0.01 0 0 20 1 1 0 0 0\n");
    FloorRun mg = runFloor(multigrid, capped);
    ASSERT_EQ(mg.r.status, 0) << mg.r.err;
    EXPECT_NE(mg.r.err.find("WARNING CFD airflow did not converge in 3 iterations"), std::string::npos) << mg.r.err;
    EXPECT_EQ(mg.r.err.find(hint), std::string::npos) << mg.r.err;
}

// A two-way door on the coupled door path is refused before any pass, by the check and by the
// run, naming the path and the element; an opening off the case's walls names itself and why.
TEST(CplFloor, UncoupledDoorAndMisplacedOutletAreNamed)
{
    std::string door = replaceFirst(floorProject(), "1 23 plr_orfc door\nDoor gap of 0.1 m2\n 0.00151 0.0753 0.5\n",
                                    "1 19 dor_door door\nOpen door, 2.0 m x 0.9 m\n0.0536276 1.52735 0.5 0 2 0.9 0.6\n");
    const char* named = "ERROR Path 8 into CFD zone Meeting has element door (dor_door), which the coupling does "
                        "not take";
    FloorRun check = runFloor(door, floorCase(), "--check -q floor");
    EXPECT_EQ(check.r.status, 2) << check.r.out << check.r.err;
    EXPECT_NE(check.r.err.find(named), std::string::npos) << check.r.err;
    FloorRun run = runFloor(door, floorCase());
    EXPECT_NE(run.r.status, 0);
    EXPECT_NE(run.r.err.find(named), std::string::npos) << run.r.err;
    EXPECT_NE(run.r.err.find("CFD zone Meeting cannot be coupled: 1 error(s) in its connections"), std::string::npos)
        << run.r.err;
    EXPECT_EQ(run.r.err.find("outnimbal()"), std::string::npos) << run.r.err;

    std::string offWall = replaceFirst(floorCase(), "Door\n! i range\n6,6\n", "Door\n! i range\n3,3\n");
    FloorRun placed = runFloor(floorProject(), offWall, "--check -q floor");
    EXPECT_NE(placed.r.status, 0);
    std::string all = placed.r.out + placed.r.err;
    EXPECT_NE(all.find("CFD input file error outlet location setup"), std::string::npos) << all;
    EXPECT_TRUE(std::regex_search(all, std::regex(R"(outlet 2 "Door", cells I 3\.\.3, J 1\.\.2, K 1\.\.2 )"
                                                  R"(of a grid of I 1\.\.6, J 1\.\.4, K 1\.\.3: it is one )"
                                                  R"(cell thick at no face of the domain)")))
        << all;
}
