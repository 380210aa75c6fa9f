// The "Filter Element" and "Filter" sections: the element library with its five models and
// the filter instances with their initial loadings.
#include <cmath>

#include "airflow/spline.h"
#include "project/check.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"
#include "support/pool_array.h"
#include "support/strutil.h"
#include "transport/filter.h"
#include "transport/species.h"

// The order of the keywords matches the FLT_ type codes and kModels, and the empty string ends the
// table for lin_search in flte_read; flte_read rejects any type at or beyond FLT_NTYPES before it
// reads model data.
const char* const flt_keywords[FLT_NTYPES + 1] = {"cef", "pf0", "gf0", "uv1", "spf", ""};

// cef and pf0 both store an FltCef of per-species efficiencies, so callers can treat them alike;
// the result is false for a null element or an element without data.
bool flt_constant_efficiency(const FilterElement* e)
{
    return e && e->data && (e->type == FLT_CEF || e->type == FLT_PF0);
}

bool flt_is_super(const FilterElement* e)
{
    return e && e->data && e->type == FLT_SPF;
}

// A super filter acts on species j when any of its stages does, and a uv1 element counts as acting
// on every species; a negative j, a null element or missing data give false.
bool flt_acts_on(const FilterElement* e, int j)
{
    if (!e || !e->data || j < 0) return false;
    // Only a positive efficiency counts, so an efficiency of 0 read from the file means the
    // species passes untouched.
    if (flt_constant_efficiency(e)) return static_cast<const FltCef*>(e->data)->eff[j] > 0.0f;
    // A gf0 element acts only on species whose fit passed the spline checks in readGf0, since
    // failed fits are never stored.
    if (e->type == FLT_GF0) return static_cast<const FltGf0*>(e->data)->fit[j] != nullptr;
    if (flt_is_super(e)) {
        const FltSpf* s = static_cast<const FltSpf*>(e->data);
        // Stage pointers left unset by a rejected sub-element number are passed on, and the null
        // test at the top of the recursion turns them into false.
        for (int k = 0; k < s->n; k++)
            if (s->pfe && flt_acts_on(s->pfe[k], j)) return true;
        return false;
    }
    return e->type == FLT_UV1;
}

// True only for a gf0 element with data; the flag says nothing about which species have a fit.
bool flt_efficiency_follows_loading(const FilterElement* e)
{
    return e && e->data && e->type == FLT_GF0;
}

// Indexed by the element type in the same order as flt_keywords; flte_read looks it up only after
// checking the type is below FLT_NTYPES.
static const FilterModel kModels[FLT_NTYPES] = {flt_cef, flt_pf0, flt_gf0, flt_uv1, flt_spf};

// Filter records live for the whole run.
static MemBlock** runPool(TransportState* fms)
{
    return &fms->msBlock;
}

// The arrays hold nctm entries from the run pool; with no species it returns nullptr, and every
// loop over 0 to nctm-1 then runs zero times, so nothing indexes it.
template <class T> static T* perSpecies(TransportState* fms, const char* label)
{
    return fms->nctm > 0 ? pool_arrayt<T>(fms, runPool(fms), fms->nctm, label) : nullptr;
}

// A count read from the file: it sizes a table, so it can be neither negative nor larger than
// the bytes left to hold its records.
static int countOk(TransportState* fms, int n, int least, const char* what, int elementNr)
{
    // The least value sets the minimum a model needs: with least 2, counts 0 and 1 fail, so a
    // spline fit always gets at least two points.
    if (n >= least && n <= nxt_remaining(fms)) return 1;
    errorf(fms, ERROR, __FILE__, __LINE__, "Invalid number of %s: %d, filter element %d", what, n, elementNr);
    return 0;
}

static float clampUnit(double v)
{
    // The negated test sends NaN as well as zero and negatives to 0; a value of 1.3 becomes 1.0f
    // and 0.4 stays 0.4f.
    if (!(v > 0.0)) return 0.0f;
    return v > 1.0 ? 1.0f : (float)v;
}

