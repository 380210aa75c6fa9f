// Duct elements: the Darcy-Weisbach segment with its friction factor and preparation, the duct
// leak, the duct terminal with its preparation, and the friction and laminar-coefficient
// utilities offered to hosts.
#include <algorithm>
#include <cmath>
#include <immintrin.h>

#include "airflow/afe_models.h"
#include "support/error.h"
#include "support/log.h"

// Darcy-Weisbach duct.  X = Re^2 (f L/D + sumC) is known from dP; the law is solved for Re in
// three ranges: laminar f = 64/Re, turbulent Colebrook, and between them f linear in Re.

// One segment's state through the three ranges.
struct DwcState {
    AirLink* link;
    const AirNode* U; // upstream node
    DuctSeg* dd;
    double D, A, eps, sumC, LD, X;
    double Re, h;     // the Reynolds number and dX/dRe
    int bad;          // messages owed: 1, 2 the Colebrook slope at either pass, 4 g <= 0
};

static void dwcSetup(AirLink* link, DwcState* s)
{
    const AfeDwc* e = static_cast<const AfeDwc*>(link->elem->data);
    s->link = link;
    s->dd = link->dd;
    double dP = link->dP;
    s->U = dP > 0.0 ? link->nodeN : link->nodeM;
    s->D = e->D;
    s->A = e->A;
    s->eps = e->rr;
    s->sumC = s->dd->sumC;
    s->LD = s->dd->LD;
    float Dmu = e->D / s->U->mu;
    s->X = (double)Dmu * Dmu * 2.0 * s->U->rho * std::fabs(dP);
    s->bad = 0;
}

// The turbulent range of K segments side by side: one Newton step on (Re, g = 1/sqrt(f)) per
// call from the last g, the outer iterations finishing the convergence. Each segment's
// arithmetic is its own; side by side, their chains of divisions overlap in the processor.
template <int K>
static void dwcTurbulent(DwcState* const* s)
{
    double g[K], fl[K], Re[K], w[K], t[K], u[K], h[K], y[K];
    for (int k = 0; k < K; k++) {
        g[k] = s[k]->dd->g;
        fl[k] = s[k]->LD / (g[k] * g[k]);
        Re[k] = std::sqrt(s[k]->X / (fl[k] + s[k]->sumC));
    }
    for (int pass = 0; pass < 2; pass++) {
        for (int k = 0; k < K; k++) {
            y[k] = s[k]->eps * 0.2702702702702703 + 2.51 * g[k] / Re[k];
            if (y[k] <= 0.0) s[k]->bad |= 1 << pass;
            w[k] = 2.180158299154324 / (y[k] * Re[k]);
            h[k] = 2.0 * Re[k] * (fl[k] + s[k]->sumC);
            t[k] = -2.0 * Re[k] * Re[k] * fl[k] / g[k];
            u[k] = -w[k] * g[k] / Re[k];
        }
        if (pass == 1) break; // the slopes at the new point; its residual is not needed
        for (int k = 0; k < K; k++) {
            double v = std::log10(y[k]);
            double R1 = (fl[k] + s[k]->sumC) * Re[k] * Re[k] - s[k]->X;
            double R2 = g[k] + 2.0 * v;
            double det = h[k] * (w[k] + 1.0) - t[k] * u[k];
            Re[k] -= (R1 * (w[k] + 1.0) - t[k] * R2) / det;
            g[k] -= (h[k] * R2 - R1 * u[k]) / det;
            fl[k] = s[k]->LD / (g[k] * g[k]);
        }
    }
    for (int k = 0; k < K; k++) {
        s[k]->dd->g = (float)g[k];
        if (g[k] <= 0.0) s[k]->bad |= 4;
        s[k]->Re = Re[k];
        s[k]->h = h[k] - t[k] * u[k] / (w[k] + 1.0); // dX/dRe along the Colebrook curve
    }
}

// The same step with four segments to a 256-bit register, V registers side by side, where the
// processor has that arithmetic. Every operation is the scalar one in the same order (this
// target has no fused multiply-add), each correctly rounded, so each lane's result is that of
// dwcTurbulent<1>. Lanes past n repeat the last segment and are not written back.
typedef double Lanes __attribute__((vector_size(32)));

