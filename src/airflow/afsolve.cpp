// Airflow network solution by Newton-Raphson.
#include "airflow/afsolve.h"

#include <cmath>

#include "airflow/afe.h"
#include "airflow/afe_models.h"
#include "airflow/linsolve.h"
#include "airflow/pressures.h"
#include "airflow/airflow_state.h"
#include "project/run_modes.h"
#include "support/console.h"
#include "support/error.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/timeconv.h"

// Diagonals smaller than this in magnitude leave a node without a usable equation.
static const double DIAG_MIN = 2.220446049250313e-16;
// Trials of one Newton step; the step length rules end far sooner, this only guards
// against residuals that are not numbers.
enum { TRIAL_MAX = 100 };

static char kindLetter(const AirNode* node)
{
    return node->styp == NODE_ZONE ? 'z' : node->styp == NODE_JCT ? 'j' : 't';
}

// Engine links always point at a wind pressure (a constant 0 off the envelope).
static double windOf(const AirLink* link)
{
    return *link->windP;
}

static int nodeSound(AirflowState* fms, const AirNode* node)
{
    if (node->T > 0.0 && node->R > 0.0) return 1;
    errorf(fms, ERROR, __FILE__, __LINE__,
           "Air node %d (%s %d %s) has temperature %g K and gas constant %g J/(kg K): airflow not solved",
           node->nr, node->styp == NODE_ZONE ? "zone" : "junction", node->s_nr, node->name, node->T, node->R);
    return 0;
}

int af_nodes_sound(AirflowState* fms)
{
    int sound = 1;
    for (AirNode* node = fms->nodeList; node; node = node->next)
        if (!nodeSound(fms, node)) sound = 0;
    return sound;
}

// --- assembly ---------------------------------------------------------------------

// Adds one flow F of a link from N to M with slope d to both nodes' sums, their residuals and
// their diagonals, and to the off-diagonal between two variable-pressure ends (sa[0], which no
// equation reads, takes it for the others). A constant-pressure end's residual and diagonal
// are set again once every link is added (assemble), so no end is tested here.
static inline void addFlow(double* sa, const AirLink* link, AirNode* N, AirNode* M, double F, double d)
{
    double aF = fabs(F);
    N->sumF += aF;
    M->sumF += aF;
    N->resid -= F;
    M->resid += F;
    sa[N->eqn] += d;
    sa[M->eqn] += d;
    bool offd = (N->flags & M->flags & NF_VARP) && !(link->flags & LF_NOOFFD);
    sa[offd ? link->offd : 0] -= d;
}

static double linkDp(const AirLink* link)
{
    return windOf(link) + link->dPs + (link->nodeN->P - link->nodeM->P);
}

// The k flows of a link evaluated by its model, with its model's slope for each.
static inline void addFlows(double* sa, AirLink* link, int k)
{
    const double d = link->dFdP;
    const double F0 = link->Flow[0];
    if (k > 0) {
        addFlow(sa, link, link->nodeN, link->nodeM, F0, d);
        if (k > 1) addFlow(sa, link, link->nodeN, link->nodeM, link->Flow[1], d);
    }
    link->Ftot = (float)(F0 + link->Flow[1]);
}

// A link differentiated numerically: its model at dP + delta, then at dP; each flow's slope is
// its own difference quotient.
static void assembleNumeric(AirflowState* fms, double* sa, AirLink* link, double dP)
{
    AirNode* N = link->nodeN;
    AirNode* M = link->nodeM;
    double delta = 1e-5 * dP;
    if (fabs(delta) < 1e-16) delta = 1e-16;
    if (link->elem->model == afe_dor) {
        // Both points of a door at once: what does not depend on dP is formed once.
        double slope[2];
        int k = afe_dor_numeric(fms, link, dP, delta, slope);
        if (k >= 0) {
            for (int f = 0; f < k && f < 2; f++) {
                link->dFdP = slope[f];
                addFlow(sa, link, N, M, link->Flow[f], slope[f]);
            }
            link->Ftot = (float)(link->Flow[0] + link->Flow[1]);
            return;
        }
    }
    link->dP = dP + delta;
    int k = link->elem->model(fms, link);
    double shifted[2] = {link->Flow[0], k > 1 ? link->Flow[1] : 0.0};
    link->dP = dP;
    k = link->elem->model(fms, link);
    for (int f = 0; f < k && f < 2; f++) {
        double F = link->Flow[f];
        link->dFdP = (shifted[f] - F) / delta;
        addFlow(sa, link, N, M, F, link->dFdP);
    }
    link->Ftot = (float)(link->Flow[0] + link->Flow[1]);
}

