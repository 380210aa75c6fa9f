// Creating and initialising the state record.
#include <cstdlib>
#include <cstring>

#include "cfd/cpl.h"
#include "engine/run.h"

// Sets the logging and error hooks to none, the error and allocation counters to zero, the path
// separator to '/' and the last error to empty; always returns 0.
extern "C" int initCommonState(FlowmirState* fms)
{
    fms->logFile = nullptr;
    fms->errorFcn = nullptr;
    fms->logFcn = nullptr;
    fms->finishFcn = nullptr;
    fms->errorCount = 0;
    fms->dirChar = '/';  // this platform's separator
    fms->bytesAllocated = 0;
    fms->bytesFreed = 0;
    fms->_UNXT = nullptr;
    fms->echo = 0;
    fms->lastError[0] = '\0';
    return 0;
}

extern "C" int initCFDState(FlowmirState* fms)
{
    // All 12 CFD bounds start wide open, from 1e-10 up to 1e10; both tolerances start at 0.001 and
    // all six switches start on.
    for (int i = 0; i < 12; i++) {
        fms->cfd.upper[i] = 1e10f;
        fms->cfd.lower[i] = 1e-10f;
    }
    fms->cfd.tol[0] = fms->cfd.tol[1] = 0.001f;
    for (int i = 0; i < 6; i++) fms->cfd.sw[i] = 1;
    fms->cplLinkPressures = [](AirflowState* s, AirLink* link, double* out1, double* out2) {
        return innimbal_loc(up(s), link, out1, out2);
    };
    fms->cplConcentrations = [](TransportState* s, MfSystem* sys, int apply) { return inctmctm(up(s), sys, apply); };
    return 0;
}

extern "C" int initFlowmirState(FlowmirState* fms)
{
    // The whole record is zeroed first, so only the nonzero defaults are set after it; the two
    // init calls must come after this or the memset would wipe what they set.
    memset(fms, 0, sizeof *fms);
    initCommonState(fms);
    fms->_wPBridge = 1;
    fms->stsMinDt = 100000.0f;
    fms->stsSetting = 3;
    fms->wpcSetting = 1;
    fms->fltSumIndex = -1;
    fms->iH2O = -1;
    fms->afResolve = 1;
    initCFDState(fms);
    return 0;
}

extern "C" FlowmirState* flowmirNewState(void)
{
    // When malloc fails, null is returned and no initialisation runs.
    FlowmirState* fms = static_cast<FlowmirState*>(malloc(sizeof(FlowmirState)));
    if (fms) initFlowmirState(fms);
    return fms;
}

extern "C" void flowmirFreeState(FlowmirState* fms)
{
    // Frees only the record itself; nothing it points to, such as an open log file, is closed or
    // freed here.
    free(fms);
}

// Without a record a setter has nowhere to keep its option: it says so (-1) and touches nothing.
extern "C" int flowmirSetGuiMode(FlowmirState* fms, int on)
{
    if (!fms) return -1;
    fms->guiMode = on;
    return 0;
}

extern "C" int flowmirSetPauseAtStart(FlowmirState* fms, int on)
{
    if (!fms) return -1;
    fms->pauseAtStart = on;
    return 0;
}

extern "C" int flowmirSetInputTest(FlowmirState* fms, int on)
{
    if (!fms) return -1;
    fms->inputTest = on;
    return 0;
}

extern "C" int flowmirSetQuiet(FlowmirState* fms, int on)
{
    if (!fms) return -1;
    fms->quiet = on;
    return 0;
}

extern "C" int flowmirSetCheck(FlowmirState* fms, int on)
{
    if (!fms) return -1;
    fms->check = on;
    // Switching check on also switches inputTest on; switching it off leaves inputTest as it was.
    if (on) fms->inputTest = 1;
    return 0;
}

extern "C" int flowmirSetFactorisation(FlowmirState* fms, int choice)
{
    if (!fms) return -1;
    // A choice outside the enum's range returns 1 and keeps the previous setting, unlike the -1
    // returned for a missing record.
    if (choice < FLOWMIR_FACTOR_AUTO || choice > FLOWMIR_FACTOR_LDLT) return 1;
    fms->afFactorChoice = choice;
    return 0;
}

extern "C" int flowmirSetAirflowStart(FlowmirState* fms, int start)
{
    if (!fms) return -1;
    // As with the factorisation, an out-of-range start returns 1 and leaves afStart.order
    // unchanged.
    if (start < FLOWMIR_START_PREVIOUS || start > FLOWMIR_START_QUADRATIC) return 1;
    fms->afStart.order = start;
    return 0;
}
