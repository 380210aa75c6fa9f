/* flowmir: the engine's own functions for hosts. Everything the run uses internally is callable
   by its plain name with the arguments below: the element models, solvers, readers, writers,
   date and time conversions, memory and error functions. Records other than the state record
   are opaque here and passed by pointer; a host that only runs projects or steps them needs
   flowmir.h and fmi.h alone.

   Every function takes the run's state record first where it has one. Indices are 1-based
   (contaminant indices 0-based), dates are days 1..365, times seconds after midnight.

   Not exported under their plain names:
   - error (the reporting function with its pieces of text closed by ""): the name is glibc's
     error(3), and a library exporting it would take the C library's place for every library of
     the host's process. errorf reports the same way with a printf format; errorMinimal and
     getLastError serve hosts as well.
   - errorFcn, model and eq are not functions of the library: the first is the host's error
     display callback (fmiSetErrorFunction), the second the model function of a filter element,
     the third the equation number of a node and species.
   The other names do not clash with the C library or the libraries the engine uses (flow,
   input, finish and exposure are not C library functions), and the library binds its own calls
   to its own functions, so a host that defines one of these names for itself changes nothing
   inside a run.

   Where an argument list differs from the short form in the engine's documentation, the engine
   passes explicitly what the short form leaves implicit: occ_loc takes the number of points
   (never reads past the last one); the section readers (ctrl_read, dschd_read, wschd_read,
   wind_read) take the project-reading block list only; findPolMassRates and
   findPolMassRates_cse_implicit take the system record, which holds the matrix, pattern,
   generation vector, sink lists and species range; inctmctm takes the system whose source
   vector it fills; sumCseGenRemoveMass needs no occupant list. */
#ifndef FLOWMIR_ENGINE_H
#define FLOWMIR_ENGINE_H

#include <stdbool.h>
#include <stddef.h>
#include <stdint.h>
#include <stdio.h>

#include "flowmir/flowmir.h"

