// Where a report arose. A message from a reader is followed, in the log and on standard error,
// by a line such as `  at house.prj:66, field 3 ("plr_crak")`: the input file, its line and
// the word last read there, found again from the reader's position only when a report is
// made, so that reading pays nothing for it. A reader that knows better (a slip found after
// the reader moved on, a file that could not be opened) gives the place or a hint itself.
#ifndef FLOWMIR_SUPPORT_PLACE_H
#define FLOWMIR_SUPPORT_PLACE_H

#include <cstddef>
#include <cstdio>

#include "support/common.h"

// The path of a stream opened for the text reader, for the places of its reports.
void place_name_input(CommonState* fms, FILE* file, const char* path);
// The path of the reader's current input, or "" when it has none or it was not named.
const char* place_input_path(CommonState* fms);

// Line (from 1) where the reader stands in its current input; 0 when it has none.
int place_reader_line(CommonState* fms);
// The next report lies at line (and field, 0 unknown, and word, may be null) of file (null:
// the current input), instead of where the reader stands.
void place_at(CommonState* fms, const char* file, int line, int field, const char* word);
// The same for a reader of its own: the next report lies where stream stands in file.
void place_at_stream(CommonState* fms, const char* file, FILE* stream);
// The next report also says this, after its place (or alone when it has none).
void place_hint(CommonState* fms, const char* format, ...) __attribute__((format(printf, 2, 3)));

// Fills fms->placeNow for the report being made and writes its text ("at house.prj:66, field 3
// ("plr_crak"); did you mean ...", or the hint alone) to out; false when the report has no place and no hint.
// The place and hint given for it are used up.
bool place_make(CommonState* fms, char* out, size_t length);

// Said with the messages that send the user to the echo feature: the strict check lists every
// slip with its line.
void place_check_hint(CommonState* fms);

// How near a name is to one meant: 1 the same but for letter case, 2 one letter added,
// dropped, changed or two neighbours swapped (letter case aside), 0 neither.
int place_near(const char* word, const char* name);
// The nearest of the names (a list closed by null or an empty name), or null.
const char* place_nearest(const char* word, const char* const* names);

#endif
