// The results' part of the run record: the results-file table, the ".sim" file, the envelope
// accounting, the database, the summaries and the run's extremes.
#ifndef FLOWMIR_RESULTS_RESULTS_STATE_H
#define FLOWMIR_RESULTS_RESULTS_STATE_H

#include <cstdint>
#include <cstdio>

#include "transport/transport_state.h"

struct AirNode;
struct AirLink;
struct ExpStat;
struct SparseSolver;
struct sqlite3;
struct sqlite3_stmt;

// One results file of a run (results/resfile.h).
enum { RESFILE_PATH = 272, RESFILE_MAX = 96 };
struct ResFile {
    FILE* fp;                 // open temporary file, or none (a deletion on completion)
    int fd;                   // its descriptor (the stream writes through it), or -1
    char path[RESFILE_PATH];  // final name
    char temp[RESFILE_PATH];  // temporary name beside it
    int failed;               // a write to it failed
    int err;                  // errno of the first write or close that failed, 0 none
};

struct ResultsState : TransportState {
    int describe;                   // --describe: write the assembled network as JSON, then stop
    int filterLoading;              // --filter-loading: list each filter's loading at listing times
    ResFile* filterLoadingFile;     // that listing's results file while it is written, or none
    int stepIters;
    struct RunExtreme {
        float value;
        int nr;          // zone or junction number, -999 none
        int time, date;  // when it occurred
    } achMax, zonePgMax, zonePgMin, jctPgMax, jctPgMin;  // extremes of the run

    // --- ".rst" restart file (results/restart_file.h writes it, engine/restart.h reads it to start a run) ---
    struct RestartOut {
        int32_t rhd[10];  // header: counts, first and last date, record size
        // Block counts of a record, in 64-bit reals.
        int nNodeVals, nLinkVals, nMfVals, nFltVals, nCssVals, nBlsVals, nDvrVals, nCtrlVals;
        int sizeData;     // bytes of one record
        int nBuf;         // rBuf holds indexes 0..nBuf: the largest block
        double* rBuf;
        ResFile* res;     // this run's file, written under its temporary name
        FILE* ursf;       // its open stream, or none
    } restart;

    // --- ".sim" results file ---
    // Results files of the run: open ones under their temporary names, and final names to
    // delete when the run completes.
    ResFile resFiles[RESFILE_MAX];
    int nResFiles;

    struct SimOut {
        ResFile* res;                  // the results file's record, or none
        FILE* usim;                    // open results file, or none
        float* ambC;                   // [0..nctm-1] single-precision buffer of a record's fractions
        int nccnd;                     // concentration nodes: nafnd with zcres, else 0
        float Tmax, Tmin, Wmax, Wmin;  // ambient extremes of the day
    } simout;
    struct StsOut {
        ResFile *rzf, *rzm, *rz1;      // open files, or none
        int nZ1D, nC1D;                // one-dimensional zones and their cells
        float* buf;                    // [0..nbuf-1] one record's values
        int nbuf;
    } stsout;

    // --- envelope mass accounting; exfiltration and surface listings (results/envelope_mass.h,
    // results/cex_file.h, results/srf_file.h) ---
    struct EnvOut {
        int nenvp;                 // links with the ambient at either end
        AirLink** EnvPaths_All;    // [1..nenvp] those links in list order, when accounted
        int* EnvPaths_Ahs;         // [1..nenvp] system of an exhaust path, else 0 (detailed listings)
        double* Env_MdotOut_step;  // [0..nctm-1] kg/s leaving in the current step
        double* Env_MdotIn_step;   // [0..nctm-1] kg/s entering in the current step
        double* Env_MassOut_sum;   // [0..nctm-1] kg left since the start
        double* Env_MassIn_sum;    // [0..nctm-1] kg entered since the start
        double* Env_MassOut_list;  // [0..nctm-1] kg left since the last listing
        double** Env_MassPath;     // [0..nctm-1][1..nenvp] kg left by each link since the last listing
        double Env_Time;           // s of accounting
        FILE* ubcex;               // bulk exfiltration listing, or none
        FILE** dcexLst;            // [0..nctm-1] detailed exfiltration listings, or none
        FILE* usrf;                // surface listing, or none
    } env;

    // --- results database (results/sqlite_out.h) ---
    struct SqlOut {
        sqlite3* sqlDb;                 // open connection, or none
        ResFile* sqlRes;                // its results file record: holds the temporary name
        sqlite3_stmt *stmtTime, *stmtAmbient;        // prepared whenever the database is open
        sqlite3_stmt *stmtZoneCC, *stmtDuctCC;       // zcsql (ducts: with junctions)
        sqlite3_stmt *stmtZoneFlow, *stmtDuctFlow;   // zfsql (ducts: with junctions)
        sqlite3_stmt *stmtPathData, *stmtDuctLinkData; // pfsql (ducts: with duct segments)
        sqlite3_stmt *stmtBegin, *stmtEnd;           // a record's transaction, not parsed per record
    } db;

    // --- summary files: air changes, age of air, contaminant statistics (results/summary_*.h) ---
    // Statistics of one quantity over a day or over the run.
    struct SumStat {
        double sum, sumSq;
        float min, max;
        int tmin, tmax;  // the day's: time of day of the extremes; the run's: their dates
        int n;           // samples
    };
    struct AchOut {
        FILE* fp;              // open ".ach" file, or none
        double V;              // m3 of conditioned space
        double factor;         // 3600 / (rho V)
        double imbalance;      // largest relative imbalance of inflow and outflow
        int imbDate, imbTime;
        SumStat day[3], run[3];  // path, duct, total
    } ach;
    struct AgeOut {
        FILE* fp;              // open ".age" file, or none
        int n;                 // equations: the airflow nodes without the ambient
        double** flows;        // [1..nafnd][1..nafnd] outflow matrix ("flows")
        double* ident;         // [1..n] a unit column, then its solution ("ident")
        double* sum;           // [1..n] the ages in seconds: row sums of the times ("times")
        double* mass;          // [1..n] node air masses ("mass")
        double *rowchk, *colchk, *maxdif;  // [1..n] balance check
        float* age;            // [1..nzone] hours
        SumStat *day, *run;    // [1..nzone]
        // Networks of more than AGE_DENSE_MAX nodes: the outflow matrix in row-indexed
        // storage, factored by the sparse solvers instead of the dense elimination.
        int* ija;              // [1..nnz] ("age-ija")
        double* sa;            // [1..nnz] ("age-sa")
        int nnz;
        double *ambIn, *ambOut;  // [1..n] each node's air from and to the ambient
        SparseSolver* solver;  // ("age-solver")
    } age;
    struct CbwOut {
        FILE* fp;              // open ".cbw" file, or none
        AirNode** zoneNode;    // [0..nzone]: the ambient, then zone nodes by number
        SumStat **day, **run;  // [0..nzone][0..nctm-1] ("ctm_day", "ctm_run")
    } cbw;
    struct ExpOut {
        FILE* fp;                       // open ".ebw" file, or none
        ExpStat **exp_day, **exp_run;   // [1..nExposures][0..nctm-1]
        int stepsDay, stepsRun;         // steps recorded today and in the run
    } exp;

    // The CFD zone's temperature in the results: its volume-mean air temperature after the
    // last CFD solution with the energy equation. The network keeps its own value.
    const AirNode* cfdTNode;  // the CFD zone's node, or none
    double cfdT;              // K
};

// A zone's temperature as the results files write it.
double resultsZoneT(const ResultsState* fms, const AirNode* n);

#endif
