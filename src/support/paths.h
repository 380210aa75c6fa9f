// Project paths: split, merge, separators, file copy.
#ifndef FLOWMIR_SUPPORT_PATHS_H
#define FLOWMIR_SUPPORT_PATHS_H

#include <cstdio>

#include "support/common.h"

// Returns the extension's length when ext is given, else the name's; a part that does not fit is
// cut and reported, and the first separator found becomes the project's.
extern "C" int pathsplit(CommonState* fms, const char* path, char* drive, int driveLength, char* dir,
                         int dirLength, char* name, int nameLength, char* ext, int extLength);
// Adds the project separator after a directory that lacks one, and a dot before an extension that
// lacks one.
extern "C" void pathmerge(CommonState* fms, char* out, int outLength, const char* drive, const char* dir,
                          const char* name, const char* ext);
extern "C" void convertDirChars(CommonState* fms, char* text);
extern "C" void setDirChar(CommonState* fms, char c);
extern "C" char getDirChar(CommonState* fms);
extern "C" int fileCopy(FILE* logStream, const char* from, const char* to);
extern "C" FILE* openFile(const char* path, const char* mode);

#endif
