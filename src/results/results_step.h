// What the end of a time step writes.
#ifndef FLOWMIR_RESULTS_RESULTS_STEP_H
#define FLOWMIR_RESULTS_RESULTS_STEP_H

#include "results/results_state.h"

// End-of-step dispatch: listing-time records, the extremes pass, the per-step summaries.
extern "C" void writeResults_stepEnd(ResultsState* fms, int time);

#endif
