// Duct elements: friction factors, the Darcy-Weisbach segment in its three ranges, the duct
// leak and the terminal, with their preparation.
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <memory>
#include <vector>

#include "link_bench.h"

namespace
{

// Colebrook's friction factor, 1/sqrt(f) = -2 log10(rr/3.7 + 2.51/(Re sqrt(f))), by bisection.
double colebrook(double rr, double Re)
{
    // The bracket on g = 1/sqrt(f) runs from 0.1 to 100, so f may lie between 1e-4 and 100.
    double lo = 0.1, hi = 100.0; // g = 1/sqrt(f)
    for (int i = 0; i < 200; i++) {
        double g = 0.5 * (lo + hi);
        // The Colebrook residual in g grows with g, since both terms rise with it. A positive
        // value means g is past the root, so the upper end moves down. 200 halvings shrink the
        // bracket below double precision.
        if (g + 2.0 * std::log10(rr / 3.7 + 2.51 * g / Re) > 0.0)
            hi = g;
        else
            lo = g;
    }
    double g = 0.5 * (lo + hi);
    // For example, g = 5 gives f = 1/25 = 0.04.
    return 1.0 / (g * g);
}

// Friction factor of the duct law: laminar, Colebrook, and linear in Re between 2300 and 3500.
double ductFriction(double rr, double Re)
{
    // At Re 1000 this gives 64/1000 = 0.064.
    if (Re <= 2300.0) return 64.0 / Re;
    if (Re >= 3500.0) return colebrook(rr, Re);
    double f1 = 64.0 / 2300.0, f2 = colebrook(rr, 3500.0);
    // The interpolation runs between the laminar value at 2300 and Colebrook at 3500. At Re 2900
    // the weight is 600/1200, so f is the mean of 64/2300 and colebrook(rr, 3500).
    return f1 + (f2 - f1) * (Re - 2300.0) / 1200.0;
}

} // namespace

// The start values f0 differ from case to case, including 0 in the laminar case at 2300. The
// model's result must match the reference whatever start it is given.
TEST(FrictionFactor, ColebrookAboveTransitionLaminarBelowLinearBetween)
{
    TestState s;
    struct {
        double rr, Re, f0;
    } cases[] = {{0.0, 4000, 0.04},  {0.0, 1e5, 0.04},   {1e-4, 1e5, 0.01},  {1e-3, 1e6, 0.04},
                 {0.05, 5e4, 0.1},   {1e-3, 3500, 0.04}, {1e-3, 1000, 0.04}, {1e-3, 2300, 0.0},
                 {1e-3, 2900, 0.04}, {0.0, 3200, 0.04}};
    for (auto& c : cases) {
        double want = ductFriction(c.rr, c.Re);
        EXPECT_NEAR(ffdwc(s.fms, c.rr, c.Re, c.f0), want, 1e-6 * want) << c.rr << " " << c.Re;
    }
}

TEST(FrictionFactor, NonPositiveReynoldsOrStartIsFatal)
{
    TestState s;
    s.openLog();
    s->errorFcn = quietErrors;
    // Each bad call runs through runChild and must end with status 2. The log must also name the
    // offending value.
    ChildResult r = runChild([&] { ffdwc(s.fms, 0.0, 0.0, 0.04); });
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(s.log().find("Re <= 0:      0"), std::string::npos);
    r = runChild([&] { ffdwc(s.fms, 0.0, 5000.0, 0.0); });
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(s.log().find("f <= 0:      0"), std::string::npos);
}

