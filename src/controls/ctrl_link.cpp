// Network set-up of the controls: node numbers become pointers to the values they read,
// sensors are tied to the network, and the nodes are chained in their evaluation order.
#include "controls/ctrl_data.h"
#include "controls/ctrl_sig.h"
#include "controls/occupancy.h"
#include "network/airnet.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/pool_array.h"
#include "transport/species.h"

// What a sensor reads when its quantity does not exist in this run.
static const double kZero = 0.0;
// What an occupant sensor or a schedule node points at when its exposure entry or week schedule is
// missing, so that in1 always has a float to read.
static float kZeroF = 0.0f;

// Turns a control node number into the address of that node's output, so the reading node sees
// each new value without copying. A number outside 1..nctrl, or an empty slot, is fatal; 0, which
// ctrl_read stores for an out-of-range input number, is refused here as well.
static float* inputOf(ControlsState* fms, const CtrlNode* node, int nr)
{
    if (nr < 1 || nr > fms->nctrl || !fms->CtLst[nr])
        errorf(fms, FATAL, __FILE__, __LINE__, " Invalid link, control %d", node->nr);
    return &fms->CtLst[nr]->out;
}

// Index -1 names the ambient node. Other indexes must lie in 1..nzone and are matched by zone
// number in the node list, skipping the ambient node so it is never picked by number. Gives null
// when nothing matches.
static AirNode* zoneNode(ControlsState* fms, int index)
{
    if (index == -1) return fms->ambt;
    if (index < 1 || index > fms->nzone) return nullptr;
    for (AirNode* n = fms->nodeList; n; n = n->next)
        if (n->styp == NODE_ZONE && n->s_nr == index && n != fms->ambt) return n;
    return nullptr;
}

// Junctions and terminals are matched alike, so a terminal sensor finds its node by the junction
// number.
static AirNode* junctionNode(ControlsState* fms, int index)
{
    if (index < 1 || index > fms->njct) return nullptr;
    for (AirNode* n = fms->nodeList; n; n = n->next)
        if ((n->styp == NODE_JCT || n->styp == NODE_TERM) && n->s_nr == index) return n;
    return nullptr;
}

// A linear search by link kind and that kind's own number; gives null when none matches.
static AirLink* linkOf(ControlsState* fms, int styp, int index)
{
    for (AirLink* l = fms->linkList; l; l = l->next)
        if (l->styp == styp && l->s_nr == index) return l;
    return nullptr;
}

// Zone occupancy is worked out only while a sensor reads it.
static float* occupancyOf(ControlsState* fms, AirNode* n)
{
    // The flag asks the rest of the run to keep occ current; the sensor then reads occ directly
    // through in1.
    fms->occupancyOn = 1;
    return &n->occ;
}

// An occupant's exposure to species k; a species that is not simulated reads 0.
static float* exposureOf(ControlsState* fms, int nr, int k)
{
    Exposure* ex = fms->PxLst ? fms->PxLst[nr] : nullptr;
    // A missing exposure table, a missing entry, or a species index outside 0..nctm-1 all give the
    // shared zero.
    return ex && ex->expos && k >= 0 && k < fms->nctm ? &ex->expos[k] : &kZeroF;
}

static void invalidMeasure(ControlsState* fms, const CtrlNode* node)
{
    errorf(fms, FATAL, __FILE__, __LINE__, " Invalid measure, control %d", node->nr);
}

static int speciesOf(ControlsState* fms, SensorData* s)
{
    // The looked-up index is stored in the record as well as returned, so the record keeps which
    // species is sensed.
    s->species = (short)species_find(up(fms), s->speciesName);
    return s->species;
}

