// The table of the run's results files, in the order they are opened (which is the order the
// run's commit renames them). Each row names its writer's functions; the run walks the table.
#include "results/results_files.h"

#include "controls/valfile.h"
#include "project/run_modes.h"
#include "results/cex_file.h"
#include "results/exposure_file.h"
#include "results/filter_loading.h"
#include "results/restart_file.h"
#include "results/simfile.h"
#include "results/sqlite_out.h"
#include "results/srf_file.h"
#include "results/sts_files.h"
#include "results/summary_csm.h"
#include "results/summary_files.h"

namespace {

enum { LISTING_EVERY = 1u << 8 };  // a listing always writes this file's record

// A column left empty (nullptr) is a part the file does not have.
struct ResultsFileRow {
    const char* files;                        // its extensions, for the reader of this table
    bool runOfTime;                           // opened only for a run of time, after its preparation
    void (*open)(FlowmirState* fms);          // opens it, or marks it for deletion by its switches
    unsigned listing;                         // LISTING_EVERY or the ListingParts bit, 0 none
    void (*list)(FlowmirState* fms, int time);
    bool (*listDue)(const FlowmirState* fms);  // none: whenever the listing asks for it
    void (*dayEnd)(FlowmirState* fms);         // at the end of every simulated day
    void (*runEnd)(FlowmirState* fms);         // at the run's end, after the last day's end
    void (*complete)(FlowmirState* fms);
    void (*abandon)(FlowmirState* fms);        // none: nothing to drop beyond its temporary file
};

// Surface results: at steady state with any contaminants, in a run of time with transient ones.
bool surfaceDue(const FlowmirState* fms)
{
    return fms->steadyOnly ? simulatesContaminants(fms) : isTransientContaminants(fms);
}

const ResultsFileRow RESULTS_FILES[] = {
    {".sim", false,
     [](FlowmirState* fms) {
         if (fms->pfres || fms->zfres || fms->zcres)
             set_usim_open(fms);
         else
             set_usim_stale(fms);
     },
     LISTING_EVERY, writeSim_stepTime, nullptr, writeSim_daySummary, nullptr,
     [](FlowmirState* fms) { set_usim_close(fms, 0); },
     [](FlowmirState* fms) { set_usim_close(fms, 1); }},
    // the restart file: its header when the loop is prepared, a record at every day's end
    {".rst", true,
     [](FlowmirState* fms) {
         set_urst_init(fms);
         set_urst_open(fms);
     },
     0, nullptr, nullptr, [](FlowmirState* fms) { writeRst_stepTime(fms, fms->dayofy, fms->stepEndTime); }, nullptr,
     [](FlowmirState* fms) { set_urst_close(fms, 0); }, [](FlowmirState* fms) { set_urst_close(fms, 1); }},
    {".ach .age .cbw", false, summaries_open, 0, nullptr, nullptr, summaries_dayEnd, summaries_simEnd,
     [](FlowmirState* fms) { summaries_close(fms, 0); }, [](FlowmirState* fms) { summaries_close(fms, 1); }},
    {".ebw", false,
     [](FlowmirState* fms) {
         if ((fms->expStepOut || fms->expSumOut) && fms->nExposures > 0 && fms->nctm > 0)
             set_uexp_open(fms);
         else
             set_uexp_close(fms, 1);
     },
     0, nullptr, nullptr, writeExp_dayEnd, writeExp_simEnd, [](FlowmirState* fms) { set_uexp_close(fms, 0); },
     [](FlowmirState* fms) { set_uexp_close(fms, 1); }},
    {".log", false,
     [](FlowmirState* fms) {
         if (fms->ctrl.nlogCtrl > 0 && fms->logcOut)
             set_ulogc_open(fms);
         else
             set_ulogc_close(fms, 1);
     },
     0, nullptr, nullptr, nullptr, nullptr, [](FlowmirState* fms) { set_ulogc_close(fms, 0); }, ctrlLog_abandon},
    {".srf", false,
     [](FlowmirState* fms) {
         set_usrf(fms, simulatesContaminants(fms) && fms->nbls + fms->ndvr > 0 && fms->srfres ? 1 : 3);
     },
     LISTING_SRF, writeSrf_stepTime, surfaceDue, nullptr, nullptr, [](FlowmirState* fms) { set_usrf(fms, 2); },
     srfFile_abandon},
    {".cex (building)", false,
     [](FlowmirState* fms) {
         if (isTransientContaminants(fms) && fms->bcexres)
             set_ubcex_open(fms);
         else
             set_ubcex_close(fms, 1);
     },
     // its sum line closes the building's file when either exchange file was asked for
     0, nullptr, nullptr, nullptr,
     [](FlowmirState* fms) {
         if (fms->bcexres || fms->dcexres) writeCex_simEnd(fms);
     },
     [](FlowmirState* fms) { set_ubcex_close(fms, 0); }, cexFiles_abandon},
    // dropped with the building's exchange file above
    {".cex (detailed)", false,
     [](FlowmirState* fms) {
         if (isTransientContaminants(fms) && fms->dcexres)
             set_udcex_open(fms);
         else
             set_udcex_close(fms, 1);
     },
     0, nullptr, nullptr, nullptr, nullptr, [](FlowmirState* fms) { set_udcex_close(fms, 0); }, nullptr},
    {".sqlite3", false,
     [](FlowmirState* fms) {
         if (fms->pfsql || fms->zfsql || fms->zcsql)
             set_usql_open(fms);
         else
             set_usql_close(fms, 1);
     },
     LISTING_EVERY, [](FlowmirState* fms, int) { writeSql_stepTime(fms); }, nullptr, nullptr, nullptr,
     [](FlowmirState* fms) { set_usql_close(fms, 0); }, [](FlowmirState* fms) { set_usql_close(fms, 1); }},
    {".rxr .rzf .rzm .rz1", true, [](FlowmirState* fms) { set_uSTS_ResultFiles(fms, 1); }, LISTING_STS,
     writeSTS_ResultFiles, nullptr, nullptr, nullptr, [](FlowmirState* fms) { set_uSTS_ResultFiles(fms, 2); },
     [](FlowmirState* fms) { set_uSTS_ResultFiles(fms, 3); }},
    // asked for by the host (--filter-loading), not by the project
    {".fll", false, set_ufll_open, LISTING_EVERY, writeFll_listing, nullptr, nullptr, nullptr, set_ufll_close,
     set_ufll_close},
    // written whole at the run's end, or marked for deletion there: nothing is open before
    {".csm", false, nullptr, 0, nullptr, nullptr, nullptr, writeCsm_simEnd, nullptr, nullptr},
};

}  // namespace

void resultsFiles_open(FlowmirState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (!r.runOfTime && r.open) r.open(fms);
}

void resultsFiles_openForTime(FlowmirState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.runOfTime && r.open) r.open(fms);
}

void writeResults_listing(FlowmirState* fms, int time, unsigned parts)
{
    for (const ResultsFileRow& r : RESULTS_FILES) {
        bool asked = r.listing == LISTING_EVERY || (r.listing & parts);
        if (asked && (!r.listDue || r.listDue(fms))) r.list(fms, time);
    }
}

void writeSummaries_dayEnd(FlowmirState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.dayEnd) r.dayEnd(fms);
}

void writeSummaries_simEnd(FlowmirState* fms)
{
    writeSummaries_dayEnd(fms);
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.runEnd) r.runEnd(fms);
}

void resultsFiles_complete(FlowmirState* fms, bool ranInTime)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.complete && (!r.runOfTime || ranInTime)) r.complete(fms);
}

void resultsFiles_abandon(FlowmirState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.abandon) r.abandon(fms);
}
