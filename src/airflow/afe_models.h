// Airflow element flow models: each turns a link's dP into its flow(s) and derivative, plus the
// duct and terminal preparation, the friction and cubic helpers and the binding of models to
// elements.
#ifndef FLOWMIR_AIRFLOW_AFE_MODELS_H
#define FLOWMIR_AIRFLOW_AFE_MODELS_H

#include <cmath>
#include <cstdint>
#include <cstring>

#include "airflow/afe.h"
#include "network/airnet.h"

struct AirflowState;

// --- Flow models.  Each reads link->dP and writes Flow[0], Flow[1] and, where it computes
// one, dFdP; the return is the number of flows (1, or 2 for a two-way opening). ---
extern "C" int afe_plr(AirflowState* fms, AirLink* link); // power law, sqrt(rho) form
extern "C" int afe_fcn(AirflowState* fms, AirLink* link); // power law, mass-flow form
extern "C" int afe_qcn(AirflowState* fms, AirLink* link); // power law, volume-flow form
extern "C" int afe_bdq(AirflowState* fms, AirLink* link); // backdraft damper, volume-flow form
extern "C" int afe_bdf(AirflowState* fms, AirLink* link); // backdraft damper, mass-flow form
extern "C" int afe_jwa(AirflowState* fms, AirLink* link); // self-regulating vent
extern "C" int afe_qfr(AirflowState* fms, AirLink* link); // quadratic law
extern "C" int afe_dor(AirflowState* fms, AirLink* link); // large two-way opening
// A door link differentiated numerically in one call: its flows at dP (left in the link, with
// dP) and each flow's difference quotient over delta, both points formed exactly as afe_dor
// forms them; the flow count, or -1 (nothing done) when either point is a plain power law.
int afe_dor_numeric(AirflowState* fms, AirLink* link, double dP, double delta, double slope[2]);
extern "C" int afe_pl2(AirflowState* fms, AirLink* link); // two-opening door
extern "C" int afe_cmf(AirflowState* fms, AirLink* link); // constant mass flow
extern "C" int afe_cvf(AirflowState* fms, AirLink* link); // constant volume flow
extern "C" int afe_fan(AirflowState* fms, AirLink* link); // fan with a performance curve
extern "C" int afe_dwc(AirflowState* fms, AirLink* link); // Darcy-Weisbach duct segment
// Up to DWC_RUN_MAX Darcy-Weisbach segments evaluated side by side: each exactly as afe_dwc
// evaluates it, with its messages in their order.
enum { DWC_RUN_MAX = 8 };
void afe_dwc_run(AirflowState* fms, AirLink* const* links, int n);
// Whether runs use the processor's 256-bit arithmetic where it has it (their results are the
// same either way); returns the setting before. For tests of both paths.
bool afe_dwc_vector(bool on);
extern "C" int afe_jlk(AirflowState* fms, AirLink* link); // duct leak
extern "C" int afe_trm(AirflowState* fms, AirLink* link); // duct terminal
extern "C" int afe_ahs(AirflowState* fms, AirLink* link); // AHS supply or return path
extern "C" int afe_ahr(AirflowState* fms, AirLink* link); // AHS recirculation
extern "C" int afe_aho(AirflowState* fms, AirLink* link); // AHS outdoor-air intake
extern "C" int afe_ahx(AirflowState* fms, AirLink* link); // AHS exhaust
extern "C" int afe_fsp(AirflowState* fms, AirLink* link); // spline: mass flow of dP
extern "C" int afe_qsp(AirflowState* fms, AirLink* link); // spline: volume flow of dP
extern "C" int afe_psf(AirflowState* fms, AirLink* link); // spline: dP of mass flow, inverted
extern "C" int afe_psq(AirflowState* fms, AirLink* link); // spline: dP of volume flow, inverted

