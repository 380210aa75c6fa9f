// The control node kinds: their codes and the table that says, per kind, how its record is read,
// how its inputs are tied, how it is evaluated and what it keeps in a restart record.
#ifndef FLOWMIR_CONTROLS_CTRL_KINDS_H
#define FLOWMIR_CONTROLS_CTRL_KINDS_H

#include "support/kind_format.h"

struct ControlsState;
struct MemBlock;
struct CtrlNode;

// Kind codes: the position in the table (and so of the keyword).
enum CtrlType {
    CT_SNS = 0, CT_SCH, CT_SET, CT_CVF, CT_DVF, CT_LOG, CT_PAS, CT_MOD, CT_HYS, CT_ABS, CT_BIN, CT_DLS, CT_DLX,
    CT_INT, CT_RAV, CT_INV, CT_AND, CT_OR, CT_XOR, CT_ADD, CT_SUB, CT_MUL, CT_DIV, CT_SUM, CT_AVG, CT_MAX, CT_MIN,
    CT_LLS, CT_ULS, CT_LBS, CT_UBS, CT_LLC, CT_ULC, CT_PC1, CT_PI1, CT_SUP, CT_SNS2, CT_EXP, CT_LGN, CT_LG1, CT_POW,
    CT_SQT, CT_PLY, CT_SIN, CT_COS, CT_TAN, CT_MDU, CT_CEL, CT_FLR, CT_SPH, CT_IRS, CT_ARS, CT_NTYPES
};

typedef void (*CtrlFcn)(ControlsState* fms, CtrlNode* node);
// The kind's parameters and state record from the rest of the node's record (none: no record).
typedef void* (*CtrlRead)(ControlsState* fms, MemBlock** pool, CtrlNode* node);

// What a node of the kind keeps in a restart record besides its output: count values, written
// by save and put back by load.
struct CtrlRestart {
    int count;  // -1: not stated, which the table refuses to compile
    void (*save)(const CtrlNode* node, double* v);
    void (*load)(ControlsState* fms, CtrlNode* node, const double* v);
};
inline constexpr CtrlRestart kCtrlNoState{0, nullptr, nullptr};

// What the rest of the run must know of a kind.
enum CtrlFlag : unsigned {
    CTRL_LIST_TIME = 1u << 0,  // works over listing intervals: the steps must meet listing times
    CTRL_LOGGED = 1u << 1,     // a column of the control log ".log"
    CTRL_SENSOR = 1u << 2,     // senses a network quantity: its record is a SensorData
    CTRL_HOST_IN = 1u << 3,    // a constant a co-simulation host may set (its inputs)
    CTRL_HOST_OUT = 1u << 4,   // passes its input on for a co-simulation host to read (its outputs)
};

struct CtrlKind {
    int code;
    const char* keyword;
    unsigned flags;    // CtrlFlag
    CtrlRead read;     // none: the record has no parameters
    CtrlFcn evaluate;  // none: the code is not usable
    CtrlFcn inputs;    // ties the node's inputs (numbers to values), at network set-up
    CtrlRestart restart = {-1, nullptr, nullptr};
    const FormatField* format = nullptr; // the values after the node's description, in file order
};

extern const CtrlKind ctrl_kinds[CT_NTYPES];
// The keywords in code order, ending with "", for the keyword search.
extern const char* const* const ctrl_keywords;

// How the kinds' inputs are tied (ctrl_link.cpp).
void ctrl_inputs_none(ControlsState* fms, CtrlNode* node);      // set by a value file, or none
void ctrl_inputs_in1(ControlsState* fms, CtrlNode* node);       // input 1
void ctrl_inputs_in1_in2(ControlsState* fms, CtrlNode* node);   // inputs 1 and 2
void ctrl_inputs_list(ControlsState* fms, CtrlNode* node);      // the listed nodes
void ctrl_inputs_sensor(ControlsState* fms, CtrlNode* node);    // a network quantity
void ctrl_inputs_schedule(ControlsState* fms, CtrlNode* node);  // the week schedule's value
void ctrl_inputs_constant(ControlsState* fms, CtrlNode* node);  // none: the output is the constant

