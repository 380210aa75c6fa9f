// The control node kinds, one row per kind in keyword order.
//
// To add a kind: its code before CT_NTYPES and its functions' declarations in ctrl_kinds.h, its
// row here with the list of its values in file order (below; kNoValues when it reads none), a
// parameter or state record if any in ctrl_data.h beside the others (so that the list can place
// its values), and in its model file (ctrl_sig.cpp, ctrl_sig_state.cpp) its reader, function and,
// if it keeps a state across steps, restart save and load. The row must state its restart values,
// kCtrlNoState when the output is all it keeps: a row that leaves them out does not compile.
// docs/architecture.md, "Kinds", lists the other files a kind touches.
#include "controls/ctrl_kinds.h"

#include <array>
#include <cstddef>

#include "controls/ctrl.h"
#include "controls/ctrl_data.h"

// The values after each node's description in file order, named as in docs/project-file.md;
// `at` places those kept as read in the node's record (tests/controls/test_ctrl_kinds.cpp holds
// the readers to these lists).
#define AT(rec, member) (int)offsetof(rec, member)
// Sensor values in file order. Offset, scale and tau go into SensorData; so do index and the x, y,
// z position. The unnamed real, sensor_type, measure, the unnamed integer and species_name carry
// no offset, so this list places them nowhere. The empty entry ends this list, as it ends every
// list here.
constexpr FormatField snsValues[] = {fmt_nl(fmt_real("offset", "", AT(SensorData, offset))),
                                     fmt_real("scale", "", AT(SensorData, scale)),
                                     fmt_real("tau", "s", AT(SensorData, tau)),
                                     fmt_real(nullptr),
                                     fmt_int("index", AT(SensorData, index)),
                                     fmt_int("sensor_type"),
                                     fmt_int("measure"),
                                     fmt_real("x", "", AT(SensorData, x)),
                                     fmt_real("y", "", AT(SensorData, y)),
                                     fmt_real("z", "", AT(SensorData, z)),
                                     fmt_int(nullptr),
                                     fmt_word("species_name"),
                                     {}};
// The schedule number, like the column name of cvf and dvf, has no offset, so the list gives it no
// place in a record.
constexpr FormatField schValues[] = {fmt_nl(fmt_int("schedule")), {}};
// The set, band and pc lists all place their single value in ConstData::value. These kinds share
// one parameter field and differ only in the value's name.
constexpr FormatField setValues[] = {fmt_nl(fmt_real("value", "", AT(ConstData, value))), {}};
constexpr FormatField bandValues[] = {fmt_nl(fmt_real("band", "", AT(ConstData, value))), {}};
constexpr FormatField pcValues[] = {fmt_nl(fmt_real("kp", "", AT(ConstData, value))), {}};
constexpr FormatField columnValues[] = {fmt_nl(fmt_word("column")), {}};
// The log offset and scale go into the nested os record of LogData. The unnamed integer, label and
// units are listed without a place.
constexpr FormatField logValues[] = {fmt_nl(fmt_real("offset", "", AT(LogData, os.offset))),
                                     fmt_real("scale", "", AT(LogData, os.scale)), fmt_int(nullptr),
                                     fmt_word("label"), fmt_word("units"), {}};
// mod is evaluated by log_sig in the table, but its offset and scale are placed in ModData, not in
// LogData.
constexpr FormatField modValues[] = {fmt_nl(fmt_real("offset", "", AT(ModData, offset))),
                                     fmt_real("scale", "", AT(ModData, scale)), {}};
// The value read as initial is placed in last. It becomes the starting value of the field that
// hys_save and hys_load carry across restarts.
constexpr FormatField hysValues[] = {fmt_nl(fmt_real("slack", "", AT(HysData, slack))),
                                     fmt_real("gain", "", AT(HysData, gain)),
                                     fmt_real("initial", "", AT(HysData, last)), {}};
// dls reads two integers, dlx two times and rav one time span. This list places none of them.
constexpr FormatField dlsValues[] = {fmt_nl(fmt_int("increase")), fmt_int("decrease"), {}};
constexpr FormatField dlxValues[] = {fmt_nl(fmt_time("tau_up")), fmt_time("tau_down"), {}};
constexpr FormatField ravValues[] = {fmt_nl(fmt_time("span")), {}};
// irs and ars share this list and both place trapezoid in IrsData.
constexpr FormatField irsValues[] = {fmt_nl(fmt_int("trapezoid", AT(IrsData, trapezoid))), {}};
// The two initial values go into lastOut and lastIn. pi1 is the only kind whose restart keeps two
// values.
constexpr FormatField piValues[] = {fmt_nl(fmt_real("kp", "", AT(PicData, kp))), fmt_real("ki", "", AT(PicData, ki)),
                                    fmt_real("initial_output", "", AT(PicData, lastOut)),
                                    fmt_real("initial_input", "", AT(PicData, lastIn)), {}};
