// The contaminant summary.
#include "results/summary_csm.h"

#include <climits>
#include <cstdio>
#include <cstdlib>

#include "network/airnet.h"
#include "project/run_modes.h"
#include "results/resfile.h"
#include "support/error.h"
#include "support/paths.h"
#include "support/timeconv.h"
#include "transport/cse.h"
#include "transport/filter.h"
#include "transport/species.h"

enum { CSM_PATH = 260 };

static void csmPath(ResultsState* fms, char* path)
{
    pathmerge(fms, path, CSM_PATH, fms->_pdrive, fms->_pdir, fms->_prjname, ".csm");
}

static void writeSpecies(ResultsState* fms, FILE* fp)
{
    char full[PATH_MAX];
    // realpath gives the absolute project path; if it fails, the path is printed as stored.
    fprintf(fp, "Project:  %s\n", realpath(fms->projectPath, full) ? full : fms->projectPath);
    fprintf(fp, "\n%d\tcontaminants\n", fms->nctm);
    fprintf(fp, "Name\tEffDens\tMeanDiameter\n");
    for (int j = 0; j < fms->nctm; j++)
        fprintf(fp, "%s\t%6g\t%6g\n", fms->ctm[j].name, fms->ctm[j].prop3, fms->ctm[j].diameter);
}

static const char* speciesName(const ResultsState* fms, int j)
{
    // A species index out of range prints an empty name, and the row is still written.
    return j >= 0 && j < fms->nctm ? fms->ctm[j].name : "";
}

static int zoneNumber(const AirNode* n)
{
    // A sink without a zone node is shown in zone 0.
    return n ? n->s_nr : 0;
}

static void writeBox(FILE* fp, const float loc[6])
{
    // The six location values as the project gives them.
    for (int k = 0; k < 6; k++) fprintf(fp, "\t%4g", loc[k]);
}

static void writeSources(ResultsState* fms, FILE* fp)
{
    // The count line covers all three kinds of source; with none, the whole section is left out.
    int count = fms->ncss + fms->nbls + fms->ndvr;
    if (count == 0) return;
    fprintf(fp, "\nContaminant source/sink summary.\n");
    fprintf(fp, "%d\tsource/sinks\n", count);
    fprintf(fp, "s/s#\ttype\tspecies\tzn#\tAs\tmult\tXmin\tXmax\t");
    fprintf(fp, "Ymin\tYmax\tZmin\tZmax\treleased\tremoved\tstored [kg]\n");
    // Every species in the first list when the solver does not split them, else trace then
    // non-trace.
    for (CseInstance* head : fms->css)
        for (const CseInstance* c = head; c; c = c->next) {
            const CseElement* e = c->element;
            const CseKind& kind = cse_kind(e);
            // The element's kind supplies the keyword and an optional area function, giving 0
            // without one; the stored column is always 0 for these rows.
            float area = kind.area ? kind.area(e) : 0.0f;
            fprintf(fp, "%d\t%s\t%s\t%d\t%4g\t%4g", c->nr, kind.keyword, speciesName(fms, e->species),
                    c->zoneNr, area, c->mult);
            writeBox(fp, c->loc);
            fprintf(fp, "\t%.6e\t%.6e\t0\n", c->genTotal, c->remTotal);
        }
    // Both active lists and the inactive list, so every sink gets a row; bls rows print area 0,
    // mult 1 and stored Cs times capacity.
    const CseSink* bls[3] = {fms->bls[0], fms->bls[1], fms->blsInactive};
    for (const CseSink* head : bls)
        for (const CseSink* s = head; s; s = s->next) {
            fprintf(fp, "%d\tbls\t%s\t%d\t%4g\t%4g", s->nr, speciesName(fms, s->species), zoneNumber(s->zoneNode), 0.0,
                    1.0);
            writeBox(fp, s->loc);
            fprintf(fp, "\t%.6e\t%.6e\t%.6e\n", s->released, s->takenUp, s->Cs * s->capacity);
        }
    const CseSink* dvr[3] = {fms->dvr[0], fms->dvr[1], fms->dvrInactive};
    for (const CseSink* head : dvr)
        for (const CseSink* s = head; s; s = s->next) {
            // A dvr sink's area comes from its element's data.
            float area = static_cast<const CseDvr*>(s->element->data)->A;
            fprintf(fp, "%d\tdvr\t%s\t%d\t%4g\t%4g", s->nr, speciesName(fms, s->species), zoneNumber(s->zoneNode), area,
                    s->mult);
            writeBox(fp, s->loc);
            // The surface holds its loading per area over the whole of its area.
            fprintf(fp, "\t%.6e\t%.6e\t%.6e\n", s->released, s->takenUp, s->Cs * area * s->mult);
        }
}