// --- Linear first estimates (AfeLinear) of the kinds table: the law F = C (dP + wind + stack) + X
// the first solution takes for the link. ---
void afe_lin_plr(AirflowState* fms, AirLink* link, double* C, double* X); // power law: laminar coefficient
void afe_lin_bid(AirflowState* fms, AirLink* link, double* C, double* X); // backdraft damper: the same
void afe_lin_dor(AirflowState* fms, AirLink* link, double* C, double* X); // two-way opening: the same
void afe_lin_pl2(AirflowState* fms, AirLink* link, double* C, double* X); // two-opening door: twice
void afe_lin_jwa(AirflowState* fms, AirLink* link, double* C, double* X); // vent: vmax over pref
void afe_lin_qfr(AirflowState* fms, AirLink* link, double* C, double* X); // quadratic law
void afe_lin_cmf(AirflowState* fms, AirLink* link, double* C, double* X); // constant mass flow
void afe_lin_cvf(AirflowState* fms, AirLink* link, double* C, double* X); // constant volume flow
void afe_lin_fan(AirflowState* fms, AirLink* link, double* C, double* X); // fan curve at half its pressure
void afe_lin_fsp(AirflowState* fms, AirLink* link, double* C, double* X); // spline slopes at 0
void afe_lin_qsp(AirflowState* fms, AirLink* link, double* C, double* X);
void afe_lin_psf(AirflowState* fms, AirLink* link, double* C, double* X);
void afe_lin_psq(AirflowState* fms, AirLink* link, double* C, double* X);
void afe_lin_dwc(AirflowState* fms, AirLink* link, double* C, double* X); // duct: its laminar coefficient
void afe_lin_trm(AirflowState* fms, AirLink* link, double* C, double* X); // terminal: the same
void afe_lin_ahs(AirflowState* fms, AirLink* link, double* C, double* X); // system path: its design flow
void afe_lin_none(AirflowState* fms, AirLink* link, double* C, double* X); // no flow at first

// --- Binding models to elements. ---

// The model of a type code from the kinds table; none for the super element, unknown codes and
// code 43, whose three models are told apart by the link (afe_model_for_link).
AfeModel afe_model_for(int code);
// The model of a link's element; for code 43 chosen by the link's AHS flags.
AfeModel afe_model_for_link(const AirLink* link);
// Sets the model of every element of AfeLst and DfeLst and of the elements of the network's
// links (the implicit ones included). A link whose element has no model (a super element) is
// a fatal error, since the solution could not evaluate it.
void afe_bind_models(AirflowState* fms);
// Flags the links of two-way openings (AFK_TWO_WAY) for a numerical derivative.
extern "C" void setNmDrv(AirflowState* fms);

// --- Helpers. ---

// A real root of c3 x^3 + c2 x^2 + c1 x + c0 = 0 near x0.
extern "C" double solveCubic(AirflowState* fms, double c0, double c1, double c2, double c3, double x0);
// Darcy friction factor for relative roughness rr and Reynolds number Re, iterated from f0.
extern "C" double ffdwc(AirflowState* fms, double rr, double Re, double f0);
// Friction factor for a host, with a smooth-pipe law for rr <= 1e-7.
extern "C" double ffdwc_w(double rr, double Re, double f0);
// Laminar coefficient from a transition Reynolds number (form 0 volume, 1 sqrt(rho), 2 mass).
extern "C" float setLamCoef(AirflowState* fms, float Ct, float expt, float area, float dh, float Re, int form,
                            const char* name);
// Slope of a spline element's curve at x = 0 (for the linear initialisation).
double afe_csf_slope0(const Afe* e);

// --- Preparation during network assembly. ---

// Duct link with elem and dd (len, sumC) filled: mult 1.0, or for a Darcy-Weisbach duct its
// transition data, starting state and mult 0.02.
void afe_duct_prep(AirflowState* fms, AirLink* link);
// Laminar coefficient of a Darcy-Weisbach duct for the linear initialisation.
float afe_dwc_clin(AirflowState* fms, const AfeDwc* dwc, float len, float sumC);
// Terminal coefficients from its losses and area; jct names the junction in the error.
void afe_trm_prep(AirflowState* fms, AfeTrm* trm, int jct);

