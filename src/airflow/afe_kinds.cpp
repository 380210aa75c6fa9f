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
constexpr AfeField dorFields[] = {{"lam", offsetof(AfeDor, lam), true, true},
                                  {"turb", offsetof(AfeDor, turb), true, true},
                                  {"expt", offsetof(AfeDor, expt), false, false},
                                  {}};
constexpr AfeField pl2Fields[] = {{"lam", offsetof(AfePl2, lam), true, true},
                                  {"turb", offsetof(AfePl2, turb), true, true},
                                  {"expt", offsetof(AfePl2, expt), false, false},
                                  {}};
constexpr AfeField fanFields[] = {{"lam", offsetof(AfeFan, lam), true, true},
                                  {"turb", offsetof(AfeFan, turb), true, true},
                                  {"expt", offsetof(AfeFan, expt), false, false},
                                  {}};
constexpr AfeField cnfFields[] = {{"flow", offsetof(AfeCnf, flowRate), true, false}, {}};

static_assert(offsetof(DctPlr, plr) == 0 && offsetof(DctFqcn, plr) == 0 && offsetof(DctFan, fan) == 0 &&
                  offsetof(DctCnf, cnf) == 0 && offsetof(DctBid, bid) == 0 && offsetof(DctCsf, csf) == 0,
              "a duct record begins with its family's record, which the family's model and fields read");

// Short names for the table's flags.
constexpr uint32_t IN_FILE = AFK_FILE, DUCT = AFK_DUCT, FAN = AFK_FAN, CONST = AFK_CONST_FLOW,
                   PLR = AFK_POWER_LAW, UNTIED = AFK_UNTIED, BY_LINK = AFK_BY_LINK, SUPER = AFK_SUPER,
                   CIRDAL = AFK_CIRDAL_LINE, TWO_WAY = AFK_TWO_WAY, TWO_OPEN = AFK_TWO_OPENINGS,
                   CURVE = AFK_FAN_CURVE, DARCY = AFK_DARCY, SYS_SR = AFK_SYSTEM_SR, SYS_XOR = AFK_SYSTEM_XOR,
                   TERM = AFK_TERMINAL, QVOL = AFK_VOLUME_LAW, SPLINE = AFK_SPLINE;

