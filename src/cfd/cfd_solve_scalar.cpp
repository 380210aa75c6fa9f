// The scalar equations on the cells: energy (temperature, with the conductivity VIS/Pr) and
// the contaminants' mass fractions (with the diffusivity VIS).
#include <cmath>

#include "cfd/cfd_solve.h"

static inline double upperCoef(int scheme, double F, double D)
{
    // The coefficient is the conductance D scaled by cfd_scheme of the Peclet number F/D, plus the
    // inflow part of F. With a scheme code other than 1, F 2 and D 1, the factor is 0.8^5 ≈ 0.328,
    // so the upper coefficient is 0.328 and the lower one 2.328.
    return D * cfd_scheme(scheme, F / D) + (F < 0.0 ? -F : 0.0);
}
static inline double lowerCoef(int scheme, double F, double D)
{
    return D * cfd_scheme(scheme, F / D) + (F > 0.0 ? F : 0.0);
}

// Assembles the equation of phi into AE..AB, AP, BS; old is the previous step's field.
static void assemble(CfdState* fms, int eq, double*** field, const double* old, double gamma, int scheme,
                     double dt, int m)
{
    CfdRun* r = fms->cfdRun;
    CfdIdx g = cfd_idx(r);
    const double* vel[3] = {cfd_flat(r->U), cfd_flat(r->V), cfd_flat(r->W)};
    double* lo[3] = {cfd_flat(r->AW), cfd_flat(r->AS), cfd_flat(r->AB)};
    double* hi[3] = {cfd_flat(r->AE), cfd_flat(r->AN), cfd_flat(r->AT)};
    double* ap = cfd_flat(r->AP);
    double* bs = cfd_flat(r->BS);
    double* sp = cfd_flat(r->SP);
    const double* vis = cfd_flat(r->VIS);
    const int* cell = cfd_flat(r->ICELL);
    const double* del[3] = {r->DELX, r->DELY, r->DELZ};
    const double* delc[3] = {r->DELXC, r->DELYC, r->DELZC};
    double rho = r->rho;
    int idx[3];
    // Every interior cell has its coefficients rewritten, so any earlier assembly in AE..AB, AP
    // and BS is lost.
    for (idx[0] = 2; idx[0] <= r->ni + 1; idx[0]++)
        for (idx[1] = 2; idx[1] <= r->nj + 1; idx[1]++)
            for (idx[2] = 2; idx[2] <= r->nk + 1; idx[2]++) {
                long p = cfd_at(g, idx[0], idx[1], idx[2]);
                double sum = 0.0;
                for (int e = 0; e < 3; e++) {
                    hi[e][p] = lo[e][p] = 0.0;
                    if (g.n[e] == 1) continue;
                    int a = (e + 1) % 3, b = (e + 2) % 3;
                    double area = del[a][idx[a]] * del[b][idx[b]];
                    long se = g.s[e];
                    // Faces on the domain boundary and on blocks are added by their objects.
                    if (idx[e] < g.n[e] + 1 && !cell[p + se]) {
                        // Face velocities are stored at their cell's lower face, so the face above
                        // cell p is read at p+se and the one below at p.
                        double F = rho * vel[e][p + se] * area;
                        // The conductance is gamma times the mean VIS of the two cells, times the
                        // area, over the distance between their centres; gamma is 1/Pr for energy
                        // and 1 for the contaminants.
                        double D = gamma * 0.5 * (vis[p] + vis[p + se]) * area / delc[e][idx[e]];
                        hi[e][p] = upperCoef(scheme, F, D);
                    }
                    if (idx[e] > 2 && !cell[p - se]) {
                        double F = rho * vel[e][p] * area;
                        double D = gamma * 0.5 * (vis[p] + vis[p - se]) * area / delc[e][idx[e] - 1];
                        lo[e][p] = lowerCoef(scheme, F, D);
                    }
                    sum += hi[e][p] + lo[e][p];
                }
                // The time term is rho·VOL/dt; when old is the field itself, it acts as a
                // pseudo-time relaxation with the given step.
                double tr = rho * r->VOL[idx[0]][idx[1]][idx[2]] / dt;
                // A cell inside a block gets an aP near 1e10, so its neighbours' terms barely
                // change its value in the sweep.
                sp[p] = cell[p] ? -1e10 : 0.0;
                ap[p] = sum + tr - sp[p];
                bs[p] = tr * old[p];
            }
    // The boundary objects add their terms only after the loop has finished writing every cell.
    cfd_scalar_boundaries(fms, eq, field, m);
}

