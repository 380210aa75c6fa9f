// The airflow element kinds table against the reader, the models and the changes that use it:
// each keyword finds its own row, and every file-readable kind reads through its row's reader
// into a record whose duct block and named fields lie where the row says.
#include <gtest/gtest.h>

#include <map>
#include <set>
#include <string>
#include <vector>

#include "airflow/afe.h"
#include "airflow/afe_kinds.h"
#include "airflow/afe_models.h"
#include "project/changes.h"
#include "section_file.h"
#include "support/strutil.h"

TEST(AfeKinds, EachKeywordFindsItsOwnRow)
{
    TestState s;
    for (int code = 0; code < AFE_NCODES; code++) {
        const char* keyword = afe_keyword(code);
        EXPECT_EQ(lin_search(s.fms, keyword, afe_keyword_list()), code) << keyword;
        EXPECT_EQ(afe_kind(code).code, code);
    }
    // Codes outside the table, a missing element and an unknown keyword have the empty row.
    for (int code : {-1, (int)AFE_NCODES, AFE_NCODES + 1}) {
        EXPECT_STREQ(afe_keyword(code), "") << code;
        EXPECT_EQ(afe_kind(code).flags, 0u);
        EXPECT_EQ(afe_kind(code).linear, nullptr);
    }
    EXPECT_STREQ(afe_kind_of(nullptr).keyword, "");
    EXPECT_FALSE(afe_is(nullptr, 0));
}

namespace {

const char* const DUCT_BLOCK = " 0.1 0.4 0.012 0 0 0 0 0\n 0 0 0 0 0 0 0 0\n";
const char* const FAN_VALUES = " 0.00123 0.0456 0.55 1.2041 0.5 100 0.1\n 200 -100 10 -50\n 0\n";
const char* const CURVE = " 2 0 0\n 0 0\n 10 1\n";

// The values after the description, by reader: the power-law coefficients are always 0.00123,
// 0.0456 and 0.55 and a fixed flow 0.25, so that a named field shows whether it lies on them.
std::string valuesFor(AfeRead read)
{
    const std::map<AfeRead, std::string> values = {
        {afe_read_plr, " 0.00123 0.0456 0.55\n"},
        {afe_read_bid, " 0.00123 0.2 0.6 0.1 0.7\n"},
        {afe_read_jwa, " 0.01 20 0.25\n"},
        {afe_read_qfr, " 2.5 40\n"},
        {afe_read_dor, " 0.00123 0.0456 0.55 99 2.1 0.9 0.78\n"},
        {afe_read_pl2, " 0.00123 0.0456 0.55 0.5 3.3\n"},
        {afe_read_cnf, " 0.25\n"},
        {afe_read_fan, FAN_VALUES},
        {afe_read_csf, CURVE},
        {afe_read_sup, " 1 0 0\n 1 1.5 0\n"},
        {afe_read_dwc, std::string(" 0.00015 7 1\n") + DUCT_BLOCK},
        {afe_read_dct_plr, std::string(" 0.00123 0.0456 0.55 1 2 3\n") + DUCT_BLOCK},
        {afe_read_dct_fqcn, std::string(" 0.00123 0.0456 0.55\n") + DUCT_BLOCK},
        {afe_read_dct_fan, FAN_VALUES + std::string(DUCT_BLOCK)},
        {afe_read_dct_cnf, std::string(" 0.25\n") + DUCT_BLOCK},
        {afe_read_dct_bid, std::string(" 0.00123 0.2 0.6 0.1 0.7\n") + DUCT_BLOCK},
        {afe_read_dct_csf, CURVE + std::string(DUCT_BLOCK)},
    };
    auto it = values.find(read);
    return it == values.end() ? "" : it->second;
}

float* fieldOf(Afe* e, const AfeField& f)
{
    return reinterpret_cast<float*>(static_cast<char*>(e->data) + f.at);
}

}  // namespace

