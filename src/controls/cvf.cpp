// The continuous values file: named columns of values at dated records, read forward through a
// bracket and interpolated linearly in time.
#include <cstdio>
#include <cstring>

#include "boundary/bracket.h"
#include "controls/valfile.h"
#include "controls/vf_read.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/nxt.h"
#include "support/place.h"
#include "support/strutil.h"

static const char* const kWord = "CVF";
static const VfKind kCvf = {kWord, "ContinuousValuesFile", "Continuous Values File (CVF) required"};

// Reads the values of the record the bracket has just accepted into cvfV1.
static void readValues(ControlsState* fms)
{
    long recordAt = vf_offset(fms);
    char record[VF_RECORD_LEN], text[VF_WORD_LEN], what[32], where[VF_PLACE_LEN];
    vf_recordText(fms, &fms->bnd.cvfBracket, record, sizeof record);
    for (int k = 0; k < fms->bnd.ncvf; k++) {
        nxtwrd(fms, text, 0, sizeof text);
        if (text[0] == '\0')
            errorf(fms, FATAL, __FILE__, __LINE__, "CVF record %s ends after %d of %d values%s", record, k,
                   fms->bnd.ncvf, vf_place(fms, kWord, fms->cvfPath, recordAt, where));
        snprintf(what, sizeof what, "column %d", k + 1);
        fms->bnd.cvfV1[k] = vf_number(fms, kWord, fms->cvfPath, record, what, text, recordAt);
    }
}

// Every record the bracket accepts is taken, also one before the requested day: the earlier
// record then carries its own values.
static void takeRecord(ControlsState* fms)
{
    if (fms->bnd.ncvf > 0) memcpy(fms->bnd.cvfV0, fms->bnd.cvfV1, sizeof(float) * fms->bnd.ncvf);
    readValues(fms);
}

// The arrays are made once per run: components and control nodes point into cvfV.
static void makeArrays(ControlsState* fms, int n)
{
    fms->bnd.ncvf = n;
    fms->bnd.cvfReady = 1;
    if (n == 0) return;
    fms->ctrl.cvfNames = static_cast<char(*)[VF_NAME_LEN]>(alc_v(fms, 0, n - 1, VF_NAME_LEN, "fms->ctrl.cvfNames"));
    fms->bnd.cvfV = alc_vt<float>(fms, 0, n - 1, "cvfV");
    fms->bnd.cvfV0 = alc_vt<float>(fms, 0, n - 1, "cvfV0");
    fms->bnd.cvfV1 = alc_vt<float>(fms, 0, n - 1, "cvfV1");
    fms->ctrl.cvfUse = vf_use_make(n);
}

int CVF_init_data(ControlsState* fms, int startDay, int endDay, int allocate)
{
    (void)allocate;  // the first call of a run makes the arrays, whichever flag it passes
    VfHead head = vf_open(fms, kCvf, fms->cvfPath, &fms->bnd.cvfFile, startDay, endDay, ERROR);
    int n = head.count;
    if (!fms->bnd.cvfReady)
        makeArrays(fms, n);
    else if (n != fms->bnd.ncvf)
        errorf(fms, FATAL, __FILE__, __LINE__, "CVF file %s changed during the run: %d columns, was %d", fms->cvfPath,
               n, fms->bnd.ncvf);
    char name[VF_NAME_LEN];
    for (int k = 0; k < n; k++) {
        vf_readName(fms, kWord, fms->cvfPath, k, n, name);
        if (fms->ctrl.cvfNames) memcpy(fms->ctrl.cvfNames[k], name, VF_NAME_LEN);
        if (fms->ctrl.cvfUse) fms->ctrl.cvfUse->line[k] = place_reader_line(fms);
    }
    if (head.faults) error(fms, FATAL, __FILE__, __LINE__, "Fix CVF file or control node errors", "");

    firstRecord_bracket(fms, &fms->bnd.cvfBracket, kWord);
    readValues(fms);
    if (n > 0) {
        memcpy(fms->bnd.cvfV0, fms->bnd.cvfV1, sizeof(float) * n);
        memcpy(fms->bnd.cvfV, fms->bnd.cvfV1, sizeof(float) * n);
    }
    releaseInput_bracket(fms, &fms->bnd.cvfFile, head.saved);
    return 0;
}

void CVF_restart(ControlsState* fms, int startDay, int endDay)
{
    if (fms->bnd.cvfReady) CVF_init_data(fms, startDay, endDay, 0);
}

int CVF_get(ControlsState* fms, int day, int time, int advancePastNow)
{
    if (!fms->bnd.cvfReady) return 0;
    Bracket* b = &fms->bnd.cvfBracket;
    int ahead = vf_advance(fms, &fms->bnd.cvfFile, b, kWord, day, time, advancePastNow,
                           [](BoundaryState* s) { takeRecord(static_cast<ControlsState*>(s)); }, nullptr);
    // Weight of the earlier record: continuous at both records.
    double h = bracketWeight(fms, b, ahead, kWord);
    for (int i = 0; i < fms->bnd.ncvf; i++) {
        if (h <= 0.0)
            fms->bnd.cvfV[i] = fms->bnd.cvfV1[i];
        else if (h >= 1.0)
            fms->bnd.cvfV[i] = fms->bnd.cvfV0[i];
        else
            fms->bnd.cvfV[i] = (float)(fms->bnd.cvfV1[i] + ((double)fms->bnd.cvfV0[i] - fms->bnd.cvfV1[i]) * h);
    }
    return ahead;
}

void cvf_free_names(ControlsState* fms)
{
    if (fms->ctrl.cvfNames && fms->bnd.ncvf > 0) fre_v(fms, fms->ctrl.cvfNames, 0, fms->bnd.ncvf - 1, VF_NAME_LEN);
    fms->ctrl.cvfNames = nullptr;
    vf_use_free(&fms->ctrl.cvfUse);
}

void CVF_close(ControlsState* fms)
{
    cvf_free_names(fms);
    if (fms->bnd.ncvf > 0) {
        fre_vt(fms, fms->bnd.cvfV, 0, fms->bnd.ncvf - 1);
        fre_vt(fms, fms->bnd.cvfV0, 0, fms->bnd.ncvf - 1);
        fre_vt(fms, fms->bnd.cvfV1, 0, fms->bnd.ncvf - 1);
    }
    fms->bnd.cvfV = fms->bnd.cvfV0 = fms->bnd.cvfV1 = nullptr;
    fms->bnd.ncvf = 0;
    fms->bnd.cvfReady = 0;
    if (fms->bnd.cvfFile) fclose(fms->bnd.cvfFile);
    fms->bnd.cvfFile = nullptr;
    initBracket(&fms->bnd.cvfBracket);
}
