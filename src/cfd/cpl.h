// The coupling of a CFD zone to the multizone network: every path that touches the zone is an
// opening of the CFD case; boundary pressures and flows go to the CFD solver, its opening flows
// and pressures come back as the pressures the airflow solution uses, and the CFD's contaminant
// flows become sources of the neighbouring nodes. The record lives from getcpl to cpl_free.
#ifndef FLOWMIR_CFD_CPL_H
#define FLOWMIR_CFD_CPL_H

#include <cstdint>
#include <cstdio>

#include "cfd/cfd.h"
#include "network/airnet.h"

struct MfSystem;

// Coupling kinds of a path: pressures exchanged both ways, or flows given to the CFD only.
enum { CPL_PRESSURE = 1, CPL_FLOW = 6 };
enum { CPL_KEY = 16 }; // CFD keys: up to 15 characters

// One path with the CFD zone at either end ("cplpp").
struct CplPath {
    CplPath* next;
    AirLink* link;
    int nr;              // path number
    char name[CPL_KEY];  // its CFD key: the name of its opening in the CFD case
    int data[3];         // the path's two CFD option values and its coupling kind
    int kind;            // CPL_PRESSURE or CPL_FLOW
    AirNode* other;      // node on the far side
    int cfdIsN;          // the CFD zone is the link's first node
    float hOther, hCfd;  // m, opening height above the far node and above the CFD zone
    double flow, dP, Pw; // kg/s, Pa, Pa: the multizone path's flow, pressure drop, wind
    int outlet;          // 1 when air leaves the CFD zone through the path
    int cfdOut;          // 1 when the CFD saw air leave through the opening
    double coe, expn;    // power law given to the CFD
    double m, mPrev;     // kg/s, signed flow into the CFD zone of this and the last pass
    double Pbc;          // Pa, boundary pressure given to the CFD (its pressure scale)
    double mCfd, PL;     // kg/s, Pa: CFD flow into the zone and pressure at the opening
    int haveCfd;         // the CFD has solved with this opening
    int matched;         // the case reading that last gave its opening values
    double scale;        // |mCfd / coe| times the path's multiplier; 0 for a closed path
    // Per coupling pass 1..passes + 1.
    double *pcomputed, *pused, *mbefore, *mafter, *Plocal, *Plocal1, *ctmcoe, *ctmexp, *cfdetp;
    // Per coupled contaminant 1..nc: previous and latest CFD mass fraction at the opening.
    double *Crate1, *Crate2;
    // [0..nc - 1] kg/kg: what the air leaving the CFD zone through the path carries; the link's
    // source concentrations on the CFD zone's side while the CFD solves the zone's contaminants.
    double* mfOut;
    // From the coupling restart file: the opening's first boundary values.
    int rstOutlet;
    double rstPbc, rstCoe, rstExp;
};

// The CFD zone ("cfdzone").
struct CplZone {
    AirNode* node;
    int nr;           // zone number
    double T, P, rho; // copied from the node before each pass
    float V;
    float hgt;       // m, elevation
    uint32_t flags0; // node flags the equations were numbered with
    int nin, nout;   // openings of the last pass
    CplPath* paths;
    int npath;
    CfdFile cmo; // coupling report; the monitor series is the CFD's own
};

struct CplState {
    int mode; // 1, 2 or 3 (a restarted mode 3 runs as 2)
    int nzone;
    CplZone* zone;  // [1..nzone]
    double rhoRef;  // "refzone": density of the reference for the CFD pressure scale
    int passes;     // coupling passes allowed: the run control's maximum in mode 3, else 1
    long* cfdniter; // [0..passes + 1] CFD iterations of each pass's run
    int it;         // coupling iteration counter
    int runAgain;
    int converged;   // the airflow coupling agreed within the tolerance
    int done;        // the airflow coupling of this solution is complete
    int ctmOn;       // contaminant coupling wanted (a contaminant simulation is run)
    int ctmActive;   // ... and started
    int ctmIt;       // contaminant-coupling iterations of this solution
    int nc;          // coupled contaminants
    int k;           // pass whose CFD run is under way (index of the per-pass arrays)
    int restartRead; // the coupling restart file supplied the first boundary values
    int restartPending;
    CfdFile cpr;               // coupling restart being written, or none
    double cmon[CFD_MAXC + 1]; // monitored concentrations
    int monHeader;             // the monitor series has its head
};

// cpl_setup.cpp
extern "C" void getcpl(CfdState* fms);
// The strict check: the CFD zone's case file read as the coupling would read it, then released.
void cpl_check_case(CfdState* fms);
// Whether the coupling takes the element as an opening: power-law elements and constant flows.
bool cpl_element_coupled(const Afe* e);
extern "C" void decpl(CfdState* fms, int value);
void cpl_free(CfdState* fms);
void cpl_set_flags(AirNode* n, uint32_t flags0, int value);
// The CFD's contaminant results given to the network: the zone's value and the air leaving it.
void cpl_take_ctm(CfdState* fms);
// cpl_sources.cpp: blocks that name no source, sources of the zone the CFD leaves out.
void cpl_check_sources(CfdState* fms, AirNode* zone);
// cpl_loop.cpp
extern "C" int cplloop(CfdState* fms);
void cpl_run_cfd(CfdState* fms, int runFlow, int runCtm);
void cpl_mon_header(CfdState* fms);
// 1 when the paths' flows changed by no more than the tolerance since the last pass.
int cpl_agree(CfdState* fms, CplState* c);
// cpl_exchange.cpp
extern "C" int innimbal_loc(CfdState* fms, AirLink* link, double* out1, double* out2);
double cpl_column(CfdState* fms, const AirNode* n, float dH);
double cpl_ref_column(CfdState* fms, const AirLink* l);
double cpl_boundary_pressure(CfdState* fms, const CplPath* p);
// cpl_ctm.cpp
extern "C" int comctm(CfdState* fms);
extern "C" int inctmctm(CfdState* fms, MfSystem* sys, int apply);
extern "C" void setCmon(CfdState* fms, int mode);
// cpl_files.cpp
void cpl_report_pass(CfdState* fms);
void cpl_report_converged(CfdState* fms);
void cpl_report_ctm(CfdState* fms);
void cpl_restart_open(CfdState* fms);
void cpl_restart_write(CfdState* fms);
void cpl_restart_read(CfdState* fms);

#endif
