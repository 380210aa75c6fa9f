// Setting up the coupling of the CFD zone, and releasing it at the end of the run.
#include <cstring>

#include "airflow/afe.h"
#include "airflow/afe_kinds.h"
#include "cfd/cpl.h"
#include "project/run_modes.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"

// Labels for the nine per-pass arrays of a path, in the same order as the table in passArray.
// Index a here names the array that passArray returns for the same a when getcpl allocates it.
static const char* const PASS_LABELS[] = {"pcomputed", "pused",  "mbefore", "mafter", "Plocal",
                                          "Plocal1",   "ctmcoe", "ctmexp",  "cfdetp"};

// Maps an index 0..8 to the address of one of a path's per-pass array pointers. This lets getcpl
// allocate all nine and cpl_free release them in one loop each. An index outside 0..8 reads past
// the local table.
static double** passArray(CplPath* p, int a)
{
    double** all[] = {&p->pcomputed, &p->pused,  &p->mbefore, &p->mafter, &p->Plocal,
                      &p->Plocal1,   &p->ctmcoe, &p->ctmexp,  &p->cfdetp};
    return all[a];
}

// The coupling's own meaning of a node-flag value: whether the pressure and the mass fractions
// are solved by the network. The assembly's other bits (volume, storage, ...) stay as they were.
void cpl_set_flags(AirNode* n, uint32_t flags0, int value)
{
    // Only the two coupling bits are taken from value. For example, with flags0 holding NF_VARP
    // and a volume bit and value 0, the result keeps the volume bit and clears NF_VARP.
    const uint32_t mine = NF_VARP | NF_MASSFRAC;
    n->flags = (flags0 & ~mine) | ((uint32_t)value & mine);
}

void decpl(CfdState* fms, int value)
{
    CplState* c = fms->cpl;
    // With no coupling block, or in mode 1, every zone's flags are left as they are.
    if (!c || c->mode == 1) return;
    // Zones are numbered from 1, as getcpl allocates them. Each zone gets its set-up flags back
    // with the coupling bits taken from value.
    for (int z = 1; z <= c->nzone; z++)
        cpl_set_flags(c->zone[z].node, c->zone[z].flags0, value);
}

static AirNode* findCfdZone(CfdState* fms)
{
    AirNode* found = nullptr;
    // The scan covers the whole node list, so a second CFD zone and the lack of any are both
    // reported. The last CFD zone seen is the one returned.
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        if (!n->isCfd) continue;
        // The solver holds one grid: one zone can be coupled.
        if (found)
            errorf(fms, FATAL, __FILE__, __LINE__,
                   "Only one CFD zone can be coupled: zones %s and %s are both CFD zones", found->name,
                   n->name);
        found = n;
    }
    if (!found)
        errorf(fms, FATAL, __FILE__, __LINE__, "CFD coupling mode %d but no zone is a CFD zone",
               fms->cfdMode);
    return found;
}

static void checkRun(CfdState* fms, CplState* c)
{
    if (isSpecialRun(fms))
        error(fms, FATAL, __FILE__, __LINE__,
              "CFD coupling does not apply to duct balancing or building tests", "");
    // The coupling loops sit in the implicit solution: the other transport methods would step
    // past them silently.
    if (!usesImplicitTransport(fms) && (isTransientAirflow(fms) || c->ctmOn))
        error(fms, FATAL, __FILE__, __LINE__, "CFD coupling requires the implicit transport solver", "");
    // Checked only when contaminants are coupled. With ctmOn off, nc stays zero and no
    // per-contaminant arrays are made.
    if (c->ctmOn && fms->nctm > CFD_MAXC)
        errorf(fms, FATAL, __FILE__, __LINE__,
               "CFD contaminant coupling holds at most %d contaminants: the project simulates %d", CFD_MAXC,
               fms->nctm);
}

bool cpl_element_coupled(const Afe* e)
{
    // True when afe_is matches the element against either of the two kind pairs. uncoupledElement
    // and its callers take every other element as one the coupling cannot describe.
    return afe_is(e, AFK_POWER_LAW, AFK_DUCT) || afe_is(e, AFK_CONST_FLOW, AFK_DUCT);
}