TEST(AfeKinds, EveryFileKindReadsIntoItsRowsLayoutAndTakesItsNamedChanges)
{
    std::vector<int> codes;
    std::string text;
    for (int code = 0; code < AFE_NCODES; code++) {
        const AfeKind& k = afe_kind(code);
        if (!(k.flags & AFK_FILE)) continue;
        std::string values = valuesFor(k.read);
        ASSERT_FALSE(values.empty()) << k.keyword << ": a reader this test has no values for";
        codes.push_back(code);
        std::string name = "k" + std::to_string(code);
        text += std::to_string(codes.size()) + " 0 " + k.keyword + " " + name + "\nd\n" + values;
    }
    SectionFile f(std::to_string(codes.size()) + "\n" + text + "-999\n");
    FlowmirState* fms = f.fms();
    ASSERT_EQ(afelmt_read(fms, &f.pool, 0, 0), (int)codes.size());
    ASSERT_EQ(f.errors(), 0) << f.log();

    const std::map<std::string, float> asRead = {
        {"lam", 0.00123f}, {"turb", 0.0456f}, {"expt", 0.55f}, {"flow", 0.25f}};
    std::vector<std::string> changes;
    std::vector<int> refused;
    for (size_t i = 0; i < codes.size(); i++) {
        Afe* e = fms->AfeLst[i + 1];
        const AfeKind& k = afe_kind(codes[i]);
        EXPECT_EQ(e->type, k.code);
        EXPECT_EQ(afe_duct(e) != nullptr, (k.flags & AFK_DUCT) != 0) << k.keyword;
        if (afe_duct(e)) {
            EXPECT_FLOAT_EQ(afe_duct(e)->area, 0.012f) << k.keyword;
        }
        EXPECT_EQ(afe_model_for(k.code) != nullptr, !(k.flags & AFK_SUPER)) << k.keyword;
        std::string name = "element:" + std::string(e->name);
        if (!k.fields) {
            refused.push_back(k.code);
            changes.push_back(name + ".lam=1");
            continue;
        }
        for (const AfeField* fd = k.fields; fd->name; fd++) {
            ASSERT_EQ(asRead.count(fd->name), 1u) << fd->name;
            EXPECT_FLOAT_EQ(*fieldOf(e, *fd), asRead.at(fd->name)) << k.keyword << "." << fd->name;
        }
        // A change of scale multiplies the scaled fields, then one field is given outright.
        changes.push_back(name + ".scale=2");
        changes.push_back(name + "." + k.fields[0].name + "=7");
    }
    std::vector<const char*> list;
    for (const std::string& c : changes)
        list.push_back(c.c_str());
    fms->changes = list.data();
    fms->nchanges = (int)list.size();
    EXPECT_EQ(prj_apply_changes(fms), (int)refused.size()) << f.log();
    fms->changes = nullptr;

    for (size_t i = 0; i < codes.size(); i++) {
        Afe* e = fms->AfeLst[i + 1];
        const AfeKind& k = afe_kind(codes[i]);
        for (const AfeField* fd = k.fields; fd && fd->name; fd++) {
            float expect = fd == k.fields ? 7.0f : asRead.at(fd->name) * (fd->scaled ? 2.0f : 1.0f);
            EXPECT_FLOAT_EQ(*fieldOf(e, *fd), expect) << k.keyword << "." << fd->name;
        }
    }
    for (int code : refused)
        EXPECT_TRUE(f.logHas("element k" + std::to_string(code) + " has no field a change can set")) << code;
}

// The queries that go by the kinds' flags, kind by kind against the kinds each is meant for:
// the spline record (a duct's record begins with it), the height of a two-way opening, the
// record layouts the building tests and duct code rely on.
TEST(AfeKinds, FlagQueriesFindTheirKinds)
{
    const std::set<std::string> splines = {"csf_fsp", "csf_qsp", "csf_psf", "csf_psq",
                                           "dct_fsp", "dct_qsp", "dct_psf", "dct_psq"};
    const std::map<std::string, uint32_t> only = {
        {"dor_door", AFK_TWO_WAY},
        {"dor_pl2", AFK_TWO_WAY | AFK_TWO_OPENINGS},
        {"fan_fan", AFK_FAN_CURVE},
        {"dct_fan", AFK_FAN_CURVE},
        {"dct_dwc", AFK_DARCY},
        {"ahs_sr", AFK_SYSTEM_SR},
        {"ahs_xor", AFK_SYSTEM_XOR},
        {"d_term", AFK_TERMINAL},
        {"qfr_qab", AFK_VOLUME_LAW},
        {"qfr_crack", AFK_VOLUME_LAW},
    };
    const uint32_t ONE_KIND_FLAGS = AFK_TWO_WAY | AFK_TWO_OPENINGS | AFK_FAN_CURVE | AFK_DARCY | AFK_SYSTEM_SR |
                                    AFK_SYSTEM_XOR | AFK_TERMINAL | AFK_VOLUME_LAW;
    for (int code = 0; code < AFE_NCODES; code++) {
        const AfeKind& k = afe_kind(code);
        SCOPED_TRACE(k.keyword);
        // Door: lam turb expt ht wd cd; two openings: lam turb expt dHopen spare.
        float record[16] = {0.1f, 0.2f, 0.5f, 2.5f, 3.5f, 0.75f};
        Afe e{};
        e.type = code;
        e.data = record;
        EXPECT_EQ(afe_csf(&e), splines.count(k.keyword) ? (void*)record : nullptr);
        auto it = only.find(k.keyword);
        EXPECT_EQ(k.flags & ONE_KIND_FLAGS, it == only.end() ? 0u : it->second);
        float height = code == AFE_DOR_DOOR ? 2.5f : code == AFE_DOR_PL2 ? 3.5f : 0.0f;
        EXPECT_EQ(afe_opening_height(&e), height);
        e.data = nullptr;
        EXPECT_EQ(afe_csf(&e), nullptr);
        EXPECT_EQ(afe_opening_height(&e), 0.0f);
    }
}

