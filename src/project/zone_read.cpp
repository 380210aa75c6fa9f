// Zones, the well-mixed rooms of the network, and their initial mass fractions.
#include <cstring>

#include "project/components.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"

// Reads the fields that follow one zone's record number, in file order, and reports each bad
// reference or value against zone nr. When cirdal is nonzero, one more word at the end is read and
// dropped.
static void zone_read_record(ProjectState* fms, Zone* z, int cirdal)
{
    char word[4096];
    int nr = z->nr;
    // Bits outside ZF_MASK are dropped from the flags as read.
    z->flags = readU2(fms, 0) & ZF_MASK;
    z->wshNr = readIX(fms, 0);
    comp_check_ref(fms, z->wshNr, 0, fms->nwsh, "Invalid schedule number, zone", nr);
    z->ctrlNr = readIX(fms, 0);
    comp_check_ref(fms, z->ctrlNr, 0, fms->nctrl, "Invalid control node number, zone", nr);
    z->knrNr = readIX(fms, 0);
    comp_check_ref(fms, z->knrNr, 0, fms->nknr, "Invalid reaction number, zone", nr);
    z->levNr = readIX(fms, 0);
    // The level is linked only when comp_check_ref returns nonzero. The height is that level's
    // elevation plus relHt (elevation 3 m and relHt 1.5 m give 4.5 m), or relHt alone when no
    // level is linked.
    if (comp_check_ref(fms, z->levNr, 1, fms->nlev, "Invalid level number, zone", nr))
        z->level = fms->LevLst[z->levNr];
    z->relHt = readR4(fms, 0);
    z->hgt = (z->level ? z->level->elevation : 0.0f) + z->relHt;
    // Comparing error counts shows whether readR4 itself reported the field, so a value that is
    // not a number is not reported again as negative or zero.
    int errorsBefore = fms->errorCount;
    z->Vol = readR4(fms, 0);
    // The air mass of a zone whose pressure or concentrations are solved is its volume's.
    if (fms->errorCount > errorsBefore)
        ; // not a number: the reader has said so
    else if (z->Vol < 0.0f)
        errorf(fms, ERROR, __FILE__, __LINE__, "Volume of zone %d is %g m3: a volume cannot be negative", nr,
               (double)z->Vol);
    else if (z->Vol == 0.0f && (z->flags & 2))
        errorf(fms, WARNING, __FILE__, __LINE__, "Volume of zone %d is 0 m3, yet its concentrations are solved",
               nr);
    z->T = readR4(fms, 0);
    // A zero or negative absolute temperature makes the air density infinite or negative.
    if (!(z->T > 0.0f)) errorf(fms, ERROR, __FILE__, __LINE__, "Invalid temperature, zone %d", nr);
    comp_check_temperature(fms, z->T, "zone", nr);
    z->P = readR4(fms, 0);
    nxtwrd(fms, z->name, 0, ZONE_NAME_LEN);
    // Five integers with no use here.
    for (int k = 0; k < 5; k++)
        readI2(fms, 0);
    z->cdzRead = readI2(fms, 0) != 0;
    // comp_read_value_file fills vfKey and returns the type, which later helps choose the zone's
    // value source.
    z->vfType = comp_read_value_file(fms, z->vfKey);
    // Only a 1 marks a CFD zone and brings its key; any other value leaves cfd as it was.
    if (readI2(fms, 0) == 1) {
        z->cfd = 1;
        nxtwrd(fms, z->cfdKey, 0, COMP_KEY_LEN);
    }
    // Only a zone whose flag is set carries these extra fields: a word, two three-component
    // points, two reals and two integers.
    if (z->cdzRead) {
        nxtwrd(fms, word, 0, sizeof word);
        for (int k = 0; k < 3; k++)
            z->cdzP1[k] = readR4(fms, 0);
        for (int k = 0; k < 3; k++)
            z->cdzP2[k] = readR4(fms, 0);
        z->cdzDx = readR4(fms, 0);
        z->cdzDax = readR4(fms, 0);
        readI2(fms, 0);
        readI2(fms, 0);
    }
    // The zone takes part only when both its own flag and the run control's cdzOn are set.
    z->cdz = z->cdzRead && fms->cdzOn;
    z->tsrc = comp_value_source(z->ctrlNr, z->vfType, z->wshNr);
    if (cirdal) nxtwrd(fms, word, 4, sizeof word);
}

// Zone i's values start at i*nctm; the first nctm belong to the ambient.
static void zone_cc_read(ProjectState* fms)
{
    int nctm = fms->nctm;
    int n = readIX(fms, 1);
    // The count must equal nzone*nctm: 4 zones and 2 contaminants need 8. The arrays add an
    // ambient block of nctm, so their size is 10, indexed 0 to 9.
    if (n != fms->nzone * nctm) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Zones*contaminant count mis-match: %d", n);
    } else if (nctm > 0) {
        int size = nctm * (fms->nzone + 1);
        fms->nMfZ = size;
        fms->MfZ = alc_vt<double>(fms, 0, size - 1, "MfZ");
        fms->MfZi = alc_vt<double>(fms, 0, size - 1, "MfZi");
        comp_read_massfractions(fms, "Zone", fms->nzone, fms->MfZ, 1, "Zone initial mass fraction(s) < 0");
        // MfZi starts as a copy of the initial fractions read into MfZ.
        memcpy(fms->MfZi, fms->MfZ, sizeof(double) * size);
    }
    prj_section_end(fms, "Zone CC");
}

int zone_read(ProjectState* fms, MemBlock** pool, int cirdal)
{
    int n = comp_read_section(fms, pool, "Zone", "Zone", "ZnLst", "zone", fms->nzone, fms->ZnLst,
                              [fms, cirdal](Zone* z) { zone_read_record(fms, z, cirdal); });
    // The mass fractions are read only when no error has been reported so far, since their count
    // depends on nzone and nctm.
    if (prj_errors(fms) == 0) zone_cc_read(fms);
    return n;
}
