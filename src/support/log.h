// The run's log file beside the project.
#ifndef FLOWMIR_SUPPORT_LOG_H
#define FLOWMIR_SUPPORT_LOG_H

#include "support/common.h"

extern "C" FILE* openLogFile(CommonState* fms, const char* path);
extern "C" int closeLogFile(FILE** stream);
extern "C" void getXLogFileName(CommonState* fms, const char* drive, const char* dir, const char* name,
                                char* out, int outLength);
// The format attribute makes the compiler check the variadic arguments, from argument 3 onward,
// against the printf format in argument 2.
extern "C" int printToLog(FILE* stream, const char* format, ...) __attribute__((format(printf, 2, 3)));
extern "C" int printToLogAndFlush(FILE* stream, const char* format, ...)
    __attribute__((format(printf, 2, 3)));
extern "C" int lognote(CommonState* fms, const char* text, const char* sourceFile, int line);
extern "C" float cputime(float start);

// Log through the state's log function, if one is installed.
#define LOG(fms, ...) \
    (common(fms)->logFcn ? (void)common(fms)->logFcn(common(fms)->logFile, __VA_ARGS__) : (void)0)
// Declared without extern "C", unlike the functions above, so it has C++ linkage.
void logFlush(CommonState* fms);

#endif
