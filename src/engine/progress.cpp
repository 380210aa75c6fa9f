// Progress drawn on a terminal. The line starts with a carriage return and ends with an erase
// to the end of the line, so each drawing replaces the previous one without a newline.
#include "engine/progress.h"

#include <limits.h>
#include <stdlib.h>
#include <unistd.h>

#include <chrono>
#include <cstdio>
#include <cstring>
#include <string>

#include "support/timeconv.h"

constexpr double DAY = 86400.0, YEAR = 365.0 * DAY;

static double wallSeconds(void)
{
    using namespace std::chrono;
    return duration<double>(steady_clock::now().time_since_epoch()).count();
}

// Simulated seconds from (day0, time0) to (day1, time1), across the year's end when day1 is
// earlier.
static double span(int day0, int time0, int day1, int time1)
{
    double s = (day1 - day0) * DAY + (time1 - time0);
    return s < 0.0 ? s + YEAR : s;
}

static void hms(double seconds, char* out, size_t size)
{
    long s = seconds < 0.0 ? 0 : (long)(seconds + 0.5);
    snprintf(out, size, "%ld:%02ld:%02ld", s / 3600, s / 60 % 60, s % 60);
}

int progress_wanted(FlowmirState* fms)
{
    return !fms->guiMode && !fms->quiet && !fms->cosim && isatty(STDERR_FILENO);
}

void progress_begin(FlowmirState* fms)
{
    auto& p = fms->progress;
    p.onTerminal = progress_wanted(fms);
    fms->consoleLineOpen = 0;
    p.startDay = fms->dayofy;
    p.startTime = fms->stepEndTime;
    p.wallStart = wallSeconds();
    p.wallLastDraw = -1.0;
}

void progress_step(FlowmirState* fms)
{
    auto& p = fms->progress;
    if (!p.onTerminal) return;
    bool last = fms->dayofy == fms->endDate && fms->stepEndTime >= fms->endTime;
    double now = wallSeconds();
    // A few drawings a second are enough to read; more would only slow a fast run.
    if (!last && p.wallLastDraw >= 0.0 && now - p.wallLastDraw < 0.2) return;
    p.wallLastDraw = now;

    double total = span(p.startDay, p.startTime, fms->endDate, fms->endTime);
    double done = span(p.startDay, p.startTime, fms->dayofy, fms->stepEndTime);
    if (last || done > total) done = total;
    double share = total > 0.0 ? done / total : 1.0;
    double elapsed = now - p.wallStart;
    char date[16], time[16], used[32], left[32];
    datestr(fms, fms->dayofy, date);
    timestr(fms, fms->stepEndTime, time);
    hms(elapsed, used, sizeof used);
    if (share > 0.0)
        hms(elapsed * (1.0 - share) / share, left, sizeof left);
    else
        snprintf(left, sizeof left, "?");
    // The key is only read from a terminal.
    fprintf(stderr, "\r %5.1f%%  %s %s  elapsed %s  left %s%s\033[K", 100.0 * share, date, time, used, left,
            isatty(STDIN_FILENO) ? "  (p pauses)" : "");
    fflush(stderr);
    fms->consoleLineOpen = 1;
}

double progress_clock(void)
{
    return wallSeconds();
}

void progress_paused(FlowmirState* fms, double seconds)
{
    if (seconds > 0.0) fms->progress.wallStart += seconds;
}

void progress_break(FlowmirState* fms)
{
    if (!fms || !fms->consoleLineOpen) return;
    fputc('\n', stderr);
    fflush(stderr);
    fms->consoleLineOpen = 0;
}

void progress_results(FlowmirState* fms, const char* const* paths, int n)
{
    if (!progress_wanted(fms) || n <= 0) return;
    progress_break(fms);
    std::string names;
    for (int i = 0; i < n; i++) {
        const char* slash = strrchr(paths[i], '/');
        names += i ? ", " : "";
        names += slash ? slash + 1 : paths[i];
    }
    // The folder as an absolute path: the user may have run the project from elsewhere.
    std::string dir(paths[0], strrchr(paths[0], '/') ? strrchr(paths[0], '/') - paths[0] : 0);
    char real[PATH_MAX];
    if (!realpath(dir.empty() ? "." : dir.c_str(), real)) snprintf(real, sizeof real, "%s", dir.c_str());
    fprintf(stderr, "Results written to %s: %s\n", real, names.c_str());
    fflush(stderr);
}
