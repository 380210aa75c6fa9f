// The transient loop: the clock advances by the time step from the start to the end of the
// period; each step brings in the boundary data, solves the airflows with the density
// iteration, writes the step's results and keeps the run's extremes.
#include "engine/simloop.h"

#include <cmath>

#include "airflow/af_start.h"
#include "airflow/afsolve.h"
#include "airflow/follow.h"
#include "airflow/pressures.h"
#include "boundary/weather.h"
#include "cfd/cpl.h"
#include "controls/ctrl.h"
#include "cosim/bridge.h"
#include "engine/boundary_files.h"
#include "engine/progress.h"
#include "engine/run.h"
#include "engine/signals.h"
#include "engine/siminit.h"
#include "network/airnet.h"
#include "project/run_modes.h"
#include "results/envelope_mass.h"
#include "results/results_files.h"
#include "results/results_step.h"
#include "results/simfile.h"
#include "results/summary_files.h"
#include "support/console.h"
#include "support/error.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/timeconv.h"
#include "transport/cse.h"
#include "transport/filter.h"
#include "transport/mfsystem.h"
#include "transport/sts.h"

enum { DAY = 86400, PAUSE_KEY = 112 };

// --- console pause ---------------------------------------------------------------------------

int simInterrupt_checkInterrupt(FlowmirState* fms)
{
    if (fms->guiMode) return 0;
    if (getkey_nowait() != PAUSE_KEY) return 0;
    progress_break(fms);
    double pausedAt = progress_clock();
    // The questions read whole lines: a y or n alone waits for Enter. A run from the command
    // line has no convergence to assume, so a yes to the first question only goes on.
    fputs("Paused: answer each question with y or n and Enter (the time paused is not counted in elapsed and "
          "left).\nA yes to assuming convergence goes on with the run unchanged; a no asks whether to quit.\n",
          stderr);
    int answer = noyes_console(fms, "Assume convergence at end of current day") ? 1
                 : noyes_console(fms, "Quit the simulation now")                 ? 2
                                                                                 : 0;
    progress_paused(fms, progress_clock() - pausedAt);
    return answer;
}

void simInterrupt_writeInstructions(FlowmirState* fms)
{
    if (fms->guiMode) return;
    while (getkey_nowait()) {
    }
    // On a terminal the key that pauses is named as it is: a plain p.
    if (!fms->quiet)
        fputs(fms->progress.onTerminal && platformStdinIsTerminal() ? "\nPress p to pause or stop transient simulation.\n\n"
                                       : "\nPress <alt>P to pause or stop transient simulation.\n\n",
              stderr);
    if (fms->pauseAtStart) {
        fprintf(stderr, "Press any key to start transient simulation now. (then Enter)");
        fflush(stderr);
        double waitedFrom = progress_clock();
        getkey_wait(fms);
        progress_paused(fms, progress_clock() - waitedFrom);
        fprintf(stderr, "\n");
    }
    fflush(stderr);
}

// --- results at fixed points -----------------------------------------------------------------

// Every link's and node's daily maxima become its current values.
static void maximaFromCurrent(FlowmirState* fms)
{
    for (AirLink* l = fms->linkList; l; l = l->next) {
        l->dPmax = (float)fabs(l->dP);
        l->Fmax = (float)fmax(fabs(l->Flow[0]), fabs(l->Flow[1]));
    }
    for (AirNode* n = fms->nodeList; n; n = n->next) n->Pgmax = n->Pgmin = n->Pgage;
}

void steadyResults(FlowmirState* fms)
{
    writeResults_listing(fms, fms->stepEndTime, LISTING_SRF);
    maximaFromCurrent(fms);
    noteMaxAirNodeConcs(fms);  // a steady day's maxima are its one state
    writeSim_daySummary(fms);
    summaries_steady(fms);
}

// --- the clock -------------------------------------------------------------------------------

// The run's weather file: its stream, or its calendar once a "*" has ended the stream early (the
// file is then still the run's, its values held, and is read again from its start at a new year).
static bool weatherOpen(FlowmirState* fms)
{
    return fms->bnd.wthFile != nullptr || fms->bnd.dyt != nullptr;
}

