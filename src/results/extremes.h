// The run's extremes: the largest air change rate and the zone and junction gage pressures
// furthest from zero, with where and when, noted at every step end of a run of time and reported
// at the close of the statistics of a transient airflow run.
#ifndef FLOWMIR_RESULTS_EXTREMES_H
#define FLOWMIR_RESULTS_EXTREMES_H

#include "results/results_state.h"

// Every extreme back to nothing noted, at the run's start.
extern "C" void extremesInit(ResultsState* fms);
// Notes the step's values that pass an extreme (and the day summary's step maxima).
extern "C" void extremesCalc(ResultsState* fms);
// The extremes lines of the statistics report (transient airflow runs).
void extremesReport(ResultsState* fms);
// The extremes of the run through a printf-like printer (the log printer and flusher in a run);
// each is printed only when it carries a value.
extern "C" void writeLog_extremes(ResultsState* fms, LogFcn print);

#endif
