// Typed field readers on top of the text stream reader.
#ifndef FLOWMIR_SUPPORT_FIELDS_H
#define FLOWMIR_SUPPORT_FIELDS_H

#include <cstdint>

#include "support/common.h"

// These readers are declared without extern "C", so they keep C++ linkage, unlike the conversion
// functions declared below.
int16_t readI2(CommonState* fms, int mode);
uint8_t readU1(CommonState* fms, int mode);
uint16_t readU2(CommonState* fms, int mode);
int32_t readI4(CommonState* fms, int mode);
int32_t readIX(CommonState* fms, int mode);
float readR4(CommonState* fms, int mode);
double readR8(CommonState* fms, int mode);
int readMD(CommonState* fms, int mode);
int readMDx(CommonState* fms, int mode);
int readHMS(CommonState* fms, int mode);
int readHMS_strict(CommonState* fms, int mode);

// Pure conversions: 0 on success, nonzero on failure.
extern "C" int longcon(const char* text, int32_t* out);
// Each conversion writes its result through out, in the type its prefix names: int, int16_t,
// double or float.
extern "C" int intcon(const char* text, int* out);
extern "C" int shortcon(const char* text, int16_t* out);
extern "C" int dblcon(const char* text, double* out);
extern "C" int fltcon(const char* text, float* out);

#endif