// The shape of one list item: a single node number.
constexpr FormatField listInput[] = {fmt_int("node"), {}};
// A count of inputs, then that many items shaped as listInput. sum, avg, max and min all share
// this list and list_read.
constexpr FormatField listValues[] = {fmt_nl(fmt_count("inputs")), fmt_items("inputs", listInput), {}};
constexpr FormatField polyCoefficient[] = {fmt_real("a"), {}};
// The degree is placed in PolyData::n, and the coefficients follow as items shaped as
// polyCoefficient.
constexpr FormatField polyValues[] = {fmt_nl(fmt_degree("coefficients", AT(PolyData, n))),
                                      fmt_items("coefficients", polyCoefficient), {}};
// sup reads three unnamed integers and places none, yet it is evaluated with set_sig.
constexpr FormatField supValues[] = {fmt_nl(fmt_int(nullptr)), fmt_int(nullptr), fmt_int(nullptr), {}};
#undef AT
// A short alias for kNoValues, so the table's last column stays aligned. Every kind without a
// reader uses it.
constexpr const FormatField* NONE = kNoValues;

// clang-format off
constexpr CtrlKind ctrl_kinds[CT_NTYPES] = {
//   code      keyword flags            read        evaluate     inputs                  restart (besides the output)   values
    {CT_SNS,   "sns",  CTRL_SENSOR,     sns_read,   sns_sig,     ctrl_inputs_sensor,     {1, sns_save, sns_load}, snsValues},
    {CT_SCH,   "sch",  0,               sch_read,   sch_sig,     ctrl_inputs_schedule,   kCtrlNoState, schValues},
    {CT_SET,   "set",  CTRL_HOST_IN,    set_read,   set_sig,     ctrl_inputs_constant,   kCtrlNoState, setValues},
    {CT_CVF,   "cvf",  0,               cdv_read,   sch_sig,     ctrl_inputs_none,       kCtrlNoState, columnValues},
    {CT_DVF,   "dvf",  0,               cdv_read,   sch_sig,     ctrl_inputs_none,       kCtrlNoState, columnValues},
    {CT_LOG,   "log",  CTRL_LOGGED,     log_read,   log_sig,     ctrl_inputs_in1,        kCtrlNoState, logValues},
    {CT_PAS,   "pas",  CTRL_HOST_OUT,   nullptr,    sch_sig,     ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_MOD,   "mod",  0,               mod_read,   log_sig,     ctrl_inputs_in1,        kCtrlNoState, modValues},
    {CT_HYS,   "hys",  0,               hys_read,   hys_sig,     ctrl_inputs_in1,        {1, hys_save, hys_load}, hysValues},
    {CT_ABS,   "abs",  0,               nullptr,    abs_sig,     ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_BIN,   "bin",  0,               nullptr,    bin_sig,     ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_DLS,   "dls",  0,               dls_read,   dls_sig,     ctrl_inputs_in1,        kCtrlNoState, dlsValues},
    {CT_DLX,   "dlx",  0,               dlx_read,   dlx_sig,     ctrl_inputs_in1,        kCtrlNoState, dlxValues},
    {CT_INT,   "int",  0,               int_read,   int_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_RAV,   "rav",  0,               rav_read,   rav_sig,     ctrl_inputs_in1,        kCtrlNoState, ravValues},
    {CT_INV,   "inv",  0,               nullptr,    inv_sig,     ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_AND,   "and",  0,               nullptr,    and_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_OR,    "or",   0,               nullptr,    or_sig,      ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_XOR,   "xor",  0,               nullptr,    xor_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_ADD,   "add",  0,               nullptr,    add_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_SUB,   "sub",  0,               nullptr,    sub_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_MUL,   "mul",  0,               nullptr,    mul_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_DIV,   "div",  0,               nullptr,    div_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_SUM,   "sum",  0,               list_read,  sum_sig,     ctrl_inputs_list,       kCtrlNoState, listValues},
    {CT_AVG,   "avg",  0,               list_read,  avg_sig,     ctrl_inputs_list,       kCtrlNoState, listValues},
    {CT_MAX,   "max",  0,               list_read,  max_sig,     ctrl_inputs_list,       kCtrlNoState, listValues},
    {CT_MIN,   "min",  0,               list_read,  min_sig,     ctrl_inputs_list,       kCtrlNoState, listValues},
    {CT_LLS,   "lls",  0,               nullptr,    lls_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_ULS,   "uls",  0,               nullptr,    uls_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_LBS,   "lbs",  0,               bnd_read,   lbs_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, bandValues},
    {CT_UBS,   "ubs",  0,               bnd_read,   ubs_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, bandValues},
    {CT_LLC,   "llc",  0,               nullptr,    llc_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_ULC,   "ulc",  0,               nullptr,    ulc_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_PC1,   "pc1",  0,               pc_read,    pc_sig,      ctrl_inputs_in1,        kCtrlNoState, pcValues},
    {CT_PI1,   "pi1",  0,               pic_read,   pic_sig,     ctrl_inputs_in1,        {2, pic_save, pic_load}, piValues},
    {CT_SUP,   "sup",  0,               sup_read,   set_sig,     ctrl_inputs_none,       kCtrlNoState, supValues},
    // Not usable: its keyword repeats "sns", so the search never finds it.
    {CT_SNS2,  "sns",  0,               nullptr,    nullptr,     nullptr,                kCtrlNoState, NONE},
    {CT_EXP,   "exp",  0,               nullptr,    exp_sig,     ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_LGN,   "lgn",  0,               nullptr,    ln_sig,      ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_LG1,   "lg1",  0,               nullptr,    log10_sig,   ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_POW,   "pow",  0,               nullptr,    pow_sig,     ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_SQT,   "sqt",  0,               nullptr,    sqrt_sig,    ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_PLY,   "ply",  0,               poly_read,  poly_sig,    ctrl_inputs_in1,        kCtrlNoState, polyValues},
    {CT_SIN,   "sin",  0,               nullptr,    sin_sig,     ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_COS,   "cos",  0,               nullptr,    cos_sig,     ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_TAN,   "tan",  0,               nullptr,    tan_sig,     ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_MDU,   "mdu",  0,               nullptr,    fmod_sig,    ctrl_inputs_in1_in2,    kCtrlNoState, NONE},
    {CT_CEL,   "cel",  0,               nullptr,    ceil_sig,    ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_FLR,   "flr",  0,               nullptr,    floor_sig,   ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_SPH,   "sph",  0,               nullptr,    sch_sig,     ctrl_inputs_in1,        kCtrlNoState, NONE},
    {CT_IRS,   "irs",  CTRL_LIST_TIME,  irs_read,   intrts_sig,  ctrl_inputs_in1,        kCtrlNoState, irsValues},
    {CT_ARS,   "ars",  CTRL_LIST_TIME,  irs_read,   avgrts_sig,  ctrl_inputs_in1,        kCtrlNoState, irsValues},
};
// clang-format on

