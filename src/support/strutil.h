// Small string helpers of the readers.
#ifndef FLOWMIR_SUPPORT_STRUTIL_H
#define FLOWMIR_SUPPORT_STRUTIL_H

#include <cstddef>

#include "support/common.h"

extern "C" int streql(const char* a, const char* b);
// Pieces closed by an empty string.
extern "C" char* strcpys(char* out, size_t size, const char* piece1, ...);
extern "C" char* FileNameFix(CommonState* fms, char* text);
// list: array of strings closed by an empty string.
extern "C" int lin_search(CommonState* fms, const char* word, const char* const* list);

#endif
