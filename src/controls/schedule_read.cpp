// The "Day Schedule" and "Week Schedule" sections.
#include "controls/schedule.h"
#include "project/check.h"
#include "project/components.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"
#include "support/pool_array.h"

// The points of one schedule. A schedule needs a segment to interpolate on, and the seek walks
// forward in time, so the times must not decrease.
static void dschd_points(ControlsState* fms, MemBlock** pool, DaySchedule* ds, int npts)
{
    // A schedule with fewer than two points gets no arrays and keeps the npts it was allocated
    // with.
    if (npts < 2) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Day schedule %d needs at least 2 points, has %d", ds->nr, npts);
        return;
    }
    // The count is checked against the remaining input before the two arrays are allocated.
    if (npts > nxt_remaining(fms)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid point count in day schedule %d: %d", ds->nr, npts);
        return;
    }
    ds->times = pool_arrayt<int>(fms, pool, npts, "time");
    ds->values = pool_arrayt<float>(fms, pool, npts, "ctvl");
    int read = 0;
    for (int j = 0; j < npts && !nxt_at_end(fms); j++, read++) {
        ds->times[j] = readHMS(fms, 1);
        ds->values[j] = readR4(fms, 0);
        // Equal successive times are allowed and make a segment of zero length; only a decreasing
        // time is an error.
        if (j > 0 && ds->times[j] < ds->times[j - 1]) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Day schedule %d: point times must not decrease", ds->nr);
            return;
        }
    }
    // The points that were read, so that nothing walks past them.
    ds->npts = read;
    // The warning needs every point read. For example, a last time of 64800 prints as 64800/3600 =
    // 18, 64800/60%60 = 0 and 64800%60 = 0, that is 18:00:00.
    if (read == npts && read > 0 && ds->times[read - 1] < 86400)
        errorf(fms, WARNING, __FILE__, __LINE__,
               "Day schedule %d ends at %02d:%02d:%02d, before 24:00:00: its last segment goes on to midnight",
               ds->nr, ds->times[read - 1] / 3600, ds->times[read - 1] / 60 % 60, ds->times[read - 1] % 60);
    if (read < npts)
        errorf(fms, ERROR, __FILE__, __LINE__, "Day schedule %d: end of file within its %d points", ds->nr, npts);
}

// Day schedules are appended to daySchedList in file order and indexed 1..n in DshLst. Reading
// stops at the first record after which prj_errors reports an error, and n is still returned.
int dschd_read(ControlsState* fms, MemBlock** pool)
{
    int n = comp_read_count(fms, "Day Schedule");
    fms->ndsh = n;
    fms->DshLst = n > 0 ? alc_vt<DaySchedule*>(fms, 1, n, "DshLst") : nullptr;
    DaySchedule** tail = &fms->daySchedList;
    while (*tail) tail = &(*tail)->next;
    char line[4096];
    for (int i = 1; i <= n; i++) {
        if (prj_record_number(fms, "Day-schedule", i)) break;
        DaySchedule* ds = alc_ect<DaySchedule>(fms, pool, "dsch");
        ds->nr = i;
        fms->DshLst[i] = ds;
        *tail = ds;
        tail = &ds->next;
        int npts = readI2(fms, 0);
        // A shape other than 0 or 1 is reported, but the record's points are still read.
        ds->shape = readI2(fms, 0);
        // Two integers of the record are read and discarded.
        readI2(fms, 0);
        readI2(fms, 0);
        if (ds->shape != 0 && ds->shape != 1)
            errorf(fms, ERROR, __FILE__, __LINE__, "Day schedule %d: invalid shape %d", i, ds->shape);
        check_free_text(fms);  // the editor's rest of the line
        nxtwrd(fms, line, 3, sizeof line);  // description
        dschd_points(fms, pool, ds, npts);
        if (prj_errors(fms) > 0) break;
    }
    prj_section_end(fms, "Day Schedule");
    return n;
}

// Each of the twelve day types must name an existing day schedule in DshLst, so dschd_read has to
// run first. A 0 is an error here, unlike in an exposure, where it means none.
int wschd_read(ControlsState* fms, MemBlock** pool)
{
    int n = comp_read_count(fms, "Week Schedule");
    fms->nwsh = n;
    fms->WshLst = n > 0 ? alc_vt<WeekSchedule*>(fms, 1, n, "WshLst") : nullptr;
    WeekSchedule** tail = &fms->weekSchedList;
    while (*tail) tail = &(*tail)->next;
    char word[4096], line[4096];
    for (int i = 1; i <= n; i++) {
        if (prj_record_number(fms, "Week-schedule", i)) break;
        WeekSchedule* ws = alc_ect<WeekSchedule>(fms, pool, "wsch");
        ws->nr = i;
        fms->WshLst[i] = ws;
        *tail = ws;
        tail = &ws->next;
        readI2(fms, 0);
        readI2(fms, 0);
        nxtwrd(fms, word, 0, sizeof word);  // name
        nxtwrd(fms, line, 3, sizeof line);  // description
        for (int k = 0; k < SCHED_DAY_TYPES; k++) {
            int d = readI2(fms, k == 0 ? 1 : 0);
            // A failed check leaves that day type without a day schedule, and the loop goes on to
            // report any other bad numbers of the same record.
            if (d < 1 || d > fms->ndsh || !fms->DshLst || !fms->DshLst[d])
                errorf(fms, ERROR, __FILE__, __LINE__, "Bad day-schedule: %d", d);
            else
                ws->daySched[k] = fms->DshLst[d];
        }
        if (prj_errors(fms) > 0) break;
    }
    prj_section_end(fms, "Week Schedule");
    return n;
}

// Releases both tables with their 1-based bounds; the records stay in the pool and on their lists.
void sched_free_lists(ControlsState* fms)
{
    if (fms->ndsh > 0) fre_vt(fms, fms->DshLst, 1, fms->ndsh);
    if (fms->nwsh > 0) fre_vt(fms, fms->WshLst, 1, fms->nwsh);
    fms->DshLst = nullptr;
    fms->WshLst = nullptr;
}