TEST(FrictionFactor, HostVariantWithSmoothPipeLaws)
{
    // Unlike ductFriction, this blend weights 64/Re at the current Re, not at 2300. At Re 2900
    // both weights are 600/1200 = 0.5.
    auto blend = [](double Re, double fc) { return ((3500 - Re) * 64 / Re + (Re - 2300) * fc) / 1200; };
    struct {
        double rr, Re, f0, want, tol;
    } cases[] = {
        {1e-3, 1000, 0.02, 0.064, 1e-12},
        {1e-3, 1e5, 0.02, colebrook(1e-3, 1e5), 1e-4},
        {1e-3, 1e5, 0.0, colebrook(1e-3, 1e5), 1e-4}, // start from the fully rough value
        {0.0, 5e4, 0.0, 0.3164 / std::pow(5e4, 0.25), 1e-12},
        {0.0, 2e5, 0.0, 0.221 / std::pow(2e5, 0.237) + 0.0032, 1e-12},
        {0.0, 2900, 0.0, blend(2900, 0.3164 / std::pow(2900, 0.25)), 1e-12},
        {1e-3, 2900, 0.0, blend(2900, colebrook(1e-3, 2900)), 1e-4},
    };
    for (auto& c : cases)
        EXPECT_NEAR(ffdwc_w(c.rr, c.Re, c.f0), c.want, c.tol * c.want) << c.rr << " " << c.Re;
}

TEST(LaminarCoefficient, LaminarAndTurbulentLawsMeetAtTheTransitionFlow)
{
    TestState s;
    s.openLog();
    struct {
        int form;
        double factor;
    } forms[] = {{0, 1.2041}, {1, 1.097315}, {2, 1.0}};
    for (auto& f : forms) {
        float Cl = setLamCoef(s.fms, 0.01f, 0.6f, 0.04f, 0.2f, 2300.0f, f.form, "vent");
        // This is the flow at Re 2300 for viscosity 1.81625e-5, with 0.04 and 0.2 in the area and
        // diameter places: 2300 * 1.81625e-5 * 0.2 = 0.00835475.
        double Ft = 2300.0 * 1.81625e-5 * 0.04 / 0.2;
        // This inverts the turbulent law F = C * factor * dP^n to get the pressure at which it
        // passes Ft. The factor is 1.2041 for form 0, its square root 1.097315 for form 1, and 1
        // for form 2.
        double dPt = std::pow(Ft / (0.01 * f.factor), 1.0 / 0.6);
        // The laminar law Cl * rho / mu * dP must give Ft at that same pressure, so the two laws
        // meet.
        EXPECT_NEAR(Cl * 1.2041 / 1.81625e-5 * dPt, Ft, 1e-5 * Ft) << f.form;
    }
    float Cl = setLamCoef(s.fms, 0.01f, 0.5f, 0.04f, 0.2f, 2300.0f, 2, "grille");
    // Ft is formed in float and then widened, so the numbers written to the log match digit for
    // digit.
    double Ft = (float)(2300.0f * 1.81625e-5f * 0.04f / 0.2f);
    // With exponent 0.5, inverting the law squares Ft / C.
    double dPt = std::pow(Ft / (double)0.01f, 2.0);
    char want[256];
    snprintf(want, sizeof want, "grille: Cl %g, Ct %g, expt %g\n   Re %g, F %g, Ft %g, Fl %g\n", Cl, 0.01f,
             0.5, 2300.0, Ft, (double)0.01f * std::pow(dPt, 0.5), Cl * 1.2041 * dPt / 1.81625e-5);
    EXPECT_NE(s.log().find(want), std::string::npos) << s.log();
    // An unknown form has no turbulent law: the pressure falls to its floor, no Ft is listed.
    Cl = setLamCoef(s.fms, 0.01f, 0.5f, 0.04f, 0.2f, 2300.0f, 7, "odd");
    // With the pressure at its 1e-10 floor, Cl = Ft * mu / (1e-10 * rho).
    EXPECT_NEAR(Cl, (float)(Ft * 1.81625e-5 / (1e-10 * 1.2041)), 1e-6 * Cl);
    // F 0.00835475 is Ft from above, and Fl follows F directly.
    EXPECT_NE(s.log().find("Re 2300, F 0.00835475, Fl"), std::string::npos) << s.log();
}

