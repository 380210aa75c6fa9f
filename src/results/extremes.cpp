// The run's extremes: noted at every step end, reported when the statistics close.
#include "results/extremes.h"

#include "network/airnet.h"
#include "project/run_modes.h"
#include "results/simfile.h"
#include "support/log.h"
#include "support/timeconv.h"

// Each extreme starts at 0 with the run's start date and time. A maximum is therefore noted only
// once a value rises above 0, and a minimum only once one falls below 0, which matches the sign
// tests in writeLog_extremes.
void extremesInit(ResultsState* fms)
{
    ResultsState::RunExtreme* all[] = {&fms->achMax, &fms->zonePgMax, &fms->zonePgMin, &fms->jctPgMax,
                                       &fms->jctPgMin};
    for (auto* x : all) {
        x->value = 0.0f;
        x->nr = -999;
        x->date = fms->date0;
        x->time = fms->time0;
    }
}

// The step's end time and the current day of year are stored, so every extreme is dated by the end
// of the step that reached it.
static void noteExtreme(ResultsState* fms, ResultsState::RunExtreme& x, float value, int nr)
{
    x.value = value;
    x.nr = nr;
    x.time = fms->stepEndTime;
    x.date = fms->dayofy;
}

void extremesCalc(ResultsState* fms)
{
    writeSim_daySummary_note(fms);
    forEachNode(fms, [fms](AirNode* n) {
        // Only nodes flagged NF_VARP take part.
        if (!(n->flags & NF_VARP)) return;
        bool zone = n->styp == NODE_ZONE;
        ResultsState::RunExtreme& hi = zone ? fms->zonePgMax : fms->jctPgMax;
        ResultsState::RunExtreme& lo = zone ? fms->zonePgMin : fms->jctPgMin;
        // The maximum never drops below 0 and the minimum never rises above it, so a value can
        // pass at most one of the two, which the else keeps.
        if (n->Pgage > hi.value)
            noteExtreme(fms, hi, n->Pgage, n->s_nr);
        else if (n->Pgage < lo.value)
            noteExtreme(fms, lo, n->Pgage, n->s_nr);
        if (zone && n->V > 0.0f) {
            // Throughflow counts each flow once: half the sum of the flow magnitudes.
            float ach = (float)(n->sumF * 1800.0 / (n->V * n->rho));
            if (ach > fms->achMax.value) noteExtreme(fms, fms->achMax, ach, n->s_nr);
        }
    });
}


// One extreme: printed only when it carries a value of its sign.
static void printExtreme(ResultsState* fms, LogFcn print, const char* format, const ResultsState::RunExtreme& x)
{
    char time[16], date[16];
    timestr(fms, x.time, time);
    datestr(fms, x.date, date);
    print(fms->logFile, format, x.value, x.nr, time, date);
}

void writeLog_extremes(ResultsState* fms, LogFcn print)
{
    // A null printer prints nothing, not even the closing blank line.
    if (!print) return;
    if (fms->achMax.value > 0)
        printExtreme(fms, print, "Maximum air exchange rate: ~%.1f ACH in zone %d at %s on %s\n", fms->achMax);
    if (fms->zonePgMax.value > 0)
        printExtreme(fms, print, "Maximum gage pressure: %.1f Pa in zone %d at %s on %s\n", fms->zonePgMax);
    if (fms->zonePgMin.value < 0)
        printExtreme(fms, print, "Minimum gage pressure: %.1f Pa in zone %d at %s on %s\n", fms->zonePgMin);
    if (fms->jctPgMax.value > 0)
        printExtreme(fms, print, "Maximum gage pressure: %.1f Pa in junction %d at %s on %s\n", fms->jctPgMax);
    if (fms->jctPgMin.value < 0)
        printExtreme(fms, print, "Minimum gage pressure: %.1f Pa in junction %d at %s on %s\n", fms->jctPgMin);
    // The blank line is printed even when no extreme carries a value.
    print(fms->logFile, "\n");
}

void extremesReport(ResultsState* fms)
{
    // Only transient airflow runs with a log function set report, always through the printer that
    // also flushes.
    if (isTransientAirflow(fms) && fms->logFcn) writeLog_extremes(fms, printToLogAndFlush);
}
