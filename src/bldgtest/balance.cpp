// Duct balancing: every fan serving balanced terminals becomes a constant flow of their design
// total, and each terminal's damper closes step by step until it delivers its design flow.
#include <unistd.h>

#include <cmath>

#include "airflow/afe.h"
#include "airflow/afe_models.h"
#include "airflow/afsolve.h"
#include "airflow/pressures.h"
#include "bldgtest/bldgtest.h"
#include "engine/siminit.h"
#include "network/airnet.h"
#include "results/resfile.h"
#include "results/results_files.h"
#include "results/simfile.h"
#include "results/sqlite_out.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/pool_array.h"

// --- the report ---------------------------------------------------------------------------

static void balOpen(FlowmirState* fms)
{
    char path[260];
    // The report sits beside the project, named after it with the .bal extension.
    pathmerge(fms, path, sizeof path, fms->_pdrive, fms->_pdir, fms->_prjname, ".bal");
    ResFile* rf = resfile_open(fms, path);
    if (!rf || !rf->fp) error(fms, FATAL, __FILE__, __LINE__, "Could not open BAL file; is it already open?", "");
    fms->bal.balFile = rf ? rf->fp : nullptr;
}

// Starts the report again from its beginning.
static void balRewrite(FlowmirState* fms)
{
    // Every outcome line starts with its code: 0 and 1 after iterating, 2 to 5 for the set-up
    // failures. A failure therefore rewinds the report to leave only its own listing.
    if (resfile_restart(fms, fms->bal.balFile) != 0)
        error(fms, FATAL, __FILE__, __LINE__, "Could not rewrite BAL file", "");
}

// Ends the report; whatever the outcome, the airflows stand in the results files.
static void balClose(FlowmirState* fms)
{
    // Clearing balFile ends the report. The links' maxima and the nodes' gage extremes are then
    // set to the present state, so the results listing shows this one solution; links flagged
    // LF_AHR, LF_AHO or LF_AHX keep theirs.
    fprintf(fms->bal.balFile, "end\n");
    bt_report_flush(fms, fms->bal.balFile);
    fms->bal.balFile = nullptr;
    findPgage(fms);
    for (AirLink* l = fms->linkList; l; l = l->next) {
        if (l->flags & (LF_AHR | LF_AHO | LF_AHX)) continue;
        l->dPmax = (float)fabs(l->dP);
        l->Fmax = (float)fmax(fabs(l->Flow[0]), fabs(l->Flow[1]));
    }
    for (AirNode* n = fms->nodeList; n; n = n->next) n->Pgmax = n->Pgmin = n->Pgage;
    writeResults_listing(fms, fms->stepEndTime, 0);
    writeSim_daySummary(fms);
}

// --- set-up -------------------------------------------------------------------------------

static const AfeTrm* trmOf(const AirLink* l)
{
    // Callers pass only links whose element is a terminal.
    return static_cast<const AfeTrm*>(l->elem->data);
}

