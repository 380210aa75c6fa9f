// Control node functions without memory: copies, scaling, logic, arithmetic, switches, lists
// and mathematical functions, each beside the reader of its parameters. Comparisons are on the
// single-precision values; mathematical functions are evaluated in double precision.
#include <cmath>

#include "controls/ctrl_data.h"
#include "controls/ctrl_sig.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"
#include "support/pool_array.h"

// Converts an input in degrees to radians for the sin, cos and tan nodes.
static const double kDegree = 0.0174532925199433;

void* sch_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    SchData* s = alc_ect<SchData>(fms, pool, "sch");
    int w = readIX(fms, 1);
    // Only a valid schedule is counted as used. A bad number leaves week null, which
    // ctrl_inputs_schedule then reads as 0.
    if (w >= 1 && w <= fms->nwsh && fms->WshLst && fms->WshLst[w]) {
        s->week = fms->WshLst[w];
        s->week->useCount++;
    } else {
        errorf(fms, ERROR, __FILE__, __LINE__, "Bad week-schedule: %d", w);
    }
    return s;
}

// The column of a value-file node.
void* cdv_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    ColumnData* c = alc_ect<ColumnData>(fms, pool, "cdv");
    nxtwrd(fms, c->column, 1, sizeof c->column);
    return c;
}

static void* constRead(ControlsState* fms, MemBlock** pool, const char* label)
{
    ConstData* c = alc_ect<ConstData>(fms, pool, label);
    // One real number: the set value for set, the band width for lbs and ubs, or the gain for pc.
    c->value = readR4(fms, 1);
    return c;
}

void* set_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    return constRead(fms, pool, "set");
}

// A super node's record holds three unused numbers.
void* sup_read(ControlsState* fms, MemBlock**, CtrlNode*)
{
    // These fields are read only to step past them; no record is kept.
    readI2(fms, 1);
    readI2(fms, 0);
    readI2(fms, 0);
    return nullptr;
}

// A value-file node keeps its value until its file connects it.
void sch_sig(ControlsState*, CtrlNode* node)
{
    if (node->in1) node->out = *node->in1;
}

void set_sig(ControlsState*, CtrlNode*) {}

void* log_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    LogData* l = alc_ect<LogData>(fms, pool, "log");
    l->os.offset = readR4(fms, 1);
    l->os.scale = readR4(fms, 0);
    readI2(fms, 0);
    nxtwrd(fms, l->label, 0, sizeof l->label);
    nxtwrd(fms, l->units, 0, sizeof l->units);
    // Each log node read adds one column to the control log.
    fms->ctrl.nlogCtrl++;
    return l;
}

void* mod_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    ModData* m = alc_ect<ModData>(fms, pool, "mod");
    m->offset = readR4(fms, 1);
    m->scale = readR4(fms, 0);
    return m;
}

void log_sig(ControlsState*, CtrlNode* node)
{
    const ModData* m = static_cast<const ModData*>(node->data);
    // Example: offset 20, scale 0.5 and input 24 give (24 - 20) * 0.5 = 2.
    node->out = (*node->in1 - m->offset) * m->scale;
}

void abs_sig(ControlsState*, CtrlNode* node)
{
    node->out = std::fabs(*node->in1);
}

void bin_sig(ControlsState*, CtrlNode* node)
{
    // Any positive input gives 1; zero, a negative value or NaN gives 0.
    node->out = *node->in1 > 0.0f ? 1.0f : 0.0f;
}

void inv_sig(ControlsState*, CtrlNode* node)
{
    // Swaps 1 and 0; other values are mirrored about 0.5, so 0.25 gives 0.75.
    node->out = 1.0f - *node->in1;
}

void and_sig(ControlsState*, CtrlNode* node)
{
    // The logic nodes treat an input above 0 as true and give 1 or 0.
    node->out = (*node->in1 > 0.0f && *node->in2 > 0.0f) ? 1.0f : 0.0f;
}

void or_sig(ControlsState*, CtrlNode* node)
{
    node->out = (*node->in1 > 0.0f || *node->in2 > 0.0f) ? 1.0f : 0.0f;
}

void xor_sig(ControlsState*, CtrlNode* node)
{
    node->out = ((*node->in1 > 0.0f) != (*node->in2 > 0.0f)) ? 1.0f : 0.0f;
}

void add_sig(ControlsState*, CtrlNode* node)
{
    node->out = *node->in1 + *node->in2;
}