// A path into the CFD zone whose element the coupling cannot describe as an opening: reported
// with the path and the element before any pass would stop on it.
static int uncoupledElement(CfdState* fms, int severity, const AirLink* l, const AirNode* zone)
{
    // Non-path links return 0 here because collectPaths reports them itself. A return of 1 counts
    // one error toward the caller's total.
    if (l->styp != LINK_PATH || cpl_element_coupled(l->elem)) return 0;
    errorf(fms, severity, __FILE__, __LINE__,
           "Path %d into CFD zone %s has element %s (%s), which the coupling does not take: a power-law element "
           "(plr_*), a constant-flow fan (fan_cmf, fan_cvf) or a system supply or return path",
           l->s_nr, zone->name, l->elem ? l->elem->name : "(none)", l->elem ? afe_keyword(l->elem->type) : "");
    return 1;
}

// Paths with the zone at either end, in path order; their keys name the CFD case's openings.
static void collectPaths(CfdState* fms, CplState* c, CplZone& z)
{
    // tail always points at the last next field, so each new path is appended. The list therefore
    // keeps the order of fms->linkList.
    CplPath** tail = &z.paths;
    // Every fault is counted and reported before one fatal message at the end. A user thus sees
    // all of a zone's bad connections in one run.
    int errors = 0;
    for (AirLink* l = fms->linkList; l; l = l->next) {
        if (l->nodeN != z.node && l->nodeM != z.node) continue;
        // The CFD case knows openings only: a duct would meet a zone pressure on the CFD's scale.
        if (l->styp != LINK_PATH) {
            errorf(fms, ERROR, __FILE__, __LINE__,
                   "%s of junction %d opens into CFD zone %s: only paths can be coupled",
                   l->styp == LINK_LEAK ? "Duct leak" : "Duct terminal", l->s_nr, z.node->name);
            errors++;
            continue;
        }
        errors += uncoupledElement(fms, ERROR, l, z.node);
        // A path needs cfd equal to 1 and a non-empty key. Otherwise it is counted as an error and
        // left out of the list.
        if (l->cfd != 1 || l->cfdKey[0] == '\0') {
            errorf(fms, ERROR, __FILE__, __LINE__, "Path %d joins CFD zone %s but has no CFD key", l->s_nr,
                   z.node->name);
            errors++;
            continue;
        }
        // Compares the key with the paths already kept. Each earlier match counts one error, but
        // the path is still added.
        for (CplPath* q = z.paths; q; q = q->next)
            if (!strcmp(q->name, l->cfdKey)) {
                errorf(fms, ERROR, __FILE__, __LINE__, "CFD key %s of path %d repeats that of path %d",
                       l->cfdKey, l->s_nr, q->nr);
                errors++;
            }
        CplPath* p = static_cast<CplPath*>(alc_e(fms, sizeof(CplPath), "cplpp"));
        p->link = l;
        p->nr = l->s_nr;
        // The key is copied with truncation to the size of name.
        snprintf(p->name, sizeof p->name, "%s", l->cfdKey);
        for (int k = 0; k < 3; k++)
            p->data[k] = l->cfdData[k];
        // Mode 3 paths exchange pressures and paths in every other mode exchange flows. In mode 2
        // the second of the three copied data values is set to zero.
        p->kind = c->mode == 3 ? CPL_PRESSURE : CPL_FLOW;
        if (c->mode == 2) p->data[1] = 0;
        // Orientation example: if nodeN is the CFD zone and nodeM a room, then other is nodeM,
        // hOther is dHm and hCfd is dHn. Otherwise the two ends swap.
        p->cfdIsN = l->nodeN == z.node;
        p->other = p->cfdIsN ? l->nodeM : l->nodeN;
        p->hOther = p->cfdIsN ? l->dHm : l->dHn;
        p->hCfd = p->cfdIsN ? l->dHn : l->dHm;
        if (c->ctmOn) {
            // The Crate arrays run 1..nc, while mfOut runs 0..nc-1, like the zone's Mf it is
            // filled from.
            p->Crate1 = alc_vt<double>(fms, 1, c->nc, "Crate1");
            p->Crate2 = alc_vt<double>(fms, 1, c->nc, "Crate2");
        }
        // The CFD solves the zone's contaminants (not in mode 1): the air it sends through the
        // path carries the CFD's concentrations, starting from the zone's own.
        if (c->ctmOn && c->mode != 1) {
            p->mfOut = alc_vt<double>(fms, 0, c->nc - 1, "mfOut");
            for (int j = 0; j < c->nc; j++)
                p->mfOut[j] = z.node->Mf ? z.node->Mf[j] : 0.0;
            (p->cfdIsN ? l->srcN : l->srcM) = p->mfOut;
        }
        // The back-pointer lets the link reach its coupling record. cpl_free clears it before
        // freeing the record.
        l->cplp = p;
        *tail = p;
        tail = &p->next;
        z.npath++;
    }
    if (errors)
        errorf(fms, FATAL, __FILE__, __LINE__,
               "CFD zone %s cannot be coupled: %d error(s) in its connections", z.node->name, errors);
}

