/* A C host calling the engine's own functions through the public headers: path split and
   merge, dates and times, the friction factor for hosts and the Gaussian elimination, each
   checked against the engine's documented examples. Compiled as C, it also checks that every
   public header is C. */
#include <math.h>
#include <stdio.h>
#include <stdlib.h>
#include <string.h>

#include "flowmir/engine.h"
#include "flowmir/flowmir.h"
#include "flowmir/fmi.h"

/* Counted by CHECK; a nonzero count makes main return 1. */
static int failures = 0;

/* Prints the file and line, then the message built from a printf format and its arguments, and
   counts the failure; the do-while(0) wrapper makes it one statement, so it can follow an unbraced
   if as in the datecon and timecon loops. */
#define CHECK(cond, ...)                                                                           \
    do {                                                                                           \
        if (!(cond)) {                                                                             \
            printf("%s:%d: ", __FILE__, __LINE__);                                                 \
            printf(__VA_ARGS__);                                                                   \
            printf("\n");                                                                          \
            failures++;                                                                            \
        }                                                                                          \
    } while (0)

static void checkText(const char* got, const char* want, const char* what)
{
    /* A null result fails and prints "(none)", so strcmp and printf never receive a null pointer. */
    CHECK(got && strcmp(got, want) == 0, "%s: got \"%s\", want \"%s\"", what, got ? got : "(none)", want);
}

static void checkNear(double got, double want, double relTol, const char* what)
{
    /* The tolerance is relative to want, so a want of zero would pass only on an exact match;
       every call here uses a nonzero want. */
    CHECK(fabs(got - want) <= relTol * fabs(want), "%s: got %.8g, want %.8g", what, got, want);
}

/* The last report, caught through the host's error function. */
static char lastWord[16], lastMsg[512];
/* Installed in main before any engine call, so every report lands here; word and message are cut
   to 15 and 511 characters. Callers clear lastMsg before a call that should report, so a stale
   message cannot pass the check. */
static int catchReport(FlowmirState* fms, const char* word, const char* msg, int* errorCount)
{
    (void)fms;
    (void)errorCount;
    snprintf(lastWord, sizeof lastWord, "%s", word);
    snprintf(lastMsg, sizeof lastMsg, "%s", msg);
    return 0;
}

static void paths(FlowmirState* fms)
{
    char drive[3], dir[256], name[256], ext[256], out[260];
    /* A drive buffer of 3 just holds "C:" and its terminator; the return value is the length of
       ".prj", 4. */
    int n = pathsplit(fms, "C:\\run\\case.one\\office.prj", drive, 3, dir, 256, name, 256, ext, 256);
    checkText(drive, "C:", "drive");
    checkText(dir, "\\run\\case.one\\", "directory");
    checkText(name, "office", "name");
    checkText(ext, ".prj", "extension");
    CHECK(n == 4, "pathsplit returns the extension's length: %d", n);
    /* The separator follows the last path split: a backslash here, a slash after the relative path
       below. */
    CHECK(getDirChar(fms) == '\\', "separator after a backslash path: %c", getDirChar(fms));

    /* The merge puts a separator after the directory and a point before the extension: "C:" +
       "\run" + "office" + "sim" gives C:\run\office.sim. */
    pathmerge(fms, out, (int)sizeof out, "C:", "\\run", "office", "sim");
    checkText(out, "C:\\run\\office.sim", "merged path");

    pathsplit(fms, "data/office", drive, 3, dir, 256, name, 256, ext, 256);
    checkText(drive, "", "no drive");
    checkText(dir, "data/", "relative directory");
    checkText(name, "office", "name without extension");
    checkText(ext, "", "no extension");
    CHECK(getDirChar(fms) == '/', "separator after a slash path: %c", getDirChar(fms));

    /* Null buffers of size zero leave out the drive and directory parts. */
    pathsplit(fms, "office.old.prj", NULL, 0, NULL, 0, name, 256, ext, 256);
    checkText(name, "office.old", "name up to the last point");
    checkText(ext, ".prj", "extension after the last point");

    /* 300 characters into a 260-byte buffer: the merge keeps 259 plus the terminator and reports
       the overrun through catchReport. */
    char longName[301];
    memset(longName, 'a', 300);
    longName[300] = '\0';
    lastMsg[0] = '\0';
    pathmerge(fms, out, (int)sizeof out, "", "", longName, "");
    CHECK(strlen(out) == 259, "overrun cut to 259 characters: %zu", strlen(out));
    checkText(lastMsg, "PathMerge: fullpath overrun\n", "overrun report");
}

