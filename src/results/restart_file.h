// The restart file ".rst": a snapshot of the run's dynamic state at the end of every simulated
// day, from which a later run of the same project can start instead of from a steady state.
//
// Layout, native little-endian: ten 32-bit header integers (nzone, npath, nctm, njct, ndct,
// sources + boundary-layer sinks + deposition sinks, nctrl, first date, last date, record size),
// then one record per day: day and time (32-bit) and the blocks of 64-bit reals that are not
// empty — nodes (T, P, R, M), links (Flow[0], Flow[1], dP), node mass fractions, filter
// loadings, source states, boundary-layer sink and deposition sink values, controls.
//
// The file is written under "<project>.rst.part" and renamed into place when the run
// completes, so a run that fails, or an input test, never destroys an earlier run's file. It is
// a row of the results-file table; the engine reads it back (engine/restart.h) to start a run.
#ifndef FLOWMIR_RESULTS_RESTART_FILE_H
#define FLOWMIR_RESULTS_RESTART_FILE_H

#include "results/results_state.h"

enum { RST_HEADER_INTS = 10 };

// Block counts, record size and header for the current network; allocates rBuf once.
extern "C" void set_urst_init(ResultsState* fms);
// Creates this run's file and writes the header (transient runs only).
extern "C" void set_urst_open(ResultsState* fms);
// Appends the record of (day, time); nothing when no file is open.
extern "C" void writeRst_stepTime(ResultsState* fms, int day, int time);
// Releases rBuf and forgets the stream. remove 0: the file is kept to be renamed into place
// when the run completes; remove 1: this run's file is dropped with the run's other
// temporary files (an earlier run's ".rst" stays).
extern "C" void set_urst_close(ResultsState* fms, int remove);

// The final name of the project's restart file.
void rst_path(ResultsState* fms, char* path, int size);

#endif
