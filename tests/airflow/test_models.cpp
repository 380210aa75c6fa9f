// Flow models of the path elements: power laws, dampers, quadratic law, vent, doors, AHS links,
// spline elements, and the binding of models to elements.
#include <gtest/gtest.h>

#include "strip_flow.h"

#include <cmath>
#include <functional>
#include <vector>

#include "airflow/spline.h"
#include "link_bench.h"

namespace
{

// Air at 40 C: lighter and more viscous than the standard.
const double kRhoWarm = airDensity(313.15);
// Viscosity paired with kRhoWarm. Every other node keeps whatever viscosity setAir gives when none
// is passed.
const double kMuWarm = 1.91e-5;
const double kRhoCold = airDensity(273.15);

struct PlrCase {
    int type;
    double dP;
    bool laminar; // which branch the case must land on
};

// Turbulent coefficient's density factor of each power-law form.
double formDensity(int type, double rho)
{
    // Turbulent coefficient multiplier for each form. The FCN forms use no density, the QCN forms
    // use rho, and every other type, orifice and crack included, uses sqrt(rho).
    switch (type) {
    case AFE_PLR_FCN:
    case AFE_DCT_FCN:
        return 1.0;
    case AFE_PLR_QCN:
    case AFE_DCT_QCN:
        return rho;
    default:
        return std::sqrt(rho);
    }
}

} // namespace

TEST(PowerLaw, FlowsFollowTheLaminarOrTurbulentLawWhicheverIsSmaller)
{
    AfePlr p{2e-6f, 0.01f, 0.65f};
    DctPlr dp{};
    dp.plr = p;
    LinkBench b;
    setAir(b.M, kRhoCold); // negative dP must take the upstream node M
    // Rows sit on both sides of the laminar-turbulent crossing and in both directions. The crack
    // row and the duct row reuse the same coefficients, the duct through its DctPlr wrapper.
    const PlrCase cases[] = {
        {AFE_PLR_ORFC, 1e-4, true}, {AFE_PLR_ORFC, -1e-4, true}, {AFE_PLR_ORFC, 0.01, false},
        {AFE_PLR_ORFC, 5.0, false}, {AFE_PLR_ORFC, -5.0, false}, {AFE_PLR_CRACK, 50.0, false},
        {AFE_PLR_FCN, 1e-4, true},  {AFE_PLR_FCN, 0.01, false},  {AFE_PLR_FCN, -20.0, false},
        {AFE_PLR_QCN, 1e-4, true},  {AFE_PLR_QCN, 0.05, false},  {AFE_PLR_QCN, -20.0, false},
        {AFE_DCT_PLR, -3.0, false}, {AFE_DCT_PLR, 2e-4, true},
    };
    for (const PlrCase& c : cases) {
        // The duct type reads a DctPlr wrapping the law, while every other type reads the AfePlr
        // directly.
        b.use(c.type, c.type == AFE_DCT_PLR ? (void*)&dp : (void*)&p);
        EXPECT_EQ(b.eval(c.dP), 1);
        // Fluid properties come from the upstream node: N for dP >= 0 and M for negative dP, which
        // is why M was given cold air.
        const AirNode& U = c.dP >= 0 ? b.N : b.M;
        double laminar = 2e-6 * (U.rho / U.mu) * c.dP;
        double turbulent =
            std::copysign(0.01 * formDensity(c.type, U.rho) * std::pow(std::fabs(c.dP), 0.65), c.dP);
        double want = c.laminar ? laminar : turbulent;
        SCOPED_TRACE(testing::Message() << "type " << c.type << " dP " << c.dP);
        // Confirms that the row's laminar flag really names the smaller law. If it fails, the
        // table row is wrong, not the model.
        ASSERT_EQ(std::fabs(laminar) < std::fabs(turbulent), c.laminar) << "case not on its branch";
        EXPECT_NEAR(b.L.Flow[0], want, 1e-6 * std::fabs(want));
        // On the turbulent branch F = C |dP|^n, so dF/dP = n F / dP. For dP = 5 this is 0.65 want
        // / 5.
        double slope = c.laminar ? 2e-6 * U.rho / U.mu : 0.65 * want / c.dP;
        EXPECT_NEAR(b.L.dFdP, slope, 1e-6 * std::fabs(slope));
        // Power laws give a single flow, so the second slot stays zero.
        EXPECT_EQ(b.L.Flow[1], 0.0);
    }
}