namespace
{

// The bench holds a pipe of diameter 0.2 with area pi * 0.1^2 and relative roughness 1e-4 / 0.2 =
// 5e-4. Length and sumC are set before afe_duct_prep, which derives the range limits from them.
struct DuctBench : LinkBench {
    AfeDwc e{};
    DuctBench(float len, float sumC)
    {
        e.rough = 1e-4f;
        e.D = 0.2f;
        e.A = 0.0314159f;
        e.rr = e.rough / e.D;
        use(AFE_DCT_DWC, &e);
        dd.len = len;
        dd.sumC = sumC;
        afe_duct_prep(fms(), &L);
    }
    // The duct's pressure drop (f L/D + sumC) rho V^2 / 2 for the flow of the last evaluation.
    double lawDp() const
    {
        // The upstream node supplies the air: N for positive dP, M otherwise.
        const AirNode& U = L.dP > 0 ? N : M;
        double F = std::fabs(L.Flow[0]);
        // Flow is treated as mass flow, so Re = F D / (mu A) and V = F / (rho A).
        double Re = F * e.D / (U.mu * e.A);
        double V = F / (U.rho * e.A);
        return (ductFriction(e.rr, Re) * dd.len / e.D + dd.sumC) * U.rho * V * V / 2.0;
    }
    // Flow once the one-step-per-call turbulent law has settled.
    double settled(double dP)
    {
        // Forty calls leave every case in the tests settled.
        for (int i = 0; i < 40; i++)
            eval(dP);
        return L.Flow[0];
    }
    // dP at which X reaches a range limit.
    double dpAt(double X) const
    {
        // D / mu is formed in float, as in the model. This inverts X = dP * 2 rho (D/mu)^2.
        float Dmu = e.D / N.mu;
        return X / ((double)Dmu * Dmu * 2.0 * N.rho);
    }
};

} // namespace

TEST(DarcyWeisbachDuct, PreparationSetsRangeLimitsOnTheFrictionLaw)
{
    DuctBench b(10.0f, 0.5f);
    EXPECT_EQ(b.L.mult, (double)0.02f);
    // lastX 0.04 and g = 1/sqrt(0.04) = 5 are the start values. Re 2900 is the midpoint of 2300
    // and 3500.
    EXPECT_EQ(b.L.lastX, 0.04f);
    EXPECT_EQ(b.dd.g, 5.0f);
    EXPECT_EQ(b.dd.Re, 2900.0f);
    double LD = 10.0 / 0.2f;
    // With L/D = 50 this gives X = Re^2 (f L/D + sumC). For example, 2300^2 * (64/2300 * 50 + 0.5)
    // ≈ 5.29e6 * 1.891 ≈ 1.0e7.
    double Xlam = 2300.0 * 2300.0 * (64.0 / 2300.0 * LD + 0.5);
    double Xturb = 3500.0 * 3500.0 * (colebrook(b.e.rr, 3500.0) * LD + 0.5);
    EXPECT_NEAR(b.dd.Xlam, Xlam, 1e-6 * Xlam);
    EXPECT_NEAR(b.dd.Xturb, Xturb, 1e-6 * Xturb);
    // The transition cubic joins both ends.
    for (double Re : {2300.0, 3500.0}) {
        // X = c3 Re^3 + c2 Re^2 is evaluated at each end.
        double X = (b.dd.c3 * Re + b.dd.c2) * Re * Re;
        EXPECT_NEAR(X, Re == 2300.0 ? Xlam : Xturb, 1e-5 * X);
    }
    // Other duct elements only get the unit multiplier.
    AfePlr p{1e-6f, 0.01f, 0.6f};
    b.use(AFE_DCT_PLR, &p);
    afe_duct_prep(b.fms(), &b.L);
    EXPECT_EQ(b.L.mult, 1.0);
}

