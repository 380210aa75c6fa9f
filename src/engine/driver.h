// Pieces of the run sequence shared by its end functions.
#ifndef FLOWMIR_ENGINE_DRIVER_H
#define FLOWMIR_ENGINE_DRIVER_H

#include "engine/run.h"

// Releases every run array and both block lists.
void releaseRunMemory(FlowmirState* fms);
// The cyclic driver: one day repeated until its daily maxima settle, then written.
extern "C" void drive_sim_loop_cyclic(FlowmirState* fms);

#endif
