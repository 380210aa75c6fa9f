// The blocks of a restart record, walked once for both ways.
#include "results/restart_blocks.h"

#include <initializer_list>

#include "airflow/pressures.h"
#include "controls/ctrl.h"
#include "network/airnet.h"
#include "support/error.h"
#include "transport/cse.h"
#include "transport/filter.h"

// --- the lists the blocks walk ---------------------------------------------------------------

// Source lists in the record's order: non-trace, then trace (or every species when the solver
// keeps one list).
static void sourceLists(ResultsState* fms, CseInstance* lists[2])
{
    lists[0] = fms->css[1];
    lists[1] = fms->css[0];
}

// Sink lists in the fixed order of the statistics report: non-trace, trace, inactive.
static void sinkLists(ResultsState* fms, int block, CseSink* lists[3])
{
    if (block == RST_BLS) {
        lists[0] = fms->bls[1];
        lists[1] = fms->bls[0];
        lists[2] = fms->blsInactive;
    } else {
        lists[0] = fms->dvr[1];
        lists[1] = fms->dvr[0];
        lists[2] = fms->dvrInactive;
    }
}

// The loading record of a link's filter, or none.
static FilterData* linkFilter(const AirLink* l)
{
    return l->filter ? static_cast<const Filter*>(l->filter)->top : nullptr;
}

// Values a source instance keeps in the record, as its kind states them. Sinks with a record of
// their own are never in the source lists.
static int sourceValues(ResultsState* fms, const CseInstance* c)
{
    const CseKind& kind = cse_kind(c->element);
    if (kind.flags & CSE_SINK_BLS)
        error(fms, FATAL, __FILE__, __LINE__, "BLS element should not be in this list; call Orvo", "");
    if (kind.flags & CSE_SINK_DVR)
        error(fms, FATAL, __FILE__, __LINE__, "DVR element should not be in this list; call Orvo", "");
    return kind.restart.count;
}

// Values a control node keeps: its output, then what its kind states.
static const CtrlRestart& controlExtra(const CtrlNode* node)
{
    return ctrl_kinds[node->type].restart;
}

static int controlValues(const CtrlNode* node)
{
    return 1 + controlExtra(node).count;
}

// --- counts ----------------------------------------------------------------------------------

void rst_countBlocks(ResultsState* fms)
{
    ResultsState::RestartOut& r = fms->restart;
    int nodes = 0, links = 0, filtered = 0;
    for (const AirNode* n = fms->nodeList; n; n = n->next)
        nodes++;
    for (const AirLink* l = fms->linkList; l; l = l->next) {
        links++;
        if (linkFilter(l)) filtered++;
    }
    r.nNodeVals = 4 * nodes;
    r.nLinkVals = 3 * links;
    r.nMfVals = fms->nctm * nodes;
    // Per link that has a filter: a filter on several links is written with each of them.
    r.nFltVals = fms->nctm * filtered;
    int css = 0;
    CseInstance* sources[2];
    sourceLists(fms, sources);
    for (const CseInstance* head : sources)
        for (const CseInstance* c = head; c; c = c->next)
            css += sourceValues(fms, c);
    r.nCssVals = css;
    for (int block : {RST_BLS, RST_DVR}) {
        CseSink* sinks[3];
        sinkLists(fms, block, sinks);
        int k = 0;
        for (const CseSink* head : sinks)
            for (const CseSink* s = head; s; s = s->next)
                k++;
        (block == RST_BLS ? r.nBlsVals : r.nDvrVals) = k;
    }
    int ctrl = 0;
    for (const CtrlNode* c = fms->ctrl.ctrlSeq; c; c = c->next)
        ctrl += controlValues(c);
    r.nCtrlVals = ctrl;
}

int rst_blockCount(const ResultsState* fms, int block)
{
    const ResultsState::RestartOut& r = fms->restart;
    switch (block) {
    case RST_NODES:
        return r.nNodeVals;
    case RST_LINKS:
        return r.nLinkVals;
    case RST_MF:
        return r.nMfVals;
    case RST_FLT:
        return r.nFltVals;
    case RST_CSS:
        return r.nCssVals;
    case RST_BLS:
        return r.nBlsVals;
    case RST_DVR:
        return r.nDvrVals;
    case RST_CTRL:
        return r.nCtrlVals;
    default:
        return 0;
    }
}

