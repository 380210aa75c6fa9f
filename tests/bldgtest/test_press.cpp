// The building pressurization test through the host.
#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>

#include "bt_fixture.h"

// rho20 = Pb / (287.055 x 293.15) at Pb = 100000 Pa.
static const double kRho20 = 100000.0 / 84150.17325;

// One room with a crack F = 0.01 sqrt(rho) dP^0.65 near the floor (room to outdoors) and one of
// F = 0.02 sqrt(rho) dP^0.6 near the ceiling (outdoors to room), held at 50 Pa with a cold,
// windy outdoors that the test ignores: at rho20 = 1.188352 kg/m3 the cracks carry 0.138613 and
// 0.227974 kg/s, 0.366586 kg/s in all (1319.7 kg/h, 645.1 scfm, 308.5 L/s).
TEST(PressurizationTest, SingleRoomReportAgainstTheHandValues)
{
    BtRun r = btRun(btFixture("bt_press.prj"), "bt_press");
    ASSERT_EQ(r.r.status, 0) << r.r.err;
    EXPECT_EQ(r.file(".val"),
              "Building Pressurization Test for bt_press.prj\n"
              "\n"
              "Pressurization:\n50.0\tPa\n0.201\tin.H2O\n\n"
              "Mass flow rate:\n0.3666\tkg/s\n1320\tkg/h\n645.1\tscfm\n"
              "Volume flow rate:\n308.5\tL/s\n1111\tm^3/h\n653.6\tcfm\n\n"
              "Ambient conditions:\n"
              "Pressure\n100000\tPa\n29.530\tin.H2O\n"
              "Temperature\n20\tC\n68\tF\n"
              "Air Density\n1.1884\tkg/m^3\n0.07419\tlb/ft^3\n"
              "\nVolumes:\n"
              "Conditioned zones\n80.00\tm^3\n2825.2\tcuft\n"
              "Ducts & AHS (conditioned)\n0.00\tm^3\n0.0\tcuft\n"
              "Unconditioned zones\n0.00\tm^3\n0.0\tcuft\n"
              "\nAirflow Details:\n"
              "Path\tCzone\tUzone\tdP [Pa]\t[in.H2O]\tF [kg/s]\t[kg/h]\t[scfm]\tQ [L/s]\t[m^3/h]\t[cfm]\n"
              "1\t1\t0\t50.00\t0.2009\t0.1386\t499\t243.9\t116.6\t419.9\t247.2\n"
              "2\t1\t0\t50.00\t0.2009\t0.228\t820.7\t401.2\t191.8\t690.6\t406.5\n");
    std::string xlog = r.file(".xlog");
    EXPECT_NE(xlog.find("Building pressurization test called\n"), std::string::npos);
    EXPECT_NE(xlog.find("End Pressurization Calculation\n"), std::string::npos);
    EXPECT_NE(xlog.find(" freed, 0 net\nSimulation completed successfully.\n"), std::string::npos);
    EXPECT_TRUE(r.has(".sim"));
}

// A room under an attic vented to the outdoors, with a constant-flow exhaust fan, two exhaust
// fans with a curve sharing one element, an air-handling system and a duct system with a
// terminal into the room, one into the attic and a leaky junction in the attic. The attic's
// pressure is solved: ceiling (0.01) and eaves (0.02) in series share the 50 Pa as
// dPeaves = 50 / (1 + 2^(1/0.65)). Everything mechanical is closed: the constant flows carry
// nothing; the curve fans' shared element is divided by 1000 once for each of its two paths, so
// each leaks 0.004e-6 sqrt(rho) 50^0.5 (divided once, 1000 times that); the attic terminal and
// the leak next to nothing (open, they would carry tenths of a kg/s into the attic).
TEST(PressurizationTest, SystemsClosedAndTheUnconditionedZoneSolved)
{
    BtRun r = btRun(btFixture("bt_press_sys.prj"));
    ASSERT_EQ(r.r.status, 0) << r.r.err;
    std::string val = r.file(".val");
    auto rows = btTable(val, "Path\tCzone\tUzone\tdP [Pa]\t[in.H2O]\tF [kg/s]\t[kg/h]\t[scfm]\tQ [L/s]\t[m^3/h]\t[cfm]");
    std::map<int, std::vector<std::string>> byPath;
    for (auto& f : rows) byPath[atoi(f[0].c_str())] = f;
    // Attic to outdoors (both unconditioned) and the system's supply and return paths are not
    // envelope paths; the system's intake and exhaust are, with the ambient as Uzone.
    std::vector<int> listed;
    for (auto& [nr, f] : byPath) listed.push_back(nr);
    EXPECT_EQ(listed, (std::vector<int>{1, 3, 4, 5, 6, 10, 11})) << val;

    double sq = std::sqrt(kRho20);
    double dPc = 50.0 - 50.0 / (1.0 + std::pow(2.0, 1.0 / 0.65));
    ASSERT_EQ(byPath[1].size(), 11u);
    EXPECT_EQ(byPath[1][1], "1");
    EXPECT_EQ(byPath[1][2], "2");
    EXPECT_NEAR(btNum(byPath[1][3]), dPc, 0.01);
    EXPECT_NEAR(btNum(byPath[1][5]), 0.01 * sq * std::pow(dPc, 0.65), 1e-4);
    EXPECT_EQ(byPath[3][3], "50.00");
    EXPECT_NEAR(btNum(byPath[3][5]), 0.005 * sq * std::pow(50.0, 0.65), 1e-4);
    EXPECT_EQ(byPath[4][5], "0");
    double leak = 0.004e-6 * sq * std::sqrt(50.0);
    EXPECT_NEAR(btNum(byPath[5][5]), leak, leak * 0.005);
    EXPECT_NEAR(btNum(byPath[6][5]), leak, leak * 0.005);
    EXPECT_EQ(byPath[10][1], "3");
    EXPECT_EQ(byPath[10][2], "0");
    EXPECT_EQ(byPath[10][5], "0");
    EXPECT_EQ(byPath[11][1], "4");

    double total = 0.0;
    for (auto& [nr, f] : byPath) total += btNum(f[5]);
    EXPECT_NE(val.find("Mass flow rate:\n"), std::string::npos);
    auto l = btLines(val);
    auto at = std::find(l.begin(), l.end(), "Mass flow rate:");
    ASSERT_NE(at, l.end());
    EXPECT_NEAR(btNum(*(at + 1)), total, 2e-4);
    // Room; system zones (2 m3 each) and the ducts' halves (0.15, 0.3, 0.15 m3); the attic.
    EXPECT_NE(val.find("Conditioned zones\n100.00\tm^3\n3531.5\tcuft\n"
                       "Ducts & AHS (conditioned)\n4.60\tm^3\n162.4\tcuft\n"
                       "Unconditioned zones\n40.00\tm^3\n1412.6\tcuft\n"),
              std::string::npos)
        << val;
}