// Traces of the balanced terminals, in link order; false when there is none or a terminal's
// flow runs against its design flow (each listed in the report).
static bool startTraces(FlowmirState* fms, BalTraceList* active)
{
    // The code 3 heading is written up front and the invalid terminals are appended as they are
    // found; setup rewinds the report when all is well.
    fprintf(fms->bal.balFile, "3 ! Invalid flow direction(s)\n");
    fprintf(fms->bal.balFile, "!trm\tjct #\tFcalc\tFdes\n");
    bool invalid = false;
    for (AirLink* l = fms->linkList; l; l = l->next) {
        if (l->styp != LINK_TERM || !afe_is(l->elem, AFK_TERMINAL) || !trmOf(l)->bal) continue;
        BalTrace* t = alc_ect<BalTrace>(fms, &fms->mbBlock, "terminal");
        t->term = l;
        t->at = l->nodeN;
        // dir is +1 for a positive design flow and -1 otherwise, and bal_trace follows it. A
        // terminal is listed when its present flow has the other sign or is 0; for example, Fdes =
        // 0.1 with Flow -0.02 gives -0.02 <= 0.
        t->dir = trmOf(l)->Fdes > 0.0f ? 1 : -1;
        t->prev = active->tail;
        (active->tail ? active->tail->next : active->head) = t;
        active->tail = t;
        // A design flow of 0 names no direction and could not scale a damper.
        if (t->dir * l->Flow[0] <= 0.0 || trmOf(l)->Fdes == 0.0f) {
            fprintf(fms->bal.balFile, "trm\t%d\t%.4e\t%.4e\n", l->s_nr, l->Flow[0], trmOf(l)->Fdes);
            invalid = true;
        }
    }
    if (!active->head) {
        balRewrite(fms);
        fprintf(fms->bal.balFile, "2 ! There are no terminals to balance\n");
        fprintf(fms->bal.balFile, "!\n");
        balClose(fms);
        error(fms, WARNING, __FILE__, __LINE__, "There are no terminals to balance", "");
        return false;
    }
    if (invalid) {
        balClose(fms);
        error(fms, ERROR, __FILE__, __LINE__, "Invalid flow direction(s)", "");
        return false;
    }
    return true;
}

static bool tracesEnded(FlowmirState* fms, const BalTraceList* active, const BalTraceList* ended)
{
    bool lost = false;
    // A trace that ended without a fan stopped at another terminal junction.
    for (BalTrace* t = ended->head; t; t = t->next) lost = lost || !t->fan;
    if (!active->head && !lost) return true;
    balRewrite(fms);
    fprintf(fms->bal.balFile, "4 ! Failed to terminate link(s) at a fan\n");
    fprintf(fms->bal.balFile, "!trm\tjct #\tdir +/-\tjct #\n");
    // Traces still active are listed first with the junction they stopped at; only when none is
    // left are the fanless ones listed.
    if (active->head) {
        for (BalTrace* t = active->head; t; t = t->next)
            fprintf(fms->bal.balFile, "trm\t%d\t%d\t%d\n", t->term->s_nr, t->dir, t->at->s_nr);
        balClose(fms);
        error(fms, ERROR, __FILE__, __LINE__, "Failed to terminate link(s)", "");
    } else {
        for (BalTrace* t = ended->head; t; t = t->next)
            if (!t->fan) fprintf(fms->bal.balFile, "trm\t%d\t%d\t%d\n", t->term->s_nr, t->dir, t->at->s_nr);
        balClose(fms);
        error(fms, ERROR, __FILE__, __LINE__, "Failed to terminate link(s) at a fan", "");
    }
    return false;
}

// The fan's constant flow: a new element, since other links may share the fan's element.
static void replaceFan(FlowmirState* fms, BalDat* g)
{
    DctCnf* d = alc_ect<DctCnf>(fms, &fms->msBlock, "cmf");
    // Fd[0] is the group's total design flow, summed in formGroups before this call, and its
    // magnitude becomes the constant flow. Duct data of the old element are kept when it has any.
    d->cnf.flowRate = (float)fabs(g->Fd[0]);
    if (const DuctBlock* b = afe_duct(g->fan->elem)) d->duct = *b;
    Afe* e = alc_ect<Afe>(fms, &fms->msBlock, "pe");
    e->data = d;
    e->model = afe_cmf;
    e->type = AFE_DCT_CMF;
    e->nr = g->fan->nr;
    snprintf(e->name, sizeof e->name, "cmf");
    g->fan->elem = e;
}

