/*
 * Reads the path and duct element sections of the project file into element records and a 1-based
 * index of them. afelmt_read takes the count, then reads each record's number, type keyword, name
 * and description, and hands the rest to the reader that the kinds table names for that type. Each
 * reader allocates its typed record from the caller's pool and fills it field by field, starting a
 * new line where the file does. Reading stops at the first error. Super elements are bound to
 * their members only after a whole path section has been read without error.
 */
#include "airflow/afe_read.h"

#include "airflow/spline.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/log.h"
#include "support/nxt.h"
#include "support/pool_array.h"
#include "support/strutil.h"

// Reals read and thrown away, on the current line.
static void skipReals(AirflowState* fms, int count)
{
    // Each read passes newLine 0, so the skipped values come from the current line.
    for (int i = 0; i < count; i++)
        readR4(fms, 0);
}

// A flow coefficient below zero turns the flow against the pressure difference: an ERROR
// placed at its value.
static float readCoefficient(AirflowState* fms, const Afe* e, const char* name, int newLine)
{
    // Comparing the error count first means a value that failed to read draws one error, not a
    // second for its value. Only a value that read cleanly and is negative is reported.
    int errorsBefore = fms->errorCount;
    float v = readR4(fms, newLine);
    if (fms->errorCount == errorsBefore && v < 0.0f)
        errorf(fms, ERROR, __FILE__, __LINE__,
               "Coefficient %s of element %s is %g: a flow coefficient cannot be negative", name, e->name,
               (double)v);
    return v;
}

static void readPlr(AirflowState* fms, const Afe* e, AfePlr* p)
{
    // The power-law record starts on a new line with lam; turb and expt follow on the same line.
    p->lam = readCoefficient(fms, e, "lam", 1);
    p->turb = readCoefficient(fms, e, "turb", 0);
    p->expt = readR4(fms, 0);
}

static void readBid(AirflowState* fms, const Afe* e, AfeBid* p)
{
    // The file order is lam, then turbp/exptp, then turbn/exptn. The damper model uses the p pair
    // when dP > 0 and the n pair when dP < 0.
    p->lam = readCoefficient(fms, e, "lam", 1);
    p->turbp = readCoefficient(fms, e, "turbp", 0);
    p->exptp = readR4(fms, 0);
    p->turbn = readCoefficient(fms, e, "turbn", 0);
    p->exptn = readR4(fms, 0);
}

static void readCnf(AirflowState* fms, AfeCnf* p)
{
    p->flowRate = readR4(fms, 1);
}

static void readFan(AirflowState* fms, const Afe* e, AfeFan* f)
{
    f->lam = readCoefficient(fms, e, "lam", 1);
    f->turb = readCoefficient(fms, e, "turb", 0);
    f->expt = readR4(fms, 0);
    f->rdens = readR4(fms, 0);
    f->fdf = readR4(fms, 0);
    f->sop = readR4(fms, 0);
    f->off = readR4(fms, 0);
    // The cubic's coefficients a0..a3 start a new line after the seven fan values.
    f->a0 = readR4(fms, 1);
    f->a1 = readR4(fms, 0);
    f->a2 = readR4(fms, 0);
    f->a3 = readR4(fms, 0);
    // The measured points the curve was fitted to are not needed.
    int k = readIX(fms, 1);
    char line[4096];
    for (int j = 0; j < k; j++) {
        if (nxt_at_end(fms)) {
            error(fms, ERROR, __FILE__, __LINE__, "fan ", e->name, ": end of file within its measured points", "");
            break;
        }
        nxtwrd(fms, line, 3, sizeof line);
    }

    // A slope that reaches zero makes the flow on the curve ambiguous: the curve is used for any
    // flow, backwards too, so a zero anywhere counts. A straight line's slope is a1 everywhere.
    float disc = f->a2 * f->a2 - 3.0f * f->a1 * f->a3;
    bool straight = f->a2 == 0.0f && f->a3 == 0.0f;
    // disc is a quarter of the discriminant of the slope a1 + 2·a2·x + 3·a3·x², so disc ≥ 0 means
    // the slope has a real root. For example, a1 = −2, a2 = 1, a3 = 1 gives 1 + 6 = 7, which is an
    // error. With a3 = 0 and a2 ≠ 0, disc is a2² > 0, which is also an error.
    if (straight ? f->a1 == 0.0f : disc >= 0.0f) error(fms, ERROR, __FILE__, __LINE__, "fan ", e->name, " has contraflecture", "");
}