static void fitFailed(TransportState* fms)
{
    error(fms, ERROR, __FILE__, __LINE__, "Spline fit is not suitable for NIMBAL", "");
}

// Each record is a species name followed by an efficiency; the record is returned even after a bad
// count, so the element always gets data, and flte_read then stops on the error count.
static FltCef* readCef(TransportState* fms, const FilterElement* e)
{
    FltCef* c = alc_ect<FltCef>(fms, runPool(fms), "cef");
    c->eff = perSpecies<float>(fms, "eff");
    int n = readIX(fms, 1);
    if (!countOk(fms, n, 0, "efficiencies", e->nr)) return c;
    char name[4096];
    // Stopping at the end of input leaves the truncated file to be reported by the section end.
    for (int i = 0; i < n && !nxt_at_end(fms); i++) {
        name[0] = '\0';
        nxtwrd(fms, name, 1, sizeof name);
        int j = species_find(fms, name);
        // Indices at or beyond nctm belong to species this run does not simulate, and the rest of
        // that record is passed over.
        if (j >= fms->nctm) {
            check_free_text(fms);  // a species this run does not simulate
            continue;
        }
        float eff = readR4(fms, 0);
        // An efficiency outside 0 to 1 is reported and the species entry is left as it was, while
        // reading goes on with the next record.
        if (eff >= 0.0f && eff <= 1.0f)
            c->eff[j] = eff;
        else
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid efficiency for filter element %d", e->nr);
    }
    return c;
}

// Efficiencies of the particle species from the fitted curve of efficiency against
// log10(diameter); the points are not kept.
static FltCef* readPf0(TransportState* fms, const FilterElement* e)
{
    FltCef* c = alc_ect<FltCef>(fms, runPool(fms), "pf0");
    c->eff = perSpecies<float>(fms, "eff");
    // At least two points are required because the spline needs a segment; the point array at 114
    // is temporary and freed at 142 on every path past the count check.
    int n = readI2(fms, 1);
    if (!countOk(fms, n, 2, "points", e->nr)) return c;
    CsfPoint* pts = alc_vt<CsfPoint>(fms, 0, n - 1, "csf");
    int read = 0;
    // read counts the complete points, and a bad diameter breaks out early, so read < n then skips
    // the fit entirely.
    for (; read < n && !nxt_at_end(fms); read++) {
        double d = readR8(fms, 1);
        // The efficiency is read before the diameter is checked, so both values of the record are
        // consumed even when the point is rejected.
        pts[read].y = readR8(fms, 0);
        if (!(d > 0.0)) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid particle diameter %g, filter element %d", d, e->nr);
            break;
        }
        // Points are stored against log10 of the diameter; for example, a diameter of 1e-6 gives x
        // = -6.
        pts[read].x = std::log10(d);
    }
    if (read == n) {
        // The fit must pass the bounded-curve check; a failure is reported by fitFailed and leaves
        // every efficiency as it was.
        if (CSFinit(fms, n, pts) != 0 || CSFchk(fms, e->name, n, pts, CSF_BOUNDED, nullptr, nullptr) != 0) {
            fitFailed(fms);
        } else {
            // seg is handed to each CSFintrp call and so is carried from one species to the next.
            int seg = 0;
            for (int j = 0; j < fms->nctm; j++) {
                const Species* s = &fms->ctm[j];
                // Species without a positive diameter get no efficiency from the curve.
                if (!(s->diameter > 0.0f)) continue;
                double x = std::log10((double)s->diameter);
                // A diameter outside the fitted range only draws a warning; the curve is still
                // evaluated there and the result clamped to 0 to 1.
                if (x < 0.99999 * pts[0].x || x > 1.00001 * pts[n - 1].x)
                    error(fms, WARNING, __FILE__, __LINE__, "Particle diameter outside range of fit -\n",
                          "\tspecies: ", s->name, "\n\tfilter: ", e->name, "");
                double dydx;
                c->eff[j] = clampUnit(CSFintrp(x, n, pts, &seg, &dydx, nullptr));
            }
        }
    }
    fre_vt(fms, pts, 0, n - 1);
    return c;
}

