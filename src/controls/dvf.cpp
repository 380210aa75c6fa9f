// The discrete values file: named columns with initial values, then events that each set one
// column at a date and time. An event is read one ahead and applied once the clock has passed it.
#include <cfloat>
#include <cmath>
#include <cstdio>
#include <cstring>

#include "boundary/bracket.h"
#include "controls/valfile.h"
#include "controls/vf_read.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"
#include "support/place.h"
#include "support/strutil.h"
#include "support/timeconv.h"

static const char* const kWord = "DVF";
static const VfKind kDvf = {kWord, "DiscreteValuesFile", "Discrete Values File (DVF) required"};

// Sets the count and marks the file ready even when n is 0, so a later DVF_init_data in the same
// run compares its column count against this one instead of allocating again. The name, value and
// use arrays are made only when there is at least one column.
static void makeArrays(ControlsState* fms, int n)
{
    fms->bnd.ndvf = n;
    fms->bnd.dvfReady = 1;
    if (n == 0) return;
    fms->ctrl.dvfNames = static_cast<char(*)[VF_NAME_LEN]>(alc_v(fms, 0, n - 1, VF_NAME_LEN, "fms->ctrl.dvfNames"));
    fms->bnd.dvfV = alc_vt<float>(fms, 0, n - 1, "dvfV");
    fms->ctrl.dvfUse = vf_use_make(n);
}

// Name and initial value of column k, on a line of their own.
static void readColumn(ControlsState* fms, int k, int n)
{
    char name[VF_NAME_LEN], text[VF_WORD_LEN], where[VF_PLACE_LEN];
    vf_readName(fms, kWord, fms->dvfPath, k, n, name);
    if (fms->ctrl.dvfUse) fms->ctrl.dvfUse->line[k] = place_reader_line(fms);
    // The offset is taken after the name and before the value, so an error message points at the
    // value itself.
    long at = vf_offset(fms);
    nxtwrd(fms, text, 0, sizeof text);
    if (text[0] == '\0')
        errorf(fms, FATAL, __FILE__, __LINE__, "Missing initial value of DVF column %d (%s)%s", k + 1, name,
               vf_place(fms, kWord, fms->dvfPath, at, where));
    double v;
    // Rejects text dblcon cannot convert, NaN, infinities, and magnitudes the float cast below
    // could not hold: 1e39 exceeds FLT_MAX and is fatal.
    if (dblcon(text, &v) || !std::isfinite(v) || std::fabs(v) > FLT_MAX)
        errorf(fms, FATAL, __FILE__, __LINE__, "Bad initial value of DVF column %d (%s): %s%s", k + 1, name, text,
               vf_place(fms, kWord, fms->dvfPath, at, where));
    if (fms->ctrl.dvfNames) memcpy(fms->ctrl.dvfNames[k], name, VF_NAME_LEN);
    fms->bnd.dvfV[k] = (float)v;
}

// Each call reads every column's name and initial value into dvfV, so a restart returns all
// columns to their initial values. The first call of a run makes the arrays; a later call with a
// different column count is fatal.
int DVF_init_data(ControlsState* fms, int startDay, int endDay)
{
    VfHead head = vf_open(fms, kDvf, fms->dvfPath, &fms->bnd.dvfFile, startDay, endDay, FATAL);
    int n = head.count;
    if (!fms->bnd.dvfReady)
        makeArrays(fms, n);
    else if (n != fms->bnd.ndvf)
        errorf(fms, FATAL, __FILE__, __LINE__, "DVF file %s changed during the run: %d columns, was %d", fms->dvfPath,
               n, fms->bnd.ndvf);
    for (int k = 0; k < n; k++) readColumn(fms, k, n);

    initBracket(&fms->bnd.dvfBracket);  // no event read yet, none pending
    // Pending indexes are 1-based, so 0 marks that no event is pending.
    fms->bnd.dvfPendIdx = 0;
    fms->bnd.dvfPendVal = 0.0f;
    releaseInput_bracket(fms, &fms->bnd.dvfFile, head.saved);
    return 0;
}

void DVF_restart(ControlsState* fms, int startDay, int endDay)
{
    if (fms->bnd.dvfReady) DVF_init_data(fms, startDay, endDay);
}

// Column 3 writes dvfV[2]. Clearing the index makes an event apply at most once, even if this is
// called again.
static void applyPending(ControlsState* fms)
{
    if (fms->bnd.dvfPendIdx > 0) fms->bnd.dvfV[fms->bnd.dvfPendIdx - 1] = fms->bnd.dvfPendVal;
    fms->bnd.dvfPendIdx = 0;
}

