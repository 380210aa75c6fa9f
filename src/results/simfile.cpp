// The ".sim" results file. Records carry no tags: a reader finds them by their order and by the
// sizes that follow from the header, so every record of a run has the same layout.
#include "results/simfile.h"

#include <unistd.h>

#include <bit>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstring>

#include "network/airnet.h"
#include "results/resfile.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"
#include "support/paths.h"
#include "support/platform.h"
#include "support/timeconv.h"
#include "transport/species.h"

// Values are copied into the file in memory order.
static_assert(std::endian::native == std::endian::little, "the results file is little-endian");

// Copies the value's two bytes in memory order, which the static_assert above fixes as
// little-endian, and returns the position just past them, so calls chain across a block: putI16
// then putI32 advance p by 2 and then 4.
static unsigned char* putI16(unsigned char* p, int16_t v)
{
    memcpy(p, &v, 2);
    return p + 2;
}
static unsigned char* putI32(unsigned char* p, int32_t v)
{
    memcpy(p, &v, 4);
    return p + 4;
}
static unsigned char* putF32(unsigned char* p, float v)
{
    memcpy(p, &v, 4);
    return p + 4;
}

// Writes one block; a short write is reported and writing goes on with the next block.
static bool simPut(ResultsState* fms, const void* data, size_t size)
{
    // An empty block counts as written and never touches the stream.
    if (size == 0) return true;
    // A short write reports an ERROR, marks the results file failed and returns false; writing
    // goes on, so later blocks still land at their usual offsets.
    if (fwrite(data, 1, size, fms->simout.usim) == size) return true;
    error(fms, ERROR, __FILE__, __LINE__, "fwrite failed", "");
    resfile_failed(fms->simout.res);
    return false;
}

static bool simPutInts(ResultsState* fms, const int32_t* v, int n)
{
    unsigned char b[4];
    bool ok = true;
    for (int i = 0; i < n; i++) {
        putI32(b, v[i]);
        // simPut comes first so that after a failure the remaining values are still written and
        // the block keeps its size; only the result is combined.
        ok = simPut(fms, b, 4) && ok;
    }
    return ok;
}

// Records reach the disk as a whole, so a reader sees complete records during a run and a full
// disk is noticed at the record that did not fit.
static void simEndRecord(ResultsState* fms, bool ok)
{
    // The flush pushes the whole record out. Its failure is reported only when every write of the
    // record succeeded, so one lost record gives one message.
    if (fflush(fms->simout.usim) != 0 && ok) {
        error(fms, ERROR, __FILE__, __LINE__, "fwrite failed", "");
        resfile_failed(fms->simout.res);
    }
}

static int simOffset(ResultsState* fms)
{
    // The position is used only for the trace's offset columns.
    return (int)ftell(fms->simout.usim);
}

static bool simTrace(ResultsState* fms)
{
    // Tracing is on only when listLevel is exactly 2.
    return fms->listLevel == 2;
}

// Column label of species j in the trace.
static const char* ctmName(ResultsState* fms, int j)
{
    // Gives an empty label when there is no species table or j is out of range.
    return fms->ctm && j >= 0 && j < fms->nctm ? fms->ctm[j].name : "";
}

// Mass fractions of a node (none when the node has no array) as single precision in ambC.
static const float* nodeFractions(ResultsState* fms, const AirNode* n)
{
    // Fills the single shared ambC buffer, so the returned pointer is valid only until the next
    // call here or to dayMaxFractions. A null node, or one without an Mf array, gives nctm zeros.
    // ambC must already be allocated, which set_usim_open does when nctm > 0.
    float* c = fms->simout.ambC;
    for (int j = 0; j < fms->nctm; j++) c[j] = n && n->Mf ? (float)n->Mf[j] : 0.0f;
    return c;
}

