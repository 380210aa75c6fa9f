// What docs/architecture.md promises of a prepared run, checked in a debug build.
#ifndef FLOWMIR_ENGINE_INVARIANTS_H
#define FLOWMIR_ENGINE_INVARIANTS_H

#include "engine/state.h"

// Asserts, once the run is prepared and before its first step: the record begins with its
// common part; the records of project reading are released; the node and link arrays walk the
// lists in order; every results file is written under a temporary name beside its own. Nothing
// in a release build.
void run_invariants(FlowmirState* fms);

#endif
