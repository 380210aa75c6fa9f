// The control network: control nodes that each compute one output per time step from
// schedules, sensors, constants, value files and other nodes' outputs; their section reader,
// their linking and ordering, the node functions and the per-step driver.
#ifndef FLOWMIR_CONTROLS_CTRL_H
#define FLOWMIR_CONTROLS_CTRL_H

#include "controls/ctrl_kinds.h"
#include "controls/controls_state.h"

struct CtrlNode {
    CtrlNode* next;     // evaluation order
    float out;
    float* in1;
    float* in2;
    void* data;         // the type's parameters and state
    CtrlFcn sigFn;
    int flags;          // sensors: bit 0 offset and scale, bit 1 time constant
    int nr;
    int in1Nr, in2Nr;
    int seqNr;
    short type;         // CtrlType, the row of ctrl_kinds
    char name[16];
};

// Whether the node's kind has every flag (CtrlFlag) of all.
inline bool ctrl_is(const CtrlNode* node, unsigned all)
{
    return node && (ctrl_kinds[node->type].flags & all) == all;
}

// "Controls" section: fms->nctrl nodes in fms->CtLst (1..nctrl). Day and week schedules are
// read before it.
extern "C" int ctrl_read(ControlsState* fms, MemBlock** pool);
void ctrl_free_lists(ControlsState* fms);

// Network set-up: inputs, sensors and `set` outputs resolved, the evaluation chain
// fms->ctrl.ctrlSeq and the table of logged nodes fms->ctrl.ctrlLogs built.
extern "C" void ctrl_link(ControlsState* fms);
// Evaluates the network once in sequence; with logFlag a control-log line at listing times.
extern "C" void ctrl_sim(ControlsState* fms, int logFlag);
// Schedules, controls and the temperatures they set, for the step ending at t.
extern "C" void setSchedulesAndControls(ControlsState* fms, int t, int logFlag);

extern "C" int haveCtrlNode_byType(const CtrlNode* list, int type);
extern "C" int haveCtrlNode_usesListTime(ControlsState* fms);

#endif
