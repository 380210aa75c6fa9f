// The steady-state initialisation and the pieces of the clock shared by the loops.
#ifndef FLOWMIR_ENGINE_SIMINIT_H
#define FLOWMIR_ENGINE_SIMINIT_H

#include "engine/state.h"

// Computes the initial condition at the steady-state or start time; a steady-only run also
// writes its results.
extern "C" int sim_init(FlowmirState* fms, int steadyOnly);
// A host's inputs set before the first step: the starting state's airflows found again as the
// steady initialisation finds them, so that they are those of a batch run given the same
// inputs; the initial mass fractions stay.
void sim_init_resolve(FlowmirState* fms);
// Seconds from (day, time) to the end of the current step; crosses the year's end.
extern "C" int timeElapsed(FlowmirState* fms, int day, int time);
// Copies the zones' and junctions' mass fractions to their previous-step arrays.
void copyMassFractions(FlowmirState* fms);

#endif
