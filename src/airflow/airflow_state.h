// The airflow's part of the run record: the starting pressures, the wind-profile caches, the
// airflow solution's counters and the coupled zone's pressure exchange.
#ifndef FLOWMIR_AIRFLOW_AIRFLOW_STATE_H
#define FLOWMIR_AIRFLOW_AIRFLOW_STATE_H

#include <cstdint>
#include <cstdio>

#include "boundary/boundary_state.h"

struct Wpf;
struct AirLink;

struct AirflowState : BoundaryState {
    int guiMode;  // the host shows dialogs: a failed airflow solution asks whether to go on
    // Starting pressures of each step's airflow solution (airflow/af_start.cpp): the last step's
    // (order 0, the default), or extrapolated from the last two (1) or three (2) steps' solutions.
    struct AirflowStart {
        int order;
        int known;  // steps' solutions kept so far, at most 2
        double* P1; // [0..nafnd) the solution one step back
        double* P2; // ... two steps back
    } afStart;
    int dayofy;
    int stepEndTime;
    float rdt;
    int trackBases;          // air masses follow the non-trace species in every assembly
    int afIgnoreFail;   // convergence failures are only logged
    const Wpf* wpLinLast;  // profile interpolation caches: last table and index
    int wpLinIdx;
    const Wpf* wpSplLast;
    int wpSplIdx;

    // --- statistics of the run ---
    double afTime;  // accumulated airflow solution time, s
    int nSolveAf, nFillAf, nLufSkyS, nLusSkyS, nSaPcg, nSaPcgIt;
    int nLufSkyN, nLusSkyN, nLufGe, nLusGe;
    int nCubicA, nCubicN;
    int nDwcLam, nDwcTrns, nDwcTurb;
    // The coupled zone's exchanges within a pass of the airflow and the transport (cfd/cpl.h),
    // set with the part's initial values: the layers below the CFD reach it only through these.
    int (*cplLinkPressures)(AirflowState* fms, AirLink* link, double* out1, double* out2);
};

#endif
