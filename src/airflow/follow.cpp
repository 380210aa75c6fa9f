// Zone temperatures that follow the air entering them:
//     T = (sum over inflows of m cp T_from + UA Ts) / (sum of m cp + UA)
// Zones of a chain (stair sections, a shaft) feed one another: their temperatures are swept in
// turn until they agree, which is the linear system of the chain solved in place.
#include "airflow/follow.h"

#include <cmath>

#include "network/airnet.h"

// Sweeps stop when no temperature moves by more than this (K); the limit ends a recirculation
// that feeds itself almost alone, where each sweep gains little, and the next pass goes on.
static const double kAgree = 1e-10;
static const int kSweeps = 1000;

// One zone's mixing temperature from its neighbours' present ones; false with no inflow and
// no exchange, when the zone keeps its temperature.
static bool mixing(AirflowState* fms, const FollowZone& f, double* T)
{
    const AirNode* n = f.node;
    double cp = n->cp;
    double Ts = f.Ts > 0.0 ? f.Ts : fms->ambt->T;
    double num = f.UA * Ts, den = f.UA;
    for (int i = f.first; i < f.first + f.count; i++) {
        const AirLink* l = fms->followLinks[i];
        for (int k = 0; k < 2; k++) {
            double F = l->Flow[k];  // positive from N to M
            const AirNode* from = F > 0.0 ? l->nodeN : l->nodeM;
            const AirNode* to = F > 0.0 ? l->nodeM : l->nodeN;
            if (F == 0.0 || to != n || from == n) continue;
            double mcp = std::fabs(F) * cp;
            num += mcp * from->T;
            den += mcp;
        }
    }
    if (!(den > 0.0)) return false;
    *T = num / den;
    return true;
}

bool followAir_update(AirflowState* fms)
{
    if (fms->nfollow == 0) return true;
    for (int i = 0; i < fms->nfollow; i++) fms->follow[i].T0 = fms->follow[i].node->T;
    for (int sweep = 0; sweep < kSweeps; sweep++) {
        double moved = 0.0;
        for (int i = 0; i < fms->nfollow; i++) {
            const FollowZone& f = fms->follow[i];
            AirNode* n = f.node;
            double T;
            // A temperature a co-simulation host set holds.
            if ((n->flags & NF_HOST_T) || !mixing(fms, f, &T)) continue;
            moved = std::fmax(moved, std::fabs(T - n->T));
            n->T = T;
        }
        if (moved <= kAgree) break;
    }
    bool settled = true;
    for (int i = 0; i < fms->nfollow; i++) {
        const FollowZone& f = fms->follow[i];
        if (std::fabs(f.node->T - f.T0) > fms->afRelcnvg * f.T0) settled = false;
    }
    return settled;
}
