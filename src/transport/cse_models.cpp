// Source/sink models: each kind's parameters as the project gives them, and its model, which
// turns the time, the instance's scale and its zone's state into the step's generation rate G
// and removal coefficient R; with what the kind keeps in a restart record. The kinds' table is
// in cse_kinds.cpp.
#include <cmath>

#include "network/airnet.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"
#include "support/pool_array.h"
#include "support/timeconv.h"
#include "transport/cse.h"

// Seconds from the instance's start to the end of the current step.
static int sinceStart(const TransportState* fms, const CseInstance* c)
{
    return secondsSince(c->startDay, c->startTime, fms->dayofy, fms->stepEndTime);
}

static void start(const TransportState* fms, CseInstance* c)
{
    c->started = 1;
    c->startDay = fms->dayofy;
    c->startTime = fms->stepEndTime;
}

template <class T> static const T* params(const CseInstance* c)
{
    return static_cast<const T*>(c->element->data);
}

void cse_start_save(const CseInstance* c, double* v)
{
    v[0] = c->started;
    v[1] = c->startTime;
    v[2] = c->startDay;
}

void cse_start_load(CseInstance* c, const double* v)
{
    c->started = (int)v[0];
    c->startTime = (int)v[1];
    c->startDay = (int)v[2];
}

void* cse_ccf_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CseCcf* p = alc_ect<CseCcf>(fms, pool, "ccf");
    p->G0 = readR4(fms, 1);
    p->R0 = readR4(fms, 0);
    cse_skip_shorts(fms, 2);
    return p;
}

void cse_ccf(TransportState*, CseInstance* c)
{
    const CseCcf* p = params<CseCcf>(c);
    double s = (double)*c->sched * c->mult;
    c->G = p->G0 * s;
    c->R = p->R0 * s;
}

float* cse_ccf_rate(CseElement* e)
{
    return &static_cast<CseCcf*>(e->data)->G0;
}

void* cse_cut_read(TransportState* fms, MemBlock** pool, CseElement* e)
{
    CseCut* p = alc_ect<CseCut>(fms, pool, "cut");
    p->G0 = readR4(fms, 1);
    p->Ccut = readR4(fms, 0);
    cse_skip_shorts(fms, 2);
    cse_require_nonzero(fms, p->Ccut, "the cut-off concentration", e);
    return p;
}

void cse_cut(TransportState*, CseInstance* c)
{
    const CseCut* p = params<CseCut>(c);
    double s = (double)*c->sched * c->mult;
    c->G = p->G0 * s;
    c->R = (double)p->G0 / p->Ccut * s;
}

float* cse_cut_rate(CseElement* e)
{
    return &static_cast<CseCut*>(e->data)->G0;
}

void* cse_prs_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CsePrs* p = alc_ect<CsePrs>(fms, pool, "prs");
    p->C = readR4(fms, 1);
    p->n = readR4(fms, 0);
    cse_skip_shorts(fms, 1);
    return p;
}

// Emits only while the zone is below the ambient pressure at its height.
void cse_prs(TransportState*, CseInstance* c)
{
    const CsePrs* p = params<CsePrs>(c);
    double dP = c->zoneNode ? c->zoneNode->Pgage : 0.0;
    c->G = dP < 0.0 ? p->C * std::pow(-dP, (double)p->n) * *c->sched * c->mult : 0.0;
    c->R = 0.0;
}

void* cse_dvs_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CseDvs* p = alc_ect<CseDvs>(fms, pool, "dvs");
    p->vd = readR4(fms, 1);
    p->A = readR4(fms, 0);
    cse_skip_shorts(fms, 2);
    return p;
}

void cse_dvs(TransportState*, CseInstance* c)
{
    const CseDvs* p = params<CseDvs>(c);
    c->G = 0.0;
    c->R = (double)p->vd * c->zoneNode->rho * p->A * c->mult * *c->sched;
}

float cse_dvs_area(const CseElement* e)
{
    return static_cast<const CseDvs*>(e->data)->A;
}

void* cse_drs_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CseDrs* p = alc_ect<CseDrs>(fms, pool, "drs");
    p->k = readR4(fms, 1);
    cse_skip_shorts(fms, 1);
    return p;
}

