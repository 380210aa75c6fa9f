// Where a report arose: the input file, line, field and word, found again from the reader's
// position when the report is made (see place.h).
#include "support/place.h"

#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cerrno>
#include <cstdarg>
#include <cstring>

namespace {

const int SCAN_CHUNK = 16384;
const long LINE_SCAN_MAX = 8192;  // longer lines are placed by line alone

bool separator(int c)
{
    return c == ' ' || c == '\t' || c == ',' || c == '\r' || c == '\n' || c == '\0';
}

// Where a scan of a file last ended: reports from a file read in order (a year of weather
// records) are placed by scanning on from there instead of again from the file's start. The
// file is known by its device, inode, size and change time, so a file replaced or grown is
// scanned afresh.
struct LineMark {
    dev_t dev = 0;
    ino_t ino = 0;
    off_t size = -1;
    timespec mtime{};
    long offset = 0;    // bytes scanned
    long line = 1;      // line holding the byte before offset
    long lineStart = 0; // where that line begins
};

const int LINE_MARKS = 4;
thread_local LineMark lineMarks[LINE_MARKS];
thread_local int lineMarkNext = 0;

LineMark* lineMarkFor(int fd, long offset)
{
    struct stat st;
    if (fstat(fd, &st) != 0) return nullptr;
    for (LineMark& m : lineMarks)
        if (m.size == st.st_size && m.dev == st.st_dev && m.ino == st.st_ino &&
            m.mtime.tv_sec == st.st_mtim.tv_sec && m.mtime.tv_nsec == st.st_mtim.tv_nsec) {
            if (m.offset > offset) m.offset = 0, m.line = 1, m.lineStart = 0;
            return &m;
        }
    LineMark& m = lineMarks[lineMarkNext++ % LINE_MARKS];
    m = LineMark{st.st_dev, st.st_ino, st.st_size, st.st_mtim};
    return &m;
}

// Line (from 1) holding the byte before offset and where that line begins; reads the file
// again, from its start or from where the last scan of it ended, without moving the reader.
long lineOf(int fd, long offset, long* lineStart)
{
    char chunk[SCAN_CHUNK];
    LineMark scratch;
    LineMark* m = lineMarkFor(fd, offset);
    if (!m) m = &scratch;
    long line = m->line;
    *lineStart = m->lineStart;
    long at = m->offset;
    while (at < offset) {
        size_t want = offset - at < SCAN_CHUNK ? (size_t)(offset - at) : (size_t)SCAN_CHUNK;
        ssize_t n = pread(fd, chunk, want, at);
        if (n < 0 && errno == EINTR) continue;
        if (n <= 0) break;
        for (ssize_t i = 0; i < n; i++)
            if (chunk[i] == '\n') {
                line++;
                *lineStart = at + i + 1;
            }
        at += n;
    }
    m->offset = at;
    m->line = line;
    m->lineStart = *lineStart;
    return line;
}

struct LineWords {
    int field;      // words before the reader on the line
    int commaField; // first word that follows a comma between digits, 0 none
    char word[64];  // the last of them
};

// Splits text[0..n) as the word reader splits a line: blanks, tabs and commas part words, a
// "!" where a word would begin starts a comment.
void splitLine(const char* text, long n, LineWords* w)
{
    w->field = w->commaField = 0;
    w->word[0] = '\0';
    bool inWord = false;
    size_t k = 0;
    for (long i = 0; i < n; i++) {
        int c = (unsigned char)text[i];
        if (separator(c)) {
            inWord = false;
            continue;
        }
        if (!inWord) {
            if (c == '!') break;
            inWord = true;
            w->field++;
            k = 0;
            if (!w->commaField && i >= 2 && text[i - 1] == ',' && isdigit((unsigned char)text[i - 2]) &&
                isdigit(c))
                w->commaField = w->field;
        }
        if (k < sizeof w->word - 1) {
            w->word[k++] = (char)c;
            w->word[k] = '\0';
        }
    }
}

// Where the reader stands in its current input: the line and the word last read on it. A
// reader at the start of a line has read up to the end of the one before.
bool streamPlace(FILE* f, long* line, LineWords* w)
{
    if (!f) return false;
    long offset = ftell(f);
    if (offset < 0) return false;
    int fd = fileno(f);
    long start = 0;
    *line = 1;
    if (offset > 0) {
        // A reader at the start of a line has read up to the end of the one before: the byte
        // before it is that line's end.
        *line = lineOf(fd, offset - 1, &start);
        char last = 0;
        if (pread(fd, &last, 1, offset - 1) == 1 && last == '\n') offset--;
    }
    w->field = w->commaField = 0;
    w->word[0] = '\0';
    if (offset - start > LINE_SCAN_MAX) return true;
    char text[LINE_SCAN_MAX];
    ssize_t n = pread(fd, text, (size_t)(offset - start), start);
    if (n > 0) splitLine(text, n, w);
    return true;
}

bool readerPlace(CommonState* fms, long* line, LineWords* w)
{
    return streamPlace(common(fms)->_UNXT, line, w);
}

char lower(char c)
{
    return (char)tolower((unsigned char)c);
}

} // namespace

