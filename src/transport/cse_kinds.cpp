// The source/sink element kinds, one row per kind in keyword order.
//
// To add a kind: its code before CSE_NTYPES and its functions' declarations in cse_kinds.h, its
// row here with the list of its values in file order (below; one list per record layout), its
// parameter record in cse.h beside the others (so that the list can place its values), and in its
// model file its reader, model and, if it keeps a state across steps, restart save and load. The
// row must state its restart values, kCseNoState when it keeps none: a row that leaves them out
// does not compile. docs/architecture.md, "Kinds", lists the other files a kind touches.
#include "transport/cse_kinds.h"

#include <array>
#include <cstddef>

#include "transport/cse.h"

constexpr CseRestart kStart{3, cse_start_save, cse_start_load};

// The values of each kind in file order, named as in docs/project-file.md; `at` places those
// kept as read in the parameter record (tests/transport/test_cse_kinds.cpp holds the readers
// to these lists).
#define AT(rec, member) (int)offsetof(rec, member)
#define SHORTS1 fmt_int(nullptr)
#define SHORTS2 fmt_int(nullptr), fmt_int(nullptr)
#define SHORTS3 SHORTS2, fmt_int(nullptr)
#define SHORTS4 SHORTS2, SHORTS2
constexpr FormatField ccfValues[] = {fmt_nl(fmt_real("G0", "kg/s", AT(CseCcf, G0))), fmt_real("R0", "kg/s", AT(CseCcf, R0)),
                                     SHORTS2, {}};
constexpr FormatField prsValues[] = {fmt_nl(fmt_real("C", "", AT(CsePrs, C))), fmt_real("n", "", AT(CsePrs, n)), SHORTS1, {}};
constexpr FormatField cutValues[] = {fmt_nl(fmt_real("G0", "kg/s", AT(CseCut, G0))),
                                     fmt_real("Ccut", "kg/kg", AT(CseCut, Ccut)), SHORTS2, {}};
constexpr FormatField edsValues[] = {fmt_nl(fmt_real("G0", "kg/s", AT(CseEds, G0))), fmt_real("k", "1/s", AT(CseEds, k)),
                                     SHORTS2, {}};
constexpr FormatField blsValues[] = {fmt_nl(fmt_real("h", "m/s", AT(CseBls, h))), fmt_real("rho_f", "kg/m3", AT(CseBls, rhof)),
                                     fmt_real("K", "", AT(CseBls, K)), fmt_real("mass", "kg", AT(CseBls, mass)),
                                     SHORTS3, {}};
constexpr FormatField brsValues[] = {fmt_nl(fmt_real("M", "kg", AT(CseBrs, M))), SHORTS1, {}};
constexpr FormatField dvsValues[] = {fmt_nl(fmt_real("vd", "m/s", AT(CseDvs, vd))), fmt_real("A", "m2", AT(CseDvs, A)),
                                     SHORTS2, {}};
constexpr FormatField drsValues[] = {fmt_nl(fmt_real("k", "1/s", AT(CseDrs, k))), SHORTS1, {}};
constexpr FormatField dvrValues[] = {fmt_nl(fmt_real("vd", "m/s", AT(CseDvr, vd))), fmt_real("r", "1/s", AT(CseDvr, r)),
                                     fmt_real("A", "m2", AT(CseDvr, A)), fmt_real("f", "", AT(CseDvr, f)),
                                     SHORTS4, {}};
constexpr FormatField supMember[] = {fmt_int("element"), {}};
constexpr FormatField supValues[] = {fmt_nl(fmt_count("members", AT(CseSup, n))), fmt_items("members", supMember), {}};
constexpr FormatField plmValues[] = {fmt_nl(fmt_real("a", "kg/s", AT(CsePlm, a))), fmt_real("n", "", AT(CsePlm, n)),
                                     fmt_real("tmin", "s", AT(CsePlm, tmin)), SHORTS2, {}};
// sigma and tp are kept as their reciprocals.
constexpr FormatField pkmValues[] = {fmt_nl(fmt_real("Gp", "kg/s", AT(CsePkm, Gp))), fmt_real("sigma"),
                                     fmt_real("tp", "s"), SHORTS2, {}};
