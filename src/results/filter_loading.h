// The filter loading file ("<project>.fll"): at every listing time, the mass each filter has
// captured of each species it acts on, and its efficiency where that follows its loading. Written
// only when asked for (flowmir --filter-loading); the contaminant summary keeps the run's totals.
#ifndef FLOWMIR_RESULTS_FILTER_LOADING_H
#define FLOWMIR_RESULTS_FILTER_LOADING_H

#include "results/results_state.h"

// Opens the file when it is asked for and the run simulates contaminants through a filter;
// otherwise an earlier file is deleted when the run completes.
void set_ufll_open(ResultsState* fms);
// The record of a listing at `time` (seconds after midnight of the current day).
void writeFll_listing(ResultsState* fms, int time);
// Forgets the file: the run's commit keeps it, an abandoned run drops its temporary file.
void set_ufll_close(ResultsState* fms);

#endif