void cse_drs(TransportState*, CseInstance* c)
{
    const CseDrs* p = params<CseDrs>(c);
    c->G = 0.0;
    c->R = (double)c->zoneNode->V * c->zoneNode->rho * p->k * c->mult * *c->sched;
}

void* cse_brs_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CseBrs* p = alc_ect<CseBrs>(fms, pool, "brs");
    p->M = readR4(fms, 1);
    cse_skip_shorts(fms, 1);
    return p;
}

// One release of M x S x m over the step of each rising edge of the scale. The evaluation of
// the initial condition (no time step) does not start it: its mass would never be released.
void cse_brs(TransportState* fms, CseInstance* c)
{
    const CseBrs* p = params<CseBrs>(c);
    double S = *c->sched;
    c->G = c->R = 0.0;
    if (!c->started) {
        if (S <= 0.0 || fms->rdt == 0.0f) return;
        start(fms, c);
    } else if (S <= 0.0) {
        c->started = 0;
        return;
    }
    if (sinceStart(fms, c) == 0) c->G = (double)fms->rdt * p->M * S * c->mult;
}

void* cse_eds_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CseEds* p = alc_ect<CseEds>(fms, pool, "eds");
    p->G0 = readR4(fms, 1);
    p->k = readR4(fms, 0);
    cse_skip_shorts(fms, 2);
    return p;
}

// A triggered emission decays from its start, also after the scale returns to 0.
void cse_eds(TransportState* fms, CseInstance* c)
{
    const CseEds* p = params<CseEds>(c);
    double S = *c->sched;
    c->G = 0.0;
    if (S <= 0.0) {
        c->started = 0;
    } else if (!c->started) {
        start(fms, c);
        c->G0 = S * p->G0 * c->mult;
    }
    if (c->G0 > 0.0) c->G = c->G0 * std::exp(-(double)p->k * sinceStart(fms, c));
}

float* cse_eds_rate(CseElement* e)
{
    return &static_cast<CseEds*>(e->data)->G0;
}

// The start and the stored initial rate.
void cse_eds_save(const CseInstance* c, double* v)
{
    cse_start_save(c, v);
    v[3] = c->G0;
}

void cse_eds_load(CseInstance* c, const double* v)
{
    cse_start_load(c, v);
    c->G0 = v[3];
}

void* cse_plm_read(TransportState* fms, MemBlock** pool, CseElement* e)
{
    CsePlm* p = alc_ect<CsePlm>(fms, pool, "plm");
    p->a = readR4(fms, 1);
    p->n = readR4(fms, 0);
    p->tmin = readR4(fms, 0);
    cse_skip_shorts(fms, 2);
    if (p->n > 0.0f) cse_require_nonzero(fms, p->tmin, "the time tmin", e);
    return p;
}

void cse_plm(TransportState* fms, CseInstance* c)
{
    const CsePlm* p = params<CsePlm>(c);
    if (!c->started) {
        if (*c->sched <= 0.0f) {
            c->G = c->R = 0.0;
            return;
        }
        start(fms, c);
        c->G0 = p->a * std::pow(p->tmin / 3600.0, -(double)p->n);
    }
    int t = sinceStart(fms, c);
    double rate = t <= p->tmin ? c->G0 : p->a * std::pow(t / 3600.0, -(double)p->n);
    c->G = rate * c->mult;
    c->R = 0.0;
}

// The rate before tmin is set when the model starts: a loaded start needs it too.
void cse_plm_load(CseInstance* c, const double* v)
{
    cse_start_load(c, v);
    if (!c->started) return;
    const CsePlm* p = params<CsePlm>(c);
    c->G0 = p->a * std::pow(p->tmin / 3600.0, -(double)p->n);
}

void* cse_pkm_read(TransportState* fms, MemBlock** pool, CseElement* e)
{
    CsePkm* p = alc_ect<CsePkm>(fms, pool, "pkm");
    p->Gp = readR4(fms, 1);
    float sigma = readR4(fms, 0);
    float tp = readR4(fms, 0);
    cse_skip_shorts(fms, 2);
    cse_require_nonzero(fms, sigma, "the width", e);
    cse_require_nonzero(fms, tp, "the peak time", e);
    p->rsigma = sigma != 0.0f ? 1.0f / sigma : 0.0f;
    p->rtp = tp != 0.0f ? 1.0f / tp : 0.0f;
    return p;
}

