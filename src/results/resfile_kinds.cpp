// The results names of a project and how each deletable kind is recognised.
#include "results/resfile_kinds.h"

#include <fcntl.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cctype>
#include <cstdint>
#include <cstring>
#include <string>
#include <vector>

#include "results/simfile.h"

namespace {

// The first bytes of a file are enough to know it: every header below fits well within them
// (a database's table list sits in its first pages).
enum { HEAD_BYTES = 65536 };

// The first bytes of the regular file at path and its size; false when it cannot be read.
bool readHead(const std::string& path, std::string& head, off_t& size)
{
    int fd = open(path.c_str(), O_RDONLY | O_NOFOLLOW | O_NONBLOCK | O_CLOEXEC);
    if (fd < 0) return false;
    struct stat st;
    bool ok = fstat(fd, &st) == 0 && S_ISREG(st.st_mode);
    if (ok) {
        size = st.st_size;
        head.resize((size_t)std::min<off_t>(st.st_size, HEAD_BYTES));
        size_t done = 0;
        while (done < head.size()) {
            ssize_t n = read(fd, head.data() + done, head.size() - done);
            if (n <= 0) break;
            done += (size_t)n;
        }
        head.resize(done);
    }
    close(fd);
    return ok;
}

int32_t intAt(const std::string& head, int i)
{
    int32_t v = 0;
    memcpy(&v, head.data() + 4 * i, 4);
    return v;
}

bool isFlag(int32_t v)
{
    return v == 0 || v == 1;
}

// The .sim file: its type, counts that are not negative and the three result switches.
bool simHeader(const std::string&, const std::string& head, off_t)
{
    if (head.size() < 4 * (size_t)SIM_HEADER_INTS || intAt(head, 0) != SIM_FILE_TYPE) return false;
    for (int i = 1; i <= 6; i++)
        if (intAt(head, i) < 0) return false;
    return isFlag(intAt(head, 11)) && isFlag(intAt(head, 12)) && isFlag(intAt(head, 13));
}

// The cross reference of the short-time-step files: its type, the three file switches and a
// size that is its header and one record per one-dimensional zone.
enum { RXR_TYPE = 24, RXR_INTS = 13, RXR_ZONE_BYTES = 2 * 4 + 6 * 4 };
bool rxrHeader(const std::string&, const std::string& head, off_t size)
{
    if (head.size() < 4 * (size_t)RXR_INTS || intAt(head, 0) != RXR_TYPE) return false;
    for (int i = 6; i <= 8; i++)
        if (!isFlag(intAt(head, i))) return false;
    int32_t zones = intAt(head, 11);
    return zones >= 0 && size == 4 * RXR_INTS + (off_t)zones * RXR_ZONE_BYTES;
}

// A short-time-step zone file: records of day, time and the values its cross reference beside
// it counts (which = 0 .rzf, 1 .rzm, 2 .rz1); without that cross reference it is not known.
bool zoneRecords(const std::string& path, const std::string& head, off_t size, int which)
{
    std::string rxr = path.substr(0, path.size() - 4) + ".rxr", h;
    off_t rxrSize = 0;
    if (!readHead(rxr, h, rxrSize) || !rxrHeader(rxr, h, rxrSize) || intAt(h, 6 + which) != 1) return false;
    int64_t nctm = intAt(h, 9), nzone = intAt(h, 10), cells = intAt(h, 12);
    int64_t values = which == 0 ? 3 * nzone : which == 1 ? nctm * nzone : nctm * cells;
    if (values < 0) return false;
    int64_t record = 8 + 4 * values;
    if (size % record != 0) return false;
    if (size == 0) return true;
    int32_t day = intAt(head, 0), time = intAt(head, 1);
    return day >= 1 && day <= 365 && time >= 0 && time <= 86400;
}
bool rzfRecords(const std::string& p, const std::string& h, off_t s) { return zoneRecords(p, h, s, 0); }
bool rzmRecords(const std::string& p, const std::string& h, off_t s) { return zoneRecords(p, h, s, 1); }
bool rz1Records(const std::string& p, const std::string& h, off_t s) { return zoneRecords(p, h, s, 2); }

// The database: an SQLite file holding the run-information table this engine creates.
bool sqliteTables(const std::string&, const std::string& head, off_t)
{
    static const char MAGIC[] = "SQLite format 3";
    return head.compare(0, sizeof MAGIC, MAGIC, sizeof MAGIC) == 0 &&
           head.find("CREATE TABLE SIMINFO (id INTEGER PRIMARY KEY") != std::string::npos;
}

// A text header, line by line: each line a list of tab-separated fields, whole-line
// alternatives separated by '|'. A field is literal text, or literal text followed by one code:
// %d an integer, %D a date (Jan01), %X a date (1/1), %s any text, %p the project's name, %P a
// path whose file is the project's; %* (a field of its own, the last) any further fields.
struct ResultsKind {
    const char* ext;
    bool perPart;  // NAME_part.ext (a species, a CFD zone) rather than NAME.ext
    const char* lines[5];  // its header's first lines, or none
    bool (*known)(const std::string& path, const std::string& head, off_t size);  // or a check
};

// Every results name of a project. A kind that a run deletes when its switch is off has a
// pattern or a check; the others (reports of special runs, restart and CFD files) are only
// ever replaced, so a commit record may name them but nothing deletes them.
#define STATS "avg\tdev\tmin\tmin\tmax\tmax"
const ResultsKind KINDS[] = {
    {".sim", false, {}, simHeader},
    {".ach", false, {"%D\t%D\t%d\t%d\t%d\t%s", "day\ttime\tpath\tduct\ttotal|day\tb-w\t" STATS}, nullptr},
    {".age", false, {"%d\t%D\t%D\t%d\t%d\t%d", "day\ttime\t%*|day\tzone\t" STATS}, nullptr},
    {".cbw", false, {"%d\t%d\t%D\t%D", "day\tzone\tctm\t" STATS}, nullptr},
    {".csm", false, {"Project:  %P", "", "%d\tcontaminants", "Name\tEffDens\tMeanDiameter"}, nullptr},
    {".ebw", false, {"%d\t%d\t%X\t%X\t%d\t%d\t%d", "day\ttime\tctm\t%*|day\tpexp\tctm\t" STATS}, nullptr},
    {".log", false, {"!\t \t \t%*", "!Date\tTime\t[s]\t%*"}, nullptr},
    {".fll", false, {"!\t \t \t%*", "!Date\tTime\t[s]\t%*"}, nullptr},
    {".srf", false, {"Project:  %p", "", "nr\tzone\ttype\tspecies\tunits\ttrace/non-trace"}, nullptr},
    {".cex", false, {"Project:  %p", "nctm\tunits"}, nullptr},
    {".cex", true, {"Project:  %p", "npath\tctm_name\tunits"}, nullptr},
    {".sqlite3", false, {}, sqliteTables},
    {".rxr", false, {}, rxrHeader},
    {".rzf", false, {}, rzfRecords},
    {".rzm", false, {}, rzmRecords},
    {".rz1", false, {}, rz1Records},
    {".rst", false, {}, nullptr},
    {".val", false, {}, nullptr},
    {".bal", false, {}, nullptr},
    {".cpr", false, {}, nullptr},
    {".bal", true, {}, nullptr},
    {".dat", true, {}, nullptr},
    {".ret", true, {}, nullptr},
    {".out", true, {}, nullptr},
    {".var", true, {}, nullptr},
    {".cmo", true, {}, nullptr},
    {".mon", true, {}, nullptr},
};

#undef STATS

// The kind of a bare name of the project's, or none.
const ResultsKind* kindOf(const ResultsState* fms, const std::string& name)
{
    const std::string project = fms->_prjname;
    if (project.empty() || name.find('/') != std::string::npos || name.compare(0, project.size(), project) != 0)
        return nullptr;
    std::string rest = name.substr(project.size());
    for (const ResultsKind& k : KINDS) {
        size_t n = strlen(k.ext);
        if (!k.perPart) {
            if (rest == k.ext) return &k;
        } else if (rest.size() > n + 1 && rest[0] == '_' && rest.compare(rest.size() - n, n, k.ext) == 0) {
            return &k;
        }
    }
    return nullptr;
}

bool digits(const std::string& s, size_t from, size_t to)
{
    if (from >= to) return false;
    for (size_t i = from; i < to; i++)
        if (s[i] < '0' || s[i] > '9') return false;
    return true;
}

// Whether one field of a file matches one field of a pattern.
bool fieldMatches(const ResultsState* fms, const std::string& field, const std::string& pattern)
{
    size_t code = pattern.find('%');
    if (code == std::string::npos) return field == pattern;
    if (field.compare(0, code, pattern, 0, code) != 0) return false;
    std::string v = field.substr(code);
    std::string project = fms->_prjname;
    switch (pattern[code + 1]) {
    case 'd': return digits(v, v[0] == '-' ? 1 : 0, v.size());
    case 'D': return v.size() == 5 && isupper((unsigned char)v[0]) && islower((unsigned char)v[1]) &&
                     islower((unsigned char)v[2]) && digits(v, 3, 5);
    case 'X': {
        size_t slash = v.find('/');
        return slash != std::string::npos && digits(v, 0, slash) && digits(v, slash + 1, v.size());
    }
    case 's': return !v.empty();
    case 'p': return v == project;
    case 'P': {
        size_t slash = v.find_last_of('/');
        std::string file = slash == std::string::npos ? v : v.substr(slash + 1);
        return file.size() > project.size() + 1 && file.compare(0, project.size(), project) == 0 &&
               file[project.size()] == '.';
    }
    default: return false;
    }
}

std::vector<std::string> split(const std::string& text, char at)
{
    std::vector<std::string> parts;
    size_t from = 0;
    for (;;) {
        size_t end = text.find(at, from);
        parts.push_back(text.substr(from, end == std::string::npos ? std::string::npos : end - from));
        if (end == std::string::npos) return parts;
        from = end + 1;
    }
}

bool lineMatches(const ResultsState* fms, const std::string& line, const std::string& pattern)
{
    std::vector<std::string> fields = split(line, '\t'), want = split(pattern, '\t');
    bool more = !want.empty() && want.back() == "%*";
    if (more) want.pop_back();
    if (fields.size() < want.size() || (!more && fields.size() != want.size())) return false;
    for (size_t i = 0; i < want.size(); i++)
        if (!fieldMatches(fms, fields[i], want[i])) return false;
    return true;
}

// Whether the head starts with the kind's header lines, each one whole.
bool headerMatches(const ResultsState* fms, const ResultsKind& kind, const std::string& head)
{
    size_t at = 0;
    for (const char* pattern : kind.lines) {
        if (!pattern) break;
        size_t end = head.find('\n', at);
        if (end == std::string::npos) return false;
        std::string line = head.substr(at, end - at);
        bool any = false;
        for (const std::string& alternative : split(pattern, '|')) any = any || lineMatches(fms, line, alternative);
        if (!any) return false;
        at = end + 1;
    }
    return true;
}

}  // namespace

bool resfile_owned(const ResultsState* fms, const char* name)
{
    return kindOf(fms, name) != nullptr;
}

bool resfile_recognised(const ResultsState* fms, const char* path)
{
    std::string full = path;
    size_t slash = full.find_last_of('/');
    const ResultsKind* kind = kindOf(fms, slash == std::string::npos ? full : full.substr(slash + 1));
    if (!kind || (!kind->lines[0] && !kind->known)) return false;
    std::string head;
    off_t size = 0;
    if (!readHead(full, head, size)) return false;
    if (kind->known) return kind->known(full, head, size);
    return headerMatches(fms, *kind, head);
}