// Links beyond which the link records no longer stay in the processor's caches between
// assemblies: a pass over more asks for the records ahead of their turn (link_ahead); over fewer
// that only costs instructions.
static const int LINKS_AHEAD_FROM = 16384;

// Every link's flows added to its nodes and the matrix, in list order.
template <bool Ahead>
static void assembleLinks(AirflowState* fms, double* sa)
{
    for (int i = 0; i < fms->nafpt; i++) {
        AirLink* link = Ahead ? link_ahead(fms->linkArr, i, fms->nafpt) : fms->linkArr[i];
        link->dP = linkDp(link);
        if (link->flags & LF_NUMDRV) {
            assembleNumeric(fms, sa, link, link->dP);
            continue;
        }
        AfeModel model = link->elem->model;
        if (model == afe_dwc) {
            // Consecutive duct segments side by side; their sums in list order as always.
            AirLink* const* run = &fms->linkArr[i];
            int n = 1;
            while (n < DWC_RUN_MAX && i + n < fms->nafpt && run[n]->elem->model == afe_dwc &&
                   !(run[n]->flags & LF_NUMDRV)) {
                run[n]->dP = linkDp(run[n]);
                n++;
            }
            afe_dwc_run(fms, run, n);
            for (int k = 0; k < n; k++) addFlows(sa, run[k], 1);
            i += n - 1;
            continue;
        }
        // The simple power law, most links of a building, without the call through the table.
        addFlows(sa, link, model == afe_plr ? plr_form(fms, link, PLR_SQRHO) : model(fms, link));
    }
}

// One pass of the assembly over the current flags; 1 when a storage node is refused.
static int assemble(AirflowState* fms, AfMat* mat)
{
    double* sa = mat->sa;
    for (int k = 1; k <= mat->nsa; k++) sa[k] = 0.0;
    for (int i = 1; i <= mat->neq; i++) mat->b[i] = 0.0;

    const uint32_t storage = NF_VARP | NF_VOLUME | NF_STORAGE;
    int nFixed = 0;
    for (int i = 0; i < fms->nafnd; i++) {
        AirNode* node = fms->nodeArr[i];
        if ((node->flags & storage) == storage) {
            if (!nodeSound(fms, node)) return 1;
            sa[node->eqn] = (double)(float)(node->V * fms->rdt) / (node->T * node->R);
            node->dMdt = (node->M - node->M0) * fms->rdt;
            node->resid = node->src - node->dMdt;
            node->sumF = fabs(node->src) + fabs(node->dMdt);
        } else if (node->flags & NF_VARP) {
            node->resid = node->src;
            node->sumF = fabs(node->src);
        } else {
            mat->fixed[nFixed++] = node;
            node->sumF = 0.0;
        }
    }

    if (fms->nafpt >= LINKS_AHEAD_FROM)
        assembleLinks<true>(fms, sa);
    else
        assembleLinks<false>(fms, sa);

    // A constant-pressure node's equation holds its pressure: no residual, a unit diagonal.
    for (int k = 0; k < nFixed; k++) {
        mat->fixed[k]->resid = 0.0;
        sa[mat->fixed[k]->eqn] = 1.0;
    }
    return 0;
}