const char* rst_blockSuffix(int block)
{
    if (block == RST_BLS) return ", BLS";
    if (block == RST_DVR) return ", DVR";
    return "";
}

// --- the walk both ways ----------------------------------------------------------------------

// The loaded loadings of a filter. A simple filter's relative loading grows with the mass it
// took up since the start, as the bookkeeping would have grown it; a super filter's stages
// are not in the record and keep their own loadings.
static void loadFilter(ResultsState* fms, FilterData* fd, const double* loads)
{
    double added = 0.0;
    for (int j = 0; j < fms->nctm; j++) {
        added += loads[j] - fd->loads[j];
        fd->loads[j] = loads[j];
    }
    if (!fd->nextSub && fd->element) fd->relLoad += added * fd->element->rmass;
}

// One value of the record: copied from its field into the record or, with load, back.
template <class T> static void value(T& field, double*& v, bool load)
{
    if (load)
        field = static_cast<T>(*v);
    else
        *v = field;
    v++;
}

// One walk over a block, so that writing and reading cannot disagree on the order: it copies
// the block's values into buf or, with load, puts buf back into the network (buf is then only
// read).
static void walkBlock(ResultsState* fms, int block, double* buf, bool load)
{
    double* v = buf;
    switch (block) {
    case RST_NODES:
        for (AirNode* n = fms->nodeList; n; n = n->next) {
            value(n->T, v, load);
            value(n->P, v, load);
            value(n->R, v, load);
            value(n->M, v, load);
        }
        // Densities and viscosities follow the loaded state; the link block that comes next
        // replaces the pressure differences this also forms with the snapshot's own.
        if (load) calc_sP(fms);
        break;
    case RST_LINKS:
        for (AirLink* l = fms->linkList; l; l = l->next) {
            value(l->Flow[0], v, load);
            value(l->Flow[1], v, load);
            value(l->dP, v, load);
            if (load) l->Ftot = (float)(l->Flow[0] + l->Flow[1]);
        }
        break;
    case RST_MF:
        for (AirNode* n = fms->nodeList; n; n = n->next)
            for (int j = 0; j < fms->nctm; j++)
                value(n->Mf[j], v, load);
        break;
    case RST_FLT:
        for (AirLink* l = fms->linkList; l; l = l->next) {
            FilterData* fd = linkFilter(l);
            if (!fd) continue;
            if (load)
                loadFilter(fms, fd, v);
            else
                for (int j = 0; j < fms->nctm; j++)
                    v[j] = fd->loads[j];
            v += fms->nctm;
        }
        break;
    case RST_CSS: {
        CseInstance* sources[2];
        sourceLists(fms, sources);
        for (CseInstance* head : sources)
            for (CseInstance* c = head; c; c = c->next) {
                int k = sourceValues(fms, c);
                if (k == 0) continue;
                const CseRestart& kind = cse_kind(c->element).restart;
                if (load)
                    kind.load(c, v);
                else
                    kind.save(c, v);
                v += k;
            }
        break;
    }
    case RST_BLS:
    case RST_DVR: {
        CseSink* sinks[3];
        sinkLists(fms, block, sinks);
        for (CseSink* head : sinks)
            for (CseSink* s = head; s; s = s->next)
                value(s->Cs, v, load);
        break;
    }
    case RST_CTRL:
        for (CtrlNode* c = fms->ctrl.ctrlSeq; c; c = c->next) {
            value(c->out, v, load);
            const CtrlRestart& extra = controlExtra(c);
            if (extra.count == 0) continue;
            if (load)
                extra.load(fms, c, v);
            else
                extra.save(c, v);
            v += extra.count;
        }
        break;
    default:
        break;
    }
}

void rst_gather(ResultsState* fms, int block, double* buf)
{
    walkBlock(fms, block, buf, false);
}

void rst_scatter(ResultsState* fms, int block, const double* buf)
{
    walkBlock(fms, block, const_cast<double*>(buf), true);
}
