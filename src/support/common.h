// The common part of the state record: all that the runtime support reads and writes of a run
// (the log, the error handler and count, the memory balance, the text reader and the places of
// its reports) and the two hooks through which it reaches the engine above it: ending the run on
// a FATAL and stopping it on a termination signal. The state record (engine/state.h) is built on
// this part, so support/ never sees the rest of it.
#ifndef FLOWMIR_SUPPORT_COMMON_H
#define FLOWMIR_SUPPORT_COMMON_H

#include <csignal>
#include <cstdint>
#include <cstdio>
#include <new>
#include <type_traits>

struct FlowmirState;
struct NxtTrack;

typedef int (*ErrorFcn)(FlowmirState* fms, const char* word, const char* msg, int* errorCount);
typedef int (*LogFcn)(FILE* stream, const char* format, ...);
typedef void (*FinishFcn)(FlowmirState* fms, int status);
typedef void (*StopFcn)(FlowmirState* fms);

enum { LAST_ERROR_SIZE = 4112 };

struct CommonState {
    FILE* logFile;
    ErrorFcn errorFcn;
    LogFcn logFcn;
    FinishFcn finishFcn;  // ends the run on a FATAL and never returns (the engine's finish)
    int32_t errorCount;
    char dirChar;
    uint64_t bytesAllocated;
    uint64_t bytesFreed;
    FILE* _UNXT;
    int32_t echo;
    char lastError[LAST_ERROR_SIZE];

    // A termination signal arrived: stop at the next safe point. Waiting for a key is one, where
    // stopFcn (the engine's signals_check, set with the handlers) ends the run.
    volatile sig_atomic_t stopSignal;
    StopFcn stopFcn;
    int consoleLineOpen;            // a line on standard error (the progress line) lacks its newline
    struct NxtTrack* nxtTrack;      // reader position tracking, only while the check reads the project
    char projectPath[260];          // the project as given, named in the hint to check it
    // Where a report arose (support/place.h): the paths of the input files opened, a place a
    // reader gives for its next report, and the place of the report being made.
    struct InputName {
        FILE* file;
        char path[520];
    } inputNames[8];
    int inputNameNext;
    struct ReportPlace {
        char file[520];  // empty: the current input's
        int line, field; // line 0: the reader's own position
        char word[64];
        char hint[512];  // said after the place ("did you mean ...")
    } placeNext, placeNow;
};

// The state record's common part. The record derives, through the parts of the folders above
// support/ (engine/state.h), from CommonState alone and first, each part from one part, without
// virtual functions, so every part begins at the record's address (tests/support/test_common.cpp
// holds this): support/ takes the common part of any of them without seeing the record, and
// gives its hooks, which take the whole record, the same address back.
inline CommonState* common(FlowmirState* fms)
{
    return std::launder(reinterpret_cast<CommonState*>(fms));
}
inline const CommonState* common(const FlowmirState* fms)
{
    return std::launder(reinterpret_cast<const CommonState*>(fms));
}
inline CommonState* common(CommonState* c) { return c; }
inline const CommonState* common(const CommonState* c) { return c; }
// The part of the record a hook of a lower folder works on: the hooks take the whole record, which
// that folder does not see.
template <class Part> inline Part* partOf(FlowmirState* fms)
{
    return std::launder(reinterpret_cast<Part*>(fms));
}
// The record the common part begins, for the hooks.
inline FlowmirState* record(CommonState* c) { return reinterpret_cast<FlowmirState*>(c); }

// A call up the layers (the known seams: the network's set-up calling each subsystem's, the
// project reader calling the section readers above it): a folder's part of the record is also
// every part above it, up to the whole record, at the same address. up(fms) becomes the part the
// called function takes; the caller sees that part through the called folder's header.
template <class Lower> struct UpCast {
    Lower* part;
    template <class Part>
        requires std::is_base_of_v<Lower, Part>
    operator Part*() const
    {
        return static_cast<Part*>(part);
    }
};
template <class Lower> inline UpCast<Lower> up(Lower* part)
{
    return {part};
}

#endif