int FillAf(AirflowState* fms, AfMat* mat)
{
    fms->nFillAf++;
    // The air masses follow the pressures of every trial: with non-trace species, and whenever
    // the storage term is in the equations (dM/dt against the mass at the step's start, M0).
    if (fms->trackBases || (fms->dodMdt && fms->rdt != 0.0f)) findAirNodeConcBases(fms);
    if (assemble(fms, mat)) return 1;

    // A variable-pressure node without a usable diagonal is held at its pressure (or the
    // pressure of its air mass) for this assembly.
    int isolated = 0;
    char date[16], time[16];
    for (int i = 0; i < fms->nafnd; i++) {
        AirNode* node = fms->nodeArr[i];
        if (!(node->flags & NF_VARP) || fabs(mat->sa[node->eqn]) >= DIAG_MIN) continue;
        if (!isolated) {
            datestr(fms, fms->dayofy, date);
            if (!timestr(fms, fms->stepEndTime, time)) time[0] = '\0';
        }
        isolated++;
        node->flags = ((node->flags | NF_ISOLATED) & ~(uint32_t)NF_VARP) & 0xFFFF;
        errorf(fms, WARNING, __FILE__, __LINE__,
               node->styp == NODE_ZONE ? "Isolated zone: %d %s %s" : "Isolated junction: %d %s %s",
               node->s_nr, date, time);
        if (node->flags & NF_VOLUME) node->P = node->M * node->R * node->T / node->V - fms->Pambt;
    }
    if (!isolated) return 0;
    int rc = assemble(fms, mat);
    for (AirNode* node = fms->nodeList; node; node = node->next)
        if (node->flags & NF_ISOLATED) node->flags = (node->flags | NF_VARP) & ~(uint32_t)NF_ISOLATED;
    return rc;
}

// --- convergence and failure --------------------------------------------------------

// A node passes the convergence test when its pressure is not solved, it carries no flow worth
// the name, or it balances within relcnvg of its flows (a NaN passes none of these).
static inline bool nodePasses(const AirNode* node, double relcnvg)
{
    return !(node->flags & NF_VARP) || node->sumF <= node->Fmin || fabs(node->resid) <= relcnvg * node->sumF;
}

int af_converged(AirflowState* fms, const AfMat* mat)
{
    for (int i = 0; i < fms->nafnd; i++)
        if (!nodePasses(fms->nodeArr[i], mat->relcnvg)) return 0;
    return 1;
}

void af_fail_report(AirflowState* fms, const AfMat* mat)
{
    char date[16], time[16], msg[96];
    datestr(fms, fms->dayofy, date);
    if (!timestr(fms, fms->stepEndTime, time)) time[0] = '\0';
    snprintf(msg, sizeof msg, "Airflow iterations failed to converge at %s / %s", time, date);
    if (fms->afIgnoreFail) {
        LOG(fms, "WARNING: %s\n", msg);
        return;
    }
    error(fms, WARNING, __FILE__, __LINE__, msg, "");
    LOG(fms, " node    sum(F)      sum|F|      rel err\n");
    double relcnvg = mat->relcnvg;
    for (const AirNode* node = fms->nodeList; node; node = node->next) {
        if (!(node->flags & NF_VARP) || node->sumF <= node->Fmin) continue;
        if (fabs(node->resid) <= relcnvg * node->sumF) continue;
        LOG(fms, "%4d%c  %11.3e %11.3e", node->s_nr, kindLetter(node), node->resid, node->sumF);
        LOG(fms, " %11.3e\n", node->sumF != 0.0 ? fabs(node->resid) / node->sumF : 0.0);
    }
    logFlush(fms);
    if (fms->guiMode) {
        if (noyes_gui(fms, "Terminate simulation") && fms->finishFcn) fms->finishFcn(record(fms), 1);
        if (noyes_gui(fms, "Ignore convergence failures")) fms->afIgnoreFail = 1;
    } else {
        fms->afIgnoreFail = 1;
    }
}

// --- solution logs ------------------------------------------------------------------

// Relative residual of a node for the logs: 0 for nodes whose flows are below their scale.
static double relError(const AirNode* node)
{
    return node->sumF > node->Fmin ? fabs(node->resid) / node->sumF : 0.0;
}

