// The source/sink element, kinetic reaction and source/sink sections.
#include "project/check.h"
#include "project/components.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/log.h"
#include "support/nxt.h"
#include "support/pool_array.h"
#include "support/strutil.h"
#include "transport/cse.h"
#include "transport/species.h"

// The value every instance without a schedule or control node is scaled by.
static float kUnit = 1.0f;

// Reads and discards n two-byte integer fields; css_read uses it to step over two fields of each
// source record that it does not keep.
void cse_skip_shorts(TransportState* fms, int n)
{
    for (int i = 0; i < n; i++) readI2(fms, 0);
}

// Reads a record count and rejects one that is negative or larger than nxt_remaining reports. On
// rejection it reports an ERROR and returns 0, so the section allocates no list and its loop reads
// no records.
int cse_read_count(TransportState* fms, const char* what, int mode)
{
    int n = readIX(fms, mode);
    if (n < 0 || n > nxt_remaining(fms)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid %s count: %d", what, n);
        return 0;
    }
    return n;
}

void cse_require_nonzero(TransportState* fms, float v, const char* what, const CseElement* e)
{
    // Only an exact zero is reported, as an ERROR naming the element; reading goes on.
    if (v == 0.0f)
        errorf(fms, ERROR, __FILE__, __LINE__, "S/S element %d (%s): %s must not be 0", e->nr, e->name, what);
}

// A super element lists plain elements of this section.
static void cse_check_super(TransportState* fms)
{
    for (int i = 1; i <= fms->ncse; i++) {
        const CseElement* e = fms->CseLst[i];
        // Skips empty slots, kinds without CSE_SUPER, and super elements whose data was not read.
        if (!e || !(cse_kind(e).flags & CSE_SUPER) || !e->data) continue;
        const CseSup* s = static_cast<const CseSup*>(e->data);
        for (int j = 0; j < s->n; j++) {
            int nr = s->nr[j];
            // A listed number must lie in 1..ncse and refer to a filled slot. A super element may
            // not list another super element, which keeps the expansion in css_read one level
            // deep.
            if (nr < 1 || nr > fms->ncse || !fms->CseLst[nr])
                errorf(fms, ERROR, __FILE__, __LINE__, "Invalid element number %d in super S/S element %d", nr,
                       e->nr);
            else if (cse_kind(fms->CseLst[nr]).flags & CSE_SUPER)
                errorf(fms, ERROR, __FILE__, __LINE__, "Super S/S element %d lists super element %d", e->nr,
                       nr);
        }
    }
}

int cselmt_read(TransportState* fms)
{
    MemBlock** pool = &fms->msBlock;
    int n = cse_read_count(fms, "source/sink element", 1);
    fms->ncse = n;
    // With n = 0 no list is allocated, CseLst stays null and loops over 1..ncse do nothing.
    fms->CseLst = n > 0 ? alc_vt<CseElement*>(fms, 1, n, "CseLst") : nullptr;
    char word[4096], line[4096];
    for (int i = 1; i <= n; i++) {
        if (prj_record_number(fms, "S/S element", i)) break;
        CseElement* e = alc_ect<CseElement>(fms, pool, "cse");
        fms->CseLst[i] = e;
        e->nr = i;
        word[0] = '\0';
        nxtwrd(fms, word, 0, sizeof word);
        char what[48];
        snprintf(what, sizeof what, "Source/sink element %d", i);
        e->species = species_find_defined(fms, word, what);
        word[0] = '\0';
        nxtwrd(fms, word, 0, sizeof word);
        e->type = lin_search(fms, word, cse_keywords); // here, so that a slip is placed on its word
        nxtwrd(fms, e->name, 0, sizeof e->name);
        nxtwrd(fms, line, 3, sizeof line);  // description
        // For a type number past the table the element keeps no model and no data.
        if (e->type >= CSE_NTYPES) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid S/S element type %d", e->type);
        } else {
            e->model = cse_kinds[e->type].evaluate;
            // The type's read function consumes the rest of the record and returns the element's
            // data. cse_check_super and css_read cast this data according to the kind's flags.
            e->data = cse_kinds[e->type].read(fms, pool, e);
        }
        // Reading stops at the first record after which any error has been counted.
        if (prj_errors(fms) > 0) break;
    }
    prj_section_end(fms, "Source/Sink Element");
    // The super check runs only when no error was counted, so every slot it reads has been filled
    // by the loop.
    if (prj_errors(fms) == 0) cse_check_super(fms);
    return n;
}

