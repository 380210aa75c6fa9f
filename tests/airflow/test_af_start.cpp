// Starting pressures of a step's airflow solution from the trend of the last steps' solutions.
#include <gtest/gtest.h>

#include <vector>

#include "airflow/af_start.h"
#include "network/airnet.h"
#include "testutil.h"

namespace {

// Three nodes, the middle one at a constant pressure; each step's "solution" is given.
struct StartBench {
    TestState s;
    AirNode nodes[3]{};
    AirNode* arr[3] = {&nodes[0], &nodes[1], &nodes[2]};
    explicit StartBench(int order)
    {
        nodes[0].flags = nodes[2].flags = NF_VARP;
        nodes[1].P = 5.0;
        s->nafnd = 3;
        s->nodeArr = arr;
        s->afStart.order = order;
        af_start_setup(s.fms);
    }
    ~StartBench()
    {
        af_start_free(s.fms);
        s->nodeArr = nullptr;
    }
    // The step's start from the last solution P (node 2 at twice it), then the step solved to next.
    std::vector<double> step(double P, double next)
    {
        nodes[0].P = P;
        nodes[2].P = 2.0 * P;
        af_start_step(s.fms);
        std::vector<double> start = {nodes[0].P, nodes[1].P, nodes[2].P};
        nodes[0].P = next;
        return start;
    }
};

} // namespace

TEST(AirflowStart, TrendOfTheStepsKeptSoFar)
{
    // Solutions 10, 13, 18: the line through the last two gives 23, the parabola through all three 25.
    struct {
        int order;
        double third, fourth; // starts of the third and fourth steps
    } cases[] = {{AF_START_PREVIOUS, 18, 25}, {AF_START_LINEAR, 23, 32}, {AF_START_QUADRATIC, 25, 34}};
    for (auto& c : cases) {
        SCOPED_TRACE(c.order);
        StartBench b(c.order);
        EXPECT_EQ(b.s->afStart.P1 != nullptr, c.order > 0); // nothing kept for the default
        // The first step has no earlier solution; the second at most one, a line's worth.
        EXPECT_EQ(b.step(10, 13), (std::vector<double>{10, 5, 20}));
        double second = c.order == AF_START_PREVIOUS ? 13 : 16;
        EXPECT_EQ(b.step(13, 18), (std::vector<double>{second, 5, 2 * second}));
        EXPECT_EQ(b.step(18, 25), (std::vector<double>{c.third, 5, 2 * c.third}));
        // Solutions 13, 18, 25: the line gives 32, the parabola 34.
        EXPECT_EQ(b.step(25, 0)[0], c.fourth);
    }
}