TEST(PowerLaw, LowerBoundOfThePowerStaysBelowPowAndWithinATenthOfIt)
{
    // Whole and fractional exponents of 2, both sides of 1, and the exponents of the elements.
    const double exponents[] = {0.5000001, 0.55, (double)0.6f, (double)0.65f, 0.7, 0.8, 0.99};
    // A fixed seed makes the 20000 pseudo-random x values per exponent the same on every run.
    uint64_t seed = 12345;
    for (double n : exponents) {
        for (int i = 0; i < 20000; i++) {
            seed = seed * 6364136223846793005ULL + 1442695040888963407ULL;
            // A mantissa factor is scaled by 2^k, with k = seed % 120 - 80 running from -80 to 39.
            // This spreads x over many binades on both sides of 1.
            double x = std::ldexp(1.0 + (double)(seed >> 11) / 9007199254740992.0, (int)(seed % 120) - 80);
            double p = std::pow(x, n);
            double lb = plr_pow_below(x, n);
            // The bound must never exceed the true power and must stay within 10 percent of it: lb
            // <= x^n <= 1.1 lb.
            ASSERT_LE(lb, p) << "x " << x << " n " << n;
            ASSERT_GE(lb * 1.1, p) << "x " << x << " n " << n;
        }
        // At x = 1 the result is exactly 1 - 1e-11. The bound is the exact power shaded down by
        // that relative margin.
        EXPECT_EQ(plr_pow_below(1.0, n), 1.0 * (1.0 - 1e-11));
        // Subnormal and infinite inputs give 0, which trivially satisfies lb <= p.
        EXPECT_EQ(plr_pow_below(5e-320, n), 0.0); // below the normal numbers: no bound
        EXPECT_EQ(plr_pow_below(INFINITY, n), 0.0);
    }
}

TEST(PowerLaw, LaminarShortcutGivesTheFlowsOfTheFullEvaluation)
{
    // Sweep dP across the laminar-turbulent crossing in both directions, with the correction
    // factor on: a link remembered laminar must give bit for bit what the full evaluation gives.
    LinkBench b;
    // The density and viscosity correction is switched on so that the shortcut is also checked on
    // the corrected path.
    b.fms()->rhoMuCorr = 1;
    setAir(b.N, kRhoWarm, kMuWarm);
    setAir(b.M, kRhoCold);
    for (float expt : {0.6f, 0.65f, 0.75f}) {
        AfePlr p{3e-8f, 2e-4f, expt};
        int laminar = 0, turbulent = 0;
        for (int i = -400; i <= 400; i++) {
            // dP runs over 10^(|i|/40 - 9), from 1e-9 to 10 Pa, with the sign of i. i = 0 gives
            // +1e-9, and i = -400 gives -10 Pa.
            double dP = std::copysign(std::pow(10.0, std::fabs(i) / 40.0 - 9.0), i);
            double full, dFull, quick, dQuick;
            int32_t hint = 0;
            full = plr_kernel(b.fms(), dP >= 0 ? &b.N : &b.M, dP, p.lam, p.turb, expt, PLR_SQRHO, 1, &dFull, &hint);
            (hint ? laminar : turbulent)++;
            // hint = 1 asks for the laminar shortcut even where the point is turbulent. The
            // results must still equal the full evaluation bit for bit, including the slope.
            hint = 1;
            quick = plr_kernel(b.fms(), dP >= 0 ? &b.N : &b.M, dP, p.lam, p.turb, expt, PLR_SQRHO, 1, &dQuick, &hint);
            ASSERT_EQ(full, quick) << "dP " << dP << " expt " << expt;
            ASSERT_EQ(dFull, dQuick) << "dP " << dP << " expt " << expt;
        }
        // More than 100 points on each side, so neither branch is checked only at its edge.
        EXPECT_GT(laminar, 100);
        EXPECT_GT(turbulent, 100);
    }
}

TEST(PowerLaw, ZeroPressureGivesZeroFlowAndTheScaledLaminarSlope)
{
    AfePlr p{3e-6f, 0.02f, 0.6f};
    AfeBid bd{3e-6f, 0.02f, 0.6f, 0.01f, 0.7f};
    LinkBench b;
    setAir(b.M, kRhoCold);
    b.ctrl = 0.5f;
    b.L.mult = 4.0;
    // rhomu of each node, used for the laminar slope. For the BDQ damper at zero dP the expected
    // slope uses the mean of the N and M values.
    double rmN = b.N.rhomu, rmM = b.M.rhomu;
    struct {
        int type;
        void* data;
        double slope; // before control value and multiplier
    } cases[] = {
        {AFE_PLR_ORFC, &p, 3e-6 * rmN},
        {AFE_PLR_FCN, &p, 3e-6 * rmN},
        {AFE_PLR_QCN, &p, 3e-6 * rmN},
        {AFE_PLR_BDF, &bd, 3e-6 * rmN},
        {AFE_PLR_BDQ, &bd, 3e-6 * 0.5 * (rmN + rmM)},
    };
    for (auto& c : cases) {
        b.use(c.type, c.data);
        b.eval(0.0);
        // At zero pressure the flow is exactly zero while the slope stays the finite laminar one,
        // so the solver never sees a zero derivative.
        EXPECT_EQ(b.L.Flow[0], 0.0) << c.type;
        EXPECT_NEAR(b.L.dFdP, 2.0 * c.slope, 1e-6 * c.slope) << c.type;
    }
}

TEST(PowerLaw, ControlValueAndMultiplierScaleFlowAndSlope)
{
    AfePlr p{2e-6f, 0.01f, 0.65f};
    LinkBench b(AFE_PLR_ORFC, &p);
    // Baseline at ctrl 1 and mult 1.
    double F1 = b.flow(7.0), d1 = b.L.dFdP;
    b.ctrl = 0.25f;
    b.L.mult = 3.0;
    // Both factors multiply: 0.25 times 3 gives 0.75 for flow and slope alike.
    EXPECT_NEAR(b.flow(7.0), 0.75 * F1, 1e-12);
    EXPECT_NEAR(b.L.dFdP, 0.75 * d1, 1e-12);
}

