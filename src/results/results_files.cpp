// The table of the run's results files, in the order they are opened (which is the order the
// run's commit renames them). Each row names its writer's functions; the run walks the table.
#include "results/results_files.h"

#include "controls/valfile.h"
#include "project/run_modes.h"
#include "results/cex_file.h"
#include "results/exposure_file.h"
#include "results/simfile.h"
#include "results/sqlite_out.h"
#include "results/srf_file.h"
#include "results/sts_files.h"
#include "results/summary_files.h"

namespace {

enum { LISTING_EVERY = 1u << 8 };  // a listing always writes this file's record

struct ResultsFileRow {
    const char* files;                        // its extensions, for the reader of this table
    bool runOfTime;                           // opened only for a run of time, after its preparation
    void (*open)(ResultsState* fms);          // opens it, or marks it for deletion by its switches
    unsigned listing;                         // LISTING_EVERY or the ListingParts bit, 0 none
    void (*list)(ResultsState* fms, int time);
    bool (*listDue)(const ResultsState* fms);  // none: whenever the listing asks for it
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
     LISTING_EVERY, writeSim_stepTime, nullptr, [](ResultsState* fms) { set_usim_close(fms, 0); },
     [](ResultsState* fms) { set_usim_close(fms, 1); }},
    {".ach .age .cbw .csm", false, summaries_open, 0, nullptr, nullptr,
     [](ResultsState* fms) { summaries_close(fms, 0); }, [](ResultsState* fms) { summaries_close(fms, 1); }},
    {".ebw", false,
     [](ResultsState* fms) {
         if ((fms->expStepOut || fms->expSumOut) && fms->nExposures > 0 && fms->nctm > 0)
             set_uexp_open(fms);
         else
             set_uexp_close(fms, 1);
     },
     0, nullptr, nullptr, [](ResultsState* fms) { set_uexp_close(fms, 0); },
     [](ResultsState* fms) { set_uexp_close(fms, 1); }},
    {".log", false,
     [](ResultsState* fms) {
         if (fms->ctrl.nlogCtrl > 0 && fms->logcOut)
             set_ulogc_open(fms);
         else
             set_ulogc_close(fms, 1);
     },
     0, nullptr, nullptr, [](ResultsState* fms) { set_ulogc_close(fms, 0); }, [](ResultsState* fms) { ctrlLog_abandon(fms); }},
    {".srf", false,
     [](ResultsState* fms) {
         set_usrf(fms, simulatesContaminants(fms) && fms->nbls + fms->ndvr > 0 && fms->srfres ? 1 : 3);
     },
     LISTING_SRF, writeSrf_stepTime, surfaceDue, [](ResultsState* fms) { set_usrf(fms, 2); }, srfFile_abandon},
    {".cex (building)", false,
     [](ResultsState* fms) {
         if (isTransientContaminants(fms) && fms->bcexres)
             set_ubcex_open(fms);
         else
             set_ubcex_close(fms, 1);
     },
     0, nullptr, nullptr, [](ResultsState* fms) { set_ubcex_close(fms, 0); }, cexFiles_abandon},
    // dropped with the building's exchange file above
    {".cex (detailed)", false,
     [](ResultsState* fms) {
         if (isTransientContaminants(fms) && fms->dcexres)
             set_udcex_open(fms);
         else
             set_udcex_close(fms, 1);
     },
     0, nullptr, nullptr, [](ResultsState* fms) { set_udcex_close(fms, 0); }, nullptr},
    {".sqlite3", false,
     [](ResultsState* fms) {
         if (fms->pfsql || fms->zfsql || fms->zcsql)
             set_usql_open(fms);
         else
             set_usql_close(fms, 1);
     },
     LISTING_EVERY, [](ResultsState* fms, int) { writeSql_stepTime(fms); }, nullptr,
     [](ResultsState* fms) { set_usql_close(fms, 0); }, [](ResultsState* fms) { set_usql_close(fms, 1); }},
    {".rxr .rzf .rzm .rz1", true, [](ResultsState* fms) { set_uSTS_ResultFiles(fms, 1); }, LISTING_STS,
     writeSTS_ResultFiles, nullptr, [](ResultsState* fms) { set_uSTS_ResultFiles(fms, 2); },
     [](ResultsState* fms) { set_uSTS_ResultFiles(fms, 3); }},
};

}  // namespace

void resultsFiles_open(ResultsState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (!r.runOfTime) r.open(fms);
}

void resultsFiles_openForTime(ResultsState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.runOfTime) r.open(fms);
}

void writeResults_listing(ResultsState* fms, int time, unsigned parts)
{
    for (const ResultsFileRow& r : RESULTS_FILES) {
        bool asked = r.listing == LISTING_EVERY || (r.listing & parts);
        if (asked && (!r.listDue || r.listDue(fms))) r.list(fms, time);
    }
}

void resultsFiles_complete(ResultsState* fms, bool ranInTime)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (!r.runOfTime || ranInTime) r.complete(fms);
}

void resultsFiles_abandon(ResultsState* fms)
{
    for (const ResultsFileRow& r : RESULTS_FILES)
        if (r.abandon) r.abandon(fms);
}
