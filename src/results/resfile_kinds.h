// The names a project's results files take, and how a file of each deletable kind is known to
// be one this engine wrote. A run deletes a stale results file (its switch is off) only when it
// is recognised, and a commit record is acted on only for the project's own names: a file of
// the user's or of another project that happens to carry such a name stays.
#ifndef FLOWMIR_RESULTS_RESFILE_KINDS_H
#define FLOWMIR_RESULTS_RESFILE_KINDS_H

#include "results/results_state.h"

// Whether name (a bare file name, no folder) is one of the project's results names: the
// project's name and a results extension, or the project's name, "_", a part (a species, a
// zone) and the extension of a kind written per part.
bool resfile_owned(const ResultsState* fms, const char* name);

// Whether the file at path (in the project's folder) is recognisably a results file of the kind
// its name gives, written by this engine for this project: its header or its tags. A file
// that cannot be read, is not a regular file or is of a kind never deleted is not.
bool resfile_recognised(const ResultsState* fms, const char* path);

#endif
