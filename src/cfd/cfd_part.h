// The CFD zone's part of the run record: the coupling's settings from the run control and the
// zone's case, grid and fields. Above the results, below the engine.
#ifndef FLOWMIR_CFD_CFD_PART_H
#define FLOWMIR_CFD_CFD_PART_H

#include "results/results_state.h"

struct CfdState : ResultsState {
    // --- CFD coupling settings ---
    struct CfdSettings {
        float upper[12];  // bounds of the coupled variables
        float lower[12];
        float tol[2];
        int sw[6];
    } cfd;
    struct CfdRun* cfdRun;  // the CFD zone's case, grid and fields (cfd/cfd.h), or none
};

#endif