// The fan groups, each with its terminals; the fans become constant flows and the dampers
// take over the terminals' balancing coefficients.
static void formGroups(FlowmirState* fms, const BalTraceList* ended)
{
    // The first pass counts terminals per fan, prepending new groups. The second pass fills
    // entries 1..n in the order of the ended list, with entry 0 being the fan.
    fms->bal.balGroups = nullptr;
    for (BalTrace* t = ended->head; t; t = t->next) {
        BalDat* g = fms->bal.balGroups;
        while (g && g->fan != t->fan) g = g->next;
        if (g) {
            g->n++;
            continue;
        }
        g = alc_ect<BalDat>(fms, &fms->msBlock, "BalDat");
        g->n = 1;
        g->fan = t->fan;
        if (afe_is(t->fan->elem, AFK_FAN_CURVE | AFK_DUCT)) g->fanData = &static_cast<const DctFan*>(t->fan->elem->data)->fan;
        g->next = fms->bal.balGroups;
        fms->bal.balGroups = g;
    }
    for (BalDat* g = fms->bal.balGroups; g; g = g->next) {
        g->pp = alc_vt<AirLink*>(fms, 0, g->n, "pp");
        // The links point at the damper positions for the rest of the run.
        g->sig = pool_arrayt<float>(fms, &fms->msBlock, g->n + 1, "sig");
        g->Fd = alc_vt<double>(fms, 0, g->n, "Fd");
        g->AdFd = alc_vt<double>(fms, 0, g->n, "AdFd");
        g->pp[0] = g->fan;
        g->Fd[0] = 0.0;
        g->sig[0] = 1.0f;
        g->fan->ctrl = &g->sig[0];
        int i = 0;
        for (BalTrace* t = ended->head; t; t = t->next) {
            if (t->fan != g->fan) continue;
            AfeTrm* trm = static_cast<AfeTrm*>(t->term->elem->data);
            i++;
            g->pp[i] = t->term;
            g->Fd[i] = trm->Fdes;
            // AdFd[i] * rho * |dP| is the loss coefficient C with |dP| = C F^2 / (2 rho A^2) at
            // the design flow F, for the terminal's area A.
            g->AdFd[i] = (float)(2.0f * trm->area * trm->area / (trm->Fdes * trm->Fdes));
            g->Fd[0] += trm->Fdes;
            // The damper position s = 1 / (Cb + 1) takes over the terminal's balancing coefficient
            // loss2: loss2 = 3 gives s = 0.25, and (1 - s) / s gives 3 back. loss2 is then set to
            // 0 and the link's ctrl points at s.
            g->sig[i] = 1.0f / (trm->loss2 + 1.0f);
            trm->loss2 = 0.0f;
            t->term->ctrl = &g->sig[i];
        }
        replaceFan(fms, g);
    }
}

// A group is mixed when any terminal's design flow has the other sign from its first terminal's.
// Mixed groups are listed under code 5 and fail the set-up.
static bool groupsPure(FlowmirState* fms)
{
    bool anyMixed = false;
    for (BalDat* g = fms->bal.balGroups; g; g = g->next) {
        for (int i = 2; i <= g->n; i++)
            if (g->Fd[i] * g->Fd[1] < 0.0) g->mixed = 1;
        anyMixed = anyMixed || g->mixed;
    }
    if (!anyMixed) return true;
    balRewrite(fms);
    fprintf(fms->bal.balFile, "5 ! Fan system includes supply and return terminals\n");
    fprintf(fms->bal.balFile, "!fan path #\ttrm jct #\n");
    for (BalDat* g = fms->bal.balGroups; g; g = g->next) {
        if (!g->mixed) continue;
        fprintf(fms->bal.balFile, "fan\t%d\n", g->fan->s_nr);
        for (int i = 1; i <= g->n; i++) fprintf(fms->bal.balFile, "trm\t%d\n", g->pp[i]->s_nr);
    }
    balClose(fms);
    error(fms, ERROR, __FILE__, __LINE__, "Fan system includes supply and return terminals", "");
    return false;
}

// Each failing step has already written and closed the report; on success the report is rewound
// for writeResults.
static bool setup(FlowmirState* fms)
{
    balOpen(fms);
    BalTraceList active{}, ended{};
    if (!startTraces(fms, &active)) return false;
    bal_trace(fms, &fms->mbBlock, &active, &ended);
    if (!tracesEnded(fms, &active, &ended)) return false;
    formGroups(fms, &ended);
    if (!groupsPure(fms)) return false;
    balRewrite(fms);
    return true;
}

