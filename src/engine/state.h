// The simulation state record: everything one run owns lives here.
#ifndef FLOWMIR_ENGINE_STATE_H
#define FLOWMIR_ENGINE_STATE_H

#include <cstdint>
#include <cstdio>

#include "cfd/cfd_part.h"

// The whole record of a run: the parts of the folders below (support/common.h, then
// project/project_state.h up to results/results_state.h and cfd/cfd_part.h, each deriving from
// the one below) and the parts of bldgtest/, cosim/ and the engine's own. The chain has single inheritance
// and no virtual functions, so every part begins at the record's address.
struct FlowmirState : CfdState {
    int pauseAtStart;
    const char* fmuOut;             // --fmu: the FMU to write once the input test passes, host-owned
    struct FmuModel* fmuModel;      // its variables, kept from the set-up to the end of the test
    char _pext[256];
    int setupCalls;
    void (*prjDataReadyFcnP)(void);
    int useVolumeFlows;  // the co-simulation flow getters return m3/s
    int cosimReady;      // fmiSetupSimulation set the run up: the host may step and end it
    void* dlgWindow;
    int assumeConverged;  // the console user asked to take the cyclic day as converged
    int stsSetting;  // further STS setting
    int wpcSetting;  // wind-pressure-file setting
    int fltSumIndex; // filter summary index

    // --- building tests and duct balancing (bldgtest/bldgtest.h) ---
    struct BalOut {
        FILE* balFile;              // the open ".bal" report, or none
        struct BalDat* balGroups;   // fan groups of the duct balancing, newest first
    } bal;
};

#endif