// The daily maxima of node row i, or its current fractions when no table is kept.
static const float* dayMaxFractions(ResultsState* fms, const AirNode* n, int i)
{
    // Without an Mfmax table the day's maxima fall back to the node's current fractions. Otherwise
    // row i is copied into the same ambC buffer.
    if (!fms->Mfmax) return nodeFractions(fms, n);
    float* c = fms->simout.ambC;
    for (int j = 0; j < fms->nctm; j++) c[j] = fms->Mfmax[i][j];
    return c;
}

static bool putFractions(ResultsState* fms, const float* c)
{
    unsigned char b[4];
    bool ok = true;
    // Each species is written as one 4-byte float, so the block is 4 * nctm bytes. Example: 3
    // species give 12 bytes.
    for (int j = 0; j < fms->nctm; j++) {
        putF32(b, c[j]);
        ok = simPut(fms, b, 4) && ok;
    }
    return ok;
}

static void traceFractionHead(ResultsState* fms)
{
    LOG(fms, " zone  offset");
    for (int j = 0; j < fms->nctm; j++) LOG(fms, " %11s", ctmName(fms, j));
    LOG(fms, "\n");
}

static void traceFractions(ResultsState* fms, int nr, int offset, const float* c)
{
    LOG(fms, " %4d %7d", nr, offset);
    for (int j = 0; j < fms->nctm; j++) LOG(fms, " %11.4e", c[j]);
    LOG(fms, "\n");
}

// The node walk of a record: every node but the ambient, checking the numbering on the way.
static bool recordNode(ResultsState* fms, const AirNode* n, int position)
{
    // The ambient is left out of the node rows. A node whose number differs from its list position
    // only reports an ERROR; it is still written.
    if (n == fms->ambt) return false;
    if (n->nr != position) error(fms, ERROR, __FILE__, __LINE__, "Node number", "");
    return true;
}

static bool anyResults(ResultsState* fms)
{
    // The record head and the ambient's fractions are written when any one of the three result
    // kinds is on.
    return fms->pfres || fms->zfres || fms->zcres;
}

static void writeHeader(ResultsState* fms)
{
    const ResultsState::SimOut& so = fms->simout;
    // The header's order is the file's layout: a reader finds every later size from these ints.
    // The three switches are stored as 0 or 1.
    int32_t h[SIM_HEADER_INTS] = {
        SIM_FILE_TYPE,    fms->nzone,         fms->npath,    fms->nctm,    fms->njct,    fms->ndct,
        fms->listStep,    fms->dayofy,        fms->stepStartTime,         fms->endDate, fms->endTime,
        fms->pfres != 0,  fms->zfres != 0,    fms->zcres != 0,            fms->nafnd,   so.nccnd,
        fms->nafpt,
    };
    bool trace = simTrace(fms);
    if (trace) {
        LOG(fms, "SIM: nnode %d, npath %d, ncont %d, step %d\n", h[1], h[2], h[3], h[6]);
        LOG(fms, "     date0 %d, time0 %d, date1 %d, time1 %d\n", h[7], h[8], h[9], h[10]);
        LOG(fms, "     pfres %d, zfres %d, zcres %d\n", h[11], h[12], h[13]);
        LOG(fms, "     nafnd %d, nccnd %d, nafpt %d\n", h[14], h[15], h[16]);
    }
    bool ok = simPutInts(fms, h, SIM_HEADER_INTS);
    if (trace) LOG(fms, "offset: %d\n", simOffset(fms));

    // Node types and numbers, repeated for the concentration nodes, then the paths'.
    int passes = so.nccnd ? 2 : 1;
    // With concentration nodes, the node types and numbers are written a second time for them.
    // These node loops include the ambient, unlike the records' rows.
    for (int pass = 0; pass < passes; pass++) {
        for (const AirNode* n = fms->nodeList; n; n = n->next) {
            if (trace && pass == 0) LOG(fms, "AF node: %d %u %u\n", n->nr, (unsigned)n->styp, (unsigned)n->s_nr);
            ok = simPutInts(fms, &n->styp, 1) && ok;
        }
        for (const AirNode* n = fms->nodeList; n; n = n->next) ok = simPutInts(fms, &n->s_nr, 1) && ok;
    }
    // All path types come first, then all path numbers, matching the node block's layout.
    for (const AirLink* l = fms->linkList; l; l = l->next) {
        if (trace)
            LOG(fms, "AF path: %d %u %u  nd %u %u\n", l->nr, (unsigned)l->styp, (unsigned)l->s_nr,
                (unsigned)(l->nodeM ? l->nodeM->nr : 0), (unsigned)(l->nodeN ? l->nodeN->nr : 0));
        ok = simPutInts(fms, &l->styp, 1) && ok;
    }
    for (const AirLink* l = fms->linkList; l; l = l->next) ok = simPutInts(fms, &l->s_nr, 1) && ok;
    // The header is flushed as one record like any other.
    simEndRecord(fms, ok);
    if (trace) LOG(fms, "offset: %d\n", simOffset(fms));
}

