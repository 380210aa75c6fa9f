// Duct junctions and terminals, their initial mass fractions, and the link from each
// junction to its duct segment once the ducts are known.
#include <cstring>

#include "project/components.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"

// Called only for a terminal junction. It reads the terminal's fields, which follow the value-file
// data on the same record. The first word is dropped.
static void jct_read_terminal(ProjectState* fms, Junction* j)
{
    char word[4096];
    int nr = j->nr;
    nxtwrd(fms, word, 0, sizeof word);
    j->fltNr = readIX(fms, 0);
    comp_check_ref(fms, j->fltNr, 0, fms->nflt, "Invalid filter number, junction", nr);
    j->wpfNr = readIX(fms, 0);
    // Wind profile 0 is allowed and means none, so the pointer is looked up only for a number
    // above 0.
    if (comp_check_ref(fms, j->wpfNr, 0, fms->nwpf, "Invalid wind profile number, junction", nr) &&
        j->wpfNr > 0)
        j->wpf = fms->WpfLst[j->wpfNr];
    j->windConst = readR4(fms, 0);
    j->windMod = readR4(fms, 0);
    j->azimuth = readR4(fms, 0);
    j->bal = readI2(fms, 0);
    j->area = readR4(fms, 0);
    // This value and the one at the end of the terminal fields are read and dropped to keep the
    // field positions.
    readR4(fms, 0);
    j->Fdes = readR4(fms, 0);
    j->loss1 = readR4(fms, 0);
    j->loss2 = readR4(fms, 0);
    readR4(fms, 0);
    for (int k = 0; k < 4; k++)
        readI2(fms, 0);
}

static void jct_read_record(ProjectState* fms, Junction* j, int cirdal)
{
    char word[4096];
    int nr = j->nr;
    j->flags = readU2(fms, 0);
    // Any positive value counts as a terminal, so the field is stored as 0 or 1.
    j->terminal = readI2(fms, 0) > 0;
    j->zoneNr = readIX(fms, 0);
    // -1 is the ambient and leaves the zone unset. Any other number, 0 included, must lie in
    // 1..nzone.
    if (j->zoneNr != -1 && comp_check_ref(fms, j->zoneNr, 1, fms->nzone, "Invalid zone number, junction", nr))
        j->zone = fms->ZnLst[j->zoneNr];
    j->dctNr = readIX(fms, 0); // checked once the ducts are read
    j->knrNr = readIX(fms, 0);
    comp_check_ref(fms, j->knrNr, 0, fms->nknr, "Invalid reaction number, junction", nr);
    j->wshNr = readIX(fms, 0);
    comp_check_ref(fms, j->wshNr, 0, fms->nwsh, "Invalid schedule number, junction", nr);
    j->ctrlNr = readIX(fms, 0);
    comp_check_ref(fms, j->ctrlNr, 0, fms->nctrl, "Invalid control node number, junction", nr);
    j->levNr = readIX(fms, 0);
    if (comp_check_ref(fms, j->levNr, 1, fms->nlev, "Invalid level number, junction", nr))
        j->level = fms->LevLst[j->levNr];
    j->x = readR4(fms, 0);
    j->y = readR4(fms, 0);
    j->relHt = readR4(fms, 0);
    // An invalid level has already been reported, and the height then falls back to relHt alone.
    // With a level at elevation 3.0 and relHt 1.2, hgt is 4.2.
    j->hgt = (j->level ? j->level->elevation : 0.0f) + j->relHt;
    j->T = readR4(fms, 0);
    // Written as !(T > 0) so that a NaN is rejected along with zero and negative values.
    if (!(j->T > 0.0f)) errorf(fms, ERROR, __FILE__, __LINE__, "Invalid temperature, junction %d", nr);
    comp_check_temperature(fms, j->T, "junction", nr);
    readR4(fms, 0);
    for (int k = 0; k < 6; k++)
        readI2(fms, 0);
    j->vfType = comp_read_value_file(fms, j->vfKey);
    // The terminal fields come after the value-file key on the line, so this call must follow
    // comp_read_value_file.
    if (j->terminal) jct_read_terminal(fms, j);
    j->tsrc = comp_value_source(j->ctrlNr, j->vfType, j->wshNr);
    if (cirdal) nxtwrd(fms, word, 4, sizeof word);
}

// Junction j's values start at (j - 1)*nctm.
static void jct_cc_read(ProjectState* fms)
{
    int n = readIX(fms, 1);
    // The count must equal njct*nctm; for example, 4 junctions and 3 species need 12. On a
    // mismatch nothing is allocated, and on a count of 0 nothing is read. In both cases the
    // section end is still consumed.
    if (n != fms->njct * fms->nctm) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Junctions*contaminant count mis-match: %d", n);
    } else if (n > 0) {
        fms->nMfJ = n;
        // Both arrays are 0-based and hold n values. MfJi keeps the initial values.
        fms->MfJ = alc_vt<double>(fms, 0, n - 1, "MfJ");
        fms->MfJi = alc_vt<double>(fms, 0, n - 1, "MfJi");
        // Offset 0 puts junction 1's values at the start of MfJ.
        comp_read_massfractions(fms, "Junction", fms->njct, fms->MfJ, 0,
                                "Junction initial mass fraction(s) < 0");
        // The copy is made even if the read above reported negative fractions.
        memcpy(fms->MfJi, fms->MfJ, sizeof(double) * n);
    }
    prj_section_end(fms, "Duct Junction CC");
}

int jct_read(ProjectState* fms, MemBlock** pool, int cirdal)
{
    int n = comp_read_section(fms, pool, "Duct Junction", "Junction", "JctLst", "jct", fms->njct, fms->JctLst,
                              [fms, cirdal](Junction* j) { jct_read_record(fms, j, cirdal); });
    // The mass-fraction section is read only while no error has been reported. Otherwise the whole
    // reading stops at this section anyway.
    if (prj_errors(fms) == 0) jct_cc_read(fms);
    return n;
}

// An unchecked duct number would index past the duct list.
void jct_link_ducts(ProjectState* fms)
{
    // Run once the ducts are read. Each junction's duct is reset first. A bad number is reported
    // and the loop goes on, so every bad junction is named.
    for (int i = 1; i <= fms->njct; i++) {
        // Guards a junction list that was never allocated.
        Junction* j = fms->JctLst ? fms->JctLst[i] : nullptr;
        if (!j) continue;
        j->duct = nullptr;
        if (j->dctNr == 0) continue;
        if (j->dctNr < 0 || j->dctNr > fms->ndct || !fms->DctLst) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid duct number, junction %d", i);
            continue;
        }
        j->duct = fms->DctLst[j->dctNr];
    }
}
