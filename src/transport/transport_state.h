// The transport's part of the run record: species, sources and sinks, filters, the
// mass-fraction systems, the short-time-step method, and the loop's clock and counters.
#ifndef FLOWMIR_TRANSPORT_TRANSPORT_STATE_H
#define FLOWMIR_TRANSPORT_TRANSPORT_STATE_H

#include <cstdint>
#include <cstdio>

#include "controls/controls_state.h"

struct AirLink;
struct CseSink;
struct MfSystem;

struct TransportState : ControlsState {
    int quiet;
    // Progress drawn on a terminal (engine/progress.cpp): one line rewritten in place.
    struct ConsoleProgress {
        int onTerminal;       // standard error is a terminal and the run shows progress
        int startDay;         // simulated start of the loop being drawn
        int startTime;
        double wallStart;     // s of the monotonic clock when the loop started
        double wallLastDraw;
    } progress;
    char (*speciesNames)[32]; // [0..nspeciesNames-1] every species defined, simulated or not (msBlock)
    int advance;
    int endDate, endTime;
    int dayCount, stepCount;
    int interrupt;
    int solveNontrace, solveTrace;
    int steadyOnly;  // no transient loop runs
    double* Rs;          // [0..nctm-1] gas constants, J/(kg K)
    double* CpS;         // [0..nctm-1] specific heats, J/(kg K)
    float* penf1;        // [0..nctm-1] all ones: the penetration of an unfiltered path
    int ncss;            // instances: as read, then the regular ones after set-up
    int nbls, ndvr;      // boundary-layer sinks and deposition surfaces after set-up
    CseSink* bls[2];
    CseSink* dvr[2];
    CseSink* blsInactive;   // sinks no solver visits
    CseSink* dvrInactive;
    AirLink** Fpath;         // [1..nFpath] links with a filter, built by the loading bookkeeping
    int nFpath;
    MfSystem* mfn;           // the non-trace (or combined) mass-fraction system, or none
    MfSystem* mft;           // the trace-species system, or none
    int mfConcsChanged;      // node mass fractions were replaced from outside the solution
    int nSolveMfn, nSolveMft;
    int nSolveSTS, stsRan;
    float stsMinDt;    // smallest stable short-time-step step found, s
    int maxCells;      // cells of the largest duct or one-dimensional zone, + 3
    int nSaBcg, nSaBcgIt, nSaSor, nSaSorIt;
    int nCDZsim, nDuctLag, nDuctEul;

    // --- short-time-step transport (transport/sts.h) and its results files (results/sts_files.h) ---
    struct StsRun* sts;                // the method's records, or none
    struct CplState* cpl;   // the CFD zone's coupling (cfd/cpl.h), or none
    int (*cplConcentrations)(TransportState* fms, MfSystem* sys, int apply);
};

#endif
