// The airflow element kinds table against the reader, the models and the changes that use it:
// each keyword finds its own row, and every file-readable kind reads through its row's reader
// into a record whose duct block and named fields lie where the row says, and takes exactly the
// values the row lists.
#include <gtest/gtest.h>

#include <cstring>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "airflow/afe.h"
#include "airflow/afe_kinds.h"
#include "airflow/afe_models.h"
#include "kind_format_check.h"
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

float* fieldOf(Afe* e, const AfeField& f)
{
    return reinterpret_cast<float*>(static_cast<char*>(e->data) + f.at);
}

}  // namespace

// The values of each kind are made from its row's list (kind_format_check.h), every one distinct.
TEST(AfeKinds, EveryFileKindReadsIntoItsRowsLayoutAndTakesItsNamedChanges)
{
    std::vector<int> codes;
    std::vector<FormatRecord> records;
    std::string text;
    for (int code = 0; code < AFE_NCODES; code++) {
        const AfeKind& k = afe_kind(code);
        if (!(k.flags & AFK_FILE)) continue;
        FormatRecord r;
        r.add(k.format);
        codes.push_back(code);
        records.push_back(r);
        std::string name = "k" + std::to_string(code);
        text += std::to_string(codes.size()) + " 0 " + k.keyword + " " + name + "\nd\n" + r.text + "\n";
    }
    SectionFile f(std::to_string(codes.size()) + "\n" + text + "-999\n");
    FlowmirState* fms = f.fms();
    ASSERT_EQ(afelmt_read(fms, &f.pool, 0, 0), (int)codes.size());
    ASSERT_EQ(f.errors(), 0) << f.log();

    // A named field's value as read: the listed value kept where the field lies.
    auto asRead = [&](size_t i, const AfeField& fd) {
        for (const FormatRecord::Kept& kept : records[i].kept)
            if (kept.at == fd.at) return (float)kept.value;
        ADD_FAILURE() << afe_keyword(codes[i]) << "." << fd.name << ": no listed value lies there";
        return 0.0f;
    };
    std::vector<std::string> changes;
    std::vector<int> refused;
    for (size_t i = 0; i < codes.size(); i++) {
        Afe* e = fms->AfeLst[i + 1];
        const AfeKind& k = afe_kind(codes[i]);
        EXPECT_EQ(e->type, k.code);
        EXPECT_EQ(afe_duct(e) != nullptr, (k.flags & AFK_DUCT) != 0) << k.keyword;
        if (afe_duct(e)) {
            float* area = reinterpret_cast<float*>(static_cast<char*>(e->data) + k.ductAt + offsetof(DuctBlock, area));
            EXPECT_EQ(&afe_duct(e)->area, area) << k.keyword;
            EXPECT_GT(*area, 0.0f) << k.keyword;
        }
        EXPECT_EQ(afe_model_for(k.code) != nullptr, !(k.flags & AFK_SUPER)) << k.keyword;
        std::string name = "element:" + std::string(e->name);
        if (!k.fields) {
            refused.push_back(k.code);
            changes.push_back(name + ".lam=1");
            continue;
        }
        for (const AfeField* fd = k.fields; fd->name; fd++)
            EXPECT_FLOAT_EQ(*fieldOf(e, *fd), asRead(i, *fd)) << k.keyword << "." << fd->name;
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
            float expect = fd == k.fields ? 7.0f : asRead(i, *fd) * (fd->scaled ? 2.0f : 1.0f);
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

// The list of values each file-readable row gives is the one its reader takes: a record made
// from the list reads without an error, ends where the list ends, and every value the list
// places in the data record is found there.
TEST(AfeKinds, EveryFileKindsReaderTakesTheValuesItsRowLists)
{
    for (int code = 0; code < AFE_NCODES; code++) {
        const AfeKind& k = afe_kind(code);
        if (!(k.flags & AFK_FILE)) {
            EXPECT_EQ(k.format, nullptr) << k.keyword;
            continue;
        }
        checkReaderAgainstList(k.keyword, k.format, [&](FlowmirState* fms, MemBlock** pool) {
            Afe e{};
            e.type = code;
            std::strcpy(e.name, "k");
            return k.read(fms, pool, &e);
        });
    }
}
