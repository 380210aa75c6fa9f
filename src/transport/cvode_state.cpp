// The integrator's state: species masses of the nodes and sinks, and the node mass fractions
// and sink values they stand for.
#include "network/airnet.h"
#include "support/error.h"
#include "transport/cse.h"
#include "transport/cvode.h"

static bool variable(const AirNode* n)
{
    // Only nodes flagged NF_MASSFRAC are solved; the others keep given mass fractions.
    return (n->flags & NF_MASSFRAC) != 0;
}

static double surfaceArea(const DvrSink* s)
{
    return (double)static_cast<const CseDvr*>(s->element->data)->A * s->mult;
}

void getNodeSpeciesMasses(TransportState* fms, double* y, BlsSink* blsSinks, DvrSink* dvrSinks, int first, int end)
{
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        // A fixed node uses a mass of 1, so its y entries equal its mass fractions; Mf 0.2 gives y
        // 0.2.
        double M = variable(n) ? n->M : 1.0;
        for (int j = first; j < end; j++) y[n->mfEqn[j]] = M * n->Mf[j];
    }
    // Sink states are capacity times Cs, or element area times mult times Cs; the inverse function
    // divides by the same factors.
    for (BlsSink* s = blsSinks; s; s = s->next) y[s->eqnSink] = s->capacity * s->Cs;
    for (DvrSink* s = dvrSinks; s; s = s->next) y[s->eqnSink] = surfaceArea(s) * s->Cs;
}

void setNodeConcs_fromSpeciesMasses(TransportState* fms, const double* y, double* x, BlsSink* blsSinks,
                                    DvrSink* dvrSinks, int first, int nNonTrace, int end)
{
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        if (!variable(n)) {
            for (int j = first; j < end; j++) x[n->mfEqn[j]] = n->Mf[j];
            continue;
        }
        // The non-trace species make up the air: their masses are its mass.
        if (nNonTrace > 0) {
            // The air mass is rebuilt from the first nNonTrace species before dividing; without
            // non-trace species the stored M is kept.
            double M = 0.0;
            for (int j = 0; j < nNonTrace; j++) M += y[n->mfEqn[j]];
            n->M = M;
        }
        double rM = 1.0 / n->M;
        for (int j = first; j < end; j++) {
            int eq = n->mfEqn[j];
            n->Mf[j] = x[eq] = y[eq] * rM;
        }
    }
    for (BlsSink* s = blsSinks; s; s = s->next) s->Cs = x[s->eqnSink] = y[s->eqnSink] / s->capacity;
    for (DvrSink* s = dvrSinks; s; s = s->next) s->Cs = x[s->eqnSink] = y[s->eqnSink] / surfaceArea(s);
}

void adjustNodeSpeciesMassDerivs(TransportState* fms, double* dydt, int first, int end)
{
    for (AirNode* n = fms->nodeList; n; n = n->next) {
        if (variable(n)) {
            // A variable node whose mass is not positive stops the run here, since its fractions
            // come from dividing by M.
            if (!(n->M > 0.0)) error(fms, FATAL, __FILE__, __LINE__, "Massless node unsupported", "");
            continue;
        }
        // Zero derivatives keep the given concentrations of fixed nodes from drifting.
        for (int j = first; j < end; j++) dydt[n->mfEqn[j]] = 0.0;
    }
}