// Node quantities of zone, junction and terminal sensors; a terminal has no occupancy.
static void nodeMeasure(ControlsState* fms, CtrlNode* node, SensorData* s, AirNode* n, bool terminal)
{
    // Mass fraction, temperature and pressure are tied through src, while gauge pressure and
    // occupancy are tied straight to in1.
    switch (s->measure) {
    case SNS_MF: {
        int k = speciesOf(fms, s);
        // A species index at or past nctm, or a node without a mass-fraction array, reads the
        // constant zero.
        s->src = (k < fms->nctm && n->Mf) ? &n->Mf[k] : &kZero;
        break;
    }
    case SNS_TEMP: s->src = &n->T; break;
    case SNS_PRES: s->src = &n->P; break;
    case SNS_PGAGE: node->in1 = &n->Pgage; break;
    case SNS_OCCUPANCY:
        if (terminal) invalidMeasure(fms, node);
        node->in1 = occupancyOf(fms, n);
        break;
    default: invalidMeasure(fms, node);
    }
}

static void linkMeasure(ControlsState* fms, CtrlNode* node, SensorData* s, AirLink* l)
{
    // Flow keeps the link itself rather than a value address; pressure reads the link's pressure
    // drop dP. Any other measure on a link is fatal.
    if (s->measure == SNS_FLOW)
        s->flow = l;
    else if (s->measure == SNS_PRES)
        s->src = &l->dP;
    else
        invalidMeasure(fms, node);
}

void ctrl_inputs_sensor(ControlsState* fms, CtrlNode* node)
{
    SensorData* s = static_cast<SensorData*>(node->data);
    // nctm is outside the species range, so it marks "no species" until a mass-fraction measure
    // looks one up.
    s->species = (short)fms->nctm;
    switch (s->sensorType) {
    case SNS_ZONE:
    case SNS_JCT: {
        AirNode* n = s->sensorType == SNS_ZONE ? zoneNode(fms, s->index) : junctionNode(fms, s->index);
        if (!n) errorf(fms, FATAL, __FILE__, __LINE__, " Invalid node, control %d", node->nr);
        nodeMeasure(fms, node, s, n, false);
        break;
    }
    case SNS_PATH:
    case SNS_DUCT: {
        // Paths and ducts are numbered separately, so the upper bound depends on the kind; an
        // index outside 1..hi is not searched.
        int hi = s->sensorType == SNS_PATH ? fms->npath : fms->ndct;
        AirLink* l = s->index >= 1 && s->index <= hi
                         ? linkOf(fms, s->sensorType == SNS_PATH ? LINK_PATH : LINK_DUCT, s->index)
                         : nullptr;
        if (!l) errorf(fms, FATAL, __FILE__, __LINE__, " Invalid path, control %d", node->nr);
        linkMeasure(fms, node, s, l);
        break;
    }
    case SNS_OCCUPANT:
        if (s->index < 1 || s->index > fms->nExposures)
            errorf(fms, FATAL, __FILE__, __LINE__, " Invalid node, control %d", node->nr);
        // An occupant sensor only senses a mass fraction, read as the occupant's exposure to the
        // named species.
        if (s->measure != SNS_MF) invalidMeasure(fms, node);
        node->in1 = exposureOf(fms, s->index, speciesOf(fms, s));
        break;
    case SNS_TERM: {
        // A junction without a terminal has no terminal flow to sense.
        AirNode* n = junctionNode(fms, s->index);
        // The terminal link carries the same number as its junction; with no junction of that
        // number, the link search is skipped.
        AirLink* l = n ? linkOf(fms, LINK_TERM, s->index) : nullptr;
        if (!l) errorf(fms, FATAL, __FILE__, __LINE__, " Invalid node, control %d", node->nr);
        // Flow and pressure come from the terminal link. Other measures come from the junction
        // node, with terminal set so that occupancy is refused.
        if (s->measure == SNS_FLOW || s->measure == SNS_PRES)
            linkMeasure(fms, node, s, l);
        else
            nodeMeasure(fms, node, s, n, true);
        break;
    }
    default:
        errorf(fms, FATAL, __FILE__, __LINE__, " Invalid sensor type, control %d", node->nr);
    }
}

void ctrl_inputs_schedule(ControlsState*, CtrlNode* node)
{
    SchData* s = static_cast<SchData*>(node->data);
    // A schedule node without a record or without a week schedule reads 0.
    node->in1 = s && s->week ? &s->week->value : &kZeroF;
}

void ctrl_inputs_constant(ControlsState*, CtrlNode* node)
{
    // The constant is copied into the output once, here; set_sig does nothing, so the output holds
    // that value.
    node->out = static_cast<ConstData*>(node->data)->value;
}