void set_usim_open(ResultsState* fms)
{
    ResultsState::SimOut& so = fms->simout;
    char path[260];
    // The name is the project's drive, directory and name with ".sim".
    pathmerge(fms, path, sizeof path, fms->_pdrive, fms->_pdir, fms->_prjname, ".sim");
    // A file that is already open is started again rather than opened a second time, and the
    // header is written afresh below.
    if (so.usim) {  // a second open starts the file again
        resfile_restart(fms, so.usim);
    } else {
        so.res = resfile_open(fms, path);
        so.usim = so.res ? so.res->fp : nullptr;
    }
    // It is FATAL when neither branch leaves an open stream.
    if (!so.usim) error(fms, FATAL, __FILE__, __LINE__, "Could not open SIM file; is it already open?", "");
    // The fraction buffer is allocated once, over indexes 0..nctm-1.
    if (!so.ambC && fms->nctm > 0) so.ambC = alc_vt<float>(fms, 0, fms->nctm - 1, "ambC");
    // Concentration nodes are the nafnd airflow nodes when zcres is on, otherwise none; the header
    // and its second pass depend on this.
    so.nccnd = fms->zcres ? fms->nafnd : 0;
    writeHeader(fms);
}

// Index of the last nonzero histogram entry, scanning down to entry 1; 0 when there is none.
static int lastJfacBin(ResultsState* fms)
{
    // Without a histogram the trailer carries just entry 0, written as zero.
    if (!fms->JfacBins) return 0;
    // Entry 0 is never tested, so 0 means either no nonzero entry above it or no entries at all.
    // Example: bins {5,0,3,0} with nJfacBins 4 give 2.
    for (int k = fms->nJfacBins - 1; k >= 1; k--)
        if (fms->JfacBins[k]) return k;
    return 0;
}

static bool writeTrailer(ResultsState* fms)
{
    int n = lastJfacBin(fms);
    // The trailer's first int tells a reader how many histogram entries follow, less one. The two
    // trailing ints are always zero.
    int32_t t[SIM_TRAILER_INTS] = {
        n,           fms->stepCount, fms->stepIters, fms->nSolveSTS, fms->nSolveAf, fms->nFillAf,
        fms->nLufSkyS, fms->nSaPcg,  fms->nSaPcgIt,  fms->nSolveMft, fms->nSolveMfn, fms->nLufSkyN,
        fms->nSaBcg, fms->nSaBcgIt,  0,              0,
    };
    if (simTrace(fms))
        LOG(fms, "performance at %7d - %d %d %d %d %d\n", simOffset(fms), n, fms->stepCount, fms->stepIters,
            fms->nSolveSTS, fms->nSolveAf);
    bool ok = simPutInts(fms, t, SIM_TRAILER_INTS);
    // Writes entries 0..n, which is n+1 values. With the example above that is 5, 0 and 3.
    for (int k = 0; k <= n; k++) {
        int32_t v = fms->JfacBins && k < fms->nJfacBins ? fms->JfacBins[k] : 0;
        ok = simPutInts(fms, &v, 1) && ok;
    }
    return ok;
}