// With rhoMuCorr the turbulent flow scales by (nu0/nu)^(2n-1) (rho0/rho)^m, m by form.
TEST(PowerLaw, DensityAndViscosityCorrection)
{
    AfePlr p{2e-7f, 0.01f, 0.65f};
    AfePlr half{2e-7f, 0.01f, 0.5f};
    AfeBid bd{2e-7f, 0.01f, 0.65f, 0.01f, 0.5f};
    LinkBench b;
    setAir(b.N, kRhoWarm, kMuWarm, 313.15);
    setAir(b.M, kRhoWarm, kMuWarm, 313.15);
    // The viscosity factor has exponent 2n - 1 = 0.3 for n = 0.65.
    double visc = std::pow(1.50839e-5 / (kMuWarm / kRhoWarm), 0.3); // n = 0.65
    // For this file's orifice, FCN and QCN rows at n = 0.65, the density exponent works out to n -
    // 0.5, n - 1 and n: 0.15, -0.35 and 0.65.
    double dens = kRho0 / kRhoWarm;
    struct {
        int type;
        void* data;
        double dP;
        double factor;
    } cases[] = {
        {AFE_PLR_ORFC, &p, 10.0, visc * std::pow(dens, 0.15)},
        {AFE_PLR_FCN, &p, 10.0, visc * std::pow(dens, -0.35)},
        {AFE_PLR_QCN, &p, -10.0, visc * std::pow(dens, 0.65)},
        // exponent 0.5: no correction for the simple laws, whatever the form
        {AFE_PLR_ORFC, &half, 10.0, 1.0},
        {AFE_PLR_FCN, &half, 10.0, 1.0},
        {AFE_PLR_QCN, &half, 10.0, 1.0},
        // dampers are corrected at every exponent: negative side has n = 0.5
        {AFE_PLR_BDQ, &bd, 10.0, visc * std::pow(dens, 0.65)},
        {AFE_PLR_BDQ, &bd, -10.0, std::pow(dens, 0.5)},
        {AFE_PLR_BDF, &bd, -10.0, std::pow(dens, -0.5)},
    };
    for (auto& c : cases) {
        b.use(c.type, c.data);
        // The same element is evaluated uncorrected and then corrected at the same dP, so the
        // ratio isolates the correction factor.
        b.s->rhoMuCorr = 0;
        double plain = b.flow(c.dP);
        b.s->rhoMuCorr = 1;
        double corrected = b.flow(c.dP);
        EXPECT_NEAR(corrected / plain, c.factor, 1e-6) << c.type << " dP " << c.dP;
    }
}

TEST(BackdraftDamper, EachDirectionUsesItsOwnCoefficientsAndUpstreamNode)
{
    // With lam 1e-4 the laminar law gives far more flow than the turbulent one at 12 Pa, so the
    // turbulent law is the smaller and governs.
    AfeBid bd{1e-4f, 0.02f, 0.6f, 0.005f, 0.8f}; // laminar law far above: turbulent
    LinkBench b(AFE_PLR_BDQ, &bd);
    setAir(b.M, kRhoCold);
    // The coefficients are single precision: 1e-6 relative.
    EXPECT_NEAR(b.flow(12.0), 0.02 * kRho0 * std::pow(12.0, 0.6), 1e-7);
    // Negative dP uses the reverse pair (0.005, 0.8) with M's cold density.
    EXPECT_NEAR(b.flow(-12.0), -0.005 * kRhoCold * std::pow(12.0, 0.8), 5e-8);
    b.use(AFE_PLR_BDF, &bd);
    // BDF is the same damper with no density factor on either side.
    EXPECT_NEAR(b.flow(12.0), 0.02 * std::pow(12.0, 0.6), 1e-7);
    EXPECT_NEAR(b.flow(-12.0), -0.005 * std::pow(12.0, 0.8), 5e-8);
}

