// Console questions and keyboard polling.
#ifndef FLOWMIR_SUPPORT_CONSOLE_H
#define FLOWMIR_SUPPORT_CONSOLE_H

#include "support/common.h"

extern "C" char* Getstr(FlowmirState* fms, const char* prompt, char* buffer, int size);
extern "C" void Pause(FlowmirState* fms);
extern "C" int getkey_nowait(void);
extern "C" int getkey_wait(FlowmirState* fms);
extern "C" int noyes_console(FlowmirState* fms, const char* question);
extern "C" int noyes_gui(FlowmirState* fms, const char* question);

#endif