// Row i has code i and a keyword, every usable kind its inputs, and every row states its restart
// values, with functions when it keeps any.
static constexpr bool rowsComplete()
{
    // Runs at compile time over every row, so a row out of order or missing a part stops the build
    // rather than failing at run time.
    for (int i = 0; i < CT_NTYPES; i++) {
        const CtrlKind& k = ctrl_kinds[i];
        // Row i must carry code i, which lets ctrl_is and the evaluator index ctrl_kinds by a
        // node's type. Keywords must be non-empty, so the only empty string in ctrl_keywords is
        // its terminator.
        if (k.code != i || !k.keyword || !k.keyword[0]) return false;
        // Only rows that evaluate need an inputs function. The CT_SNS2 row has neither and still
        // passes, as do rows like abs or exp that have no reader.
        if (k.evaluate && !k.inputs) return false;
        // Every row needs a value list, NONE included, and a restart count that is not negative.
        if (k.restart.count < 0 || !k.format) return false;
        // A row that keeps values needs both save and load, as sns, hys (one value each) and pi1
        // (two) have. A row with count 0 needs no functions.
        if (k.restart.count > 0 && (!k.restart.save || !k.restart.load)) return false;
    }
    return true;
}
static_assert(rowsComplete(), "a control node kind row is incomplete (code, keyword, inputs, restart or values)");

// Copies the keywords in code order into an array one entry longer than the table. The copy is
// done at compile time, like the check above.
static constexpr std::array<const char*, CT_NTYPES + 1> keywordList()
{
    std::array<const char*, CT_NTYPES + 1> list{};
    for (int i = 0; i < CT_NTYPES; i++) list[i] = ctrl_kinds[i].keyword;
    // The extra entry is an empty keyword after the last kind, marking the end for code that walks
    // ctrl_keywords.
    list[CT_NTYPES] = "";
    return list;
}
// Built at compile time, so the list is fixed before any code runs and never changes.
static constexpr std::array<const char*, CT_NTYPES + 1> kKeywords = keywordList();
// ctrl_keywords points into kKeywords, which has static storage, so the pointer stays valid for
// the whole run. Index i gives the keyword of code i.
const char* const* const ctrl_keywords = kKeywords.data();
