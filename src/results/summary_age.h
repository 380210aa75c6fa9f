// The age-of-air file ".age": the mean age of the air of every zone, from the steady balance of
// the step's flows (the ambient's air is new), per listing step and as daily and whole-run
// statistics, with a check of the flow balance of every node.
#ifndef FLOWMIR_RESULTS_SUMMARY_AGE_H
#define FLOWMIR_RESULTS_SUMMARY_AGE_H

#include "results/results_state.h"

void set_uage_open(ResultsState* fms);
// Releases the work tables and forgets the open file; with remove, the project's ".age" file
// is deleted when the run completes.
void set_uage_close(ResultsState* fms, int remove);
void writeAge_stepEnd(ResultsState* fms, int time);
void writeAge_dayEnd(ResultsState* fms);
void writeAge_simEnd(ResultsState* fms);

#endif