/* FLOWMIR_ENGINE_H_CXX: the engine's own check reads these declarations as C++ ones. */
#if defined(__cplusplus) && !defined(FLOWMIR_ENGINE_H_CXX)
extern "C" {
#endif

/* Records of the engine, opaque to hosts. */
typedef struct AfMat AfMat;
typedef struct AirLink AirLink;
typedef struct Bracket Bracket;
typedef struct CfdRange CfdRange;
typedef struct ColEntry ColEntry;
typedef struct CseInstance CseInstance;
typedef struct CseSink CseSink;
typedef struct CsfPoint CsfPoint;
typedef struct CtrlNode CtrlNode;
typedef struct DaySchedule DaySchedule;
typedef struct Exposure Exposure;
typedef struct FmcvJacIntfc FmcvJacIntfc;
typedef struct MemBlock MemBlock;
typedef struct MfSystem MfSystem;
typedef struct OccSource OccSource;
typedef struct Skyline Skyline;
typedef struct SparseSolver SparseSolver;
typedef struct StsDuct StsDuct;
typedef struct WpSeg WpSeg;
struct _exception;
struct _generic_N_Vector;
struct _generic_SUNMatrix;

/* The log print function of the state record (printToLog, printToLogAndFlush). */
typedef int (*LogFcn)(FILE* stream, const char* format, ...);
/* A Jacobian function of the variable-step integrator (its vectors and matrix by pointer). */
typedef int (*FmcvJacFn)(double t, struct _generic_N_Vector* y, struct _generic_N_Vector* fy,
                         struct _generic_SUNMatrix* Jm, void* userData, struct _generic_N_Vector* tmp1,
                         struct _generic_N_Vector* tmp2, struct _generic_N_Vector* tmp3);

/* ---- Run driver: run sequence, clock and time-step loop, restart files ---- */

/* The cyclic driver */
void drive_sim_loop_cyclic(FlowmirState* fms);

/* Restart file ".rst" */
void set_urst_init(FlowmirState* fms);
void set_urst_open(FlowmirState* fms);
void writeRst_stepTime(FlowmirState* fms, int day, int time);
int rstget(FlowmirState* fms, int date);
void set_urst_close(FlowmirState* fms, int remove);
int sim_init_restart(FlowmirState* fms);

/* Steady initialisation and the shared clock rule */
int sim_init(FlowmirState* fms, int steadyOnly);
int timeElapsed(FlowmirState* fms, int day, int time);

/* Transient loop, day change, interrupts, extremes, summaries */
int sim_loop_init(FlowmirState* fms, int write);
int sim_loop_start(FlowmirState* fms, int write);
int sim_loop_done(FlowmirState* fms, int write);
void rolloverNewSimDate(FlowmirState* fms, int write);
int simInterrupt_checkInterrupt(FlowmirState* fms);
void simInterrupt_writeInstructions(FlowmirState* fms);
void extremesInit(FlowmirState* fms);
void extremesCalc(FlowmirState* fms);
void writeSummaries_dayEnd(FlowmirState* fms);
void writeSummaries_simEnd(FlowmirState* fms);

/* ---- Runtime support: errors and log, text reader and fields, dates and times, memory, paths, console ----
 */

/* Console questions and keyboard polling */
char* Getstr(FlowmirState* fms, const char* prompt, char* buffer, int size);
void Pause(FlowmirState* fms);
int getkey_nowait(void);
int getkey_wait(FlowmirState* fms);
int noyes_console(FlowmirState* fms, const char* question);
int noyes_gui(FlowmirState* fms, const char* question);

/* Error reporting and traps */
int errorf(FlowmirState* fms, int severity, const char* sourceFile, int line, const char* format, ...);
int errorMinimal(FlowmirState* fms, int severity, const char* text);
int errorToGui(FlowmirState* fms, const char* caption, const char* text, int* errorCount);
void setErrorTraps(void);
int _matherr(struct _exception* e);

/* Field conversions (0 on success) */
int longcon(const char* text, int32_t* out);
int intcon(const char* text, int* out);
int shortcon(const char* text, int16_t* out);
int dblcon(const char* text, double* out);
int fltcon(const char* text, float* out);

/* Tracked memory blocks */
void* alc_e(FlowmirState* fms, size_t size, const char* name);
void* fre_e(FlowmirState* fms, void* memory, size_t size, const char* name);
void* alc_v(FlowmirState* fms, int lo, int hi, size_t elementSize, const char* name);
void* fre_v(FlowmirState* fms, void* array, int lo, int hi, size_t elementSize);
void* alc_mc(FlowmirState* fms, int r0, int r1, int c0, int c1, size_t elementSize, const char* name);
void* fre_mc(FlowmirState* fms, void* matrix, int r0, int r1, int c0, int c1, size_t elementSize);
void* alc_mr(FlowmirState* fms, int r0, int r1, int c0, int c1, size_t elementSize, const char* name);
void* fre_mr(FlowmirState* fms, void* matrix, int r0, int r1, int c0, int c1, size_t elementSize);
void* alc_mvc(FlowmirState* fms, int r0, int r1, const int* counts, size_t elementSize, const char* name,
              int* total);
void* fre_mvc(FlowmirState* fms, void* matrix, int r0, int r1, const int* counts, size_t elementSize);
void* alc_ac(FlowmirState* fms, int i0, int i1, int j0, int j1, int k0, int k1, size_t elementSize,
             const char* name);
void* fre_ac(FlowmirState* fms, void* array, int i0, int i1, int j0, int j1, int k0, int k1,
             size_t elementSize);
MemBlock* alc_eci(FlowmirState* fms, int blockSize, const char* name);
void* alc_ec(FlowmirState* fms, MemBlock** blockList, size_t size, const char* name);
void* fre_ec(FlowmirState* fms, MemBlock* blockList, const char* name);
int MemNet(FlowmirState* fms, const char* label);
void MemList(FlowmirState* fms);

/* The run's log file */
FILE* openLogFile(FlowmirState* fms, const char* path);
int closeLogFile(FILE** stream);
void getXLogFileName(FlowmirState* fms, const char* drive, const char* dir, const char* name, char* out,
                     int outLength);
int printToLog(FILE* stream, const char* format, ...);
int printToLogAndFlush(FILE* stream, const char* format, ...);
int lognote(FlowmirState* fms, const char* text, const char* sourceFile, int line);
float cputime(float start);

/* Text stream reader */
int nxtopen(FlowmirState* fms, const char* path, const char* callerFile, int callerLine);
int nxtclose(FlowmirState* fms);
void nxtrewind(FlowmirState* fms);
int nxtseek(FlowmirState* fms, long offset, int origin);
int nxttell(FlowmirState* fms);
char* nxtwrd(FlowmirState* fms, char* buffer, int mode, int bufferLength);
int skip_data(FlowmirState* fms);
int same_data(FlowmirState* fms, FILE* out);
int same_line(FlowmirState* fms, FILE* out);

/* Paths, file copy */
int pathsplit(FlowmirState* fms, const char* path, char* drive, int driveLength, char* dir, int dirLength,
              char* name, int nameLength, char* ext, int extLength);
void pathmerge(FlowmirState* fms, char* out, int outLength, const char* drive, const char* dir,
               const char* name, const char* ext);
void convertDirChars(FlowmirState* fms, char* text);
void setDirChar(FlowmirState* fms, char c);
char getDirChar(FlowmirState* fms);
int fileCopy(FILE* logStream, const char* from, const char* to);
FILE* openFile(const char* path, const char* mode);

/* String helpers of the readers */
int streql(const char* a, const char* b);
char* strcpys(char* out, size_t size, const char* piece1, ...);
char* FileNameFix(FlowmirState* fms, char* text);
int lin_search(FlowmirState* fms, const char* word, const char* const* list);

/* Dates (day of a 365-day year) and times (seconds after midnight). datestr and datxstr
   refuse a day outside 1 to 365 and timestr a time outside 0 to 86400 s: ERROR, out left
   empty, and none returned. */
int datecon(const char* text, int* out);
int datxcon(const char* text, int* out);
int timecon(const char* text, int* out);
char* datestr(FlowmirState* fms, int day, char* out);
char* datxstr(FlowmirState* fms, int day, char* out);
char* timestr(FlowmirState* fms, int seconds, char* out);

/* ---- Project file ---- */

/* Project reader */
int prj_read(FlowmirState* fms, const char* path);
void prj_read_free_comp_lists(FlowmirState* fms);
void prj_read_free_element_lists(FlowmirState* fms);

/* ---- Network assembly, equation numbering, sparse storage and reordering ---- */

/* Profile-reducing renumbering */
int gpskca(FlowmirState* fms, int n, const int* rstart, const int* connec, int* perm, int profile);

/* Equation numbering and matrix set-up */
void mat_init(FlowmirState* fms);
void af_mat_set(FlowmirState* fms, AfMat* mat);
void af_mat_fre(FlowmirState* fms, AfMat* mat);

/* Profile analysis and reordering */
int ija_prfl(FlowmirState* fms, int n, const int* ijaS, double* profile);
int ija_optord(FlowmirState* fms, const int* ijaS, int* perm, int nelem, int neq, int n);
void ija_reorder(FlowmirState* fms, int* ijaS, const int* perm, int nelem, int neq);

/* Network assembly and envelope lists */
void sim_data(FlowmirState* fms);
void EnvListsWpc_setup(FlowmirState* fms);
int PLDlist(FlowmirState* fms, int create);
void EnvLists_free(FlowmirState* fms);

/* Row-indexed sparse storage (ija/sa) */
void acolset(FlowmirState* fms, ColEntry** rows, MemBlock** pool, int row, int col);
int ija_minset_count(const int* ijaS, int n, int sym);
void ija_minset(const int* ijaS, int* ija, int n, int sym);
int sa_find(const int* ija, int row, int col);
void sa_mlt_xaab(const double* sa, const int* ija, const double* b, double* x, int n);
void sa_mlt_xasb(const double* sa, const int* ija, const double* b, double* x, int n);
void sa_mlt_xatb(const double* sa, const int* ija, const double* b, double* x, int n);
void sa_show(FILE* log, int n, const int* ijaS);
void sa_dump(FILE* log, const double* sa, const int* ija, int n, const char* title);
int max0(int a, int b);
int min0(int a, int b);

/* ---- Airflow: element models, pressures, network solution, linear solvers, splines ---- */

/* Element models; ffdwc_w and setLamCoef are utilities for hosts */
void setNmDrv(FlowmirState* fms);
double solveCubic(FlowmirState* fms, double c0, double c1, double c2, double c3, double x0);
double ffdwc(FlowmirState* fms, double rr, double Re, double f0);
double ffdwc_w(double rr, double Re, double f0);
float setLamCoef(FlowmirState* fms, float Ct, float expt, float area, float dh, float Re, int form,
                 const char* name);

/* Flow models of the element kinds: each turns the link's pressure difference (dP, Pa, from
   node N to node M) into its flow(s) and derivative and returns the number of flows (1, or 2
   for a two-way opening) */
int afe_plr(FlowmirState* fms, AirLink* link);
int afe_fcn(FlowmirState* fms, AirLink* link);
int afe_qcn(FlowmirState* fms, AirLink* link);
int afe_bdq(FlowmirState* fms, AirLink* link);
int afe_bdf(FlowmirState* fms, AirLink* link);
int afe_jwa(FlowmirState* fms, AirLink* link);
int afe_qfr(FlowmirState* fms, AirLink* link);
int afe_dor(FlowmirState* fms, AirLink* link);
int afe_pl2(FlowmirState* fms, AirLink* link);
int afe_cmf(FlowmirState* fms, AirLink* link);
int afe_cvf(FlowmirState* fms, AirLink* link);
int afe_fan(FlowmirState* fms, AirLink* link);
int afe_dwc(FlowmirState* fms, AirLink* link);
int afe_jlk(FlowmirState* fms, AirLink* link);
int afe_trm(FlowmirState* fms, AirLink* link);
int afe_ahs(FlowmirState* fms, AirLink* link);
int afe_ahr(FlowmirState* fms, AirLink* link);
int afe_aho(FlowmirState* fms, AirLink* link);
int afe_ahx(FlowmirState* fms, AirLink* link);
int afe_fsp(FlowmirState* fms, AirLink* link);
int afe_qsp(FlowmirState* fms, AirLink* link);
int afe_psf(FlowmirState* fms, AirLink* link);
int afe_psq(FlowmirState* fms, AirLink* link);

/* Airflow element sections */
int afelmt_read(FlowmirState* fms, MemBlock** pool, int duct, int cirdal);

/* Network solution */
int FillAf(FlowmirState* fms, AfMat* mat);
int init_Af(FlowmirState* fms, AfMat* mat);
int SolveAfstr(FlowmirState* fms, AfMat* mat);
int SolveAfsur(FlowmirState* fms, AfMat* mat);
int SolveAfnvn(FlowmirState* fms, AfMat* mat);

/* Dense matrices; gaussp, poly_fit, poly_zero are utilities for hosts */
int luf_ge(FlowmirState* fms, double** a, int n);
void lus_ge(FlowmirState* fms, double** a, double* b, int n);
void ge_dump(FILE* log, double** a, int n, const char* title);
int gaussp(FlowmirState* fms, double** a, int n);
int poly_fit(FlowmirState* fms, double* c, const double* x, const double* y, int m, int d);
double poly_zero(FlowmirState* fms, const double* c, int d, double x, double tolx, double toly);

/* Linear solve of one Newton step */
int solve_slae(FlowmirState* fms, AfMat* mat);

/* Densities, stack, wind and gage pressures */
void calc_sP(FlowmirState* fms);
void calc_wP(FlowmirState* fms);
void findPgage(FlowmirState* fms);
int airNodeDensitiesHaveConverged(FlowmirState* fms);
float PsyRhoAirFnPbTdbW(double Pb, double Tdb, double W);

/* Skyline storage and factorisations */
int sky_alc(FlowmirState* fms, int n, const int* ija, Skyline* sky, FILE* log);
void sky_fre(FlowmirState* fms, Skyline* sky);
void fill_sky_s(const double* sa, const int* ija, Skyline* sky);
void fill_sky_n(Skyline* sky, int n, const int* ija, const double* sa);
int luf_sky_s(FlowmirState* fms, Skyline* sky);
int luf_sky_n(FlowmirState* fms, Skyline* sky);
void lus_sky_s(FlowmirState* fms, const Skyline* sky, double* x);
void sky_dump(FILE* log, const Skyline* sky, const char* title);

/* Cubic-spline curves */
int CSFinit(FlowmirState* fms, int n, CsfPoint* pts);
double CSFintrp(double x, int n, const CsfPoint* pts, int* seg, double* dydx, double* d2ydx2);
int CSFchk(FlowmirState* fms, const char* name, int n, const CsfPoint* pts, int kind, int* segFlags,
           const char** segReasons);

/* Vector routines and numeric helpers */
void daxpy0(int n, const double* x, double* y, double a);
void daypx1(int n, const double* x, double* y, double a);
double ddot0(int n, const double* x, const double* y);
double dsqr1(int n, const double* x);
void dxy1(int n, const double* x, double* y);
double round_to_digits(double x, int k);
int value_cmp(double a, double b);
void ptr_xchg(void** p, void** q);

/* Wind pressure profiles */
int wind_read(FlowmirState* fms, MemBlock** pool);
int wp_ccspl(FlowmirState* fms, int n, const float* x, const float* y, WpSeg* seg);
int wp_htrig(int n, const float* x, const float* y, float* trig);

/* ---- Contaminant transport: sources and sinks, filters, transport systems and solvers ---- */

/* Sources and sinks */
void sumCseGenRemoveMass(FlowmirState* fms, CseInstance* instances, CseSink* blsSinks, CseSink* dvrSinks,
                         float dt);

/* Source and sink models: each sets one instance's generation and removal for the step */
void cse_ccf(FlowmirState* fms, CseInstance* css);
void cse_prs(FlowmirState* fms, CseInstance* css);
void cse_cut(FlowmirState* fms, CseInstance* css);
void cse_eds(FlowmirState* fms, CseInstance* css);
void cse_bls(FlowmirState* fms, CseInstance* css);
void cse_brs(FlowmirState* fms, CseInstance* css);
void cse_dvs(FlowmirState* fms, CseInstance* css);
void cse_drs(FlowmirState* fms, CseInstance* css);
void cse_dvr(FlowmirState* fms, CseInstance* css);
void cse_plm(FlowmirState* fms, CseInstance* css);
void cse_pkm(FlowmirState* fms, CseInstance* css);
void cse_sxd(FlowmirState* fms, CseInstance* css);
void cse_dxd(FlowmirState* fms, CseInstance* css);

/* Variable-step transport integration */
int sim_loop_cvode(FlowmirState* fms, int writeResults);
bool cvodeIsExcluded(FlowmirState* fms);
void getNodeSpeciesMasses(FlowmirState* fms, double* y, CseSink* blsSinks, CseSink* dvrSinks, int first,
                          int end);
void setNodeConcs_fromSpeciesMasses(FlowmirState* fms, const double* y, double* x, CseSink* blsSinks,
                                    CseSink* dvrSinks, int first, int nNonTrace, int end);
void adjustNodeSpeciesMassDerivs(FlowmirState* fms, double* dydt, int first, int end);
void fmcv_jacIntfc_configure(FlowmirState* fms, FmcvJacIntfc* intfc, int neq, int nvar, int nnz,
                             const int* ija, const double* J, double* A, SparseSolver* solver, double* x);
void fmcv_jacIntfc_setJacFcn(FmcvJacIntfc* intfc, FmcvJacFn fn);
int fmcv_jacIntfc_pushToCvode(FlowmirState* fms, void* cvodeMem, FmcvJacIntfc* intfc);
long fmcv_jacIntfc_getJacEvalCt(const FmcvJacIntfc* intfc);
void fmcv_jacIntfc_free(FmcvJacIntfc* intfc);

/* Filters */
const float* filter_sim(FlowmirState* fms, const AirLink* path);
const float* filter_get_eff(FlowmirState* fms, const AirLink* path);
void sum_filter_compute(FlowmirState* fms, int time_step);

/* Mass-fraction systems */
void mf_mem_set(FlowmirState* fms, MfSystem* sys, CseSink* blsSinks, CseSink* dvrSinks, int firstSpecies,
                int endSpecies, int numberingFlag, float theta, int method, int maxIter, float tol,
                float floor, float relax);
void mf_mem_fre(FlowmirState* fms, MfSystem* sys);
void findPolMassRates(FlowmirState* fms, MfSystem* sys);
void findPolMassRates_cse_implicit(FlowmirState* fms, MfSystem* sys);
void init_Mfn(FlowmirState* fms, MfSystem* mfn);
void init_Mft(FlowmirState* fms, MfSystem* mft);
void solve_Mfn(FlowmirState* fms, MfSystem* mfn, int newStep);
void solve_Mft(FlowmirState* fms, MfSystem* mft, int newStep);
void formXportEqns_steadyState(FlowmirState* fms, MfSystem* sys);
void noteMaxAirNodeConcs(FlowmirState* fms);

/* Sparse solvers of the mass-fraction systems */
void sasn_prepMat(FlowmirState* fms, SparseSolver* s, const double* A);
int sasn_solve(FlowmirState* fms, SparseSolver* s, const double* b, double* x);

/* Short-time-step method */
void STSinit(FlowmirState* fms);
void solve_STS(FlowmirState* fms);
void findPolMassRates_cse_sts(FlowmirState* fms, CseInstance* instances, CseSink* blsSinks, CseSink* dvrSinks,
                              OccSource* occupants);
void fre_1DCD(FlowmirState* fms);
StsDuct* LinkSeq(FlowmirState* fms, StsDuct* ducts);
void LinkTSim(FlowmirState* fms, StsDuct* ducts);

/* ---- Controls and schedules: schedules, control network, value files, occupancy ---- */

/* Control network */
int ctrl_read(FlowmirState* fms, MemBlock** pool);
void ctrl_link(FlowmirState* fms);
void ctrl_sim(FlowmirState* fms, int logFlag);
void setSchedulesAndControls(FlowmirState* fms, int t, int logFlag);
int haveCtrlNode_byType(const CtrlNode* list, int type);
int haveCtrlNode_usesListTime(FlowmirState* fms);

/* Occupancy and exposure */
int occ_loc(int* cursor, int* t, int tEnd, const int* times, int npts);
void setZoneOcc(FlowmirState* fms, int t, int k);
void exposure(FlowmirState* fms, Exposure* ex);

/* Day and week schedules */
int dschd_read(FlowmirState* fms, MemBlock** pool);
int wschd_read(FlowmirState* fms, MemBlock** pool);
int wkScheds_seek(FlowmirState* fms, int k, int t);
void wkScheds_eval(FlowmirState* fms, int t);
float sch_val(double t, DaySchedule* ds);

/* Control value files and control log */
int ctrl_NeedCvfDvf(FlowmirState* fms, int kind);
int CVF_init_data(FlowmirState* fms, int startDay, int endDay, int allocate);
int DVF_init_data(FlowmirState* fms, int startDay, int endDay);
int CVF_init_controls(FlowmirState* fms);
int DVF_init_controls(FlowmirState* fms);
void vf_link(FlowmirState* fms, float** target, int kind, const char* name);
int CVF_get(FlowmirState* fms, int day, int time, int advancePastNow);
int DVF_get(FlowmirState* fms, int day, int time, int advancePastNow);
void set_ulogc_open(FlowmirState* fms);
void set_ulogc_write(FlowmirState* fms);
void set_ulogc_close(FlowmirState* fms, int remove);

/* ---- Ambient boundary files: weather, ambient contaminants, wind pressures ---- */

/* Bracketed time reading */
void initBracket(Bracket* b);
int readDayTime_bracket(FlowmirState* fms, int day, int time, Bracket* b, int* ahead);

/* Ambient contaminant file */
void CTM_init(FlowmirState* fms, int startDay, int endDay, int allocate);
int CTM_get(FlowmirState* fms, int day, int time, int advancePastNow);

/* Weather file */
void WTH_init(FlowmirState* fms, int startDay, int endDay, int allocateDays);
int WTH_get(FlowmirState* fms, int day, int time, int advancePastNow);
int WTH_get_day_type(FlowmirState* fms, int day);
void WTH_close(FlowmirState* fms);

/* Wind pressure and contaminant file */
void WPC_init(FlowmirState* fms, int startDay, int endDay, int allocate);
int WPC_get(FlowmirState* fms, int day, int time, int advancePastNow);
void WPC_close(FlowmirState* fms);

/* ---- Results output: results file, listings, summaries, results database ---- */

/* Exfiltration listings ".cex" */
void set_ubcex_open(FlowmirState* fms);
void set_ubcex_close(FlowmirState* fms, int remove);
void set_udcex_open(FlowmirState* fms);
void set_udcex_close(FlowmirState* fms, int remove);
void writeCex_stepEnd(FlowmirState* fms, int time);
void writeCex_simEnd(FlowmirState* fms);

/* Envelope exfiltration lists */
void EnvListsCsmCex_setup(FlowmirState* fms);
void sum_ambient_compute(FlowmirState* fms, double dt);
void process_mf_results(FlowmirState* fms);

/* Exposure file ".ebw" */
void set_uexp_open(FlowmirState* fms);
void writeExp_stepEnd(FlowmirState* fms, int t);
void writeExp_dayEnd(FlowmirState* fms);
void writeExp_simEnd(FlowmirState* fms);
void set_uexp_close(FlowmirState* fms, int remove);

/* The run's extremes */
void writeLog_extremes(FlowmirState* fms, LogFcn print);

/* End of a time step */
void writeResults_stepEnd(FlowmirState* fms, int time);

/* Results file ".sim" */
void set_usim_open(FlowmirState* fms);
void set_usim_close(FlowmirState* fms, int remove);
void writeSim_stepTime(FlowmirState* fms, int time);
void writeSim_daySummary(FlowmirState* fms);
void writeSim_daySummary_init(FlowmirState* fms);

/* Results database */
void set_usql_open(FlowmirState* fms);
void set_usql_close(FlowmirState* fms, int remove);
void sqliteOpenDatabase(FlowmirState* fms);
void sqliteAddTables(FlowmirState* fms);
void sqliteCreatePreparedStatements(FlowmirState* fms);
void writeSql_stepTime(FlowmirState* fms);

/* Surface listing ".srf" */
void set_usrf(FlowmirState* fms, int mode);
void writeSrf_stepTime(FlowmirState* fms, int time);

/* Short-time-step results files */
void set_uSTS_ResultFiles(FlowmirState* fms, int mode);
void writeSTS_ResultFiles(FlowmirState* fms, int time);

/* Air-change file ".ach" */
void writeAch_stepEnd(FlowmirState* fms, int time);

/* ---- In-process co-simulation ---- */

/* The co-simulation lists (zones, paths, junctions, ... by their numbers), built once the
   network is assembled; free_cosim_lists releases them */
void setup_cosim_lists(FlowmirState* fms);
void free_cosim_lists(FlowmirState* fms);

/* ---- Bridge co-simulation client ---- */

/* Bridge protocol */
void bridge_ConnectToServer(FlowmirState* fms, const char* address);
int bridge_ReadAll(FlowmirState* fms, int socket, void* buffer, int size);
void bridge_CreatePathList(FlowmirState* fms);
void bridge_SendInfoMessages(FlowmirState* fms);
void bridge_CheckForMessages(FlowmirState* fms);
int bridge_SendFmError(FlowmirState* fms, int code);
int bridge_SendFmSimEnd(FlowmirState* fms);
void bridge_FreeBuffers(FlowmirState* fms);

/* ---- Building tests and duct balancing ---- */

/* Special analyses */
void BldgFlow(FlowmirState* fms);
void BldgPres(FlowmirState* fms);
void Balance(FlowmirState* fms);

/* ---- CFD coupling and solver ---- */

/* CFD solver */
int input(FlowmirState* fms, int coupled);
int flow(FlowmirState* fms, int coupled);
void storeflow(FlowmirState* fms);
void storectm(FlowmirState* fms);
double avePHI(FlowmirState* fms, double*** field, const CfdRange* region);

/* CFD coupling */
void getcpl(FlowmirState* fms);
void decpl(FlowmirState* fms, int value);
int cplloop(FlowmirState* fms);
int innimbal_loc(FlowmirState* fms, AirLink* link, double* out1, double* out2);
int comctm(FlowmirState* fms);
int inctmctm(FlowmirState* fms, MfSystem* sys, int apply);
void setCmon(FlowmirState* fms, int mode);

#if defined(__cplusplus) && !defined(FLOWMIR_ENGINE_H_CXX)
}
#endif

#endif
