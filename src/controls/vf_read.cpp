// Reading pieces shared by the continuous and the discrete values file.
#include "controls/vf_read.h"

#include <unistd.h>

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boundary/bracket.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/nxt.h"
#include "support/strutil.h"
#include "support/timeconv.h"

// MAX_COLUMNS caps the column count accepted by vf_readCount.
enum { DAYS_PER_YEAR = 365, MAX_COLUMNS = 32767 };

// FLOAT_LIMIT is the largest finite single-precision value, the bound vf_number accepts.
static const double FLOAT_LIMIT = 3.4028234663852886e38;


long vf_offset(ControlsState* fms)
{
    // Returns the position in the current input stream, or -1 when none is open.
    return fms->_UNXT ? ftell(fms->_UNXT) : -1;
}

const char* vf_place(ControlsState* fms, const char* word, const char* path, long offset, char* out)
{
    return bracket_place(fms, offset, word, path, out, VF_PLACE_LEN);
}

const char* vf_recordText(ControlsState* fms, const Bracket* b, char* out, size_t length)
{
    return bracket_record_text(fms, b, out, length);
}

void vf_readPeriod(ControlsState* fms, const char* word, const char* path, int* first, int* last)
{
    char where[VF_PLACE_LEN];
    *first = readMDx(fms, 1);
    *last = readMDx(fms, 0);
    // readMDx returns -1 for a date it does not find; either missing date is fatal.
    if (*first == -1 || *last == -1)
        error(fms, FATAL, __FILE__, __LINE__, "Missing start and end dates", vf_place(fms, word, path, -1, where),
              "");
}

int vf_checkPeriod(ControlsState* fms, const char* word, int first, int last, int startDay, int endDay,
                   int severity)
{
    int faults = 0;
    // Faults are counted at the severity the caller passes, so one call can report several.
    if (first < 1 || last < first) {
        error(fms, severity, __FILE__, __LINE__, "Invalid ", word, " date sequence", "");
        faults++;
    }
    if (startDay < first) {
        error(fms, severity, __FILE__, __LINE__, "Start date not on ", word, " file", "");
        faults++;
    }
    // A period that wraps, with endDay before startDay, crosses the year's end and needs a file
    // that covers the whole year. For example, a run from day 300 to day 20 needs first of 1 and
    // last of at least 365; a file from 1 to 364 fails.
    bool wraps = endDay < startDay;
    if (last < endDay || (wraps && (first > 1 || last < DAYS_PER_YEAR))) {
        error(fms, severity, __FILE__, __LINE__, "End date not on ", word, " file", "");
        faults++;
    }
    return faults;
}

int vf_readCount(ControlsState* fms, const char* word, const char* path)
{
    char text[VF_WORD_LEN], where[VF_PLACE_LEN];
    nxtwrd(fms, text, 1, sizeof text);
    if (text[0] == '\0')
        error(fms, FATAL, __FILE__, __LINE__, "Missing number of columns", vf_place(fms, word, path, -1, where), "");
    int32_t n;
    // longcon's nonzero result means the text is not an integer. The count must lie in
    // 0..MAX_COLUMNS and must not exceed the remaining input.
    if (longcon(text, &n) || n < 0 || n > MAX_COLUMNS || n > nxt_remaining(fms))
        error(fms, FATAL, __FILE__, __LINE__, "Bad number of columns: ", text, vf_place(fms, word, path, -1, where),
              "");
    return n;
}

void vf_readName(ControlsState* fms, const char* word, const char* path, int k, int n, char name[VF_NAME_LEN])
{
    char text[VF_WORD_LEN], where[VF_PLACE_LEN];
    nxtwrd(fms, text, 1, sizeof text);
    if (text[0] == '\0')
        errorf(fms, FATAL, __FILE__, __LINE__, "Missing name of column %d of %d%s", k + 1, n,
               vf_place(fms, word, path, -1, where));
    // A longer name could never be told from another that starts alike.
    if (strlen(text) >= VF_NAME_LEN)
        errorf(fms, FATAL, __FILE__, __LINE__, "Name of column %d longer than %d characters: %s%s", k + 1,
               VF_NAME_LEN - 1, text, vf_place(fms, word, path, -1, where));
    // The length check above keeps the copy, terminator included, within VF_NAME_LEN.
    memcpy(name, text, strlen(text) + 1);
}

