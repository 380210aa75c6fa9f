// Pieces of the run sequence shared by its end functions.
#ifndef FLOWMIR_ENGINE_DRIVER_H
#define FLOWMIR_ENGINE_DRIVER_H

#include "engine/run.h"

// Releases every run array and both block lists.
void releaseRunMemory(FlowmirState* fms);
// What finish does before it ends the process: the results files abandoned (earlier results
// kept), the boundary files closed, the bridge told. A host that must outlive a failed run (an
// FMU inside its importer) calls this from its own finish function instead of ending.
void finish_abandon(FlowmirState* fms, int status);
// The cyclic driver: one day repeated until its daily maxima settle, then written.
extern "C" void drive_sim_loop_cyclic(FlowmirState* fms);

#endif
