// What a host asks about the run: its counts and its clock (FMI_NO_STATE without a record).
#include <cstring>

#include "cosim/cosim.h"
#include "engine/state.h"
#include "flowmir/fmi.h"
#include "transport/species.h"

// Each count getter returns FMI_NO_STATE (-1) only without a record, so a real count of 0 stays
// distinct; the terminal, leak and control-node counts read the co-simulation lists and are 0
// until those lists are built.
extern "C" int fmiGetNumZones(FlowmirState* fms) { return fms ? fms->nzone : FMI_NO_STATE; }
extern "C" int fmiGetNumPaths(FlowmirState* fms) { return fms ? fms->npath : FMI_NO_STATE; }
extern "C" int fmiGetNumJunctions(FlowmirState* fms) { return fms ? fms->njct : FMI_NO_STATE; }
extern "C" int fmiGetNumTerminals(FlowmirState* fms) { return fms ? fms->cosimLists.nterm : FMI_NO_STATE; }
extern "C" int fmiGetNumLeaks(FlowmirState* fms) { return fms ? fms->cosimLists.nleak : FMI_NO_STATE; }
extern "C" int fmiGetNumAHS(FlowmirState* fms) { return fms ? fms->nahs : FMI_NO_STATE; }
extern "C" int fmiGetNumCtms(FlowmirState* fms) { return fms ? fms->nctm : FMI_NO_STATE; }
extern "C" int fmiGetNumInputCtrlNodes(FlowmirState* fms) { return fms ? fms->cosimLists.ninode : FMI_NO_STATE; }
extern "C" int fmiGetNumOutputCtrlNodes(FlowmirState* fms) { return fms ? fms->cosimLists.nonode : FMI_NO_STATE; }

extern "C" int fmiGetCurrentDate(FlowmirState* fms) { return fms ? fms->dayofy : FMI_NO_STATE; }
// All clock values come back as ints, under the same rule as the counts.
extern "C" int fmiGetCurrentTime(FlowmirState* fms) { return fms ? fms->stepEndTime : FMI_NO_STATE; }
extern "C" int fmiGetSimulationStartDate(FlowmirState* fms) { return fms ? fms->date0 : FMI_NO_STATE; }
extern "C" int fmiGetSimulationStartTime(FlowmirState* fms) { return fms ? fms->time0 : FMI_NO_STATE; }
extern "C" int fmiGetSimulationEndDate(FlowmirState* fms) { return fms ? fms->date1 : FMI_NO_STATE; }
extern "C" int fmiGetSimulationEndTime(FlowmirState* fms) { return fms ? fms->time1 : FMI_NO_STATE; }
extern "C" int fmiGetSimulationTimeStep(FlowmirState* fms) { return fms ? fms->time_step : FMI_NO_STATE; }

extern "C" int fmiGetCtmName(FlowmirState* fms, int ctm, char* name)
{
    if (!fms) return FMI_NO_STATE;
    // Code 1 also covers a missing species table.
    if (ctm < 0 || ctm >= fms->nctm || !fms->ctm) return 1;
    if (!name) return 2;
    // Copies the full fixed width, so the caller's buffer must hold SPECIES_NAME_LEN bytes; the
    // last byte is then forced to zero, which cuts off the final character of a name that fills
    // the width.
    memcpy(name, fms->ctm[ctm].name, SPECIES_NAME_LEN);
    name[SPECIES_NAME_LEN - 1] = '\0';
    return 0;
}
