// The source/sink element kinds: their codes and the table that says, per kind, how it is read,
// evaluated, placed and restarted. Everything that differs between kinds is found here by code.
#ifndef FLOWMIR_TRANSPORT_CSE_KINDS_H
#define FLOWMIR_TRANSPORT_CSE_KINDS_H

#include "support/kind_format.h"

struct TransportState;
struct MemBlock;
struct CseElement;
struct CseInstance;

// Element kinds; the position in the table (and so of the keyword) is the code.
enum CseType {
    CSE_CCF = 0,  // constant coefficients
    CSE_PRS,      // pressure driven
    CSE_CUT,      // cut-off concentration
    CSE_EDS,      // exponential decay
    CSE_BLS,      // boundary-layer sink (a sink record of its own)
    CSE_BRS,      // burst
    CSE_DVS,      // deposition velocity
    CSE_DRS,      // deposition rate
    CSE_DVR,      // deposition and resuspension (a sink record of its own)
    CSE_SUP,      // super element: a list of elements
    CSE_PLM,      // power-law decay
    CSE_PKM,      // peak (log-normal in time)
    CSE_SXD,      // single exponential decay, mg/h
    CSE_DXD,      // double exponential decay, mg/h
    CSE_NTYPES
};

// Sets the instance's G and R for the current step.
typedef void (*CseModel)(TransportState* fms, CseInstance* css);
// The kind's parameters, from a new line of the project file.
typedef void* (*CseRead)(TransportState* fms, MemBlock** pool, CseElement* e);

// What a source of the kind keeps in a restart record: count values, written by save and put
// back by load. Sinks with a record of their own keep theirs in the sink blocks.
struct CseRestart {
    int count;  // -1: not stated, which the table refuses to compile
    void (*save)(const CseInstance* c, double* v);
    void (*load)(CseInstance* c, const double* v);
};
inline constexpr CseRestart kCseNoState{0, nullptr, nullptr};

// Where an instance of the kind goes, and what the solvers must know of it.
enum CseFlag : unsigned {
    CSE_SINK_BLS = 1u << 0,  // becomes a boundary-layer sink with a concentration of its own
    CSE_SINK_DVR = 1u << 1,  // becomes a deposition/resuspension surface with a loading
    CSE_SUPER = 1u << 2,     // lists other elements: its instances are those of the listed ones
    CSE_BURST = 1u << 3,     // releases its mass within one step: not for the variable-step solver
};

struct CseKind {
    int code;
    const char* keyword;
    unsigned flags;                     // CseFlag
    CseRead read;
    CseModel evaluate;                  // none for sup
    float* (*rate)(CseElement* e);      // the initial rate a project change may set, kg/s; none
    float (*area)(const CseElement* e); // the area the summary lists, m2; none: 0
    CseRestart restart = {-1, nullptr, nullptr};
    const FormatField* format = nullptr; // the values read, in file order: none refuses to compile
};

extern const CseKind cse_kinds[CSE_NTYPES];
// The keywords in code order, ending with "", for the keyword search.
extern const char* const* const cse_keywords;

// The kinds' functions, in table order.
void* cse_ccf_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_prs_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_cut_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_eds_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_bls_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_brs_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_dvs_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_drs_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_dvr_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_sup_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_plm_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_pkm_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_sxd_read(TransportState* fms, MemBlock** pool, CseElement* e);
void* cse_dxd_read(TransportState* fms, MemBlock** pool, CseElement* e);

extern "C" void cse_ccf(TransportState* fms, CseInstance* css);
extern "C" void cse_prs(TransportState* fms, CseInstance* css);
extern "C" void cse_cut(TransportState* fms, CseInstance* css);
extern "C" void cse_eds(TransportState* fms, CseInstance* css);
extern "C" void cse_bls(TransportState* fms, CseInstance* css);
extern "C" void cse_brs(TransportState* fms, CseInstance* css);
extern "C" void cse_dvs(TransportState* fms, CseInstance* css);
extern "C" void cse_drs(TransportState* fms, CseInstance* css);
extern "C" void cse_dvr(TransportState* fms, CseInstance* css);
extern "C" void cse_plm(TransportState* fms, CseInstance* css);
extern "C" void cse_pkm(TransportState* fms, CseInstance* css);
extern "C" void cse_sxd(TransportState* fms, CseInstance* css);
extern "C" void cse_dxd(TransportState* fms, CseInstance* css);

float* cse_ccf_rate(CseElement* e);
float* cse_cut_rate(CseElement* e);
float* cse_eds_rate(CseElement* e);
float cse_dvs_area(const CseElement* e);

// Restart values of the triggered models: the start (started, time, day), and for eds also the
// stored initial rate; a loaded plm start also needs its rate before tmin.
void cse_start_save(const CseInstance* c, double* v);
void cse_start_load(CseInstance* c, const double* v);
void cse_eds_save(const CseInstance* c, double* v);
void cse_eds_load(CseInstance* c, const double* v);
void cse_plm_load(CseInstance* c, const double* v);

// Shared by the readers: skips n short integers; refuses a parameter the model divides by.
void cse_skip_shorts(TransportState* fms, int n);
void cse_require_nonzero(TransportState* fms, float v, const char* what, const CseElement* e);
// A count that sizes a table: negative, or more than the file still holds, is refused (0).
int cse_read_count(TransportState* fms, const char* what, int mode);

#endif
