// Duct segments: the links between two duct junctions.
#include "airflow/afe.h"
#include "project/components.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"

// Junction 0 means the segment has no junction at that end and gives null without an error. A
// number outside 0..njct is reported and also gives null.
static Junction* dct_junction(ProjectState* fms, int jctNr, int dctNr)
{
    if (!comp_check_ref(fms, jctNr, 0, fms->njct, "Invalid junction number, duct", dctNr)) return nullptr;
    return jctNr > 0 ? fms->JctLst[jctNr] : nullptr;
}

static void dct_read_record(ProjectState* fms, Duct* d, int cirdal)
{
    char word[4096];
    int nr = d->nr;
    // The flags are kept as read. Unlike path flags, no mask is applied.
    d->flags = readU2(fms, 0);
    d->jctNrN = readIX(fms, 0);
    d->jctN = dct_junction(fms, d->jctNrN, nr);
    d->jctNrM = readIX(fms, 0);
    d->jctM = dct_junction(fms, d->jctNrM, nr);
    // A segment from a junction to itself would add its flow twice to one matrix entry.
    if (d->jctNrN != 0 && d->jctNrN == d->jctNrM)
        errorf(fms, ERROR, __FILE__, __LINE__, "Duct %d joins junction %d to itself", nr, d->jctNrN);
    d->dfeNr = readIX(fms, 0);
    // The element must lie in 1..ndfe. The pointer is set only when the check passes.
    if (comp_check_ref(fms, d->dfeNr, 1, fms->ndfe, "Invalid duct element number, duct", nr))
        d->dfe = fms->DfeLst[d->dfeNr];
    d->fltNr = readIX(fms, 0);
    comp_check_ref(fms, d->fltNr, 0, fms->nflt, "Invalid filter number, duct", nr);
    d->wshNr = readIX(fms, 0);
    comp_check_ref(fms, d->wshNr, 0, fms->nwsh, "Invalid week-schedule number, duct", nr);
    d->ctrlNr = readIX(fms, 0);
    comp_check_ref(fms, d->ctrlNr, 0, fms->nctrl, "Invalid control node number, duct", nr);
    // This field is read and dropped so that the fields after it stay in place.
    readI2(fms, 0);
    d->len = readR4(fms, 0);
    d->val2 = readR4(fms, 0);
    d->val3 = readR4(fms, 0);
    d->sumC = readR4(fms, 0);
    for (int k = 0; k < 3; k++)
        readI2(fms, 0);
    d->vfType = comp_read_value_file(fms, d->vfKey);
    // A control node takes precedence over a value file, and a value file over a week schedule.
    d->msrc = comp_value_source(d->ctrlNr, d->vfType, d->wshNr);
    // A Cirdal record carries one more word at its end, which is read and discarded.
    if (cirdal) nxtwrd(fms, word, 4, sizeof word);
    // Friction alone needs a length; fittings alone need a loss coefficient.
    if (afe_is(d->dfe, AFK_DARCY) && !(d->len > 0.0f) && !(d->sumC > 0.0f))
        errorf(fms, ERROR, __FILE__, __LINE__,
               "Duct %d with DWC element has neither length nor loss coefficient", nr);
}

int dct_read(ProjectState* fms, MemBlock** pool, int cirdal)
{
    // The count goes into fms->ndct and the records into DctLst[1..ndct].
    return comp_read_section(fms, pool, "Duct Segment", "Duct", "DctLst", "duct", fms->ndct, fms->DctLst,
                             [fms, cirdal](Duct* d) { dct_read_record(fms, d, cirdal); });
}
