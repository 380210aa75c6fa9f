// The airflow element kinds table and its look-ups; afe_kinds.h tells how to add a kind.
#include "airflow/afe_kinds.h"

#include <array>
#include <cstddef>
#include <iterator>

#include "airflow/afe_models.h"
#include "airflow/afe_read.h"

namespace {

// The fields a change may set, by data record. A duct record begins with its family's record,
// so the family's list serves both.
constexpr AfeField plrFields[] = {{"lam", offsetof(AfePlr, lam), true, true},
                                  {"turb", offsetof(AfePlr, turb), true, true},
                                  {"expt", offsetof(AfePlr, expt), false, false},
                                  {}};
// The door's record opens with the same three power-law values as AfePlr, so its change fields
// have the same names and flags; only the offsets are those of AfeDor.
constexpr AfeField dorFields[] = {{"lam", offsetof(AfeDor, lam), true, true},
                                  {"turb", offsetof(AfeDor, turb), true, true},
                                  {"expt", offsetof(AfeDor, expt), false, false},
                                  {}};
constexpr AfeField pl2Fields[] = {{"lam", offsetof(AfePl2, lam), true, true},
                                  {"turb", offsetof(AfePl2, turb), true, true},
                                  {"expt", offsetof(AfePl2, expt), false, false},
                                  {}};
// Only the fan's off-state leak can be changed by name; rdens, off and the curve coefficients a0
// to a3 have no entry.
constexpr AfeField fanFields[] = {{"lam", offsetof(AfeFan, lam), true, true},
                                  {"turb", offsetof(AfeFan, turb), true, true},
                                  {"expt", offsetof(AfeFan, expt), false, false},
                                  {}};
// One list serves fan_cmf and fan_cvf and, because DctCnf begins with AfeCnf, dct_cmf and dct_cvf
// too; the same name "flow" reaches a mass flow or a volume flow depending on the kind.
constexpr AfeField cnfFields[] = {{"flow", offsetof(AfeCnf, flowRate), true, false}, {}};

// The duct rows reuse afe_plr, afe_fan, afe_cmf and the other family models, which cast e->data to
// the family record, and they reuse the family field lists above. Both work only while the family
// record sits at offset 0; putting a member ahead of it stops the build here. DctPlr's spare[3]
// lies after plr and before duct, which is allowed because ductAt is taken with offsetof.
static_assert(offsetof(DctPlr, plr) == 0 && offsetof(DctFqcn, plr) == 0 && offsetof(DctFan, fan) == 0 &&
                  offsetof(DctCnf, cnf) == 0 && offsetof(DctBid, bid) == 0 && offsetof(DctCsf, csf) == 0,
              "a duct record begins with its family's record, which the family's model and fields read");

// The values of each record layout in file order (docs/project-file.md names them; units where
// the value has one). The reader of the layout is the authority: tests/airflow/test_afe_kinds.cpp
// reads a line made from each list through its row and finds every kept value where `at` says.
#define AT(rec, member) (int)offsetof(rec, member)
// The second argument is a member prefix: empty for the plain record, or "plr." for a duct record,
// so AT(DctPlr, plr. lam) becomes offsetof(DctPlr, plr.lam).
#define PLR_VALUES(rec, p)                                                                          \
    fmt_nl(fmt_real("Cl", "m3", AT(rec, p lam))), fmt_real("Ct", "", AT(rec, p turb)),              \
        fmt_real("n", "", AT(rec, p expt))
// Five reals: the laminar coefficient, then the positive-dP pair turbp/exptp, then the negative-dP
// pair turbn/exptn, in the field order of AfeBid.
#define BID_VALUES(rec, p)                                                                          \
    fmt_nl(fmt_real("Cl", "m3", AT(rec, p lam))), fmt_real("Ct", "", AT(rec, p turbp)),             \
        fmt_real("n", "", AT(rec, p exptp)), fmt_real("Ct_neg", "", AT(rec, p turbn)),              \
        fmt_real("n_neg", "", AT(rec, p exptn))
// Eleven reals are placed in AfeFan, with a0 starting the coefficient group. The "measured" count
// and its lines carry no offset into the record.
#define FAN_VALUES(rec, p)                                                                          \
    fmt_nl(fmt_real("Cl", "m3", AT(rec, p lam))), fmt_real("Ct", "", AT(rec, p turb)),              \
        fmt_real("n", "", AT(rec, p expt)), fmt_real("density", "kg/m3", AT(rec, p rdens)),         \
        fmt_real("fdf", "", AT(rec, p fdf)), fmt_real("sop", "", AT(rec, p sop)),                   \
        fmt_real("off", "", AT(rec, p off)), fmt_nl(fmt_real("a0", "Pa", AT(rec, p a0))),          \
        fmt_real("a1", "", AT(rec, p a1)), fmt_real("a2", "", AT(rec, p a2)),                       \
        fmt_real("a3", "", AT(rec, p a3)), fmt_nl(fmt_count("measured")), fmt_lines("measured")
// The point count is stored in npts, two unnamed ints follow without offsets, and then come the
// points, each read through csfPoint.
#define CSF_VALUES(rec, p)                                                                          \
    fmt_nl(fmt_count("points", AT(rec, p npts))), fmt_int(nullptr), fmt_int(nullptr),              \
        fmt_items("points", csfPoint)
// Eight reals and then eight unnamed ints. Of the reals, three unnamed ones between area and
// leakage are skipped, so the five kept values land in DuctBlock's five members: Dh, perim, area,
// leak, lpres.
#define DUCT_VALUES(rec)                                                                            \
    fmt_nl(fmt_real("Dh", "m", AT(rec, duct.Dh))), fmt_real("perimeter", "m", AT(rec, duct.perim)), \
        fmt_real("area", "m2", AT(rec, duct.area)), fmt_real(nullptr), fmt_real(nullptr),           \
        fmt_real(nullptr), fmt_real("leakage", "L/s per m2 of wall", AT(rec, duct.leak)),           \
        fmt_real("leakage_pressure", "Pa", AT(rec, duct.lpres)), fmt_nl(fmt_int(nullptr)),          \
        fmt_int(nullptr), fmt_int(nullptr), fmt_int(nullptr), fmt_int(nullptr), fmt_int(nullptr),  \
        fmt_int(nullptr), fmt_int(nullptr)

// A point lists only x and y. The CsfPoint coefficients b, c and d have no place in this layout.
constexpr FormatField csfPoint[] = {fmt_nl(fmt_real("x")), fmt_real("y"), {}};
// Member values in SupEntry order (nr, value, flag). isSched and elem are not read from the file.
constexpr FormatField supMember[] = {fmt_nl(fmt_int("element")), fmt_real("value"), fmt_int("flag"), {}};

constexpr FormatField plrValues[] = {PLR_VALUES(AfePlr, ), {}};
constexpr FormatField bidValues[] = {BID_VALUES(AfeBid, ), {}};
constexpr FormatField jwaValues[] = {fmt_nl(fmt_real("vmax", "m3/s", AT(AfeJwa, vmax))),
                                     fmt_real("pref", "Pa", AT(AfeJwa, pref)),
                                     fmt_real("reverse", "", AT(AfeJwa, rrev)), {}};
constexpr FormatField qfrValues[] = {fmt_nl(fmt_real("a", "", AT(AfeQfr, a))), fmt_real("b", "", AT(AfeQfr, b)), {}};
// After the three power-law values, one unnamed real is skipped before height, width and Cd.
// afe_dor takes half of that height as the span above and below mid-height.
constexpr FormatField dorValues[] = {PLR_VALUES(AfeDor, ),
                                     fmt_real(nullptr),
                                     fmt_real("height", "m", AT(AfeDor, ht)),
                                     fmt_real("width", "m", AT(AfeDor, wd)),
                                     fmt_real("Cd", "", AT(AfeDor, cd)),
                                     {}};
// spare is placed even though it is marked as spare, because afe_opening_height returns it as the
// span of a two-opening door.
constexpr FormatField pl2Values[] = {PLR_VALUES(AfePl2, ), fmt_real("dH", "m", AT(AfePl2, dHopen)),
                                     fmt_real("spare", "", AT(AfePl2, spare)), {}};
// fan_cmf and fan_cvf read the same AfeCnf. afe_cmf uses flowRate as kg/s directly, while afe_cvf
// multiplies it by the density of node N, which is why the units differ here.
constexpr FormatField cmfValues[] = {fmt_nl(fmt_real("flow", "kg/s", AT(AfeCnf, flowRate))), {}};
constexpr FormatField cvfValues[] = {fmt_nl(fmt_real("flow", "m3/s", AT(AfeCnf, flowRate))), {}};
constexpr FormatField fanValues[] = {FAN_VALUES(AfeFan, ), {}};
constexpr FormatField csfValues[] = {CSF_VALUES(AfeCsf, ), {}};
// The member count goes into n and the schedule into sched. The third int is skipped, so
// AfeSup::spare is never filled from the file.
constexpr FormatField supValues[] = {fmt_nl(fmt_count("members", AT(AfeSup, n))), fmt_int("schedule", AT(AfeSup, sched)),
                                     fmt_int(nullptr), fmt_items("members", supMember), {}};
// Only roughness and spare are placed ahead of the duct block. D, A and rr, which afe_dwc and
// afe_duct_prep use, do not appear in this list.
constexpr FormatField dwcValues[] = {fmt_nl(fmt_real("roughness", "m", AT(AfeDwc, rough))),
                                     fmt_real("spare", "", AT(AfeDwc, spare)), fmt_int(nullptr), DUCT_VALUES(AfeDwc), {}};
// The three unnamed reals match DctPlr::spare[3], which keeps the duct block at the same place in
// the line as in the file.
constexpr FormatField dctPlrValues[] = {PLR_VALUES(DctPlr, plr.), fmt_real(nullptr), fmt_real(nullptr),
                                        fmt_real(nullptr), DUCT_VALUES(DctPlr), {}};
constexpr FormatField dctFqcnValues[] = {PLR_VALUES(DctFqcn, plr.), DUCT_VALUES(DctFqcn), {}};
constexpr FormatField dctFanValues[] = {FAN_VALUES(DctFan, fan.), DUCT_VALUES(DctFan), {}};
// As with the plain constant-flow kinds, the two duct rows share DctCnf and differ only in the
// unit the flow is read in.
constexpr FormatField dctCmfValues[] = {fmt_nl(fmt_real("flow", "kg/s", AT(DctCnf, cnf.flowRate))),
                                        DUCT_VALUES(DctCnf), {}};
constexpr FormatField dctCvfValues[] = {fmt_nl(fmt_real("flow", "m3/s", AT(DctCnf, cnf.flowRate))),
                                        DUCT_VALUES(DctCnf), {}};
constexpr FormatField dctBidValues[] = {BID_VALUES(DctBid, bid.), DUCT_VALUES(DctBid), {}};
constexpr FormatField dctCsfValues[] = {CSF_VALUES(DctCsf, csf.), DUCT_VALUES(DctCsf), {}};
#undef PLR_VALUES
#undef BID_VALUES
#undef FAN_VALUES
#undef CSF_VALUES
#undef DUCT_VALUES
#undef AT

// Short names for the table's flags.
constexpr uint32_t IN_FILE = AFK_FILE, DUCT = AFK_DUCT, FAN = AFK_FAN, CONST = AFK_CONST_FLOW,
                   PLR = AFK_POWER_LAW, UNTIED = AFK_UNTIED, BY_LINK = AFK_BY_LINK, SUPER = AFK_SUPER,
                   CIRDAL = AFK_CIRDAL_LINE, TWO_WAY = AFK_TWO_WAY, TWO_OPEN = AFK_TWO_OPENINGS,
                   CURVE = AFK_FAN_CURVE, DARCY = AFK_DARCY, SYS_SR = AFK_SYSTEM_SR, SYS_XOR = AFK_SYSTEM_XOR,
                   TERM = AFK_TERMINAL, QVOL = AFK_VOLUME_LAW, SPLINE = AFK_SPLINE;

// clang-format off
constexpr AfeKind AFE_KINDS[] = {
    // code         keyword      flags                                  read               model    linear        fields     duct block   values
    {AFE_PLR_ORFC,  "plr_orfc",  IN_FILE | PLR | CIRDAL,                afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_LEAK1, "plr_leak1", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_LEAK2, "plr_leak2", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_LEAK3, "plr_leak3", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_CONN,  "plr_conn",  IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_QCN,   "plr_qcn",   IN_FILE | PLR | CIRDAL,                afe_read_plr,      afe_qcn, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_FCN,   "plr_fcn",   IN_FILE | PLR,                         afe_read_plr,      afe_fcn, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_TEST1, "plr_test1", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_TEST2, "plr_test2", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_CRACK, "plr_crack", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_STAIR, "plr_stair", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_SHAFT, "plr_shaft", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1, plrValues},
    {AFE_PLR_BDQ,   "plr_bdq",   IN_FILE,                               afe_read_bid,      afe_bdq, afe_lin_bid,  nullptr,   -1, bidValues},
    {AFE_PLR_BDF,   "plr_bdf",   IN_FILE,                               afe_read_bid,      afe_bdf, afe_lin_bid,  nullptr,   -1, bidValues},
    {AFE_SRV_JWA,   "srv_jwa",   IN_FILE | CIRDAL,                      afe_read_jwa,      afe_jwa, afe_lin_jwa,  nullptr,   -1, jwaValues},
    {AFE_QFR_QAB,   "qfr_qab",   IN_FILE | QVOL,                        afe_read_qfr,      afe_qfr, afe_lin_qfr,  nullptr,   -1, qfrValues},
    {AFE_QFR_FAB,   "qfr_fab",   IN_FILE,                               afe_read_qfr,      afe_qfr, afe_lin_qfr,  nullptr,   -1, qfrValues},
    {AFE_QFR_CRACK, "qfr_crack", IN_FILE | QVOL,                        afe_read_qfr,      afe_qfr, afe_lin_qfr,  nullptr,   -1, qfrValues},
    {AFE_QFR_TEST2, "qfr_test2", IN_FILE,                               afe_read_qfr,      afe_qfr, afe_lin_qfr,  nullptr,   -1, qfrValues},
    {AFE_DOR_DOOR,  "dor_door",  IN_FILE | TWO_WAY,                     afe_read_dor,      afe_dor, afe_lin_dor,  dorFields, -1, dorValues},
    {AFE_DOR_PL2,   "dor_pl2",   IN_FILE | TWO_WAY | TWO_OPEN,          afe_read_pl2,      afe_pl2, afe_lin_pl2,  pl2Fields, -1, pl2Values},
    {AFE_FAN_CMF,   "fan_cmf",   IN_FILE | FAN | CONST | UNTIED,        afe_read_cnf,      afe_cmf, afe_lin_cmf,  cnfFields, -1, cmfValues},
    {AFE_FAN_CVF,   "fan_cvf",   IN_FILE | FAN | CONST | UNTIED,        afe_read_cnf,      afe_cvf, afe_lin_cvf,  cnfFields, -1, cvfValues},
    {AFE_FAN_FAN,   "fan_fan",   IN_FILE | FAN | UNTIED | CURVE,        afe_read_fan,      afe_fan, afe_lin_fan,  fanFields, -1, fanValues},
    {AFE_CSF_FSP,   "csf_fsp",   IN_FILE | SPLINE,                      afe_read_csf,      afe_fsp, afe_lin_fsp,  nullptr,   -1, csfValues},
    {AFE_CSF_QSP,   "csf_qsp",   IN_FILE | SPLINE,                      afe_read_csf,      afe_qsp, afe_lin_qsp,  nullptr,   -1, csfValues},
    {AFE_CSF_PSF,   "csf_psf",   IN_FILE | SPLINE,                      afe_read_csf,      afe_psf, afe_lin_psf,  nullptr,   -1, csfValues},
    {AFE_CSF_PSQ,   "csf_psq",   IN_FILE | SPLINE,                      afe_read_csf,      afe_psq, afe_lin_psq,  nullptr,   -1, csfValues},
    {AFE_SUP_AFE,   "sup_afe",   IN_FILE | SUPER,                       afe_read_sup,      nullptr, nullptr,      nullptr,   -1, supValues},
    {AFE_DCT_DWC,   "dct_dwc",   IN_FILE | DUCT | CIRDAL | DARCY,       afe_read_dwc,      afe_dwc, afe_lin_dwc,  nullptr,   offsetof(AfeDwc, duct), dwcValues},
    {AFE_DCT_PLR,   "dct_plr",   IN_FILE | DUCT | PLR,                  afe_read_dct_plr,  afe_plr, afe_lin_plr,  plrFields, offsetof(DctPlr, duct), dctPlrValues},
    {AFE_DCT_FCN,   "dct_fcn",   IN_FILE | DUCT | PLR,                  afe_read_dct_fqcn, afe_fcn, afe_lin_plr,  plrFields, offsetof(DctFqcn, duct), dctFqcnValues},
    {AFE_DCT_QCN,   "dct_qcn",   IN_FILE | DUCT | PLR,                  afe_read_dct_fqcn, afe_qcn, afe_lin_plr,  plrFields, offsetof(DctFqcn, duct), dctFqcnValues},
    {AFE_DCT_FAN,   "dct_fan",   IN_FILE | DUCT | FAN | UNTIED | CURVE, afe_read_dct_fan,  afe_fan, afe_lin_fan,  fanFields, offsetof(DctFan, duct), dctFanValues},
    {AFE_DCT_CMF,   "dct_cmf",   IN_FILE | DUCT | FAN | CONST | UNTIED, afe_read_dct_cnf,  afe_cmf, afe_lin_cmf,  cnfFields, offsetof(DctCnf, duct), dctCmfValues},
    {AFE_DCT_CVF,   "dct_cvf",   IN_FILE | DUCT | FAN | CONST | UNTIED, afe_read_dct_cnf,  afe_cvf, afe_lin_cvf,  cnfFields, offsetof(DctCnf, duct), dctCvfValues},
    {AFE_DCT_BDQ,   "dct_bdq",   IN_FILE | DUCT,                        afe_read_dct_bid,  afe_bdq, afe_lin_bid,  nullptr,   offsetof(DctBid, duct), dctBidValues},
    {AFE_DCT_BDF,   "dct_bdf",   IN_FILE | DUCT,                        afe_read_dct_bid,  afe_bdf, afe_lin_bid,  nullptr,   offsetof(DctBid, duct), dctBidValues},
    {AFE_DCT_FSP,   "dct_fsp",   IN_FILE | DUCT | SPLINE,               afe_read_dct_csf,  afe_fsp, afe_lin_fsp,  nullptr,   offsetof(DctCsf, duct), dctCsfValues},
    {AFE_DCT_QSP,   "dct_qsp",   IN_FILE | DUCT | SPLINE,               afe_read_dct_csf,  afe_qsp, afe_lin_qsp,  nullptr,   offsetof(DctCsf, duct), dctCsfValues},
    {AFE_DCT_PSF,   "dct_psf",   IN_FILE | DUCT | SPLINE,               afe_read_dct_csf,  afe_psf, afe_lin_psf,  nullptr,   offsetof(DctCsf, duct), dctCsfValues},
    {AFE_DCT_PSQ,   "dct_psq",   IN_FILE | DUCT | SPLINE,               afe_read_dct_csf,  afe_psq, afe_lin_psq,  nullptr,   offsetof(DctCsf, duct), dctCsfValues},
    // Made by network assembly: system paths, duct leaks and terminals.
    {AFE_AHS_SR,    "ahs_sr",    CONST | SYS_SR,                        nullptr,           afe_ahs, afe_lin_ahs,  nullptr,   -1, nullptr},
    {AFE_AHS_XOR,   "ahs_xor",   BY_LINK | SYS_XOR,                     nullptr,           nullptr, afe_lin_none, nullptr,   -1, nullptr},
    {AFE_D_LEAK,    "d_leak",    UNTIED,                                nullptr,           afe_jlk, afe_lin_none, nullptr,   -1, nullptr},
    {AFE_D_TERM,    "d_term",    TERM,                                  nullptr,           afe_trm, afe_lin_trm,  nullptr,   -1, nullptr},
};
// clang-format on

// The row of every code outside the table.
constexpr AfeKind NO_KIND = {-1, "", 0, nullptr, nullptr, nullptr, nullptr, -1, nullptr};

// A constexpr loop, so that each static_assert below checks a rule against every row at compile
// time rather than at run time.
constexpr bool everyRow(bool (*rule)(const AfeKind&))
{
    for (const AfeKind& k : AFE_KINDS)
        if (!rule(k)) return false;
    return true;
}

// Row i must carry code i, which lets afe_kind index the table directly instead of searching it.
// Keywords must be non-empty because keywordList ends its list with "".
constexpr bool rowsInPlace()
{
    for (int i = 0; i < AFE_NCODES; i++)
        if (AFE_KINDS[i].code != i || !AFE_KINDS[i].keyword[0]) return false;
    return true;
}

// Adding a code without a row, or a row without a code, stops the build here.
static_assert(std::size(AFE_KINDS) == AFE_NCODES, "one row for every code");
static_assert(rowsInPlace(), "row i has code i and a keyword");
static_assert(everyRow([](const AfeKind& k) { return !(k.flags & AFK_FILE) || k.read; }),
              "a kind read from a file has its reader");
// Only a super kind or a kind whose model depends on the link may have a null model. ahs_xor gets
// its model per link from afe_model_for_link, and a link whose element still has no model after
// binding is reported as fatal in afe_bind_models.
static_assert(everyRow([](const AfeKind& k) { return k.model || (k.flags & (AFK_BY_LINK | AFK_SUPER)); }),
              "a kind a link can carry has its flow model");
// This is an equivalence: a super kind must not have a linear estimate, and every other kind must
// have one. ahs_xor and d_leak meet the rule with afe_lin_none rather than nullptr.
static_assert(everyRow([](const AfeKind& k) { return !k.linear == !!(k.flags & AFK_SUPER); }),
              "a kind a link can carry has its linear first estimate");
static_assert(everyRow([](const AfeKind& k) { return !(k.flags & AFK_FILE) == !k.format; }),
              "a kind read from a file, and only such a kind, lists its values");
// afe_duct trusts ductAt as soon as it is 0 or more. This rule keeps it at -1 for every kind that
// is not a duct.
static_assert(everyRow([](const AfeKind& k) { return !(k.flags & AFK_DUCT) == (k.ductAt < 0); }),
              "a duct kind, and only a duct kind, places its duct block");

// Builds the keyword array at compile time, indexed by code. The one extra slot holds "", and
// since rowsInPlace forbids empty keywords, the first empty string always marks the end: for
// AFE_NCODES codes there are AFE_NCODES + 1 entries.
constexpr std::array<const char*, AFE_NCODES + 1> keywordList()
{
    std::array<const char*, AFE_NCODES + 1> list{};
    for (int i = 0; i < AFE_NCODES; i++)
        list[i] = AFE_KINDS[i].keyword;
    list[AFE_NCODES] = "";
    return list;
}

constexpr std::array<const char*, AFE_NCODES + 1> KEYWORDS = keywordList();

}  // namespace