void rolloverNewSimDate(FlowmirState* fms, int write)
{
    if (write) writeSummaries_dayEnd(fms);
    fms->stepStartTime = fms->stepEndTime = 0;
    if (fms->dayofy > 364) {
        fms->dayofy = 1;
        boundaryFiles_restart(fms, 1, fms->endDate);
    } else {
        fms->dayofy++;
    }
    fms->dayType = weatherOpen(fms) ? WTH_get_day_type(fms, fms->dayofy) : fms->dayType % 7 + 1;
    if (write) {
        writeResults_listing(fms, 0, LISTING_STS);
        writeSim_daySummary_init(fms);
    }
}

// Brings one boundary file to the step: first to its start, warning when the file has an
// entry inside the step, then to its end.
static void boundaryStep(FlowmirState* fms, const BoundaryFile& f)
{
    int ahead = f.get(fms, fms->dayofy, fms->stepStartTime, 1);
    if (ahead > 0 && ahead < fms->time_step) {
        char date[16], time[16];
        datxstr(fms, fms->dayofy, date);
        timestr(fms, fms->stepEndTime, time);
        error(fms, WARNING, __FILE__, __LINE__, "Timestep ending ", date, ", ", time, " spans multiple entries in ",
              f.name, " file", "");
    }
    f.get(fms, fms->dayofy, fms->stepEndTime, 0);
}

// The density iteration, written once for the step and the variable-step segments.
void densityIteration(FlowmirState* fms, DensityPass pass, void* ctx)
{
    int itmax = fms->densItmax < 2 ? 2 : fms->densItmax;
    for (int it = 1;; it++) {
        fms->stepIters++;
        bool settled = pass(fms, it, ctx);
        // Zones that follow the air take their temperatures from this pass's flows: the
        // densities stand once those temperatures no longer move.
        if (fms->nfollow > 0 && isTransientAirflow(fms) && !followAir_update(fms)) settled = false;
        if (settled) return;
        if (it >= itmax) {
            error(fms, ERROR, __FILE__, __LINE__, "Too many density iterations", "");
            return;
        }
    }
}

// A step's pass: airflows (transient airflow) and the non-trace species; the densities have
// settled when they need not agree (tsdens off) or do, never on the first pass that solved
// non-trace species.
struct StepPass {
    MfSystem* mfn;  // the non-trace system, or none
    int newStep;
};

static bool stepPass(FlowmirState* fms, int it, void* ctx)
{
    const StepPass* p = (const StepPass*)ctx;
    if (isTransientAirflow(fms)) {
        calc_sP(fms);
        if (p->newStep && it == 1) af_start_step(fms);
        solveAirflow(fms, fms->afMat);
    }
    if (p->mfn) solve_Mfn(fms, p->mfn, p->newStep && it == 1);
    return !fms->tsdens ||
           (!(p->mfn && it == 1) && (!isTransientAirflow(fms) || airNodeDensitiesHaveConverged(fms)));
}

// Before a host's first step there is no step to solve again: a re-solve then finds the
// starting airflows from the host's inputs as the steady initialisation does, and leaves the
// initial mass fractions as they are.
static void resolveStart(FlowmirState* fms)
{
    setSchedulesAndControls(fms, fms->stepEndTime, 0);
    sim_init_resolve(fms);
    forEachNode(fms, [](AirNode* n) {
        n->M0 = n->M;
        n->P0 = n->P;
    });
}

static void stepWork(FlowmirState* fms, int write)
{
    // A host's re-solve of the same step keeps the step's starting state: storage and transport
    // advance once per step.
    int newStep = !fms->cosim || fms->advance;
    if (newStep) {
        forEachNode(fms, [](AirNode* n) {
            n->M0 = n->M;
            n->P0 = n->P;
        });
        copyMassFractions(fms);
    }
    for (const BoundaryFile& f : BOUNDARY_FILES)
        if (f.isOpen(fms)) boundaryStep(fms, f);
    if (fms->listLevel) logFlush(fms);
    setSchedulesAndControls(fms, fms->stepEndTime, write);
    calc_wP(fms);
    if (usesShortTimeSteps(fms)) {
        // the short-time-step method solves the step's airflow itself
        solve_STS(fms);
        findPgage(fms);
        if (fms->cosim) return;
        sts_step_results(fms);
        return;
    }
    // The non-trace sources enter the first airflow solution of the step as mass sources.
    if (fms->mfn && fms->mfn->nonTrace) findPolMassRates_cse_implicit(fms, fms->mfn);
    // A coupled CFD zone: the step's airflows and the CFD in turn until their flows agree, then
    // its concentrations likewise.
    for (int first = 1;; first = 0) {
        StepPass pass = {fms->mfn && fms->mfn->nonTrace ? fms->mfn : nullptr, newStep && first};
        densityIteration(fms, stepPass, &pass);
        findPgage(fms);
        if (!(fms->cpl && isTransientAirflow(fms) && cplloop(fms))) break;
    }
    if (fms->mft) {
        if (fms->cpl) decpl(fms, 9);
        for (int first = 1;; first = 0) {
            int again = fms->cpl ? comctm(fms) : 0;
            solve_Mft(fms, fms->mft, newStep && first);
            if (!again) break;
        }
    }
    if (fms->cosim) return;
    process_mf_results(fms);
}

