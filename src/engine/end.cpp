// The end of a run: SimEnd after a normal run, finish after a fatal error or a quit.
#include <unistd.h>

#include <chrono>
#include <cstdlib>
#include <cstring>
#include <string>
#include <thread>
#include <vector>

#include "controls/valfile.h"
#include "cosim/bridge.h"
#include "engine/boundary_files.h"
#include "engine/driver.h"
#include "engine/progress.h"
#include "engine/simloop.h"
#include "project/run_modes.h"
#include "results/cex_file.h"
#include "results/exposure_file.h"
#include "results/extremes.h"
#include "results/resfile.h"
#include "results/results_files.h"
#include "results/simfile.h"
#include "results/sqlite_out.h"
#include "results/srf_file.h"
#include "results/sts_files.h"
#include "results/summary_files.h"
#include "support/console.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"
#include "support/platform.h"
#include "support/timeconv.h"
#include "transport/cse.h"

// Writes the run's counters to the log. The two tables give the order of the lines, the
// short-time-step lines sit between them, and the Newton-Raphson histogram, the sink report and
// the extremes follow.
extern "C" void logRunStatistics(FlowmirState* fms)
{
    if (fms->afTime > 0.0) LOG(fms, "\nTime to compute airflows: %.2f s\n", fms->afTime);
    LOG(fms, "\n%8d time steps\n", fms->stepCount);
    // Each row pairs a counter with its label, and rows print in table order as an 8-wide count
    // followed by the text.
    const struct {
        int value;
        const char* text;
    } first[] = {
        {fms->stepIters, "time step iterations"}, {fms->nSolveAf, "calls to SolveAf()"},
        {fms->nFillAf, "calls to FillAf()"},      {fms->nLufSkyS, "calls to luf_sky_s()"},
        {fms->nLusSkyS, "calls to lus_sky_s()"},  {fms->nSaPcg, "calls to sa_pcg()"},
        {fms->nSaPcgIt, "sa_pcg() iterations"},   {fms->nSolveMfn, "calls to solve_Mfn()"},
        {fms->nSolveMft, "calls to solve_Mft()"},
    };
    for (const auto& c : first) LOG(fms, "%8d %s\n", c.value, c.text);
    // Appears only when the short-time-step solver ran, so other runs show no stable-step line.
    if (fms->stsRan) {
        LOG(fms, "%8d calls to solve_STS()\n", fms->nSolveSTS);
        LOG(fms, "%8.1f s - maximum stable time step\n", fms->stsMinDt);
    }
    const struct {
        int value;
        const char* text;
    } second[] = {
        {fms->nLufSkyN, "calls to luf_sky_n()"}, {fms->nLusSkyN, "calls to lus_sky_n()"},
        {fms->nSaBcg, "calls to sa_bcg()"},      {fms->nSaBcgIt, "sa_bcg() iterations"},
        {fms->nSaSor, "calls to sa_sor()"},      {fms->nSaSorIt, "sa_sor() iterations"},
        {fms->nLufGe, "calls to luf_ge()"},      {fms->nLusGe, "calls to lus_ge()"},
        {fms->nCubicA, "calls to cubic(A)"},     {fms->nCubicN, "calls to cubic(N)"},
        {fms->nCDZsim, "calls to CDZsim()"},     {fms->nDuctLag, "ducts by Lagrangian"},
        {fms->nDuctEul, "ducts by Eulerian"},
    };
    for (const auto& c : second) LOG(fms, "%8d %s\n", c.value, c.text);

    // Newton-Raphson iteration histogram up to the highest nonzero bin.
    int n = 0;
    // n ends at the index of the last nonzero bin. For example, bins {0,5,0,2,0} give n = 3, so
    // columns 0 to 3 print. With all bins zero, or no bins, n stays 0 and one column still prints.
    for (int i = 0; i < fms->nJfacBins; i++)
        if (fms->JfacBins[i]) n = i;
    LOG(fms, "\nNR its. :");
    for (int i = 0; i <= n; i++) LOG(fms, " %4d", i);
    LOG(fms, "\nJfacBins:");
    // The bound check prints 0 for column 0 when there are no bins at all.
    for (int i = 0; i <= n; i++) LOG(fms, " %4d", i < fms->nJfacBins ? fms->JfacBins[i] : 0);
    LOG(fms, "\n\nrangeDWC: %d lam, %d trns, %d turbulent\n\n", fms->nDwcLam, fms->nDwcTrns, fms->nDwcTurb);
    cse_sink_report(fms);
    extremesReport(fms);
}

