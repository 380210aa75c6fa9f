// The boundary files' table: every walk over them (a step, the variable-step segments, the
// check's read-through, the restarts and the closes) goes through it, so their order is one.
#include "engine/boundary_files.h"

#include "boundary/ctm_file.h"
#include "boundary/weather.h"
#include "boundary/wpc_file.h"
#include "controls/valfile.h"

const BoundaryFile BOUNDARY_FILES[N_BOUNDARY_FILES] = {
    {"CTM", [](const FlowmirState* fms) { return fms->bnd.ctmFile != nullptr; }, CTM_get, CTM_restart, CTM_close},
    {"WTH", [](const FlowmirState* fms) { return fms->bnd.wthFile != nullptr; }, WTH_get, WTH_restart, WTH_close},
    // A wind-pressure file that a "*" ended is still read: its stream may be gone.
    {"WPC", [](const FlowmirState* fms) { return fms->bnd.wpcOpen != 0; }, WPC_get, WPC_restart, WPC_close},
    {"CVF", [](const FlowmirState* fms) { return fms->bnd.cvfReady != 0; }, CVF_get, CVF_restart, CVF_close},
    {"DVF", [](const FlowmirState* fms) { return fms->bnd.dvfReady != 0; }, DVF_get, DVF_restart, DVF_close},
};

void boundaryFiles_restart(FlowmirState* fms, int startDay, int endDay)
{
    for (const BoundaryFile& f : BOUNDARY_FILES) f.restart(fms, startDay, endDay);
}

void boundaryFiles_close(FlowmirState* fms)
{
    for (const BoundaryFile& f : BOUNDARY_FILES) f.close(fms);
}