static FltGf0* readGf0(TransportState* fms, FilterElement* e)
{
    // The points of each fit are kept in the run pool, unlike pf0, because the efficiency is
    // evaluated from the curve later.
    FltGf0* g = alc_ect<FltGf0>(fms, runPool(fms), "gf0");
    g->fit = perSpecies<Gf0Fit*>(fms, "gf0");
    g->bkeff = perSpecies<float>(fms, "bkeff");
    int n = readIX(fms, 1);
    if (!countOk(fms, n, 0, "species", e->nr)) return g;
    char name[4096], line[4096];
    for (int i = 0; i < n && !nxt_at_end(fms); i++) {
        name[0] = '\0';
        nxtwrd(fms, name, 1, sizeof name);
        // bkeff and the point count are read before the species lookup, so the same record layout
        // is consumed whether or not the species is simulated.
        float bkeff = readR4(fms, 0);
        int m = readI2(fms, 0);
        int j = species_find(fms, name);
        if (j >= fms->nctm) {
            // An unsimulated species still needs a sane point count (0 allowed) so that its m
            // point lines can be skipped with nxtwrd mode 3.
            if (!countOk(fms, m, 0, "points", e->nr)) return g;
            for (int k = 0; k < m && !nxt_at_end(fms); k++)
                nxtwrd(fms, line, 3, sizeof line);
            continue;
        }
        // A simulated species needs at least two points for its spline.
        if (!countOk(fms, m, 2, "points", e->nr)) return g;
        Gf0Fit* fit = alc_ect<Gf0Fit>(fms, runPool(fms), "gf0_fit");
        fit->pts = pool_arrayt<CsfPoint>(fms, runPool(fms), m, "csf");
        int k = 0;
        for (; k < m && !nxt_at_end(fms); k++) {
            fit->pts[k].x = readR8(fms, 1);
            fit->pts[k].y = readR8(fms, 0);
        }
        if (k < m) return g;  // the section end reports the truncated file
        // The count is stored only after every point has been read, so a truncated fit never
        // claims points it lacks.
        fit->n = m;
        if (CSFinit(fms, m, fit->pts) != 0 ||
            CSFchk(fms, e->name, m, fit->pts, CSF_DECREASING, nullptr, nullptr) != 0) {
            // A failed fit leaves fit[j] unset, so flt_acts_on reports species j as not acted on;
            // the memory stays in the run pool.
            fitFailed(fms);
            continue;
        }
        g->fit[j] = fit;
        g->bkeff[j] = bkeff;
        // One positive breakthrough efficiency switches tracking on for the whole element, and
        // resolveSuperFilters passes the flag on to any super filter that holds it.
        if (bkeff > 0.0f) e->trackBreakthrough = 1;
    }
    return g;
}

