// The air-change file ".ach": the building's air-change rates through paths, through the duct
// system and in total, per listing step and as daily and whole-run statistics, and the largest
// imbalance between the air entering and leaving the conditioned space.
#ifndef FLOWMIR_RESULTS_SUMMARY_ACH_H
#define FLOWMIR_RESULTS_SUMMARY_ACH_H

#include "results/results_state.h"

void set_uach_open(ResultsState* fms);
// Forgets the open file (it is completed with the run's other results files); with remove,
// the project's ".ach" file is deleted when the run completes.
void set_uach_close(ResultsState* fms, int remove);
extern "C" void writeAch_stepEnd(ResultsState* fms, int time);
void writeAch_dayEnd(ResultsState* fms);
void writeAch_simEnd(ResultsState* fms);

#endif
