// The "Occupant Day Schedule" and "Occupant Exposure" sections.
#include "controls/occupancy.h"
#include "project/check.h"
#include "project/components.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"
#include "support/pool_array.h"
#include "transport/species.h"

// DAY is the length of a day in seconds, the time a schedule's last point must carry to close the
// day at 24:00:00.
enum { DAY = 86400 };

// Gives each of the seven parallel point arrays npts entries from the pool. Only time, zoneNr, x,
// y and relHt are filled while reading; zone and cell are left for later set-up.
static void occ_point_arrays(ControlsState* fms, MemBlock** pool, OccSchedule* os, int npts)
{
    os->time = pool_arrayt<int>(fms, pool, npts, "time");
    os->zoneNr = pool_arrayt<int>(fms, pool, npts, "zoneNr");
    os->zone = pool_arrayt<AirNode*>(fms, pool, npts, "zone");
    os->x = pool_arrayt<float>(fms, pool, npts, "X");
    os->y = pool_arrayt<float>(fms, pool, npts, "Y");
    os->relHt = pool_arrayt<float>(fms, pool, npts, "relHt");
    os->cell = pool_arrayt<OccCell>(fms, pool, npts, "cell");
}

// The segment walk needs a whole day of segments in time order: at least two points, from
// 00:00:00 to 24:00:00, times not decreasing.
static void occ_points(ControlsState* fms, MemBlock** pool, OccSchedule* os, int npts)
{
    if (npts < 2) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Occupancy schedule %d needs at least 2 points, has %d", os->nr,
               npts);
        return;
    }
    // The count is checked against what nxt_remaining reports before any array is allocated, so a
    // count the input cannot supply allocates nothing.
    if (npts > nxt_remaining(fms)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid point count in occupancy schedule %d: %d", os->nr, npts);
        return;
    }
    occ_point_arrays(fms, pool, os, npts);
    int read = 0;
    // The loop stops early at the end of the input. read counts only the points actually stored,
    // and the check after the loop turns a short schedule into an error.
    for (int j = 0; j < npts && !nxt_at_end(fms); j++, read++) {
        os->time[j] = readHMS(fms, 1);
        int z = readIX(fms, 0);
        os->x[j] = readR4(fms, 0);
        os->y[j] = readR4(fms, 0);
        os->relHt[j] = readR4(fms, 0);
        // Valid zone numbers run from OCC_AMBIENT (-1) through OCC_OUT (0) to nzone.
        if (z < OCC_AMBIENT || z > fms->nzone) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid zone number, Occ %d", os->nr);
            return;
        }
        // Out of the building at midnight means staying where the day ended.
        if (z == OCC_OUT && os->time[j] == DAY && j > 0) z = os->zoneNr[j - 1];
        os->zoneNr[j] = z;
        // Equal times are accepted and give a segment of zero length. Only a step back in time is
        // rejected.
        if (j > 0 && os->time[j] < os->time[j - 1]) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Occupancy schedule %d: point times must not decrease", os->nr);
            return;
        }
    }
    // npts is set to the number of points read before the end checks, so a later walk cannot reach
    // points that were never filled.
    os->npts = read;
    if (read < npts) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Occupancy schedule %d: end of file within its %d points", os->nr,
               npts);
        return;
    }
    // These checks run only when every point was read; a short schedule has already returned.
    if (os->time[0] != 0)
        errorf(fms, ERROR, __FILE__, __LINE__, "Occupancy schedule %d: the first point must be at 00:00:00",
               os->nr);
    if (os->time[npts - 1] != DAY)
        errorf(fms, ERROR, __FILE__, __LINE__, "Occupancy schedule %d: the last point must be at 24:00:00",
               os->nr);
}

// Reads the section into a table indexed 1..n. Each record holds a point count, an integer that is
// skipped, a name and a description, and then its points. Reading stops at the first record after
// which prj_errors reports an error. n is still returned and stays in nosh.
int occ_read(ControlsState* fms, MemBlock** pool)
{
    int n = comp_read_count(fms, "Occupant Day Schedule");
    fms->nosh = n;
    // The table runs from 1 to n; occ_free_list releases it with the same bounds.
    fms->OshLst = n > 0 ? alc_vt<OccSchedule*>(fms, 1, n, "OshLst") : nullptr;
    char word[4096], line[4096];
    for (int i = 1; i <= n; i++) {
        if (prj_record_number(fms, "Occpancy-schedule", i)) break;
        OccSchedule* os = alc_ect<OccSchedule>(fms, pool, "osch");
        os->nr = i;
        fms->OshLst[i] = os;
        int npts = readI2(fms, 0);
        // The second integer of the record is read and discarded.
        readI2(fms, 0);
        word[0] = '\0';
        nxtwrd(fms, word, 0, sizeof word);  // name
        nxtwrd(fms, line, 3, sizeof line);  // description
        occ_points(fms, pool, os, npts);
        // The error count is checked after each record, so the records after a bad one are never
        // read.
        if (prj_errors(fms) > 0) break;
    }
    prj_section_end(fms, "Occupant Day Schedule");
    return n;
}