static void logIterStr(AirflowState* fms, int iter, double lambda, int cg)
{
    const AirNode* nmax = fms->nodeList;
    double emax = 0.0, sum = 0.0;
    int ones = 0;
    for (const AirNode* node = fms->nodeList; node; node = node->next) {
        double e = relError(node);
        if (e > emax) {
            emax = e;
            nmax = node;
        }
        if (e > 0.999)
            ones++;
        else
            sum += e * e;
    }
    double erms = fms->nafnd > ones ? sqrt(sum / (fms->nafnd - ones)) : 0.0;
    if (!nmax) return;
    LOG(fms, "    iter %2d, damp %5.3f, Emax %.7f, Nmax %d (%d%c), Erms %.3e (E=1 %d), PCG iter %d\n", iter,
        lambda, emax, nmax->eqn, nmax->s_nr, kindLetter(nmax), erms, ones, cg);
}

static void logIterSur(AirflowState* fms, int iter, int cg)
{
    const AirNode* nmax = fms->nodeList;
    double emax = 0.0, sum = 0.0;
    for (const AirNode* node = fms->nodeList; node; node = node->next) {
        double e = relError(node);
        if (e > emax) {
            emax = e;
            nmax = node;
        }
        sum += e * e;
    }
    double erms = fms->nafnd > 0 ? sqrt(sum / fms->nafnd) : 0.0;
    if (!nmax) return;
    LOG(fms, "    iter %2d, Emax %.7f, Nmax %d (%d%c), Erms %.3e, PCG iter %d\n", iter, emax, nmax->eqn,
        nmax->s_nr, kindLetter(nmax), erms, cg);
}

// Histogram, processor time and the per-solution line of a Newton solution.
static void endSolution(AirflowState* fms, const char* name, int iter, int cgTotal, bool timing, double t0)
{
    if (fms->JfacBins && fms->nJfacBins > 0)
        fms->JfacBins[iter < fms->nJfacBins ? iter : fms->nJfacBins - 1]++;
    double seconds = timing ? platformCpuSeconds() - t0 : 0.0;
    if (timing) fms->afTime += seconds;
    if (fms->afLogSolve) {
        char time[16];
        if (!timestr(fms, fms->stepEndTime, time)) time[0] = '\0';
        LOG(fms, "%s %s: %d NR iter, %d CG iter, %.2f s\n", time, name, iter, cgTotal, seconds);
    }
}

static void setRhs(AirflowState* fms, AfMat* mat)
{
    for (int i = 0; i < fms->nafnd; i++) mat->b[fms->nodeArr[i]->eqn] = -fms->nodeArr[i]->resid;
}

// The convergence test of af_converged and, in the same pass over the nodes, the sum of the
// squared residuals (*f).
static bool convergedWithSum(const AirflowState* fms, const AfMat* mat, double* f)
{
    double relcnvg = mat->relcnvg, sum = 0.0;
    bool converged = true;
    for (int i = 0; i < fms->nafnd; i++) {
        const AirNode* node = fms->nodeArr[i];
        sum += node->resid * node->resid;
        if (converged && !nodePasses(node, relcnvg)) converged = false;
    }
    *f = sum;
    return converged;
}

// --- variable trust region ------------------------------------------------------------