static void readCsf(AirflowState* fms, MemBlock** pool, const Afe* e, AfeCsf* c)
{
    int k = readIX(fms, 1);
    // The two integers after the point count are read and dropped.
    readIX(fms, 0);
    readIX(fms, 0);
    // A count larger than what nxt_remaining reports cannot be met. k is reset to 0, so nothing is
    // allocated or read.
    if (k > nxt_remaining(fms)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid number of points: %d, element %s", k, e->name);
        k = 0;
    }
    // A negative count also leaves npts at 0 and pts null.
    c->npts = k > 0 ? k : 0;
    c->pts = nullptr;
    if (k > 0) {
        c->pts = pool_arrayt<CsfPoint>(fms, pool, k, "csfd");
        for (int j = 0; j < k; j++) {
            c->pts[j].x = readR8(fms, 1);
            c->pts[j].y = readR8(fms, 0);
        }
    }
    // status stays 1 when CSFinit returns nonzero. Otherwise CSFchk's result replaces it.
    c->status = 1;
    if (CSFinit(fms, c->npts, c->pts) == 0)
        c->status = CSFchk(fms, e->name, c->npts, c->pts, CSF_AIRFLOW, nullptr, nullptr);
}

static void readSup(AirflowState* fms, MemBlock** pool, AfeSup* s)
{
    int n = readIX(fms, 1);
    if (n > nxt_remaining(fms)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid number of elements in a super element: %d", n);
        n = 0;
    }
    // sched and spare are still read when n is 0; only the member list is skipped.
    s->n = n > 0 ? n : 0;
    s->sched = readIX(fms, 0);
    s->spare = readIX(fms, 0);
    s->list = nullptr;
    if (n <= 0) return;
    s->list = pool_arrayt<SupEntry>(fms, pool, n, "sup");
    for (int j = 0; j < n; j++) {
        SupEntry* se = &s->list[j];
        se->nr = readIX(fms, 1);
        se->value = readR4(fms, 0);
        se->flag = readIX(fms, 0);
        // Marks the member whose element number equals the record's sched value.
        se->isSched = se->nr == s->sched;
    }
}

void afe_read_duct_block(AirflowState* fms, DuctBlock* d)
{
    // The duct block is Dh, perim and area, then three discarded reals, then leak and lpres, then
    // a new line of eight integers that are all discarded.
    d->Dh = readR4(fms, 1);
    d->perim = readR4(fms, 0);
    d->area = readR4(fms, 0);
    skipReals(fms, 3);
    d->leak = readR4(fms, 0);
    d->lpres = readR4(fms, 0);
    readIX(fms, 1);
    for (int i = 1; i < 8; i++)
        readIX(fms, 0);
}

static void readDwc(AirflowState* fms, const Afe* e, AfeDwc* p)
{
    p->rough = readR4(fms, 1);
    p->spare = readR4(fms, 0);
    readIX(fms, 0);
    afe_read_duct_block(fms, &p->duct);
    // D and A are copies of the duct block's values, which the friction law reads directly.
    p->D = p->duct.Dh;
    p->A = p->duct.area;
    // The friction law divides by both.
    if (!(p->D > 0.0f) || !(p->A > 0.0f)) {
        error(fms, ERROR, __FILE__, __LINE__, "Duct element ", e->name,
              ": hydraulic diameter and area must be positive", "");
        return;
    }
    // rr is formed only after both divisors have been checked positive.
    p->rr = p->rough / p->D;
}

// --- One reader per data record, named by the kinds table. ---