// The array is a static constant built at compile time, so the pointer stays valid for the whole
// run and must not be freed.
const char* const* afe_keyword_list()
{
    return KEYWORDS.data();
}

const AfeKind& afe_kind(int code)
{
    // Codes outside 0 to AFE_NCODES-1, for example -1, get NO_KIND, which has flags 0, null
    // functions and ductAt -1. For such a type afe_model_for returns null, and afe_bind_models
    // then reports the link as fatal.
    return code >= 0 && code < AFE_NCODES ? AFE_KINDS[code] : NO_KIND;
}

const AfeKind& afe_kind_of(const Afe* e)
{
    // A null element maps to NO_KIND, so callers can pass a link's elem without checking it first.
    return e ? afe_kind(e->type) : NO_KIND;
}

// True when the kind has every bit of all and no bit of none. For example, afe_is(e, AFK_TWO_WAY)
// holds for dor_door and dor_pl2, and adding AFK_TWO_OPENINGS narrows it to dor_pl2.
bool afe_is(const Afe* e, uint32_t all, uint32_t none)
{
    uint32_t f = afe_kind_of(e).flags;
    // The e test makes a null element false even when all is 0. With all 0 and none 0, any
    // non-null element passes, including one whose type is out of range.
    return e && (f & all) == all && !(f & none);
}

DuctBlock* afe_duct(const Afe* e)
{
    const AfeKind& k = afe_kind_of(e);
    // Returns null for a null element, an element without a data record, or a kind that is not a
    // duct, as the ductAt rule above guarantees.
    if (!e || !e->data || k.ductAt < 0) return nullptr;
    // ductAt is a byte offset from the start of the data record. For dct_cmf it is
    // offsetof(DctCnf, duct), which is 4, right after the single flowRate float.
    return reinterpret_cast<DuctBlock*>(static_cast<char*>(e->data) + k.ductAt);
}