// clang-format off
constexpr AfeKind AFE_KINDS[] = {
    // code         keyword      flags                                  read               model    linear        fields     duct block
    {AFE_PLR_ORFC,  "plr_orfc",  IN_FILE | PLR | CIRDAL,                afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_LEAK1, "plr_leak1", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_LEAK2, "plr_leak2", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_LEAK3, "plr_leak3", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_CONN,  "plr_conn",  IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_QCN,   "plr_qcn",   IN_FILE | PLR | CIRDAL,                afe_read_plr,      afe_qcn, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_FCN,   "plr_fcn",   IN_FILE | PLR,                         afe_read_plr,      afe_fcn, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_TEST1, "plr_test1", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_TEST2, "plr_test2", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_CRACK, "plr_crack", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_STAIR, "plr_stair", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_SHAFT, "plr_shaft", IN_FILE | PLR,                         afe_read_plr,      afe_plr, afe_lin_plr,  plrFields, -1},
    {AFE_PLR_BDQ,   "plr_bdq",   IN_FILE,                               afe_read_bid,      afe_bdq, afe_lin_bid,  nullptr,   -1},
    {AFE_PLR_BDF,   "plr_bdf",   IN_FILE,                               afe_read_bid,      afe_bdf, afe_lin_bid,  nullptr,   -1},
    {AFE_SRV_JWA,   "srv_jwa",   IN_FILE | CIRDAL,                      afe_read_jwa,      afe_jwa, afe_lin_jwa,  nullptr,   -1},
    {AFE_QFR_QAB,   "qfr_qab",   IN_FILE | QVOL,                        afe_read_qfr,      afe_qfr, afe_lin_qfr,  nullptr,   -1},
    {AFE_QFR_FAB,   "qfr_fab",   IN_FILE,                               afe_read_qfr,      afe_qfr, afe_lin_qfr,  nullptr,   -1},
    {AFE_QFR_CRACK, "qfr_crack", IN_FILE | QVOL,                        afe_read_qfr,      afe_qfr, afe_lin_qfr,  nullptr,   -1},
    {AFE_QFR_TEST2, "qfr_test2", IN_FILE,                               afe_read_qfr,      afe_qfr, afe_lin_qfr,  nullptr,   -1},
    {AFE_DOR_DOOR,  "dor_door",  IN_FILE | TWO_WAY,                     afe_read_dor,      afe_dor, afe_lin_dor,  dorFields, -1},
    {AFE_DOR_PL2,   "dor_pl2",   IN_FILE | TWO_WAY | TWO_OPEN,          afe_read_pl2,      afe_pl2, afe_lin_pl2,  pl2Fields, -1},
    {AFE_FAN_CMF,   "fan_cmf",   IN_FILE | FAN | CONST | UNTIED,        afe_read_cnf,      afe_cmf, afe_lin_cmf,  cnfFields, -1},
    {AFE_FAN_CVF,   "fan_cvf",   IN_FILE | FAN | CONST | UNTIED,        afe_read_cnf,      afe_cvf, afe_lin_cvf,  cnfFields, -1},
    {AFE_FAN_FAN,   "fan_fan",   IN_FILE | FAN | UNTIED | CURVE,        afe_read_fan,      afe_fan, afe_lin_fan,  fanFields, -1},
    {AFE_CSF_FSP,   "csf_fsp",   IN_FILE | SPLINE,                      afe_read_csf,      afe_fsp, afe_lin_fsp,  nullptr,   -1},
    {AFE_CSF_QSP,   "csf_qsp",   IN_FILE | SPLINE,                      afe_read_csf,      afe_qsp, afe_lin_qsp,  nullptr,   -1},
    {AFE_CSF_PSF,   "csf_psf",   IN_FILE | SPLINE,                      afe_read_csf,      afe_psf, afe_lin_psf,  nullptr,   -1},
    {AFE_CSF_PSQ,   "csf_psq",   IN_FILE | SPLINE,                      afe_read_csf,      afe_psq, afe_lin_psq,  nullptr,   -1},
    {AFE_SUP_AFE,   "sup_afe",   IN_FILE | SUPER,                       afe_read_sup,      nullptr, nullptr,      nullptr,   -1},
    {AFE_DCT_DWC,   "dct_dwc",   IN_FILE | DUCT | CIRDAL | DARCY,       afe_read_dwc,      afe_dwc, afe_lin_dwc,  nullptr,   offsetof(AfeDwc, duct)},
    {AFE_DCT_PLR,   "dct_plr",   IN_FILE | DUCT | PLR,                  afe_read_dct_plr,  afe_plr, afe_lin_plr,  plrFields, offsetof(DctPlr, duct)},
    {AFE_DCT_FCN,   "dct_fcn",   IN_FILE | DUCT | PLR,                  afe_read_dct_fqcn, afe_fcn, afe_lin_plr,  plrFields, offsetof(DctFqcn, duct)},
    {AFE_DCT_QCN,   "dct_qcn",   IN_FILE | DUCT | PLR,                  afe_read_dct_fqcn, afe_qcn, afe_lin_plr,  plrFields, offsetof(DctFqcn, duct)},
    {AFE_DCT_FAN,   "dct_fan",   IN_FILE | DUCT | FAN | UNTIED | CURVE, afe_read_dct_fan,  afe_fan, afe_lin_fan,  fanFields, offsetof(DctFan, duct)},
    {AFE_DCT_CMF,   "dct_cmf",   IN_FILE | DUCT | FAN | CONST | UNTIED, afe_read_dct_cnf,  afe_cmf, afe_lin_cmf,  cnfFields, offsetof(DctCnf, duct)},
    {AFE_DCT_CVF,   "dct_cvf",   IN_FILE | DUCT | FAN | CONST | UNTIED, afe_read_dct_cnf,  afe_cvf, afe_lin_cvf,  cnfFields, offsetof(DctCnf, duct)},
    {AFE_DCT_BDQ,   "dct_bdq",   IN_FILE | DUCT,                        afe_read_dct_bid,  afe_bdq, afe_lin_bid,  nullptr,   offsetof(DctBid, duct)},
    {AFE_DCT_BDF,   "dct_bdf",   IN_FILE | DUCT,                        afe_read_dct_bid,  afe_bdf, afe_lin_bid,  nullptr,   offsetof(DctBid, duct)},
    {AFE_DCT_FSP,   "dct_fsp",   IN_FILE | DUCT | SPLINE,               afe_read_dct_csf,  afe_fsp, afe_lin_fsp,  nullptr,   offsetof(DctCsf, duct)},
    {AFE_DCT_QSP,   "dct_qsp",   IN_FILE | DUCT | SPLINE,               afe_read_dct_csf,  afe_qsp, afe_lin_qsp,  nullptr,   offsetof(DctCsf, duct)},
    {AFE_DCT_PSF,   "dct_psf",   IN_FILE | DUCT | SPLINE,               afe_read_dct_csf,  afe_psf, afe_lin_psf,  nullptr,   offsetof(DctCsf, duct)},
    {AFE_DCT_PSQ,   "dct_psq",   IN_FILE | DUCT | SPLINE,               afe_read_dct_csf,  afe_psq, afe_lin_psq,  nullptr,   offsetof(DctCsf, duct)},
    // Made by network assembly: system paths, duct leaks and terminals.
    {AFE_AHS_SR,    "ahs_sr",    CONST | SYS_SR,                        nullptr,           afe_ahs, afe_lin_ahs,  nullptr,   -1},
    {AFE_AHS_XOR,   "ahs_xor",   BY_LINK | SYS_XOR,                     nullptr,           nullptr, afe_lin_none, nullptr,   -1},
    {AFE_D_LEAK,    "d_leak",    UNTIED,                                nullptr,           afe_jlk, afe_lin_none, nullptr,   -1},
    {AFE_D_TERM,    "d_term",    TERM,                                  nullptr,           afe_trm, afe_lin_trm,  nullptr,   -1},
};
// clang-format on