template <int V>
__attribute__((target("avx"))) static void dwcTurbulentAvx(DwcState* const* s, int n)
{
    constexpr int L = 4 * V;
    Lanes g[V] = {}, LD[V] = {}, sumC[V] = {}, X[V] = {}, eps[V] = {}; // filled lane by lane
    Lanes fl[V], Re[V], y[V], w[V], h[V], t[V], u[V];
    for (int k = 0; k < L; k++) {
        const DwcState* q = s[k < n ? k : n - 1];
        g[k / 4][k % 4] = q->dd->g;
        LD[k / 4][k % 4] = q->LD;
        sumC[k / 4][k % 4] = q->sumC;
        X[k / 4][k % 4] = q->X;
        eps[k / 4][k % 4] = q->eps;
    }
    for (int v = 0; v < V; v++) {
        fl[v] = LD[v] / (g[v] * g[v]);
        Re[v] = _mm256_sqrt_pd(X[v] / (fl[v] + sumC[v]));
    }
    int bad[2] = {0, 0}; // lane masks
    for (int pass = 0; pass < 2; pass++) {
        for (int v = 0; v < V; v++) {
            y[v] = eps[v] * 0.2702702702702703 + 2.51 * g[v] / Re[v];
            bad[pass] |= _mm256_movemask_pd((Lanes)(y[v] <= 0.0)) << (4 * v);
            w[v] = 2.180158299154324 / (y[v] * Re[v]);
            h[v] = 2.0 * Re[v] * (fl[v] + sumC[v]);
            t[v] = -2.0 * Re[v] * Re[v] * fl[v] / g[v];
            u[v] = -w[v] * g[v] / Re[v];
        }
        if (pass == 1) break; // the slopes at the new point; its residual is not needed
        Lanes lg[V] = {};
        for (int k = 0; k < L; k++) lg[k / 4][k % 4] = std::log10(y[k / 4][k % 4]);
        for (int v = 0; v < V; v++) {
            Lanes R1 = (fl[v] + sumC[v]) * Re[v] * Re[v] - X[v];
            Lanes R2 = g[v] + 2.0 * lg[v];
            Lanes det = h[v] * (w[v] + 1.0) - t[v] * u[v];
            Re[v] -= (R1 * (w[v] + 1.0) - t[v] * R2) / det;
            g[v] -= (h[v] * R2 - R1 * u[v]) / det;
            fl[v] = LD[v] / (g[v] * g[v]);
        }
    }
    for (int v = 0; v < V; v++) h[v] = h[v] - t[v] * u[v] / (w[v] + 1.0); // dX/dRe along the curve
    for (int k = 0; k < n; k++) {
        double gk = g[k / 4][k % 4];
        s[k]->bad |= ((bad[0] >> k) & 1) | (((bad[1] >> k) & 1) << 1);
        s[k]->dd->g = (float)gk;
        if (gk <= 0.0) s[k]->bad |= 4;
        s[k]->Re = Re[k / 4][k % 4];
        s[k]->h = h[k / 4][k % 4];
    }
}

static bool cpuHasAvx()
{
    __builtin_cpu_init(); // this runs among the library's constructors
    return __builtin_cpu_supports("avx");
}

static bool dwcVector = cpuHasAvx();

bool afe_dwc_vector(bool on)
{
    bool was = dwcVector;
    dwcVector = on && cpuHasAvx();
    return was;
}

static void dwcReport(AirflowState* fms, const DwcState* s)
{
    for (int pass = 0; pass < 2; pass++)
        if (s->bad & (1 << pass))
            errorf(fms, ERROR, __FILE__, __LINE__, "dr1dg <= 0, pp->s_nr/nr %d/%d", s->link->s_nr, s->link->nr);
    if (s->bad & 4) error(fms, ERROR, __FILE__, __LINE__, "g <= 0", "");
    fms->nDwcTurb++;
}

// The laminar and transition ranges.
static void dwcLaminar(AirflowState* fms, DwcState* s)
{
    DuctSeg* dd = s->dd;
    double X = s->X, sumC = s->sumC;
    float LD = dd->LD;
    if (X <= dd->Xlam) {
        double h = 64.0 * LD;
        if (sumC > 0.0) {
            double d = 32.0 * LD;
            // Root of sumC Re^2 + 64 LD Re = X, in the form that keeps its digits.
            double den = std::sqrt(d * d + X * sumC) + d;
            s->Re = den > 0.0 ? X / den : 0.0;
            // A segment with no length has an infinite slope at rest; Re >= 1 keeps it finite.
            h += 2.0 * sumC * std::max(s->Re, 1.0);
        } else {
            s->Re = X / h;
        }
        s->h = h;
        fms->nDwcLam++;
    } else {
        s->Re = solveCubic(fms, -X, 0.0, dd->c2, dd->c3, dd->Re);
        s->h = (3.0 * dd->c3 * s->Re + 2.0 * dd->c2) * s->Re;
        dd->Re = (float)s->Re;
        fms->nDwcTrns++;
    }
}

static void dwcFinish(const DwcState* s)
{
    AirLink* link = s->link;
    const AirNode* U = s->U;
    double F = U->mu * s->Re * s->A / s->D;
    link->Flow[0] = link->dP < 0.0 ? -F : F;
    link->dFdP = 2.0 * U->rho * s->A * s->D / (U->mu * s->h);
    link->Flow[1] = 0.0;
}

