// The exfiltration listings: tab-separated text, masses in kg with six significant digits.
#include "results/cex_file.h"

#include <unistd.h>

#include <cstdio>

#include "network/airnet.h"
#include "results/resfile.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/paths.h"
#include "support/timeconv.h"
#include "transport/species.h"

// Length of every listing path built here.
enum { CEX_PATH = 260 };

static void bulkPath(ResultsState* fms, char* path)
{
    pathmerge(fms, path, CEX_PATH, fms->_pdrive, fms->_pdir, fms->_prjname, ".cex");
}

// Joins the project name and the contaminant name with an underscore: project office and
// contaminant CO2 give office_CO2.cex. snprintf cuts a longer name to fit the buffer.
static void detailPath(ResultsState* fms, int c, char* path)
{
    char name[sizeof fms->_prjname + SPECIES_NAME_LEN + 1];
    snprintf(name, sizeof name, "%s_%s", fms->_prjname, fms->ctm[c].name);
    pathmerge(fms, path, CEX_PATH, fms->_pdrive, fms->_pdir, name, ".cex");
}

// A missing record or file is reported as FATAL and nullptr is returned, so the caller writes
// nothing.
static FILE* openListing(ResultsState* fms, const char* path)
{
    ResFile* rf = resfile_open(fms, path);
    if (!rf || !rf->fp) error(fms, FATAL, __FILE__, __LINE__, "Could not open CEX file ", path, "; is it already open?", "");
    return rf ? rf->fp : nullptr;
}

void set_ubcex_open(ResultsState* fms)
{
    // Calling again while the listing is open does nothing.
    if (fms->env.ubcex) return;
    char path[CEX_PATH];
    bulkPath(fms, path);
    FILE* fp = openListing(fms, path);
    if (!fp) return;
    fms->env.ubcex = fp;
    fprintf(fp, "Project:  %s\n", fms->_prjname);
    fprintf(fp, "nctm\tunits\n");
    fprintf(fp, "%d\tkg\n", fms->nctm);
    fprintf(fp, "Date\tTime");
    for (int c = 0; c < fms->nctm; c++) fprintf(fp, "\t%s", fms->ctm[c].name);
    fprintf(fp, "\n");
}

// The pointer is cleared whether or not the path was booked for removal.
void set_ubcex_close(ResultsState* fms, int remove)
{
    if (remove) {
        char path[CEX_PATH];
        bulkPath(fms, path);
        resfile_remove_on_commit(fms, path);
    }
    // A kept listing stays open under its temporary name until the run commits its files.
    fms->env.ubcex = nullptr;
}

// The intake of an air-handling system has no column: its exhaust stands for the system.
static bool hasColumn(const AirLink* l)
{
    // Gives no column to a path flagged LF_AHO without LF_AHX. Every other link has one, and this
    // includes a path with both flags.
    return !(l->styp == LINK_PATH && (l->flags & LF_AHO) && !(l->flags & LF_AHX));
}

static void columnHeads(ResultsState* fms, FILE* fp)
{
    // Headings are written only when EnvPaths_All exists; links are indexed from 1 to nenvp.
    for (int k = 1; k <= fms->env.nenvp && fms->env.EnvPaths_All; k++) {
        const AirLink* l = fms->env.EnvPaths_All[k];
        switch (l->styp) {
        case LINK_PATH:
            // An exhaust takes the number of its system, or 0 when EnvPaths_Ahs is absent.
            if (l->flags & LF_AHX)
                fprintf(fp, "\ta%d", fms->env.EnvPaths_Ahs ? fms->env.EnvPaths_Ahs[k] : 0);
            else if (hasColumn(l))
                fprintf(fp, "\tp%d", l->s_nr);
            break;
        case LINK_DUCT: fprintf(fp, "\td%d", l->s_nr); break;
        case LINK_TERM: fprintf(fp, "\tt%d", l->s_nr); break;
        case LINK_LEAK: fprintf(fp, "\tl%d", l->s_nr); break;
        default: error(fms, FATAL, __FILE__, __LINE__, "Invalid path type", ""); return;
        }
    }
    fprintf(fp, "\n");
}

