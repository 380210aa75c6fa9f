// The CFD solver's entry: read the case, run the steady solution or one implicit step of the
// flow, then the contaminants, and write the reports. Between calls the fields stay in the
// arrays, so each call continues from the last solution.
#include <cmath>
#include <cstring>

#include "cfd/cfd_solve.h"
#include "project/run_modes.h"
#include "support/error.h"
#include "support/log.h"

static void residualLine(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    cfd_say(fms, " I=%ld, Continuity=%-6.1le, U=%-2.1le, V=%-2.1le, W=%-2.1le, Energy=%-2.1le, Continuity_A=%-6.1le\n",
            (long)r->iter, r->rc / (r->rcRef + 1e-10), r->res[0] / (r->resRef[0] + 1e-10),
            r->res[1] / (r->resRef[1] + 1e-10), r->res[2] / (r->resRef[2] + 1e-10),
            r->res[3] / (r->resRef[3] + 1e-10), r->rc);
}

static double cpuNow()
{
    timespec t;
    clock_gettime(CLOCK_PROCESS_CPUTIME_ID, &t);
    return t.tv_sec + 1e-9 * t.tv_nsec;
}

// Adds the processor time since *mark to slot k when the caller measures.
static void lap(CfdRun* r, int k, double* mark)
{
    if (!r->timing) return;
    double now = cpuNow();
    r->cpu[k] += now - *mark;
    *mark = now;
}

// One outer iteration: momentum, pressure correction, energy, viscosity.
static void outerIteration(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    double mark = r->timing ? cpuNow() : 0.0;
    r->iter++;
    cfd_openings(fms, r->iter);
    cfd_wall_values(fms);
    int n[3] = {r->ni, r->nj, r->nk};
    for (int d = 0; d < 3; d++) {
        r->res[d] = r->resRef[d] = 0.0;
        if (n[d] > 1) cfd_momentum(fms, d, &r->res[d], &r->resRef[d]);
        lap(r, d, &mark);
    }
    cfd_pressure_correction(fms);
    lap(r, 3, &mark);
    r->res[3] = r->resRef[3] = 0.0;
    if (r->energy) {
        cfd_wall_values(fms);
        cfd_energy(fms, &r->res[3], &r->resRef[3]);
    }
    lap(r, 4, &mark);
    cfd_viscosity(fms);
    lap(r, 5, &mark);
}

// The convergence ratio. A still field without any imbalance has no reference; it has
// converged once its temperatures have settled too.
static double ratio(const CfdRun* r)
{
    if (r->rcRef > 0.0) return r->rc / r->rcRef;
    bool settled = r->rc == 0.0 && r->res[3] / (r->resRef[3] + 1e-10) <= r->tol;
    return settled ? 0.0 : 1e10;
}

// The iteration limit came first: the last iterate is used, and the residuals are named. On a
// coupling pass every pass pays for it: the line sweeps' pressure correction is what slows a
// large grid, and the multigrid is the remedy.
static void notConverged(CfdState* fms, const char* what)
{
    CfdRun* r = fms->cfdRun;
    const char* hint = r->coupled && !fms->cfdMultigrid
                           ? "; on a coupling pass: the multigrid switch of run-control line 33 (its 7th value, 1) "
                             "solves the pressure correction in fewer iterations on large grids"
                           : "";
    errorf(fms, WARNING, __FILE__, __LINE__,
           "CFD airflow %sdid not converge in %d iterations: continuity %.3le, U %.3le, V %.3le, W %.3le, energy %.3le%s",
           what, r->iter, ratio(r), r->res[0] / (r->resRef[0] + 1e-10), r->res[1] / (r->resRef[1] + 1e-10),
           r->res[2] / (r->resRef[2] + 1e-10), r->res[3] / (r->resRef[3] + 1e-10), hint);
}

// One line per flow solution: its iterations, final residuals and the air through the openings.
static void flowSummary(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    double in = 0.0, out = 0.0;
    for (int n = 1; n <= r->nin + r->nout; n++) {
        double m = n <= r->nin ? r->in[n].mass : r->out[n - r->nin].mass;
        (m > 0.0 ? in : out) += fabs(m);
    }
    cfd_say(fms,
            "CFD airflow solution: %d iterations, residuals continuity %.3le, U %.3le, V %.3le, W %.3le, energy "
            "%.3le; air in %.6le kg/s, out %.6le kg/s (%+.3f %%)\n",
            r->iter, ratio(r), r->res[0] / (r->resRef[0] + 1e-10), r->res[1] / (r->resRef[1] + 1e-10),
            r->res[2] / (r->resRef[2] + 1e-10), r->res[3] / (r->resRef[3] + 1e-10), in, out,
            in > 0.0 ? 100.0 * (out - in) / in : 0.0);
}

