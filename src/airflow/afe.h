// Airflow elements: the element record and the data record of each family; the codes and what
// each kind is are in afe_kinds.h.
#ifndef FLOWMIR_AIRFLOW_AFE_H
#define FLOWMIR_AIRFLOW_AFE_H

#include <cstdint>

#include "airflow/afe_kinds.h"
#include "airflow/airflow_state.h"

// The element record, one per element of either list.
struct Afe {
    void* data;     // family data record below, or none
    AfeModel model; // flow model, none until the models are bound
    int32_t nr;     // position in its list
    int32_t type;   // AfeCode
    char name[16];
};

// --- Family data records.  All reals are single precision as read. ---

// Power law: codes 0-11 and the first part of 20, 30, 31, 32.
struct AfePlr {
    float lam;  // laminar coefficient, m^3
    float turb; // turbulent coefficient
    float expt; // flow exponent
};

// Backdraft damper (bidirectional power law): codes 12, 13.
struct AfeBid {
    float lam;
    float turbp, exptp; // dP > 0
    float turbn, exptn; // dP < 0
};

// Self-regulating vent: code 14.
struct AfeJwa {
    float vmax; // m^3/s
    float pref; // Pa
    float rrev; // reverse-flow ratio
};

// Quadratic law dP = a*Q + b*Q^2: codes 15-18.
struct AfeQfr {
    float a;
    float b;
};

// Large two-way opening: code 19.
struct AfeDor {
    float lam, turb, expt;
    float ht; // height, m
    float wd; // width, m
    float cd; // discharge coefficient
};

// Two-opening door: code 20.
struct AfePl2 {
    float lam, turb, expt;
    float dHopen; // from mid-height to each opening, m
    float spare;  // kept for the file layout
};

// Constant mass (kg/s) or volume (m^3/s) flow: codes 21, 22.
struct AfeCnf {
    float flowRate;
};

// Fan with a performance curve: code 23.
struct AfeFan {
    float lam, turb, expt; // the leak when the fan is off
    float rdens;           // density at which the curve holds, kg/m^3
    float fdf;             // flow for the linear initialisation
    float sop;             // pressure for the linear initialisation
    float off;             // lowest control value at which the fan runs
    float a0, a1, a2, a3;  // curve coefficients
};

// One point of a spline curve and the segment that starts there.
struct CsfPoint {
    double x, y; // the point
    double b;    // slope at x
    double c;    // quadratic coefficient
    double d;    // cubic coefficient
};

// Spline curve: codes 24-27.
struct AfeCsf {
    int32_t npts;
    int32_t status; // 0 fitted and checked, 1 unusable
    CsfPoint* pts;  // [0..npts-1]
};

// One member of a super element.
struct SupEntry {
    int32_t nr; // element number in the path-element list
    float value;
    int32_t flag;
    int32_t isSched; // the entry's element number equals the schedule number
    Afe* elem;       // resolved after the section is read
};

// Super element: code 28.
struct AfeSup {
    int32_t n;
    int32_t sched;
    int32_t spare;
    SupEntry* list; // [0..n-1]
};

// Data common to every duct element, read after the type's own values.
struct DuctBlock {
    float Dh;    // hydraulic diameter, m
    float perim; // perimeter, m
    float area;  // cross-section, m^2
    float leak;  // wall leakage at lpres, L/(s m^2)
    float lpres; // reference pressure of the leakage, Pa
};

// Darcy-Weisbach duct: code 29.
struct AfeDwc {
    float rough; // absolute roughness, m
    float spare; // kept for the file layout
    float D;     // hydraulic diameter, m
    float A;     // area, m^2
    float rr;    // relative roughness rough/D
    DuctBlock duct;
};

// Duct records begin with their family record so that one model reads both alike.
struct DctPlr { // code 30
    AfePlr plr;
    float spare[3]; // kept for the file layout
    DuctBlock duct;
};
struct DctFqcn { // codes 31, 32
    AfePlr plr;
    DuctBlock duct;
};
struct DctFan { // code 33
    AfeFan fan;
    DuctBlock duct;
};
struct DctCnf { // codes 34, 35
    AfeCnf cnf;
    DuctBlock duct;
};
struct DctBid { // codes 36, 37
    AfeBid bid;
    DuctBlock duct;
};
struct DctCsf { // codes 38-41
    AfeCsf csf;
    DuctBlock duct;
};

// Duct terminal (code 45), made by network assembly.
struct AfeTrm {
    float turb; // full-open coefficient
    float lam;
    float loss1, loss2; // dynamic loss coefficients
    float area;         // m^2
    float Fdes;         // design mass flow, kg/s, positive into the zone
    int16_t bal;        // duct balancing sets the damper
};

// The duct block of a duct element (the kinds table places it), or none for other kinds.
DuctBlock* afe_duct(const Afe* e);
// The height of a two-way opening's element, the door's or the two openings' span (in the
// record's spare field); 0 for other kinds and an element without data.
float afe_opening_height(const Afe* e);

// The spline record of a spline element (AFK_SPLINE: a duct's record begins with it), or none.
inline AfeCsf* afe_csf(const Afe* e)
{
    if (!afe_is(e, AFK_SPLINE) || !e->data) return nullptr;
    return static_cast<AfeCsf*>(e->data);
}

#endif