// The peak's log-normal shape has no value before its start: G is 0 there.
void cse_pkm(TransportState* fms, CseInstance* c)
{
    const CsePkm* p = params<CsePkm>(c);
    c->G = c->R = 0.0;
    if (!c->started) {
        if (*c->sched > 0.0f) start(fms, c);
        return;
    }
    int t = sinceStart(fms, c);
    if (t <= 0) return;
    double x = std::log(t * (double)p->rtp) * p->rsigma;
    c->G = p->Gp * (double)c->mult * std::exp(-0.5 * x * x);
}

// Starts as plm; true when the model is running.
static bool startOnce(TransportState* fms, CseInstance* c)
{
    if (c->started) return true;
    if (*c->sched <= 0.0f) {
        c->G = c->R = 0.0;
        return false;
    }
    start(fms, c);
    return true;
}

void* cse_sxd_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CseSxd* p = alc_ect<CseSxd>(fms, pool, "sxd");
    p->a = readR4(fms, 1);
    p->k = readR4(fms, 0);
    return p;
}

void cse_sxd(TransportState* fms, CseInstance* c)
{
    if (!startOnce(fms, c)) return;
    const CseSxd* p = params<CseSxd>(c);
    double h = sinceStart(fms, c) / 3600.0;
    c->G = p->a * std::exp(-(double)p->k * h) * c->mult / 3.6e9;
    c->R = 0.0;
}

void* cse_dxd_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CseDxd* p = alc_ect<CseDxd>(fms, pool, "dxd");
    p->a1 = readR4(fms, 1);
    p->k1 = readR4(fms, 0);
    p->a2 = readR4(fms, 0);
    p->k2 = readR4(fms, 0);
    return p;
}

void cse_dxd(TransportState* fms, CseInstance* c)
{
    if (!startOnce(fms, c)) return;
    const CseDxd* p = params<CseDxd>(c);
    double h = sinceStart(fms, c) / 3600.0;
    c->G = (p->a1 * std::exp(-(double)p->k1 * h) + p->a2 * std::exp(-(double)p->k2 * h)) * c->mult / 3.6e9;
    c->R = 0.0;
}

void* cse_bls_read(TransportState* fms, MemBlock** pool, CseElement* e)
{
    CseBls* p = alc_ect<CseBls>(fms, pool, "bls");
    p->h = readR4(fms, 1);
    p->rhof = readR4(fms, 0);
    p->K = readR4(fms, 0);
    p->mass = readR4(fms, 0);
    cse_skip_shorts(fms, 3);
    cse_require_nonzero(fms, p->K, "the partition coefficient", e);
    return p;
}

void* cse_dvr_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CseDvr* p = alc_ect<CseDvr>(fms, pool, "dvr");
    p->vd = readR4(fms, 1);
    p->r = readR4(fms, 0);
    p->A = readR4(fms, 0);
    p->f = readR4(fms, 0);
    cse_skip_shorts(fms, 4);
    return p;
}

// A super element's instances are those of the elements it lists.
void* cse_sup_read(TransportState* fms, MemBlock** pool, CseElement*)
{
    CseSup* p = alc_ect<CseSup>(fms, pool, "sup");
    p->n = cse_read_count(fms, "super element", 1);
    p->nr = p->n > 0 ? pool_arrayt<int>(fms, pool, p->n, "supn") : nullptr;
    for (int i = 0; i < p->n && !nxt_at_end(fms); i++) p->nr[i] = readIX(fms, 0);
    return p;
}

// Sinks with a state of their own take their coefficients from bls_ and dvr_coefficients.
void cse_bls(TransportState*, CseInstance*) {}
void cse_dvr(TransportState*, CseInstance*) {}

void bls_coefficients(TransportState*, BlsSink* s)
{
    const CseBls* p = static_cast<const CseBls*>(s->element->data);
    s->a = (double)*s->sched * p->h * p->rhof * s->mult;
    s->b = s->a / p->K;
}

// Deposition goes on whatever the scale; the scale only governs resuspension.
void dvr_coefficients(TransportState*, DvrSink* s)
{
    const CseDvr* p = static_cast<const CseDvr*>(s->element->data);
    s->a = (double)p->A * s->mult * p->vd * s->zoneNode->rho;
    s->b = (double)*s->sched * p->f * p->r;
}