// The event the bracket has just accepted becomes the pending one; the one before it applies.
static void takeEvent(ControlsState* fms)
{
    // The bracket has accepted a later event, so the clock has passed the pending one and it takes
    // effect before the new one replaces it.
    applyPending(fms);
    long recordAt = vf_offset(fms);
    char record[VF_RECORD_LEN], text[VF_WORD_LEN], where[VF_PLACE_LEN];
    vf_recordText(fms, &fms->bnd.dvfBracket, record, sizeof record);

    nxtwrd(fms, text, 0, sizeof text);
    if (text[0] == '\0')
        errorf(fms, FATAL, __FILE__, __LINE__, "DVF record %s ends before its column number%s", record,
               vf_place(fms, kWord, fms->dvfPath, recordAt, where));
    int32_t column;
    if (longcon(text, &column)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "DVF record %s: column number %s is not a (valid) number%s", record,
               text, vf_place(fms, kWord, fms->dvfPath, recordAt, where));
        error(fms, FATAL, __FILE__, __LINE__, "Error encountered while reading DVF file", "");
    }
    // Columns run from 1 to ndvf; with no columns every number is out of range. If timestr fails,
    // the message shows the date alone.
    if (column < 1 || column > fms->bnd.ndvf) {
        char date[16], time[16];
        datxstr(fms, fms->bnd.dvfBracket.nextDay, date);
        if (!timestr(fms, fms->bnd.dvfBracket.nextTime, time)) time[0] = '\0';
        errorf(fms, FATAL, __FILE__, __LINE__, "Invalid DVF index %d at %s %s", column, date, time);
    }

    nxtwrd(fms, text, 0, sizeof text);
    if (text[0] == '\0')
        errorf(fms, FATAL, __FILE__, __LINE__, "DVF record %s ends before its value%s", record,
               vf_place(fms, kWord, fms->dvfPath, recordAt, where));
    char what[32];
    snprintf(what, sizeof what, "column %d", column);
    // The value waits as pending and reaches dvfV only when the next event is taken or the end of
    // the file is reached.
    fms->bnd.dvfPendVal = vf_number(fms, kWord, fms->dvfPath, record, what, text, recordAt);
    fms->bnd.dvfPendIdx = column;
}

// Returns 0 without reading when no file is open. Otherwise vf_advance calls takeEvent for each
// record it accepts and counts them in taken.
int DVF_get(ControlsState* fms, int day, int time, int advancePastNow)
{
    if (!fms->bnd.dvfReady) return 0;
    Bracket* b = &fms->bnd.dvfBracket;
    int taken = 0;
    int ahead = vf_advance(fms, &fms->bnd.dvfFile, b, kWord, day, time, advancePastNow,
                           [](BoundaryState* s) { takeEvent(static_cast<ControlsState*>(s)); }, &taken);
    // Reading past the last event applies it, as reading the next one would.
    if (b->atEof && fms->bnd.dvfPendIdx > 0 && (ahead < 0 || (ahead == 0 && advancePastNow))) applyPending(fms);
    if (taken > 0 && fms->_useWPCwp) fms->afResolve = 1;
    return ahead;
}

void dvf_free_names(ControlsState* fms)
{
    if (fms->ctrl.dvfNames && fms->bnd.ndvf > 0) fre_v(fms, fms->ctrl.dvfNames, 0, fms->bnd.ndvf - 1, VF_NAME_LEN);
    fms->ctrl.dvfNames = nullptr;
    vf_use_free(&fms->ctrl.dvfUse);
}

// Clearing dvfReady makes DVF_get and DVF_restart do nothing until DVF_init_data makes the arrays
// again.
void DVF_close(ControlsState* fms)
{
    dvf_free_names(fms);
    if (fms->bnd.ndvf > 0) fre_vt(fms, fms->bnd.dvfV, 0, fms->bnd.ndvf - 1);
    fms->bnd.dvfV = nullptr;
    fms->bnd.ndvf = 0;
    fms->bnd.dvfReady = 0;
    fms->bnd.dvfPendIdx = 0;
    if (fms->bnd.dvfFile) fclose(fms->bnd.dvfFile);
    fms->bnd.dvfFile = nullptr;
    initBracket(&fms->bnd.dvfBracket);
}