static void transientChecks(CfdState* fms, CplState* c)
{
    if (!c->ctmOn) return;
    if (!simulatesContaminants(fms))
        error(fms, FATAL, __FILE__, __LINE__,
              "Contaminant calculation is not enabled while trying to couple contaminant", "");
    if (isTransientNotCyclic(fms) && fms->cfdRestart)
        error(fms, FATAL, __FILE__, __LINE__, "Restart is not allowed for coupled unsteady flow calculation",
              "");
    if (isCyclicRun(fms))
        error(fms, FATAL, __FILE__, __LINE__, "Contaminant coupling does not apply to cyclic", "");
    // Outside mode 1, the zone's coupling bits are set from 9 once the checks above have passed.
    // cpl_free later restores the saved flags.
    if (c->mode != 1) decpl(fms, 9);
}

static void steadyChecks(CfdState* fms, CplState* c)
{
    if (!c->ctmOn) return;
    if (isCyclicRun(fms))
        error(fms, FATAL, __FILE__, __LINE__, "Contaminant coupling does not apply to cyclic", "");
    if (fms->cfdRestart) {
        // On a restart the saved state is read, and a mode-3 coupling then continues as mode 2.
        // Without a restart the restart file is opened instead.
        cpl_restart_read(fms);
        if (c->mode == 3) c->mode = 2;
    } else {
        cpl_restart_open(fms);
    }
    if (c->mode != 1) decpl(fms, 9);
}