static FltUv1* readUv1(TransportState* fms, const FilterElement* e)
{
    // Fourteen values are read in a fixed order; the two integers at 203 and 204 are consumed only
    // to advance past them.
    FltUv1* u = alc_ect<FltUv1>(fms, runPool(fms), "uv1");
    u->survRated = readR4(fms, 1);
    u->flowScale = readR4(fms, 0);
    u->flowRated = readR4(fms, 0);
    u->kRated = readR4(fms, 0);
    u->agingOn = readI2(fms, 0);
    u->c0 = readR4(fms, 0);
    u->c1 = readR4(fms, 0);
    u->c2 = readR4(fms, 0);
    u->c3 = readR4(fms, 0);
    u->c4 = readR4(fms, 0);
    u->a0 = readR4(fms, 0);
    u->a1 = readR4(fms, 0);
    readI2(fms, 0);
    readI2(fms, 0);

    // The derived values divide by these.
    int bad = 0;
    // The negated test also rejects NaN, which a plain comparison with 0 would let through.
    if (!(std::fabs(u->kRated) > 0.0f)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "UV filter element %d: kRated must not be 0", e->nr);
        bad = 1;
    }
    if (!(u->survRated > 0.0f)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "UV filter element %d: survRated must be positive", e->nr);
        bad = 1;
    }
    if (!(std::fabs(u->flowScale) > 0.0f)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "UV filter element %d: flowScale must not be 0", e->nr);
        bad = 1;
    }
    if (!(std::fabs(u->flowRated) > 0.0f)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "UV filter element %d: flowRated must not be 0", e->nr);
        bad = 1;
    }
    // Qrel and D0 are computed only when all four checks pass; otherwise they are left as
    // allocated, and the reported error stops flte_read.
    if (!bad) {
        // For example, flowRated 2.4082 with flowScale 1 gives Qrel = 2.4082 / 1.2041 = 2.
        u->Qrel = (float)(u->flowRated / (u->flowScale * 1.2041));
        // For example, survRated 0.1 and kRated 2 give D0 = 2.302585 / 2 ≈ 1.1513; survRated must
        // be positive for the logarithm.
        u->D0 = (float)(-std::log((double)u->survRated) / u->kRated);
    }
    return u;
}

// Only the stage element numbers are read here; resolveSuperFilters turns them into pointers after
// the whole section has been read, since a stage may name an element that comes later in the file.
static FltSpf* readSpf(TransportState* fms, const FilterElement* e)
{
    FltSpf* s = alc_ect<FltSpf>(fms, runPool(fms), "spf");
    int n = readIX(fms, 1);
    if (!countOk(fms, n, 0, "sub-elements", e->nr)) return s;
    // A super filter with no stages gets no arrays.
    if (n == 0) return s;
    s->nr = pool_arrayt<int>(fms, runPool(fms), n, "sfn");
    s->pfe = pool_arrayt<FilterElement*>(fms, runPool(fms), n, "pfe");
    for (int k = 0; k < n && !nxt_at_end(fms); k++)
        s->nr[k] = readI2(fms, 0);
    s->n = n;
    return s;
}

// flte_read calls this only for types below FLT_NTYPES, so the default branch is not reached from
// there.
static void* readData(TransportState* fms, FilterElement* e)
{
    switch (e->type) {
    case FLT_CEF: return readCef(fms, e);
    case FLT_PF0: return readPf0(fms, e);
    case FLT_GF0: return readGf0(fms, e);
    case FLT_UV1: return readUv1(fms, e);
    case FLT_SPF: return readSpf(fms, e);
    default: return nullptr;
    }
}

// Each super filter's stages become element pointers; stages are simple filters only, since
// the models evaluate one level of stages.
static void resolveSuperFilters(TransportState* fms)
{
    // The element list is 1-based, and elements whose data was never read are skipped.
    for (int i = 1; i <= fms->nflte; i++) {
        FilterElement* e = fms->FlteLst[i];
        if (!e || e->type != FLT_SPF || !e->data) continue;
        FltSpf* s = static_cast<FltSpf*>(e->data);
        for (int k = 0; k < s->n; k++) {
            int nr = s->nr[k];
            // A number outside 1 to nflte is reported and leaves that stage pointer unset.
            if (nr < 1 || nr > fms->nflte) {
                errorf(fms, ERROR, __FILE__, __LINE__, "Invalid sub-element number %d in super filter element %d",
                       nr, e->nr);
                continue;
            }
            FilterElement* sub = fms->FlteLst[nr];
            // Nesting is refused: for example, element 3 naming a super filter element 5 as a
            // stage is an error.
            if (sub->type == FLT_SPF) {
                errorf(fms, ERROR, __FILE__, __LINE__, "Super filter element %d cannot hold super filter element %d",
                       e->nr, nr);
                continue;
            }
            s->pfe[k] = sub;
            // Every element, including every gf0 stage, has its own flag set while it is read, so
            // a single pass in any order is enough to lift the flag one level.
            if (sub->trackBreakthrough) e->trackBreakthrough = 1;
        }
    }
}

