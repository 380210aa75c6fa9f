// The network's part of the run record: the assembled nodes and links, their arrays and matrix,
// the envelope and the ambient, the lists set up with them.
#ifndef FLOWMIR_NETWORK_NETWORK_STATE_H
#define FLOWMIR_NETWORK_NETWORK_STATE_H

#include <cstdint>
#include <cstdio>

#include "project/project_state.h"

struct AirNode;
struct AirLink;
struct AfMat;
struct Reaction;
struct Filter;
struct WeekSchedule;
struct CtrlNode;
struct FollowZone;

struct NetworkState : ProjectState {
    int afFactorChoice; // skyline method's factorisation: 0 the cheaper, 1 skyline, 2 sparse LDL'
    int _wPBridge;

    int listLevel;
    int iH2O;                // the water-vapour species, -1 for none
    // Lists the network's assembly links the components to.
    WeekSchedule** WshLst;       // [1..nwsh]
    CtrlNode** CtLst;            // [1..nctrl]
    Reaction** KnrLst;   // [1..nknr]
    Filter** FltLst;         // [1..nflt]

    // --- the airflow network ---
    AirNode* nodeList;  // zones, junctions, then the ambient node
    AirNode* ambt;
    int nafnd;
    AirLink* linkList;  // paths, ducts, then terminals and leaks
    int nafpt;
    // The same nodes and links as arrays in list order, for the walks of every step and every
    // Newton iteration: their loads do not wait for one another as a walk along a list does.
    AirNode** nodeArr;  // [0..nafnd-1]
    AirLink** linkArr;  // [0..nafpt-1]
    AfMat* afMat;
    float Wambt;        // ambient humidity ratio, kg/kg
    double* ambtMf;     // ambient default mass fractions, per species
    float** Mfmax;      // [1..nafnd][0..nctm-1] largest mass fraction of the day
    float** Mftst;      // Mfmax at the end of the previous cyclic day
    int nenv;           // envelope entries: non-system paths and terminals open to the ambient
    float* wPenv;       // [1..nenv] wind pressure of each envelope entry, Pa (none from a WPC file)
    float* wSign;       // [1..nenv] +1 when the ambient is node N, -1 when node M
    int npld;           // distinct opening positions matched to the wind-pressure file
    struct PLDloc* PLDlist;  // [1..npld] those positions, in list order
    int* JfacBins;  // Newton iteration histogram 0..afItmax+1
    // Zones whose temperature follows the air entering them, and the links of each in turn.
    FollowZone* follow;      // [0..nfollow-1]
    int nfollow;
    AirLink** followLinks;   // [0..nfollowLinks-1]
    int nfollowLinks;
    int nJfacBins;
};

#endif