TEST(DarcyWeisbachDuct, FlowSatisfiesTheFrictionLawInEachRange)
{
    DuctBench b(10.0f, 0.5f);
    // M is made colder than N, so negative dP uses different air from positive dP.
    setAir(b.M, airDensity(273.15), 1.72e-5, 273.15);
    struct {
        double dP;
        int range; // 0 laminar, 1 transition, 2 turbulent
    } cases[] = {{0.01, 0}, {-0.01, 0}, {0.06, 1}, {-0.07, 1}, {1.0, 2}, {50.0, 2}, {-5.0, 2}};
    for (auto& c : cases) {
        // The counters are reset so that all 40 evaluations in settled can be checked to fall in
        // the expected range.
        b.s->nDwcLam = b.s->nDwcTrns = b.s->nDwcTurb = 0;
        double F = b.settled(c.dP);
        SCOPED_TRACE(testing::Message() << "dP " << c.dP);
        EXPECT_EQ(F < 0, c.dP < 0);
        EXPECT_NEAR(b.lawDp(), std::fabs(c.dP), 1e-5 * std::fabs(c.dP));
        int counts[3] = {b.s->nDwcLam, b.s->nDwcTrns, b.s->nDwcTurb};
        EXPECT_EQ(counts[c.range], 40);
        // Slope against a central difference of settled flows.
        double h = 1e-5 * std::fabs(c.dP);
        double num = (b.settled(c.dP + h) - b.settled(c.dP - h)) / (2 * h);
        // The link is settled again at dP, because the central difference left it at dP - h.
        b.settled(c.dP);
        EXPECT_NEAR(b.L.dFdP, num, 1e-4 * std::fabs(num));
    }
}

TEST(DarcyWeisbachDuct, RunEvaluatesEachSegmentAsAlone)
{
    // Runs of segments side by side in every combination of ranges and directions (and
    // segments without length), turbulent ones four, two and one at a time: flows, slopes, the
    // remembered Colebrook state and the range counts are those of single evaluations, bit for
    // bit, step after step.
    // Both the scalar step and, where the processor has it, the 256-bit one.
    const double dPs[] = {0.01, 0.06, 1.0, -5.0, 50.0};
    for (bool vector : {false, true}) {
        // afe_dwc_vector returns the previous setting, which is restored after each pass.
        bool was = afe_dwc_vector(vector);
        for (int n : {2, 3, 5, (int)DWC_RUN_MAX})
            for (int pattern = 0; pattern < 25; pattern++) {
                std::vector<std::unique_ptr<DuctBench>> single, run;
                std::vector<AirLink*> links;
                for (int k = 0; k < n; k++) {
                    for (auto* v : {&single, &run}) {
                        // Odd segments have no length and sumC 1.5. Every third segment (k % 3 ==
                        // 1) has cold air at M.
                        v->push_back(std::make_unique<DuctBench>(k % 2 ? 0.0f : 10.0f, k % 2 ? 1.5f : 0.5f));
                        if (k % 3 == 1) setAir(v->back()->M, airDensity(273.15), 1.72e-5, 273.15);
                    }
                    links.push_back(&run[k]->L);
                }
                // The stride through dPs is 1 + pattern / 5. For example, pattern 7 has stride 2
                // and gives indices 2, 4, 1, 3, 0. Patterns 20 to 24 have stride 5, so every
                // segment gets the same dP.
                auto dPof = [&](int k) { return dPs[(pattern + k * (1 + pattern / 5)) % 5]; };
                SCOPED_TRACE(testing::Message()
                             << n << " segments, pattern " << pattern << (vector ? ", vector" : ""));
                for (int step = 0; step < 4; step++) {
                    // The scale makes each step's dP differ from the last, so the remembered g and
                    // Re are carried across changing input.
                    double scale = 1.0 + 0.1 * step;
                    for (int k = 0; k < n; k++) {
                        single[k]->eval(dPof(k) * scale);
                        // Run links only get dP; afe_dwc_run must compute the rest for all n at
                        // once.
                        run[k]->L.dP = dPof(k) * scale;
                    }
                    afe_dwc_run(run[0]->fms(), links.data(), n);
                    for (int k = 0; k < n; k++) {
                        ASSERT_EQ(run[k]->L.Flow[0], single[k]->L.Flow[0]);
                        ASSERT_EQ(run[k]->L.dFdP, single[k]->L.dFdP);
                        ASSERT_EQ(run[k]->L.Flow[1], 0.0);
                        ASSERT_EQ(run[k]->dd.g, single[k]->dd.g);
                        ASSERT_EQ(run[k]->dd.Re, single[k]->dd.Re);
                    }
                }
                // The counts added to the state passed to afe_dwc_run must equal the totals over
                // all separately evaluated benches.
                FlowmirState* p = run[0]->fms();
                int lam = 0, trns = 0, turb = 0;
                for (auto& b : single) {
                    lam += b->s->nDwcLam;
                    trns += b->s->nDwcTrns;
                    turb += b->s->nDwcTurb;
                }
                EXPECT_EQ(p->nDwcLam, lam);
                EXPECT_EQ(p->nDwcTrns, trns);
                EXPECT_EQ(p->nDwcTurb, turb);
            }
        afe_dwc_vector(was);
    }
}