static void freeGroups(FlowmirState* fms)
{
    // sig stays in msBlock because the links' ctrl pointers still refer to it; only the alc_vt
    // arrays are released.
    for (BalDat* g = fms->bal.balGroups; g; g = g->next) {
        fre_vt(fms, g->pp, 0, g->n);
        fre_vt(fms, g->Fd, 0, g->n);
        fre_vt(fms, g->AdFd, 0, g->n);
    }
}

// --- iterations ---------------------------------------------------------------------------

// Sets the fan flow and the dampers from the terminals' flows; true when every terminal is
// within tol of its design flow.
static bool adjustGroup(FlowmirState* fms, BalDat* g, double* Fc, float tol)
{
    // Fc[0] collects the sum of the terminals' flows, compared below with the group's total design
    // flow.
    LOG(fms, " Fan system %d (%d terminals):\n", g->fan->nr, g->n);
    Fc[0] = 0.0;
    for (int i = g->n; i >= 1; i--) {
        Fc[i] = g->pp[i]->Flow[0];
        Fc[0] += Fc[i];
    }
    LOG(fms, "  Relative Flows:\n  ");
    for (int j = 0; j <= g->n; j++) LOG(fms, " %8.6f", Fc[j] / g->Fd[j]);
    LOG(fms, "\n");
    logFlush(fms);

    // A terminal passes within |Fd| * tol; for example, Fd = 0.2 and tol = 0.01 accept 0.198 ..
    // 0.202.
    bool pass = true;
    for (int i = 1; i <= g->n; i++)
        if (fabs(Fc[i] - g->Fd[i]) > fabs(g->Fd[i] * tol)) pass = false;
    // Terminals that deliver nothing at all give the fan nothing to scale by.
    if (Fc[0] != 0.0) g->sig[0] = (float)(g->sig[0] * (g->Fd[0] / Fc[0]));
    // The fan is scaled by design over delivered total, so Fd[0] = 1.0 and Fc[0] = 0.8 raise
    // sig[0] by 1.25. Only terminals delivering more than their design magnitude get a new damper;
    // the others keep theirs.
    for (int i = 1; i <= g->n; i++) {
        if (!(fabs(Fc[i]) > fabs(g->Fd[i]))) continue;
        AirLink* l = g->pp[i];
        float s = g->sig[i];
        float CbOld = (1.0f - s) / s;
        // U is nodeN when dP >= 0 and nodeM otherwise, and its density turns the pressure
        // difference into the required coefficient.
        const AirNode* U = l->dP >= 0.0 ? l->nodeN : l->nodeM;
        double CbReq = fabs(l->dP) * (g->AdFd[i] * U->rho) - trmOf(l)->loss1;
        // The step overshoots the required coefficient by a quarter of the change: CbOld = 2 and
        // CbReq = 4 give 4.5, so s = 1 / 5.5.
        double CbNew = CbReq + 0.25 * (CbReq - CbOld);
        // A damper opens no further than fully open.
        if (CbNew < 0.0) CbNew = 0.0;
        g->sig[i] = (float)(1.0 / (CbNew + 1.0));
    }
    return pass;
}

// Whether the fan's and the terminals' flows and the dampers are all numbers.
static bool groupFinite(const BalDat* g)
{
    // sig[i] must also stay above 0, since s = 0 would make (1 - s) / s infinite in the next pass.
    bool finite = std::isfinite(g->fan->Flow[0]) && std::isfinite(g->sig[0]);
    for (int i = 1; i <= g->n; i++)
        finite = finite && std::isfinite(g->pp[i]->Flow[0]) && std::isfinite(g->sig[i]) && g->sig[i] > 0.0f;
    return finite;
}

static int solve(FlowmirState* fms, AfMat* mat)
{
    switch (mat->method) {
    // mat->method picks the solver; any other value is FATAL.
    case 1: return SolveAfstr(fms, mat);
    case 0: return SolveAfsur(fms, mat);
    default: error(fms, FATAL, __FILE__, __LINE__, "Invalid method, Call Orvo", ""); return 0;
    }
}

