// The cheaper forms of the models' powers against pow: x sqrt(x) for x^1.5 and the series about
// a link's last power, over the models' whole input ranges, by their distance in ulps.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstring>
#include <vector>

#include "link_bench.h"

namespace
{

// Distance of two doubles of the same sign in units in the last place.
int64_t ulps(double a, double b)
{
    int64_t ia, ib;
    std::memcpy(&ia, &a, sizeof a);
    std::memcpy(&ib, &b, sizeof b);
    if (ia < 0) ia = INT64_MIN - ia;
    if (ib < 0) ib = INT64_MIN - ib;
    return ia > ib ? ia - ib : ib - ia;
}

// n points from lo to hi spaced evenly on a log scale.
std::vector<double> logRange(double lo, double hi, int n)
{
    std::vector<double> v;
    for (int i = 0; i < n; i++) v.push_back(lo * std::pow(hi / lo, i / (n - 1.0)));
    return v;
}

// Relative offsets from an anchor, out to the series' limit on both sides, and the limit.
std::vector<double> offsets()
{
    std::vector<double> v = {0.0, 0x1p-12, -0x1p-12, 1e-15, -1e-15};
    for (double u : logRange(1e-14, 0x1p-12, 60)) {
        v.push_back(u);
        v.push_back(-u);
    }
    return v;
}

// The exponents the elements use (single precision, as read) and the leak's own 0.65.
const double kExponents[] = {0.65f, 0.6f, 0.55f, 0.5000001f, 0.7f, 0.75f, 0.8f, 0.9f, 0.99f, 0.05f, 0.65};

} // namespace

TEST(PowForms, PowerNearTheLastOneStaysWithinThreeUlpsOfPow)
{
    int64_t worst = 0;
    long series = 0;
    for (double n : kExponents)
        for (double x0 : logRange(1e-6, 1e6, 1500))
            for (double u : offsets()) {
                PowAnchor a{};
                double p0 = pow_near(&a, x0, n);
                ASSERT_EQ(p0, std::pow(x0, n));
                double x = x0 * (1.0 + u);
                double p = pow_near(&a, x, n);
                if (a.x == x0) series++;
                worst = std::max(worst, ulps(p, std::pow(x, n)));
            }
    EXPECT_LE(worst, 3);
    EXPECT_GT(series, 1000000); // the series, not pow, gave nearly all of them
    RecordProperty("max_ulps", (int)worst);
}

TEST(PowForms, FarFromTheLastPowerOrAtAnotherExponentItIsPow)
{
    PowAnchor a{};
    pow_near(&a, 2.0, 0.65);
    for (double x : {2.0 * (1.0 + 0x1p-11), 2.0 * (1.0 - 0x1p-11), 4.0, 1e-3}) {
        EXPECT_EQ(pow_near(&a, x, 0.65), std::pow(x, 0.65)) << x;
        EXPECT_EQ(a.x, x) << "the anchor moves to the new pow result";
    }
    double x = a.x * (1.0 + 1e-6);
    EXPECT_EQ(pow_near(&a, x, (double)0.65f), std::pow(x, (double)0.65f));
    // Exponents outside (0, 1) never anchor: their series would need more terms.
    PowAnchor b{};
    pow_near(&b, 3.0, 1.5);
    EXPECT_EQ(b.x, 0.0);
}

TEST(PowForms, OneAndAHalfAsXSqrtXWithinTwoUlpsOfPow)
{
    int64_t worst = 0;
    for (double x : logRange(1e-12, 1e4, 400000)) worst = std::max(worst, ulps(pow15(x), std::pow(x, 1.5)));
    EXPECT_LE(worst, 2);
    RecordProperty("max_ulps", (int)worst);
}

