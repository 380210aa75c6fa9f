// Air-node quantities that follow the species: gas constants and heat capacities
// from the non-trace species, the normalisation of their sums, and the exchange of values
// between the nodes and a system's vectors.
#include <cmath>

#include "network/airnet.h"
#include "support/error.h"
#include "support/log.h"
#include "transport/cse.h"
#include "transport/mfsystem.h"
#include "transport/species.h"

// For example, two non-trace species with Rs 287 and 461.5 and mass fractions 0.99 and 0.01 give R
// = 284.13 + 4.615 = 288.745; nodes without mass fractions keep their R.
void findAirNodeRs_nonTr(TransportState* fms)
{
    int nn = fms->nNonTrace;
    if (nn <= 0) return;
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        if (!n->Mf) continue;
        double R = 0.0;
        for (int j = 0; j < nn; j++) R += fms->Rs[j] * n->Mf[j];
        n->R = R;
    }
}

// This is the same mass-fraction weighting as for R, stored as a float.
void findAirNodeCps_nonTr(TransportState* fms)
{
    int nn = fms->nNonTrace;
    if (nn <= 0) return;
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        if (!n->Mf) continue;
        double cp = 0.0;
        for (int j = 0; j < nn; j++) cp += fms->CpS[j] * n->Mf[j];
        n->cp = (float)cp;
    }
}

static double nonTraceSum(const TransportState* fms, const AirNode* n)
{
    double s = 0.0;
    for (int j = 0; j < fms->nNonTrace; j++) s += n->Mf[j];
    return s;
}

// A node whose sum is not positive is left unchanged; for example, fractions 0.98 and 0.01 (sum
// 0.99) become about 0.9899 and 0.0101.
void normalizeAirNodeMfSums_nonTr(TransportState* fms)
{
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        if (!n->Mf) continue;
        double s = nonTraceSum(fms, n);
        if (s > 0.0)
            for (int j = 0; j < fms->nNonTrace; j++) n->Mf[j] /= s;
    }
}

static char nodeKind(const AirNode* n)
{
    return n->styp == NODE_ZONE ? 'z' : n->styp == NODE_JCT ? 'j' : 't';
}

void normalizeAirNodeMfSums_nonTr_check(TransportState* fms)
{
    if (fms->nNonTrace <= 0) return;
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        if (!n->Mf) continue;
        double s = nonTraceSum(fms, n);
        // Sums within 1e-6 of 1 are left alone, departures above 0.02 are logged, and a sum below
        // 0.9 is a fatal error.
        if (fabs(1.0 - s) <= 1e-6) continue;
        if (fabs(1.0 - s) > 0.02)
            LOG(fms, "Adjusting node %d%c mass fractions because sum(Mf) = %.6f\n", n->nr, nodeKind(n), s);
        if (s < 0.9) error(fms, FATAL, __FILE__, __LINE__, "Unreasonable initial mass fractions", "");
        for (int j = 0; j < fms->nNonTrace; j++) n->Mf[j] /= s;
    }
}

void makeAirNodeMfSumsUnity_nonTr(TransportState* fms)
{
    if (fms->nNonTrace <= 0) return;
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        if (!n->Mf) continue;
        double s = 0.0;
        // The loop starts at 1, so species 0 takes what the others leave; for example, others
        // summing to 0.012 give Mf[0] = 0.988.
        for (int j = 1; j < fms->nNonTrace; j++) s += n->Mf[j];
        n->Mf[0] = 1.0 - s;
    }
}

// M holds each equation's base: the node air mass for every species equation, the capacity for a
// boundary-layer sink, and A times mult for a deposition sink.
void getNodeConcBases(TransportState* fms, MfSystem* sys)
{
    for (AirNode* n = fms->nodeList; n; n = n->next)
        for (int j = sys->first; j < sys->end; j++) sys->M[n->mfEqn[j]] = n->M;
    for (CseSink* s = sys->bls; s; s = s->next) sys->M[s->eqnSink] = s->capacity;
    for (CseSink* s = sys->dvr; s; s = s->next)
        sys->M[s->eqnSink] = (double)static_cast<const CseDvr*>(s->element->data)->A * s->mult;
}

void getNodeConcs(TransportState* fms, MfSystem* sys)
{
    // The mfEqn numbers from mf_setup map each node's species to a position in x.
    for (AirNode* n = fms->nodeList; n; n = n->next)
        for (int j = sys->first; j < sys->end; j++) sys->x[n->mfEqn[j]] = n->Mf[j];
    for (CseSink* lists[2] = {sys->bls, sys->dvr}; CseSink* head : lists)
        for (CseSink* s = head; s; s = s->next) sys->x[s->eqnSink] = s->Cs;
}

// In the non-trace group the first species is what the others leave, so that the sum is 1.
void setNodeConcs(TransportState* fms, MfSystem* sys)
{
    int first = sys->first;
    // The unity rule applies only when the system is non-trace and starts at species 0, so species
    // 0 is never taken from x.
    bool unity = sys->nonTrace && first == 0 && fms->nNonTrace > 0;
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        for (int j = unity ? 1 : first; j < sys->end; j++) n->Mf[j] = sys->x[n->mfEqn[j]];
        if (unity) {
            double s = 0.0;
            for (int j = 1; j < fms->nNonTrace; j++) s += n->Mf[j];
            n->Mf[0] = 1.0 - s;
        }
    }
    for (CseSink* lists[2] = {sys->bls, sys->dvr}; CseSink* head : lists)
        for (CseSink* s = head; s; s = s->next) s->Cs = sys->x[s->eqnSink];
}

void noteMaxAirNodeConcs(TransportState* fms)
{
    // The table of running maxima is indexed by node number and then species; without it the call
    // does nothing.
    if (!fms->Mfmax) return;
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        float* row = fms->Mfmax[n->nr];
        for (int j = 0; j < fms->nctm; j++) {
            float v = (float)n->Mf[j];
            if (v > row[j]) row[j] = v;
        }
    }
}