static void datesAndTimes(FlowmirState* fms)
{
    char out[32];
    /* Days count from 1 in a year of 365 days: day 32 is 31 days of January plus one, so Feb01. */
    checkText(datestr(fms, 1, out), "Jan01", "datestr 1");
    checkText(datestr(fms, 32, out), "Feb01", "datestr 32");
    checkText(datestr(fms, 365, out), "Dec31", "datestr 365");
    checkText(datxstr(fms, 365, out), "12/31", "datxstr 365");
    checkText(timestr(fms, 86400, out), "24:00:00", "timestr 86400");
    checkText(timestr(fms, 0, out), "00:00:00", "timestr 0");
    /* A day of no month is refused, not written as a date that does not exist. */
    CHECK(datestr(fms, 400, out) == NULL && out[0] == '\0', "datestr 400 gave \"%s\"", out);
    /* The refusal is reported through the error function as well as by the null return. */
    checkText(lastMsg, " invalid day: 400\n", "datestr 400 report");
    CHECK(datxstr(fms, 0, out) == NULL && out[0] == '\0', "datxstr 0 gave \"%s\"", out);

    /* datecon returns 0 on success; it takes lower case and a space ("feb 3" is 31 + 3 = 34) and
       refuses Feb29, a day outside a 365-day year, and a month name of four letters. */
    static const struct {
        const char* text;
        int ok, day;
    } dates[] = {{"feb 3", 1, 34}, {"Dec31", 1, 365}, {"Feb29", 0, 0}, {"Janu01", 0, 0}};
    for (size_t i = 0; i < sizeof dates / sizeof dates[0]; i++) {
        int day = -1, rc = datecon(dates[i].text, &day);
        CHECK((rc == 0) == dates[i].ok, "datecon(%s) returned %d", dates[i].text, rc);
        if (dates[i].ok) CHECK(day == dates[i].day, "datecon(%s) = %d", dates[i].text, day);
    }
    /* 7:05:09 is 7 * 3600 + 5 * 60 + 9 = 25509; minutes written with one digit and any time past
       24:00:00 are refused. */
    static const struct {
        const char* text;
        int ok, seconds;
    } times[] = {{"24:00:00", 1, 86400}, {"7:05:09", 1, 25509}, {"7:5:09", 0, 0}, {"24:00:01", 0, 0}};
    for (size_t i = 0; i < sizeof times / sizeof times[0]; i++) {
        int t = -1, rc = timecon(times[i].text, &t);
        CHECK((rc == 0) == times[i].ok, "timecon(%s) returned %d", times[i].text, rc);
        if (times[i].ok) CHECK(t == times[i].seconds, "timecon(%s) = %d", times[i].text, t);
    }
}

static void frictionFactor(void)
{
    /* Laminar 64/Re; smooth pipes by the Blasius form below Re 100000, 0.221/Re^0.237 + 0.0032
       above; rough pipes by Colebrook (values of its fixed point); between Re 2300 and 3500 the
       blend of 64/Re and the turbulent value. */
    checkNear(ffdwc_w(1e-3, 1000.0, 0.0), 0.064, 1e-12, "laminar");
    /* The Blasius form is 0.3164 / Re^0.25. */
    checkNear(ffdwc_w(0.0, 5e4, 0.0), 0.3164 / pow(5e4, 0.25), 1e-6, "smooth, Blasius");
    checkNear(ffdwc_w(0.0, 2e5, 0.0), 0.221 / pow(2e5, 0.237) + 0.0032, 1e-6, "smooth, high Re");
    checkNear(ffdwc_w(1e-3, 1e5, 0.0), 0.0221745, 1e-4, "Colebrook, rr 1e-3, Re 1e5");
    checkNear(ffdwc_w(1e-3, 1e5, 0.02), 0.0221745, 1e-4, "Colebrook from a first guess");
    /* The blend weights 64/Re by 3500 - Re and the turbulent value by Re - 2300, divided by 1200:
       at Re 3000 the weights are 500 and 700. */
    checkNear(ffdwc_w(1e-4, 3000.0, 0.0), ((3500.0 - 3000.0) * 64.0 / 3000.0 + 700.0 * 0.0436091) / 1200.0,
              1e-4, "transition blend");
}