// The stages of a filter in the direction of forward flow; a simple filter is its own stage.
static const FilterData* firstStage(const FilterData* top)
{
    // For a filter with sub-stages the walk starts at nextSub; a filter without them yields only
    // itself.
    return top->nextSub ? top->nextSub : top;
}

static const FilterData* nextStage(const FilterData* top, const FilterData* s)
{
    // The walk ends after top itself, or at a stage with no nextSub; a chain a, b, top gives a, b,
    // top.
    return s == top ? nullptr : s->nextSub;
}

static int subElements(const FilterData* top)
{
    // 0 for a filter that is not a super filter; otherwise the sub-element count from its element
    // data.
    if (!flt_is_super(top->element)) return 0;
    return static_cast<const FltSpf*>(top->element->data)->n;
}

static const char* elementName(const FilterData* s)
{
    return s->element ? s->element->name : "";
}

static void writeContaminantHeads(ResultsState* fms, FILE* fp)
{
    fprintf(fp, "path");
    for (int j = 0; j < fms->nctm; j++) fprintf(fp, "\t%s", fms->ctm[j].name);
}

static const FilterData* topOf(const AirLink* l)
{
    // nullptr for a link without a filter, which every caller skips.
    return l->filter ? static_cast<const Filter*>(l->filter)->top : nullptr;
}

// Every stage of every filtered link, in link order and forward flow order.
template <class Visit>
static void eachStage(ResultsState* fms, Visit visit)
{
    // Fpath is 1-based, running from 1 to nFpath.
    for (int i = 1; i <= fms->nFpath; i++) {
        const AirLink* l = fms->Fpath[i];
        const FilterData* top = topOf(l);
        if (!top) continue;
        for (const FilterData* s = firstStage(top); s; s = nextStage(top, s)) visit(l, top, s);
    }
}