TEST(DarcyWeisbachDuct, FlowIsContinuousAcrossTheRangeLimits)
{
    DuctBench b(10.0f, 0.5f);
    for (double X : {(double)b.dd.Xlam, (double)b.dd.Xturb}) {
        double dP = b.dpAt(X);
        // The flow is compared just below and just above each limit, 1e-7 of dP apart.
        double below = b.settled(dP * (1 - 1e-7)), above = b.settled(dP * (1 + 1e-7));
        EXPECT_NEAR(above, below, 1e-5 * below) << X;
    }
}

TEST(DarcyWeisbachDuct, SegmentWithoutLengthIsPureDynamicLoss)
{
    DuctBench b(0.0f, 0.8f);
    for (double dP : {1e-4, 0.003, 0.02, 3.0, -3.0}) {
        double F = b.settled(dP);
        // With no length, dP = sumC rho V^2 / 2 and F = rho A V, so F = A sqrt(2 rho |dP| / sumC),
        // signed like dP.
        double want = std::copysign(b.e.A * std::sqrt(2 * kRho0 * std::fabs(dP) / 0.8), dP);
        EXPECT_NEAR(F, want, 1e-5 * std::fabs(want)) << dP;
    }
    // At rest such a law has no finite slope; the model keeps one.
    b.eval(0.0);
    EXPECT_EQ(b.L.Flow[0], 0.0);
    EXPECT_TRUE(std::isfinite(b.L.dFdP));
    EXPECT_GT(b.L.dFdP, 0.0);
}

TEST(DarcyWeisbachDuct, LaminarCoefficientPassesTheReynolds30Flow)
{
    TestState s;
    AfeDwc e{1e-4f, 0.0f, 0.2f, 0.0314159f, 5e-4f, {}};
    float Clin = afe_dwc_clin(s.fms, &e, 10.0f, 0.5f);
    // This is the flow at Re 30: F = Re mu A / D.
    double Ft = 30.0 * 1.81625e-5 * e.A / e.D;
    double V = Ft / (1.2041 * e.A);
    // dPt follows the laminar law 64/Re at Re 30, with L/D = 10 / 0.2 and sumC 0.5.
    double dPt = (64.0 / 30.0 * 10.0 / e.D + 0.5) * 1.2041 * V * V / 2;
    EXPECT_NEAR(Clin * 1.2041 / 1.81625e-5 * dPt, Ft, 1e-5 * Ft);
}