// --- Shared by the model files. ---

// Power-law forms: how the turbulent coefficient takes the density.
enum { PLR_SQRHO = 0, PLR_MASS = 1, PLR_VOLUME = 2 };

// Standard air.
constexpr double RHO0 = 1.2041;    // kg/m^3
constexpr double MU0 = 1.81625e-5; // Pa s
constexpr double NU0 = 1.50839e-5; // m^2/s

// Forms a node's correction logarithms after its density or viscosity changed, and forgets
// the factors formed from the old ones.
inline void afe_node_corr(AirNode* n)
{
    n->lnRhoMu = std::log(n->rhomu * NU0);
    n->lnRhoRatio = std::log(RHO0 / n->rho);
    n->corr[0].form = n->corr[1].form = -1;
    n->kLeak = 0.0;
}

// The link's control value (1.0 when it has none).
inline float afe_ctrl(const AirLink* link)
{
    return link->ctrl ? *link->ctrl : 1.0f;
}

// The upstream node for dP: N when dP >= 0.
inline AirNode* afe_upstream(const AirLink* link, double dP)
{
    return dP >= 0.0 ? link->nodeN : link->nodeM;
}

// The correction factor of exponent expt and form at node U when it is not yet among the
// node's two remembered ones: formed from the node's logarithms and remembered.
double plr_corr_form(const AirNode* U, float expt, int form);

// The correction factor of exponent expt and form at node U, formed once per density update.
inline double plr_corr(const AirNode* U, float expt, int form)
{
    if (U->corr[0].form == form && U->corr[0].expt == expt) return U->corr[0].k;
    if (U->corr[1].form == form && U->corr[1].expt == expt) return U->corr[1].k;
    return plr_corr_form(U, expt, form);
}

// A lower bound of x^n for 0 < n < 1 and x > 0, formed without pow; 0 when x is not a normal
// number. With x = m 2^e (1 <= m < 2) and e n = q + f (q whole, 0 <= f < 1), x^n = 2^q 2^f m^n,
// where 2^f >= 1 + a + a^2/2 with a = f ln 2 (the series of exp has no negative term), and
// m^n >= 1 + (2^n - 1)(m - 1) (a concave curve lies above its chord) with 2^n - 1 >= b + b^2/2,
// b = n ln 2; the last factor covers the rounding of these few operations and of pow itself.
// At most about 1.1 times below x^n.
inline double plr_pow_below(double x, double n)
{
    uint64_t bits;
    std::memcpy(&bits, &x, sizeof bits);
    int be = (int)(bits >> 52) & 0x7ff;
    if (be == 0 || be == 0x7ff) return 0.0;
    uint64_t mbits = (bits & 0x000fffffffffffffULL) | 0x3ff0000000000000ULL;
    double m;
    std::memcpy(&m, &mbits, sizeof m);
    double t = (be - 1023) * n;
    double q = std::floor(t);
    if (q < -1000.0 || q > 1000.0) return 0.0;
    uint64_t pbits = (uint64_t)((int)q + 1023) << 52;
    double p2;
    std::memcpy(&p2, &pbits, sizeof p2);
    constexpr double LN2 = 0.6931471805599453;
    double a = (t - q) * LN2, b = n * LN2;
    return p2 * ((1.0 + a + 0.5 * a * a) * (1.0 + (b + 0.5 * b * b) * (m - 1.0)) * (1.0 - 1e-11));
}

// x^1.5 as x sqrt(x): two correctly rounded operations, within 2 ulps of pow(x, 1.5).
inline double pow15(double x)
{
    return x * std::sqrt(x);
}

