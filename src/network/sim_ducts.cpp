// Duct systems before the network exists: numbering of the connected duct networks, loops
// through fans, and the volumes and wall leakage that the ducts give their junctions.
#include <cmath>

#include "airflow/afe.h"
#include "airflow/afe_models.h"
#include "network/sim_parts.h"
#include "project/components.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"

static void networkFault(NetworkState* fms)
{
    error(fms, FATAL, __FILE__, __LINE__, "Error in duct network analysis; call Orvo", "");
}

static bool isFan(const Afe* e)
{
    return afe_is(e, AFK_DUCT | AFK_FAN);
}

// Spreads network k from the junction already numbered; returns the ducts it holds. A duct
// may lack one junction (reported when its link is made), so only present ends count.
static int spreadNetwork(NetworkState* fms, int* net, int k)
{
    bool grew = true;
    while (grew) {
        grew = false;
        for (int i = 1; i <= fms->ndct; i++) {
            int N = fms->DctLst[i]->jctNrN, M = fms->DctLst[i]->jctNrM;
            // Only ducts with a present end already in network k can spread it. The passes repeat
            // until one adds no junction.
            if (!((N && net[N] == k) || (M && net[M] == k))) continue;
            if (N && net[N] == 0) net[N] = k, grew = true;
            if (M && net[M] == 0) net[M] = k, grew = true;
        }
    }
    int ducts = 0;
    for (int i = 1; i <= fms->ndct; i++) {
        int N = fms->DctLst[i]->jctNrN, M = fms->DctLst[i]->jctNrM;
        int a = N ? net[N] : 0, b = M ? net[M] : 0;
        if (a != k && b != k) continue;
        // After spreading, every present end of a duct touching k should be in k. An end numbered
        // otherwise means the duct joins two networks, which is treated as fatal.
        if ((N && a != k) || (M && b != k)) networkFault(fms); // joins two networks
        ducts++;
    }
    return ducts;
}

// Removes dead ends until only loops remain; alive[i] says whether duct i is in one.
static void pruneToLoops(NetworkState* fms, int* alive)
{
    int* cnt = alc_vt<int>(fms, 1, fms->njct, "jctCount");
    for (int i = 1; i <= fms->ndct; i++) {
        const Duct* d = fms->DctLst[i];
        // cnt[j] counts the ducts that meet junction j.
        alive[i] = 1;
        if (d->jctNrN) cnt[d->jctNrN]++;
        if (d->jctNrM) cnt[d->jctNrM]++;
    }
    bool changed = true;
    while (changed) {
        changed = false;
        for (int i = 1; i <= fms->ndct; i++) {
            const Duct* d = fms->DctLst[i];
            int N = d->jctNrN, M = d->jctNrM;
            if (!alive[i]) continue;
            // A duct survives only if both ends are present and each end is shared with another
            // live duct. Removing a duct lowers its end counts, which can expose new dead ends. A
            // chain A-B-C is removed entirely, while a triangle A-B, B-C, C-A keeps all three
            // ducts.
            if (N && cnt[N] > 1 && M && cnt[M] > 1) continue;
            alive[i] = 0;
            if (N) cnt[N]--;
            if (M) cnt[M]--;
            changed = true;
        }
    }
    fre_vt(fms, cnt, 1, fms->njct);
}

static int ductNetwork(const Duct* d, const int* net)
{
    // The network comes from the N end, else from the M end, and is 0 for a duct without
    // junctions.
    return d->jctNrN ? net[d->jctNrN] : d->jctNrM ? net[d->jctNrM] : 0;
}

static void reportFanLoops(NetworkState* fms, const int* net, int nnet)
{
    if (fms->ndct == 0) return;
    int* alive = alc_vt<int>(fms, 1, fms->ndct, "ductAlive");
    pruneToLoops(fms, alive);
    for (int k = 1; k <= nnet; k++) {
        bool fan = false;
        for (int i = 1; i <= fms->ndct; i++)
            if (alive[i] && ductNetwork(fms->DctLst[i], net) == k && isFan(fms->DctLst[i]->dfe)) fan = true;
        if (!fan) continue;
        LOG(fms, "WARNING: Duct network # %d has a loop with a fan.\n", k);
        LOG(fms, "  This may cause duct sequencing to fail.\n");
        LOG(fms, "  Loop duct segment(s) with a fan:");
        for (int i = 1; i <= fms->ndct; i++)
            if (alive[i] && ductNetwork(fms->DctLst[i], net) == k && isFan(fms->DctLst[i]->dfe))
                LOG(fms, " %d", fms->DctLst[i]->nr);
        LOG(fms, "\n");
    }
    fre_vt(fms, alive, 1, fms->ndct);
}