void* afe_read_plr(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    // Each reader below allocates its record from *pool under its tag, then fills it in file
    // order.
    AfePlr* p = alc_ect<AfePlr>(fms, pool, "plr");
    readPlr(fms, e, p);
    return p;
}

void* afe_read_bid(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    AfeBid* p = alc_ect<AfeBid>(fms, pool, "bid");
    readBid(fms, e, p);
    return p;
}

void* afe_read_jwa(AirflowState* fms, MemBlock** pool, const Afe*)
{
    AfeJwa* p = alc_ect<AfeJwa>(fms, pool, "jwa");
    p->vmax = readR4(fms, 1);
    p->pref = readR4(fms, 0);
    p->rrev = readR4(fms, 0);
    return p;
}

void* afe_read_qfr(AirflowState* fms, MemBlock** pool, const Afe*)
{
    AfeQfr* p = alc_ect<AfeQfr>(fms, pool, "qfr");
    p->a = readR4(fms, 1);
    p->b = readR4(fms, 0);
    return p;
}

void* afe_read_dor(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    AfeDor* p = alc_ect<AfeDor>(fms, pool, "dor");
    p->lam = readCoefficient(fms, e, "lam", 1);
    p->turb = readCoefficient(fms, e, "turb", 0);
    p->expt = readR4(fms, 0);
    // One real between expt and ht is read and dropped.
    skipReals(fms, 1);
    p->ht = readR4(fms, 0);
    p->wd = readR4(fms, 0);
    p->cd = readR4(fms, 0);
    return p;
}

void* afe_read_pl2(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    AfePl2* p = alc_ect<AfePl2>(fms, pool, "pl2");
    p->lam = readCoefficient(fms, e, "lam", 1);
    p->turb = readCoefficient(fms, e, "turb", 0);
    p->expt = readR4(fms, 0);
    p->dHopen = readR4(fms, 0);
    p->spare = readR4(fms, 0);
    return p;
}

void* afe_read_cnf(AirflowState* fms, MemBlock** pool, const Afe*)
{
    AfeCnf* p = alc_ect<AfeCnf>(fms, pool, "cnf");
    readCnf(fms, p);
    return p;
}

void* afe_read_fan(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    AfeFan* p = alc_ect<AfeFan>(fms, pool, "fan");
    readFan(fms, e, p);
    return p;
}

void* afe_read_csf(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    AfeCsf* p = alc_ect<AfeCsf>(fms, pool, "csf");
    readCsf(fms, pool, e, p);
    return p;
}

void* afe_read_sup(AirflowState* fms, MemBlock** pool, const Afe*)
{
    AfeSup* p = alc_ect<AfeSup>(fms, pool, "sup_afe");
    readSup(fms, pool, p);
    return p;
}

void* afe_read_dwc(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    AfeDwc* p = alc_ect<AfeDwc>(fms, pool, "dwc");
    readDwc(fms, e, p);
    return p;
}

void* afe_read_dct_plr(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    DctPlr* p = alc_ect<DctPlr>(fms, pool, "dplr");
    readPlr(fms, e, &p->plr);
    // The spare reals follow the power law on the same line, before the duct block.
    for (float& v : p->spare)
        v = readR4(fms, 0);
    afe_read_duct_block(fms, &p->duct);
    return p;
}

void* afe_read_dct_fqcn(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    DctFqcn* p = alc_ect<DctFqcn>(fms, pool, "dfqcn");
    readPlr(fms, e, &p->plr);
    afe_read_duct_block(fms, &p->duct);
    return p;
}

void* afe_read_dct_fan(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    DctFan* p = alc_ect<DctFan>(fms, pool, "dfan");
    readFan(fms, e, &p->fan);
    afe_read_duct_block(fms, &p->duct);
    return p;
}

void* afe_read_dct_cnf(AirflowState* fms, MemBlock** pool, const Afe*)
{
    DctCnf* p = alc_ect<DctCnf>(fms, pool, "dcnf");
    readCnf(fms, &p->cnf);
    afe_read_duct_block(fms, &p->duct);
    return p;
}

