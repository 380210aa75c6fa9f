// The control node kinds, one row per kind in keyword order.
//
// To add a kind: its code before CT_NTYPES and its functions' declarations in ctrl_kinds.h, its
// row here, and in its model file (ctrl_sig.cpp, ctrl_sig_state.cpp) its parameter and state
// record if any (in ctrl_data.h only when other code reads it), reader, function and, if it keeps
// a state across steps, restart save and load. The row must state its restart values,
// kCtrlNoState when the output is all it keeps: a row that leaves them out does not compile.
#include "controls/ctrl_kinds.h"

#include <array>

#include "controls/ctrl.h"

// clang-format off
constexpr CtrlKind ctrl_kinds[CT_NTYPES] = {
//   code      keyword flags            read        evaluate     inputs                  restart (besides the output)
    {CT_SNS,   "sns",  CTRL_SENSOR,     sns_read,   sns_sig,     ctrl_inputs_sensor,     {1, sns_save, sns_load}},
    {CT_SCH,   "sch",  0,               sch_read,   sch_sig,     ctrl_inputs_schedule,   kCtrlNoState},
    {CT_SET,   "set",  CTRL_HOST_IN,    set_read,   set_sig,     ctrl_inputs_constant,   kCtrlNoState},
    {CT_CVF,   "cvf",  0,               cdv_read,   sch_sig,     ctrl_inputs_none,       kCtrlNoState},
    {CT_DVF,   "dvf",  0,               cdv_read,   sch_sig,     ctrl_inputs_none,       kCtrlNoState},
    {CT_LOG,   "log",  CTRL_LOGGED,     log_read,   log_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_PAS,   "pas",  CTRL_HOST_OUT,   nullptr,    sch_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_MOD,   "mod",  0,               mod_read,   log_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_HYS,   "hys",  0,               hys_read,   hys_sig,     ctrl_inputs_in1,        {1, hys_save, hys_load}},
    {CT_ABS,   "abs",  0,               nullptr,    abs_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_BIN,   "bin",  0,               nullptr,    bin_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_DLS,   "dls",  0,               dls_read,   dls_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_DLX,   "dlx",  0,               dlx_read,   dlx_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_INT,   "int",  0,               int_read,   int_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_RAV,   "rav",  0,               rav_read,   rav_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_INV,   "inv",  0,               nullptr,    inv_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_AND,   "and",  0,               nullptr,    and_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_OR,    "or",   0,               nullptr,    or_sig,      ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_XOR,   "xor",  0,               nullptr,    xor_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_ADD,   "add",  0,               nullptr,    add_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_SUB,   "sub",  0,               nullptr,    sub_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_MUL,   "mul",  0,               nullptr,    mul_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_DIV,   "div",  0,               nullptr,    div_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_SUM,   "sum",  0,               list_read,  sum_sig,     ctrl_inputs_list,       kCtrlNoState},
    {CT_AVG,   "avg",  0,               list_read,  avg_sig,     ctrl_inputs_list,       kCtrlNoState},
    {CT_MAX,   "max",  0,               list_read,  max_sig,     ctrl_inputs_list,       kCtrlNoState},
    {CT_MIN,   "min",  0,               list_read,  min_sig,     ctrl_inputs_list,       kCtrlNoState},
    {CT_LLS,   "lls",  0,               nullptr,    lls_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_ULS,   "uls",  0,               nullptr,    uls_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_LBS,   "lbs",  0,               bnd_read,   lbs_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_UBS,   "ubs",  0,               bnd_read,   ubs_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_LLC,   "llc",  0,               nullptr,    llc_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_ULC,   "ulc",  0,               nullptr,    ulc_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_PC1,   "pc1",  0,               pc_read,    pc_sig,      ctrl_inputs_in1,        kCtrlNoState},
    {CT_PI1,   "pi1",  0,               pic_read,   pic_sig,     ctrl_inputs_in1,        {2, pic_save, pic_load}},
    {CT_SUP,   "sup",  0,               sup_read,   set_sig,     ctrl_inputs_none,       kCtrlNoState},
    // Not usable: its keyword repeats "sns", so the search never finds it.
    {CT_SNS2,  "sns",  0,               nullptr,    nullptr,     nullptr,                kCtrlNoState},
    {CT_EXP,   "exp",  0,               nullptr,    exp_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_LGN,   "lgn",  0,               nullptr,    ln_sig,      ctrl_inputs_in1,        kCtrlNoState},
    {CT_LG1,   "lg1",  0,               nullptr,    log10_sig,   ctrl_inputs_in1,        kCtrlNoState},
    {CT_POW,   "pow",  0,               nullptr,    pow_sig,     ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_SQT,   "sqt",  0,               nullptr,    sqrt_sig,    ctrl_inputs_in1,        kCtrlNoState},
    {CT_PLY,   "ply",  0,               poly_read,  poly_sig,    ctrl_inputs_in1,        kCtrlNoState},
    {CT_SIN,   "sin",  0,               nullptr,    sin_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_COS,   "cos",  0,               nullptr,    cos_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_TAN,   "tan",  0,               nullptr,    tan_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_MDU,   "mdu",  0,               nullptr,    fmod_sig,    ctrl_inputs_in1_in2,    kCtrlNoState},
    {CT_CEL,   "cel",  0,               nullptr,    ceil_sig,    ctrl_inputs_in1,        kCtrlNoState},
    {CT_FLR,   "flr",  0,               nullptr,    floor_sig,   ctrl_inputs_in1,        kCtrlNoState},
    {CT_SPH,   "sph",  0,               nullptr,    sch_sig,     ctrl_inputs_in1,        kCtrlNoState},
    {CT_IRS,   "irs",  CTRL_LIST_TIME,  irs_read,   intrts_sig,  ctrl_inputs_in1,        kCtrlNoState},
    {CT_ARS,   "ars",  CTRL_LIST_TIME,  irs_read,   avgrts_sig,  ctrl_inputs_in1,        kCtrlNoState},
};
// clang-format on

// Row i has code i and a keyword, every usable kind its inputs, and every row states its restart
// values, with functions when it keeps any.
static constexpr bool rowsComplete()
{
    for (int i = 0; i < CT_NTYPES; i++) {
        const CtrlKind& k = ctrl_kinds[i];
        if (k.code != i || !k.keyword || !k.keyword[0]) return false;
        if (k.evaluate && !k.inputs) return false;
        if (k.restart.count < 0) return false;
        if (k.restart.count > 0 && (!k.restart.save || !k.restart.load)) return false;
    }
    return true;
}
static_assert(rowsComplete(), "a control node kind row is incomplete (code, keyword, inputs or restart)");

static constexpr std::array<const char*, CT_NTYPES + 1> keywordList()
{
    std::array<const char*, CT_NTYPES + 1> list{};
    for (int i = 0; i < CT_NTYPES; i++) list[i] = ctrl_kinds[i].keyword;
    list[CT_NTYPES] = "";
    return list;
}
static constexpr std::array<const char*, CT_NTYPES + 1> kKeywords = keywordList();
const char* const* const ctrl_keywords = kKeywords.data();