// The kinds' functions (ctrl_sig.cpp, ctrl_sig_state.cpp).
void sns_sig(ControlsState* fms, CtrlNode* node);
void sch_sig(ControlsState* fms, CtrlNode* node);  // also cvf, dvf, pas, sph: out = in1
void set_sig(ControlsState* fms, CtrlNode* node);  // also sup: nothing
void log_sig(ControlsState* fms, CtrlNode* node);  // also mod: (in1 - offset) * scale
void hys_sig(ControlsState* fms, CtrlNode* node);
void abs_sig(ControlsState* fms, CtrlNode* node);
void bin_sig(ControlsState* fms, CtrlNode* node);
void dls_sig(ControlsState* fms, CtrlNode* node);
void dlx_sig(ControlsState* fms, CtrlNode* node);
void int_sig(ControlsState* fms, CtrlNode* node);
void rav_sig(ControlsState* fms, CtrlNode* node);
void inv_sig(ControlsState* fms, CtrlNode* node);
void and_sig(ControlsState* fms, CtrlNode* node);
void or_sig(ControlsState* fms, CtrlNode* node);
void xor_sig(ControlsState* fms, CtrlNode* node);
void add_sig(ControlsState* fms, CtrlNode* node);
void sub_sig(ControlsState* fms, CtrlNode* node);
void mul_sig(ControlsState* fms, CtrlNode* node);
void div_sig(ControlsState* fms, CtrlNode* node);
void sum_sig(ControlsState* fms, CtrlNode* node);
void avg_sig(ControlsState* fms, CtrlNode* node);
void max_sig(ControlsState* fms, CtrlNode* node);
void min_sig(ControlsState* fms, CtrlNode* node);
void lls_sig(ControlsState* fms, CtrlNode* node);
void uls_sig(ControlsState* fms, CtrlNode* node);
void lbs_sig(ControlsState* fms, CtrlNode* node);
void ubs_sig(ControlsState* fms, CtrlNode* node);
void llc_sig(ControlsState* fms, CtrlNode* node);
void ulc_sig(ControlsState* fms, CtrlNode* node);
void pc_sig(ControlsState* fms, CtrlNode* node);
void pic_sig(ControlsState* fms, CtrlNode* node);
void exp_sig(ControlsState* fms, CtrlNode* node);
void ln_sig(ControlsState* fms, CtrlNode* node);
void log10_sig(ControlsState* fms, CtrlNode* node);
void pow_sig(ControlsState* fms, CtrlNode* node);
void sqrt_sig(ControlsState* fms, CtrlNode* node);
void poly_sig(ControlsState* fms, CtrlNode* node);
void sin_sig(ControlsState* fms, CtrlNode* node);
void cos_sig(ControlsState* fms, CtrlNode* node);
void tan_sig(ControlsState* fms, CtrlNode* node);
void fmod_sig(ControlsState* fms, CtrlNode* node);
void ceil_sig(ControlsState* fms, CtrlNode* node);
void floor_sig(ControlsState* fms, CtrlNode* node);
void intrts_sig(ControlsState* fms, CtrlNode* node);
void avgrts_sig(ControlsState* fms, CtrlNode* node);

// The kinds' readers, beside their functions.
void* sns_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* sch_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* set_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* cdv_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);   // cvf, dvf
void* log_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* mod_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* hys_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* dls_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* dlx_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* int_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* rav_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* list_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);  // sum, avg, max, min
void* bnd_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);   // lbs, ubs
void* pc_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* pic_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* sup_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* poly_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);
void* irs_read(ControlsState* fms, MemBlock** pool, CtrlNode* node);   // irs, ars
// Shared by the readers: a count that sizes a list of the record (refused: 0), and a day
// schedule by number (refused: none).
int ctrl_list_count(ControlsState* fms, int count, const char* what, int nr);
struct DaySchedule* ctrl_day_schedule(ControlsState* fms, int d);

// The kinds' restart values.
void sns_save(const CtrlNode* node, double* v);
void sns_load(ControlsState* fms, CtrlNode* node, const double* v);
void hys_save(const CtrlNode* node, double* v);
void hys_load(ControlsState* fms, CtrlNode* node, const double* v);
void pic_save(const CtrlNode* node, double* v);
void pic_load(ControlsState* fms, CtrlNode* node, const double* v);

#endif