constexpr FormatField sxdValues[] = {fmt_nl(fmt_real("a", "mg/h", AT(CseSxd, a))), fmt_real("k", "1/h", AT(CseSxd, k)), {}};
constexpr FormatField dxdValues[] = {fmt_nl(fmt_real("a1", "mg/h", AT(CseDxd, a1))), fmt_real("k1", "1/h", AT(CseDxd, k1)),
                                     fmt_real("a2", "mg/h", AT(CseDxd, a2)), fmt_real("k2", "1/h", AT(CseDxd, k2)), {}};
#undef SHORTS1
#undef SHORTS2
#undef SHORTS3
#undef SHORTS4
#undef AT

// clang-format off
constexpr CseKind cse_kinds[CSE_NTYPES] = {
//   code     keyword flags         read          evaluate  rate          area           restart            values
    {CSE_CCF, "ccf",  0,            cse_ccf_read, cse_ccf,  cse_ccf_rate, nullptr,       kCseNoState, ccfValues},
    {CSE_PRS, "prs",  0,            cse_prs_read, cse_prs,  nullptr,      nullptr,       kCseNoState, prsValues},
    {CSE_CUT, "cut",  0,            cse_cut_read, cse_cut,  cse_cut_rate, nullptr,       kCseNoState, cutValues},
    {CSE_EDS, "eds",  0,            cse_eds_read, cse_eds,  cse_eds_rate, nullptr,       {4, cse_eds_save, cse_eds_load}, edsValues},
    {CSE_BLS, "bls",  CSE_SINK_BLS, cse_bls_read, cse_bls,  nullptr,      nullptr,       kCseNoState, blsValues},
    {CSE_BRS, "brs",  CSE_BURST,    cse_brs_read, cse_brs,  nullptr,      nullptr,       kStart, brsValues},
    {CSE_DVS, "dvs",  0,            cse_dvs_read, cse_dvs,  nullptr,      cse_dvs_area,  kCseNoState, dvsValues},
    {CSE_DRS, "drs",  0,            cse_drs_read, cse_drs,  nullptr,      nullptr,       kCseNoState, drsValues},
    {CSE_DVR, "dvr",  CSE_SINK_DVR, cse_dvr_read, cse_dvr,  nullptr,      nullptr,       kCseNoState, dvrValues},
    {CSE_SUP, "sup",  CSE_SUPER,    cse_sup_read, nullptr,  nullptr,      nullptr,       kCseNoState, supValues},
    {CSE_PLM, "plm",  0,            cse_plm_read, cse_plm,  nullptr,      nullptr,       {3, cse_start_save, cse_plm_load}, plmValues},
    {CSE_PKM, "pkm",  0,            cse_pkm_read, cse_pkm,  nullptr,      nullptr,       kStart, pkmValues},
    {CSE_SXD, "sxd",  0,            cse_sxd_read, cse_sxd,  nullptr,      nullptr,       kStart, sxdValues},
    {CSE_DXD, "dxd",  0,            cse_dxd_read, cse_dxd,  nullptr,      nullptr,       kStart, dxdValues},
};
// clang-format on

// Row i has code i, every row has a keyword and a reader, every kind but a super element a model,
// and every row states its restart values, with functions when it keeps any.
static constexpr bool rowsComplete()
{
    for (int i = 0; i < CSE_NTYPES; i++) {
        const CseKind& k = cse_kinds[i];
        if (k.code != i || !k.keyword || !k.keyword[0] || !k.read) return false;
        if (!k.evaluate && !(k.flags & CSE_SUPER)) return false;
        if (k.restart.count < 0 || !k.format) return false;
        if (k.restart.count > 0 && (!k.restart.save || !k.restart.load)) return false;
        // A sink's state is its own record's, not a source's.
        if (k.restart.count > 0 && (k.flags & (CSE_SINK_BLS | CSE_SINK_DVR))) return false;
    }
    return true;
}
static_assert(rowsComplete(), "a source/sink kind row is incomplete (code, keyword, read, evaluate, restart or values)");

static constexpr std::array<const char*, CSE_NTYPES + 1> keywordList()
{
    std::array<const char*, CSE_NTYPES + 1> list{};
    for (int i = 0; i < CSE_NTYPES; i++) list[i] = cse_kinds[i].keyword;
    list[CSE_NTYPES] = "";
    return list;
}
static constexpr std::array<const char*, CSE_NTYPES + 1> kKeywords = keywordList();
const char* const* const cse_keywords = kKeywords.data();