// Returns -1 for a null state and 0 once the results are committed and the log is closed. Results
// files are completed before the boundary files close, and the statistics are logged before memory
// is released.
extern "C" int SimEnd(FlowmirState* fms, int steadyOnly)
{
    if (!fms) return -1;
    char date[16], time[16];
    datestr(fms, fms->dayofy, date);
    // A time that cannot be formatted leaves an empty string, so the banner still prints.
    if (!timestr(fms, fms->stepEndTime, time)) time[0] = '\0';
    LOG(fms, "\n\n================= SimEnd() called %s %s =================\n", date, time);

    // False for balancing, building tests and steady-only runs, so resultsFiles_complete treats
    // their time-step files as not run.
    bool ranInTime = !isSpecialRun(fms) && !steadyOnly;
    resultsFiles_complete(fms, ranInTime);
    boundaryFiles_close(fms);
    // Results that lost data do not replace an earlier run's.
    if (const ResFile* lost = resfile_first_failed(fms))
        errorf(fms, FATAL, __FILE__, __LINE__,
               "Results file %s could not be written completely (%s); earlier results kept", lost->path,
               lost->err ? strerror(lost->err) : "write error");
    // The closing line names the files this run completes (not those it deletes).
    std::vector<std::string> written;
    // The paths are copied into strings before resfile_commit_all runs. Only files still holding a
    // stream are listed, so the deleted ones stay out.
    for (int i = 0; i < fms->nResFiles; i++)
        if (fms->resFiles[i].fp) written.push_back(fms->resFiles[i].path);
    if (resfile_commit_all(fms) > 0) error(fms, FATAL, __FILE__, __LINE__, "Results files could not be completed", "");
    std::vector<const char*> names;
    for (const auto& w : written) names.push_back(w.c_str());
    // The names point into written, which lives until the function returns.
    progress_results(fms, names.data(), (int)names.size());

    logRunStatistics(fms);

    MemNet(fms, "End");
    bridge_EndRun(fms, 0);
    releaseRunMemory(fms);
    // The heap is listed only when MemNet reports something left after the release.
    if (MemNet(fms, "Final") != 0) MemList(fms);

    printToLogAndFlush(fms->logFile, "Simulation completed successfully.\n");
    fms->logFcn = nullptr;
    closeLogFile(&fms->logFile);
    return 0;
}

// Waits for a key on an interactive console, at most 10 s.
static void waitForKey(void)
{
    // A non-interactive stdin returns at once. Otherwise the key is polled every 20 ms until the
    // 10 s have passed.
    if (!platformStdinIsTerminal()) return;
    auto start = std::chrono::steady_clock::now();
    while (!getkey_nowait()) {
        if (std::chrono::steady_clock::now() - start > std::chrono::seconds(10)) break;
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
    }
}

// progress_break runs even for a null state. After that the results are abandoned, the boundary
// files are closed and the bridge gets the status, but the process keeps running.
void finish_abandon(FlowmirState* fms, int status)
{
    progress_break(fms);
    if (!fms) return;
    LOG(fms, "Flowmir finish(%1d)\n", status);
    logFlush(fms);
    resultsFiles_abandon(fms);
    resfile_abandon_all(fms);
    boundaryFiles_close(fms);
    bridge_EndRun(fms, status);
}

// Never returns: the process exits with status after the optional wait. A status of 0 never waits.
extern "C" void finish(FlowmirState* fms, int status)
{
    finish_abandon(fms, status);
    // Nothing waits for a key in quiet mode. On a terminal a failed run ends at once unless the
    // user asked for pauses (-p): a key pressed for nothing would only reach the shell.
    if (fms && !fms->guiMode && !fms->quiet && status != 0 && !fms->inputTest &&
        (fms->pauseAtStart || !platformStdinIsTerminal())) {
        fprintf(stderr, "\aPress any key to close Flowmir text window\n");
        fflush(stderr);
        waitForKey();
    }
    // The log closes only after the wait, so the whole failure is recorded first.
    if (fms) {
        fms->logFcn = nullptr;
        closeLogFile(&fms->logFile);
    }
    fflush(stdout);
    exit(status);
}