TEST(DuctLeak, LinearBelowOneMillipascalPowerLawAbove)
{
    LinkBench b(AFE_D_LEAK, nullptr);
    b.dd.Cleak = 0.01f;
    const double rhoM = airDensity(273.15);
    setAir(b.M, rhoM, 1.72e-5, 273.15);
    // Flow carries the upstream density. Positive dP takes N's kRho0, while negative dP takes M's
    // rhoM.
    double K = 0.01f * kRho0;
    EXPECT_NEAR(b.flow(10.0), K * std::pow(10.0, 0.65), 1e-12);
    EXPECT_NEAR(b.L.dFdP, 0.65 * b.L.Flow[0] / 10.0, 1e-12);
    EXPECT_NEAR(b.flow(-10.0), -0.01f * rhoM * std::pow(10.0, 0.65), 1e-12);
    // Below 1 mPa the flow is the 1 mPa value scaled linearly, here by 0.0005 / 0.001.
    EXPECT_NEAR(b.flow(0.0005), K * std::pow(0.001, 0.65) * 0.5, 1e-15);
    EXPECT_NEAR(b.L.dFdP, K * std::pow(0.001, 0.65) / 0.001, 1e-12);
    // The two laws meet at 1 mPa.
    EXPECT_NEAR(b.flow(0.001), b.flow(0.001 * (1 + 1e-9)), 1e-8 * b.L.Flow[0]);
    // Density and viscosity correction, at exponent 0.65.
    double plain = b.flow(-10.0);
    b.s->rhoMuCorr = 1;
    // 1.50839e-5 equals 1.81625e-5 / 1.2041, so this ratio compares the reference kinematic
    // viscosity with M's.
    double nuRatio = 1.50839e-5 * b.M.rhomu;
    EXPECT_NEAR(b.flow(-10.0) / plain, std::pow(kRho0 / rhoM, 0.65) * std::pow(nuRatio, 0.3), 1e-9);
    EXPECT_EQ(b.L.Flow[1], 0.0);
}

TEST(Terminal, PreparedCoefficientsAndDamperPositions)
{
    AfeTrm t{};
    t.loss1 = 1.0f;
    t.loss2 = 0.5f;
    t.area = 0.05f;
    LinkBench b(AFE_D_TERM, &t);
    afe_trm_prep(b.fms(), &t, 7);
    EXPECT_EQ(b.errors(), 0);
    // Laminar and turbulent laws cross at the flow of Reynolds number 30 (Dh = sqrt(area)).
    double FLc = (double)(t.lam * b.N.rhomu);
    // The laminar law FLc dP and the turbulent law turb sqrt(kRho0 dP) meet at dP = turb^2 kRho0 /
    // FLc^2. There the flow is turb^2 kRho0 / FLc.
    double crossing = t.turb * t.turb * kRho0 / FLc;
    // At Re 30 with Dh = sqrt(area), F = 30 mu sqrt(area).
    EXPECT_NEAR(crossing, 30 * kMu0 * std::sqrt(0.05), 1e-5 * crossing);

    const double rhoM = airDensity(273.15);
    setAir(b.M, rhoM);
    struct {
        float damper;
        double dP, K;
    } cases[] = {{1.0f, 10.0, 1.5},  {1.0f, -10.0, 1.5},       {0.5f, 10.0, 2.5},
                 {0.25f, -4.0, 4.5}, {1e-7f, 10.0, 1e6 + 1.5}, {0.0f, 10.0, 1e6 + 1.5}};
    for (auto& c : cases) {
        b.ctrl = c.damper;
        // The upstream node sets the density, as in the duct leak.
        double rho = c.dP > 0 ? kRho0 : rhoM;
        double want = std::copysign(0.05 * std::sqrt(2 * rho * std::fabs(c.dP) / c.K), c.dP);
        EXPECT_NEAR(b.flow(c.dP), want, 1e-6 * std::fabs(want)) << c.damper << " " << c.dP;
        // For a square-root law the slope is F / (2 dP).
        EXPECT_NEAR(b.L.dFdP, want / (2 * c.dP), 1e-6 * std::fabs(want / c.dP));
    }
    b.ctrl = 1.0f;
    EXPECT_NEAR(b.flow(1e-9), FLc * 1e-9, 1e-6 * FLc * 1e-9); // laminar near rest
    EXPECT_NEAR(b.L.dFdP, FLc, 1e-9 * FLc);

    // Both loss coefficients stay zero, so preparation must log exactly one error naming terminal
    // 7.
    AfeTrm bad{};
    bad.area = 0.05f;
    afe_trm_prep(b.fms(), &bad, 7);
    EXPECT_EQ(b.errors(), 1);
    EXPECT_NE(b.log().find("Invalid loss coefficient for terminal 7"), std::string::npos);
}