int afe_dwc(AirflowState* fms, AirLink* link)
{
    DwcState s;
    dwcSetup(link, &s);
    if (s.X >= s.dd->Xturb) {
        DwcState* ps = &s;
        dwcTurbulent<1>(&ps);
        dwcReport(fms, &s);
    } else {
        dwcLaminar(fms, &s);
    }
    dwcFinish(&s);
    return 1;
}

void afe_dwc_run(AirflowState* fms, AirLink* const* links, int n)
{
    // The turbulent segments' Newton steps side by side (in 256-bit registers where the
    // processor has them, else four at a time); then, in list order,
    // each segment's messages, its laminar or transition range and its flows.
    DwcState s[DWC_RUN_MAX];
    DwcState* turb[DWC_RUN_MAX];
    int nt = 0;
    n = std::min(n, (int)DWC_RUN_MAX);
    for (int k = 0; k < n; k++) {
        dwcSetup(links[k], &s[k]);
        if (s[k].X >= s[k].dd->Xturb) turb[nt++] = &s[k];
    }
    if (dwcVector) {
        if (nt > 4)
            dwcTurbulentAvx<2>(turb, nt);
        else if (nt > 0)
            dwcTurbulentAvx<1>(turb, nt);
    } else {
        int k = 0;
        for (; k + 4 <= nt; k += 4) dwcTurbulent<4>(&turb[k]);
        for (; k + 2 <= nt; k += 2) dwcTurbulent<2>(&turb[k]);
        if (k < nt) dwcTurbulent<1>(&turb[k]);
    }
    for (int k = 0; k < n; k++) {
        if (s[k].X >= s[k].dd->Xturb)
            dwcReport(fms, &s[k]);
        else
            dwcLaminar(fms, &s[k]);
        dwcFinish(&s[k]);
    }
}

double ffdwc(AirflowState* fms, double rr, double Re, double f0)
{
    if (Re <= 0.0) errorf(fms, FATAL, __FILE__, __LINE__, "Re <= 0: %6g", Re);
    if (Re >= 3500.0) {
        if (f0 <= 0.0) errorf(fms, FATAL, __FILE__, __LINE__, "f <= 0: %6g", f0);
        // Colebrook: x = 1/sqrt(f) solves x + 0.868589 ln(x 2.51/Re + rr/3.7) = 0.
        double x = 1.0 / std::sqrt(f0);
        double dx;
        int it = 0;
        do {
            double y = x * (2.51 / Re) + rr / 3.7;
            dx = (0.868589 * std::log(y) + x) / (0.868589 * (2.51 / Re) / y + 1.0);
            x -= dx;
        } while (std::fabs(dx / x) > 1e-7 && ++it < 100);
        return 1.0 / (x * x);
    }
    if (Re <= 2300.0) return 64.0 / Re;
    double w = (Re - 2300.0) / 1200.0;
    return w * ffdwc(fms, rr, 3500.0, 0.04) + (1.0 - w) * 0.02782608695652174;
}

double ffdwc_w(double rr, double Re, double f0)
{
    if (Re <= 2300.0) return 64.0 / Re;
    double fc;
    if (rr > 1e-7) {
        double x = f0 > 0.0 ? 1.0 / std::sqrt(f0) : -0.868589 * std::log(rr / 3.7);
        double dx;
        int it = 0;
        do {
            double y = x * (2.51 / Re) + rr / 3.7;
            dx = (0.868589 * std::log(y) + x) / (0.868589 * (2.51 / Re) / y + 1.0);
            x -= dx;
        } while (std::fabs(dx / x) > 1e-5 && ++it < 100);
        fc = 1.0 / (x * x);
    } else if (Re < 100000.0) {
        fc = 0.3164 / std::pow(Re, 0.25); // Blasius
    } else {
        fc = 0.221 / std::pow(Re, 0.237) + 0.0032;
    }
    if (Re < 3500.0) return ((3500.0 - Re) * 64.0 / Re + (Re - 2300.0) * fc) / 1200.0;
    return fc;
}

float setLamCoef(AirflowState* fms, float Ct, float expt, float area, float dh, float Re, int form,
                 const char* name)
{
    float Ft = Re * (float)MU0 * area / dh;
    double factor = form == 0 ? RHO0 : form == 1 ? 1.097315 : 1.0;
    double dPt = 0.0;
    if (form >= 0 && form <= 2) dPt = std::pow(Ft / (Ct * factor), 1.0 / expt);
    dPt = std::max(dPt, 1e-10);
    float Cl = (float)(Ft * MU0 / (dPt * RHO0));
    LOG(fms, "%s: Cl %g, Ct %g, expt %g\n", name, Cl, Ct, expt);
    LOG(fms, "   Re %g, F %g,", Re, Ft);
    if (form >= 0 && form <= 2) LOG(fms, " Ft %g,", Ct * factor * std::pow(dPt, (double)expt));
    LOG(fms, " Fl %g\n", Cl * RHO0 * dPt / MU0);
    return Cl;
}

