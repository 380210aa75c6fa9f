// Air-mass storage in the airflow equations (run control dodMdt) through the host: a sealed room
// filled by a fan, whose pressure follows its mass balance, and a room vented by one linear
// crack, which relaxes to a new stack equilibrium with the time constant V / (R T C).
#include <gtest/gtest.h>

#include <cmath>
#include <string>
#include <vector>

#include "results/simread.h"
#include "testutil.h"

namespace
{

const double kR = 287.055, kG = 9.8055, kPb = 101325.0, kTi = 293.15, kV = 100.0;

struct StorageRun {
    ChildResult r;
    std::string log;
    SimFile sim;
};

StorageRun runProject(const std::string& name, const std::string& text)
{
    StorageRun run;
    std::string dir = scratchDir();
    writeFile(dir + "/" + name + ".prj", text);
    if (name == "st_crack") writeFile(dir + "/st_crack.wth", fixture("st_crack.wth"));
    run.r = runHost("-q " + name, dir);
    run.log = readFile(dir + "/" + name + ".xlog");
    std::string why;
    EXPECT_TRUE(simRead((dir + "/" + name + ".sim").c_str(), &run.sim, &why)) << why;
    return run;
}

// The room's node row of every step record, by time.
std::vector<std::pair<int, SimNodeRow>> roomRows(const SimFile& f)
{
    std::vector<std::pair<int, SimNodeRow>> out;
    for (const SimRecord& rec : f.records)
        if (rec.kind == SIM_STEP_RECORD && !rec.nodes.empty()) out.push_back({rec.time, rec.nodes[0]});
    return out;
}

}  // namespace

// 0.01 kg/s into a sealed 100 m3 at 293.15 K: the mass grows by 36 kg an hour, so the pressure
// by 36 R T / V = 30294.5 Pa an hour (backward Euler is exact for a constant inflow). With the
// density following the pressure, iterated within each step, it is (Pb + P) / (R T) (to the
// density tolerance, 10 afRelcnvg = 1e-4); with the level 30 m up and the
// exponential stack law the gauge pressure is P - Pb (exp(-g z / (R Ta)) - 1), 0.62 Pa off the
// linear law's P + rho g z.
TEST(Storage, SealedRoomFollowsItsMassBalance)
{
    const struct {
        const char* name;
        const char* runLine;
        double z;
        bool densZP, stackD;
    } cases[] = {
        {"storage", "0 0 5 1 0 0 1\n", 0.0, false, false},
        {"storage, density from pressure iterated in each step, exponential stack", "1 0 5 1 1 1 1\n", 30.0, true,
         true},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.name);
        std::string text = replaceFirst(fixture("st_sealed.prj"), "0 0 5 1 0 0 1\n", c.runLine);
        text = replaceFirst(text, "1 0 3.0 0 0 0 Ground", "1 " + std::to_string((int)c.z) + " 3.0 0 0 0 Ground");
        StorageRun run = runProject("st_sealed", text);
        ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
        EXPECT_EQ(run.log.find("failed to converge"), std::string::npos) << run.log;

        double rhoA = kPb / (kR * kTi);
        double Plev = c.stackD ? kPb * (std::exp(-kG * c.z / (kR * kTi)) - 1.0) : -rhoA * kG * c.z;
        auto rows = roomRows(run.sim);
        ASSERT_EQ(rows.size(), 4u);
        for (const auto& [t, row] : rows) {
            SCOPED_TRACE(t);
            double P = 0.01 * t * kR * kTi / kV;
            EXPECT_NEAR(row.Pg, P - Plev, 0.05);
            double rho = (c.densZP ? kPb + P : kPb) / (kR * kTi);
            EXPECT_NEAR(row.D, rho, 1e-4 * rho);
        }
    }
}

// One crack of F = C dP, C = 2e-6 kg/(s Pa), 2 m up a 100 m3 room at 293.15 K: its equilibrium
// is P = -g z (rho_a - rho_i). The outdoors falls from 283.15 K to 263.15 K at 0:35; from there
// backward Euler with 300 s steps closes the gap by the factor 1 / (1 + dt / tau) a step, tau =
// V / (R T C) = 594.2 s. Without storage the room would jump to the new equilibrium at once.
TEST(Storage, VentedRoomRelaxesWithItsTimeConstant)
{
    StorageRun run = runProject("st_crack", fixture("st_crack.prj"));
    ASSERT_EQ(run.r.status, 0) << run.r.err << run.log;
    EXPECT_EQ(run.log.find("failed to converge"), std::string::npos) << run.log;
    EXPECT_EQ(run.log.find("WARNING"), std::string::npos) << run.log;

    auto Peq = [](double Ta) { return -kG * 2.0 * (kPb / (kR * Ta) - kPb / (kR * kTi)); };
    double P1 = Peq(283.15), P2 = Peq(263.15);
    double tau = kV / (kR * kTi * 2e-6);
    double r = 1.0 / (1.0 + 300.0 / tau);
    auto rows = roomRows(run.sim);
    ASSERT_EQ(rows.size(), 19u);
    for (const auto& [t, row] : rows) {
        SCOPED_TRACE(t);
        double want = t <= 1800 ? P1 : P2 + (P1 - P2) * std::pow(r, (t - 1800) / 300);
        EXPECT_NEAR(row.Pg, want, 1e-4 * std::fabs(P1 - P2));
    }
}
