// Paths: the airflow openings, cracks, fans and system connections between two zones
// or a zone and the ambient.
#include "project/components.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"

// -1 is the ambient (no zone record).
static Zone* path_zone(ProjectState* fms, int zoneNr, int pathNr)
{
    // Only -1 means the ambient. Zone 0 and numbers above nzone are reported and give null.
    if (zoneNr == -1) return nullptr;
    if (comp_check_ref(fms, zoneNr, 1, fms->nzone, "Invalid zone number, path", pathNr))
        return fms->ZnLst[zoneNr];
    return nullptr;
}

static void path_read_record(ProjectState* fms, Path* p, int cirdal)
{
    char word[4096];
    int nr = p->nr;
    // Bits above PTH_MASK are dropped.
    p->flags = readU2(fms, 0) & PTH_MASK;
    p->zoneNrN = readIX(fms, 0);
    p->zoneN = path_zone(fms, p->zoneNrN, nr);
    p->zoneNrM = readIX(fms, 0);
    p->zoneM = path_zone(fms, p->zoneNrM, nr);
    // A link from a node to itself would add its flow twice to one matrix entry.
    if (p->zoneNrN == p->zoneNrM)
        errorf(fms, ERROR, __FILE__, __LINE__, "Path %d joins zone %d to itself", nr, p->zoneNrN);

    // The element number is always read to keep the field positions. A path with any system bit
    // (PTH_IMPLICIT) neither stores nor checks it.
    int afeNr = readIX(fms, 0);
    if (!(p->flags & PTH_IMPLICIT)) { // system paths take their model from the system
        p->afeNr = afeNr;
        if (comp_check_ref(fms, afeNr, 1, fms->nafe, "Invalid flow element number, path", nr))
            p->afe = fms->AfeLst[afeNr];
    }
    p->fltNr = readIX(fms, 0);
    comp_check_ref(fms, p->fltNr, 0, fms->nflt, "Invalid filter number, path", nr);
    p->wpfNr = readIX(fms, 0);
    // Profile 0 means none, so the pointer is looked up only for a number above 0.
    if (comp_check_ref(fms, p->wpfNr, 0, fms->nwpf, "Invalid wind profile number, path", nr) && p->wpfNr > 0)
        p->wpf = fms->WpfLst[p->wpfNr];
    p->ahsNr = readIX(fms, 0);
    // A supply or return path (PTH_AHS) needs a system in 1..nahs. For any other path the range
    // 0..0 makes every nonzero system number an error.
    if (p->flags & PTH_AHS) {
        if (comp_check_ref(fms, p->ahsNr, 1, fms->nahs, "Invalid AHS number, path", nr))
            p->ahs = fms->AhsLst[p->ahsNr];
    } else {
        comp_check_ref(fms, p->ahsNr, 0, 0, "Invalid AHS number, path", nr);
    }
    p->wshNr = readIX(fms, 0);
    comp_check_ref(fms, p->wshNr, 0, fms->nwsh, "Invalid week-schedule number, path", nr);
    p->ctrlNr = readIX(fms, 0);
    comp_check_ref(fms, p->ctrlNr, 0, fms->nctrl, "Invalid control node number, path", nr);
    p->levNr = readIX(fms, 0);
    if (comp_check_ref(fms, p->levNr, 1, fms->nlev, "Invalid level number, path", nr))
        p->level = fms->LevLst[p->levNr];

    p->x = readR4(fms, 0);
    p->y = readR4(fms, 0);
    p->relHt = readR4(fms, 0);
    // If the level is invalid, the height is relHt alone; for example, elevation 2.5 and relHt 0.8
    // give 3.3.
    p->hgt = (p->level ? p->level->elevation : 0.0f) + p->relHt;
    // The negative check runs only when reading the multiplier itself reported nothing. This way a
    // malformed field is not reported twice.
    int errorsBefore = fms->errorCount;
    p->mult = readR4(fms, 0);
    // A negative multiplier turns the path's flow against the pressure difference.
    if (fms->errorCount == errorsBefore && p->mult < 0.0)
        errorf(fms, ERROR, __FILE__, __LINE__, "Multiplier of path %d is %g: a multiplier cannot be negative", nr,
               p->mult);
    p->windConst = readR4(fms, 0);
    p->windMod = readR4(fms, 0);
    p->azimuth = readR4(fms, 0);
    p->designFlow = readR4(fms, 0);
    // These reals and the seven shorts after them are read and dropped to keep the field
    // positions.
    readR4(fms, 0);
    readR4(fms, 0);
    for (int k = 0; k < 7; k++)
        readI2(fms, 0);
    p->vfType = comp_read_value_file(fms, p->vfKey);
    // Only the value 1 brings a CFD key and three integers. Any other value leaves the CFD fields
    // as they were.
    if (readI2(fms, 0) == 1) {
        p->cfd = 1;
        nxtwrd(fms, p->cfdKey, 0, COMP_KEY_LEN);
        for (int k = 0; k < 3; k++)
            p->cfdData[k] = readI2(fms, 0);
    }
    // A control node takes precedence over a value file, and a value file over a week schedule.
    p->msrc = comp_value_source(p->ctrlNr, p->vfType, p->wshNr);
    // A Cirdal record carries one more word at its end, which is read and discarded.
    if (cirdal) nxtwrd(fms, word, 4, sizeof word);
}

int path_read(ProjectState* fms, MemBlock** pool, int cirdal)
{
    // The count goes into fms->npath and the records into PthLst[1..npath]. The first record with
    // an error ends the section.
    return comp_read_section(fms, pool, "Path", "Path", "PthLst", "path", fms->npath, fms->PthLst,
                             [fms, cirdal](Path* p) { path_read_record(fms, p, cirdal); });
}
