// The kinds the engine reads, as JSON (flowmir --describe-format): per family each kind's code,
// keyword and flags, the values of its record in file order and what a --set change may name,
// all taken from the kind tables, so that another reader of project files (the Python package)
// can be held to the engine's.
#include <cstdio>

#include "airflow/afe_kinds.h"
#include "controls/ctrl_kinds.h"
#include "flowmir/flowmir.h"
#include "results/json_out.h"
#include "transport/cse.h"
#include "transport/cse_kinds.h"
#include "transport/filter.h"

namespace {

using namespace json_out;

struct FlagName {
    unsigned flag;
    const char* name;
};

constexpr FlagName AFE_FLAGS[] = {{AFK_FILE, "file"},           {AFK_DUCT, "duct"},
                                  {AFK_FAN, "fan"},             {AFK_CONST_FLOW, "const_flow"},
                                  {AFK_POWER_LAW, "power_law"}, {AFK_UNTIED, "untied"},
                                  {AFK_BY_LINK, "by_link"},     {AFK_SUPER, "super"},
                                  {AFK_CIRDAL_LINE, "cirdal_line"}};
constexpr FlagName CSE_FLAGS[] = {
    {CSE_SINK_BLS, "sink_bls"}, {CSE_SINK_DVR, "sink_dvr"}, {CSE_SUPER, "super"}, {CSE_BURST, "burst"}};
constexpr FlagName CTRL_FLAGS[] = {{CTRL_LIST_TIME, "list_time"}};

const char* kindName(FormatKind kind)
{
    switch (kind) {
    case FMT_REAL: return "real";
    case FMT_INT: return "int";
    case FMT_WORD: return "word";
    case FMT_TIME: return "time";
    case FMT_COUNT: return "count";
    case FMT_DEGREE: return "degree";
    case FMT_ITEMS: return "items";
    case FMT_LINES: return "lines";
    case FMT_END: break;
    }
    return "";
}

template <size_t N> void writeFlags(Json& j, unsigned flags, const FlagName (&names)[N])
{
    Json a = openArray(j, "flags");
    for (const FlagName& f : names)
        if (flags & f.flag) item(a, f.name);
    closeArray(a);
}

template <size_t N> void writeFlagNames(Json& j, const FlagName (&names)[N])
{
    Json a = openArray(j, "flagNames");
    for (const FlagName& f : names)
        item(a, f.name);
    closeArray(a);
}

// The values in file order; a value read and not used has no name.
void writeValues(Json& j, const char* name, const FormatField* f)
{
    if (!f) {
        null(j, name);
        return;
    }
    Json a = openArray(j, name);
    for (; f->kind != FMT_END; f++) {
        Json e = openElement(a);
        if (f->name)
            str(e, "name", f->name);
        else
            null(e, "name");
        str(e, "kind", kindName(f->kind));
        str(e, "unit", f->unit ? f->unit : "");
        boolean(e, "newLine", f->newLine);
        if (f->item) writeValues(e, "item", f->item);
        closeElement(e);
    }
    closeArray(a);
}

// The name of the listed value kept at byte offset at, or none.
const char* valueAt(const FormatField* f, int at)
{
    for (; f && f->kind != FMT_END; f++)
        if (f->at == at && f->name) return f->name;
    return nullptr;
}

void writeSetField(Json& a, const char* name, const char* value, bool scaled)
{
    Json e = openElement(a);
    str(e, "name", name);
    if (value)
        str(e, "value", value);
    else
        null(e, "value");
    boolean(e, "scaled", scaled);
    closeElement(e);
}

void writeElements(Json& doc)
{
    Json fam = openObject(doc, "elements");
    str(fam, "section", "Airflow Element");
    integer(fam, "unknownCode", AFE_NCODES);
    writeFlagNames(fam, AFE_FLAGS);
    Json a = openArray(fam, "kinds");
    for (int code = 0; code < AFE_NCODES; code++) {
        const AfeKind& k = afe_kind(code);
        Json e = openElement(a);
        integer(e, "code", k.code);
        str(e, "keyword", k.keyword);
        writeFlags(e, k.flags, AFE_FLAGS);
        writeValues(e, "values", k.format);
        // element:NAME.FIELD=X names these; "scale" multiplies the scaled ones together.
        Json s = openArray(e, "set");
        bool scalable = false;
        for (const AfeField* f = k.fields; f && f->name; f++) {
            writeSetField(s, f->name, valueAt(k.format, f->at), f->scaled);
            scalable = scalable || f->scaled;
        }
        if (scalable) writeSetField(s, "scale", nullptr, false);
        closeArray(s);
        closeElement(e);
    }
    closeArray(a);
    closeElement(fam);
}

void writeSourceElements(Json& doc)
{
    Json fam = openObject(doc, "sourceElements");
    str(fam, "section", "Source/Sink Element");
    integer(fam, "unknownCode", CSE_NTYPES);
    writeFlagNames(fam, CSE_FLAGS);
    Json a = openArray(fam, "kinds");
    for (const CseKind& k : cse_kinds) {
        Json e = openElement(a);
        integer(e, "code", k.code);
        str(e, "keyword", k.keyword);
        writeFlags(e, k.flags, CSE_FLAGS);
        writeValues(e, "values", k.format);
        // sourceElement:NAME.rate|scale=X: the initial rate the row's function finds.
        Json s = openArray(e, "set");
        if (k.rate) {
            alignas(double) char record[256] = {};
            CseElement probe{};
            probe.data = record;
            int at = (int)(reinterpret_cast<char*>(k.rate(&probe)) - record);
            writeSetField(s, "rate", valueAt(k.format, at), true);
            writeSetField(s, "scale", nullptr, false);
        }
        closeArray(s);
        closeElement(e);
    }
    closeArray(a);
    closeElement(fam);
}

void writeControls(Json& doc)
{
    Json fam = openObject(doc, "controls");
    str(fam, "section", "Controls");
    integer(fam, "unknownCode", CT_NTYPES);
    writeFlagNames(fam, CTRL_FLAGS);
    Json a = openArray(fam, "kinds");
    for (const CtrlKind& k : ctrl_kinds) {
        Json e = openElement(a);
        integer(e, "code", k.code);
        str(e, "keyword", k.keyword);
        writeFlags(e, k.flags, CTRL_FLAGS);
        // A kind the keyword search never finds (its keyword repeats an earlier one's).
        boolean(e, "usable", k.evaluate != nullptr);
        writeValues(e, "values", k.format);
        Json s = openArray(e, "set");
        closeArray(s);
        closeElement(e);
    }
    closeArray(a);
    closeElement(fam);
}

// Filter elements have a keyword list only; their values are not listed yet.
void writeFilterElements(Json& doc)
{
    Json fam = openObject(doc, "filterElements");
    str(fam, "section", "Filter Element");
    integer(fam, "unknownCode", FLT_NTYPES);
    Json a = openArray(fam, "kinds");
    for (int code = 0; code < FLT_NTYPES; code++) {
        Json e = openElement(a);
        integer(e, "code", code);
        str(e, "keyword", flt_keywords[code]);
        null(e, "values");
        closeElement(e);
    }
    closeArray(a);
    closeElement(fam);
}

}  // namespace

extern "C" int flowmirDescribeFormat(void)
{
    FILE* out = stdout;
    Json doc{out, true};
    fputc('{', out);
    str(doc, "engine", FLOWMIR_VERSION);
    writeElements(doc);
    writeSourceElements(doc);
    writeControls(doc);
    writeFilterElements(doc);
    fputs("\n}\n", out);
    return fflush(out) != 0 || ferror(out) ? 1 : 0;
}
