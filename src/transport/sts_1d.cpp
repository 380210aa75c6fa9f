// One-dimensional convection-diffusion zones: the zone's air and species are balanced as a
// whole, the axial flows between cells follow from the cells' inflows and outflows, and every
// species is solved implicitly over the cells with the hybrid upwind scheme.
#include <algorithm>
#include <cmath>

#include "network/airnet.h"
#include "support/error.h"
#include "support/timeconv.h"
#include "transport/species.h"
#include "transport/sts.h"

// Thomas algorithm: forward elimination overwrites b and d, then back substitution writes x, so
// the caller's b and d are lost; a[0] and c[n-1] are never read, and a zero pivot at any stage
// returns false before x is complete.
bool sts_tridiag(int n, const double* a, double* b, const double* c, double* d, double* x)
{
    for (int i = 1; i < n; i++) {
        if (b[i - 1] == 0.0) return false;
        double m = a[i] / b[i - 1];
        b[i] -= m * c[i - 1];
        d[i] -= m * d[i - 1];
    }
    // With n of zero or less the elimination loop did nothing and there is nothing to solve.
    if (n <= 0) return true;
    if (b[n - 1] == 0.0) return false;
    x[n - 1] = d[n - 1] / b[n - 1];
    for (int i = n - 2; i >= 0; i--)
        x[i] = (d[i] - c[i] * x[i + 1]) / b[i];
    return true;
}

static void zeroPivot(TransportState* fms, const CdZone* z)
{
    char time[16];
    if (!timestr(fms, fms->stepEndTime, time)) time[0] = '\0';
    errorf(fms, FATAL, __FILE__, __LINE__, "Zero on diagonal of 1-D zone %d at time %s", z->nr, time);
}

// Totals the cells' link flows, updates the node's air mass, then builds and solves one
// tridiagonal system per species over the cells; non-trace fractions are renormalised per cell and
// the node takes the cell mean.
void CDZsim(TransportState* fms, CdZone* z)
{
    StsRun* s = fms->sts;
    AirNode* n = z->node;
    int nc = fms->nctm, N = z->ncells;
    double dt = fms->dt;
    fms->nCDZsim++;

    double inflow = 0.0, outflow = 0.0, inNonTrace = 0.0;
    for (int i = 0; i < N; i++) {
        const StsAcc& a = z->cells[i].acc;
        inflow += a.inflow;
        outflow += a.outflow;
        for (int j = 0; j < fms->nNonTrace; j++)
            inNonTrace += a.massIn[j];
    }
    double M = n->M;
    if (fms->nNonTrace > 0) {
        // Air mass follows only the non-trace inflow against the total outflow; with no non-trace
        // species the node's mass is kept as it is.
        M = n->M0 + dt * (inNonTrace - outflow);
        n->M = M;
    }
    double rhoA = M / z->l; // rho A with A = V / l
    double net = inflow - outflow;
    double D = z->cond, S = z->dx / dt;
    double *a = s->ta, *b = s->tb, *c = s->tc, *d = s->td, *x = s->tx;
    for (int j = 0; j < nc; j++) {
        double Fcum = 0.0, fw = 0.0;
        for (int i = 0; i < N; i++) {
            const CdCell& cell = z->cells[i];
            Fcum += cell.acc.inflow - cell.acc.outflow;
            // the uniform share of the zone's mass change stays in every cell
            double fe = i < N - 1 ? (Fcum - (i + 1) * z->rncells * net) / rhoA : 0.0;
            // Hybrid scheme: central weighting D+F/2 while |F| is below 2D, pure upwind (the flow
            // itself or zero) beyond that; the end faces get no coefficient.
            double aW = i > 0 ? std::max({0.0, fw, D + fw / 2}) : 0.0;
            double aE = i < N - 1 ? std::max({0.0, -fe, D - fe / 2}) : 0.0;
            a[i] = -aW;
            c[i] = -aE;
            // The diagonal carries the storage term, the net face outflow (fe-fw) and the cell's
            // outflow to links, so mass leaving through a link takes the cell's own fraction.
            b[i] = aW + aE + S + (fe - fw) + cell.acc.outflow / rhoA;
            // The right side is the mass brought in by links plus the cell's old value times the
            // storage factor.
            d[i] = cell.acc.massIn[j] / rhoA + S * cell.Mfi[j];
            fw = fe;
        }
        if (!sts_tridiag(N, a, b, c, d, x)) zeroPivot(fms, z);
        for (int i = 0; i < N; i++)
            z->cells[i].Mf[j] = x[i];
    }
    int nn = fms->nNonTrace;
    // Non-trace fractions of each cell are scaled to sum to one; a cell whose sum is not positive
    // is left unscaled.
    for (int i = 0; i < N && nn > 0; i++) {
        double* mf = z->cells[i].Mf;
        double sum = 0.0;
        for (int j = 0; j < nn; j++)
            sum += mf[j];
        if (sum > 0.0)
            for (int j = 0; j < nn; j++)
                mf[j] /= sum;
    }
    for (int j = 0; j < nc; j++) {
        double sum = 0.0;
        for (int i = 0; i < N; i++)
            sum += z->cells[i].Mf[j];
        // The node's value is the plain cell mean, which matches a volume average because every
        // cell has the same length.
        n->Mf[j] = sum * z->rncells;
    }
}