TEST(QuadraticLaw, FlowSolvesTheQuadraticInBothDirections)
{
    LinkBench b;
    // M gets its own density, viscosity and temperature so the corrected rows on the negative side
    // use M's values.
    setAir(b.M, kRhoCold, 1.72e-5, 273.15);
    struct {
        int type;
        float a, b;
        double dP;
        int corr;
    } cases[] = {
        {AFE_QFR_FAB, 2.0f, 30.0f, 5.0, 0},    {AFE_QFR_FAB, 2.0f, 30.0f, -5.0, 0},
        {AFE_QFR_QAB, 2.0f, 30.0f, 5.0, 0},    {AFE_QFR_CRACK, 2.0f, 30.0f, -0.3, 0},
        {AFE_QFR_TEST2, 50.f, 1e-3f, 1e-3, 0}, // nearly linear: no cancellation
        {AFE_QFR_FAB, 4.0f, 0.0f, 8.0, 0},     // b = 0 is the linear law
        {AFE_QFR_QAB, 1e-4f, 30.0f, 5.0, 1},   {AFE_QFR_FAB, 1e-4f, 30.0f, -5.0, 1},
    };
    for (auto& c : cases) {
        AfeQfr q{c.a, c.b};
        b.use(c.type, &q);
        b.s->rhoMuCorr = c.corr;
        b.eval(c.dP);
        const AirNode& U = c.dP >= 0 ? b.N : b.M;
        bool volume = c.type == AFE_QFR_QAB || c.type == AFE_QFR_CRACK;
        // QAB and CRACK return mass flow, so dividing by the upstream density recovers the volume
        // flow Q. The FAB rows compare directly.
        double Q = b.L.Flow[0] / (volume ? U.rho : 1.0);
        double a = c.a, bb = c.b;
        if (c.corr) {
            // With correction on, the expected coefficients are adjusted: a is divided by the
            // upstream rhomu times the constant shown, and b is scaled by T / 293.15.
            a /= U.rhomu * 1.50839e-5;
            bb *= U.T / 293.15;
        }
        SCOPED_TRACE(testing::Message() << "type " << c.type << " dP " << c.dP);
        EXPECT_NEAR(a * std::fabs(Q) + bb * Q * Q, std::fabs(c.dP), 1e-9 * std::fabs(c.dP));
        EXPECT_EQ(Q < 0, c.dP < 0);
        double h = 1e-6 * std::fabs(c.dP);
        // The analytic slope is compared with a central difference over a step of 1e-6 |dP|.
        EXPECT_NEAR(b.L.dFdP, b.numericSlope(c.dP, h), 1e-5 * std::fabs(b.L.dFdP));
    }
}

TEST(QuadraticLaw, NegativeDiscriminantIsFatal)
{
    // a = 1 and b = -1 give a discriminant a^2 + 4b|dP| = 1 - 4 < 0 at dP = 1.
    AfeQfr q{1.0f, -1.0f};
    LinkBench b(AFE_QFR_FAB, &q);
    // The model aborts the process on this error, so it runs in a child. Status 2 and the log text
    // are the observable outcome.
    ChildResult r = runChild([&] { b.eval(1.0); });
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(b.log().find("sqrt( -x )"), std::string::npos);
}

TEST(SelfRegulatingVent, ApproachesItsLimitsExponentially)
{
    // The vent's fields, as the expectations use them, are the flow limit, the pressure scale and
    // the reverse fraction.
    AfeJwa v{0.05f, 10.0f, 0.2f};
    LinkBench b(AFE_SRV_JWA, &v);
    setAir(b.M, kRhoCold);
    b.ctrl = 0.5f;
    b.L.mult = 2.0;
    // Forward: F = rho0 0.05 (1 - exp(-dP/10)). At 10 Pa the exponent is -1. ctrl 0.5 times mult 2
    // cancel.
    EXPECT_NEAR(b.flow(10.0), kRho0 * 0.05 * (1 - std::exp(-1.0)), 1e-9);
    EXPECT_NEAR(b.L.dFdP, kRho0 * 0.05 / 10.0 * std::exp(-1.0), 1e-9);
    // Reverse: the pressure scale shrinks by the fraction 0.2, so 4 Pa gives exp(-4/(10 * 0.2)) =
    // exp(-2). The flow limit is 0.05 * 0.2 with M's density.
    EXPECT_NEAR(b.flow(-4.0), -kRhoCold * 0.05 * 0.2 * (1 - std::exp(-2.0)), 1e-9);
    EXPECT_NEAR(b.L.dFdP, kRhoCold * 0.05 / 10.0 * std::exp(-2.0), 1e-9);
    // At 1e6 Pa the exponential has vanished and the flow sits at its limit.
    EXPECT_NEAR(b.flow(1e6), kRho0 * 0.05, 1e-9);
}

// Slopes of the models that give one, against central differences away from law switches.
TEST(ModelSlopes, MatchCentralDifferences)
{
    AfePlr p{2e-6f, 0.01f, 0.65f};
    AfeBid bd{2e-6f, 0.02f, 0.6f, 0.005f, 0.8f};
    AfeJwa v{0.05f, 10.0f, 0.2f};
    LinkBench b;
    setAir(b.M, kRhoCold);
    b.ctrl = 0.8f;
    b.L.mult = 2.0;
    struct {
        int type;
        void* data;
    } elems[] = {{AFE_PLR_ORFC, &p}, {AFE_PLR_FCN, &p},  {AFE_PLR_QCN, &p},
                 {AFE_PLR_BDQ, &bd}, {AFE_PLR_BDF, &bd}, {AFE_SRV_JWA, &v}};
    for (int corr = 0; corr <= 1; corr++) {
        b.s->rhoMuCorr = corr;
        for (auto& e : elems) {
            b.use(e.type, e.data);
            // The points avoid law switches, where central differences would straddle two
            // branches. 1e-4 Pa sits in the laminar region of the power laws.
            for (double dP : {-30.0, -2.0, 1e-4, 0.5, 40.0}) {
                double h = 1e-5 * std::fabs(dP);
                double num = b.numericSlope(dP, h);
                b.eval(dP);
                EXPECT_NEAR(b.L.dFdP, num, 1e-5 * std::fabs(num))
                    << e.type << " dP " << dP << " corr " << corr;
            }
        }
    }
}

