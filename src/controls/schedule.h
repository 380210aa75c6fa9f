// Day schedules (a daily profile of values) and week schedules (which day schedule applies on
// which day type), their project sections and their evaluation at the time of day.
#ifndef FLOWMIR_CONTROLS_SCHEDULE_H
#define FLOWMIR_CONTROLS_SCHEDULE_H

#include "controls/controls_state.h"

enum { SCHED_DAY_TYPES = 12 };

struct DaySchedule {
    DaySchedule* next;  // every day schedule, in file order
    float value;        // the value at the current time of day
    int* times;         // [npts] seconds of the day, ascending ("time")
    float* values;      // [npts] ("ctvl")
    int cursor;         // segment in force: times[cursor] <= t < times[cursor + 1]
    int npts;
    int shape;          // 0 step, 1 ramp
    int nr;
    int seeked;         // in use today
};

struct WeekSchedule {
    WeekSchedule* next;
    float value;        // today's day schedule's value
    DaySchedule* daySched[SCHED_DAY_TYPES];  // day types 1..12, stored from 0
    int nr;
    int useCount;       // control nodes and components that read it
};

// "Day Schedule" and "Week Schedule" sections; each returns its record count and stores it in
// fms->ndsh / fms->nwsh with the tables fms->DshLst / fms->WshLst.
extern "C" int dschd_read(ControlsState* fms, MemBlock** pool);
extern "C" int wschd_read(ControlsState* fms, MemBlock** pool);
// Releases the tables (the records stay with the run).
void sched_free_lists(ControlsState* fms);

// Seconds from t to the next point of any day schedule in use today for day-type index k
// (0-based), at most 86400 - t; places every such schedule on its segment.
extern "C" int wkScheds_seek(ControlsState* fms, int k, int t);
// Values of the seeked schedules at t, and of every week schedule.
extern "C" void wkScheds_eval(ControlsState* fms, int t);
// The ramp value of a day schedule at t.
extern "C" float sch_val(double t, DaySchedule* ds);

#endif
