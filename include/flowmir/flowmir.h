/* flowmir: multizone building airflow and contaminant transport engine. C interface. */
#ifndef FLOWMIR_FLOWMIR_H
#define FLOWMIR_FLOWMIR_H

#ifdef __cplusplus
extern "C" {
#endif

#define FLOWMIR_VERSION "3.4.1.4"

/* One run's state record. Hosts get one from flowmirNewState (or fmiGetNimbalState when
   co-simulating), set options, then call SetupSimulation. */
typedef struct FlowmirState FlowmirState;

FlowmirState* flowmirNewState(void);
void flowmirFreeState(FlowmirState* fms);

/* Host options, to set before SetupSimulation. Every setter and run entry point returns -1
   without a state record (a null pointer) and then does nothing; the setters return 0 when
   the option is set. */
int flowmirSetGuiMode(FlowmirState* fms, int on);
int flowmirSetPauseAtStart(FlowmirState* fms, int on);
int flowmirSetInputTest(FlowmirState* fms, int on);
int flowmirSetQuiet(FlowmirState* fms, int on);
/* Strict project check: the project is read as by the input test (which on also sets), and
   values left over on record lines, integers that read as octal, section counts that do not
   match their records, results switches this engine does not write and every reported
   error are written to standard output, one per line as PATH:LINE:FIELD: kind: message.
   An input test that completes exits with status 2 when anything was found. */
int flowmirSetCheck(FlowmirState* fms, int on);
/* Network description: the project is read and assembled as by the input test (turning this
   on turns the input test on), the network is written to standard output as one JSON document, and the run ends
   with status 0 (2 when the project has errors, and then nothing is written). */
int flowmirSetDescribe(FlowmirState* fms, int on);
/* The kinds the engine reads, as one JSON document on standard output, from its kind tables:
   per family (airflow elements, source/sink elements, control nodes, filter elements) each
   kind's code, keyword and flags, the values of its record in file order (name, kind, unit,
   whether it starts a line) and the fields a named change may set. Needs no project or state.
   Returns 0, or 1 when the document could not be written. */
int flowmirDescribeFormat(void);
/* Filter loading listing: at every listing time the mass each filter has captured of each
   species it acts on, and its efficiency where that follows its loading, are written to
   PROJECT.fll (off by default; without filters or contaminants no file is written, and an
   earlier one is deleted when the run completes, as with every results file whose switch is off). */
int flowmirSetFilterLoading(FlowmirState* fms, int on);
/* FMU export: the project is read and assembled as by the input test (turning this on turns
   the input test on), and when it passes, written to `out` as an FMI 2.0 co-simulation unit
   (an existing file is replaced only by a complete one); the run then ends with status 0, or 2
   when the project cannot be stepped or the unit cannot be written (the log says why). The
   string must last until SetupSimulation returns. 0, or -1 without a state record. */
int flowmirSetFmuExport(FlowmirState* fms, const char* out);
/* Named changes applied to the project once it is read, before the network is assembled:
   "KIND:NAME.FIELD=VALUE" (element, zone, path, source, sourceElement) or "weather=FILE",
   "contaminants=FILE", or "ambient:T|P|windSpeed|windDirection=VALUE" (the run control's
   outdoor conditions, held over the weather file); a NAME with '*' or '?' reaches every
   name it matches. The strings must last until SetupSimulation returns. A change that
   names nothing in the project is an ERROR and the run stops as for an unreadable project.
   Returns 0, or 1 when the list is missing or holds a null entry (the earlier changes kept). */
int flowmirSetChanges(FlowmirState* fms, const char* const* changes, int count);

/* Factorisation of the airflow Jacobian when the project asks for the symmetric skyline
   method: the one needing fewer operations (the default), the skyline itself, or a sparse
   L D L' on a minimum-degree ordering. Both give the same flows to rounding. Returns 0, or 1
   for an unknown choice (nothing changed). */
enum { FLOWMIR_FACTOR_AUTO = 0, FLOWMIR_FACTOR_SKYLINE = 1, FLOWMIR_FACTOR_LDLT = 2 };
int flowmirSetFactorisation(FlowmirState* fms, int choice);

/* Starting pressures of each step's airflow solution in a transient airflow simulation solved
   step by step: the last step's solution (the default), or a line through the last two
   steps' solutions, or a parabola through the last three. A start closer to the solution needs
   fewer Newton iterations where the weather and schedules move smoothly; the solution passes
   the same convergence test, so results differ from the default's within the run control's
   convergence tolerances. Set before SetupSimulation. Returns 0, or 1 for an unknown start
   (nothing changed). */
enum { FLOWMIR_START_PREVIOUS = 0, FLOWMIR_START_LINEAR = 1, FLOWMIR_START_QUADRATIC = 2 };
int flowmirSetAirflowStart(FlowmirState* fms, int start);

/* Run entry points. SetupSimulation returns 0 after a complete run (or a co-simulation set-up),
   nonzero when the project could not be read or there is nothing to simulate, and 2 (an
   ERROR, nothing changed) for a record that still holds a run not ended, such as a
   co-simulation set up and not ended. */
int SetupSimulation(FlowmirState* fms, const char* projectPath, int cosim, const char* extraLogText,
                    const char* bridgeAddress);
int flowmir(FlowmirState* fms);
int SimEnd(FlowmirState* fms, int steadyOnly);
void finish(FlowmirState* fms, int status);
int initFlowmirState(FlowmirState* fms);
int initCommonState(FlowmirState* fms);
int initCFDState(FlowmirState* fms);
void logRunStatistics(FlowmirState* fms);

/* Results database: finalizes the prepared statements and closes the connection, leaving the
   file (still under its temporary name until the run completes). The end of a run closes it
   anyway; a second close does nothing. */
void sqliteCloseDatabase(FlowmirState* fms);

/* Dialog hooks of a graphical host: not available in this engine (FATAL). */
int DlgStat(FlowmirState* fms, void* window, int date, int time, int day, int step);
long SimRunDlgProc(void* window, unsigned message, unsigned long wParam, long lParam);

/* Last reported message: 0 copied, -1 no state, 1 no buffer, 2 buffer too short.
   The buffer must hold length + 1 bytes. */
int getLastError(FlowmirState* fms, char* buffer, int length);

#ifdef __cplusplus
}
#endif

#endif
