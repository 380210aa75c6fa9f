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
    void (*open)(ResultsState* fms);          // opens it, or marks it for deletion by its switches
    unsigned listing;                         // LISTING_EVERY or the ListingParts bit, 0 none
    void (*list)(ResultsState* fms, int time);
    bool (*listDue)(const ResultsState* fms);  // none: whenever the listing asks for it
    void (*dayEnd)(ResultsState* fms);         // at the end of every simulated day
    void (*runEnd)(ResultsState* fms);         // at the run's end, after the last day's end
    void (*complete)(ResultsState* fms);
    void (*abandon)(ResultsState* fms);        // none: nothing to drop beyond its temporary file
};

// Surface results: at steady state with any contaminants, in a run of time with transient ones.
bool surfaceDue(const ResultsState* fms)
{
    return fms->steadyOnly ? simulatesContaminants(fms) : isTransientContaminants(fms);
}

const ResultsFileRow RESULTS_FILES[] = {
    {".sim", false,
     [](ResultsState* fms) {
         if (fms->pfres || fms->zfres || fms->zcres)
             set_usim_open(fms);
         else
             set_usim_stale(fms);
     },
     LISTING_EVERY, writeSim_stepTime, nullptr, writeSim_daySummary, nullptr,
     [](ResultsState* fms) { set_usim_close(fms, 0); },
     [](ResultsState* fms) { set_usim_close(fms, 1); }},
    // the restart file: its header when the loop is prepared, a record at every day's end
    {".rst", true,
     [](ResultsState* fms) {
         set_urst_init(fms);
         set_urst_open(fms);
     },
     0, nullptr, nullptr, [](ResultsState* fms) { writeRst_stepTime(fms, fms->dayofy, fms->stepEndTime); }, nullptr,
     [](ResultsState* fms) { set_urst_close(fms, 0); }, [](ResultsState* fms) { set_urst_close(fms, 1); }},
    {".ach .age .cbw", false, summaries_open, 0, nullptr, nullptr, summaries_dayEnd, summaries_simEnd,
     [](ResultsState* fms) { summaries_close(fms, 0); }, [](ResultsState* fms) { summaries_close(fms, 1); }},
    {".ebw", false,
     [](ResultsState* fms) {
         if ((fms->expStepOut || fms->expSumOut) && fms->nExposures > 0 && fms->nctm > 0)
             set_uexp_open(fms);
         else
             set_uexp_close(fms, 1);
     },
     0, nullptr, nullptr, writeExp_dayEnd, writeExp_simEnd, [](ResultsState* fms) { set_uexp_close(fms, 0); },
     [](ResultsState* fms) { set_uexp_close(fms, 1); }},
    {".log", false,
     [](ResultsState* fms) {
         if (fms->ctrl.nlogCtrl > 0 && fms->logcOut)
             set_ulogc_open(fms);
         else
             set_ulogc_close(fms, 1);
     },
     0, nullptr, nullptr, nullptr, nullptr, [](ResultsState* fms) { set_ulogc_close(fms, 0); }, [](ResultsState* fms) { ctrlLog_abandon(fms); }},
    {".srf", false,
     [](ResultsState* fms) {
         set_usrf(fms, simulatesContaminants(fms) && fms->nbls + fms->ndvr > 0 && fms->srfres ? 1 : 3);
     },
     LISTING_SRF, writeSrf_stepTime, surfaceDue, nullptr, nullptr, [](ResultsState* fms) { set_usrf(fms, 2); },
     srfFile_abandon},
    {".cex (building)", false,
     [](ResultsState* fms) {
         if (isTransientContaminants(fms) && fms->bcexres)
             set_ubcex_open(fms);
         else
             set_ubcex_close(fms, 1);
     },
     // its sum line closes the building's file when either exchange file was asked for
     0, nullptr, nullptr, nullptr,
     [](ResultsState* fms) {
         if (fms->bcexres || fms->dcexres) writeCex_simEnd(fms);
     },
     [](ResultsState* fms) { set_ubcex_close(fms, 0); }, cexFiles_abandon},
    // dropped with the building's exchange file above
    {".cex (detailed)", false,
     [](ResultsState* fms) {
         if (isTransientContaminants(fms) && fms->dcexres)
             set_udcex_open(fms);
         else
             set_udcex_close(fms, 1);
     },
     0, nullptr, nullptr, nullptr, nullptr, [](ResultsState* fms) { set_udcex_close(fms, 0); }, nullptr},
    {".sqlite3", false,
     [](ResultsState* fms) {
         if (fms->pfsql || fms->zfsql || fms->zcsql)
             set_usql_open(fms);
         else
             set_usql_close(fms, 1);
     },
     LISTING_EVERY, [](ResultsState* fms, int) { writeSql_stepTime(fms); }, nullptr, nullptr, nullptr,
     [](ResultsState* fms) { set_usql_close(fms, 0); }, [](ResultsState* fms) { set_usql_close(fms, 1); }},
    {".rxr .rzf .rzm .rz1", true, [](ResultsState* fms) { set_uSTS_ResultFiles(fms, 1); }, LISTING_STS,
     writeSTS_ResultFiles, nullptr, nullptr, nullptr, [](ResultsState* fms) { set_uSTS_ResultFiles(fms, 2); },
     [](ResultsState* fms) { set_uSTS_ResultFiles(fms, 3); }},
    // asked for by the host (--filter-loading), not by the project
    {".fll", false, set_ufll_open, LISTING_EVERY, writeFll_listing, nullptr, nullptr, nullptr, set_ufll_close,
     set_ufll_close},
    // written whole at the run's end, or marked for deletion there: nothing is open before
    {".csm", false, nullptr, 0, nullptr, nullptr, nullptr, writeCsm_simEnd, nullptr, nullptr},
};

}  // namespace

void resultsFiles_open(ResultsState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (!r.runOfTime && r.open) r.open(fms);
}

void resultsFiles_openForTime(ResultsState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.runOfTime && r.open) r.open(fms);
}

void writeResults_listing(ResultsState* fms, int time, unsigned parts)
{
    for (const ResultsFileRow& r : RESULTS_FILES) {
        bool asked = r.listing == LISTING_EVERY || (r.listing & parts);
        if (asked && (!r.listDue || r.listDue(fms))) r.list(fms, time);
    }
}

void writeSummaries_dayEnd(ResultsState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.dayEnd) r.dayEnd(fms);
}

void writeSummaries_simEnd(ResultsState* fms)
{
    writeSummaries_dayEnd(fms);
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.runEnd) r.runEnd(fms);
}

void resultsFiles_complete(ResultsState* fms, bool ranInTime)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.complete && (!r.runOfTime || ranInTime)) r.complete(fms);
}

void resultsFiles_abandon(ResultsState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.abandon) r.abandon(fms);
}
