// Every results file of a run as one table row (results/results_files.cpp): how it is opened or,
// with its switch off, marked for deletion; what it writes at a listing time; how it is
// completed at the run's end and abandoned on a FATAL or a quit; what it writes at the end of
// every simulated day and at the run's end. A new results file is its writer and one row.
#ifndef FLOWMIR_RESULTS_RESULTS_FILES_H
#define FLOWMIR_RESULTS_RESULTS_FILES_H

#include "results/results_state.h"

// The parts of a listing a caller may leave out; the .sim and database steps are always written.
enum ListingParts : unsigned {
    LISTING_STS = 1u,  // the short-time-step zone files (not by the variable-step loop, nor at steady state)
    LISTING_SRF = 2u,  // the surface results (not again at a new day's midnight)
    LISTING_ALL = LISTING_STS | LISTING_SRF,
};

// The run's preparation: every results file opened or marked for deletion.
void resultsFiles_open(ResultsState* fms);
// A run of time: the files only it writes, opened once its loop is prepared.
void resultsFiles_openForTime(ResultsState* fms);
// The records of one listing time at `time`: .sim step, database step, surface results,
// short-time-step files.
void writeResults_listing(ResultsState* fms, int time, unsigned parts);
// The end of a simulated day: every file's day-end part, in the table's order.
extern "C" void writeSummaries_dayEnd(ResultsState* fms);
// The run's end: the last day's end, then every file's run-end part, in the table's order.
extern "C" void writeSummaries_simEnd(ResultsState* fms);
// The run's end: every file completed (those of a run of time only when one ran).
void resultsFiles_complete(ResultsState* fms, bool ranInTime);
// A FATAL, a quit: every file dropped (the temporary files go with resfile_abandon_all).
void resultsFiles_abandon(ResultsState* fms);

#endif