// One term: both species must be simulated, or the term is dropped with a warning.
static int kinetic_term(TransportState* fms, Reaction* r, int k)
{
    // All three fields are read even when the term is dropped, so the next term starts at its own
    // field. The function returns k + 1 when the term is stored in slot k and k otherwise, which
    // keeps kept terms packed at the front.
    char prod[4096], src[4096];
    prod[0] = src[0] = '\0';
    // Each name looked up as soon as it is read, so that a slip is placed at its own field.
    nxtwrd(fms, prod, 1, sizeof prod);
    int ip = species_find_defined(fms, prod, "Reaction product");
    nxtwrd(fms, src, 0, sizeof src);
    int is = species_find_defined(fms, src, "Reaction source");
    float coef = readR4(fms, 0);
    // A species index at or above nctm is defined but not simulated.
    if (ip >= fms->nctm) error(fms, WARNING, __FILE__, __LINE__, "Reaction product contaminant not simulated: ", prod, "");
    if (is >= fms->nctm) error(fms, WARNING, __FILE__, __LINE__, "Reaction source contaminant not simulated: ", src, "");
    if (ip >= fms->nctm || is >= fms->nctm) return k;
    r->coef[k] = coef;
    r->prod[k] = ip;
    r->src[k] = is;
    return k + 1;
}

int kinetic_read(TransportState* fms)
{
    MemBlock** pool = &fms->msBlock;
    int n = cse_read_count(fms, "kinetic reaction", 1);
    fms->nknr = n;
    fms->KnrLst = n > 0 ? alc_vt<Reaction*>(fms, 1, n, "KnrLst") : nullptr;
    char word[4096];
    for (int i = 1; i <= n; i++) {
        if (prj_record_number(fms, "Reaction", i)) break;
        Reaction* r = alc_ect<Reaction>(fms, pool, "knr");
        fms->KnrLst[i] = r;
        r->nr = i;
        // The arrays are sized for nt terms, while r->n holds only the kept count, which can be
        // smaller.
        int nt = cse_read_count(fms, "reaction term", 0);
        nxtwrd(fms, word, 0, sizeof word);  // name
        nxtwrd(fms, word, 3, sizeof word);  // description
        if (nt > 0) {
            r->coef = pool_arrayt<float>(fms, pool, nt, "coef");
            r->prod = pool_arrayt<int>(fms, pool, nt, "prod");
            r->src = pool_arrayt<int>(fms, pool, nt, "src");
        }
        int kept = 0;
        // Reading stops early at the end of the input. For example, with nt = 3 and an unsimulated
        // product in the second term, kept ends at 2: slots 0 and 1 are filled and slot 2 is
        // unused.
        for (int k = 0; k < nt && !nxt_at_end(fms); k++) kept = kinetic_term(fms, r, kept);
        r->n = kept;
        if (prj_errors(fms) > 0) break;
    }
    prj_section_end(fms, "Kinetic Reaction");
    return n;
}

// One instance of element e with the record's placement.
static CseInstance* css_new(TransportState* fms, const CseInstance* rec, CseElement* e, CseInstance*** tail)
{
    // The copy takes every field of the record, then binds e and clears next. The instance is
    // linked through tail, and tail then points at its next, so the list keeps read order.
    CseInstance* c = alc_ect<CseInstance>(fms, &fms->msBlock, "css");
    *c = *rec;
    c->next = nullptr;
    c->element = e;
    **tail = c;
    *tail = &c->next;
    return c;
}