// x^n for 0 < n < 1 and x > 0, from the anchor's last pow result when x lies within 2^-12 of
// the anchor's x0 (same n): x^n = x0^n (1 + u)^n with u = (x - x0)/x0, the binomial series
// summed to u^4 (the next term is below 0.2 u^5 < 2^-62). x - x0 is exact there, the series
// sum is within an ulp of 1 + its tail, so the result is within 3 ulps of pow; the test over
// the models' ranges measures it. Otherwise pow, which becomes the anchor: the anchor always
// holds a pow result, so no error accumulates from call to call.
inline double pow_near(PowAnchor* a, double x, double n)
{
    if (a->n == n) {
        double u = (x - a->x) / a->x;
        if (std::fabs(u) <= 0x1p-12) {
            double c2 = n * (n - 1.0) * 0.5;
            double c3 = c2 * (n - 2.0) * (1.0 / 3.0);
            double c4 = c3 * (n - 3.0) * 0.25;
            return a->p + a->p * (u * (n + u * (c2 + u * (c3 + u * c4))));
        }
    }
    double p = std::pow(x, n);
    if (n > 0.0 && n < 1.0) {
        a->x = x;
        a->p = p;
        a->n = n;
    }
    return p;
}

// One power-law branch with upstream node U, before control value and multiplier; *dFdP
// receives the derivative. halfTest: no density/viscosity correction when expt is 0.5.
// Inline: every assembly evaluates it for most links.
inline double plr_kernel(AirflowState* fms, const AirNode* U, double dP, float lam, float turb, float expt,
                         int form, int halfTest, double* dFdP, int32_t* laminar = nullptr,
                         PowAnchor* anchor = nullptr)
{
    float FLc = lam * U->rhomu;
    double FL = FLc * dP;

    double n = expt;
    double k = fms->rhoMuCorr && !(halfTest && expt == 0.5f) ? plr_corr(U, expt, form) : 1.0;
    double R = form == PLR_SQRHO ? U->sqrho : form == PLR_MASS ? 1.0 : U->rho;
    double adP = std::fabs(dP);
    // In the laminar range the turbulent flow only loses the comparison below: when even a
    // lower bound of it is the larger, pow is not needed. The bound is multiplied in the same
    // order, and rounding keeps the order of products, so the choice is the one pow would
    // give. A link that was laminar at its last evaluation tries the bound first.
    if (laminar && *laminar && expt > 0.0f && expt < 1.0f && expt != 0.5f) {
        double C = turb * k * R;
        if (C > 0.0 && C * plr_pow_below(adP, n) >= std::fabs(FL)) {
            *dFdP = FLc;
            return FL;
        }
    }
    double pw = expt == 0.5f ? std::sqrt(adP) : anchor ? pow_near(anchor, adP, n) : std::pow(adP, n);
    double FT = turb * k * R * pw;
    if (dP < 0.0) FT = -FT;

    // The smaller magnitude wins: laminar near zero, turbulent beyond the crossing.
    if (std::fabs(FT) >= std::fabs(FL)) {
        if (laminar) *laminar = 1;
        *dFdP = FLc;
        return FL;
    }
    if (laminar) *laminar = 0;
    *dFdP = n * FT / dP;
    return FT;
}

// A one-flow power-law link scaled by factor: Flow[0], dFdP, Flow[1] = 0; returns 1.
inline int plr_link(AirflowState* fms, AirLink* link, float lam, float turb, float expt, int form, double factor)
{
    double dP = link->dP;
    double dF;
    double F = plr_kernel(fms, afe_upstream(link, dP), dP, lam, turb, expt, form, 1, &dF,
                          &link->laminar, &link->pw);
    link->Flow[0] = F * factor;
    link->dFdP = dF * factor;
    link->Flow[1] = 0.0;
    return 1;
}

// A power-law element of the given form; every power-law record (and the duct ones) begins with
// lam, turb, expt. Inline: the assembly calls it directly for the commonest kind.
inline int plr_form(AirflowState* fms, AirLink* link, int form)
{
    const AfePlr* p = static_cast<const AfePlr*>(link->elem->data);
    return plr_link(fms, link, p->lam, p->turb, p->expt, form, afe_ctrl(link) * link->mult);
}

#endif
