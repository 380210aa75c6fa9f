// The five boundary files of a run as one table, in the fixed order a step brings them in.
#ifndef FLOWMIR_ENGINE_BOUNDARY_FILES_H
#define FLOWMIR_ENGINE_BOUNDARY_FILES_H

#include "engine/state.h"

// One boundary file: whether the run needs it and how to open it at the start, how to tell the
// run reads it, bring it to a time, start it again from a day (the year's end, a cyclic day, the
// check's walk) and close it.
struct BoundaryFile {
    const char* name;  // the word of its messages: "CTM", "WTH", ...
    // The run reads the file, and its opening at the start; none for the value files, which
    // assembly needs open earlier (components point at their columns).
    bool (*wanted)(const FlowmirState* fms);
    void (*open)(FlowmirState* fms, int startDay, int endDay, int allocate);
    bool (*isOpen)(const FlowmirState* fms);
    // Brings the file to (day, time); returns the seconds to its next entry (first: the read
    // at the start of a step, which may look ahead).
    int (*get)(FlowmirState* fms, int day, int time, int first);
    // Starts the file again at startDay; a file the run does not read is left alone.
    void (*restart)(FlowmirState* fms, int startDay, int endDay);
    void (*close)(FlowmirState* fms);  // releases the file and its arrays; safe when never opened
};

enum { N_BOUNDARY_FILES = 5 };
// Ambient contaminant, weather, wind pressure, continuous and discrete control values.
extern const BoundaryFile BOUNDARY_FILES[N_BOUNDARY_FILES];

// Each file the run needs opened and read at the start time: the control values first, as the
// run sequence has them, then the weather, the ambient contaminant and the wind pressures.
void boundaryFiles_first(FlowmirState* fms);
// Every boundary file read again from the start of startDay.
void boundaryFiles_restart(FlowmirState* fms, int startDay, int endDay);
// Every boundary file closed (the run's end, a FATAL, a stop signal).
void boundaryFiles_close(FlowmirState* fms);

#endif