static void steady(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    cfd_say(fms, "Start steady airflow calculation...\n");
    if (r->restartPass) {
        char path[RESFILE_PATH];
        cfd_path(r, ".var", path, sizeof path);
        if (!cfd_var_read(fms, path, 0)) error(fms, FATAL, __FILE__, __LINE__, "Unable to open restart file (var)", "");
        r->restartPass = 0;
        cfd_viscosity(fms);
        return;
    }
    r->iter = 0;
    memcpy(r->ftsNow, r->fts, sizeof r->ftsNow);
    for (int n = 1;; n++) {
        if (r->ftsMode != 0 && n == r->ftsSwitch) memcpy(r->ftsNow, r->fts2, sizeof r->ftsNow);
        if (r->ftsMode == 2 && n == 2 * r->ftsSwitch)
            for (int e = 0; e < 4; e++)
                r->ftsNow[e] *= 10.0;
        outerIteration(fms);
        if (r->printInterval > 0 && n % r->printInterval == 0) residualLine(fms);
        if (!(n < r->itmax && ratio(r) > r->tol)) break;
    }
    r->flowSolutions++;
    if (ratio(r) > r->tol) notConverged(fms, "");
}

static void unsteady(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    cfd_say(fms, "Start unsteady airflow calculation...\n");
    memcpy(r->ftsNow, r->fts, sizeof r->ftsNow);
    if (r->flowSolutions > 0 && r->dt > 0)
        for (int e = 0; e < 7; e++)
            r->ftsNow[e] = r->dt;
    cfd_say(fms, "CFD simulation time=%f\n", r->time);
    r->iter = 0;
    r->rc = 0.0;
    memset(r->res, 0, sizeof r->res);
    do
        outerIteration(fms);
    while (r->iter < r->itmax && ratio(r) > r->tol);
    r->flowSolutions++;
    residualLine(fms);
    if (ratio(r) > r->tol) notConverged(fms, "step ");
}

static void contaminants(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    if (r->nc == 0) error(fms, FATAL, __FILE__, __LINE__, "No contaminants defined", "");
    if (r->cfdSteady)
        cfd_say(fms, "Start steady contaminant simulation\n");
    else
        cfd_say(fms, "Start unsteady contaminant simulation at time %f\n", r->time);
    CfdIdx g = cfd_idx(r);
    CfdBox box = {{2, 2, 2}, {r->ni + 1, r->nj + 1, r->nk + 1}};
    double* prev = cfd_flat(r->STORE);
    double alpha = r->relax[7];
    double capped[CFD_MAXC + 1] = {}; // residual ratio of a solution that ended at the cap
    int capIter[CFD_MAXC + 1] = {};
    int iters[CFD_MAXC + 1] = {};
    double resid[CFD_MAXC + 1] = {}; // final residual over its reference
    for (int m = 1; m <= r->nc; m++) {
        cfd_say(fms, "Calculate NO. %d contaminant\n", m);
        double* C = cfd_flat(r->C[m]);
        double R = 0.0;
        int n = 0;
        cfd_wall_values(fms);
        do {
            n++;
            memcpy(prev, C, sizeof(double) * (size_t)g.points);
            cfd_ctm_assemble(fms, m);
            cfd_sweep(fms, C, box, 1);
            if (r->cfdSteady)
                for (long p = 0; p < g.points; p++)
                    C[p] = alpha * C[p] + (1.0 - alpha) * prev[p];
            cfd_wall_values(fms);
            R = cfd_ctm_residual(fms, m);
            if (r->ctmSolutions == 0 && n <= 5 && R > r->ctmRef[m]) r->ctmRef[m] = R;
            if (r->printInterval > 0 && n % r->printInterval == 0)
                cfd_say(fms, " I=%d, R=%lf, C=%-2.1le\n", n, R / (r->ctmRef[m] + 1e-10),
                        r->C[m][r->mon[0]][r->mon[1]][r->mon[2]]);
        } while (R > r->ctmRef[m] * r->ctmCnvg && n <= r->ctmItmax && (n <= 5 || r->ctmRef[m] > 1e-10));
        iters[m] = n;
        resid[m] = R / (r->ctmRef[m] + 1e-10);
        if (n > r->ctmItmax && R > r->ctmRef[m] * r->ctmCnvg && r->ctmRef[m] > 1e-10) {
            capped[m] = R / (r->ctmRef[m] + 1e-10);
            capIter[m] = n;
        }
    }
    cfd_centre_velocities(fms);
    cfd_opening_ctm(fms);
    cfd_ret_ctm(fms);
    r->ctmSolutions++;
    for (int m = 1; m <= r->nc; m++) {
        double in = r->ctmIn[m], out = r->ctmOut[m];
        cfd_say(fms,
                "CFD contaminant %d solution: %d iterations, residual %.3le of its reference; in %.4le kg/s, out "
                "%.4le kg/s (%+.3f %%)\n",
                m, iters[m], resid[m], in, out, in > 0.0 ? 100.0 * (out - in) / in : 0.0);
    }
    // The iteration limit came first: the last iterate is used; the residual and the room's
    // contaminant balance say how far it is from a solution.
    for (int m = 1; m <= r->nc; m++) {
        if (!capIter[m]) continue;
        double in = r->ctmIn[m], out = r->ctmOut[m];
        errorf(fms, WARNING, __FILE__, __LINE__,
               "CFD contaminant %d did not converge in %d iterations: residual %.3le of its reference "
               "(convergence factor %.3le); outflow %.4le kg/s is %.1f %% off the input %.4le kg/s",
               m, capIter[m], capped[m], r->ctmCnvg, out, in > 0.0 ? 100.0 * (out - in) / in : 0.0, in);
    }
}

