// The place of a report: the line where the reader stands, found again from its position, also
// when the reader goes on, goes back to the start, or the file is replaced.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "support/place.h"
#include "testutil.h"

namespace {

// Reads the stream to the end of line `line` (from 1), from wherever it stands.
void readThrough(FILE* f, int line)
{
    long at = 1;
    rewind(f);
    for (int c; at <= line && (c = getc(f)) != EOF;)
        if (c == '\n') at++;
}

} // namespace

TEST(Place, ReaderLineFollowsTheReaderForwardBackAndToAnotherFile)
{
    TestState s;
    std::string path = scratchDir() + "/place_lines.txt", text;
    for (int i = 1; i <= 3000; i++) text += "record " + std::to_string(i) + " 1 2 3\n";
    writeFile(path, text);
    FILE* f = fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    s->_UNXT = f;
    EXPECT_EQ(place_reader_line(s.fms), 1); // at the start
    // A reader at the start of a line has read the line before; forward in steps, then back.
    for (int line : {1, 2, 700, 701, 2999, 3000, 5, 1, 1500}) {
        readThrough(f, line);
        EXPECT_EQ(place_reader_line(s.fms), line);
    }
    // Part of a line read: that line.
    readThrough(f, 41);
    for (int k = 0; k < 4; k++) getc(f);
    EXPECT_EQ(place_reader_line(s.fms), 42);
    fclose(f);

    // The same path, now another file of other lines: not placed by the first one's lines.
    std::string other;
    for (int i = 1; i <= 3000; i++) other += std::to_string(i) + "\n\n";
    writeFile(path, other);
    f = fopen(path.c_str(), "r");
    ASSERT_TRUE(f);
    s->_UNXT = f;
    readThrough(f, 2000);
    EXPECT_EQ(place_reader_line(s.fms), 2000);
    fclose(f);
    s->_UNXT = nullptr;
}
