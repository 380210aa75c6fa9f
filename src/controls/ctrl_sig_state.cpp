// Control node functions with memory: sensors with a time constant, hysteresis, shaped and
// exponential changes, integrals, the moving average and the PI controller, each beside the
// reader of its parameters and, for those a restart record keeps, its restart values. Their
// state carries over from step to step; the first evaluation (at initialisation) sets it up.
#include <algorithm>
#include <cmath>
#include <cstring>

#include "controls/ctrl_data.h"
#include "controls/ctrl_sig.h"
#include "network/airnet.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"
#include "support/pool_array.h"

int ctrl_isListTime(const ControlsState* fms)
{
    return fms->listStep > 0 && fms->stepStartTime % fms->listStep == 0;
}

void* sns_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    SensorData* s = alc_ect<SensorData>(fms, pool, "sns");
    s->offset = readR4(fms, 1);
    s->scale = readR4(fms, 0);
    s->tau = readR4(fms, 0);
    readR4(fms, 0);
    s->index = readIX(fms, 0);
    s->sensorType = readI2(fms, 0);
    s->measure = readI2(fms, 0);
    s->x = readR4(fms, 0);
    s->y = readR4(fms, 0);
    s->z = readR4(fms, 0);
    readI2(fms, 0);
    char word[4096];
    word[0] = '\0';
    nxtwrd(fms, word, 0, sizeof word);
    // Names longer than a species name cannot match one: keep what fits.
    size_t n = strnlen(word, sizeof s->speciesName - 1);
    memcpy(s->speciesName, word, n);
    s->speciesName[n] = '\0';
    return s;
}

// Whether the time constant's output has started.
void sns_save(const CtrlNode* node, double* v)
{
    v[0] = static_cast<const SensorData*>(node->data)->started;
}

void sns_load(ControlsState* fms, CtrlNode* node, const double* v)
{
    SensorData* s = static_cast<SensorData*>(node->data);
    s->started = v[0] != 0.0;
    // The decay is formed on the first evaluation, which a loaded sensor has had.
    if (s->started && s->tau > 0.0f) s->decay = (float)std::exp(-(double)fms->dt / s->tau);
}

void sns_sig(ControlsState* fms, CtrlNode* node)
{
    SensorData* s = static_cast<SensorData*>(node->data);
    float v;
    if (node->in1)
        v = *node->in1;
    else if (s->flow)
        v = (float)(s->flow->Flow[0] + s->flow->Flow[1]);
    else
        v = s->src ? (float)*s->src : 0.0f;
    if (node->flags & SNS_OFFSET_SCALE) v = (v - s->offset) * s->scale;
    if (!(node->flags & SNS_TIME_CONSTANT)) {
        node->out = v;
        return;
    }
    if (!s->started) {
        if (!(s->tau > 0.0f)) errorf(fms, FATAL, __FILE__, __LINE__, "Invalid time constant; sensor %d", node->nr);
        s->decay = (float)std::exp(-(double)fms->dt / s->tau);
        s->started = 1;
        node->out = v;
        return;
    }
    node->out = (node->out - v) * s->decay + v;
}

void* hys_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    HysData* h = alc_ect<HysData>(fms, pool, "hys");
    h->slack = readR4(fms, 1);
    h->gain = readR4(fms, 0);
    h->last = readR4(fms, 0);
    return h;
}

// The last position.
void hys_save(const CtrlNode* node, double* v)
{
    v[0] = static_cast<const HysData*>(node->data)->last;
}

void hys_load(ControlsState*, CtrlNode* node, const double* v)
{
    static_cast<HysData*>(node->data)->last = (float)v[0];
}

// Follows a falling input at once and a rising one only beyond the slack.
void hys_sig(ControlsState*, CtrlNode* node)
{
    HysData* h = static_cast<HysData*>(node->data);
    float x = *node->in1;
    if (x < 0.0f) x = 0.0f;
    if (x > 1.0f) x = 1.0f;
    float pos;
    if (x - h->last > h->slack)
        pos = x - h->slack;
    else if (x < h->last)
        pos = x;
    else
        pos = h->last;
    h->last = pos;
    node->out = pos * h->gain;
}