void set_usim_close(ResultsState* fms, int remove)
{
    ResultsState::SimOut& so = fms->simout;
    // The trailer and the final flush happen only when the file is kept.
    if (so.usim && !remove) {
        bool ok = writeTrailer(fms);
        // Buffered bytes that do not reach the disk are lost results as well.
        if (fflush(so.usim) != 0 && ok) {
            error(fms, ERROR, __FILE__, __LINE__, "fwrite failed", "");
            resfile_failed(so.res);
        }
    }
    // The file itself stays open under its temporary name until the run commits or abandons
    // its results files; a removal drops only this run's copy.
    if (so.usim && remove) resfile_remove_on_commit(fms, so.res->path);
    // Only this record's references are dropped here; a later set_usim_open opens through
    // resfile_open again.
    so.usim = nullptr;
    so.res = nullptr;
    // The buffer is released with the same bounds it was allocated with.
    if (so.ambC) fre_vt(fms, so.ambC, 0, fms->nctm - 1);
}

void set_usim_stale(ResultsState* fms)
{
    char path[260];
    pathmerge(fms, path, sizeof path, fms->_pdrive, fms->_pdir, fms->_prjname, ".sim");
    // Marks the run's ".sim" name for deletion at commit without opening any file.
    resfile_remove_on_commit(fms, path);
}

// Date, day type and time, then four values: the 24 bytes that open every record.
static bool putRecordHead(ResultsState* fms, int time, float a, float b, float c, float d)
{
    // 2 + 2 + 4 + 4*4 = 24 bytes. Day of year and day type are narrowed to 16 bits.
    unsigned char blk[24], *p = blk;
    p = putI16(p, (int16_t)fms->dayofy);
    p = putI16(p, (int16_t)fms->dayType);
    p = putI32(p, time);
    p = putF32(p, a);
    p = putF32(p, b);
    p = putF32(p, c);
    putF32(p, d);
    return simPut(fms, blk, sizeof blk);
}

static bool putRow(ResultsState* fms, int32_t nr, float a, float b, float c)
{
    // A row is a 4-byte number and three floats, 16 bytes.
    unsigned char blk[16], *p = blk;
    p = putI32(p, nr);
    p = putF32(p, a);
    p = putF32(p, b);
    putF32(p, c);
    return simPut(fms, blk, sizeof blk);
}

// A row whose last field is the integer 0 (day summaries).
static bool putRow0(ResultsState* fms, int32_t nr, float a, float b)
{
    // The same 16 bytes as putRow, so summary rows keep the step records' row size.
    unsigned char blk[16], *p = blk;
    p = putI32(p, nr);
    p = putF32(p, a);
    p = putF32(p, b);
    putI32(p, 0);
    return simPut(fms, blk, sizeof blk);
}

// The mass-fraction rows of the recorded nodes: their current fractions, or the day's maxima.
static bool putFractionRows(ResultsState* fms, bool trace, bool dayMaxima)
{
    // The trace column heading is printed once, before the first row.
    if (trace) traceFractionHead(fms);
    bool ok = true;
    unsigned char b[4];
    // i counts list positions, the ambient's included, so recordNode can check each number against
    // its position.
    int i = 1;
    for (const AirNode* n = fms->nodeList; n; n = n->next, i++) {
        if (!recordNode(fms, n, i)) continue;
        // The offset is taken before the row, so the trace points at the row's node number.
        int offset = trace ? simOffset(fms) : 0;
        putI32(b, n->nr);
        ok = simPut(fms, b, 4) && ok;
        const float* c = dayMaxima ? dayMaxFractions(fms, n, i) : nodeFractions(fms, n);
        ok = putFractions(fms, c) && ok;
        if (trace) traceFractions(fms, n->nr, offset, c);
    }
    return ok;
}

