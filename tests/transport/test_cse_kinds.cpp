// The source/sink kinds table against its readers: each kind's reader takes exactly the values
// its row lists, in that order and on those lines, and keeps them where the list says.
#include <gtest/gtest.h>

#include "kind_format_check.h"
#include "support/strutil.h"
#include "transport/cse.h"
#include "transport/cse_kinds.h"

TEST(CseKinds, EveryKindsReaderTakesTheValuesItsRowLists)
{
    for (const CseKind& k : cse_kinds) {
        checkReaderAgainstList(k.keyword, k.format, [&](FlowmirState* fms, MemBlock** pool) {
            CseElement e{};
            e.type = k.code;
            return k.read(fms, pool, &e);
        });
    }
}

TEST(CseKinds, EachKeywordFindsItsOwnRow)
{
    TestState s;
    for (int code = 0; code < CSE_NTYPES; code++)
        EXPECT_EQ(lin_search(s.fms, cse_kinds[code].keyword, cse_keywords), code) << cse_kinds[code].keyword;
}