void sub_sig(ControlsState*, CtrlNode* node)
{
    node->out = *node->in1 - *node->in2;
}

void mul_sig(ControlsState*, CtrlNode* node)
{
    node->out = *node->in1 * *node->in2;
}

void div_sig(ControlsState* fms, CtrlNode* node)
{
    // A zero divisor is fatal; if the error returns, the output keeps its last value.
    if (*node->in2 == 0.0f) {
        errorf(fms, FATAL, __FILE__, __LINE__, "Divide by zero; control: %d", node->nr);
        return;
    }
    node->out = *node->in1 / *node->in2;
}

void* list_read(ControlsState* fms, MemBlock** pool, CtrlNode* node)
{
    ListData* l = alc_ect<ListData>(fms, pool, "sum");
    // The count is checked against the fields left in the record; a refused count leaves the list
    // empty.
    l->n = (short)ctrl_list_count(fms, readI2(fms, 1), "list count", node->nr);
    if (l->n > 0) {
        l->nodeNrs = pool_arrayt<int>(fms, pool, l->n, "cnode");
        l->vals = pool_arrayt<float*>(fms, pool, l->n, "vals");
    }
    // Numbers are read until the count is met or the record ends.
    for (int i = 0; i < l->n && !nxt_at_end(fms); i++) l->nodeNrs[i] = readIX(fms, 0);
    return l;
}

void sum_sig(ControlsState*, CtrlNode* node)
{
    const ListData* l = static_cast<const ListData*>(node->data);
    double s = 0.0;
    // The sum is taken in double and rounded to float once at the end.
    for (int i = 0; i < l->n; i++) s += *l->vals[i];
    node->out = (float)s;
}

// An empty list has no mean: the output keeps its value.
void avg_sig(ControlsState*, CtrlNode* node)
{
    const ListData* l = static_cast<const ListData*>(node->data);
    if (l->n <= 0) return;
    double s = 0.0;
    for (int i = 0; i < l->n; i++) s += *l->vals[i];
    node->out = (float)(s / l->n);
}

void max_sig(ControlsState*, CtrlNode* node)
{
    const ListData* l = static_cast<const ListData*>(node->data);
    // An empty list gives 0; otherwise the first value starts the search.
    float v = l->n > 0 ? *l->vals[0] : 0.0f;
    for (int i = 1; i < l->n; i++)
        if (*l->vals[i] > v) v = *l->vals[i];
    node->out = v;
}

void min_sig(ControlsState*, CtrlNode* node)
{
    const ListData* l = static_cast<const ListData*>(node->data);
    float v = l->n > 0 ? *l->vals[0] : 0.0f;
    for (int i = 1; i < l->n; i++)
        if (*l->vals[i] < v) v = *l->vals[i];
    node->out = v;
}

void lls_sig(ControlsState*, CtrlNode* node)
{
    // Gives 1 only when in2 is above in1; equal inputs give 0.
    node->out = *node->in2 > *node->in1 ? 1.0f : 0.0f;
}

void uls_sig(ControlsState*, CtrlNode* node)
{
    node->out = *node->in1 > *node->in2 ? 1.0f : 0.0f;
}

// The band width of lbs and ubs.
void* bnd_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    return constRead(fms, pool, "bnd");
}

// Switches on beyond the band above the edge, off below the edge.
void lbs_sig(ControlsState*, CtrlNode* node)
{
    float band = static_cast<const ConstData*>(node->data)->value;
    float x = *node->in1, edge = *node->in2;
    // Example with band 2 and edge 20: the output stays off until x passes 22, then stays on until
    // x falls below 20; between 20 and 22 it keeps its last value.
    if (node->out == 0.0f) {
        if (x > edge + band) node->out = 1.0f;
    } else if (edge > x) {
        node->out = 0.0f;
    }
}

// Switches on beyond the band below the edge, off above the edge.
void ubs_sig(ControlsState*, CtrlNode* node)
{
    float band = static_cast<const ConstData*>(node->data)->value;
    float x = *node->in1, edge = *node->in2;
    // Example with band 2 and edge 20: the output switches on once x falls below 18 and off once x
    // rises above 20.
    if (node->out == 0.0f) {
        if (x < edge - band) node->out = 1.0f;
    } else if (x > edge) {
        node->out = 0.0f;
    }
}

void llc_sig(ControlsState*, CtrlNode* node)
{
    // The amount by which in1 lies below in2, never negative.
    float d = *node->in2 - *node->in1;
    node->out = d > 0.0f ? d : 0.0f;
}

