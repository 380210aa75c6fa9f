// The run's log file: created beside the project, held against a second writer.
#include "support/log.h"

#include <cstdarg>
#include <ctime>

#include "support/error.h"
#include "support/paths.h"
#include "support/platform.h"

// Joins drive, dir and name with the extension ".xlog" into out, which holds outLength bytes.
void getXLogFileName(CommonState* fms, const char* drive, const char* dir, const char* name, char* out,
                     int outLength)
{
    pathmerge(fms, out, outLength, drive, dir, name, ".xlog");
}

// Splitting and re-merging the path normalises it before the exclusive open. If all 20 names
// (name, then name-1 to name-19) are held, logFile becomes null.
FILE* openLogFile(CommonState* fms, const char* path)
{
    char drive[3], dir[256], name[256], ext[256], full[260];
    pathsplit(fms, path, drive, sizeof drive, dir, sizeof dir, name, sizeof name, ext, sizeof ext);
    pathmerge(fms, full, sizeof full, drive, dir, name, ext);
    FILE* f = platformOpenExclusive(full);
    // Another run holds the name: try name-1 .. name-19.
    for (int i = 1; !f && i < 20; i++) {
        char alt[300];
        snprintf(alt, sizeof alt, "%s-%d", name, i);
        pathmerge(fms, full, sizeof full, drive, dir, alt, ext);
        f = platformOpenExclusive(full);
    }
    // A null log file here makes lognote return 1 and makes logFlush do nothing.
    common(fms)->logFile = f;
    return f;
}

// Returns 1 only when fclose fails. *stream is cleared even when it was already null, so a
// repeated close does nothing.
int closeLogFile(FILE** stream)
{
    int rc = 0;
    if (stream && *stream) rc = fclose(*stream);
    if (stream) *stream = nullptr;
    return rc ? 1 : 0;
}

// A null stream sends the text to stderr and returns 1 to report that fallback.
int printToLog(FILE* stream, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vfprintf(stream ? stream : stderr, format, ap);
    va_end(ap);
    return stream ? 0 : 1;
}

int printToLogAndFlush(FILE* stream, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    FILE* f = stream ? stream : stderr;
    vfprintf(f, format, ap);
    va_end(ap);
    fflush(f);
    return stream ? 0 : 1;
}

// Returns 1 without writing when there is no state or log file. Only the base name of sourceFile
// is printed, built in a 32-byte buffer.
int lognote(CommonState* fms, const char* text, const char* sourceFile, int line)
{
    if (!fms || !common(fms)->logFile) return 1;
    char base[32];
    fprintf(common(fms)->logFile, " %s (file %s, line %d)\n", text, srcBaseName(sourceFile, base), line);
    fflush(common(fms)->logFile);
    return 0;
}

// Subtracts start from the current CPU-seconds reading, so cputime(0) returns the raw reading.
float cputime(float start)
{
    return (float)(platformCpuSeconds() - start);
}

void logFlush(CommonState* fms)
{
    if (fms && common(fms)->logFile) fflush(common(fms)->logFile);
}
