// A kind's reader held to the list of values its table row gives: a record written from the list,
// every value distinct, is read through the row's reader, which must take it without an error,
// stop exactly at its end, and keep each listed value where the list says. Reals are never whole,
// so an integer read where the list has a real fails; a word read where it has an integer does
// not show.
#ifndef FLOWMIR_TESTS_KIND_FORMAT_CHECK_H
#define FLOWMIR_TESTS_KIND_FORMAT_CHECK_H

#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstring>
#include <functional>
#include <string>
#include <vector>

#include "airflow/section_file.h"
#include "support/fields.h"
#include "support/kind_format.h"

struct FormatRecord {
    struct Kept {
        int at;
        FormatKind kind;
        double value;
        std::string name;
    };
    std::string text;
    std::vector<Kept> kept;
    bool endsWithLines = true; // nothing yet on the record's last line
    int serial = 0;

    static constexpr int ITEMS = 2; // items of every list

    // A line ends in a value no list holds: a reader that takes the next value from the same
    // line where the list starts a new one reads it.
    void put(const FormatField& f, const std::string& value)
    {
        if (f.newLine && !text.empty()) text += " 999\n";
        text += " " + value;
        endsWithLines = false;
    }

    // Reals are never whole, so an integer read of one fails; each is one above the last, which
    // keeps curves rising and a fan's curve free of contraflecture.
    void add(const FormatField* f)
    {
        for (; f->kind != FMT_END; f++) {
            char buf[32];
            switch (f->kind) {
            case FMT_REAL: {
                double v = 1.25 + serial++;
                snprintf(buf, sizeof buf, "%g", v);
                put(*f, buf);
                if (f->at >= 0) kept.push_back({f->at, f->kind, v, f->name});
                break;
            }
            case FMT_INT: {
                int v = 1 + serial++ % 2; // small: it may name one of two schedules
                put(*f, std::to_string(v));
                if (f->at >= 0) kept.push_back({f->at, f->kind, (double)v, f->name});
                break;
            }
            case FMT_COUNT:
            case FMT_DEGREE: {
                int v = f->kind == FMT_COUNT ? ITEMS : ITEMS - 1;
                put(*f, std::to_string(v));
                if (f->at >= 0) kept.push_back({f->at, f->kind, (double)v, f->name});
                break;
            }
            case FMT_WORD:
                put(*f, "w" + std::to_string(serial++));
                break;
            case FMT_TIME:
                snprintf(buf, sizeof buf, "0:01:%02d", serial++ % 60);
                put(*f, buf);
                break;
            case FMT_ITEMS:
                for (int i = 0; i < ITEMS; i++)
                    add(f->item);
                break;
            case FMT_LINES:
                for (int i = 0; i < ITEMS; i++)
                    text += "\n 0 0";
                endsWithLines = true;
                break;
            case FMT_END:
                break;
            }
        }
    }
};

// Reads the record made from values through read (which returns the data record) and checks it.
inline void checkReaderAgainstList(const char* keyword, const FormatField* values,
                                   const std::function<void*(FlowmirState*, MemBlock**)>& read,
                                   const std::function<void(FlowmirState*)>& prepare = nullptr)
{
    SCOPED_TRACE(keyword);
    ASSERT_NE(values, nullptr);
    FormatRecord r;
    r.add(values);
    // The end mark: on the last line when the record ends within a line, else a line of its own.
    const int END = 777;
    std::string text = r.text + (r.endsWithLines ? "\n" : " ") + std::to_string(END) + "\n";
    SectionFile f(text);
    FlowmirState* fms = f.fms();
    if (prepare) prepare(fms);
    void* data = read(fms, &f.pool);
    EXPECT_EQ(f.errors(), 0) << "the record was:\n" << text << f.log();
    EXPECT_EQ(readIX(fms, r.endsWithLines ? 1 : 0), END) << "the reader did not stop at the record's end:\n" << text;
    for (const FormatRecord::Kept& k : r.kept) {
        ASSERT_NE(data, nullptr);
        const char* at = static_cast<const char*>(data) + k.at;
        if (k.kind == FMT_REAL) {
            float v;
            std::memcpy(&v, at, sizeof v);
            EXPECT_FLOAT_EQ(v, (float)k.value) << k.name;
        } else {
            int32_t v;
            std::memcpy(&v, at, sizeof v);
            EXPECT_EQ(v, (int32_t)k.value) << k.name;
        }
    }
}

#endif
