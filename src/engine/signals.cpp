// Termination signals of a batch run.
#include "engine/signals.h"

#include <unistd.h>

#include <csignal>
#include <cstdlib>
#include <cstring>

#include "engine/boundary_files.h"
#include "engine/progress.h"
#include "results/resfile.h"
#include "support/log.h"

static const int STOP_SIGNALS[] = {SIGINT, SIGTERM, SIGHUP};
enum { NSTOP = sizeof STOP_SIGNALS / sizeof STOP_SIGNALS[0] };

// Set by signals_install and cleared by signals_restore; while it is null, a signal ends the
// process at once with 128 plus its number.
static FlowmirState* volatile running = nullptr;
static struct sigaction saved[NSTOP];
static bool installed = false;

static void onStopSignal(int sig)
{
    FlowmirState* fms = running;
    if (!fms) _exit(128 + sig);
    if (fms->stopSignal) {
        // Asked twice: no safe point came; only unlink is safe here.
        resfile_unlink_temps(fms);
        _exit(128 + sig);
    }
    // The first signal is only recorded; signals_check, reached at a safe point of the run, stops
    // it there.
    fms->stopSignal = sig;
}

void signals_install(FlowmirState* fms)
{
    fms->stopSignal = 0;
    fms->stopFcn = signals_check;  // a wait for a key in support/ stops through it
    running = fms;
    struct sigaction sa;
    memset(&sa, 0, sizeof sa);
    sa.sa_handler = onStopSignal;
    sigemptyset(&sa.sa_mask);
    // Each signal's earlier action is kept at the same index, for signals_restore.
    for (int i = 0; i < NSTOP; i++) sigaction(STOP_SIGNALS[i], &sa, &saved[i]);
    installed = true;
}

void signals_restore(void)
{
    // Without a prior install, saved holds nothing to put back.
    if (!installed) return;
    for (int i = 0; i < NSTOP; i++) sigaction(STOP_SIGNALS[i], &saved[i], nullptr);
    installed = false;
    running = nullptr;
}

void signals_check(FlowmirState* fms)
{
    int sig = fms->stopSignal;
    if (!sig) return;
    const char* name = strsignal(sig);
    LOG(fms, "Simulation stopped by signal %d (%s)\n", sig, name ? name : "?");
    progress_break(fms);
    if (!fms->quiet) fprintf(stderr, "Simulation stopped by signal %d (%s)\n", sig, name ? name : "?");
    resfile_abandon_all(fms);
    boundaryFiles_close(fms);
    // Cleared before the log closes, so nothing logs through it to a closed file.
    fms->logFcn = nullptr;
    closeLogFile(&fms->logFile);
    fflush(stdout);
    // The shell's convention: SIGINT (2) exits with 130.
    exit(128 + sig);
}