TEST(Door, TwoWayFlowMatchesTheOrificeFlowSummedOverTheHeight)
{
    AfeDor d{1e-6f, 0.5f, 0.5f, 2.0f, 0.9f, 0.78f};
    LinkBench b(AFE_DOR_DOOR, &d);
    b.ctrl = 0.5f;
    // ctrl 0.5 times mult 2 gives 1, so the flows compare directly with stripFlow.
    b.L.mult = 2.0; // together a factor 1
    const double T20 = airDensity(293.15), T0 = airDensity(273.15);
    struct {
        double rhoN, rhoM, dP;
        int flows;
    } cases[] = {
        {T20, T0, 0.3, 2}, {T20, T0, -0.5, 2}, {T20, T0, 2.0, 1}, {T20, T0, -3.0, 1},
        {T0, T20, 0.3, 2}, {T0, T20, -0.6, 2}, {T0, T20, 1.5, 1}, {T0, T20, -2.5, 1},
    };
    for (auto& c : cases) {
        setAir(b.N, c.rhoN);
        setAir(b.M, c.rhoM);
        SCOPED_TRACE(testing::Message() << "rhoN " << c.rhoN << " dP " << c.dP);
        ASSERT_EQ(b.eval(c.dP), c.flows);
        // Reference computed by summing orifice flow over the door height with the same height 2,
        // width 0.9 and Cd 0.78.
        StripFlow want = stripFlow(c.dP, c.rhoN, c.rhoM, 2.0, 0.9, 0.78);
        double F0 = b.L.Flow[0], F1 = b.L.Flow[1];
        if (c.flows == 1) {
            EXPECT_EQ(F1, 0.0);
            // With one flow, the reference's two parts add to a net flow.
            EXPECT_NEAR(F0, want.pos + want.neg, 2e-5 * std::fabs(F0));
        } else {
            EXPECT_LT(F0 * F1, 0.0); // opposite directions
            EXPECT_NEAR(std::max(F0, F1), want.pos, 2e-5 * want.pos);
            EXPECT_NEAR(std::min(F0, F1), want.neg, 2e-5 * std::fabs(want.neg));
        }
    }
}

TEST(Door, NumericDerivativeInOneCallIsTheTwoEvaluations)
{
    // Both points in one call against the model at dP + delta, then at dP, as the assembly
    // differentiates other links: flows and difference quotients bit for bit, through the
    // neutral plane inside and outside the opening, both density orders and a control value;
    // a point where the door is a plain power law is left to the two evaluations.
    AfeDor d{1e-6f, 0.5f, 0.5f, 2.0f, 0.9f, 0.78f};
    LinkBench one(AFE_DOR_DOOR, &d), two(AFE_DOR_DOOR, &d);
    const double T20 = airDensity(293.15), T0 = airDensity(273.15);
    for (double rhoM : {T0, T20 + 1e-7, T20 + 2e-5})
        for (double dP : {0.3, -0.5, 2.0, -3.0, 1e-9, 0.0, 0.2999})
            for (float ctrl : {1.0f, 0.35f}) {
                SCOPED_TRACE(testing::Message() << "rhoM " << rhoM << " dP " << dP << " ctrl " << ctrl);
                for (LinkBench* b : {&one, &two}) {
                    setAir(b->N, T20);
                    setAir(b->M, rhoM);
                    b->ctrl = ctrl;
                }
                // The step is 1e-5 dP, floored at 1e-16 so that dP = 0 or 1e-9 still gets a
                // nonzero step.
                double delta = std::fabs(1e-5 * dP) < 1e-16 ? 1e-16 : 1e-5 * dP;
                double slope[2];
                int k = afe_dor_numeric(one.fms(), &one.L, dP, delta, slope);
                // The door becomes a plain power law once |dP| 1e-4 reaches the density
                // difference. With rhoM = T20 + 1e-7 this holds for all listed dP except 0 and
                // 1e-9, where only the shifted point is checked too. If either point is plain, the
                // one-call path returns -1.
                bool plain = std::fabs(dP) * 1e-4 >= std::fabs(T20 - rhoM) ||
                             std::fabs(dP + delta) * 1e-4 >= std::fabs(T20 - rhoM);
                if (plain) {
                    EXPECT_EQ(k, -1);
                    continue;
                }
                // The shifted point is evaluated first and the base point last, so two.L holds the
                // base state that one.L must match.
                two.eval(dP + delta);
                double shifted[2] = {two.L.Flow[0], two.L.Flow[1]};
                ASSERT_EQ(k, two.eval(dP));
                EXPECT_EQ(one.L.dP, dP);
                for (int f = 0; f < 2; f++) EXPECT_EQ(one.L.Flow[f], two.L.Flow[f]) << f;
                // The slopes must equal the difference quotients exactly, for as many flows as k
                // reports.
                for (int f = 0; f < k; f++) EXPECT_EQ(slope[f], (shifted[f] - two.L.Flow[f]) / delta) << f;
            }
}

