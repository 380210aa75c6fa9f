// Results files of a run: each one is written under a temporary name beside its final one and
// renamed into place only when the run completes, so that the results of an earlier run survive
// any run that fails, is stopped or is killed by a signal. A file whose switch is off is
// deleted, again only when the run completes, and only when it is recognisably a results file
// of its kind that this engine wrote (results/resfile_kinds.h); any other file at that name
// stays, and the log says which.
//
// The run keeps the list of its results files; the end of a run commits them all, a fatal
// error, a quit or a signal abandons them all (removing only this run's temporary files).
#ifndef FLOWMIR_RESULTS_RESFILE_H
#define FLOWMIR_RESULTS_RESFILE_H

#include <cstdio>

#include "results/results_state.h"

// The records live in the run state (ResultsState::resFiles), so keeping the list allocates
// nothing.

// Opens the temporary file of the results file named path and joins it to the run's list.
// The temporary name is the final one followed by ".part".
// Returns none, after an ERROR giving the cause, when its temporary name is held by another run
// of the same project or cannot be created; nothing of the other run is touched then. A link or
// other non-file at the temporary name is replaced, never written through.
ResFile* resfile_open(ResultsState* fms, const char* path);
// Starts the open results file fp again from its beginning, empty; 0 on success.
int resfile_restart(ResultsState* fms, FILE* fp);
// Notes that path is to be deleted when the run completes (its switch is off).
void resfile_remove_on_commit(ResultsState* fms, const char* path);
// Marks the file's results as incomplete: the run will fail instead of committing them.
void resfile_failed(ResFile* rf);
// The first results file of the run that lost data (its err holds the cause when known), or none.
const ResFile* resfile_first_failed(ResultsState* fms);

// Completes every results file of the run, all or nothing: each is flushed, synced and closed,
// and only when every one succeeded are they renamed into place and the deletions performed.
// A failure before the first rename removes every temporary file and keeps the earlier results;
// each failure is an ERROR naming the file and its cause. Another run committing the project
// at the same moment is such a failure: no run waits for another. Returns the number of
// failures.
int resfile_commit_all(ResultsState* fms);
// Completes the commit of an earlier run of the project that was cut short between two renames
// (a crash or a kill): the renames and deletions it had left are done now. Only the project's
// own results names and their temporary names are acted on, in the project's folder however
// its path is typed; anything else the record names is ignored and logged.
void resfile_recover(ResultsState* fms);
// Closes and removes this run's temporary files; the final files stay as they were.
void resfile_abandon_all(ResultsState* fms);
// Removes this run's temporary files without touching memory or streams: for a signal
// handler's last moment (async-signal-safe: unlink only).
void resfile_unlink_temps(ResultsState* fms);

#endif
