// The common part of the state record: support/ reaches it through the record's own pointer,
// and reaches the engine only through the hooks the engine sets in it.
#include <gtest/gtest.h>

#include <csignal>
#include <cstdlib>

#include "engine/state.h"
#include "support/common.h"
#include "support/console.h"
#include "support/error.h"
#include "testutil.h"

TEST(CommonPart, BeginsTheStateRecord)
{
    // Should the record gain a base before the common part or a virtual function, support/ would
    // read and write the wrong bytes of every run.
    TestState ts;
    FlowmirState* fms = ts.fms;
    EXPECT_EQ(static_cast<void*>(common(fms)), static_cast<void*>(static_cast<CommonState*>(fms)));
    EXPECT_EQ(static_cast<void*>(common(fms)), static_cast<void*>(fms));
    error(fms, ERROR, __FILE__, 1, "counted", "");
    EXPECT_EQ(fms->errorCount, 1);
    EXPECT_EQ(&common(fms)->lastError[0], &fms->lastError[0]);
}

TEST(CommonPart, EveryPartOfTheChainBeginsTheRecord)
{
    // A folder's functions take their own part of the record, pass it to the parts below and,
    // through up(), to the parts above: a part at another address would read the wrong bytes.
    TestState ts;
    FlowmirState* fms = ts.fms;
    const void* parts[] = {static_cast<CommonState*>(fms),   static_cast<ProjectState*>(fms),
                           static_cast<NetworkState*>(fms),  static_cast<BoundaryState*>(fms),
                           static_cast<AirflowState*>(fms),  static_cast<ControlsState*>(fms),
                           static_cast<TransportState*>(fms), static_cast<ResultsState*>(fms),
                           static_cast<CfdState*>(fms)};
    for (const void* part : parts) EXPECT_EQ(part, static_cast<void*>(fms));
    EXPECT_EQ(record(common(fms)), fms);
    FlowmirState* fromNetwork = up(static_cast<NetworkState*>(fms));
    TransportState* fromProject = up(static_cast<ProjectState*>(fms));
    EXPECT_EQ(fromNetwork, fms);
    EXPECT_EQ(fromProject, static_cast<TransportState*>(fms));
}

TEST(CommonPart, WaitForAKeyStopsThroughTheEnginesHook)
{
    // A stop signal that arrived before the wait ends the run there, through the engine's hook.
    ChildResult r = runChild(
        [] {
            TestState ts;
            ts->stopSignal = SIGTERM;
            ts->stopFcn = [](FlowmirState* fms) {
                printf("stopped %d", (int)fms->stopSignal);
                fflush(stdout);
                _Exit(5);
            };
            getkey_wait(ts.fms);
            printf("read");
        },
        "y\n");
    EXPECT_EQ(r.status, 5);
    EXPECT_EQ(r.out, "stopped 15");
}

TEST(CommonPart, TerminateQuestionEndsThroughTheFinishHook)
{
    // Ten errors shown through the message-box handler ask whether to end; without a window
    // system the question itself is a FATAL, which ends the run through the finish hook.
    ChildResult r = runChild([] {
        TestState ts;
        ts->errorFcn = errorToGui;
        ts->finishFcn = [](FlowmirState*, int status) {
            printf("finish %d", status);
            fflush(stdout);
            _Exit(6);
        };
        for (int i = 0; i < 10; i++) error(ts.fms, ERROR, __FILE__, 1, "slip", "");
        printf("returned");
    });
    EXPECT_EQ(r.status, 6);
    EXPECT_EQ(r.out, "finish 2");
}