// Sum of |residual| (or of its square) and of |aP phi| over the fluid cells.
static void residual(const CfdRun* r, const double* phi, double* sumAbs, double* sumSq, double* ref)
{
    CfdIdx g = cfd_idx(r);
    const double* lo[3] = {cfd_flat(r->AW), cfd_flat(r->AS), cfd_flat(r->AB)};
    const double* hi[3] = {cfd_flat(r->AE), cfd_flat(r->AN), cfd_flat(r->AT)};
    const double* ap = cfd_flat(r->AP);
    const double* bs = cfd_flat(r->BS);
    const int* cell = cfd_flat(r->ICELL);
    double sa = 0.0, sq = 0.0, rf = 0.0;
    for (int i = 2; i <= r->ni + 1; i++)
        for (int j = 2; j <= r->nj + 1; j++) {
            long p = cfd_at(g, i, j, 2);
            for (int k = 2; k <= r->nk + 1; k++, p++) {
                if (cell[p]) continue;
                // This is the imbalance of the assembled equation at the current field; solid
                // cells are left out of all three sums.
                double s = bs[p] - ap[p] * phi[p];
                for (int e = 0; e < 3; e++)
                    s += lo[e][p] * phi[p - g.s[e]] + hi[e][p] * phi[p + g.s[e]];
                sa += fabs(s);
                sq += s * s;
                rf += fabs(ap[p] * phi[p]);
            }
        }
    *sumAbs = sa;
    *sumSq = sq;
    *ref = rf;
}

static CfdBox cells(const CfdRun* r)
{
    CfdBox box = {{2, 2, 2}, {r->ni + 1, r->nj + 1, r->nk + 1}};
    return box;
}

// Assembles temperature with conductivity VIS/Pr and measures the residual before relaxation. It
// then under-relaxes with relax[4], runs one line-sweep cycle over the cells and clamps T to
// bound[6]..bound[7].
void cfd_energy(CfdState* fms, double* res, double* ref)
{
    CfdRun* r = fms->cfdRun;
    CfdIdx g = cfd_idx(r);
    double* T = cfd_flat(r->T);
    bool pseudo = r->cfdSteady || r->flowSolutions == 0;
    const double* old = pseudo ? T : cfd_flat(r->TOLD);
    assemble(fms, CFD_EQ_T, r->T, old, 1.0 / r->Pr, r->scheme[3], r->ftsNow[3], 0);
    double sq;
    residual(r, T, res, &sq, ref);
    double* ap = cfd_flat(r->AP);
    double* bs = cfd_flat(r->BS);
    double alpha = r->relax[4];
    for (long p = 0; p < g.points; p++) {
        // aP is divided first and then used in BS: with alpha 0.8 and aP 10, aP becomes 12.5 and
        // BS gains 0.2·12.5·T = 2.5T, the same relaxation cfd_momentum applies.
        ap[p] /= alpha;
        bs[p] += (1.0 - alpha) * ap[p] * T[p];
    }
    cfd_sweep(fms, T, cells(r), 1);
    double tmin = r->bound[6], tmax = r->bound[7];
    for (int i = 2; i <= r->ni + 1; i++)
        for (int j = 2; j <= r->nj + 1; j++) {
            long p = cfd_at(g, i, j, 2);
            for (int k = 2; k <= r->nk + 1; k++, p++)
                T[p] = fmin(fmax(T[p], tmin), tmax);
        }
    // TOLD is kept equal to the latest T whenever the time term used T itself as the old field.
    if (pseudo) {
        double* told = cfd_flat(r->TOLD);
        for (long p = 0; p < g.points; p++)
            told[p] = T[p];
    }
}

void cfd_ctm_assemble(CfdState* fms, int m)
{
    CfdRun* r = fms->cfdRun;
    double* C = cfd_flat(r->C[m]);
    const double* old = r->cfdSteady ? C : cfd_flat(r->COLD[m]);
    // A steady run steps in pseudo-time with ftsNow[6]; an unsteady one uses the real step dt and
    // the stored COLD.
    double dt = r->cfdSteady ? r->ftsNow[6] : r->dt;
    assemble(fms, CFD_EQ_C, r->C[m], old, 1.0, r->scheme[4], dt, m);
}

double cfd_ctm_residual(CfdState* fms, int m)
{
    CfdRun* r = fms->cfdRun;
    double sa, sq, ref;
    residual(r, cfd_flat(r->C[m]), &sa, &sq, &ref);
    // Returns the square root of the summed squared residuals of contaminant m over the fluid
    // cells, without normalisation.
    return sqrt(sq);
}
