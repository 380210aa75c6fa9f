// The end of a time step: which results files get a record, in a fixed order.
#include "results/results_step.h"

#include "network/airnet.h"
#include "results/exposure_file.h"
#include "results/extremes.h"
#include "results/results_files.h"
#include "results/summary_files.h"

void writeResults_stepEnd(ResultsState* fms, int time)
{
    // Listing times: the records that are written every listStep seconds.
    if (fms->listStep > 0 && time % fms->listStep == 0) writeResults_listing(fms, time, LISTING_ALL);

    extremesCalc(up(fms));

    // Every step: air changes, contaminant statistics, age of air, exposures.
    summaries_stepEnd(fms, time);
    if (fms->nExposures > 0) writeExp_stepEnd(fms, time);
}

double resultsZoneT(const ResultsState* fms, const AirNode* n)
{
    return n == fms->cfdTNode ? fms->cfdT : n->T;
}