TEST(Door, SmallDensityDifferenceIsThePowerLaw)
{
    AfeDor d{2e-6f, 0.3f, 0.55f, 2.0f, 0.9f, 0.78f};
    AfePlr p{2e-6f, 0.3f, 0.55f};
    LinkBench door(AFE_DOR_DOOR, &d), plr(AFE_PLR_ORFC, &p);
    // A density difference of 0.05 against the 1e-4 factor puts the switch at 500 Pa, so 600 and
    // -900 Pa are both plain.
    setAir(door.M, kRho0 + 0.05); // |dP| 1e-4 >= 0.05 from 500 Pa on
    setAir(plr.M, kRho0 + 0.05);
    for (double dP : {600.0, -900.0}) {
        EXPECT_EQ(door.eval(dP), 1);
        plr.eval(dP);
        EXPECT_DOUBLE_EQ(door.L.Flow[0], plr.L.Flow[0]);
        EXPECT_DOUBLE_EQ(door.L.dFdP, plr.L.dFdP);
        EXPECT_EQ(door.L.Flow[1], 0.0);
    }
    // With equal densities the condition holds at every dP, including 0, where the flow is exactly
    // zero.
    setAir(door.M, kRho0); // equal densities: a power law at any dP, also 0
    EXPECT_EQ(door.eval(0.0), 1);
    EXPECT_EQ(door.L.Flow[0], 0.0);
}

TEST(Door, TwoOpeningDoorIsTwoPowerLawsAtTheirStackPressures)
{
    AfePl2 d{2e-6f, 0.1f, 0.5f, 0.75f, 0.0f};
    AfePlr p{2e-6f, 0.1f, 0.5f};
    LinkBench door(AFE_DOR_PL2, &d), plr(AFE_PLR_ORFC, &p);
    // Gravity is set explicitly because the stack pressure, rho difference times g times height,
    // depends on it.
    door.s->gravity = 9.80665f;
    door.ctrl = 0.5f;
    door.L.mult = 3.0;
    const double rhoN = airDensity(293.15), rhoM = airDensity(263.15);
    for (LinkBench* b : {&door, &plr}) {
        setAir(b->N, rhoN);
        setAir(b->M, rhoM);
    }
    // The stack height is computed from the float product so it matches the model's
    // single-precision product.
    double h = (double)(9.80665f * 0.75f);
    for (double dP : {0.2, -0.1, 3.0}) {
        ASSERT_EQ(door.eval(dP), 2);
        // The upper and lower openings see dP shifted down and up by (rhoN - rhoM) h.
        double up = plr.flow(dP - (rhoN - rhoM) * h), low = plr.flow(dP + (rhoN - rhoM) * h);
        // Each opening carries ctrl 0.5 times mult 3 = 1.5 of the orifice flow.
        EXPECT_NEAR(door.L.Flow[0], 1.5 * up, 1e-12) << dP;
        EXPECT_NEAR(door.L.Flow[1], 1.5 * low, 1e-12) << dP;
    }
    // At dP = 0 the stack pressure drives air both ways.
    door.eval(0.0);
    EXPECT_LT(door.L.Flow[0] * door.L.Flow[1], 0.0);
}

TEST(AirHandlingSystem, SupplyRecirculationOutdoorAirAndExhaustBalance)
{
    LinkBench b(AFE_AHS_SR, nullptr);
    b.L.designFlow = 0.4f;
    b.L.s_nr = 3;
    b.ctrl = 0.75f;
    b.L.dP = 12.0;
    // The supply link gives designFlow times ctrl: 0.4 * 0.75 = 0.3. It reports zero dP and zero
    // slope, so it adds nothing pressure-driven.
    EXPECT_EQ(afe_ahs(b.fms(), &b.L), 1);
    EXPECT_NEAR(b.L.Flow[0], 0.3, 1e-7);
    EXPECT_EQ(b.L.dP, 0.0);
    EXPECT_EQ(b.L.dFdP, 0.0);

    // Recirculation from the return node N to the supply node M.
    b.use(AFE_AHS_XOR, nullptr);
    b.M.sumF = 1.0;        // supply
    b.N.sumF = 0.9;        // return
    b.L.designFlow = 0.2f; // minimum outdoor air
    // Outdoor air is max(0.3 * supply 1.0, minimum 0.2) = 0.3.
    b.ctrl = 0.3f;         // outdoor-air fraction
    b.L.flags = LF_AHR;
    EXPECT_EQ(b.eval(5.0), 1);
    // Recirculation = supply 1.0 - outdoor 0.3 = 0.7. The exhaust then takes return 0.9 - 0.7 =
    // 0.2, as stored on N.
    EXPECT_NEAR(b.L.Flow[0], 0.7, 1e-7);
    EXPECT_NEAR(b.M.ahsFlow, 0.3, 1e-7);
    EXPECT_NEAR(b.N.ahsFlow, 0.2, 1e-7);
    // The same link flags give the outdoor-air flow into M and the exhaust out of N.
    b.L.flags = LF_AHO; // into the supply node M
    b.eval(0.0);
    EXPECT_NEAR(b.L.Flow[0], 0.3, 1e-7);
    b.L.flags = LF_AHX; // out of the return node N
    b.eval(0.0);
    EXPECT_NEAR(b.L.Flow[0], 0.2, 1e-7);
    EXPECT_EQ(b.errors(), 0);

    // More outdoor air than supply leaves a negative recirculation.
    b.L.flags = LF_AHR;
    // Fraction 1.2 gives 1.2 outdoor against 1.0 supply: recirculation -0.2, which is logged as an
    // error instead of aborting.
    b.ctrl = 1.2f;
    b.eval(0.0);
    EXPECT_EQ(b.errors(), 1);
    EXPECT_NE(b.log().find("Invalid recirculation air flow"), std::string::npos);

    b.use(AFE_AHS_SR, nullptr);
    // A negative control on the supply is only logged. The message carries the path number 3 from
    // s_nr.
    b.ctrl = -0.5f;
    b.eval(0.0);
    EXPECT_NE(b.log().find("AHS Path 3: control = -0.50 m^3\n"), std::string::npos);
}

