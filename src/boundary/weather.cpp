// The weather file: header, daily calendar, then dated records of ten values read forward
// through a bracket and interpolated linearly in time.
#include "boundary/weather.h"

#include <cerrno>
#include <cmath>
#include <cstdio>
#include <cstdlib>
#include <cstring>

#include "boundary/bracket.h"
#include "network/airnet.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/log.h"
#include "support/nxt.h"
#include "support/place.h"
#include "support/timeconv.h"

enum { DAYS_PER_YEAR = 365, LINE_LENGTH = 4096 };

// Largest magnitude of a value: the ambient conditions are published in single precision.
static const double FLOAT_LIMIT = 3.4028234663852886e38;

static const char* const valueName[WTH_NVAL] = {
    "ambient temperature", "barometric pressure", "wind speed", "wind direction", "humidity ratio",
    "value 6",             "value 7",             "value 8",    "value 9",        "value 10",
};

// An angle in degrees brought into [0, 360).
static double reduceDegrees(double deg)
{
    double r = std::fmod(deg, 360.0);
    if (r < 0.0) r += 360.0; // -1e-20 + 360 rounds to 360
    if (r >= 360.0 || r == 0.0) r = 0.0; // and no negative zero
    return r;
}

// "1/2 06:00:00": the record the bracket has just accepted, for messages.
static const char* recordText(BoundaryState* fms, char* out, size_t length)
{
    return bracket_record_text(fms, &fms->bnd.wthBracket, out, length);
}

// Plausible ranges of the values a run uses. A value outside is a slip of the file (a decimal
// comma, a missing value, degrees Celsius): below `lo`/above `hi` it is an error that stops the
// run, between them and the plausible range a warning, given once per value and run.
struct ValueRange {
    int index;
    double lo, plausibleLo, plausibleHi, hi;
    const char* unit;
};
static const ValueRange valueRanges[] = {
    {WTH_TAMB, 100.0, 200.0, 400.0, 1000.0, "K"}, // 100 to 200 K: checkAmbientT
    {WTH_PBAR, 10000.0, 50000.0, 110000.0, 200000.0, "Pa"},
    {WTH_WSPD, 0.0, 0.0, 60.0, 200.0, "m/s"},
    {WTH_HUMR, 0.0, 0.0, 50.0, 1000.0, "g/kg"},
};

static void checkRanges(BoundaryState* fms, const double* values, int line)
{
    char where[48];
    for (const ValueRange& r : valueRanges) {
        double v = values[r.index];
        bool bad = v < r.lo || v > r.hi;
        if (!bad && v >= r.plausibleLo && v <= r.plausibleHi) continue;
        if (r.index == WTH_TAMB && !bad && v < r.plausibleLo) continue;
        uint16_t bit = (uint16_t)(1u << r.index);
        if (!bad && (fms->wthRangeWarned & bit)) continue;
        if (!bad) fms->wthRangeWarned |= bit;
        place_at(fms, nullptr, line, r.index + 3, nullptr);
        if (r.index == WTH_TAMB && v < 100.0 && v > -100.0)
            place_hint(fms, "is this degrees Celsius? temperatures are in kelvin");
        errorf(fms, bad ? ERROR : WARNING, __FILE__, __LINE__,
               "WTH record %s: %s %g %s lies outside %g to %g %s", recordText(fms, where, sizeof where),
               valueName[r.index], v, r.unit, r.plausibleLo, r.plausibleHi, r.unit);
        if (bad) error(fms, FATAL, __FILE__, __LINE__, "Error encountered while reading WTH file", "");
    }
}

