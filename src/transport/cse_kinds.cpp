// The source/sink element kinds, one row per kind in keyword order.
//
// To add a kind: its code before CSE_NTYPES and its functions' declarations in cse_kinds.h, its
// row here, and in its model file its parameter record (in cse.h only when other code reads
// it), reader, model and, if it keeps a state across steps, restart save and load. The row must
// state its restart values, kCseNoState when it keeps none: a row that leaves them out does not
// compile.
#include "transport/cse_kinds.h"

#include <array>

#include "transport/cse.h"

constexpr CseRestart kStart{3, cse_start_save, cse_start_load};

// clang-format off
constexpr CseKind cse_kinds[CSE_NTYPES] = {
//   code     keyword flags         read          evaluate  rate          area           restart
    {CSE_CCF, "ccf",  0,            cse_ccf_read, cse_ccf,  cse_ccf_rate, nullptr,       kCseNoState},
    {CSE_PRS, "prs",  0,            cse_prs_read, cse_prs,  nullptr,      nullptr,       kCseNoState},
    {CSE_CUT, "cut",  0,            cse_cut_read, cse_cut,  cse_cut_rate, nullptr,       kCseNoState},
    {CSE_EDS, "eds",  0,            cse_eds_read, cse_eds,  cse_eds_rate, nullptr,       {4, cse_eds_save, cse_eds_load}},
    {CSE_BLS, "bls",  CSE_SINK_BLS, cse_bls_read, cse_bls,  nullptr,      nullptr,       kCseNoState},
    {CSE_BRS, "brs",  CSE_BURST,    cse_brs_read, cse_brs,  nullptr,      nullptr,       kStart},
    {CSE_DVS, "dvs",  0,            cse_dvs_read, cse_dvs,  nullptr,      cse_dvs_area,  kCseNoState},
    {CSE_DRS, "drs",  0,            cse_drs_read, cse_drs,  nullptr,      nullptr,       kCseNoState},
    {CSE_DVR, "dvr",  CSE_SINK_DVR, cse_dvr_read, cse_dvr,  nullptr,      nullptr,       kCseNoState},
    {CSE_SUP, "sup",  CSE_SUPER,    cse_sup_read, nullptr,  nullptr,      nullptr,       kCseNoState},
    {CSE_PLM, "plm",  0,            cse_plm_read, cse_plm,  nullptr,      nullptr,       {3, cse_start_save, cse_plm_load}},
    {CSE_PKM, "pkm",  0,            cse_pkm_read, cse_pkm,  nullptr,      nullptr,       kStart},
    {CSE_SXD, "sxd",  0,            cse_sxd_read, cse_sxd,  nullptr,      nullptr,       kStart},
    {CSE_DXD, "dxd",  0,            cse_dxd_read, cse_dxd,  nullptr,      nullptr,       kStart},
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
        if (k.restart.count < 0) return false;
        if (k.restart.count > 0 && (!k.restart.save || !k.restart.load)) return false;
        // A sink's state is its own record's, not a source's.
        if (k.restart.count > 0 && (k.flags & (CSE_SINK_BLS | CSE_SINK_DVR))) return false;
    }
    return true;
}
static_assert(rowsComplete(), "a source/sink kind row is incomplete (code, keyword, read, evaluate or restart)");

static constexpr std::array<const char*, CSE_NTYPES + 1> keywordList()
{
    std::array<const char*, CSE_NTYPES + 1> list{};
    for (int i = 0; i < CSE_NTYPES; i++) list[i] = cse_kinds[i].keyword;
    list[CSE_NTYPES] = "";
    return list;
}
static constexpr std::array<const char*, CSE_NTYPES + 1> kKeywords = keywordList();
const char* const* const cse_keywords = kKeywords.data();
