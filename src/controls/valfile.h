// The control value files and the control log: the continuous values file (CVF), whose
// columns are interpolated in time, the discrete values file (DVF), whose columns change at
// event times, the connection of control nodes and components to their columns, and the
// ".log" file of the `log` control nodes.
#ifndef FLOWMIR_CONTROLS_VALFILE_H
#define FLOWMIR_CONTROLS_VALFILE_H

#include "controls/controls_state.h"

// Kinds of ctrl_NeedCvfDvf: 3 CVF, 4 DVF. Kinds of vf_link: 1 CVF, 2 DVF.
extern "C" int ctrl_NeedCvfDvf(ControlsState* fms, int kind);

// Open the file, check that it covers startDay..endDay, read its columns and position on its
// first record. The column arrays are made by the first call of a run only (components and
// control nodes point into them); later calls reopen the stream and keep them.
extern "C" int CVF_init_data(ControlsState* fms, int startDay, int endDay, int allocate);
extern "C" int DVF_init_data(ControlsState* fms, int startDay, int endDay);
// Connect the `cvf` / `dvf` control nodes, after the components have been linked; the column
// names are then dropped. A missing column, of a node or of a component, stops the run.
extern "C" int CVF_init_controls(ControlsState* fms);
extern "C" int DVF_init_controls(ControlsState* fms);
// Points *target at the current value of the named column of the chosen file.
extern "C" void vf_link(ControlsState* fms, float** target, int kind, const char* name);
// Seconds to the later record, as the weather file's reader.
extern "C" int CVF_get(ControlsState* fms, int day, int time, int advancePastNow);
extern "C" int DVF_get(ControlsState* fms, int day, int time, int advancePastNow);
// Prepare again from startDay (the year's end, a new cyclic day) without reallocating.
void CVF_restart(ControlsState* fms, int startDay, int endDay);
void DVF_restart(ControlsState* fms, int startDay, int endDay);
// Close the streams and release the arrays at the end of the run.
void CVF_close(ControlsState* fms);
void DVF_close(ControlsState* fms);

// The control log.
extern "C" void set_ulogc_open(ControlsState* fms);
extern "C" void set_ulogc_write(ControlsState* fms);
extern "C" void set_ulogc_close(ControlsState* fms, int remove);
// After a fatal error: forgets the log, whose temporary file the run abandons.
void ctrlLog_abandon(ControlsState* fms);
int ctrlLogOpen(ControlsState* fms);

#endif