void* afe_read_dct_bid(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    DctBid* p = alc_ect<DctBid>(fms, pool, "dbid");
    readBid(fms, e, &p->bid);
    afe_read_duct_block(fms, &p->duct);
    return p;
}

void* afe_read_dct_csf(AirflowState* fms, MemBlock** pool, const Afe* e)
{
    DctCsf* p = alc_ect<DctCsf>(fms, pool, "dcsf");
    readCsf(fms, pool, e, &p->csf);
    afe_read_duct_block(fms, &p->duct);
    return p;
}

// Points each super element's members at their elements.
static void resolveSuper(AirflowState* fms, int n, Afe** list)
{
    // The index array is 1-based (alc_vt with bounds 1..n), so members are numbered 1..n.
    for (int i = 1; i <= n; i++) {
        Afe* e = list[i];
        if (!afe_is(e, AFK_SUPER) || !e->data) continue;
        AfeSup* s = static_cast<AfeSup*>(e->data);
        for (int j = 0; j < s->n; j++) {
            SupEntry* se = &s->list[j];
            // An out-of-range member number is reported and that entry's elem is left unassigned.
            if (se->nr < 1 || se->nr > n) {
                errorf(fms, ERROR, __FILE__, __LINE__, "Invalid element number %d in super element %s",
                       se->nr, e->name);
                continue;
            }
            se->elem = list[se->nr];
        }
    }
}

int afelmt_read(AirflowState* fms, MemBlock** pool, int duct, int cirdal)
{
    int n = readIX(fms, 1);
    // A negative count, or more records than remain, gives an error and a count of 0, so no index
    // array is made.
    if (n < 0 || n > nxt_remaining(fms)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid airflow element count: %d", n);
        n = 0;
    }
    // The array and count are stored before any record is read. afe_free_lists therefore has the
    // same bounds even when reading stops early.
    Afe** list = n > 0 ? alc_vt<Afe*>(fms, 1, n, duct ? "DfeLst" : "AfeLst") : nullptr;
    if (duct) {
        fms->ndfe = n;
        fms->DfeLst = list;
    } else {
        fms->nafe = n;
        fms->AfeLst = list;
    }

    char word[4096], desc[4096];
    for (int i = 1; i <= n; i++) {
        Afe* e = alc_ect<Afe>(fms, pool, "afe");
        list[i] = e;
        // The element's number is its position in the section. The number written in the file is
        // read and discarded on the next call.
        e->nr = i;
        prj_record_number(fms, "Element", i);
        readIX(fms, 0);
        word[0] = '\0';
        nxtwrd(fms, word, 0, sizeof word);
        e->type = lin_search(fms, word, afe_keyword_list()); // here, so that a slip is placed on its word
        nxtwrd(fms, e->name, 0, sizeof e->name);
        nxtwrd(fms, desc, 3, sizeof desc); // description, not kept

        e->model = nullptr; // bound with the flow models
        const AfeKind& kind = afe_kind(e->type);
        // A type whose kind lacks AFK_FILE gets an error and no data record.
        if (!(kind.flags & AFK_FILE)) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid element type %d", e->type);
        } else {
            e->data = kind.read(fms, pool, e);
            // Files written by Cirdal carry one more word or line for kinds flagged
            // AFK_CIRDAL_LINE. It is read into desc and discarded.
            if (cirdal && (kind.flags & AFK_CIRDAL_LINE)) nxtwrd(fms, desc, 4, sizeof desc);
        }
        // Stopping here leaves later index entries unfilled. The error count then also skips
        // resolveSuper.
        if (prj_errors(fms) > 0) break;
    }

    prj_section_end(fms, "Airflow Element");
    // Super members are element numbers in the path list, so only a path section that read without
    // error is resolved.
    if (!duct && prj_errors(fms) == 0) resolveSuper(fms, n, list);
    return n;
}

void afe_free_lists(AirflowState* fms)
{
    // The bounds match those given to alc_vt, including a count of 0 with a null array.
    fre_vt(fms, fms->AfeLst, 1, fms->nafe);
    fre_vt(fms, fms->DfeLst, 1, fms->ndfe);
}
