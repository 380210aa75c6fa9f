// The transient loop: clock, day change, density iteration, console pause.
#ifndef FLOWMIR_ENGINE_SIMLOOP_H
#define FLOWMIR_ENGINE_SIMLOOP_H

#include "engine/state.h"

// Prepares the transient loop and, unless co-simulating, runs it; write: results are written.
extern "C" int sim_loop_init(FlowmirState* fms, int write);
// The loop itself; in co-simulation one step.
extern "C" int sim_loop_start(FlowmirState* fms, int write);
// The loop's end once the period is over (a host-stepped run: at fmiEndSimulation).
extern "C" int sim_loop_done(FlowmirState* fms, int write);
// Day change at midnight (and the year's end after day 365).
extern "C" void rolloverNewSimDate(FlowmirState* fms, int write);
// One pass of a density iteration (it counts from 1); true when the densities have settled.
typedef bool (*DensityPass)(FlowmirState* fms, int it, void* ctx);
// The density iteration: passes until one settles, at most densItmax (never fewer than 2
// allowed); running out is an ERROR and the step goes on as if the densities had settled.
void densityIteration(FlowmirState* fms, DensityPass pass, void* ctx);
// 0 go on, 1 assume convergence at the end of the day, 2 quit.
extern "C" int simInterrupt_checkInterrupt(FlowmirState* fms);
extern "C" void simInterrupt_writeInstructions(FlowmirState* fms);
// Results of a steady-only run, written once after the initialisation.
void steadyResults(FlowmirState* fms);

#endif