// The section's record count; 0 after reporting a count no file could hold.
static int sectionCount(TransportState* fms, const char* section)
{
    // For example, a count of -1 is reported and becomes 0, so the section then reads no records.
    int n = readIX(fms, 1);
    if (n >= 0 && n <= nxt_remaining(fms)) return n;
    errorf(fms, ERROR, __FILE__, __LINE__, "Invalid record count in %s section: %d", section, n);
    return 0;
}

int flte_read(TransportState* fms)
{
    int n = sectionCount(fms, "Filter Element");
    fms->nflte = n;
    // The list is 1-based, from 1 to n, matching the element numbers used by filters and super
    // filters.
    fms->FlteLst = n > 0 ? alc_vt<FilterElement*>(fms, 1, n, "FlteLst") : nullptr;

    char word[4096], desc[4096];
    for (int i = 1; i <= n; i++) {
        FilterElement* e = alc_ect<FilterElement>(fms, runPool(fms), "flte");
        // The element is entered in the list before its fields are read, so a record that stops
        // part-way still occupies its slot.
        fms->FlteLst[i] = e;
        e->nr = i;
        prj_record_number(fms, "Filter element", i);
        word[0] = '\0';
        nxtwrd(fms, word, 0, sizeof word);
        e->type = lin_search(fms, word, flt_keywords); // here, so that a slip is placed on its word
        e->p1 = readR4(fms, 0);
        e->p2 = readR4(fms, 0);
        e->p3 = readR4(fms, 0);
        readI2(fms, 0);
        readI2(fms, 0);
        nxtwrd(fms, e->name, 0, sizeof e->name);
        nxtwrd(fms, desc, 3, sizeof desc);  // description, not kept

        // For example, p1 = 0.5, p2 = 0.2 and p3 = 0.01 give a mass of 0.001, so rmass = 1000; a
        // mass below 1e-6, or NaN, is reported and leaves rmass unset.
        e->mass = e->p1 * e->p2 * e->p3;
        if (!(e->mass >= 1e-6f))
            error(fms, ERROR, __FILE__, __LINE__, "Mass required for filter: ", e->name, "");
        else
            e->rmass = 1.0f / e->mass;
        if (e->type >= FLT_NTYPES) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid filter element type %d", e->type);
        } else if (prj_errors(fms) == 0) {
            e->data = readData(fms, e);
            e->model = kModels[e->type];
        }
        if (prj_errors(fms) > 0) break;
    }

    // The section end runs even after an early stop; stages are resolved only when the whole
    // section read without errors.
    prj_section_end(fms, "Filter Element");
    if (prj_errors(fms) == 0) resolveSuperFilters(fms);
    return n;
}

// A filter record of element e: the top record of a filter or a super filter's stage.
static FilterData* newFilterData(TransportState* fms, FilterElement* e, int top)
{
    // Every penetration starts at 1, that is full passage, until a model sets it.
    FilterData* fd = alc_ect<FilterData>(fms, runPool(fms), top ? "flt_dat" : "pfd");
    fd->element = e;
    fd->changed = 1;
    fd->loads = perSpecies<double>(fms, "loads");
    fd->eff = perSpecies<float>(fms, "eff");
    fd->penf = perSpecies<float>(fms, "penf");
    for (int j = 0; j < fms->nctm; j++)
        fd->penf[j] = 1.0f;
    // Min and Mout exist only on top records, which are the only records bookFlow in filter_sum
    // writes them to.
    if (top) {
        fd->Min = perSpecies<double>(fms, "Min");
        fd->Mout = perSpecies<double>(fms, "Mout");
    }
    // This holds for a simple filter's top record and for every stage, which are exactly the
    // records readLoadings is called on, so loadi exists wherever it is written.
    if (!top || e->type != FLT_SPF) {  // a super filter keeps these per stage
        fd->loadi = perSpecies<float>(fms, "loadi");
        fd->bkday = perSpecies<int>(fms, "bkday");
        fd->bktime = perSpecies<int>(fms, "bktime");
    }
    return fd;
}