void place_name_input(CommonState* fms, FILE* file, const char* path)
{
    if (!fms || !file) return;
    const int n = (int)(sizeof common(fms)->inputNames / sizeof common(fms)->inputNames[0]);
    int slot = -1;
    for (int i = 0; i < n; i++)
        if (common(fms)->inputNames[i].file == file) slot = i;
    if (slot < 0) slot = common(fms)->inputNameNext++ % n;
    common(fms)->inputNames[slot].file = file;
    snprintf(common(fms)->inputNames[slot].path, sizeof common(fms)->inputNames[slot].path, "%s", path ? path : "");
}

const char* place_input_path(CommonState* fms)
{
    if (!fms || !common(fms)->_UNXT) return "";
    for (const auto& in : common(fms)->inputNames)
        if (in.file == common(fms)->_UNXT) return in.path;
    return "";
}

int place_reader_line(CommonState* fms)
{
    long line;
    LineWords w;
    return readerPlace(fms, &line, &w) ? (int)line : 0;
}

void place_at(CommonState* fms, const char* file, int line, int field, const char* word)
{
    CommonState::ReportPlace* p = &common(fms)->placeNext;
    snprintf(p->file, sizeof p->file, "%s", file ? file : place_input_path(fms));
    p->line = line;
    p->field = field;
    snprintf(p->word, sizeof p->word, "%s", word ? word : "");
}

void place_at_stream(CommonState* fms, const char* file, FILE* stream)
{
    long line;
    LineWords w;
    if (streamPlace(stream, &line, &w))
        place_at(fms, file, (int)line, w.field, w.word);
    else
        place_at(fms, file, 0, 0, nullptr);
}

void place_hint(CommonState* fms, const char* format, ...)
{
    va_list ap;
    va_start(ap, format);
    vsnprintf(common(fms)->placeNext.hint, sizeof common(fms)->placeNext.hint, format, ap);
    va_end(ap);
}

bool place_make(CommonState* fms, char* out, size_t length)
{
    CommonState::ReportPlace& now = common(fms)->placeNow;
    now = common(fms)->placeNext;
    common(fms)->placeNext = CommonState::ReportPlace{};
    int commaField = 0;
    if (now.line <= 0) {
        long line;
        LineWords w;
        if (readerPlace(fms, &line, &w)) {
            snprintf(now.file, sizeof now.file, "%s", place_input_path(fms));
            now.line = (int)line;
            now.field = w.field;
            snprintf(now.word, sizeof now.word, "%s", w.word);
            if (w.commaField > 0 && w.commaField <= w.field) commaField = w.commaField;
        }
    }
    if (now.line <= 0 && !now.hint[0]) return false;
    size_t n = 0;
    auto add = [&](const char* format, auto... args) {
        if (n < length) {
            int k = snprintf(out + n, length - n, format, args...);
            if (k > 0) n += (size_t)k;
        }
    };
    if (now.line > 0) {
        add("at %s:%d", now.file[0] ? now.file : "(input)", now.line);
        if (now.field > 0) add(", field %d", now.field);
        if (now.word[0]) add(" (\"%s\")", now.word);
        if (commaField > 0)
            add("; field %d follows a comma between digits: a decimal comma splits a number in two",
                commaField);
        if (now.hint[0]) add("; ");
    }
    if (now.hint[0]) add("%s", now.hint);
    return true;
}

void place_check_hint(CommonState* fms)
{
    place_hint(fms,
               "`flowmir --check %s` lists every slip of the file with its line; to enable the echo feature, set "
               "the echo value (the third word of the project's first line) to 1, or run the input test (-t), "
               "which always echoes",
               common(fms)->projectPath);
}

int place_near(const char* word, const char* name)
{
    size_t a = strlen(word), b = strlen(name);
    if (a == b && strcasecmp(word, name) == 0) return 1;
    if (a == 0 || b == 0) return 0;
    if (a + 1 < b || b + 1 < a) return 0;
    size_t i = 0;
    while (i < a && i < b && lower(word[i]) == lower(name[i]))
        i++;
    if (a == b) {
        // one letter changed, or two neighbours swapped
        if (strcasecmp(word + i + 1, name + i + 1) == 0) return 2;
        if (i + 1 < a && lower(word[i]) == lower(name[i + 1]) && lower(word[i + 1]) == lower(name[i]) &&
            strcasecmp(word + i + 2, name + i + 2) == 0)
            return 2;
        return 0;
    }
    // one letter added or dropped
    return strcasecmp(a < b ? word + i : word + i + 1, a < b ? name + i + 1 : name + i) == 0 ? 2 : 0;
}

const char* place_nearest(const char* word, const char* const* names)
{
    const char* best = nullptr;
    int bestScore = 3;
    for (int i = 0; names[i] && names[i][0]; i++) {
        int s = place_near(word, names[i]);
        if (s > 0 && s < bestScore) {
            best = names[i];
            bestScore = s;
        }
    }
    return best;
}