int sim_loop_start(FlowmirState* fms, int write)
{
    fms->interrupt = simInterrupt_checkInterrupt(fms);
    while (fms->interrupt != 2) {
        signals_check(fms);
        // No step is counted and no maximum noted: the starting state stays the run's first.
        if (fms->cosim && !fms->advance && fms->stepStartTime == fms->stepEndTime) {
            resolveStart(fms);
            return 0;
        }
        if (!fms->cosim || fms->advance) {
            fms->stepStartTime = fms->stepEndTime;
            if (fms->stepStartTime >= DAY) {
                rolloverNewSimDate(fms, write);
                fms->dayCount++;
            }
            fms->stepEndTime = fms->stepStartTime + fms->time_step;
            if (fms->echo > 1)
                LOG(fms, "Increment time: fms->stepStartTime: %d, fms->stepEndTime: %d\n", fms->stepStartTime,
                    fms->stepEndTime);
        }
        fms->stepCount++;
        char date[16], time[16], line[128];
        datestr(fms, fms->dayofy, date);
        timestr(fms, fms->stepEndTime, time);
        snprintf(line, sizeof line, " DATE: %s   time: %s   day: %3d   step: %d\n", date, time, fms->dayCount,
                 fms->stepCount);
        if (fms->listLevel > 1) LOG(fms, "%s", line);
        if (fms->progress.onTerminal)
            progress_step(fms);
        else if (fms->screenStep > 0 && fms->stepEndTime % fms->screenStep == 0) {
            if (fms->guiMode)
                DlgStat(fms, fms->dlgWindow, fms->dayofy, fms->stepEndTime, fms->dayCount, fms->stepCount);
            else if (!fms->quiet) {
                fputs(line, stderr);
                fflush(stderr);
            }
        }
        stepWork(fms, write);
        if (write) writeResults_stepEnd(fms, fms->stepEndTime);
        noteMaxAirNodeConcs(fms);
        // After the step's records: they keep the inputs the step was solved with.
        if (fms->bridge.state == 2) bridge_CheckForMessages(fms);
        if (fms->cosim) return 0;
        if (fms->dayofy == fms->endDate && fms->stepEndTime >= fms->endTime) break;
        fms->interrupt = simInterrupt_checkInterrupt(fms);
        if (fms->interrupt == 1) fms->assumeConverged = 1;
    }
    progress_break(fms);
    sim_loop_done(fms, write);
    if (fms->interrupt == 2) finish(fms, 1);
    return 0;
}

int sim_loop_done(FlowmirState* fms, int write)
{
    fms->stepStartTime = fms->stepEndTime;
    if (write) writeSummaries_simEnd(fms);
    return 0;
}

// Neither of the two steps divides the other.
static bool incommensurate(int step, int start)
{
    if (step <= 0) return true;
    return start % step != 0 && step % start != 0;
}

int sim_loop_init(FlowmirState* fms, int write)
{
    fms->dayCount = 1;
    writeSim_daySummary_init(fms);
    if (fms->stepStartTime != 0) {
        if (incommensurate(fms->listStep, fms->stepStartTime))
            error(fms, FATAL, __FILE__, __LINE__, "Start time must be a multiple of the listing time step", "");
        if (incommensurate(fms->screenStep, fms->stepStartTime))
            error(fms, WARNING, __FILE__, __LINE__, "Start time should be a multiple of the display time step", "");
    }
    if (write) {
        writeResults_listing(fms, fms->stepStartTime, LISTING_ALL);
    }
    if (fms->bridge.state == 2) bridge_CheckForMessages(fms);
    progress_begin(fms);
    simInterrupt_writeInstructions(fms);
    if (fms->cosim) return 0;
    return sim_loop_start(fms, write);
}