// Every power-law form and the duct leak, evaluated once from a fresh link (pow) and once right
// after a nearby evaluation (the series): flows and slopes within 4 ulps over pressure
// differences of 1 mPa to 10 kPa, both directions, with and without the density correction.
TEST(PowForms, PowerLawAndLeakFlowsAndSlopesWithinFourUlpsOfPow)
{
    AfePlr p{2e-7f, 0.01f, 0.65f};
    LinkBench fresh, near;
    for (LinkBench* b : {&fresh, &near}) {
        setAir(b->N, airDensity(303.15), 1.87e-5);
        setAir(b->M, airDensity(268.15), 1.7e-5);
        b->dd.Cleak = 3e-5f;
    }
    const int types[] = {AFE_PLR_ORFC, AFE_PLR_FCN, AFE_PLR_QCN, AFE_D_LEAK};
    int64_t worstF = 0, worstD = 0;
    long series = 0;
    for (int corr : {0, 1})
        for (int type : types)
            for (float expt : {0.65f, 0.6f, 0.8f})
                for (double dP : logRange(1e-3, 1e4, 20000))
                    for (double sign : {1.0, -1.0})
                        for (double u : {1e-9, -3e-6, 2e-4, -1.1e-4, 7e-5}) {
                            p.expt = expt;
                            fresh.use(type, &p);
                            near.use(type, &p);
                            fresh.fms()->rhoMuCorr = near.fms()->rhoMuCorr = corr;
                            double at = sign * dP;
                            near.eval(at / (1.0 + u));
                            near.eval(at);
                            fresh.L.pw = PowAnchor{};
                            fresh.eval(at);
                            worstF = std::max(worstF, ulps(near.L.Flow[0], fresh.L.Flow[0]));
                            worstD = std::max(worstD, ulps(near.L.dFdP, fresh.L.dFdP));
                            if (near.L.pw.x != std::fabs(at)) series++;
                        }
    EXPECT_LE(worstF, 4);
    EXPECT_LE(worstD, 4);
    EXPECT_GT(series, 10000); // most of the range is turbulent and took the series
    RecordProperty("max_ulps_flow", (int)worstF);
    RecordProperty("max_ulps_slope", (int)worstD);
}

// The door's two-way flows against the same model with pow, over neutral planes throughout and
// beyond the opening; its slope is a difference quotient over 1e-5 dP, whose own rounding
// (an ulp of the flow over the step) bounds what the cheaper power may change.
TEST(PowForms, DoorFlowsWithinFourUlpsOfPowAndItsSlopeWithinItsOwnRounding)
{
    AfeDor d{};
    d.lam = 1e-4f;
    d.turb = 0.5f;
    d.expt = 0.5f;
    d.ht = 2.0f;
    d.wd = 0.9f;
    d.cd = 0.78f;
    LinkBench b(AFE_DOR_DOOR, &d);
    setAir(b.N, airDensity(273.15)); // the colder air on N's side: a > 0
    setAir(b.M, airDensity(295.15));
    double a = 9.8 * (b.N.rho - b.M.rho);
    double c = std::sqrt(2.0 * std::fabs(a)) * (1.0f * 1.0 * 0.666667 * d.wd * d.cd);
    double H2 = 0.5 * d.ht;
    // The model with pow: two flows inside the opening, one beyond it.
    auto withPow = [&](double dP, double* F1) {
        double Z = dP / a;
        double m = std::pow(std::fabs(H2 - Z), 1.5), t = std::pow(std::fabs(H2 + Z), 1.5);
        *F1 = 0.0;
        if (Z < -H2) return -b.M.sqrho * c * std::fabs(m - t);
        if (Z > H2) return b.N.sqrho * c * std::fabs(m - t);
        *F1 = b.N.sqrho * c * t;
        return -b.M.sqrho * c * m;
    };
    int64_t worst = 0;
    double worstSlope = 0.0;
    for (double z : logRange(1e-6, 3.0, 20000))
        for (double sign : {1.0, -1.0}) {
            double dP = sign * z * std::fabs(a);
            double F1;
            double F0 = withPow(dP, &F1);
            int k = b.eval(dP);
            worst = std::max(worst, ulps(b.L.Flow[0], F0));
            if (k == 2) worst = std::max(worst, ulps(b.L.Flow[1], F1));
            // The slope the assembly forms, against the same quotient with pow.
            double delta = 1e-5 * dP;
            double G1, G0 = withPow(dP + delta, &G1);
            double shifted = b.flow(dP + delta);
            double slopeNew = (shifted - b.flow(dP)) / delta, slopePow = (G0 - F0) / delta;
            double rounding = 4.0 * std::fabs(F0) * 0x1p-52 / std::fabs(delta);
            if (rounding > 0.0) worstSlope = std::max(worstSlope, std::fabs(slopeNew - slopePow) / rounding);
        }
    EXPECT_LE(worst, 4);
    EXPECT_LE(worstSlope, 1.0);
    RecordProperty("max_ulps", (int)worst);
}