static void writeFilters(ResultsState* fms, FILE* fp)
{
    // No filter sections are written without filtered paths.
    if (fms->nFpath < 1 || !fms->Fpath) return;
    int nc = fms->nctm;

    // Each stage is challenged by what the stages before it let through.
    fprintf(fp, "\nFilter challenge summary.\n");
    fprintf(fp, "%d\tfilters\n", fms->nFpath);
    writeContaminantHeads(fms, fp);
    fprintf(fp, "\telement\n");
    for (int i = 1; i <= fms->nFpath; i++) {
        const AirLink* l = fms->Fpath[i];
        const FilterData* top = topOf(l);
        if (!top) continue;
        for (const FilterData* s = firstStage(top); s; s = nextStage(top, s)) {
            fprintf(fp, "%d", l->s_nr);
            for (int j = 0; j < nc; j++) {
                // A stage's challenge is the filter's inflow Min less the loads of the stages
                // before it. With Min 10 and a first stage loading 4, the second stage is
                // challenged with 6.
                double challenge = top->Min[j];
                for (const FilterData* p = firstStage(top); p != s; p = nextStage(top, p)) challenge -= p->loads[j];
                fprintf(fp, "\t%.6e", challenge);
            }
            fprintf(fp, "\t%s\n", elementName(s));
        }
        // After the stages comes a "--" row with the filter's outflow Mout as what passes
        // downstream.
        fprintf(fp, "--");
        for (int j = 0; j < nc; j++) fprintf(fp, "\t%.6e", top->Mout[j]);
        fprintf(fp, "\tdownstream\n");
    }

    fprintf(fp, "\nFilter loading summary.\n");
    writeContaminantHeads(fms, fp);
    fprintf(fp, "\telement\tns\n");
    eachStage(fms, [&](const AirLink* l, const FilterData* top, const FilterData* s) {
        fprintf(fp, "%d", l->s_nr);
        for (int j = 0; j < nc; j++) fprintf(fp, "\t%.6e", s->loads[j]);
        // The ns column shows the sub-element count on the top stage only and 0 on the others.
        fprintf(fp, "\t%s\t%d\n", elementName(s), s == top ? subElements(top) : 0);
    });

    fprintf(fp, "\nFilter breakthrough summary.\n");
    fprintf(fp, "%d\tfilters\n", fms->nFpath);
    fprintf(fp, "path\telement\tnc\n");
    fprintf(fp, "\tcontaminant\tdate\ttime\tefficiency\n");
    eachStage(fms, [&](const AirLink* l, const FilterData*, const FilterData* s) {
        fprintf(fp, "%d\t%s\t%d\n", l->s_nr, elementName(s), nc);
        for (int j = 0; j < nc; j++) {
            fprintf(fp, "\t%s", fms->ctm[j].name);
            // A positive breakthrough day prints its date and time; otherwise dashes. The
            // efficiency is printed in both cases.
            if (s->bkday && s->bkday[j] > 0) {
                char date[16], clock[16];
                datestr(fms, s->bkday[j], date);
                if (!timestr(fms, s->bktime[j], clock)) clock[0] = '\0';
                fprintf(fp, "\t%s\t%s\t%g\n", date, clock, s->eff[j]);
            } else {
                fprintf(fp, "\t--\t--\t%g\n", s->eff[j]);
            }
        }
    });
}

static void writeAmbient(ResultsState* fms, FILE* fp)
{
    // The section needs both ambient paths and the ambient mass sums.
    if (fms->env.nenvp < 1 || !fms->env.Env_MassIn_sum) return;
    fprintf(fp, "\nInteractions with ambient.\n");
    fprintf(fp, "contaminant\tmass from\tmass to [kg]\n");
    for (int j = 0; j < fms->nctm; j++)
        fprintf(fp, "%s\t%.5e\t%.5e\n", fms->ctm[j].name, fms->env.Env_MassIn_sum[j], fms->env.Env_MassOut_sum[j]);
    // The time is printed as whole seconds, hours and days; 172800 gives 48 hours and 2 days.
    fprintf(fp, "\nSimulation time:\n%d\tseconds\n%g\thours\n%g\tdays\n\n", (int)fms->env.Env_Time, fms->env.Env_Time / 3600.0,
            fms->env.Env_Time / 86400.0);
}

void writeCsm_simEnd(ResultsState* fms)
{
    char path[CSM_PATH];
    csmPath(fms, path);
    // With the summary switched off, the file is queued for removal and nothing is written.
    if (!fms->csmOut) {
        resfile_remove_on_commit(fms, path);
        return;
    }
    // With it switched on but no contaminant simulation, the function returns without opening or
    // removing the file.
    if (!simulatesContaminants(fms)) return;
    ResFile* rf = resfile_open(fms, path);
    if (!rf || !rf->fp) error(fms, FATAL, __FILE__, __LINE__, "Could not open CSM file; is it already open?", "");
    FILE* fp = rf->fp;
    // The sections are written in a fixed order: species, sources, filters, ambient.
    writeSpecies(fms, fp);
    writeSources(fms, fp);
    writeFilters(fms, fp);
    writeAmbient(fms, fp);
}
