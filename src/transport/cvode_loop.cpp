// The transient run with the variable-step integrator: set-up of CVODE over the combined
// system, the segments from the start to the end of the period with the day change at
// midnight, and the release of everything at the end.
#include <cvode/cvode.h>
#include <nvector/nvector_serial.h>

#include <cstring>

#include "controls/ctrl.h"
#include "engine/progress.h"
#include "engine/run.h"
#include "engine/signals.h"
#include "engine/simloop.h"
#include "network/airnet.h"
#include "project/run_modes.h"
#include "results/results_files.h"
#include "results/simfile.h"
#include "results/sqlite_out.h"
#include "results/srf_file.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"
#include "transport/cvode_impl.h"
#include "transport/mfsystem.h"

// One day in seconds; the loop rolls the date over once the step end passes DAY - 1, and segment
// ends are capped at DAY.
enum { DAY = 86400 };

// Neither of the two steps divides the other.
static bool incommensurate(int step, int start)
{
    // A non-positive listing step counts as incommensurate, so any nonzero start is reported. The
    // caller passes only a nonzero start, so both remainders are defined. Example: step 3600 with
    // start 5400 gives 1800 and 3600, both nonzero, so it is reported; start 1200 passes because
    // 3600 % 1200 is 0.
    if (step <= 0) return true;
    return start % step != 0 && step % start != 0;
}

static bool needsListTimes(TransportState* fms)
{
    // When true, cvode_segmentEnd also stops segments at listing times, so the controls and the
    // step and summary outputs see exact listing instants.
    return haveCtrlNode_usesListTime(fms) || fms->achStepOut || fms->achSumOut || fms->ageStepOut ||
           fms->ageSumOut || fms->expStepOut || fms->expSumOut;
}

// The equations whose values are given: every species of a node whose concentrations are not
// solved.
static void markFixed(TransportState* fms, MfSystem* sys, unsigned char* fixedEq)
{
    // Every equation is cleared first, then each node without NF_MASSFRAC marks its equations for
    // species first..end-1. fmcv_jac empties those rows and lsSolve zeroes their corrections.
    for (int i = 1; i <= sys->neq; i++) fixedEq[i] = 0;
    for (AirNode* n = fms->nodeList; n; n = n->next)
        if (!(n->flags & NF_MASSFRAC))
            for (int j = sys->first; j < sys->end; j++) fixedEq[n->mfEqn[j]] = 1;
}

void cvode_restart(CvodeRun* run, double t)
{
    // The time is kept even without an integrator. CVodeReInit restarts from the current y at t
    // and drops the step history, so the next step starts again at low order.
    run->t = t;
    if (!run->mem) return;
    if (CVodeReInit(run->mem, t, run->y) != CV_SUCCESS)
        error(run->fms, FATAL, __FILE__, __LINE__, "Failed to set problem", "");
}

static void createIntegrator(CvodeRun* run)
{
    TransportState* fms = run->fms;
    MfSystem* sys = run->sys;
    int neq = sys->neq;
    // The context comes first because both vectors and the CVODE memory are created in it, and it
    // is freed last in releaseIntegrator.
    if (SUNContext_Create(nullptr, &run->ctx) != 0)
        error(fms, FATAL, __FILE__, __LINE__, "Failed to get a cvodeMem", "");
    fms->mfConcsChanged = 0;  // the state is taken from the nodes here
    // N_VMake_Serial wraps qCur in place, so the state CVODE advances is this array. Passing qCur
    // - 1 lets equation numbers 1..neq land at 0..neq-1; equation 1 goes to qCur[0].
    run->qCur = alc_vt<double>(fms, 0, neq - 1, "qCur");
    getNodeSpeciesMasses(fms, run->qCur - 1, sys->bls, sys->dvr, sys->first, sys->end);
    run->y = N_VMake_Serial(neq, run->qCur, run->ctx);
    run->dkyData = alc_vt<double>(fms, 0, neq - 1, "fmcv-dky");
    run->dky = N_VMake_Serial(neq, run->dkyData, run->ctx);
    if (!run->y || !run->dky) error(fms, FATAL, __FILE__, __LINE__, "Failed to wrap vector", "");
    // The right-hand side, Jacobian and solve all reach the data through N_VGetArrayPointer and
    // shift it by one, so a vector without these operations cannot be used.
    if (!run->y->ops->nvgetarraypointer || !run->y->ops->nvsetarraypointer)
        error(fms, FATAL, __FILE__, __LINE__, "A required vector operation is not implemented.", "");

    // Indexed 1..neq like the equation numbers, matching the loops in fmcv_jac and lsSolve.
    run->fixedEq = alc_vt<unsigned char>(fms, 1, neq, "fmcv-fixed");
    markFixed(fms, sys, run->fixedEq);
    FmcvJacIntfc* intfc = &run->intfc;
    // K goes in as the coefficients J that fmcv_jac scales, A holds the matrix values CVODE works
    // in, and b serves as x, the buffer lsSolve zeroes and solves into.
    fmcv_jacIntfc_configure(fms, intfc, neq, sys->nvar, sys->nnz, sys->ija, sys->K, sys->A, &sys->solver, sys->b);
    intfc->ctx = run->ctx;
    intfc->fixedEq = run->fixedEq;
    // Must be set before pushToCvode, which hands jacFcn to CVodeSetJacFn.
    fmcv_jacIntfc_setJacFcn(intfc, fmcv_jac);

    // Any nonzero method is Adams-Moulton, as the run's log line names it.
    run->mem = CVodeCreate(usesAdamsMoulton(fms) ? CV_ADAMS : CV_BDF, run->ctx);
    if (!run->mem) error(fms, FATAL, __FILE__, __LINE__, "Failed to get a cvodeMem", "");
    // From here on CVODE's own messages reach the log.
    CVodeSetErrHandlerFn(run->mem, fmcv_errHandler, fms);
    run->t = fms->stepStartTime;
    // The user data is the interface, which fmcv_rhs and fmcv_jac cast back to reach the state and
    // the pattern.
    if (CVodeInit(run->mem, fmcv_rhs, run->t, run->y) != CV_SUCCESS ||
        CVodeSetUserData(run->mem, intfc) != CV_SUCCESS)
        error(fms, FATAL, __FILE__, __LINE__, "Failed to set problem", "");
    if (CVodeSStolerances(run->mem, fms->cvrtol, fms->cvatol) != CV_SUCCESS)
        error(fms, FATAL, __FILE__, __LINE__, "Failed to set tol", "");
    // The linear solver is attached only after CVodeInit, as CVODE requires.
    if (fmcv_jacIntfc_pushToCvode(fms, run->mem, intfc) != 0)
        error(fms, FATAL, __FILE__, __LINE__, "Failed to attach solver", "");
}