static int css_simulated(const TransportState* fms, const CseElement* e)
{
    return e && e->species >= 0 && e->species < fms->nctm;
}

// Each record becomes instances: a super element yields one instance per listed sub-element with a
// simulated species, and any other element yields one instance if its species is simulated. The
// instances land on cssRead. ncss holds the record count until cse_setup replaces it.
int css_read(TransportState* fms)
{
    int n = cse_read_count(fms, "source/sink", 1);
    fms->ncss = n;
    fms->cssRead = nullptr;
    CseInstance** tail = &fms->cssRead;
    for (int i = 1; i <= n; i++) {
        int nr = readIX(fms, 1);
        check_record(fms, i, nr);
        // The record number must equal the record's position, and the first mismatch stops the
        // section.
        if (nr != i) {
            errorf(fms, ERROR, __FILE__, __LINE__, "S/S number mis-match %d", i);
            break;
        }
        CseInstance rec{};
        rec.nr = i;
        rec.zoneNr = readIX(fms, 0);
        comp_check_ref(fms, rec.zoneNr, 1, fms->nzone, "Invalid zone number, source", i);
        int elmt = readIX(fms, 0);
        int elmtOk = comp_check_ref(fms, elmt, 1, fms->ncse, "Invalid element number, source", i);
        rec.wshNr = readIX(fms, 0);
        comp_check_ref(fms, rec.wshNr, 0, fms->nwsh, "Invalid week-schedule number, source", i);
        rec.ctrlNr = readIX(fms, 0);
        comp_check_ref(fms, rec.ctrlNr, 0, fms->nctrl, "Invalid control node number, source", i);
        rec.mult = readR4(fms, 0);
        rec.C0 = readR4(fms, 0);
        for (float& v : rec.loc) v = readR4(fms, 0);
        cse_skip_shorts(fms, 2);
        rec.valueKind = readI2(fms, 0);
        if (rec.valueKind == 1 || rec.valueKind == 2) nxtwrd(fms, rec.valueName, 0, sizeof rec.valueName);
        if (readI2(fms, 0)) nxtwrd(fms, rec.cfdName, 0, sizeof rec.cfdName);
        // With a control node, any nonzero kind becomes 3 after its name is read. For example,
        // ctrlNr 4 with valueKind 1 reads the name and ends as kind 3.
        if (rec.ctrlNr > 0 && rec.valueKind != 0) rec.valueKind = 3;
        // Schedules and control nodes point the scale at their values when they are bound.
        rec.sched = &kUnit;
        // A record with errors makes no instances.
        if (prj_errors(fms) > 0) break;

        // An invalid element number gives a null element, and therefore no instance.
        CseElement* e = elmtOk ? fms->CseLst[elmt] : nullptr;
        if (e && (cse_kind(e).flags & CSE_SUPER) && e->data) {
            const CseSup* s = static_cast<const CseSup*>(e->data);
            for (int j = 0; j < s->n; j++) {
                CseElement* sub = fms->CseLst[s->nr[j]];
                // Sub-elements whose species is not simulated are skipped without a message. Every
                // instance made here copies the same zone, multiplier and scale.
                if (css_simulated(fms, sub)) css_new(fms, &rec, sub, &tail);
            }
        } else if (css_simulated(fms, e)) {
            css_new(fms, &rec, e, &tail);
        }
    }
    prj_section_end(fms, "Source/Sink");
    return n;
}

void cse_free_lists(TransportState* fms)
{
    // Only the two index lists are released; the elements live in the msBlock pool. Nulling the
    // pointers makes a second call do nothing.
    if (fms->CseLst) fre_vt(fms, fms->CseLst, 1, fms->ncse);
    if (fms->KnrLst) fre_vt(fms, fms->KnrLst, 1, fms->nknr);
    fms->CseLst = nullptr;
    fms->KnrLst = nullptr;
}
