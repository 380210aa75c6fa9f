// Starting a run from the restart file ".rst" (its layout and writer: results/restart_file.h).
#ifndef FLOWMIR_ENGINE_RESTART_H
#define FLOWMIR_ENGINE_RESTART_H

#include "results/restart_file.h"

// Loads the snapshot of date from the project's ".rst": 0 when loaded, 1 otherwise (the file,
// the buffer and the network's state are then as they were before the call).
extern "C" int rstget(FlowmirState* fms, int date);
// The initial condition from the snapshot of restartDate: 0 when loaded, 1 when not.
extern "C" int sim_init_restart(FlowmirState* fms);

#endif