void* dls_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    DlsData* d = alc_ect<DlsData>(fms, pool, "dls");
    int up = readIX(fms, 1);
    int down = readIX(fms, 0);
    d->up = ctrl_day_schedule(fms, up);
    d->down = ctrl_day_schedule(fms, down);
    if (d->up) d->up->seeked = 1;
    if (d->down) d->down->seeked = 1;
    return d;
}

// A shape's value at tau, held to 0..1: past its last point a shape goes on along its last
// segment, and the output would overshoot the input and then swing about it ever wider.
static float shapeAt(double tau, DaySchedule* shape)
{
    return std::clamp(sch_val(tau, shape), 0.0f, 1.0f);
}

// The output moves from its old value to a changed input along the increase schedule (0 to 1)
// or the decrease schedule (1 to 0), by the time since the change.
void dls_sig(ControlsState* fms, CtrlNode* node)
{
    DlsData* d = static_cast<DlsData*>(node->data);
    float x = *node->in1;
    double half = 0.5 * fms->dt;
    if (!d->started) {
        d->lastIn = node->out = x;
        d->started = 1;
    }
    double tau;
    if (x != d->lastIn) {
        d->lastIn = x;
        d->delta = x - node->out;
        d->shape = d->delta >= 0.0f ? d->up : d->down;
        d->t0 = fms->stepEndTime - half;
        tau = half;
        if (d->delta > 0.0f)
            node->out = x - (1.0f - shapeAt(tau, d->shape)) * d->delta;
        else
            node->out = x - shapeAt(tau, d->shape) * d->delta;
        return;
    }
    if (node->out == x) return;
    tau = fms->stepEndTime - d->t0;
    if (tau < 0.0) {  // past midnight
        d->t0 -= 86400.0;
        tau = fms->stepEndTime - d->t0;
    }
    if (x > node->out)
        node->out = x - (1.0f - shapeAt(tau, d->shape)) * d->delta;
    else
        node->out = x - shapeAt(tau, d->shape) * d->delta;
}

// e^-0.5: the step in which the input changes counts half.
static const float kHalfStep = 0.6065306f;

void* dlx_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    DlxData* d = alc_ect<DlxData>(fms, pool, "dlx");
    d->tauUp = (float)readHMS(fms, 1);
    d->tauDown = (float)readHMS(fms, 0);
    return d;
}

void dlx_sig(ControlsState* fms, CtrlNode* node)
{
    DlxData* d = static_cast<DlxData*>(node->data);
    float x = *node->in1;
    if (!d->started) {
        d->lastIn = node->out = x;
        d->factor = 0.0f;
        d->started = 1;
    }
    if (x == d->lastIn) {
        node->out = node->out - (node->out - x) * d->factor;
        return;
    }
    d->lastIn = x;
    if (x == node->out) {
        d->factor = 0.0f;
        return;
    }
    // A time constant of 0 follows at once.
    float tau = x > node->out ? d->tauUp : d->tauDown;
    double e = tau > 0.0f ? std::exp(-(double)fms->dt / tau) : 0.0;
    d->factor = (float)(1.0 - e);
    node->out = node->out - (node->out - x) * kHalfStep * d->factor;
}

// The record holds no parameters: only the state.
void* int_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    return alc_ect<IntData>(fms, pool, "int");
}

// Integrates while the enable input is positive, holds while it is 0 (closing the last step
// after a positive one) and resets while it is negative.
void int_sig(ControlsState* fms, CtrlNode* node)
{
    IntData* d = static_cast<IntData*>(node->data);
    if (!d->started) {
        d->total = 0.0;
        node->out = 0.0f;
        d->started = 1;
        return;
    }
    float x = *node->in1, g = *node->in2;
    if (g > 0.0f)
        d->total += 0.5 * fms->dt * ((double)x + d->lastIn);
    else if (g < 0.0f)
        d->total = 0.0;
    else if (d->lastCtl > 0.0f)
        d->total += 0.5 * fms->dt * d->lastIn;
    d->lastIn = x;
    d->lastCtl = g;
    node->out = (float)d->total;
}