void afe_duct_prep(AirflowState* fms, AirLink* link)
{
    if (!afe_is(link->elem, AFK_DARCY) || !link->elem->data) {
        link->mult = 1.0;
        return;
    }
    const AfeDwc* e = static_cast<const AfeDwc*>(link->elem->data);
    DuctSeg* dd = link->dd;
    float LD = dd->len / e->D;
    dd->LD = LD;
    double sumC = dd->sumC;
    link->lastX = 0.04f;
    dd->Re = 2900.0f;
    dd->g = 5.0f;
    double f1 = ffdwc(fms, e->rr, 2300.0, 0.04);
    dd->Xlam = (float)((f1 * LD + sumC) * 5290000.0);
    double f2 = ffdwc(fms, e->rr, 3500.0, 0.04);
    dd->Xturb = (float)((f2 * LD + sumC) * 12250000.0);
    double s = (f2 - f1) / 1200.0;
    dd->c3 = (float)(s * LD);
    dd->c2 = (float)((f1 - 2300.0 * s) * LD + sumC);
    link->mult = 0.02f;
}

float afe_dwc_clin(AirflowState* fms, const AfeDwc* dwc, float len, float sumC)
{
    double D = dwc->D, A = dwc->A;
    double Ft = A * 5.44875e-4 / D; // flow at Re = 30
    double f = ffdwc(fms, dwc->rr, 30.0, 0.04);
    double dPt = (len / D * f + sumC) * Ft * Ft / (2.0 * A * A * RHO0);
    return (float)(Ft * MU0 / (std::max(1e-10, dPt) * RHO0));
}

int afe_jlk(AirflowState* fms, AirLink* link)
{
    double dP = link->dP;
    const AirNode* U = afe_upstream(link, dP);
    double k = 1.0;
    if (fms->rhoMuCorr) {
        if (U->kLeak == 0.0) U->kLeak = std::exp(0.65 * U->lnRhoRatio + 0.3 * U->lnRhoMu);
        k = U->kLeak;
    }
    double K = link->dd->Cleak * k * U->rho;
    if (std::fabs(dP) <= 0.001) {
        // Linear below 1 mPa, meeting the power law there.
        double slope = K * std::pow(0.001, 0.65) / 0.001;
        link->Flow[0] = slope * dP;
        link->dFdP = slope;
    } else {
        double F = K * pow_near(&link->pw, std::fabs(dP), 0.65);
        if (dP < 0.0) F = -F;
        link->Flow[0] = F;
        link->dFdP = 0.65 * F / dP;
    }
    link->Flow[1] = 0.0;
    return 1;
}

int afe_trm(AirflowState*, AirLink* link)
{
    const AfeTrm* p = static_cast<const AfeTrm*>(link->elem->data);
    double dP = link->dP;
    const AirNode* U = afe_upstream(link, dP);
    float s = afe_ctrl(link); // balancing damper position, 1 fully open
    float FLc = U->rhomu * p->lam;
    double FL = FLc * dP;
    double FT;
    if (s < 1.0f) {
        double Cb = s < 1e-6f ? 1e6 : (1.0 - s) / s;
        double K = p->loss2 + p->loss1 + Cb;
        FT = p->area * std::sqrt(2.0 * U->rho * std::fabs(dP) / K);
    } else {
        FT = p->turb * std::sqrt(U->rho * std::fabs(dP));
    }
    if (dP < 0.0) FT = -FT;
    if (std::fabs(FT) >= std::fabs(FL)) {
        link->Flow[0] = FL;
        link->dFdP = FLc;
    } else {
        link->Flow[0] = FT;
        link->dFdP = FT / (2.0 * dP);
    }
    link->Flow[1] = 0.0;
    return 1;
}

void afe_trm_prep(AirflowState* fms, AfeTrm* trm, int jct)
{
    float K = trm->loss2 + trm->loss1;
    if (K <= 0.0f) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid loss coefficient for terminal %d", jct);
        trm->turb = trm->lam = 0.0f;
        return;
    }
    trm->turb = (float)(std::sqrt(2.0 / K) * trm->area);
    double Ft = std::sqrt((double)trm->area) * 5.44875e-4; // flow at Re = 30, Dh = sqrt(area)
    double dPt = Ft * Ft / ((double)trm->turb * trm->turb * RHO0);
    trm->lam = (float)(Ft * MU0 / (std::max(1e-10, dPt) * RHO0));
}