static void writeResults(FlowmirState* fms, bool converged)
{
    FILE* fp = fms->bal.balFile;
    fputs(converged ? "0 ! Flow balance iterations converged\n" : "1 ! Flow balance iterations did not converge\n", fp);
    fprintf(fp, "!fan\tduct #\tflow [kg/s]\tPrise [Pa]\tRPMratio\n");
    fprintf(fp, "!trm\tjctn #\trel-flow [-]\tCb [-]\n");
    // h is the ambient density relative to 1.2041, passed to bal_speed_ratio with the fan's flow
    // and pressure rise.
    float h = (float)(fms->ambt->rho / 1.2041);
    for (BalDat* g = fms->bal.balGroups; g; g = g->next) {
        AirLink* fan = g->fan;
        fprintf(fp, "fan\t%d\t%g\t%g", fan->s_nr, fan->Flow[0], -fan->dP);
        if (g->fanData) fprintf(fp, "\t%.6e", bal_speed_ratio(g->fanData, (float)fan->Flow[0], (float)-fan->dP, h));
        fprintf(fp, "\n");
        // Terminals are listed last to first, each with its flow over design flow and Cb = (1 - s)
        // / s.
        for (int i = g->n; i >= 1; i--) {
            float s = g->sig[i];
            fprintf(fp, "trm\t%d\t%.6e\t%g\n", g->pp[i]->s_nr, g->pp[i]->Flow[0] / g->Fd[i], (1.0f - s) / s);
        }
    }
}

// Solves the network at 293.15 K in every node, with the ambient at Tambt and no wind. mbBlock
// must be empty: it holds the traces only during set-up and is released right after, while groups
// and dampers live in msBlock. Then up to 2 * afItmax passes each solve the network and adjust
// every group, with a tolerance ten times afRelcnvg. The run converges only when all groups pass
// in the same pass.
void Balance(FlowmirState* fms)
{
    LOG(fms, "Duct balancing function called\n");
    for (AirNode* n = fms->nodeList; n; n = n->next) n->T = 293.15;
    fms->ambt->T = fms->Tambt;
    fms->Wspd = fms->Wdir = 0.0f;
    sim_init(fms, 0);

    if (fms->mbBlock) error(fms, FATAL, __FILE__, __LINE__, "fms->mb not NULL, call Orvo", "");
    fms->mbBlock = alc_eci(fms, 2000, "mb-block");
    bool ok = setup(fms);
    fre_ec(fms, fms->mbBlock, "mb-block");
    fms->mbBlock = nullptr;
    if (!ok) {
        freeGroups(fms);
        return;
    }

    int nmax = 0;
    for (BalDat* g = fms->bal.balGroups; g; g = g->next)
        if (g->n > nmax) nmax = g->n;
    // One Fc array, sized for the largest group, serves every group in turn.
    double* Fc = alc_vt<double>(fms, 0, nmax, "Fc");
    float tol = 10.0f * fms->afRelcnvg;
    int itmax = 2 * fms->afItmax;
    bool converged = false;
    for (int k = 1; k <= itmax && !converged; k++) {
        LOG(fms, "Iteration %d:\n", k);
        solve(fms, fms->afMat);
        converged = true;
        for (BalDat* g = fms->bal.balGroups; g; g = g->next) {
            if (!adjustGroup(fms, g, Fc, tol)) converged = false;
            // Design flows no fan can deliver drive the flows beyond any number: a report of
            // inf and nan is no result.
            if (!groupFinite(g))
                errorf(fms, FATAL, __FILE__, __LINE__,
                       "Duct balancing reached flows that are not finite at the fan of duct %d in iteration %d; "
                       "check the terminals' design flows",
                       g->fan->s_nr, k);
        }
    }
    writeResults(fms, converged);
    balClose(fms);
    if (converged)
        error(fms, NOTE, __FILE__, __LINE__, "Duct balancing complete", "");
    else
        errorf(fms, WARNING, __FILE__, __LINE__, "Duct balance failed to converge in %d iterations", itmax);
    fre_vt(fms, Fc, 0, nmax);
    freeGroups(fms);
}