// Value-file nodes are connected by their files; a super node has no inputs.
void ctrl_inputs_none(ControlsState*, CtrlNode*) {}

void ctrl_inputs_in1(ControlsState* fms, CtrlNode* node)
{
    node->in1 = inputOf(fms, node, node->in1Nr);
}

void ctrl_inputs_in1_in2(ControlsState* fms, CtrlNode* node)
{
    node->in1 = inputOf(fms, node, node->in1Nr);
    node->in2 = inputOf(fms, node, node->in2Nr);
}

void ctrl_inputs_list(ControlsState* fms, CtrlNode* node)
{
    ListData* l = static_cast<ListData*>(node->data);
    // Each listed number becomes a pointer to that node's output, in list order.
    for (int i = 0; i < l->n; i++) l->vals[i] = inputOf(fms, node, l->nodeNrs[i]);
    l->nodeNrs = nullptr;  // pool memory, released with the records
}

static void node_link(ControlsState* fms, CtrlNode* node)
{
    // Codes outside 0..CT_NTYPES-1, and kinds without a tie function, are fatal.
    const CtrlKind* kind = node->type >= 0 && node->type < CT_NTYPES ? &ctrl_kinds[node->type] : nullptr;
    if (!kind || !kind->inputs) {
        errorf(fms, FATAL, __FILE__, __LINE__, "Invalid control type: %d", node->type);
        return;
    }
    kind->inputs(fms, node);
}

// The chain in increasing sequence number, from ctrlSeq.
static void ctrl_sequence(ControlsState* fms)
{
    int n = fms->nctrl;
    CtrlNode** bySeq = alc_vt<CtrlNode*>(fms, 1, n, "ctrltmp");
    // Slots are indexed by sequence number. Example: with n = 3 and sequence numbers 2, 3, 1 for
    // nodes 1, 2, 3, slots 1, 2, 3 hold nodes 3, 1, 2, and the chain runs 3 -> 1 -> 2.
    for (int i = 1; i <= n; i++) {
        CtrlNode* node = fms->CtLst[i];
        int k = node->seqNr;
        if (k < 1 || k > n) errorf(fms, FATAL, __FILE__, __LINE__, "Control node %d has invalid sequence number", i);
        if (bySeq[k]) errorf(fms, FATAL, __FILE__, __LINE__, "Control node %d sequenced twice", i);
        bySeq[k] = node;
    }
    // Sequence numbers are distinct and within 1..n, so every slot is taken.
    for (int k = 1; k < n; k++) bySeq[k]->next = bySeq[k + 1];
    // The last slot ends the chain; with n = 1 the loop above does nothing and only this line and
    // the next run.
    bySeq[n]->next = nullptr;
    fms->ctrl.ctrlSeq = bySeq[1];
    // Only the chain is kept; the scratch array is freed.
    fre_vt(fms, bySeq, 1, n);
}

void ctrl_link(ControlsState* fms)
{
    // Cleared first, so a run without controls has an empty chain.
    fms->ctrl.ctrlSeq = nullptr;
    if (fms->nctrl <= 0 || !fms->CtLst) return;
    for (int i = 1; i <= fms->nctrl; i++) node_link(fms, fms->CtLst[i]);
    ctrl_sequence(fms);

    // nlogCtrl was counted by log_read while the records were read, so the array is sized before
    // the logged nodes are collected.
    fms->ctrl.ctrlLogs = fms->ctrl.nlogCtrl > 0 ? pool_arrayt<CtrlNode*>(fms, &fms->msBlock, fms->ctrl.nlogCtrl, "CtrlLogs") : nullptr;
    int k = 0;
    // Logged nodes are taken in node-number order, which is the column order of the control log.
    // The k bound keeps the fill within the array.
    for (int i = 1; i <= fms->nctrl && k < fms->ctrl.nlogCtrl; i++)
        if (ctrl_is(fms->CtLst[i], CTRL_LOGGED)) fms->ctrl.ctrlLogs[k++] = fms->CtLst[i];
}