static void gaussElimination(FlowmirState* fms)
{
    /* 1-based n x (n+1) augmented matrix; the solution replaces the last column.
       2x + y - z = 8, -3x - y + 2z = -11, -2x + y + 2z = -3 has x = 2, y = 3, z = -1. */
    enum { N = 3 };
    /* The rows are copied into 1-based storage whose row 0 and column 0 stay unused, hence the N+1
       by N+2 size. */
    static const double rows[N][N + 1] = {{2, 1, -1, 8}, {-3, -1, 2, -11}, {-2, 1, 2, -3}};
    double storage[N + 1][N + 2];
    double* a[N + 1];
    for (int i = 1; i <= N; i++) {
        a[i] = storage[i];
        for (int j = 1; j <= N + 1; j++) a[i][j] = rows[i - 1][j - 1];
    }
    /* gaussp returns 0 for a system it solved. */
    CHECK(gaussp(fms, a, N) == 0, "gaussp of a regular system");
    checkNear(a[1][N + 1], 2.0, 1e-12, "x");
    checkNear(a[2][N + 1], 3.0, 1e-12, "y");
    checkNear(a[3][N + 1], -1.0, 1e-12, "z");

    /* A singular system: the second column has no pivot once the first is eliminated. */
    static const double singular[N][N + 1] = {{1, 2, 3, 1}, {2, 4, 6, 2}, {1, 2, 4, 3}};
    for (int i = 1; i <= N; i++)
        for (int j = 1; j <= N + 1; j++) a[i][j] = singular[i - 1][j - 1];
    /* Cleared so that only the report of this call can match the checks below. */
    lastMsg[0] = '\0';
    CHECK(gaussp(fms, a, N) != 0, "gaussp of a singular system");
    CHECK(strncmp(lastWord, "ERROR", 5) == 0, "zero pivot severity: %s", lastWord);
    CHECK(strstr(lastMsg, "Zero pivot element, row 2") != NULL, "zero pivot report: %s", lastMsg);
}

/* Without a state record every setter and run entry point says so (-1) and touches nothing. */
static void noStateRecord(void)
{
    /* Every call is made while the array is initialised, in order, and its code is kept for the
       loop below. */
    FlowmirState* none = NULL;
    const char* changes[] = {"zone:Room.T=293.15"};
    const struct {
        const char* name;
        int code;
    } calls[] = {
        {"flowmirSetGuiMode", flowmirSetGuiMode(none, 1)},
        {"flowmirSetPauseAtStart", flowmirSetPauseAtStart(none, 1)},
        {"flowmirSetInputTest", flowmirSetInputTest(none, 1)},
        {"flowmirSetQuiet", flowmirSetQuiet(none, 1)},
        {"flowmirSetCheck", flowmirSetCheck(none, 1)},
        {"flowmirSetDescribe", flowmirSetDescribe(none, 1)},
        {"flowmirSetFilterLoading", flowmirSetFilterLoading(none, 1)},
        {"flowmirSetFmuExport", flowmirSetFmuExport(none, "p.fmu")},
        {"flowmirSetChanges", flowmirSetChanges(none, changes, 1)},
        {"flowmirSetFactorisation", flowmirSetFactorisation(none, FLOWMIR_FACTOR_AUTO)},
        {"flowmirSetAirflowStart", flowmirSetAirflowStart(none, FLOWMIR_START_PREVIOUS)},
        {"SetupSimulation", SetupSimulation(none, "p.prj", 0, "", NULL)},
        {"flowmir", flowmir(none)},
        {"SimEnd", SimEnd(none, 0)},
    };
    /* Each entry point must refuse a null record with -1. */
    for (size_t i = 0; i < sizeof calls / sizeof calls[0]; i++)
        CHECK(calls[i].code == -1, "%s without a record returned %d", calls[i].name, calls[i].code);
    /* Freeing a null record is also exercised: the program must get past this call. */
    flowmirFreeState(none);
}

/* A change list with a missing entry is refused whole: the record keeps its earlier list. */
static void changeLists(FlowmirState* fms)
{
    const char* good[] = {"zone:Room.T=293.15"};
    const char* holed[] = {"zone:Room.T=293.15", NULL};
    /* Setters return 0 for an accepted value and 1 for a refused one. */
    CHECK(flowmirSetChanges(fms, good, 1) == 0, "a list of one change");
    CHECK(flowmirSetChanges(fms, holed, 2) == 1, "a list with a null entry");
    CHECK(flowmirSetChanges(fms, NULL, 1) == 1, "a missing list of one change");
    /* A null list with a count of zero is accepted as an empty list. */
    CHECK(flowmirSetChanges(fms, NULL, 0) == 0, "no changes");
    CHECK(flowmirSetFactorisation(fms, 7) == 1, "an unknown factorisation");
    CHECK(flowmirSetAirflowStart(fms, -1) == 1, "an unknown start");
    CHECK(flowmirSetQuiet(fms, 1) == 0, "quiet");
}

int main(void)
{
    /* Exit code 2 tells a missing state record apart from failed checks, which give 1. */
    FlowmirState* fms = flowmirNewState();
    if (!fms) return 2;
    /* Set before every other call, so the reports of later checks land in lastWord and lastMsg. */
    fmiSetErrorFunction(fms, catchReport);
    paths(fms);
    datesAndTimes(fms);
    frictionFactor();
    gaussElimination(fms);
    /* Works on its own null record and leaves fms untouched for the change lists that follow. */
    noStateRecord();
    changeLists(fms);
    flowmirFreeState(fms);
    if (failures) printf("%d failed checks\n", failures);
    else printf("all checks passed\n");
    /* The exit code is 0 only when every CHECK held. */
    return failures ? 1 : 0;
}