float vf_number(ControlsState* fms, const char* word, const char* path, const char* record, const char* what,
                const char* text, long recordAt)
{
    char where[VF_PLACE_LEN];
    char* end;
    errno = 0;
    double v = std::strtod(text, &end);
    // The whole word must parse: "12x" stops at x and is rejected.
    if (end == text || *end != '\0') {
        errorf(fms, ERROR, __FILE__, __LINE__, "%s record %s, %s: %s is not a (valid) number%s", word, record, what,
               text, vf_place(fms, word, path, recordAt, where));
        error(fms, FATAL, __FILE__, __LINE__, "Error encountered while reading ", word, " file", "");
    }
    // NaN, and an infinity written as such, are not finite. An overflow such as "1e400" sets
    // ERANGE and is left to the range check below.
    if (std::isnan(v) || (std::isinf(v) && errno != ERANGE))
        errorf(fms, FATAL, __FILE__, __LINE__, "%s record %s, %s: %s is not finite%s", word, record, what, text,
               vf_place(fms, word, path, recordAt, where));
    // The negated comparison also fails for NaN. "1e39" is finite as a double but exceeds
    // FLOAT_LIMIT, so it is rejected here.
    if (!(std::fabs(v) <= FLOAT_LIMIT))
        errorf(fms, FATAL, __FILE__, __LINE__, "%s record %s, %s: %s is beyond single-precision range%s", word,
               record, what, text, vf_place(fms, word, path, recordAt, where));
    return (float)v;
}

int vf_advance(ControlsState* fms, FILE** file, Bracket* b, const char* word, int day, int time, int advancePastNow,
               BracketTakeFcn take, int* taken)
{
    // With no file open, only bracketAhead answers and nothing is read.
    if (!*file) return bracketAhead(b, day, time);
    // The value file is made the input for the advance and the previous input is restored
    // afterwards, so a reader interrupted by this call carries on where it was.
    FILE* saved = useInput_bracket(fms, file);
    int ahead = advance_bracket(fms, b, word, day, time, advancePastNow, take, taken);
    releaseInput_bracket(fms, file, saved);
    return ahead;
}

VfHead vf_open(ControlsState* fms, const VfKind& kind, const char* path, FILE** file, int startDay, int endDay,
               int severity)
{
    // An empty path or "null" is fatal, with the kind's own message.
    if (path[0] == '\0' || streql(path, "null")) error(fms, FATAL, __FILE__, __LINE__, kind.required, "");
    if (*file) {  // prepared again: from the top
        fclose(*file);
        *file = nullptr;
    }
    // The header is read in order: title line, description, period, then column count. head.faults
    // carries the period faults found at the caller's severity.
    VfHead head = {};
    head.saved = openInput_bracket(fms, path, file, kind.word);
    const char* const header[3] = {kind.title, "Flowpad", "2.1"};
    char bad[16];
    snprintf(bad, sizeof bad, "Bad %s: ", kind.word);
    checkHeader_bracket(fms, header, bad, path);

    char line[VF_WORD_LEN];
    nxtwrd(fms, line, 4, sizeof line);  // description
    int first, last;
    vf_readPeriod(fms, kind.word, path, &first, &last);
    head.faults = vf_checkPeriod(fms, kind.word, first, last, startDay, endDay, severity);
    head.count = vf_readCount(fms, kind.word, path);
    return head;
}

VfColumnUse* vf_use_make(int n)
{
    VfColumnUse* use = new VfColumnUse;
    // Both vectors get one zeroed entry per column, indexed like the column names.
    use->line.assign((size_t)n, 0);
    use->read.assign((size_t)n, 0);
    return use;
}

void vf_use_free(VfColumnUse** use)
{
    delete *use;
    *use = nullptr;
}
