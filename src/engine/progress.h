// Progress of a run on a terminal: one line rewritten in place with the share of the simulated
// period done, the simulated date and time, and the elapsed and expected remaining time; after
// a completed run a closing line naming the results files. Anywhere else (pipes, hosts, quiet
// runs) the plain progress lines are written instead and nothing here shows.
#ifndef FLOWMIR_ENGINE_PROGRESS_H
#define FLOWMIR_ENGINE_PROGRESS_H

#include "engine/state.h"

// Whether this run draws its progress on a terminal.
int progress_wanted(FlowmirState* fms);
// The transient loop starts (a cyclic run starts it once per day).
void progress_begin(FlowmirState* fms);
// After the clock has advanced: redraws the line now and then, and at the period's last step.
void progress_step(FlowmirState* fms);
// Ends the open line so that other text starts on a line of its own.
void progress_break(FlowmirState* fms);
// Wall-clock seconds, for timing a pause.
double progress_clock(void);
// The run was paused for this long: left out of "elapsed" and "left".
void progress_paused(FlowmirState* fms, double seconds);
// The closing line of a completed run: the results files (final names) in their folder.
void progress_results(FlowmirState* fms, const char* const* paths, int n);

#endif