// Reads the ten values of the record the bracket has just accepted, from the rest of its line:
// every value must be there and be a number within single precision, and nothing may follow
// them. A missing one would read as 0 (0 K, 0 Pa) or as the next record's date, a decimal comma
// shifts every later value, and one beyond the range reads as an infinity. The wind direction
// is kept in [0, 360).
static void readValues(BoundaryState* fms, double* values)
{
    char text[LINE_LENGTH], where[48];
    if (!nxtwrd(fms, text, 2, sizeof text) && text[0] == '\0') text[0] = '\0';
    int line = place_reader_line(fms);
    char* words[WTH_NVAL + 1];
    int n = 0;
    bool comma = false;
    for (char* p = text; *p && n <= WTH_NVAL;) {
        while (*p == ' ' || *p == '\t' || *p == ',' || *p == '\r') {
            if (*p == ',' && p > text && p[-1] >= '0' && p[-1] <= '9' && p[1] >= '0' && p[1] <= '9') comma = true;
            p++;
        }
        if (!*p || *p == '!') break;
        words[n++] = p;
        while (*p && *p != ' ' && *p != '\t' && *p != ',' && *p != '\r')
            p++;
        if (*p == ',' && p > text && p[-1] >= '0' && p[-1] <= '9' && p[1] >= '0' && p[1] <= '9') comma = true;
        if (*p) *p++ = '\0';
    }
    if (n < WTH_NVAL) {
        place_at(fms, nullptr, line, n + 3, nullptr);
        errorf(fms, FATAL, __FILE__, __LINE__, "WTH record %s ends after %d of %d values",
               recordText(fms, where, sizeof where), n, WTH_NVAL);
    }
    if (n > WTH_NVAL) {
        place_at(fms, nullptr, line, WTH_NVAL + 3, words[WTH_NVAL]);
        if (comma) place_hint(fms, "a comma between digits splits a number in two: write decimals with a point");
        errorf(fms, ERROR, __FILE__, __LINE__, "WTH record %s holds more than %d values",
               recordText(fms, where, sizeof where), WTH_NVAL);
        error(fms, FATAL, __FILE__, __LINE__, "Error encountered while reading WTH file", "");
    }
    for (int i = 0; i < WTH_NVAL; i++) {
        const char* word = words[i];
        char* end;
        errno = 0;
        double v = std::strtod(word, &end);
        place_at(fms, nullptr, line, i + 3, word);
        if (*end != '\0') {
            error(fms, ERROR, __FILE__, __LINE__, word, " is not a (valid) number", "");
            error(fms, FATAL, __FILE__, __LINE__, "Error encountered while reading WTH file", "");
        }
        recordText(fms, where, sizeof where);
        if (std::isnan(v) || (std::isinf(v) && errno != ERANGE))
            error(fms, FATAL, __FILE__, __LINE__, "WTH record ", where, ": ", valueName[i], " ", word,
                  " is not finite", "");
        if (!(std::fabs(v) <= FLOAT_LIMIT))
            error(fms, FATAL, __FILE__, __LINE__, "WTH record ", where, ": ", valueName[i], " ", word,
                  " is beyond single-precision range", "");
        fms->placeNext = BoundaryState::ReportPlace{};
        values[i] = v;
    }
    checkRanges(fms, values, line);
    values[WTH_WDIR] = reduceDegrees(values[WTH_WDIR]);
}

// Keeps a wind direction pair on the short way round: 350 then 10 becomes 350 then 370. The
// earlier value is first brought back into [0, 360) so that storage does not grow as the wind
// keeps turning the same way; the later one is there already.
static void unwrapWindDirection(BoundaryState* fms)
{
    double& prev = fms->bnd.wthPrev[WTH_WDIR];
    double& next = fms->bnd.wthNext[WTH_WDIR];
    prev = reduceDegrees(prev);
    if (std::fabs(next - prev) > 180.0) {
        if (next < prev)
            next += 360.0;
        else
            prev += 360.0;
    }
}

static void checkAmbientT(BoundaryState* fms)
{
    if (fms->bnd.wthCheckT && fms->bnd.wthNext[WTH_TAMB] < 200.0) {
        place_at(fms, nullptr, place_reader_line(fms), WTH_TAMB + 3, nullptr);
        place_hint(fms, "is this degrees Celsius? temperatures are in kelvin");
        error(fms, ERROR, __FILE__, __LINE__, " Ambient temperature < 200K", "");
        fms->bnd.wthCheckT = 0;
    }
}

// Takes the record the bracket has just accepted: its values become the later ones.
static void takeRecord(BoundaryState* fms)
{
    memcpy(fms->bnd.wthPrev, fms->bnd.wthNext, sizeof fms->bnd.wthPrev);
    readValues(fms, fms->bnd.wthNext);
    unwrapWindDirection(fms);
    checkAmbientT(fms);
}

static void applyCalendar(BoundaryState* fms, int day)
{
    fms->bnd.wthDay = day;
    if (!fms->bnd.dyt || day < 1 || day > DAYS_PER_YEAR || fms->bnd.dyt[day] == 0) return; // not in the calendar
    fms->dayOfWeek = fms->bnd.dyw[day];
    fms->dayType = fms->bnd.dyt[day];
    fms->dstFlag = fms->bnd.dst[day];
}

