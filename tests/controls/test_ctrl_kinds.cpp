// The control node kinds table against its readers: each kind's reader takes exactly the values
// its row lists, in that order and on those lines, and keeps them where the list says.
#include <gtest/gtest.h>

#include "controls/ctrl.h"
#include "controls/ctrl_kinds.h"
#include "controls/schedule.h"
#include "kind_format_check.h"

TEST(CtrlKinds, EveryKindsReaderTakesTheValuesItsRowLists)
{
    // Nodes that name a schedule find one of two.
    DaySchedule day{};
    WeekSchedule week{};
    DaySchedule* days[] = {nullptr, &day, &day};
    WeekSchedule* weeks[] = {nullptr, &week, &week};
    for (const CtrlKind& k : ctrl_kinds) {
        if (!k.read) {
            EXPECT_EQ(k.format[0].kind, FMT_END) << k.keyword << ": values listed for a kind that reads none";
            continue;
        }
        checkReaderAgainstList(
            k.keyword, k.format,
            [&](FlowmirState* fms, MemBlock** pool) {
                CtrlNode node{};
                node.nr = 1;
                node.type = (short)k.code;
                void* data = k.read(fms, pool, &node);
                fms->DshLst = nullptr;
                fms->WshLst = nullptr;
                fms->ndsh = fms->nwsh = 0;
                return data;
            },
            [&](FlowmirState* fms) {
                fms->DshLst = days;
                fms->WshLst = weeks;
                fms->ndsh = fms->nwsh = 2;
            });
    }
}
