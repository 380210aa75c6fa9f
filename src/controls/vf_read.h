// Pieces the two control value files read alike: their opening and reading forward, where a fault
// lies, the period, the column count and names, and record values that must be numbers within
// single precision.
#ifndef FLOWMIR_CONTROLS_VF_READ_H
#define FLOWMIR_CONTROLS_VF_READ_H

#include <cstddef>
#include <string>
#include <vector>

#include "boundary/bracket.h"
#include "controls/controls_state.h"

enum { VF_NAME_LEN = 16, VF_WORD_LEN = 4096, VF_PLACE_LEN = 600, VF_RECORD_LEN = 48 };

// " (line 7 of CVF file a.cvf)": the line of byte `offset` of the current input (-1: where the
// reader stands), or " (CVF file a.cvf)" once the input is gone.
const char* vf_place(ControlsState* fms, const char* word, const char* path, long offset, char* out);

// A kind of value file: its word in messages ("CVF"), the first word of its header and the
// message when the project names no file of the kind.
struct VfKind {
    const char* word;
    const char* title;
    const char* required;
};

// The head of a value file, read by vf_open: the stream to give back to releaseInput_bracket,
// the period's faults and the column count.
struct VfHead {
    FILE* saved;
    int faults;
    int count;
};

// Opens the file at path from its top (a stream left open by an earlier opening is closed): a
// missing path is FATAL, then the header and description are read, the period checked against
// startDay..endDay (faults at `severity`) and the column count read. The reader then lends
// the stream; the caller reads the columns and gives it back.
VfHead vf_open(ControlsState* fms, const VfKind& kind, const char* path, FILE** file, int startDay, int endDay,
               int severity);

// Brings the file's bracket to (day, time), its stream lent to the reader for the reading
// (advance_bracket, take and taken as there); once the file has ended early, only the seconds to
// the later record, its values held.
int vf_advance(ControlsState* fms, FILE** file, Bracket* b, const char* word, int day, int time, int advancePastNow,
               BracketTakeFcn take, int* taken);

// "1/2 06:00:00": the record the bracket has just accepted.
const char* vf_recordText(ControlsState* fms, const Bracket* b, char* out, size_t length);

// Start and end dates of the file; FATAL when they are missing.
void vf_readPeriod(ControlsState* fms, const char* word, const char* path, int* first, int* last);

// The period must hold every day from startDay to endDay (across the year's end: up to 365 and
// from day 1). Faults are reported with `severity`; returns the number reported.
int vf_checkPeriod(ControlsState* fms, const char* word, int first, int last, int startDay, int endDay,
                   int severity);

// The number of columns, on a new line; 0 is allowed, a negative count or one the rest of the
// file cannot hold names for is FATAL.
int vf_readCount(ControlsState* fms, const char* word, const char* path);

// Column k (0-based) of n, its name the first word of a new line: at most 15 characters.
void vf_readName(ControlsState* fms, const char* word, const char* path, int k, int n, char name[VF_NAME_LEN]);

// A value the record (text `record`, starting at byte recordAt) holds in the word `text`, `what`
// naming it ("column 2"). Not a number: ERROR, then FATAL "Error encountered while reading
// <word> file"; not finite or beyond single precision: FATAL.
float vf_number(ControlsState* fms, const char* word, const char* path, const char* record, const char* what,
                const char* text, long recordAt);

// Byte offset where the reader stands, -1 when the input is gone.
long vf_offset(ControlsState* fms);

// Where each column of a value file is named and whether anything reads it, and every name the
// project asks of the file: a column nothing reads is a slip (a column "troom" for the key
// "Troom" leaves both unread), reported at its line once the control nodes are connected.
struct VfColumnUse {
    std::vector<int> line;           // [k] the line of the file naming column k (its first word)
    std::vector<char> read;          // [k] some control node or component reads column k
    std::vector<std::string> asked;  // the names asked of the file, found or not
};

// The record of a file of n columns, made with its column arrays; released with its names.
VfColumnUse* vf_use_make(int n);
void vf_use_free(VfColumnUse** use);

// The column names are dropped once the control nodes are connected.
void cvf_free_names(ControlsState* fms);
void dvf_free_names(ControlsState* fms);

#endif
