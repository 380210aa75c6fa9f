// What the control node functions share; the functions themselves are declared with their
// kinds' table (controls/ctrl_kinds.h).
#ifndef FLOWMIR_CONTROLS_CTRL_SIG_H
#define FLOWMIR_CONTROLS_CTRL_SIG_H

#include "controls/ctrl.h"

struct ControlsState;

// stepStartTime is a listing time (never with a listing step of 0).
int ctrl_isListTime(const ControlsState* fms);

#endif