int SolveAfstr(AirflowState* fms, AfMat* mat)
{
    fms->nSolveAf++;
    if (!af_nodes_sound(fms)) return 0;
    bool timing = fms->afLogSolve || fms->nafnd > 1000;
    double t0 = timing ? platformCpuSeconds() : 0.0;
    bool logIter = fms->afLogSolve && fms->afLogIter;

    if (FillAf(fms, mat)) return 0;
    int iter = 0, cgTotal = 0;
    double f;
    bool done = convergedWithSum(fms, mat, &f);
    double delta = -1.0;  // trust radius: none yet

    while (!done && iter <= mat->itmax) {
        double f0 = f;
        // Trials move the pressures only: every assembly forms the links' dP from them.
        for (int i = 0; i < fms->nafnd; i++) {
            AirNode* node = fms->nodeArr[i];
            mat->b[node->eqn] = -node->resid;
            node->P0 = node->P;
        }
        int cg = solve_slae(fms, mat);
        cgTotal += cg;
        iter++;
        double h = 0.0;
        for (int i = 1; i <= fms->nafnd; i++) h += mat->x[i] * mat->x[i];
        h = sqrt(h);

        double m = -1.0, c = 0.0;  // length and sum of squares of the previous trial
        double lambda = 1.0, u = f0;
        for (int trial = 0;; trial++) {
            if (delta <= 0.0 || delta >= h) {
                lambda = 1.0;
                delta = h;
            } else {
                lambda = delta / h;
            }
            for (int i = 0; i < fms->nafnd; i++) {
                AirNode* node = fms->nodeArr[i];
                node->P = node->P0 - lambda * mat->x[node->eqn];
            }
            if (FillAf(fms, mat)) return iter;
            if (logIter) logIterStr(fms, iter, lambda, trial == 0 ? cg : 0);
            if (convergedWithSum(fms, mat, &u)) {
                done = true;
                break;
            }
            if (trial + 1 >= TRIAL_MAX) break;

            bool enlarge = false;
            if (m > 0.0 && lambda > m) {
                // This trial enlarged an acceptable one: go back to it unless it did better.
                if (u >= c) {
                    delta = m * h;
                    m = 2.0;
                    continue;
                }
                enlarge = true;
            } else if (u <= (1.0 - 2e-4 * lambda) * f0) {
                if (m > lambda) break;
                enlarge = true;
            } else {
                if (lambda <= 1e-6) break;
                // Shrink the step by a quadratic, then cubic, model of the decrease.
                double w = 2.0 * lambda * f0 + (u - f0);
                double s;
                if (m <= 0.0) {
                    double q = lambda * f0 / w;
                    s = q < 0.1 ? 0.1 : fmin(0.5, q);
                } else {
                    double D = (2.0 * m * f0 + (c - f0)) / (m * m);
                    double W = w / (lambda * lambda);
                    double a = (D - W) / (m - lambda);
                    double bq = (W * m - D * lambda) / (m - lambda);
                    double disc = 6.0 * a * f0 + bq * bq;
                    double lstar = a == 0.0 ? f0 / bq : disc < 0.0 ? 0.0 : (sqrt(disc) - bq) / (3.0 * a);
                    s = lstar < 0.1 * lambda ? 0.1 : lstar > 0.5 * lambda ? 0.5 : lstar / lambda;
                }
                if (!std::isfinite(s)) s = 0.1;
                delta *= s;
                m = lambda;
                c = u;
                continue;
            }
            if (enlarge) {
                double t = 1.0 - lambda;
                if (lambda <= 0.7 && 0.1 * (f0 - u) >= fabs(t * t * f0 - u)) {
                    m = lambda;
                    c = u;
                    delta *= 2.0;
                    continue;
                }
            }
            break;
        }
        if (done) break;

        // Accept the trial; adapt the radius to how well the quadratic model held.
        double t = 1.0 - lambda;
        if (u <= (0.75 * t * t + 0.25) * f0)
            delta *= 2.0;
        else if (u > (0.1 * t * t + 0.9) * f0)
            delta *= 0.5;
        f = u;
    }
    if (!done) af_fail_report(fms, mat);
    endSolution(fms, "SolveAfSTR", iter, cgTotal, timing, t0);
    return iter;
}

// --- simple under-relaxation ------------------------------------------------------------

int SolveAfsur(AirflowState* fms, AfMat* mat)
{
    fms->nSolveAf++;
    if (!af_nodes_sound(fms)) return 0;
    bool timing = fms->afLogSolve || fms->nafnd > 1000;
    double t0 = timing ? platformCpuSeconds() : 0.0;
    if (mat->itmax < 0) {
        af_fail_report(fms, mat);
        return 0;
    }
    bool logIter = fms->afLogSolve && fms->afLogIter;
    int iter = 0, cgTotal = 0;
    double rho = 0.0, rhoPrev = 0.0;
    for (;;) {
        if (FillAf(fms, mat)) return iter;
        double S = 0.0, E = 0.0;
        for (int i = 0; i < fms->nafnd; i++) {
            const AirNode* node = fms->nodeArr[i];
            if (node->flags & NF_VARP) {
                S += node->sumF;
                E += fabs(node->resid);
            }
        }
        if (S > 0.0) rho = E / S;
        if (E < DIAG_MIN || af_converged(fms, mat)) break;
        // The last correction has been assembled: the flows stand with the pressures.
        if (iter > mat->itmax) {
            af_fail_report(fms, mat);
            break;
        }
        setRhs(fms, mat);
        int cg = solve_slae(fms, mat);
        cgTotal += cg;
        iter++;
        if (logIter) logIterSur(fms, iter, cg);
        if (rho > 0.3 * rhoPrev)
            for (int i = 1; i <= mat->neq; i++) mat->x[i] *= mat->relax;
        // The next assembly forms the links' dP from the new pressures.
        for (int i = 0; i < fms->nafnd; i++) fms->nodeArr[i]->P -= mat->x[fms->nodeArr[i]->eqn];
        rhoPrev = rho;
    }
    endSolution(fms, "SolveAfSUR", iter, cgTotal, timing, t0);
    return iter;
}