void ulc_sig(ControlsState*, CtrlNode* node)
{
    float d = *node->in1 - *node->in2;
    node->out = d > 0.0f ? d : 0.0f;
}

void* pc_read(ControlsState* fms, MemBlock** pool, CtrlNode*)
{
    return constRead(fms, pool, "pc");
}

void pc_sig(ControlsState*, CtrlNode* node)
{
    float kp = static_cast<const ConstData*>(node->data)->value;
    float x = *node->in1;
    // Input 0 or below gives 0. Otherwise kp * x is capped at 1, so kp 0.5 with x 4 gives 2,
    // capped to 1.
    if (x <= 0.0f) {
        node->out = 0.0f;
        return;
    }
    float u = kp * x;
    node->out = u < 1.0f ? u : 1.0f;
}

void exp_sig(ControlsState*, CtrlNode* node)
{
    node->out = (float)std::exp((double)*node->in1);
}

void ln_sig(ControlsState* fms, CtrlNode* node)
{
    // Zero or negative input is fatal; if the error returns, the output keeps its last value.
    if (*node->in1 <= 0.0f) {
        errorf(fms, FATAL, __FILE__, __LINE__, "Input <= 0; control: %d", node->nr);
        return;
    }
    node->out = (float)std::log((double)*node->in1);
}

void log10_sig(ControlsState* fms, CtrlNode* node)
{
    if (*node->in1 <= 0.0f) {
        errorf(fms, FATAL, __FILE__, __LINE__, "Input <= 0; control: %d", node->nr);
        return;
    }
    node->out = (float)std::log10((double)*node->in1);
}

void pow_sig(ControlsState*, CtrlNode* node)
{
    node->out = (float)std::pow((double)*node->in1, (double)*node->in2);
}

void sqrt_sig(ControlsState* fms, CtrlNode* node)
{
    if (*node->in1 < 0.0f) {
        errorf(fms, FATAL, __FILE__, __LINE__, "Square root of negative number; control: %d", node->nr);
        return;
    }
    node->out = (float)std::sqrt((double)*node->in1);
}

void* poly_read(ControlsState* fms, MemBlock** pool, CtrlNode* node)
{
    PolyData* p = alc_ect<PolyData>(fms, pool, "poly");
    int n = readIX(fms, 1);
    // Degree n needs n + 1 coefficients, so n must be less than the fields left. A refused degree
    // leaves a null coefficient array, which poly_sig reads as output 0.
    if (n < 0 || n >= nxt_remaining(fms)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid polynomial degree of control %d: %d", node->nr, n);
        return p;
    }
    p->n = n;
    p->a = pool_arrayt<float>(fms, pool, n + 1, "polya");
    for (int i = 0; i <= n && !nxt_at_end(fms); i++) p->a[i] = readR4(fms, 0);
    return p;
}

void poly_sig(ControlsState*, CtrlNode* node)
{
    const PolyData* p = static_cast<const PolyData*>(node->data);
    if (!p->a) {
        node->out = 0.0f;
        return;
    }
    // Horner's scheme from the highest coefficient: for a = {1, 2, 3} and x = 2, y = 3, then 3*2+2
    // = 8, then 8*2+1 = 17.
    double x = *node->in1, y = p->a[p->n];
    for (int i = p->n - 1; i >= 0; i--) y = y * x + p->a[i];
    node->out = (float)y;
}

void sin_sig(ControlsState*, CtrlNode* node)
{
    node->out = (float)std::sin(*node->in1 * kDegree);
}

void cos_sig(ControlsState*, CtrlNode* node)
{
    node->out = (float)std::cos(*node->in1 * kDegree);
}

void tan_sig(ControlsState*, CtrlNode* node)
{
    node->out = (float)std::tan(*node->in1 * kDegree);
}

void fmod_sig(ControlsState* fms, CtrlNode* node)
{
    // A zero divisor is fatal. The result takes the sign of in1, so -7 mod 3 gives -1.
    if (*node->in2 == 0.0f) {
        errorf(fms, FATAL, __FILE__, __LINE__, "Divide by zero; control: %d", node->nr);
        return;
    }
    node->out = (float)std::fmod((double)*node->in1, (double)*node->in2);
}

void ceil_sig(ControlsState*, CtrlNode* node)
{
    // Rounded in double, then stored as float.
    node->out = (float)std::ceil((double)*node->in1);
}

void floor_sig(ControlsState*, CtrlNode* node)
{
    node->out = (float)std::floor((double)*node->in1);
}