void set_udcex_open(ResultsState* fms)
{
    // Does nothing when the listings are already open or when there are no contaminants.
    if (fms->env.dcexLst || fms->nctm <= 0) return;
    fms->env.dcexLst = alc_vt<FILE*>(fms, 0, fms->nctm - 1, "dcexLst");
    for (int c = 0; c < fms->nctm; c++) {
        char path[CEX_PATH];
        detailPath(fms, c, path);
        FILE* fp = openListing(fms, path);
        // Stops at the first file that cannot be opened, so later contaminants get no listing.
        if (!fp) return;
        fms->env.dcexLst[c] = fp;
        fprintf(fp, "Project:  %s\n", fms->_prjname);
        fprintf(fp, "npath\tctm_name\tunits\n");
        // The count is nenvp less nahs: 12 envelope links and 2 systems give 10.
        fprintf(fp, "%d\t%s\t%s\n", fms->env.nenvp - fms->nahs, fms->ctm[c].name, "kg");
        fprintf(fp, "Date\tTime");
        columnHeads(fms, fp);
    }
}

void set_udcex_close(ResultsState* fms, int remove)
{
    if (remove) {
        for (int c = 0; c < fms->nctm; c++) {
            char path[CEX_PATH];
            detailPath(fms, c, path);
            // Only names that exist are booked for deletion: one per contaminant would soon
            // fill the run's list of results files.
            bool open = fms->env.dcexLst && fms->env.dcexLst[c];
            if (open || access(path, F_OK) == 0) resfile_remove_on_commit(fms, path);
        }
    }
    // The array is freed here; no file is closed.
    if (fms->env.dcexLst) fre_vt(fms, fms->env.dcexLst, 0, fms->nctm - 1);
}

void writeCex_stepEnd(ResultsState* fms, int time)
{
    // With listStep 3600, time 7200 writes a line and 7300 returns. A step of 0 or less writes
    // nothing.
    if (fms->listStep <= 0 || time % fms->listStep != 0) return;
    char date[16], clock[16];
    datestr(fms, fms->dayofy, date);
    if (!timestr(fms, time, clock)) clock[0] = '\0';
    int nc = fms->nctm;
    double* list = fms->env.Env_MassOut_list;
    if (fms->env.ubcex) {
        fprintf(fms->env.ubcex, "%s\t%s", date, clock);
        for (int c = 0; c < nc; c++) fprintf(fms->env.ubcex, "\t%.5e", list ? list[c] : 0.0);
        fprintf(fms->env.ubcex, "\n");
    }
    // The totals are cleared even when there is no bulk listing.
    if (list)
        for (int c = 0; c < nc; c++) list[c] = 0.0;
    double** byPath = fms->env.Env_MassPath;
    for (int c = 0; c < nc; c++) {
        FILE* fp = fms->env.dcexLst ? fms->env.dcexLst[c] : nullptr;
        if (fp) {
            fprintf(fp, "%s\t%s", date, clock);
            // Columns follow hasColumn exactly as the headings do, so each value stands under its
            // own heading.
            for (int k = 1; k <= fms->env.nenvp && fms->env.EnvPaths_All; k++)
                if (hasColumn(fms->env.EnvPaths_All[k])) fprintf(fp, "\t%.5e", byPath ? byPath[c][k] : 0.0);
            fprintf(fp, "\n");
        }
        // Links without a column start again as well.
        if (byPath)
            for (int k = 1; k <= fms->env.nenvp; k++) byPath[c][k] = 0.0;
    }
}

void writeCex_simEnd(ResultsState* fms)
{
    if (!fms->env.ubcex) return;
    // "Sum" sits in the Date column, and the extra tab before each value leaves Time empty, so the
    // totals fall under the contaminant columns.
    fprintf(fms->env.ubcex, "Sum\t");
    for (int c = 0; c < fms->nctm; c++)
        fprintf(fms->env.ubcex, "\t%.5e", fms->env.Env_MassOut_sum ? fms->env.Env_MassOut_sum[c] : 0.0);
    fprintf(fms->env.ubcex, "\n");
}

void cexFiles_abandon(ResultsState* fms)
{
    // The pointer is dropped without writing the totals; the array of detailed files is freed.
    fms->env.ubcex = nullptr;
    if (fms->env.dcexLst) fre_vt(fms, fms->env.dcexLst, 0, fms->nctm - 1);
}