// One group of loadings: the relative loading, then species and relative initial loadings.
static void readLoadings(TransportState* fms, FilterData* fd, int filterNr)
{
    fd->relLoad = readR8(fms, 1);
    int m = readI2(fms, 0);
    // A bad count is reported and the group's species are left unread; filter_read stops on the
    // error count.
    if (m < 0 || m > nxt_remaining(fms)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid number of species loadings: %d, filter %d", m, filterNr);
        return;
    }
    // Loadings in the file are relative to the element mass; for example, 0.5 on a mass of 0.001
    // gives loadi = 0.0005.
    float mass = fd->element ? fd->element->mass : 0.0f;
    char name[4096];
    for (int q = 0; q < m && !nxt_at_end(fms); q++) {
        name[0] = '\0';
        nxtwrd(fms, name, 1, sizeof name);
        int j = species_find(fms, name);
        if (j >= fms->nctm) {
            check_free_text(fms);
            continue;
        }
        fd->loadi[j] = readR4(fms, 0) * mass;
        fd->loads[j] = fd->loadi[j];  // the loaded mass starts at the initial loading
    }
}

int filter_read(TransportState* fms)
{
    int n = sectionCount(fms, "Filter");
    fms->nflt = n;
    fms->FltLst = n > 0 ? alc_vt<Filter*>(fms, 1, n, "FltLst") : nullptr;

    for (int i = 1; i <= n; i++) {
        Filter* f = alc_ect<Filter>(fms, runPool(fms), "filter");
        fms->FltLst[i] = f;
        f->nr = i;
        prj_record_number(fms, "Filter", i);
        // en is the element number and k the number of loading groups that follow.
        int en = readIX(fms, 0);
        int k = readI2(fms, 0);
        if (prj_errors(fms) > 0) break;
        if (en < 1 || en > fms->nflte) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid filter element number: %d", en);
            break;
        }
        FilterElement* e = fms->FlteLst[en];
        const FltSpf* spf = e->type == FLT_SPF ? static_cast<const FltSpf*>(e->data) : nullptr;
        // A simple filter takes exactly one group and a super filter one per stage; for example, a
        // three-stage super filter needs k = 3.
        if (k != (spf ? spf->n : 1)) {
            error(fms, ERROR, __FILE__, __LINE__, "Number of sub-filter loads does not mach filter element", "");
            break;
        }

        FilterData* top = newFilterData(fms, e, 1);
        f->top = top;
        if (!spf) {
            readLoadings(fms, top, i);
        } else {
            for (int g = 0; g < k && prj_errors(fms) == 0; g++) {
                FilterData* sub = newFilterData(fms, spf->pfe[g], 0);
                // The stages form a doubly linked chain in file order: top->nextSub is the first
                // stage, each stage's lastSub points to the one before it, and top->lastSub is the
                // last; filter_sum walks this chain forwards or backwards depending on the flow
                // direction.
                sub->lastSub = top->lastSub;
                if (top->lastSub)
                    top->lastSub->nextSub = sub;
                else
                    top->nextSub = sub;
                top->lastSub = sub;
                readLoadings(fms, sub, i);
                // The top record's loads start as the sum of its stages' initial loadings.
                for (int j = 0; j < fms->nctm; j++)
                    top->loads[j] += sub->loads[j];
            }
        }
        if (prj_errors(fms) > 0) break;
    }

    prj_section_end(fms, "Filter");
    return n;
}

void flte_free_list(TransportState* fms)
{
    // Only the pointer table is freed; the element records themselves stay in the run pool.
    fre_vt(fms, fms->FlteLst, 1, fms->nflte);
}

void filter_free_list(TransportState* fms)
{
    // Only the pointer table is freed; filters and their records stay in the run pool.
    fre_vt(fms, fms->FltLst, 1, fms->nflt);
}

void filter_free_lists(TransportState* fms)
{
    flte_free_list(fms);
    filter_free_list(fms);
}
