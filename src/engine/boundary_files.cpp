// The boundary files' table: every walk over them (a step, the variable-step segments, the
// check's read-through, the restarts and the closes) goes through it, so their order is one.
#include "engine/boundary_files.h"

#include "boundary/ctm_file.h"
#include "boundary/weather.h"
#include "boundary/wpc_file.h"
#include "controls/valfile.h"

namespace {
// The rows take the record; each file's functions take the part of the folder that reads it.
template <auto F> int getRow(FlowmirState* fms, int day, int time, int first) { return F(fms, day, time, first); }
template <auto F> void restartRow(FlowmirState* fms, int startDay, int endDay) { F(fms, startDay, endDay); }
template <auto F> void closeRow(FlowmirState* fms) { F(fms); }
}  // namespace

const BoundaryFile BOUNDARY_FILES[N_BOUNDARY_FILES] = {
    {"CTM", [](const FlowmirState* fms) { return fms->bnd.ctmFile != nullptr; }, getRow<CTM_get>, restartRow<CTM_restart>, closeRow<CTM_close>},
    {"WTH", [](const FlowmirState* fms) { return fms->bnd.wthFile != nullptr; }, getRow<WTH_get>, restartRow<WTH_restart>, closeRow<WTH_close>},
    // A wind-pressure file that a "*" ended is still read: its stream may be gone.
    {"WPC", [](const FlowmirState* fms) { return fms->bnd.wpcOpen != 0; }, getRow<WPC_get>, restartRow<WPC_restart>, closeRow<WPC_close>},
    {"CVF", [](const FlowmirState* fms) { return fms->bnd.cvfReady != 0; }, getRow<CVF_get>, restartRow<CVF_restart>, closeRow<CVF_close>},
    {"DVF", [](const FlowmirState* fms) { return fms->bnd.dvfReady != 0; }, getRow<DVF_get>, restartRow<DVF_restart>, closeRow<DVF_close>},
};

void boundaryFiles_restart(FlowmirState* fms, int startDay, int endDay)
{
    for (const BoundaryFile& f : BOUNDARY_FILES) f.restart(fms, startDay, endDay);
}

void boundaryFiles_close(FlowmirState* fms)
{
    for (const BoundaryFile& f : BOUNDARY_FILES) f.close(fms);
}
