// The kinds of airflow element: their codes and one table row per kind, in the order of the
// element keywords, with everything the engine asks of a kind (reader, flow model, linear first
// estimate, the fields a change may set, flags). Row i is code i.
//
// To add a kind: append its code to AfeCode (before AFE_NCODES) and its row to AFE_KINDS in
// afe_kinds.cpp; write its flow model, and its reader and linear first estimate when no existing
// one fits, in its own model file and declare them in afe_models.h; the row names the list of
// its values in file order (one list per record layout, in afe_kinds.cpp). The checks in
// afe_kinds.cpp refuse to compile a row out of place or a file-readable row without its functions
// or values. The Python package, the file format's page and a test follow: docs/architecture.md,
// "Kinds", lists every file.
#ifndef FLOWMIR_AIRFLOW_AFE_KINDS_H
#define FLOWMIR_AIRFLOW_AFE_KINDS_H

#include <cstdint>

#include "support/kind_format.h"

struct Afe;
struct AirLink;
struct AirflowState;
struct MemBlock;

// Type codes: the position of the keyword in the element keyword table.
enum AfeCode {
    AFE_PLR_ORFC = 0,
    AFE_PLR_LEAK1 = 1,
    AFE_PLR_LEAK2 = 2,
    AFE_PLR_LEAK3 = 3,
    AFE_PLR_CONN = 4,
    AFE_PLR_QCN = 5,
    AFE_PLR_FCN = 6,
    AFE_PLR_TEST1 = 7,
    AFE_PLR_TEST2 = 8,
    AFE_PLR_CRACK = 9,
    AFE_PLR_STAIR = 10,
    AFE_PLR_SHAFT = 11,
    AFE_PLR_BDQ = 12,
    AFE_PLR_BDF = 13,
    AFE_SRV_JWA = 14,
    AFE_QFR_QAB = 15,
    AFE_QFR_FAB = 16,
    AFE_QFR_CRACK = 17,
    AFE_QFR_TEST2 = 18,
    AFE_DOR_DOOR = 19,
    AFE_DOR_PL2 = 20,
    AFE_FAN_CMF = 21,
    AFE_FAN_CVF = 22,
    AFE_FAN_FAN = 23,
    AFE_CSF_FSP = 24,
    AFE_CSF_QSP = 25,
    AFE_CSF_PSF = 26,
    AFE_CSF_PSQ = 27,
    AFE_SUP_AFE = 28,
    AFE_DCT_DWC = 29,
    AFE_DCT_PLR = 30,
    AFE_DCT_FCN = 31,
    AFE_DCT_QCN = 32,
    AFE_DCT_FAN = 33,
    AFE_DCT_CMF = 34,
    AFE_DCT_CVF = 35,
    AFE_DCT_BDQ = 36,
    AFE_DCT_BDF = 37,
    AFE_DCT_FSP = 38,
    AFE_DCT_QSP = 39,
    AFE_DCT_PSF = 40,
    AFE_DCT_PSQ = 41,
    AFE_AHS_SR = 42,
    AFE_AHS_XOR = 43,
    AFE_D_LEAK = 44,
    AFE_D_TERM = 45,
    AFE_NCODES = 46, // also the code of a keyword not in the table
};

// What sets a kind apart where the engine treats kinds alike.
enum AfeKindFlag : uint32_t {
    AFK_FILE = 1u << 0,        // read from a project's element sections (others the network makes)
    AFK_DUCT = 1u << 1,        // a duct element: its record ends with a DuctBlock
    AFK_FAN = 1u << 2,         // a fan: it drives its flow whatever the pressure
    AFK_CONST_FLOW = 1u << 3,  // a flow fixed by its data and control value
    AFK_POWER_LAW = 1u << 4,   // a power law whose record is, or begins with, an AfePlr
    AFK_UNTIED = 1u << 5,      // its flow does not tie its nodes' pressures to each other
    AFK_BY_LINK = 1u << 6,     // the link chooses the model (afe_model_for_link)
    AFK_SUPER = 1u << 7,       // stands for its members and has no model of its own
    AFK_CIRDAL_LINE = 1u << 8, // a file written by Cirdal carries one more line after its values
    AFK_TWO_WAY = 1u << 9,     // a large opening with a flow each way (Flow[1]), differentiated numerically
    AFK_TWO_OPENINGS = 1u << 10, // two openings one above the other: the building tests count both flows
    AFK_FAN_CURVE = 1u << 11,  // a fan on a performance curve: its record is, or begins with, an AfeFan
    AFK_DARCY = 1u << 12,      // a duct whose loss follows from its length and roughness: an AfeDwc record
    AFK_SYSTEM_SR = 1u << 13,  // a simple air-handling system's supply or return path
    AFK_SYSTEM_XOR = 1u << 14, // a simple system's outdoor-air, exhaust or recirculation path
    AFK_TERMINAL = 1u << 15,   // a duct terminal: its record is an AfeTrm
    AFK_VOLUME_LAW = 1u << 16, // a quadratic law in volume flow: the density makes it a mass flow
    AFK_SPLINE = 1u << 17,     // a flow on a spline curve: its record is, or begins with, an AfeCsf
};

// A flow model turns the link's dP into Flow[0] (and Flow[1]) and dFdP; returns the flow count.
typedef int (*AfeModel)(AirflowState* fms, AirLink* link);
// Reads the element's values into a data record from *pool, in the layout of its kind.
typedef void* (*AfeRead)(AirflowState* fms, MemBlock** pool, const Afe* e);
// The linear law F = C (dP + wind + stack) + X the solution starts from; *C and *X come zeroed.
typedef void (*AfeLinear)(AirflowState* fms, AirLink* link, double* C, double* X);

// A single-precision value of the data record that a change names (element:NAME.FIELD=VALUE).
struct AfeField {
    const char* name; // none closes a list
    uint16_t at;      // byte offset in the data record
    bool scaled;      // multiplied by a change of "scale"
    bool coefficient; // a flow coefficient, which the reader refuses below zero
};

struct AfeKind {
    int code;
    const char* keyword;
    uint32_t flags;         // AfeKindFlag
    AfeRead read;           // file-readable kinds
    AfeModel model;         // none for a super element and where the link chooses
    AfeLinear linear;       // none for a super element
    const AfeField* fields; // what a change may set, or none
    int16_t ductAt;         // byte offset of the DuctBlock in the data record, -1 for none
    const FormatField* format; // file-readable kinds: the values read, in file order
};

// The keywords by code, closed by an empty string (for lin_search).
const char* const* afe_keyword_list();

// The row of a code; for any other code a row with no keyword, flags or functions.
const AfeKind& afe_kind(int code);
// The row of an element's kind; the empty row for none.
const AfeKind& afe_kind_of(const Afe* e);
// The keyword of a code, "" for any other code.
inline const char* afe_keyword(int code)
{
    return afe_kind(code).keyword;
}
// Whether the element's kind has every flag of all and none of none; false for no element.
bool afe_is(const Afe* e, uint32_t all, uint32_t none = 0);

#endif
