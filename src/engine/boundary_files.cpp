// The boundary files' table: every walk over them (a step, the variable-step segments, the
// check's read-through, the restarts and the closes) goes through it, so their order is one.
#include "engine/boundary_files.h"

#include <cstring>

#include "boundary/ctm_file.h"
#include "boundary/weather.h"
#include "boundary/wpc_file.h"
#include "controls/valfile.h"
#include "project/run_modes.h"

// A file named in the run control: "null" or nothing names none.
static bool named(const char* path)
{
    return path[0] != '\0' && strcmp(path, "null") != 0;
}

// A host that sets the outdoor conditions, or a wind-pressure file that gives them, takes the
// weather file's place; likewise for the ambient concentrations.
static bool wantsWeather(const FlowmirState* fms)
{
    return isTransientAirflow(fms) && !fms->_useWPCwp && fms->bridge.state == 0 && named(fms->wthPath);
}

static bool wantsCtm(const FlowmirState* fms)
{
    return isTransientContaminants(fms) && fms->nctm > 0 && !fms->_useWPCmf && named(fms->ctmPath);
}

static bool wantsWpc(const FlowmirState* fms)
{
    return fms->wpcUse && fms->bridge.state == 0;
}

const BoundaryFile BOUNDARY_FILES[N_BOUNDARY_FILES] = {
    {"CTM", wantsCtm, CTM_init, [](const FlowmirState* fms) { return fms->bnd.ctmFile != nullptr; }, CTM_get,
     CTM_restart, CTM_close},
    {"WTH", wantsWeather, WTH_init, [](const FlowmirState* fms) { return fms->bnd.wthFile != nullptr; }, WTH_get,
     WTH_restart, WTH_close},
    // A wind-pressure file that a "*" ended is still read: its stream may be gone.
    {"WPC", wantsWpc, WPC_init, [](const FlowmirState* fms) { return fms->bnd.wpcOpen != 0; }, WPC_get,
     WPC_restart, WPC_close},
    {"CVF", nullptr, nullptr, [](const FlowmirState* fms) { return fms->bnd.cvfReady != 0; }, CVF_get, CVF_restart,
     CVF_close},
    {"DVF", nullptr, nullptr, [](const FlowmirState* fms) { return fms->bnd.dvfReady != 0; }, DVF_get, DVF_restart,
     DVF_close},
};

// The order of the first reads (rows of BOUNDARY_FILES).
static const int FIRST_READ[N_BOUNDARY_FILES] = {3, 4, 1, 0, 2};

void boundaryFiles_first(FlowmirState* fms)
{
    for (int i : FIRST_READ) {
        const BoundaryFile& f = BOUNDARY_FILES[i];
        bool read = f.open ? f.wanted(fms) : f.isOpen(fms);
        if (f.open && read) f.open(fms, fms->dayofy, fms->endDate, 1);
        if (read) f.get(fms, fms->dayofy, fms->stepStartTime, 1);
    }
    // Without the file no wind pressure comes from it.
    if (!wantsWpc(fms)) fms->wpcOption = 0;
}

void boundaryFiles_restart(FlowmirState* fms, int startDay, int endDay)
{
    for (const BoundaryFile& f : BOUNDARY_FILES) f.restart(fms, startDay, endDay);
}

void boundaryFiles_close(FlowmirState* fms)
{
    for (const BoundaryFile& f : BOUNDARY_FILES) f.close(fms);
}
