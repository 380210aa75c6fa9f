// The filter loading file: one line a listing time, a column per filter and species it acts on.
#include "results/filter_loading.h"

#include <cstdio>

#include "flowmir/flowmir.h"
#include "network/airnet.h"
#include "project/run_modes.h"
#include "results/resfile.h"
#include "support/error.h"
#include "support/paths.h"
#include "support/timeconv.h"
#include "transport/filter.h"
#include "transport/species.h"

enum { FLL_PATH = 260 };

static void fllPath(ResultsState* fms, char* path)
{
    // The file lies in the project's folder, named after the project with .fll, built into a
    // buffer of FLL_PATH bytes.
    pathmerge(fms, path, FLL_PATH, fms->_pdrive, fms->_pdir, fms->_prjname, ".fll");
}

static const FilterData* topOf(const AirLink* l)
{
    // A link without a filter gives null, which eachColumn and set_ufll_open take as unfiltered.
    return l->filter ? static_cast<const Filter*>(l->filter)->top : nullptr;
}

// A filter's stages: a simple filter is its own single stage.
static bool anyStage(const FilterData* top, bool (*ask)(const FilterElement*, int), int j)
{
    // A filter with no sub-stages answers through its top's own element; otherwise the first stage
    // that answers true decides, and none gives false.
    if (!top->nextSub) return ask(top->element, j);
    for (const FilterData* s = top->nextSub; s; s = s->nextSub)
        if (ask(s->element, j)) return true;
    return false;
}

// Fits the stage-question shape; the species index is ignored.
static bool followsLoading(const FilterElement* e, int)
{
    return flt_efficiency_follows_loading(e);
}

// Every filtered link and species the filter can capture, in link and species order; the
// efficiency is listed too where it follows the loading.
template <class Visit>
static void eachColumn(ResultsState* fms, Visit visit)
{
    // The header and every listing walk this same order, so each value lines up under its label; a
    // filtered link adds no column when it acts on no species.
    for (const AirLink* l = fms->linkList; l; l = l->next) {
        const FilterData* top = topOf(l);
        if (!top) continue;
        for (int j = 0; j < fms->nctm; j++)
            if (anyStage(top, flt_acts_on, j)) visit(l, top, j, anyStage(top, followsLoading, j));
    }
}

// Two heads as the control log's: the columns' labels, then their units.
static void writeHeader(ResultsState* fms, FILE* fp)
{
    // Three blank labels stand over the date, time and seconds columns of each record.
    fprintf(fp, "!\t \t ");
    eachColumn(fms, [&](const AirLink* l, const FilterData*, int j, bool eff) {
        fprintf(fp, "\tP%d %s", l->s_nr, fms->ctm[j].name);
        if (eff) fprintf(fp, "\tP%d %s eff", l->s_nr, fms->ctm[j].name);
    });
    fprintf(fp, "\n!Date\tTime\t[s]");
    eachColumn(fms, [&](const AirLink*, const FilterData*, int, bool eff) { fprintf(fp, eff ? "\tkg\t-" : "\tkg"); });
    fprintf(fp, "\n");
}

void set_ufll_open(ResultsState* fms)
{
    char path[FLL_PATH];
    fllPath(fms, path);
    bool filtered = false;
    // Stops at the first link with a filter.
    for (const AirLink* l = fms->linkList; l && !filtered; l = l->next) filtered = topOf(l) != nullptr;
    if (!fms->filterLoading || !simulatesContaminants(fms) || !filtered) {
        resfile_remove_on_commit(fms, path);
        return;
    }
    // An already open file is left as it is, so its header is written only once.
    if (fms->filterLoadingFile) return;
    ResFile* rf = resfile_open(fms, path);
    if (!rf || !rf->fp) {
        error(fms, FATAL, __FILE__, __LINE__, "Could not open filter loading file; is it already open?", "");
        return;
    }
    fms->filterLoadingFile = rf;
    writeHeader(fms, rf->fp);
}

void writeFll_listing(ResultsState* fms, int time)
{
    ResFile* rf = fms->filterLoadingFile;
    if (!rf || !rf->fp) return;
    FILE* fp = rf->fp;
    char date[16], clock[16];
    datxstr(fms, fms->dayofy, date);
    // A time that timestr cannot render leaves the clock column empty, while the seconds still
    // follow.
    if (!timestr(fms, time, clock)) clock[0] = '\0';
    fprintf(fp, "%s\t%s\t%d", date, clock, time);
    eachColumn(fms, [&](const AirLink*, const FilterData* top, int j, bool eff) {
        fprintf(fp, "\t%.6e", top->loads[j]);
        if (eff) fprintf(fp, "\t%.6e", (double)top->eff[j]);
    });
    // Only the final newline's result is checked; a failure marks the file as failed in the run's
    // list of results files.
    if (fprintf(fp, "\n") < 0) resfile_failed(rf);
}

extern "C" int flowmirSetFilterLoading(FlowmirState* fms, int on)
{
    if (!fms) return -1;
    // The switch is read by set_ufll_open, so it takes effect when the file is next opened.
    partOf<ResultsState>(fms)->filterLoading = on;
    return 0;
}

void set_ufll_close(ResultsState* fms)
{
    // With the pointer cleared, writeFll_listing writes nothing more; the stream itself stays in
    // the run's list of results files.
    fms->filterLoadingFile = nullptr;
}