namespace
{

// A fitted spline record from (x, y) points.
struct Curve {
    // Owns the points that csf.pts points into, so a Curve must outlive any link using its csf.
    std::vector<CsfPoint> pts;
    AfeCsf csf{};
    Curve(FlowmirState* fms, std::initializer_list<std::pair<double, double>> xy)
    {
        for (auto [x, y] : xy)
            pts.push_back(CsfPoint{x, y, 0, 0, 0});
        csf.npts = (int)pts.size();
        csf.pts = pts.data();
        // CSFinit fills the points' fit data and returns 0 on success. Each test checks status
        // before use.
        csf.status = CSFinit(fms, csf.npts, csf.pts);
    }
};

} // namespace

TEST(SplineModels, FlowCurvesReadTheCurveAtDp)
{
    LinkBench b;
    setAir(b.M, kRhoCold);
    Curve c(b.fms(), {{-20, -0.3}, {-5, -0.12}, {0, 0}, {4, 0.1}, {25, 0.3}});
    ASSERT_EQ(c.csf.status, 0);
    ASSERT_EQ(CSFchk(b.fms(), "fsp", c.csf.npts, c.csf.pts, CSF_AIRFLOW, nullptr, nullptr), 0);
    b.ctrl = 0.5f;
    b.L.mult = 3.0;
    for (auto& pt : c.pts) {
        b.use(AFE_CSF_FSP, &c.csf);
        EXPECT_NEAR(b.flow(pt.x), 1.5 * pt.y, 1e-12);
        b.use(AFE_CSF_QSP, &c.csf);
        // QSP is the volume form: the curve value times the upstream density, which is N's kRho0
        // for dP >= 0 and M's cold air otherwise.
        EXPECT_NEAR(b.flow(pt.x), 1.5 * pt.y * (pt.x >= 0 ? kRho0 : kRhoCold), 1e-12);
    }
    // Beyond the data the end secants continue.
    b.use(AFE_CSF_FSP, &c.csf);
    // Past the last point the end secant continues: slope (0.3 - 0.1) / (25 - 4) = 0.2/21. 21 Pa
    // beyond 25 adds 0.2, times 1.5.
    EXPECT_NEAR(b.flow(46.0), 1.5 * (0.3 + 21 * 0.2 / 21), 1e-12);
    EXPECT_NEAR(b.L.dFdP, 1.5 * 0.2 / 21, 1e-12);
    for (int type : {AFE_CSF_FSP, AFE_CSF_QSP})
        for (double dP : {-12.0, 2.0, 10.0}) {
            b.use(type, &c.csf);
            double num = b.numericSlope(dP, 1e-5);
            b.eval(dP);
            EXPECT_NEAR(b.L.dFdP, num, 1e-6 * std::fabs(num)) << type << " " << dP;
        }
}

TEST(SplineModels, PressureCurvesAreInvertedForTheFlow)
{
    LinkBench b;
    setAir(b.M, kRhoCold);
    // dP as a function of flow, steep near zero flow.
    Curve c(b.fms(), {{-1.0, -40}, {-0.3, -6}, {0.0, 0.0}, {0.2, 3}, {0.5, 15}, {1.2, 70}});
    ASSERT_EQ(c.csf.status, 0);
    ASSERT_EQ(CSFchk(b.fms(), "psf", c.csf.npts, c.csf.pts, CSF_AIRFLOW, nullptr, nullptr), 0);
    b.ctrl = 0.5f;
    b.L.mult = 2.0;
    for (int type : {AFE_CSF_PSF, AFE_CSF_PSQ}) {
        b.use(type, &c.csf);
        // A data point's ordinate returns its abscissa, from any starting point.
        for (const CsfPoint& pt : c.pts) {
            // Deliberately misleading start values for the inversion: lastX on the wrong side and
            // lastSeg at 4. The result must not depend on them.
            b.L.lastX = -pt.x + 0.7f;
            b.L.lastSeg = 4;
            // Density follows the sign of dP, which is pt.y here, the pressure ordinate.
            double rho = pt.y >= 0 ? kRho0 : kRhoCold;
            double scale = type == AFE_CSF_PSQ ? rho : 1.0;
            EXPECT_NEAR(b.flow(pt.y), pt.x * scale, 1e-10) << type << " y " << pt.y;
        }
        for (double dP : {-55.0, -3.0, 0.7, 9.0, 200.0}) {
            b.eval(dP);
            double rho = dP >= 0 ? kRho0 : kRhoCold;
            double x = b.L.Flow[0] / (type == AFE_CSF_PSQ ? rho : 1.0);
            double dydx;
            int seg = 0;
            // Interpolating the curve at the returned flow must give back dP, which proves the
            // inversion. -55 and 200 Pa lie beyond the data.
            EXPECT_NEAR(CSFintrp(x, c.csf.npts, c.csf.pts, &seg, &dydx, nullptr), dP, 1e-9 * std::fabs(dP));
            // lastX must hold the solved flow, in single precision, for the next call's start.
            EXPECT_NEAR(b.L.lastX, (float)x, 1e-6);
            double num = b.numericSlope(dP, 1e-5 * std::fabs(dP));
            b.eval(dP);
            EXPECT_NEAR(b.L.dFdP, num, 1e-5 * std::fabs(num)) << type << " " << dP;
        }
    }
}

