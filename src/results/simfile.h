// The binary results file ".sim": header, identification block, step records, day summaries
// and the trailer with the run statistics.
#ifndef FLOWMIR_RESULTS_SIMFILE_H
#define FLOWMIR_RESULTS_SIMFILE_H

#include "results/results_state.h"

enum { SIM_FILE_TYPE = 24, SIM_HEADER_INTS = 17, SIM_TRAILER_INTS = 16 };

// Creates the file beside the project (under its temporary name until the run completes) and
// writes the header and identification block.
extern "C" void set_usim_open(ResultsState* fms);
// Writes the trailer when the file is open, leaving it to be committed with the run's other
// results files; remove: drop this run's file instead (the earlier results stay).
extern "C" void set_usim_close(ResultsState* fms, int remove);
// The results switches are off: an earlier run's file is deleted when this run completes.
void set_usim_stale(ResultsState* fms);
// Appends a step record for the given time of day.
extern "C" void writeSim_stepTime(ResultsState* fms, int time);
// Appends a day summary record at the current date and step end time.
extern "C" void writeSim_daySummary(ResultsState* fms);
// Starts a day: the daily values become the current state, the daily maxima table is cleared.
extern "C" void writeSim_daySummary_init(ResultsState* fms);
// Raises (or lowers) the daily values to the current state; once per time step.
void writeSim_daySummary_note(ResultsState* fms);

#endif