// The calendar must hold every day of the period. A period that runs across the end of the year
// needs the days up to 365 and from day 1, so that it is refused here and not at midnight of
// day 365.
static void checkPeriod(BoundaryState* fms, int first, int last, int startDay, int endDay)
{
    if (first < 1 || last < first)
        error(fms, FATAL, __FILE__, __LINE__, "Invalid weather file date sequence", "");
    if (startDay < first) error(fms, FATAL, __FILE__, __LINE__, "Start date not on weather file", "");
    bool wraps = endDay < startDay;
    if (last < endDay || (wraps && (first > 1 || last < DAYS_PER_YEAR))) {
        if (wraps) bracket_place_wrapped_end(fms, "weather", first, last);
        error(fms, FATAL, __FILE__, __LINE__, "End date not on weather file", "");
    }
}

// One field of a calendar line, which must be there: the file may not end inside the calendar.
static void calendarWord(BoundaryState* fms, char* word, const char* what, const char* dateText)
{
    nxtwrd(fms, word, 0, LINE_LENGTH);
    if (word[0] == '\0')
        error(fms, FATAL, __FILE__, __LINE__, "Missing ", what, " in weather file; day ", dateText, "");
}

// An integer field of a calendar line; one that cannot be read stops the run.
static int calendarInt(BoundaryState* fms, const char* what, const char* dateText)
{
    char word[LINE_LENGTH];
    calendarWord(fms, word, what, dateText);
    int16_t v;
    if (shortcon(word, &v))
        error(fms, FATAL, __FILE__, __LINE__, "Bad ", what, " in weather file; day ", dateText, ": ", word,
              "");
    return v;
}

static void readCalendar(BoundaryState* fms, int first, int last)
{
    char dateText[16], word[LINE_LENGTH];
    for (int d = first;; d = d % DAYS_PER_YEAR + 1) {
        datxstr(fms, d, dateText);
        int c = readMDx(fms, 1);
        if (c == -1)
            error(fms, FATAL, __FILE__, __LINE__, "Missing calendar line in weather file; day ", dateText,
                  "");
        if (c != d) errorf(fms, FATAL, __FILE__, __LINE__, "Incorrect weather file date: %d", c);
        int dow = calendarInt(fms, "day of week", dateText);
        if (dow < 1 || dow > 7)
            error(fms, WARNING, __FILE__, __LINE__, "Invalid day of week in weather file; day ", dateText,
                  "");
        fms->bnd.dyw[d] = (uint8_t)dow;
        int type = calendarInt(fms, "day type", dateText);
        if (type < 1 || type > 12)
            error(fms, FATAL, __FILE__, __LINE__, "Invalid day type in weather file; day ", dateText, "");
        fms->bnd.dyt[d] = (uint8_t)type;
        fms->bnd.dst[d] = (uint8_t)calendarInt(fms, "daylight-saving flag", dateText);
        calendarWord(fms, word, "calendar value", dateText); // carried by the file, not used
        double ignored;
        if (dblcon(word, &ignored))
            error(fms, FATAL, __FILE__, __LINE__, "Bad calendar value in weather file; day ", dateText, ": ",
                  word, "");
        if (d == last) break;
    }
}

void WTH_init(BoundaryState* fms, int startDay, int endDay, int allocateDays)
{
    if (fms->bnd.wthFile) { // prepared again: start from the top
        fclose(fms->bnd.wthFile);
        fms->bnd.wthFile = nullptr;
    }
    FILE* saved = openInput_bracket(fms, fms->wthPath, &fms->bnd.wthFile, "WTH");
    static const char* const header[3] = {"WeatherFile", "Flowpad", "2.0"};
    checkHeader_bracket(fms, header, "Bad weather file: ", fms->wthPath);

    char line[LINE_LENGTH];
    nxtwrd(fms, line, 4, sizeof line); // description
    int first = readMDx(fms, 1);
    int last = readMDx(fms, 0);
    if (first == -1 || last == -1)
        error(fms, FATAL, __FILE__, __LINE__, "Missing calendar period in weather file", "");
    checkPeriod(fms, first, last, startDay, endDay);

    if (!fms->bnd.dyw) { // a repeated run keeps the tables of the first call
        fms->bnd.dyw = alc_vt<uint8_t>(fms, 1, DAYS_PER_YEAR, "dyw");
        fms->bnd.dyt = alc_vt<uint8_t>(fms, 1, DAYS_PER_YEAR, "dyt");
        fms->bnd.dst = alc_vt<uint8_t>(fms, 1, DAYS_PER_YEAR, "dst");
    }
    readCalendar(fms, first, last);
    applyCalendar(fms, startDay);

    firstRecord_bracket(fms, &fms->bnd.wthBracket, "WTH");
    if (allocateDays) fms->bnd.wthCheckT = 1; // reported at most once per run
    readValues(fms, fms->bnd.wthNext);
    memcpy(fms->bnd.wthPrev, fms->bnd.wthNext, sizeof fms->bnd.wthPrev);
    checkAmbientT(fms);
    releaseInput_bracket(fms, &fms->bnd.wthFile, saved);
}