int SolveAfnvn(AirflowState* fms, AfMat* mat)
{
    if (!af_nodes_sound(fms)) return 0;
    FillAf(fms, mat);
    return 0;
}

int solveAirflow(AirflowState* fms, AfMat* mat)
{
    switch (mat->method) {
    case 1: return SolveAfstr(fms, mat);
    case 0: return SolveAfsur(fms, mat);
    default: return SolveAfnvn(fms, mat);
    }
}

// --- linear first estimate --------------------------------------------------------------

// Linear law F = C dP + X of a link for the first estimate, as its element's kind gives it.
static void linearLaw(AirflowState* fms, AirLink* link, double* C, double* X)
{
    *C = *X = 0.0;
    AfeLinear linear = afe_kind_of(link->elem).linear;
    if (linear)
        linear(fms, link, C, X);
    else
        errorf(fms, FATAL, __FILE__, __LINE__, "Invalid AFE type: %d; call Orvo",
               link->elem ? link->elem->type : -1);
}

int init_Af(AirflowState* fms, AfMat* mat)
{
    fms->nFillAf++;
    if (!af_nodes_sound(fms)) return 1;
    double* sa = mat->sa;
    double* b = mat->b;
    for (int k = 1; k <= mat->nsa; k++) sa[k] = 0.0;
    for (int i = 1; i <= mat->neq; i++) b[i] = 0.0;
    for (AirNode* node = fms->nodeList; node; node = node->next) {
        if (node->flags & NF_VARP) {
            b[node->eqn] = node->src;
        } else {
            sa[node->eqn] = 1.0;
            b[node->eqn] = node->P;
        }
    }
    for (AirLink* link = fms->linkList; link; link = link->next) {
        double C, X;
        linearLaw(fms, link, &C, &X);
        AirNode* N = link->nodeN;
        AirNode* M = link->nodeM;
        bool nVar = N->flags & NF_VARP, mVar = M->flags & NF_VARP;
        double g = C * (windOf(link) + link->dPs) + X;
        if (nVar) {
            b[N->eqn] -= g;
            sa[N->eqn] += C;
            if (mVar && !(link->flags & LF_NOOFFD) && link->offd > 0) sa[link->offd] -= C;
        } else if (mVar) {
            b[M->eqn] += C * N->P;
        }
        if (mVar) {
            b[M->eqn] += g;
            sa[M->eqn] += C;
        } else if (nVar) {
            b[N->eqn] += C * M->P;
        }
    }
    for (AirNode* node = fms->nodeList; node; node = node->next)
        if ((node->flags & NF_VARP) && fabs(sa[node->eqn]) < DIAG_MIN) {
            sa[node->eqn] = 1.0;
            b[node->eqn] = node->P;
        }
    if (!startsAirflowLinear(fms) || mat->method < 0) return 0;

    // The present pressures are the conjugate-gradient start.
    for (AirNode* node = fms->nodeList; node; node = node->next) mat->x[node->eqn] = node->P;
    solve_slae(fms, mat);
    for (AirNode* node = fms->nodeList; node; node = node->next)
        if (node->flags & NF_VARP) node->P = mat->x[node->eqn];
    for (AirLink* link = fms->linkList; link; link = link->next)
        link->dP = mat->x[link->nodeN->eqn] - mat->x[link->nodeM->eqn] + link->dPs + windOf(link);
    // Newton corrections start from none, not from these pressures.
    for (int i = 1; i <= mat->neq; i++) mat->x[i] = 0.0;
    return 0;
}