int flow(CfdState* fms, int coupled)
{
    CfdRun* r = cfd_run(fms);
    bool first = r->calls == 0;
    if (first) r->clock0 = clock();
    input(fms, coupled);
    if (!r->laminar && r->turbModel == 1)
        error(fms, FATAL, __FILE__, __LINE__,
              "CFD turbulence model 1 (two-equation k-epsilon) is not available: use the zero-equation model", "");
    if (first) {
        cfd_init_fields(fms);
        if (fms->cfdMultigrid) cfd_mg_alloc(fms);
    }
    if (coupled) incfd(fms);
    r->time = fms->stepEndTime;
    if (first && r->restart && !r->restartPass) {
        char path[RESFILE_PATH];
        cfd_path(r, ".var", path, sizeof path);
        bool intoOld = !r->cfdSteady;
        // An unsteady start without the file starts from the initial fields.
        if (!cfd_var_read(fms, path, intoOld) && r->cfdSteady)
            error(fms, FATAL, __FILE__, __LINE__, "No CFD restart (var) file found", ": ", path, "");
        cfd_viscosity(fms);
    }
    if (r->runFlow) {
        if (r->cfdSteady)
            steady(fms);
        else
            unsteady(fms);
        cfd_centre_velocities(fms);
    }
    // The case was read again: the openings' results come from the fields.
    cfd_opening_results(fms);
    if (r->runFlow) flowSummary(fms);
    if (r->runCtm && r->nc > 0) contaminants(fms);
    if (r->runFlow && r->cfdSteady) cfd_dat_write(fms, r->time);
    // A steady contaminant solution on a kept flow field: its fields are the run's result too.
    if (!r->runFlow && r->runCtm && r->nc > 0 && r->cfdSteady) cfd_dat_ctm(fms, r->time);
    if (r->runFlow && r->ewc) makeewc(fms);
    cfd_ret_write(fms);
    if (coupled) outcfd(fms);
    r->solved++;
    cfd_say(fms, "EDDYS simulation completed\n");
    return 0;
}

void storeflow(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    CfdIdx g = cfd_idx(r);
    memcpy(cfd_flat(r->UOLD), cfd_flat(r->U), sizeof(double) * (size_t)g.points);
    memcpy(cfd_flat(r->VOLD), cfd_flat(r->V), sizeof(double) * (size_t)g.points);
    memcpy(cfd_flat(r->WOLD), cfd_flat(r->W), sizeof(double) * (size_t)g.points);
    memcpy(cfd_flat(r->TOLD), cfd_flat(r->T), sizeof(double) * (size_t)g.points);
    memcpy(cfd_flat(r->POLD), cfd_flat(r->P), sizeof(double) * (size_t)g.points);
    cfd_mon_flow(fms, (int)r->time);
    if (!r->cfdSteady && cfd_dat_due(fms, &r->datStep)) cfd_dat_write(fms, (int)r->time);
    if (!fms->cfdRestart && (r->cfdSteady || r->time >= r->tend)) cfd_var_write(fms);
}

void storectm(CfdState* fms)
{
    CfdRun* r = fms->cfdRun;
    CfdIdx g = cfd_idx(r);
    for (int m = 1; m <= r->nc; m++)
        memcpy(cfd_flat(r->COLD[m]), cfd_flat(r->C[m]), sizeof(double) * (size_t)g.points);
    cfd_mon_ctm(fms, (int)r->time);
    // A transient contaminant run adds zones of the contaminants alone, sharing the rest.
    if (!r->cfdSteady && isTransientNotCyclic(fms) && cfd_dat_due(fms, &r->ctmStep))
        cfd_dat_ctm(fms, (int)r->time);
}

double avePHI(CfdState* fms, double*** field, const CfdRange& q)
{
    CfdRun* r = fms->cfdRun;
    double sum = 0.0, vol = 0.0;
    for (int i = q.lo[0]; i <= q.hi[0]; i++)
        for (int j = q.lo[1]; j <= q.hi[1]; j++)
            for (int k = q.lo[2]; k <= q.hi[2]; k++) {
                sum += field[i][j][k] * r->VOL[i][j][k];
                vol += r->VOL[i][j][k];
            }
    return vol > 0.0 ? sum / vol : 0.0;
}

double cfd_fluid_mean(const CfdRun* r, double*** field)
{
    double sum = 0.0, vol = 0.0;
    for (int i = 2; i <= r->ni + 1; i++)
        for (int j = 2; j <= r->nj + 1; j++)
            for (int k = 2; k <= r->nk + 1; k++) {
                if (r->ICELL[i][j][k]) continue;
                sum += field[i][j][k] * r->VOL[i][j][k];
                vol += r->VOL[i][j][k];
            }
    return vol > 0.0 ? sum / vol : 0.0;
}

double avePHI(CfdState* fms, double*** field, const CfdRange* region)
{
    return avePHI(fms, field, *region);
}