void WTH_restart(BoundaryState* fms, int startDay, int endDay)
{
    // A file ended early by "*" is still the run's: its calendar stays loaded.
    if (!fms->bnd.wthFile && !fms->bnd.dyt) return;
    WTH_init(fms, startDay, endDay, 0);
}

int WTH_get(BoundaryState* fms, int day, int time, int advancePastNow)
{
    Bracket* b = &fms->bnd.wthBracket;
    int ahead;
    if (fms->bnd.wthFile) {
        FILE* saved = useInput_bracket(fms, &fms->bnd.wthFile);
        ahead = advance_bracket(fms, b, "WTH", day, time, advancePastNow, takeRecord, nullptr);
        releaseInput_bracket(fms, &fms->bnd.wthFile, saved);
    } else {
        ahead = bracketAhead(b, day, time); // the file ended early: values held
    }

    if (day != fms->bnd.wthDay) applyCalendar(fms, day);

    double h = bracketWeight(fms, b, ahead, "WTH");
    for (int i = 0; i < WTH_NVAL; i++) {
        if (h <= 0.0)
            fms->bnd.wthNow[i] = fms->bnd.wthNext[i];
        else if (h >= 1.0)
            fms->bnd.wthNow[i] = fms->bnd.wthPrev[i];
        else
            fms->bnd.wthNow[i] = fms->bnd.wthNext[i] + (fms->bnd.wthPrev[i] - fms->bnd.wthNext[i]) * h;
    }

    const double* now = fms->bnd.wthNow;
    // What a co-simulation host set holds over the file.
    const unsigned host = fms->cosimLists.hostSet;
    using S = ProjectState;
    if (fms->ambt) {
        if (!(host & S::HOST_TAMB)) fms->ambt->T = now[WTH_TAMB];
        fms->ambt->P = 0.0;
    }
    if (!(host & S::HOST_TAMB)) fms->Tambt = (float)now[WTH_TAMB];
    if (!(host & S::HOST_PAMB)) fms->Pambt = now[WTH_PBAR];
    if (!(host & S::HOST_WSPD)) fms->Wspd = (float)now[WTH_WSPD];
    if (!(host & S::HOST_WDIR)) {
        fms->Wdir = (float)reduceDegrees(now[WTH_WDIR]);
        if (fms->Wdir >= 360.0f) fms->Wdir = 0.0f; // just below 360 rounds up in single precision
    }
    if (!(host & S::HOST_WAMB)) {
        fms->Wambt = (float)(now[WTH_HUMR] / 1000.0);
        if (fms->ambt && fms->ambt->Mf && fms->iH2O >= 0 && fms->iH2O < fms->nctm)
            fms->ambt->Mf[fms->iH2O] = fms->Wambt / (1.0 + fms->Wambt);
    }

    if (fms->listLevel > 1)
        LOG(fms, "  WTH: %g C, %g Pa, %g m/s, %g deg, %g g/kg\n", fms->Tambt - 273.15, fms->Pambt,
            (double)fms->Wspd, (double)fms->Wdir, fms->Wambt * 1000.0);
    return ahead;
}

int WTH_get_day_type(BoundaryState* fms, int day)
{
    if (!fms->bnd.dyt || day < 1 || day > DAYS_PER_YEAR || fms->bnd.dyt[day] == 0) return fms->dayType;
    return fms->bnd.dyt[day];
}

void WTH_close(BoundaryState* fms)
{
    fre_vt(fms, fms->bnd.dyw, 1, DAYS_PER_YEAR);
    fre_vt(fms, fms->bnd.dyt, 1, DAYS_PER_YEAR);
    fre_vt(fms, fms->bnd.dst, 1, DAYS_PER_YEAR);
    if (fms->bnd.wthFile) fclose(fms->bnd.wthFile);
    fms->bnd.wthFile = nullptr;
}
