// The controls' part of the run record: the control network, schedules, occupancy and
// exposures, and the clock of the step the controls evaluate.
#ifndef FLOWMIR_CONTROLS_CONTROLS_STATE_H
#define FLOWMIR_CONTROLS_CONTROLS_STATE_H

#include <cstdint>
#include <cstdio>

#include "airflow/airflow_state.h"

struct CseInstance;
struct ResFile;
struct DaySchedule;
struct WeekSchedule;
struct CtrlNode;
struct OccSchedule;
struct Exposure;
struct OccSource;

// The control network's own state (controls/): the evaluation order, the `log` nodes and their
// results file, and the value files' column names until the nodes are connected.
struct ControlNet {
    CtrlNode* ctrlSeq;        // evaluation order
    int nlogCtrl;             // `log` nodes
    CtrlNode** ctrlLogs;      // [0..nlogCtrl-1] the `log` nodes in control-number order
    ResFile* ctrlLog;         // the control log's results file, or none
    FILE* ctrlLogFile;        // its open stream, or none
    char (*cvfNames)[16];     // [0..ncvf-1] CVF column names, until the control nodes are connected
    char (*dvfNames)[16];     // [0..ndvf-1] DVF column names, until the control nodes are connected
    struct VfColumnUse* cvfUse;  // where each CVF column is named and who reads it, until then too
    struct VfColumnUse* dvfUse;  // the same for the DVF
};

struct ControlsState : AirflowState {
    char _prjname[256];  // the project's name, which the control log takes
    int stepStartTime;
    float dt;
    ControlNet ctrl;  // the control network: evaluation order, the control log, value-file names

    // --- occupancy and exposures (controls/occupancy.h) ---
    int nosh;                    // occupancy day schedules
    OccSchedule** OshLst;        // [1..nosh], until network assembly
    int nExposures;
    Exposure** PxLst;            // [1..nExposures], until network assembly
    Exposure* exposures;         // in file order
    OccSource* occSources;       // sources the occupants carry
    int ndsh;
    DaySchedule* daySchedList;   // in file order
    DaySchedule** DshLst;        // [1..ndsh]
    WeekSchedule* weekSchedList;
    int schedDayType;            // day-type index (0-based) of the last seek
    int occupancyOn;             // a sensor reads zone occupancy
    // Active lists (the value files link sources by name through them): [0] trace species (every species when the solver does not split them),
    // [1] non-trace species.
    CseInstance* css[2];
};

#endif