TEST(SplineModels, CurveThatNeverReachesTheTargetIsFatal)
{
    LinkBench b;
    // A flat curve at 1 Pa never reaches 5 Pa, so the inversion runs out of iterations and aborts.
    Curve c(b.fms(), {{0, 1}, {1, 1}, {2, 1}, {3, 1}});
    b.use(AFE_CSF_PSF, &c.csf);
    ChildResult r = runChild([&] { b.eval(5.0); });
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(b.log().find("Too many iterations; call Orvo"), std::string::npos);
}

TEST(SplineModels, SlopeAtZeroForTheLinearStart)
{
    LinkBench b;
    Curve line(b.fms(), {{-2, -4}, {-1, -2}, {1, 2}, {3, 6}});
    // The first segment runs through zero with slope 2.
    Afe e{&line.csf, nullptr, 1, AFE_CSF_FSP, "line"};
    EXPECT_NEAR(afe_csf_slope0(&e), 2.0, 1e-12);
    // Zero inside the straight first segment of another curve.
    Curve c(b.fms(), {{-1, -3}, {1, 1}, {2, 4}, {3, 9}});
    DctCsf dc{};
    dc.csf = c.csf;
    Afe d{&dc, nullptr, 1, AFE_DCT_PSF, "duct"};
    EXPECT_NEAR(afe_csf_slope0(&d), 2.0, 1e-12);
}

TEST(Binding, ModelsFollowTypeCodesAndAhsFlags)
{
    TestState s;
    s.openLog();
    Afe a[4] = {{nullptr, nullptr, 1, AFE_PLR_QCN, "a"},
                {nullptr, nullptr, 2, AFE_DOR_DOOR, "b"},
                {nullptr, nullptr, 3, AFE_SUP_AFE, "c"},
                {nullptr, nullptr, 1, AFE_DCT_DWC, "d"}};
    // The element lists are 1-based: slot 0 is null and counts exclude it.
    Afe* afe[4] = {nullptr, &a[0], &a[1], &a[2]};
    Afe* dfe[2] = {nullptr, &a[3]};
    s->nafe = 3;
    s->AfeLst = afe;
    s->ndfe = 1;
    s->DfeLst = dfe;

    // Implicit elements reached through the links only.
    Afe ahr{nullptr, nullptr, 0, AFE_AHS_XOR, "ahr"}, ahx{nullptr, nullptr, 0, AFE_AHS_XOR, "ahx"};
    Afe jlk{nullptr, nullptr, 0, AFE_D_LEAK, "jlk"}, trm{nullptr, nullptr, 0, AFE_D_TERM, "trm"};
    AirLink l[6] = {};
    Afe* elems[6] = {&a[0], &a[1], &ahr, &ahx, &jlk, &trm};
    for (int i = 0; i < 6; i++) {
        l[i].elem = elems[i];
        l[i].nr = i + 1;
        l[i].next = i < 5 ? &l[i + 1] : nullptr;
    }
    // The AHS flags pick the recirculation or exhaust model for an XOR element.
    l[2].flags = LF_AHR;
    l[3].flags = LF_AHX;
    s->linkList = &l[0];

    afe_bind_models(s.fms);
    EXPECT_EQ(a[0].model, &afe_qcn);
    EXPECT_EQ(a[1].model, &afe_dor);
    EXPECT_EQ(a[2].model, nullptr); // a super element has no model of its own
    EXPECT_EQ(a[3].model, &afe_dwc);
    EXPECT_EQ(ahr.model, &afe_ahr);
    EXPECT_EQ(ahx.model, &afe_ahx);
    EXPECT_EQ(jlk.model, &afe_jlk);
    EXPECT_EQ(trm.model, &afe_trm);

    // Only the doors are differentiated numerically.
    setNmDrv(s.fms);
    // Only link 2, the door, is flagged for numeric derivatives.
    for (int i = 0; i < 6; i++)
        EXPECT_EQ((l[i].flags & LF_NUMDRV) != 0, i == 1) << i;

    // A path using the super element cannot be evaluated.
    l[5].elem = &a[2];
    ChildResult r = runChild([&] { afe_bind_models(s.fms); });
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(s.log().find("Airflow element c (type 28) of link 6 has no flow model"), std::string::npos);
    // The state points at stack arrays. These fields are cleared before the arrays go out of
    // scope.
    s->AfeLst = nullptr;
    s->DfeLst = nullptr;
    s->linkList = nullptr;
}