// The row of every code outside the table.
constexpr AfeKind NO_KIND = {-1, "", 0, nullptr, nullptr, nullptr, nullptr, -1};

constexpr bool everyRow(bool (*rule)(const AfeKind&))
{
    for (const AfeKind& k : AFE_KINDS)
        if (!rule(k)) return false;
    return true;
}

constexpr bool rowsInPlace()
{
    for (int i = 0; i < AFE_NCODES; i++)
        if (AFE_KINDS[i].code != i || !AFE_KINDS[i].keyword[0]) return false;
    return true;
}

static_assert(std::size(AFE_KINDS) == AFE_NCODES, "one row for every code");
static_assert(rowsInPlace(), "row i has code i and a keyword");
static_assert(everyRow([](const AfeKind& k) { return !(k.flags & AFK_FILE) || k.read; }),
              "a kind read from a file has its reader");
static_assert(everyRow([](const AfeKind& k) { return k.model || (k.flags & (AFK_BY_LINK | AFK_SUPER)); }),
              "a kind a link can carry has its flow model");
static_assert(everyRow([](const AfeKind& k) { return !k.linear == !!(k.flags & AFK_SUPER); }),
              "a kind a link can carry has its linear first estimate");
static_assert(everyRow([](const AfeKind& k) { return !(k.flags & AFK_DUCT) == (k.ductAt < 0); }),
              "a duct kind, and only a duct kind, places its duct block");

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

const char* const* afe_keyword_list()
{
    return KEYWORDS.data();
}

const AfeKind& afe_kind(int code)
{
    return code >= 0 && code < AFE_NCODES ? AFE_KINDS[code] : NO_KIND;
}

const AfeKind& afe_kind_of(const Afe* e)
{
    return e ? afe_kind(e->type) : NO_KIND;
}

bool afe_is(const Afe* e, uint32_t all, uint32_t none)
{
    uint32_t f = afe_kind_of(e).flags;
    return e && (f & all) == all && !(f & none);
}

DuctBlock* afe_duct(const Afe* e)
{
    const AfeKind& k = afe_kind_of(e);
    if (!e || !e->data || k.ductAt < 0) return nullptr;
    return reinterpret_cast<DuctBlock*>(static_cast<char*>(e->data) + k.ductAt);
}