void writeSim_stepTime(ResultsState* fms, int time)
{
    // Nothing is written while the file is not open.
    if (!fms->simout.usim) return;
    bool trace = simTrace(fms);
    bool ok = true;
    char text[16];
    if (trace) {
        timestr(fms, time, text);
        LOG(fms, "writeSim_stepTime(): time %s\n", text);
    }
    // With none of the three kinds on, the record is empty and simEndRecord only flushes.
    if (anyResults(fms)) {
        int offset = trace ? simOffset(fms) : 0;
        // Ambient pressure is narrowed to float for the file.
        float Pb = (float)fms->Pambt;
        ok = putRecordHead(fms, time, fms->Tambt, Pb, fms->Wspd, fms->Wdir) && ok;
        const float* c = nodeFractions(fms, fms->ambt);
        ok = putFractions(fms, c) && ok;
        if (trace) {
            LOG(fms, " time  offset  dy dt   Ta       P      Ws    Wd");
            for (int j = 0; j < fms->nctm; j++) LOG(fms, " %11s", ctmName(fms, j));
            LOG(fms, "\n%5d %7d %3d %2d %7.3f %8.1f %5.2f %3.0f", time, offset, fms->dayofy, fms->dayType,
                fms->Tambt, Pb, fms->Wspd, fms->Wdir);
            for (int j = 0; j < fms->nctm; j++) LOG(fms, " %11.4e", c[j]);
            LOG(fms, "\n");
        }
    }
    // Every link gets a row here, the air-handling system paths included.
    if (fms->pfres) {
        if (trace) LOG(fms, " path  offset      dP           F0           F1\n");
        for (const AirLink* l = fms->linkList; l; l = l->next) {
            if (trace)
                LOG(fms, " %4d %7d %12.4e %12.4e %12.4e\n", l->nr, simOffset(fms), l->dP, l->Flow[0], l->Flow[1]);
            ok = putRow(fms, l->nr, (float)l->dP, (float)l->Flow[0], (float)l->Flow[1]) && ok;
        }
    }
    if (fms->zfres) {
        if (trace) LOG(fms, " zone  offset      T            P            D            M\n");
        int i = 1;
        for (const AirNode* n = fms->nodeList; n; n = n->next, i++) {
            if (!recordNode(fms, n, i)) continue;
            if (trace)
                LOG(fms, " %4d %7d %12.4e %12.4e %12.4e %12.4e\n", n->nr, simOffset(fms), resultsZoneT(fms, n), n->Pgage, n->rho,
                    n->M);
            // Each zone row holds temperature, gage pressure and density. Temperature comes from
            // resultsZoneT, which gives the CFD zone its volume-mean value. M appears only in the
            // trace.
            ok = putRow(fms, n->nr, (float)resultsZoneT(fms, n), n->Pgage, (float)n->rho) && ok;
        }
    }
    // Each fraction row is the node's number followed by nctm floats.
    if (fms->zcres) ok = putFractionRows(fms, trace, false) && ok;
    simEndRecord(fms, ok);
}

