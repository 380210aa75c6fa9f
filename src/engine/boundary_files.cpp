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

namespace {
// The rows take the record; each file's functions take the part of the folder that reads it.
template <auto F> int getRow(FlowmirState* fms, int day, int time, int first) { return F(fms, day, time, first); }
template <auto F> void restartRow(FlowmirState* fms, int startDay, int endDay) { F(fms, startDay, endDay); }
template <auto F> void closeRow(FlowmirState* fms) { F(fms); }
template <auto F> void openRow(FlowmirState* fms, int startDay, int endDay, int allocate)
{
    F(fms, startDay, endDay, allocate);
}
}  // namespace

const BoundaryFile BOUNDARY_FILES[N_BOUNDARY_FILES] = {
    {"CTM", wantsCtm, openRow<CTM_init>, [](const FlowmirState* fms) { return fms->bnd.ctmFile != nullptr; },
     getRow<CTM_get>, restartRow<CTM_restart>, closeRow<CTM_close>},
    {"WTH", wantsWeather, openRow<WTH_init>, [](const FlowmirState* fms) { return fms->bnd.wthFile != nullptr; },
     getRow<WTH_get>, restartRow<WTH_restart>, closeRow<WTH_close>},
    // A wind-pressure file that a "*" ended is still read: its stream may be gone.
    {"WPC", wantsWpc, openRow<WPC_init>, [](const FlowmirState* fms) { return fms->bnd.wpcOpen != 0; },
     getRow<WPC_get>, restartRow<WPC_restart>, closeRow<WPC_close>},
    {"CVF", nullptr, nullptr, [](const FlowmirState* fms) { return fms->bnd.cvfReady != 0; }, getRow<CVF_get>,
     restartRow<CVF_restart>, closeRow<CVF_close>},
    {"DVF", nullptr, nullptr, [](const FlowmirState* fms) { return fms->bnd.dvfReady != 0; }, getRow<DVF_get>,
     restartRow<DVF_restart>, closeRow<DVF_close>},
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