// What scales a carried source: a week schedule, or a value-file column named on the line.
static void occ_source_scale(ControlsState* fms, OccSource* src, int exposureNr)
{
    // A week-schedule number of 0 means none. Only a positive number that comp_check_ref accepts
    // and whose table entry exists is stored, and it raises that schedule's useCount.
    int w = readIX(fms, 0);
    if (comp_check_ref(fms, w, 0, fms->nwsh, "Invalid week-schedule number, exposure", exposureNr) && w > 0 &&
        fms->WshLst && fms->WshLst[w]) {
        src->wshNr = w;
        fms->WshLst[w]->useCount++;
    }
    src->rate = readR4(fms, 0);
    char word[4096];
    nxtwrd(fms, word, 0, sizeof word);  // units
    // comp_read_value_file fills valueName, and its result becomes valueKind.
    src->valueKind = (short)comp_read_value_file(fms, src->valueName);
}

// One source line: the species, and for an emitting occupant and a simulated species the
// source itself; the rest of the line belongs to the editor.
static void occ_source_line(ControlsState* fms, MemBlock** pool, Exposure* ex, OccSource*** tail)
{
    char name[4096];
    name[0] = '\0';
    nxtwrd(fms, name, 1, sizeof name);
    int k = species_find(up(fms), name);
    // The line still gives up its species name when no source is made. That happens for a
    // non-emitting exposure, or a species outside 0..nctm-1, for example when species_find returns
    // -1. The rest of the line then goes to check_free_text.
    if (!ex->emits || k < 0 || k >= fms->nctm) {
        check_free_text(fms);
        return;
    }
    // The new source is linked in at *tail, and tail then moves to its next field. Sources
    // therefore stay in file order across every exposure that shares the tail.
    OccSource* src = alc_ect<OccSource>(fms, pool, "pxs");
    src->owner = ex;
    src->species = k;
    occ_source_scale(fms, src, ex->nr);
    **tail = src;
    *tail = &src->next;
}

// Exposures and their carried sources are appended to fms->exposures and fms->occSources after any
// records already there, and are also indexed 1..n in PxLst. Occupancy schedules are looked up in
// OshLst, so occ_read has to come first.
int exposure_read(ControlsState* fms, MemBlock** pool)
{
    int n = comp_read_count(fms, "Occupant Exposure");
    fms->nExposures = n;
    fms->PxLst = n > 0 ? alc_vt<Exposure*>(fms, 1, n, "PxLst") : nullptr;
    // Walking to the end of the list keeps earlier records and appends the new ones after them.
    Exposure** tail = &fms->exposures;
    while (*tail) tail = &(*tail)->next;
    OccSource** srcTail = &fms->occSources;
    while (*srcTail) srcTail = &(*srcTail)->next;
    char line[4096];
    for (int i = 1; i <= n; i++) {
        if (prj_record_number(fms, "Exposure", i)) break;
        Exposure* ex = alc_ect<Exposure>(fms, pool, "pexp");
        ex->nr = i;
        fms->PxLst[i] = ex;
        *tail = ex;
        tail = &ex->next;
        // With no simulated species, expos is not allocated here.
        if (fms->nctm > 0) ex->expos = pool_arrayt<float>(fms, pool, fms->nctm, "expos");
        ex->emits = readI2(fms, 0);
        int nsrc = readIX(fms, 0);
        ex->mult = readR4(fms, 0);
        // An integer of the record is read and discarded.
        readI2(fms, 0);
        nxtwrd(fms, line, 3, sizeof line);  // description
        for (int k = 0; k < SCHED_DAY_TYPES; k++) {
            int s = readI2(fms, k == 0 ? 1 : 0);
            // A schedule number of 0 leaves that day type without a schedule. An index that
            // comp_check_ref rejects is also left empty.
            if (comp_check_ref(fms, s, 0, fms->nosh, "Invalid occupancy-schedule number, exposure", i) && s > 0)
                ex->occSched[k] = fms->OshLst[s];
        }
        // The source count is checked only after the day-type references. A bad count ends the
        // section, so the exposure already linked keeps no sources.
        if (nsrc < 0 || nsrc > nxt_remaining(fms)) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid source count, exposure %d: %d", i, nsrc);
            break;
        }
        // srcTail is shared by all exposures, so every carried source joins one list in file
        // order.
        for (int k = 0; k < nsrc && !nxt_at_end(fms); k++) occ_source_line(fms, pool, ex, &srcTail);
        if (prj_errors(fms) > 0) break;
    }
    prj_section_end(fms, "Occupant Exposure");
    return n;
}

void occ_free_list(ControlsState* fms)
{
    // Only the table is released, with the 1-based bounds it was allocated with; the records stay
    // in the pool.
    if (fms->nosh > 0) fre_vt(fms, fms->OshLst, 1, fms->nosh);
    fms->OshLst = nullptr;
}

void exposure_free_list(ControlsState* fms)
{
    // As for the schedule table, only PxLst is released, with bounds 1..nExposures.
    if (fms->nExposures > 0) fre_vt(fms, fms->PxLst, 1, fms->nExposures);
    fms->PxLst = nullptr;
}
