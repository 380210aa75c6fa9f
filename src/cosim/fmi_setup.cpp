// A run driven by a co-simulation host: the record, its set-up, one step per call, the end.
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "controls/ctrl_sig.h"
#include "controls/valfile.h"
#include "cosim/cosim.h"
#include "engine/boundary_files.h"
#include "engine/driver.h"
#include "engine/run.h"
#include "engine/simloop.h"
#include "flowmir/fmi.h"
#include "network/airnet.h"
#include "project/run_modes.h"
#include "results/envelope_mass.h"
#include "results/resfile.h"
#include "results/results_files.h"
#include "results/results_step.h"
#include "results/simfile.h"
#include "results/sqlite_out.h"
#include "results/srf_file.h"
#include "results/sts_files.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"
#include "support/timeconv.h"
#include "transport/sts.h"

enum { DAY = 86400 };

bool cosim_steppable(FlowmirState* fms)
{
    if (isCyclicRun(fms)) {
        error(fms, ERROR, __FILE__, __LINE__, "A cyclic contaminant simulation cannot be stepped by a host", "");
        return false;
    }
    if (simulatesContaminants(fms) && fms->nctm > 0 && usesVariableSteps(fms)) {
        error(fms, ERROR, __FILE__, __LINE__, "Variable-step transport integration cannot be stepped by a host",
              "");
        return false;
    }
    return true;
}

void cosim_projectDataReady(FlowmirState* fms)
{
    if (fms->prjDataReadyFcnP) {
        LOG(fms, "flowmir-lib => calling fms->prjDataReadyFcnP()\n");
        logFlush(fms);
        fms->prjDataReadyFcnP();
    } else {
        LOG(fms, "flowmir-lib => fms->prjDataReadyFcnP = NULL\n");
        logFlush(fms);
    }
}

extern "C" FlowmirState* fmiGetNimbalState(void)
{
    return flowmirNewState();
}

extern "C" void fmiSetErrorFunction(FlowmirState* fms, FmiErrorFcn fcn)
{
    if (!fms) return;
    fms->errorFcn = fcn;
}

extern "C" void fmiSetWindPressureMode(FlowmirState* fms, int mode)
{
    if (!fms) return;
    fms->_wPBridge = mode != 0;
    if (fms->echo > 0) LOG(fms, "fmiSetWindPressureMode(useWP %d), _wPBridge %d\n", mode, fms->_wPBridge);
}

extern "C" int fmiGetVersion(FlowmirState* fms, char* buffer)
{
    if (!buffer) return 1;
    static const char version[] = FLOWMIR_VERSION "-64bit";
    memcpy(buffer, version, sizeof version);
    if (fms && fms->echo > 0) LOG(fms, "fmiGetVersion(%s)\n", buffer);
    return 0;
}

extern "C" void fmiSetProjectDataReadyCallbackFunction(FlowmirState* fms, void (*callback)(void))
{
    if (!fms) return;
    fms->prjDataReadyFcnP = callback;
    if (fms->echo > 0) {
        fprintf(stderr, "fmiSetProjectDataReadyCallbackFunction()\n");
        fflush(stderr);
    }
}

extern "C" void fmiSetUseVolumeFlows(FlowmirState* fms)
{
    if (!fms) return;
    fms->useVolumeFlows = 1;
}

extern "C" int fmiSetupSimulation(FlowmirState* fms, const char* projectPath)
{
    if (!fms) return FMI_NO_STATE;
    // A second set-up of a record set up before is refused and leaves its run as it was:
    // still steppable, and ended (with all it holds) by fmiEndSimulation.
    if (fms->cosimReady || fms->setupCalls > 0) {
        error(fms, ERROR, __FILE__, __LINE__,
              "fmiSetupSimulation: this record was set up before; end it with fmiEndSimulation and set up the "
              "project with a new record from fmiGetNimbalState",
              "");
        return 2;
    }
    int rc = SetupSimulation(fms, projectPath, 1, "", nullptr);
    fms->cosimReady = rc == 0;
    if (rc == 0) cosim_snapshot_save(fms);
    return rc;
}

