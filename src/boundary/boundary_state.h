// The boundary files' part of the run record: weather, ambient contaminant, control value and
// wind pressure files, the calendar of the current day, and the co-simulation server's state the
// files give way to.
#ifndef FLOWMIR_BOUNDARY_BOUNDARY_STATE_H
#define FLOWMIR_BOUNDARY_BOUNDARY_STATE_H

#include <cstdint>
#include <cstdio>

#include "boundary/bracket.h"
#include "network/network_state.h"

struct AirLink;

// The co-simulation server connection (cosim/bridge.h).
struct BridgeState {
    int state;          // 0 none, 2 connected, 1 ended or lost
    char address[260];  // HOST:PORT given by the host, empty for none
    int sock;           // the connected socket, while sockOpen
    int sockOpen;
    uint8_t* msgbuf;    // one message, sent or received ("msgbuf")
    int bufsize;
    int npath, nafe, nahsp, ndct, nterm, nleak, ninode, nonode, nagent;
    int num_envp;       // envelope entries of the information messages
    AirLink** pathList;  // [1..nafpt] "bridge_path_list": ordinary paths first, then system paths
    AirLink** ductList;  // [1..ndct] the duct segments in path order
    int* envList;        // [1..num_envp] "bridge_env_list": entry -> envelope index
    int* ctmList;        // [1..nagent] "bridge_ctm_list": agent -> contaminant index
    uint8_t useVolumeFlows;  // updates carry m3/s
    int runUntilDay;     // the run may step until this day of the run (1 its first) ...
    int runUntilTime;    // ... and this time of day, s
    int options;         // update bits of the last advance message
};

// The boundary files' state (engine/boundary_files.h walks them in their fixed order).
struct BoundaryFiles {
    // The weather file (boundary/weather.h).
    FILE* wthFile;           // the open weather file, or none
    Bracket wthBracket;
    double wthPrev[10], wthNext[10], wthNow[10];  // record values in file order
    uint8_t *dyw, *dyt, *dst;  // [1..365] weather calendar: day of week, day type, daylight saving
    uint8_t wthCheckT;       // the check for an ambient temperature below 200 K is pending
    int wthDay;              // day whose calendar entry was last applied

    // The ambient contaminant file (boundary/ctm_file.h).
    FILE* ctmFile;            // the open ambient contaminant file, or none
    Bracket ctmBracket;
    int nctmCols;             // columns of the file
    int* spindx;              // [0..nctmCols-1] species of each column, -1 when not simulated
    float *ctmPrev, *ctmNext; // [0..nctm-1] ambient mass fractions of the earlier and later record

    // The control value files (controls/valfile.h); column arrays are 0-based.
    int ncvf;
    float *cvfV, *cvfV0, *cvfV1; // [0..ncvf-1] current value, earlier and later record
    FILE* cvfFile;
    Bracket cvfBracket;
    uint8_t cvfReady, dvfReady;  // the run reads that file: its arrays exist
    int cvfLinkErrors, dvfLinkErrors;  // components whose column was not found
    int ndvf;
    float* dvfV;                 // [0..ndvf-1] current values
    FILE* dvfFile;
    Bracket dvfBracket;
    int dvfPendIdx;              // the event read ahead: column 1..ndvf, 0 none
    float dvfPendVal;

    // The wind pressure and contaminant file (boundary/wpc_file.h); location arrays are [1..n].
    FILE* wpcFile;               // the open file, or none
    Bracket wpcBracket;
    uint8_t wpcOpen;             // the run reads the file (its stream may be gone after a "*")
    uint8_t wpcV24;              // version 2.4: the file gives wind pressures, 2.1 total pressures
    int nwpcPaths, nwpcCols;     // locations n and contaminant columns m of the file
    struct WpcLoc* wpcLocs;      // [1..n] the file's locations
    double wpcPb0, wpcPb1;       // barometric pressure of the earlier and later record, Pa
    float wpcRho0, wpcRho1;      // outdoor air density of the earlier and later record, kg/m3
    float *wpcWP0, *wpcWP1;      // [1..n] wind pressure per location, earlier and later record, Pa
    float* wpcZ;                 // [1..n] height of each location, m
    float *WPC_wP, *WPC_wPr;     // [1..n] current wind pressure per location, and its negative
    int* wpcSpindx;              // [0..m-1] species of each column, -1 when not simulated
    float* wpcMax;               // [0..m-1] largest value of each column in the last record
    float **wpcMf0, **wpcMf1;    // [0..m-1][1..n] mass fractions, earlier and later record
    double** WPC_Mf;             // [1..n][0..nctm-1] current outdoor mass fractions per location
};

struct BoundaryState : NetworkState {
    uint16_t wthRangeWarned;  // weather values out of their plausible range, warned of once
    int nspeciesNames;       // every species defined: the ambient file's columns name them
    char _pdrive[3];         // the project's drive and folder: a boundary file named without
    char _pdir[256];         // a folder is found beside the project
    int cosim;
    int dayType;
    // The co-simulation server's connection: the ambient file gives way to its values.
    BridgeState bridge;
    BoundaryFiles bnd;  // the boundary files: weather, contaminant, wind pressure, control values
    int dayOfWeek, dstFlag;  // calendar of the current day (1..7, 0/1)
    int afResolve;               // airflow to be solved again (DVF events with file wind pressures)
    int nNonTrace;       // non-trace species among them
};

#endif
