// How the values of a kind's record lie in the project file: a list in file order that the kind
// tables carry beside each kind's reader, which flowmir --describe-format publishes and the tests
// hold to the readers. The readers stay the authority; these lists describe them.
#ifndef FLOWMIR_SUPPORT_KIND_FORMAT_H
#define FLOWMIR_SUPPORT_KIND_FORMAT_H

#include <cstdint>

enum FormatKind : uint8_t {
    FMT_END = 0, // closes a list
    FMT_REAL,    // a real number
    FMT_INT,     // an integer
    FMT_WORD,    // one word
    FMT_TIME,    // a duration, H:MM:SS or seconds
    FMT_COUNT,   // an integer: how many items the next FMT_ITEMS or FMT_LINES holds
    FMT_DEGREE,  // an integer: one less than the items the next FMT_ITEMS holds
    FMT_ITEMS,   // that many items, each the values of `item`
    FMT_LINES,   // that many whole lines, skipped
};

struct FormatField {
    FormatKind kind;
    const char* name;        // none: read and not used
    const char* unit;        // "" for none
    bool newLine;            // the first value of a new line
    int16_t at;              // byte offset of the value as read in the kind's data record; -1 not kept so
    const FormatField* item; // FMT_ITEMS: the values of one item
};

// Builders for the tables' lists.
constexpr FormatField fmt_real(const char* name, const char* unit = "", int at = -1)
{
    return {FMT_REAL, name, unit, false, (int16_t)at, nullptr};
}
constexpr FormatField fmt_int(const char* name, int at = -1)
{
    return {FMT_INT, name, "", false, (int16_t)at, nullptr};
}
constexpr FormatField fmt_word(const char* name)
{
    return {FMT_WORD, name, "", false, -1, nullptr};
}
constexpr FormatField fmt_time(const char* name, const char* unit = "s")
{
    return {FMT_TIME, name, unit, false, -1, nullptr};
}
constexpr FormatField fmt_count(const char* name, int at = -1)
{
    return {FMT_COUNT, name, "", false, (int16_t)at, nullptr};
}
constexpr FormatField fmt_degree(const char* name, int at = -1)
{
    return {FMT_DEGREE, name, "", false, (int16_t)at, nullptr};
}
constexpr FormatField fmt_items(const char* name, const FormatField* item)
{
    return {FMT_ITEMS, name, "", false, -1, item};
}
constexpr FormatField fmt_lines(const char* name)
{
    return {FMT_LINES, name, "", false, -1, nullptr};
}
// The same value, starting a new line.
constexpr FormatField fmt_nl(FormatField f)
{
    f.newLine = true;
    return f;
}

// A record with no values of its own.
inline constexpr FormatField kNoValues[] = {{}};

#endif