static void releaseIntegrator(CvodeRun* run)
{
    TransportState* fms = run->fms;
    // CVODE memory is freed before the solver and matrix it refers to, the vectors before the
    // arrays they wrap, and the context last. Every pointer is checked, so a run without species
    // frees only what it made.
    if (run->mem) CVodeFree(&run->mem);
    fmcv_jacIntfc_free(&run->intfc);
    if (run->y) N_VDestroy_Serial(run->y);
    if (run->dky) N_VDestroy_Serial(run->dky);
    run->y = run->dky = nullptr;
    // The arrays exist only when a system was set up; their bounds repeat those of the
    // allocations.
    if (run->sys) {
        int neq = run->sys->neq;
        fre_vt(fms, run->qCur, 0, neq - 1);
        fre_vt(fms, run->dkyData, 0, neq - 1);
        fre_vt(fms, run->fixedEq, 1, neq);
    }
    if (run->ctx) SUNContext_Free(&run->ctx);
}

static void writeInitialResults(TransportState* fms)
{
    writeResults_listing(up(fms), fms->stepStartTime, LISTING_SRF);
}

static bool periodOver(const TransportState* fms)
{
    // Earlier days always run on to midnight; only on the end date does the end time stop the
    // loop.
    return fms->dayofy == fms->endDate && fms->stepEndTime >= fms->endTime;
}

int sim_loop_cvode(TransportState* fms, int writeResults)
{
    CvodeRun run;
    // Zeroing leaves every pointer null, which is how releaseIntegrator and the segment code tell
    // that no integrator was made.
    memset(&run, 0, sizeof run);
    run.fms = fms;
    run.writeResults = writeResults;
    run.needListTimes = needsListTimes(fms);

    if (cvodeIsExcluded(fms)) error(fms, FATAL, __FILE__, __LINE__, "Please try another transport solver", "");
    if (fms->stepStartTime != 0 && incommensurate(fms->listStep, fms->stepStartTime))
        error(fms, ERROR, __FILE__, __LINE__, "Start time should be a multiple of the listing time step", "");

    fms->dayCount = 1;
    writeSim_daySummary_init(up(fms));
    // With no species there is no integrator: run.mem stays null and segments only advance the
    // clock, airflows and listings.
    run.sys = fms->nctm > 0 ? fms->mfn : nullptr;
    if (run.sys) {
        cvodeCheckStorage(fms, run.sys);
        createIntegrator(&run);
    } else {
        run.t = fms->stepStartTime;
    }

    if (writeResults) writeInitialResults(fms);
    // Logged whenever positive, but applied only to an existing integrator.
    if (fms->cvmaxstep > 0.0f) {
        errorf(fms, NOTE, __FILE__, __LINE__, "CVODE max step [s] = %6g", (double)fms->cvmaxstep);
        if (run.mem && CVodeSetMaxStep(run.mem, fms->cvmaxstep) != CV_SUCCESS)
            error(fms, FATAL, __FILE__, __LINE__, "Can't set max step", "");
    }
    progress_begin(up(fms));
    simInterrupt_writeInstructions(up(fms));

    // The first listing and screen times fall one step after the start.
    run.listAt = fms->stepStartTime + fms->listStep;
    run.screenAt = fms->stepStartTime + fms->screenStep;
    fms->interrupt = 0;
    while (!periodOver(fms)) {
        signals_check(up(fms));
        fms->interrupt = simInterrupt_checkInterrupt(up(fms));
        // A value of 2 leaves the loop at once; after the release, finish is called with 1.
        if (fms->interrupt == 2) break;
        // A step ending at 86400 or later starts a new date: listings and screen output restart
        // one step after midnight and the integrator restarts at t = 0 from its current state.
        if (fms->stepEndTime > DAY - 1) {
            rolloverNewSimDate(up(fms), writeResults);
            fms->dayCount++;
            run.listAt = fms->listStep;
            run.screenAt = fms->screenStep;
            cvode_restart(&run, 0.0);
        }
        // T never passes midnight, the end time on the end date, the next boundary record or
        // schedule point, or, when needed, the next listing time.
        int T = cvode_segmentEnd(&run);
        cvode_segment(&run, T);
        // Boundary values change at segment ends: the next segment starts a fresh integration.
        cvode_restart(&run, T);
    }

    progress_break(up(fms));
    sim_loop_done(up(fms), writeResults);
    releaseIntegrator(&run);
    if (fms->interrupt == 2) finish(up(fms), 1);
    return 0;
}