static void listNetworks(NetworkState* fms, const int* net, int nnet)
{
    LOG(fms, "%d Duct Networks\n", nnet);
    // Network 0 is listed too: the junctions left unnumbered. The listing shows 16 junctions per
    // line.
    for (int k = 0; k <= nnet; k++) {
        LOG(fms, "      network # %d - jctns:\n", k);
        int col = 0;
        for (int j = 1; j <= fms->njct; j++) {
            if (net[j] != k) continue;
            LOG(fms, " %5d", j);
            if (++col == 16) {
                LOG(fms, "\n");
                col = 0;
            }
        }
        if (col > 0) LOG(fms, "\n");
    }
}

// Without junctions there is nothing to number, and the listing shows 0 networks.
void sim_duct_networks(NetworkState* fms, SimBuild* b)
{
    int* net = b->jctNet;
    int nnet = 0;
    for (;;) {
        const Duct* start = nullptr;
        for (int i = 1; i <= fms->ndct && !start; i++) {
            const Duct* d = fms->DctLst[i];
            int N = d->jctNrN, M = d->jctNrM;
            // The next network starts from a duct with at least one junction and none of its
            // present ends numbered yet.
            if ((N || M) && (!N || net[N] == 0) && (!M || net[M] == 0)) start = d;
        }
        if (!start) break;
        // The duct's first present junction receives the new number. A network that then holds no
        // duct is treated as fatal.
        net[start->jctNrN ? start->jctNrN : start->jctNrM] = ++nnet;
        if (spreadNetwork(fms, net, nnet) == 0) networkFault(fms);
    }
    b->nnet = nnet;

    reportFanLoops(fms, net, nnet);
    if (fms->listLevel > 0) listNetworks(fms, net, nnet);
    logFlush(fms);
    // This check runs after the listing, so the log already shows any junction left in network 0
    // before the run ends.
    for (int j = 1; j <= fms->njct; j++)
        if (net[j] == 0) networkFault(fms); // a junction no duct reaches
}

void sim_duct_volumes(NetworkState* fms, SimBuild* b)
{
    for (int j = 1; j <= fms->njct; j++) {
        // Both totals are reset here because the duct loop below only adds to them.
        fms->JctLst[j]->V = 0.0f;
        fms->JctLst[j]->Cleak = 0.0f;
    }
    for (int i = 1; i <= fms->ndct; i++) {
        const Duct* d = fms->DctLst[i];
        // A segment is allocated before the element check, so b->seg[i] is set even for an invalid
        // element.
        DuctSeg* s = alc_ect<DuctSeg>(fms, &fms->msBlock, "dseg");
        b->seg[i] = s;
        s->len = d->len;
        s->sumC = d->sumC;
        const Afe* e = d->dfe;
        int code = e ? e->type : -1;
        if (!afe_is(e, AFK_DUCT)) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid element type %d", code);
            continue;
        }
        const DuctBlock* blk = afe_duct(e);
        if (!blk) continue;
        s->area = s->area2 = blk->area;

        // Each present end receives half of the duct volume len * area. A 4 m duct of 0.05 m²
        // gives 0.2 m³, 0.1 m³ to each end.
        float half = d->len * blk->area / 2.0f;
        Junction* ends[2] = {d->jctN, d->jctM};
        for (Junction* j : ends)
            if (j) j->V += half;

        if (blk->lpres > 0.0f) {
            // The wall leakage is leak * 0.001 * len * perim / lpres^0.65. For example, leak 2,
            // len 10, perim 0.8 and lpres 1 give 0.016.
            double C = blk->leak * 0.001 * d->len * blk->perim / std::pow((double)blk->lpres, (double)0.65f);
            s->Cleak = (float)C;
            // Terminals open into their zone anyway; only inner junctions leak.
            for (Junction* j : ends)
                if (j && !j->terminal) j->Cleak += (float)(C / 2.0);
        }
        if (afe_is(e, AFK_DARCY))
            s->Clin = afe_dwc_clin(up(fms), static_cast<const AfeDwc*>(e->data), d->len, d->sumC);
    }
}
