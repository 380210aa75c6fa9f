// A small JSON writer for the descriptions the engine writes to standard output (--describe,
// --describe-format): members are written as they come, each object or array keeping whether a
// separator is due.
#ifndef FLOWMIR_RESULTS_JSON_OUT_H
#define FLOWMIR_RESULTS_JSON_OUT_H

#include <cmath>
#include <cstdio>

namespace json_out {

// A JSON object or array being written: the separator before the next member.
struct Json {
    FILE* out;
    bool first;
};

// Project files are Latin-1: a byte is the character of the same number, written as \u00XX
// so that the output is ASCII, and so valid UTF-8, whatever the names hold.
inline void jsonString(FILE* out, const char* s)
{
    fputc('"', out);
    for (const unsigned char* p = (const unsigned char*)(s ? s : ""); *p; p++) {
        if (*p == '"' || *p == '\\')
            fprintf(out, "\\%c", *p);
        else if (*p < 0x20 || *p >= 0x7f)
            fprintf(out, "\\u%04x", *p);
        else
            fputc(*p, out);
    }
    fputc('"', out);
}

inline void key(Json& j, const char* name)
{
    if (!j.first) fputc(',', j.out);
    j.first = false;
    jsonString(j.out, name);
    fputc(':', j.out);
}

inline void str(Json& j, const char* name, const char* value)
{
    key(j, name);
    jsonString(j.out, value);
}

// A number with the digits that give it back as written; null when it is not finite.
inline void numDigits(Json& j, const char* name, double value, int digits)
{
    key(j, name);
    if (std::isfinite(value))
        fprintf(j.out, "%.*g", digits, value);
    else
        fputs("null", j.out);
}

inline void num(Json& j, const char* name, double value)
{
    numDigits(j, name, value, 10);
}

// Single-precision values as read: seven digits give them back as written.
inline void num(Json& j, const char* name, float value)
{
    numDigits(j, name, value, 7);
}

inline void integer(Json& j, const char* name, long value)
{
    key(j, name);
    fprintf(j.out, "%ld", value);
}

inline void boolean(Json& j, const char* name, bool value)
{
    key(j, name);
    fputs(value ? "true" : "false", j.out);
}

// Opens an array member, or an element of one, and returns the writer for its members.
inline Json openArray(Json& j, const char* name)
{
    key(j, name);
    fputc('[', j.out);
    return {j.out, true};
}

inline Json openElement(Json& array)
{
    if (!array.first) fputc(',', array.out);
    array.first = false;
    fputs("\n  {", array.out);
    return {array.out, true};
}

inline Json openObject(Json& j, const char* name)
{
    key(j, name);
    fputc('{', j.out);
    return {j.out, true};
}

inline void null(Json& j, const char* name)
{
    key(j, name);
    fputs("null", j.out);
}

// A string as the next element of an array.
inline void item(Json& array, const char* value)
{
    if (!array.first) fputc(',', array.out);
    array.first = false;
    jsonString(array.out, value);
}

inline void closeElement(Json& j) { fputc('}', j.out); }
inline void closeArray(Json& j) { fputs(j.first ? "]" : "\n  ]", j.out); }

}  // namespace json_out

#endif
