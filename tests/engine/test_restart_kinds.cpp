// The restart values every source/sink and control node kind states: saving writes exactly the
// count the record reserves for it, and what a record holds comes back on loading, so a restarted
// run goes on from the state the earlier run saved.
#include <gtest/gtest.h>

#include <cmath>
#include <cstddef>
#include <vector>

#include "controls/ctrl.h"
#include "transport/cse.h"
#include "testutil.h"

// Values a record could hold for `count` slots: a started flag, a time, a day, then a rate; each
// representable in the narrowest member a kind keeps.
static std::vector<double> recordValues(int count)
{
    const double v[] = {1.0, 3600.0, 12.0, 2.5e-6};
    std::vector<double> out;
    for (int i = 0; i < count; i++) out.push_back(i < 4 ? v[i] : 0.25 * i);
    return out;
}

// A zeroed parameter record, larger than any kind's.
struct Params {
    alignas(std::max_align_t) unsigned char bytes[512] = {};
};

// A save that writes beyond its count would overwrite the next source's or node's values; one
// that writes fewer would leave stale values in the record.
template <class Save> static std::vector<double> saved(int count, Save save)
{
    std::vector<double> buf(count + 2, std::nan(""));
    save(buf.data());
    for (int i = 0; i < count; i++) EXPECT_FALSE(std::isnan(buf[i])) << "value " << i << " not written";
    EXPECT_TRUE(std::isnan(buf[count]) && std::isnan(buf[count + 1])) << "written beyond the count";
    buf.resize(count);
    return buf;
}

TEST(RestartKinds, SourceValuesComeBack)
{
    TestState s;
    int withState = 0;
    for (const CseKind& kind : cse_kinds) {
        const CseRestart& r = kind.restart;
        if (r.count == 0) continue;
        withState++;
        SCOPED_TRACE(kind.keyword);
        Params p;
        CseElement e{};
        e.type = kind.code;
        e.data = p.bytes;
        CseInstance c{};
        c.element = &e;
        std::vector<double> v = recordValues(r.count);
        r.load(&c, v.data());
        EXPECT_EQ(saved(r.count, [&](double* buf) { r.save(&c, buf); }), v);
    }
    EXPECT_GT(withState, 0);
}

TEST(RestartKinds, ControlValuesComeBack)
{
    TestState s;
    s->dt = 600.0f;
    int withState = 0;
    for (const CtrlKind& kind : ctrl_kinds) {
        const CtrlRestart& r = kind.restart;
        if (r.count == 0) continue;
        withState++;
        SCOPED_TRACE(kind.keyword);
        Params p;
        CtrlNode node{};
        node.type = (short)kind.code;
        node.data = p.bytes;
        std::vector<double> v = recordValues(r.count);
        // Values a single-precision member keeps exactly.
        for (double& x : v) x = (float)x;
        r.load(s.fms, &node, v.data());
        EXPECT_EQ(saved(r.count, [&](double* buf) { r.save(&node, buf); }), v);
    }
    EXPECT_GT(withState, 0);
}