static void listInterval(ControlsState* fms, CtrlNode* node, IrsData* d)
{
    float x = *node->in1;
    if (d->trapezoid) {
        d->total += 0.5 * ((double)x + d->lastIn) * fms->dt;
        d->lastIn = x;
    } else {
        d->total += (double)x * fms->dt;
    }
    d->elapsed += fms->dt;
}

// The next listing interval starts after the step that begins on a listing time.
static void listIntervalRestart(ControlsState* fms, IrsData* d)
{
    if (!ctrl_isListTime(fms)) return;
    d->total = 0.0;
    d->elapsed = 0.0f;
}

void* irs_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    IrsData* d = alc_ect<IrsData>(fms, pool, "int");
    d->trapezoid = readIX(fms, 1);
    return d;
}

void intrts_sig(ControlsState* fms, CtrlNode* node)
{
    IrsData* d = static_cast<IrsData*>(node->data);
    listInterval(fms, node, d);
    node->out = (float)d->total;
    listIntervalRestart(fms, d);
}

void avgrts_sig(ControlsState* fms, CtrlNode* node)
{
    IrsData* d = static_cast<IrsData*>(node->data);
    listInterval(fms, node, d);
    node->out = d->elapsed > 0.0f ? (float)(d->total / d->elapsed) : 0.0f;
    listIntervalRestart(fms, d);
}

void* rav_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    RavData* r = alc_ect<RavData>(fms, pool, "rav");
    r->span = readHMS(fms, 1);
    return r;
}

// The mean of the last N samples, N the number of time steps in the span (at least one).
void rav_sig(ControlsState* fms, CtrlNode* node)
{
    RavData* r = static_cast<RavData*>(node->data);
    float x = *node->in1;
    if (r->state == 0) {
        int n = (int)((r->span + 0.5) * fms->rdt);
        r->size = n < 1 ? 1 : n;
        r->ring = pool_arrayt<float>(fms, &fms->msBlock, r->size + 1, "rav");
        r->count = r->oldest = r->newest = 0;
        r->sum = 0.0;
        node->out = 0.0f;
        r->state = -1;
        return;
    }
    if (r->state == -1) {
        r->sum = x;
        r->ring[0] = x;
        r->count = 1;
        r->weight = 1.0;
        node->out = x;
        r->state = 1;
        return;
    }
    if (r->count == r->size) {
        r->sum -= r->ring[r->oldest];
        r->oldest = r->oldest == r->size ? 0 : r->oldest + 1;
    } else {
        r->count++;
        r->weight = 1.0 / r->count;
    }
    r->newest = r->newest == r->size ? 0 : r->newest + 1;
    r->ring[r->newest] = x;
    r->sum += x;
    node->out = (float)(r->sum * r->weight);
}

void* pic_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    PicData* p = alc_ect<PicData>(fms, pool, "pic");
    p->kp = readR4(fms, 1);
    p->ki = readR4(fms, 0);
    p->lastOut = readR4(fms, 0);
    p->lastIn = readR4(fms, 0);
    return p;
}

// The last output and input.
void pic_save(const CtrlNode* node, double* v)
{
    const PicData* p = static_cast<const PicData*>(node->data);
    v[0] = p->lastOut;
    v[1] = p->lastIn;
}

void pic_load(ControlsState*, CtrlNode* node, const double* v)
{
    PicData* p = static_cast<PicData*>(node->data);
    p->lastOut = (float)v[0];
    p->lastIn = (float)v[1];
}

// Incremental form: the stored previous output is the clamped one, so the controller leaves
// saturation as soon as the error turns.
void pic_sig(ControlsState* fms, CtrlNode* node)
{
    PicData* p = static_cast<PicData*>(node->data);
    float e = *node->in1;
    double u = p->lastOut + (double)p->kp * (e - p->lastIn) + 0.5 * fms->dt * p->ki * ((double)e + p->lastIn);
    if (u < 0.0) u = 0.0;
    if (u > 1.0) u = 1.0;
    p->lastIn = e;
    p->lastOut = (float)u;
    node->out = (float)u;
}