static bool shortTimeSteps(const FlowmirState* fms)
{
    return usesShortTimeSteps(fms) && simulatesContaminants(fms) && fms->nctm > 0;
}

static bool transient(const FlowmirState* fms)
{
    return isTransientAirflow(fms) || isTransientContaminants(fms);
}

// Before the first step the clock stands at the start with no step taken.
static bool atStart(const FlowmirState* fms)
{
    return fms->dayofy == fms->date0 && fms->stepEndTime == fms->time0 && fms->stepStartTime == fms->stepEndTime;
}

// The results the batch loop writes inside a step, for the step solved by the previous call
// (before the first step: the starting state).
static void writeSolvedStep(FlowmirState* fms)
{
    if (atStart(fms)) {
        writeResults_listing(fms, fms->stepStartTime, LISTING_ALL);
        return;
    }
    if (ctrl_isListTime(fms)) set_ulogc_write(fms);
    // The short-time-step method sums its sources and sinks while it solves.
    if (shortTimeSteps(fms))
        sts_step_results(fms);
    else
        process_mf_results(fms);
    writeResults_stepEnd(fms, fms->stepEndTime);
}

extern "C" int fmiDoCoSimStep(FlowmirState* fms, int advance)
{
    if (!fms || !fms->cosimReady) return 1;
    if (fms->echo > 1) LOG(fms, "fmiDoCoSimStep(%d)\n", advance);
    if (!transient(fms)) return 0;
    fms->advance = advance != 0;
    if (fms->advance) {
        bool first = atStart(fms);
        cosim_snapshot_swap(fms);
        writeSolvedStep(fms);
        // Past the end date the day rolls over in the loop, without a summary.
        if (!first && fms->stepEndTime >= DAY && fms->dayofy != fms->endDate) {
            rolloverNewSimDate(fms, 1);
            fms->dayCount++;
        }
        cosim_snapshot_swap(fms);
    }
    sim_loop_start(fms, 0);
    cosim_snapshot_save(fms);
    return 0;
}

extern "C" int fmiEndSimulation(FlowmirState* fms)
{
    if (!fms) return 1;
    if (fms->cosimReady) {
        // A steady-only run wrote its day summary with its one state.
        if (transient(fms)) {
            // Ended before its first step, the run has its starting state and nothing to
            // summarise.
            bool stepped = !atStart(fms);
            cosim_snapshot_swap(fms);
            writeSolvedStep(fms);
            sim_loop_done(fms, stepped);
        }
        SimEnd(fms, fms->steadyOnly);
    }
    flowmirFreeState(fms);
    return 0;
}

// A run the host does not complete (it failed, was interrupted or stopped early) ends like one
// that a fatal error ended: this run's temporary results files are removed and the results of
// an earlier run stay as they were.
extern "C" int fmiAbandonSimulation(FlowmirState* fms, const char* why)
{
    if (!fms) return FMI_NO_STATE;
    if (fms->cosimReady) {
        char date[16] = "", time[16] = "";
        datestr(fms, fms->dayofy, date);
        if (!timestr(fms, fms->stepEndTime, time)) snprintf(time, sizeof time, "%d s", fms->stepEndTime);
        errorf(fms, WARNING, __FILE__, __LINE__,
               "Co-simulation abandoned at %s %s: %s; its results are discarded, earlier results kept", date, time,
               why && *why ? why : "the host gave no reason");
        resultsFiles_abandon(fms);
        resfile_abandon_all(fms);
        boundaryFiles_close(fms);
        releaseRunMemory(fms);
        printToLogAndFlush(fms->logFile, "Simulation abandoned.\n");
        fms->logFcn = nullptr;
        closeLogFile(&fms->logFile);
        fms->cosimReady = 0;
    }
    flowmirFreeState(fms);
    return 0;
}