void writeSim_daySummary(ResultsState* fms)
{
    if (!fms->simout.usim) return;
    const ResultsState::SimOut& so = fms->simout;
    bool trace = simTrace(fms);
    bool ok = true;
    // The day summary is stamped with the step's end time.
    int time = fms->stepEndTime;
    char text[16];
    if (trace) {
        timestr(fms, time, text);
        LOG(fms, "writeSim_daySummary: time %s\n", text);
    }
    if (anyResults(fms)) {
        if (trace) {
            LOG(fms, " time  offset  dy dt   Tmax    Tmin   Wmax  Wmin -- summary\n");
            LOG(fms, "%5d %7d %3d %2d %7.3f %7.3f %5.2f %5.2f\n", time, simOffset(fms), fms->dayofy,
                fms->dayType, so.Tmax, so.Tmin, so.Wmax, so.Wmin);
        }
        ok = putRecordHead(fms, time, so.Tmax, so.Tmin, so.Wmax, so.Wmin) && ok;
        // The ambient's slot takes row nafnd of the day-maxima table, or the ambient's current
        // fractions when there is no table.
        ok = putFractions(fms, dayMaxFractions(fms, fms->ambt, fms->nafnd)) && ok;
    }
    if (fms->pfres) {
        if (trace) LOG(fms, " path  offset     dPmax        Fmax\n");
        for (const AirLink* l = fms->linkList; l; l = l->next) {
            if (trace) LOG(fms, " %4d %7d %12.4e %12.4e\n", l->nr, simOffset(fms), l->dPmax, l->Fmax);
            // Path rows carry the day's largest |dP| and flow magnitude.
            ok = putRow0(fms, l->nr, l->dPmax, l->Fmax) && ok;
        }
    }
    if (fms->zfres) {
        if (trace) LOG(fms, " zone  offset      Pgmax        Pgmin\n");
        int i = 1;
        for (const AirNode* n = fms->nodeList; n; n = n->next, i++) {
            if (!recordNode(fms, n, i)) continue;
            if (trace) LOG(fms, " %4d %7d %12.4e %12.4e\n", n->nr, simOffset(fms), n->Pgmax, n->Pgmin);
            ok = putRow0(fms, n->nr, n->Pgmax, n->Pgmin) && ok;
        }
    }
    if (fms->zcres) ok = putFractionRows(fms, trace, true) && ok;
    simEndRecord(fms, ok);
}

static float flowMagnitude(const AirLink* l)
{
    // Gives the larger magnitude of the two flow entries. Example: Flow {-0.3, 0.1} gives 0.3.
    return (float)fmax(fabs(l->Flow[0]), fabs(l->Flow[1]));
}

void writeSim_daySummary_init(ResultsState* fms)
{
    ResultsState::SimOut& so = fms->simout;
    // Each day's extremes start at the current values, so the first note compares against real
    // samples.
    so.Tmax = so.Tmin = fms->Tambt;
    so.Wmax = so.Wmin = fms->Wspd;
    for (AirLink* l = fms->linkList; l; l = l->next) {
        l->dPmax = (float)fabs(l->dP);
        l->Fmax = flowMagnitude(l);
    }
    // Every node is seeded, the ambient included, although only NF_VARP nodes are updated later.
    for (AirNode* n = fms->nodeList; n; n = n->next) n->Pgmax = n->Pgmin = n->Pgage;
    // Rows 1..nafnd are reset to 0 for every species; row 0 is left as it is.
    if (fms->Mfmax)
        for (int i = 1; i <= fms->nafnd; i++)
            for (int j = 0; j < fms->nctm; j++) fms->Mfmax[i][j] = 0.0f;
}

void writeSim_daySummary_note(ResultsState* fms)
{
    ResultsState::SimOut& so = fms->simout;
    // Because of the else-if, one sample can move at most one of the two extremes.
    if (fms->Tambt > so.Tmax)
        so.Tmax = fms->Tambt;
    else if (fms->Tambt < so.Tmin)
        so.Tmin = fms->Tambt;
    if (fms->Wspd > so.Wmax)
        so.Wmax = fms->Wspd;
    else if (fms->Wspd < so.Wmin)
        so.Wmin = fms->Wspd;
    // System paths carry the flows the air-handling model sets, not network results.
    forEachLink(fms, [](AirLink* l) {
        // Air-handling system paths keep the values seeded at the day's start.
        if (l->flags & (LF_AHR | LF_AHO | LF_AHX)) return;
        float dP = (float)fabs(l->dP), F = flowMagnitude(l);
        if (dP > l->dPmax) l->dPmax = dP;
        if (F > l->Fmax) l->Fmax = F;
    });
    forEachNode(fms, [](AirNode* n) {
        // Only nodes flagged NF_VARP track their gage-pressure range; every other node keeps its
        // seeded values.
        if (!(n->flags & NF_VARP)) return;
        if (n->Pgage > n->Pgmax)
            n->Pgmax = n->Pgage;
        else if (n->Pgage < n->Pgmin)
            n->Pgmin = n->Pgage;
    });
}
