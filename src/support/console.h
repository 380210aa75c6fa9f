// Console questions and keyboard polling.
#ifndef FLOWMIR_SUPPORT_CONSOLE_H
#define FLOWMIR_SUPPORT_CONSOLE_H

#include "support/common.h"

// These functions have C linkage; getkey_wait and the functions that use it raise a FATAL report
// when standard input ends.
extern "C" char* Getstr(CommonState* fms, const char* prompt, char* buffer, int size);
extern "C" void Pause(CommonState* fms);
extern "C" int getkey_nowait(void);
extern "C" int getkey_wait(CommonState* fms);
extern "C" int noyes_console(CommonState* fms, const char* question);
extern "C" int noyes_gui(CommonState* fms, const char* question);

#endif