void getcpl(CfdState* fms)
{
    // Mode 0 means no coupling, and fms->cpl is not touched.
    if (fms->cfdMode == 0) return;
    CplState* c = static_cast<CplState*>(alc_e(fms, sizeof(CplState), "cplms-block"));
    fms->cpl = c;
    c->mode = fms->cfdMode;
    c->ctmOn = simulatesContaminants(fms) && fms->nctm > 0;
    if (fms->cfdRestart && !simulatesContaminants(fms))
        error(fms, FATAL, __FILE__, __LINE__,
              "Restart file (cpr) should be used for contaminant calculation only", "");
    checkRun(fms, c);
    // nc stays zero unless contaminants are coupled, matching the ctmOn tests that guard every
    // per-contaminant allocation.
    c->nc = c->ctmOn ? fms->nctm : 0;

    AirNode* node = findCfdZone(fms);
    // One zone at index 1, since findCfdZone accepts only one.
    c->nzone = 1;
    c->zone = alc_vt<CplZone>(fms, 1, c->nzone, "cfdzone");
    CplZone& z = c->zone[1];
    z.node = node;
    z.nr = node->s_nr;
    // The set-up flags are saved before decpl may change them. decpl and cpl_free both work from
    // this copy.
    z.flags0 = node->flags;
    z.hgt = node->hgt;
    z.V = node->V;

    CfdRun* r = cfd_run(fms);
    cfd_set_base(fms, node->name);
    r->cfdSteady = isTransientAirflow(fms) ? 0 : 1;
    collectPaths(fms, c, z);
    cfd_open(fms, &z.cmo, ".cmo");
    cfd_open(fms, &r->monf, ".mon");

    // The CFD pressures are measured against the air of the CFD zone itself.
    c->rhoRef = node->rho;
    // Only mode 3 iterates. With cfdMaxIter 5 there are 5 passes and each per-pass array spans
    // 1..6; other modes have one pass, so arrays span 1..2. A limit below 1 is reported as fatal.
    c->passes = c->mode == 3 ? fms->cfdMaxIter : 1;
    if (c->passes < 1)
        errorf(fms, FATAL, __FILE__, __LINE__, "CFD coupling: %d coupling iterations allowed", c->passes);

    if (isTransientAirflow(fms))
        transientChecks(fms, c);
    else
        steadyChecks(fms, c);

    // Nine arrays per path, each indexed 1..passes+1. cpl_free releases them with the same bounds.
    for (CplPath* p = z.paths; p; p = p->next)
        for (int a = 0; a < 9; a++)
            *passArray(p, a) = alc_vt<double>(fms, 1, c->passes + 1, PASS_LABELS[a]);
    // cfdniter starts at index 0 rather than 1. cpl_free frees it with this same range.
    c->cfdniter = alc_vt<long>(fms, 0, c->passes + 1, "cfdniter");
    LOG(fms, "CFD zone %s coupled in mode %d: %d path(s)\n", node->name, c->mode, z.npath);
}

void cpl_check_case(CfdState* fms)
{
    if (fms->cfdMode == 0) return;
    // Works without a coupling block. The zone's temperature and density are recorded for the CFD
    // run, and each bad element is reported at ERROR with the result ignored. Then input and the
    // source check run, and the CFD run is freed.
    AirNode* node = findCfdZone(fms);
    CfdRun* r = cfd_run(fms);
    cfd_set_base(fms, node->name);
    r->zoneT = node->T;
    r->zoneRho = node->rho;
    for (AirLink* l = fms->linkList; l; l = l->next)
        if (l->nodeN == node || l->nodeM == node) uncoupledElement(fms, ERROR, l, node);
    input(fms, 1);
    cpl_check_sources(fms, node);
    cfd_free(fms);
}

void cpl_free(CfdState* fms)
{
    CplState* c = fms->cpl;
    // cfdTNode is cleared even when no coupling block exists.
    fms->cfdTNode = nullptr;
    if (!c) return;
    for (int zi = 1; zi <= c->nzone; zi++) {
        CplZone& z = c->zone[zi];
        // The equations were numbered with the flags of the set-up.
        if (z.node) z.node->flags = z.flags0;
        for (CplPath* p = z.paths; p;) {
            CplPath* next = p->next;
            for (int a = 0; a < 9; a++)
                if (*passArray(p, a)) fre_vt(fms, *passArray(p, a), 1, c->passes + 1);
            if (p->Crate1) fre_vt(fms, p->Crate1, 1, c->nc);
            if (p->Crate2) fre_vt(fms, p->Crate2, 1, c->nc);
            if (p->mfOut) {
                AirLink* l = p->link;
                // Each source is reset only if it still points at this path's mfOut. The link's
                // ends then read their nodes' own Mf arrays again.
                if (l && l->srcN == p->mfOut) l->srcN = l->nodeN->Mf;
                if (l && l->srcM == p->mfOut) l->srcM = l->nodeM->Mf;
                fre_vt(fms, p->mfOut, 0, c->nc - 1);
            }
            if (p->link) p->link->cplp = nullptr;
            fre_e(fms, p, sizeof(CplPath), "cplpp");
            p = next;
        }
    }
    fre_vt(fms, c->zone, 1, c->nzone);
    if (c->cfdniter) fre_vt(fms, c->cfdniter, 0, c->passes + 1);
    fre_e(fms, c, sizeof(CplState), "cplms-block");
    // Clearing the pointer makes a second call stop at the null check above.
    fms->cpl = nullptr;
}
