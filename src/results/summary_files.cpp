// The summary files of a run as a group.
#include "results/summary_files.h"

#include "results/summary_ach.h"
#include "results/summary_age.h"
#include "results/summary_cbw.h"
#include "results/summary_csm.h"

// The air-change file counts as asked for when either its per-step output or its summary output is
// on; the age file below follows the same rule, so either flag opens the file and drives the step
// writes.
static bool achAsked(const ResultsState* fms)
{
    return fms->achStepOut || fms->achSumOut;
}

static bool ageAsked(const ResultsState* fms)
{
    return fms->ageStepOut || fms->ageSumOut;
}

void summaries_open(ResultsState* fms)
{
    if (achAsked(fms))
        set_uach_open(fms);
    else
        set_uach_close(fms, 1);
    // The contaminant statistics file opens only when its summary is asked for and there is at
    // least one contaminant (nctm above 0); otherwise it is closed with removal like the others.
    if (fms->cbwSumOut && fms->nctm > 0)
        set_ucbw_open(fms);
    else
        set_ucbw_close(fms, 1);
    if (ageAsked(fms))
        set_uage_open(fms);
    else
        set_uage_close(fms, 1);
}

void summaries_stepEnd(ResultsState* fms, int time)
{
    if (achAsked(fms)) writeAch_stepEnd(fms, time);
    if (fms->cbwSumOut) writeCbw_stepEnd_compute(fms);
    if (ageAsked(fms)) writeAge_stepEnd(fms, time);
}

// The day-end writers are called for all three files, whether or not each was asked for.
void summaries_dayEnd(ResultsState* fms)
{
    writeAch_dayEnd(fms);
    writeCbw_dayEnd(fms);
    writeAge_dayEnd(fms);
}

void summaries_simEnd(ResultsState* fms)
{
    if (fms->achSumOut) writeAch_simEnd(fms);
    if (fms->cbwSumOut) writeCbw_simEnd(fms);
    writeAge_simEnd(fms);
}

// A steady run: the step functions run whenever their file is open, so that a summary never
// averages no samples.
void summaries_steady(ResultsState* fms)
{
    // In a steady run the single state is sampled once at stepEndTime; air-change day and run
    // results follow only with its summary flag, while the age file always gets all three once
    // asked for.
    if (achAsked(fms)) writeAch_stepEnd(fms, fms->stepEndTime);
    if (fms->achSumOut) {
        writeAch_dayEnd(fms);
        writeAch_simEnd(fms);
    }
    if (ageAsked(fms)) {
        writeAge_stepEnd(fms, fms->stepEndTime);
        writeAge_dayEnd(fms);
        writeAge_simEnd(fms);
    }
}

// All three files are closed, asked for or not, with the same remove flag.
void summaries_close(ResultsState* fms, int remove)
{
    set_uach_close(fms, remove);
    set_ucbw_close(fms, remove);
    set_uage_close(fms, remove);
}
