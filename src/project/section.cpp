/*
 * Closes and checks sections of the project file. prj_section_end takes the first word of a new
 * line and accepts only "-999": it then logs the section as read, otherwise it reports a read
 * error after place_check_hint. prj_record_number compares the record number read with the
 * expected one. prj_errors gets the count from error() called with code -1.
 */
#include "project/section.h"

#include "project/check.h"

#include "support/error.h"
#include "support/fields.h"
#include "support/log.h"
#include "support/nxt.h"
#include "support/place.h"
#include "support/strutil.h"

int prj_errors(ProjectState* fms)
{
    return error(fms, -1, __FILE__, __LINE__, "");
}

int prj_section_end(ProjectState* fms, const char* name)
{
    char word[4096];
    if (!nxtwrd(fms, word, 1, sizeof word) && word[0] == '\0') word[0] = '\0';
    check_section_end(fms, name, word);
    if (streql(word, "-999")) {
        LOG(fms, "%s section read successfully.\n", name);
        logFlush(fms);
        return 0;
    }
    place_check_hint(fms);
    errorf(fms, ERROR, __FILE__, __LINE__,
           "PRJ read error in %s section; enable the echo feature then see Log file for where error occurred",
           name);
    return 1;
}

int prj_record_number(ProjectState* fms, const char* kind, int expected)
{
    int nr = readIX(fms, 1);
    check_record(fms, expected, nr);
    if (nr == expected) return 0;
    // The message gives the expected number, not the one read.
    errorf(fms, ERROR, __FILE__, __LINE__, "%s number mis-match: %d", kind, expected);
    return 1;
}
