// The project's part of the run record: the host's options, the project file's name, its run
// control, the component counts and 1-based lists the readers fill, and the block lists. Each
// folder's part derives from the one below it (engine/state.h holds the whole chain); a member
// lives in the part of the lowest folder that reads or writes it.
#ifndef FLOWMIR_PROJECT_PROJECT_STATE_H
#define FLOWMIR_PROJECT_PROJECT_STATE_H

#include <cstdint>
#include <cstdio>

#include "support/common.h"

struct Level;
struct Ahs;
struct Zone;
struct Path;
struct Junction;
struct Duct;
struct Afe;
struct Wpf;
struct MemBlock;
struct AirNode;
struct AirLink;
struct Species;
struct CseElement;
struct CseInstance;
struct FilterElement;
struct CtrlNode;

struct ProjectState : CommonState {
    int inputTest;
    int check;                      // strict project check (--check): an input test with findings
    int checkFindings;              // findings the check has reported so far
    ErrorFcn checkChainedErrorFcn;  // the error handler the check passes every report on to
    int fileNameLine[5];  // the project line that named each boundary file: weather, ambient contaminant, CVF, DVF, wind pressure
    int periodLine;       // the project line of the run control's period, whose end date is field 5; 0 unknown
    const char* const* changes;     // named changes to the project once read (--set), host-owned
    int nchanges;
    // The values the host holds (cosimLists.hostSet): named changes hold theirs the same way
    // (project/changes.cpp), so the lists live with the project.
    enum { HOST_TAMB = 0x01, HOST_PAMB = 0x02, HOST_WSPD = 0x04, HOST_WDIR = 0x08, HOST_WAMB = 0x10 };
    struct CosimLists {
        AirNode** zones;  // [1..nzone] "cosim_zone_list"
        double* zoneW;    // [1..nzone] "cosim_zone_W": humidity ratios the host set, -1 none
        AirLink** paths;  // [1..npath] "cosim_path_list"
        CtrlNode** inodes; // [1..ninode] "cosim_inode_list": named `set` nodes
        CtrlNode** onodes; // [1..nonode] "cosim_onode_list": named `pas` nodes
        AirLink** terms;  // [1..nterm] "cosim_term_list"
        AirNode** jcts;   // [1..njct] "cosim_jct_list"
        AirLink** leaks;  // [1..nleak] "cosim_leak_list"
        AirLink** oaps;   // [1..noap] "cosim_oap_list": each system's recirculation, or none
        float* oapValues; // [1..noap] "cosim_oap_values"
        uint16_t* pathFlags; // [1..npath] the project's flags of each path ("cosim_path_flags")
        int* pathAhs;     // [1..npath] its air-handling system, 0 none ("cosim_path_ahs")
        AirLink** env;    // [1..nenv] the link of each envelope entry ("cosim_env_list")
        double** envMf;   // [1..nenv][0..nctm-1] "ENV_Mf": outdoor mass fractions the host sets
        // Values the host set hold over the boundary files from then on: the ambient's (HOST_*
        // bits) and each ambient mass fraction (nonzero flag).
        unsigned hostSet;
        char* ambtMfHost; // [0..nctm-1] "cosim_ambt_mf_host"
        int nzone, npath, ninode, nonode, nterm, njct, nleak, noap, nenv; // sizes made with
        int nctm;
        // The inputs a step was solved with, for its record written during the next call.
        struct Snapshot {
            double* T;    // [1..nafnd] node temperatures
            double* Mf;   // [0..nafnd*nctm-1] node mass fractions, nodes in list order
            double* envMf; // [0..nenv*nctm-1]
            float* set;   // [1..ninode] input control values
            float Tambt, Wspd, Wdir, Wambt;
            double Pambt;
            int valid;
        } snap;
    } cosimLists;
    int time_step;
    int listStep, screenStep;
    MemBlock* msBlock;
    MemBlock* mbBlock;

    // --- run control (project file) ---
    int cirdal;  // the project was written by Cirdal
    float Tambt;
    double Pambt;
    float Wspd, Wdir, ambRH;
    int dayType0;
    char wthPath[260];
    char ctmPath[260];
    char cvfPath[260];
    char dvfPath[260];
    char wpcPath[260];
    int _useWPCwp, _useWPCmf, wpcOption, wpcUse;
    int afsim, afNewton, afItmax;
    float afRelcnvg, afAbscnvg, afRelax;
    float presTestValue;
    int afSlae, afReorder, cfdFlowOption;
    float afPcgCnvg;
    int afInit, rhoMuCorr;
    int mfsim;
    float cycRelTol, cycMinConc;
    struct MfSettings {
        int method, numbering, maxIter;
        float tol, floor, relax, theta;
    } mfNontrace, mfTrace, mfCombined;
    int mfsolver, cdzOn, cdDucts;
    float dxDuct;
    int stsHeat;
    int cvmethod;
    float cvrtol, cvatol, cvmaxstep;
    int tsdens, densItmax, cnvgSS, densZP, stackD, dodMdt;
    int dateSS, timeSS, date0, time0, date1, time1;
    int restartFlag, restartDate;
    int listSetting;
    int pfres, zfres, zcres;
    int achStepOut, achSumOut, cbwSumOut, expStepOut, expSumOut, ageStepOut, ageSumOut;
    int rzfres, rzmres, rz1res, csmOut, srfres, logcOut;
    int bcexres, dcexres, pfsql, zfsql, zcsql;
    float rhoRef, gravity;
    int afLogIter, afLogSolve;
    int nrvals;
    float* rvals;
    int valZones, valJunctions, valClassified;
    int cfdMode;
    float cfdTol;
    int cfdRestart, cfdMaxIter, cfdReportInterval, cfdMultigrid, cfdMgLineSmoother;

    // --- project components: counts and 1-based index arrays ---
    int nctm;  // simulated species
    int nlev;
    Level** LevLst;
    Level* levels;  // levels in file order
    int nahs;
    Ahs** AhsLst;
    int nzone;
    Zone** ZnLst;
    int npath;
    Path** PthLst;
    int njct;
    Junction** JctLst;
    int ndct;
    Duct** DctLst;
    int nafe;
    Afe** AfeLst;
    int ndfe;
    Afe** DfeLst;
    int nwpf;
    Wpf** WpfLst;
    int nnote;

    // --- schedules and controls ---
    int nwsh, nctrl;

    // --- species, sources and sinks, reactions, filters ---
    Species* ctm;        // [0..nctm-1] in simulation order
    int ncse;            // source/sink elements
    CseElement** CseLst; // [1..ncse]
    int nknr;            // kinetic reactions
    CseInstance* cssRead;   // every instance in file order, until set-up distributes them
    int nflte;               // filter elements
    FilterElement** FlteLst; // [1..nflte]
    int nflt;                // filters

    // Initial mass fractions of zones (ambient first) and junctions.
    double* MfZ;
    double* MfZi;
    int nMfZ;
    double* MfJ;
    double* MfJi;
    int nMfJ;
};

#endif
