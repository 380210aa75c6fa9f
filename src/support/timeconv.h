// Dates (day of a 365-day year) and times (seconds after midnight) and their text forms.
#ifndef FLOWMIR_SUPPORT_TIMECONV_H
#define FLOWMIR_SUPPORT_TIMECONV_H

#include "support/common.h"

extern const int monthLength[12];
extern const int daysBeforeMonth[12];
extern const char* const monthName[12];

extern "C" int datecon(const char* text, int* out);
extern "C" int datxcon(const char* text, int* out);
extern "C" int timecon(const char* text, int* out);
extern "C" char* datestr(CommonState* fms, int day, char* out);
extern "C" char* datxstr(CommonState* fms, int day, char* out);
// Seconds from (day, time) to (nowDay, nowTime); a day after nowDay is one of the year before.
int secondsSince(int day, int time, int nowDay, int nowTime);
extern "C" char* timestr(CommonState* fms, int seconds, char* out);

#endif
