// The control network of whole projects: the section reader, linking to the network and to
// schedules, the evaluation order, the temperatures controls set, and the refusals of reading
// and linking.
#include <gtest/gtest.h>

#include <unistd.h>

#include <string>
#include <vector>

#include "controls/ctrl_kinds.h"
#include "controls/valfile.h"
#include "ctrl_fixture.h"

// One control record: "nr type seq flags 0 in1 in2 name", a description, then its parameters.
static std::string ctrl(int nr, const char* type, int seq, int in1 = 0, int in2 = 0, const std::string& params = "",
                        int flags = 0)
{
    // The header line puts flags right after the sequence number, ahead of the reserved 0 and the
    // two inputs, although flags is the last argument here. For example, ctrl(3, "log", 4, 5)
    // gives "3 log 4 0 0 5 0 node3". The node's name is "node" plus its number, which is what
    // ReadAndLink checks with "node5".
    std::string s = std::to_string(nr) + " " + type + " " + std::to_string(seq) + " " + std::to_string(flags) +
                    " 0 " + std::to_string(in1) + " " + std::to_string(in2) + " node" + std::to_string(nr) +
                    "\nnode " + std::to_string(nr) + " of the test\n";
    // Parameters get a line of their own only when given. A record without them is just the header
    // and the description, and every record ends with a newline.
    if (!params.empty()) s += params + "\n";
    return s;
}

static std::string controls(const std::vector<std::string>& records)
{
    // The count comes from the vector's size, so it always matches the records passed in. The
    // "number" and "end" refusals write their sections by hand to break that.
    std::string s = std::to_string(records.size()) + " ! control nodes\n";
    for (const std::string& r : records) s += r;
    // Drops the last record's trailing newline, so the section ends on its last text. With no
    // records this leaves just "0 ! control nodes".
    return s.substr(0, s.size() - 1);
}

// Sensor parameters: offset scale tau (ignored) index type measure x y z (ignored) species.
static std::string sensor(int index, int type, int measure, const char* species = "none", float offset = 0,
                          float scale = 1)
{
    char buf[160];
    // %g prints the float offset and scale at their promoted double values. sensor(1, 1, 1,
    // "none", 273.15) gives "273.15 1 0 0 1 1 1 0 0 0 0 none". The sensor tests read out =
    // (measured - offset) * scale: 293.15 K gives 20, and a missing species (0, offset 2, scale 3)
    // gives -6.
    snprintf(buf, sizeof buf, "%g %g 0 0 %d %d %d 0 0 0 0 %s", offset, scale, index, type, measure, species);
    return buf;
}

// One day schedule rising from 0 at 00:00 to 2 at 24:00, so its value at t seconds is 2 * t /
// 86400. At 06:00 that is 0.5.
static const char* kDay = "1 ! day schedules\n1 2 1 0 0\nramp\n0:00:00 0\n24:00:00 2";
// One week schedule whose twelve day entries are all 1, the only day schedule.
static const char* kWeek = "1 ! week schedules\n1 0 0 w\nw\n1 1 1 1 1 1 1 1 1 1 1 1";

TEST(CtrlNetwork, ReadAndLink)
{
    // Node 4 sums the three nodes 1, 2, 1. Node 5 is a degree-2 polynomial of node 1 with
    // coefficients 1, 0, 0.5. Node 10 averages over 1:00:00, held as 3600 s. Nodes 3 and 9 are the
    // two log nodes. Node 3 reads node 5 with a scale of 2; node 9 reads node 1 with scale 1.
    std::string c = controls({
        ctrl(1, "set", 3, 0, 0, "21.5"),
        ctrl(2, "sch", 1, 0, 0, "1"),
        ctrl(3, "log", 4, 5, 0, "1 2 0 Flow_label kg/s"),
        ctrl(4, "sum", 2, 0, 0, "3 1 2 1"),
        ctrl(5, "ply", 5, 1, 0, "2 1 0 0.5"),
        ctrl(6, "dls", 6, 1, 0, "1 1"),
        ctrl(7, "cvf", 7, 0, 0, "column"),
        ctrl(8, "sup", 8, 0, 0, "0 0 0"),
        ctrl(9, "log", 9, 1, 0, "0 1 0 Second -"),
        ctrl(10, "rav", 10, 1, 0, "1:00:00"),
    });
    CtrlProject p(minimalWith({kDay, kWeek, c}));
    FlowmirState* fms = p.fms;
    EXPECT_NE(p.log().find("Controls section read successfully.\n"), std::string::npos);
    ASSERT_EQ(fms->nctrl, 10);
    EXPECT_EQ(fms->ctrl.nlogCtrl, 2);
    ASSERT_NE(fms->ctrl.ctrlLogs, nullptr);
    EXPECT_EQ(fms->ctrl.ctrlLogs[0], p.node(3));
    EXPECT_EQ(fms->ctrl.ctrlLogs[1], p.node(9));
    auto* log = static_cast<LogData*>(p.node(3)->data);
    EXPECT_STREQ(log->label, "Flow_label");
    EXPECT_STREQ(log->units, "kg/s");
    EXPECT_FLOAT_EQ(log->os.scale, 2.0f);
    EXPECT_STREQ(static_cast<ColumnData*>(p.node(7)->data)->column, "column");
    EXPECT_STREQ(p.node(5)->name, "node5");
    EXPECT_EQ(static_cast<RavData*>(p.node(10)->data)->span, 3600);

    // Linking: the constant is out, inputs point at outputs and at the schedule's value.
    EXPECT_FLOAT_EQ(p.node(1)->out, 21.5f);
    // The schedule node's input is the week schedule's value field itself. Evaluating the
    // schedules updates it without any copy, and a use count of 1 records that only node 2 reads
    // it.
    EXPECT_EQ(p.node(2)->in1, &fms->WshLst[1]->value);
    EXPECT_EQ(fms->WshLst[1]->useCount, 1);
    EXPECT_EQ(fms->DshLst[1]->seeked, 1);
    EXPECT_EQ(p.node(3)->in1, &p.node(5)->out);
    auto* list = static_cast<ListData*>(p.node(4)->data);
    ASSERT_EQ(list->n, 3);
    EXPECT_EQ(list->vals[0], &p.node(1)->out);
    EXPECT_EQ(list->vals[1], &p.node(2)->out);
    // After linking, the list holds pointers to the nodes' outputs and no longer holds the node
    // numbers it was read with.
    EXPECT_EQ(list->nodeNrs, nullptr);
    EXPECT_EQ(p.node(7)->in1, nullptr);  // connected by the value file

    // Evaluation order by sequence number.
    std::vector<int> order;
    for (CtrlNode* n = fms->ctrl.ctrlSeq; n; n = n->next) order.push_back(n->nr);
    // The chain follows sequence numbers, not node numbers. Node 2 has sequence 1, node 4 has 2,
    // node 1 has 3 and node 3 has 4, which gives 2, 4, 1, 3.
    EXPECT_EQ(order, (std::vector<int>{2, 4, 1, 3, 5, 6, 7, 8, 9, 10}));
    EXPECT_TRUE(haveCtrlNode_byType(fms->ctrl.ctrlSeq, CT_PLY));
    EXPECT_FALSE(haveCtrlNode_byType(fms->ctrl.ctrlSeq, CT_IRS));
    EXPECT_FALSE(haveCtrlNode_usesListTime(fms));

    // At 06:00 the ramp is at 0.5; sum = 21.5 + 0.5 + 21.5; ply = 1 + 0.5 * 21.5^2.
    setSchedulesAndControls(fms, 6 * 3600, 0);
    EXPECT_FLOAT_EQ(p.node(2)->out, 0.5f);
    EXPECT_FLOAT_EQ(p.node(4)->out, 43.5f);
    // 1 + 0.5 * 462.25 = 232.125. Node 1 is a constant, so the polynomial sees 21.5 whether it
    // comes before or after node 1.
    EXPECT_FLOAT_EQ(p.node(5)->out, 1.0f + 0.5f * 21.5f * 21.5f);
    // The log node comes before the polynomial it reads: it saw the polynomial's first 0.
    EXPECT_FLOAT_EQ(p.node(3)->out, -2.0f);
    EXPECT_FLOAT_EQ(p.node(9)->out, 21.5f);
    EXPECT_FLOAT_EQ(p.node(10)->out, 0.0f);
}

// A reads B. Earlier in the sequence it sees B's previous value, later the current one.
TEST(CtrlNetwork, SequenceDecidesWhetherAnInputLagsOneStep)
{
    struct Case {
        int seqA, seqB;
        std::vector<float> a;  // A after each evaluation; B counts 1, 2, 3
    } cases[] = {{1, 2, {0, 1, 2}}, {2, 1, {1, 2, 3}}};
    for (const Case& k : cases) {
        SCOPED_TRACE(k.seqA);
        // B adds the constant 1 to itself: a loop, which lags by one step.
        CtrlProject p(minimalWith(
            {"", "", controls({ctrl(1, "pas", k.seqA, 2), ctrl(2, "add", k.seqB, 2, 3), ctrl(3, "set", 3, 0, 0, "1")})}));
        for (int i = 0; i < 3; i++) {
            // Each call evaluates the whole sequence once.
            ctrl_sim(p.fms, 0);
            EXPECT_FLOAT_EQ(p.node(2)->out, (float)(i + 1));
            EXPECT_FLOAT_EQ(p.node(1)->out, k.a[i]);
        }
    }
}

TEST(CtrlNetwork, SensorsReadTheNetwork)
{
    std::string c = controls({
        ctrl(1, "sns", 1, 0, 0, sensor(1, 1, 1, "none", 273.15f), 1),
        ctrl(2, "sns", 2, 0, 0, sensor(-1, 1, 1)),
        ctrl(3, "sns", 3, 0, 0, sensor(1, 2, 2)),
        ctrl(4, "sns", 4, 0, 0, sensor(1, 2, 3)),
        ctrl(5, "sns", 5, 0, 0, sensor(1, 1, 3)),
        ctrl(6, "sns", 6, 0, 0, sensor(1, 1, 4)),
        ctrl(7, "sns", 7, 0, 0, sensor(1, 1, 0, "CO2", 2, 3), 1),
        ctrl(8, "sns", 8, 0, 0, sensor(1, 1, 5)),
    });
    CtrlProject p(minimalWith({"", "", c}));
    FlowmirState* fms = p.fms;
    EXPECT_EQ(fms->occupancyOn, 1);
    AirLink* path = p.link(LINK_PATH, 1);
    ASSERT_NE(path, nullptr);
    // Flows in the two directions are summed by the flow measure: 0.3 + (-0.1) = 0.2 is what node
    // 3 expects.
    path->Flow[0] = 0.3;
    path->Flow[1] = -0.1;
    path->dP = 2.5;
    AirNode* z = p.zone(1);
    z->P = -1.25;
    z->Pgage = 0.75f;
    ctrl_sim(fms, 0);
    EXPECT_NEAR(p.node(1)->out, 20.0f, 1e-4f);
    // Index -1 reads 293.15 K, with offset 0 and scale 1.
    EXPECT_FLOAT_EQ(p.node(2)->out, 293.15f);
    EXPECT_FLOAT_EQ(p.node(3)->out, 0.2f);
    EXPECT_FLOAT_EQ(p.node(4)->out, 2.5f);
    EXPECT_FLOAT_EQ(p.node(5)->out, -1.25f);
    EXPECT_FLOAT_EQ(p.node(6)->out, 0.75f);
    EXPECT_FLOAT_EQ(p.node(7)->out, -6.0f);  // no such species: 0, then offset and scale
    EXPECT_FLOAT_EQ(p.node(8)->out, 0.0f);   // no occupants
    // Values change in place: the sensors hold pointers, not copies.
    z->T = 303.15;
    ctrl_sim(fms, 0);
    EXPECT_NEAR(p.node(1)->out, 30.0f, 1e-4f);
}

TEST(CtrlNetwork, SpeciesSensor)
{
    std::string text = withSections(fixture("tr_tracer.prj"),
                                    {"", "", controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 1, 0, "tracer")),
                                                       ctrl(2, "sns", 2, 0, 0, sensor(-1, 1, 0, "tracer"))})});
    CtrlProject p(text);
    ctrl_sim(p.fms, 0);
    EXPECT_FLOAT_EQ(p.node(1)->out, 1e-3f);
    EXPECT_FLOAT_EQ(p.node(2)->out, 0.0f);
    // The sensor keeps the species as an index; "tracer" resolves to 0.
    EXPECT_EQ(static_cast<SensorData*>(p.node(1)->data)->species, 0);
}

// Junction 1 and 3 have terminals, junction 2 has none.
TEST(CtrlNetwork, JunctionAndTerminalSensors)
{
    std::string text = withSections(fixture("net_ducts.prj"),
                                    {"", "", controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 6, 2)),
                                                       ctrl(2, "sns", 2, 0, 0, sensor(1, 6, 1)),
                                                       ctrl(3, "sns", 3, 0, 0, sensor(2, 3, 1)),
                                                       ctrl(4, "sns", 4, 0, 0, sensor(3, 6, 3))})});
    CtrlProject p(text);
    AirLink* term = p.link(LINK_TERM, 1);
    ASSERT_NE(term, nullptr);
    term->Flow[0] = 0.05;
    term->Flow[1] = 0.02;
    p.link(LINK_TERM, 3)->dP = -4.0;
    ctrl_sim(p.fms, 0);
    // Type 6 sensors are indexed by junction, and measure 2 sums the terminal's two flows: 0.05 +
    // 0.02 = 0.07.
    EXPECT_FLOAT_EQ(p.node(1)->out, 0.07f);
    EXPECT_FLOAT_EQ(p.node(2)->out, 293.15f);
    EXPECT_FLOAT_EQ(p.node(3)->out, 295.15f);
    EXPECT_FLOAT_EQ(p.node(4)->out, -4.0f);
}

// A controlled temperature below 200 K is refused, and the node keeps its temperature.
TEST(CtrlNetwork, ControlledZoneTemperature)
{
    CtrlProject low(minimalWith({"", "", controls({ctrl(1, "set", 1, 0, 0, "150")})}, 1));
    setSchedulesAndControls(low.fms, 3600, 0);
    EXPECT_DOUBLE_EQ(low.zone(1)->T, 293.15f);
    EXPECT_NE(low.log().find("Control attempting to set temperature of zone 1 to 150 K."), std::string::npos);
    EXPECT_EQ(low->errorCount, 1);

    CtrlProject ok(minimalWith({"", "", controls({ctrl(1, "set", 1, 0, 0, "300")})}, 1));
    // With densZP set, the zone's density follows the new temperature, 1.1766 kg/m3 at 300 K.
    ok->densZP = 1;
    setSchedulesAndControls(ok.fms, 3600, 0);
    EXPECT_DOUBLE_EQ(ok.zone(1)->T, 300.0);
    EXPECT_NEAR(ok.zone(1)->rho, 1.1766038, 1e-6);
    EXPECT_EQ(ok->errorCount, 0);
}

TEST(CtrlNetwork, ControlledJunctionTemperature)
{
    std::string text = fixture("net_ducts.prj");
    // The edits change one value from 0 to 1 in the records of junctions 2 and 1, and the 150 K
    // control is then expected to reach junction 2. Junction 1, which has a terminal, gets no
    // report.
    text = replaced(text, "\n2 0 0 2 1 0 0 0 2 ", "\n2 0 0 2 1 0 0 1 2 ");
    text = replaced(text, "\n1 0 1 1 2 0 0 0 1 ", "\n1 0 1 1 2 0 0 1 1 ");
    CtrlProject p(withSections(text, {"", "", controls({ctrl(1, "set", 1, 0, 0, "150")})}));
    setSchedulesAndControls(p.fms, 3600, 0);
    std::string log = p.log();
    EXPECT_NE(log.find("Control attempting to set temperature of junction 2 to 150 K."), std::string::npos);
    // A junction with a terminal is not reported.
    EXPECT_EQ(log.find("temperature of junction 1"), std::string::npos);
    EXPECT_EQ(p->errorCount, 1);
    EXPECT_DOUBLE_EQ(p.junction(2)->T, 295.15f);
    EXPECT_DOUBLE_EQ(p.junction(1)->T, 293.15f);
}

struct Refusal {
    const char* label;
    std::string controls;
    std::string message;
};

// Errors of the section: the reading stops and the run ends.
TEST(CtrlNetwork, ReaderRefusals)
{
    // Each reader refusal also exits with status 2 after the fatal line. "number" declares one
    // record but numbers it 2. The sequence must lie between 1 and the node count, so 0 and 2 fail
    // with a single node. An unknown keyword gets code CT_NTYPES and is refused twice, as a
    // keyword and as a type. "end" declares one record but supplies two.
    const Refusal cases[] = {
        {"number", "1\n2 pas 1 0 0 1 0 a\nd", "Control number mis-match: 1"},
        {"sequence 0", controls({ctrl(1, "set", 0, 0, 0, "1")}), "Control node 1 has invalid sequence number"},
        {"sequence high", controls({ctrl(1, "set", 2, 0, 0, "1")}), "Control node 1 has invalid sequence number"},
        {"input 1", controls({ctrl(1, "pas", 1, 2)}), "Invalid control node number, node 1"},
        {"input 2", controls({ctrl(1, "add", 1, 1, -1)}), "Invalid control node number, node 1"},
        {"keyword", controls({ctrl(1, "xyz", 1)}), "Undefined Element Type: xyz"},
        {"type", controls({ctrl(1, "xyz", 1)}), "Invalid control type " + std::to_string(CT_NTYPES)},
        {"week schedule", controls({ctrl(1, "sch", 1, 0, 0, "2")}), "Bad week-schedule: 2"},
        {"day schedule", controls({ctrl(1, "dls", 1, 1, 0, "1 3")}), "Bad day-schedule: 3"},
        {"list count", controls({ctrl(1, "sum", 1, 0, 0, "-1")}), "Invalid list count of control 1: -1"},
        {"huge list", controls({ctrl(1, "max", 1, 0, 0, "30000 1")}), "Invalid list count of control 1: 30000"},
        {"degree", controls({ctrl(1, "ply", 1, 1, 0, "-2")}), "Invalid polynomial degree of control 1: -2"},
        {"count", "-3 ! control nodes", "Invalid record count in Controls section: -3"},
        {"end", "1 ! control nodes\n" + ctrl(1, "set", 1, 0, 0, "1") + ctrl(2, "set", 2, 0, 0, "1"),
         "PRJ read error in Controls section; enable the echo feature then see Log file for where error occurred"},
    };
    for (const Refusal& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = minimalWith({kDay, kWeek, c.controls});
        // The failing read ends the process, so it runs in a child. Reaching _exit(0) would give
        // status 0 and fail the check below.
        ChildResult r = runChild([&] {
            CtrlProject p(text, false);
            _exit(0);
        });
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string("ERROR ") + c.message), std::string::npos) << r.err;
        EXPECT_NE(r.err.find("FATAL Project file errors must be fixed."), std::string::npos) << r.err;
    }
}

// Faults found while linking end the run at once.
TEST(CtrlNetwork, LinkingRefusals)
{
    std::string ducts = fixture("net_ducts.prj");
    std::string minimal = fixture("prj_minimal.prj");
    struct Case {
        const char* label;
        std::string project;
        std::string controls;
        const char* message;
    } cases[] = {
        {"no input", minimal, controls({ctrl(1, "pas", 1)}), " Invalid link, control 1"},
        {"no second input", minimal, controls({ctrl(1, "set", 1, 0, 0, "1"), ctrl(2, "mul", 2, 1, 0)}),
         " Invalid link, control 2"},
        {"list entry", minimal, controls({ctrl(1, "avg", 1, 0, 0, "2 1 5")}), " Invalid link, control 1"},
        {"zone", minimal, controls({ctrl(1, "sns", 1, 0, 0, sensor(2, 1, 1))}), " Invalid node, control 1"},
        {"zone 0", minimal, controls({ctrl(1, "sns", 1, 0, 0, sensor(0, 1, 1))}), " Invalid node, control 1"},
        {"junction", minimal, controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 3, 1))}), " Invalid node, control 1"},
        {"path", minimal, controls({ctrl(1, "sns", 1, 0, 0, sensor(2, 2, 2))}), " Invalid path, control 1"},
        {"duct", ducts, controls({ctrl(1, "sns", 1, 0, 0, sensor(3, 4, 2))}), " Invalid path, control 1"},
        {"occupant", minimal, controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 5, 0))}), " Invalid node, control 1"},
        {"terminal index", ducts, controls({ctrl(1, "sns", 1, 0, 0, sensor(4, 6, 2))}), " Invalid node, control 1"},
        {"no terminal", ducts, controls({ctrl(1, "sns", 1, 0, 0, sensor(2, 6, 2))}), " Invalid node, control 1"},
        {"zone flow", minimal, controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 1, 2))}), " Invalid measure, control 1"},
        {"zone measure 6", minimal, controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 1, 6))}),
         " Invalid measure, control 1"},
        {"path temperature", minimal, controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 2, 1))}),
         " Invalid measure, control 1"},
        {"duct gauge", ducts, controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 4, 4))}), " Invalid measure, control 1"},
        {"terminal occupancy", ducts, controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 6, 5))}),
         " Invalid measure, control 1"},
        {"sensor type", minimal, controls({ctrl(1, "sns", 1, 0, 0, sensor(1, 7, 1))}),
         " Invalid sensor type, control 1"},
        {"sequence", minimal,
         controls({ctrl(1, "set", 2, 0, 0, "1"), ctrl(2, "set", 1, 0, 0, "1"), ctrl(3, "pas", 2, 1)}),
         "Control node 3 sequenced twice"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(c.label);
        std::string text = withSections(c.project, {"", "", c.controls});
        ChildResult r = runChild([&] {
            CtrlProject p(text);
            _exit(0);
        });
        EXPECT_EQ(r.status, 2);
        EXPECT_NE(r.err.find(std::string("FATAL ") + c.message), std::string::npos) << r.err;
    }
    // Code 36 has no keyword; a node that holds it anyway is refused.
    ChildResult r = runChild([&] {
        CtrlProject p(withSections(minimal, {"", "", controls({ctrl(1, "pas", 1, 1)})}), false);
        // The type is changed after a successful read, so only the run's evaluation, here
        // sim_data, meets code 36.
        p.node(1)->type = CT_SNS2;
        sim_data(p.fms);
        _exit(0);
    });
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("FATAL Invalid control type: 36"), std::string::npos) << r.err;
}

// Every tracked byte comes back, including the moving average's ring and the log table.
TEST(CtrlNetwork, MemoryBalances)
{
    // Node 1 is a five-minute moving average of the schedule node 2. It sits at sequence 1, ahead
    // of the schedule node at sequence 2, so it sees the schedule's previous value.
    std::string c = controls({ctrl(1, "rav", 1, 2, 0, "0:05:00"), ctrl(2, "sch", 2, 0, 0, "1"),
                              ctrl(3, "log", 3, 1, 0, "0 1 0 avg -"), ctrl(4, "min", 4, 0, 0, "2 1 2")});
    CtrlProject p(minimalWith({kDay, kWeek, c}));
    for (int t = 60; t <= 600; t += 60) setSchedulesAndControls(p.fms, t, 1);
    // Schedule 0 .. 2 over the day: the mean of the last five steps' values.
    EXPECT_NEAR(p.node(1)->out, 2.0f * 420.0f / 86400.0f, 1e-7f);
    releaseRunMemory(p.fms);
    // Balance is checked only after releaseRunMemory, which must also free the ring and the log
    // table.
    EXPECT_EQ(p->bytesAllocated, p->bytesFreed);
}

// A run calls the step evaluation at initialisation and once per step: a refused zone
// temperature is reported each time (hourly steps from 00:00 to 02:00).
TEST(CtrlNetwork, RunEvaluatesAtInitialisationAndEveryStep)
{
    std::string dir = scratchDir();
    std::string text = withSections(fixture("tr_tracer.prj"), {"", "", controls({ctrl(1, "set", 1, 0, 0, "150")})});
    // Changes one value of zone 1's record from 0 to 1. With it, the run reports the 150 K control
    // at each evaluation.
    text = replaced(text, "1 3 0 0 0 1 0 100 293.15", "1 3 0 1 0 1 0 100 293.15");
    writeFile(dir + "/tr_ctl.prj", text);
    ChildResult r = runHost("-q tr_ctl", dir);
    std::string log = readFile(dir + "/tr_ctl.xlog");
    size_t count = 0;
    // Moving one past each hit counts every occurrence in the run's log, without counting any one
    // of them twice.
    for (size_t pos = 0; (pos = log.find("Control attempting to set temperature of zone 1 to 150 K.", pos)) !=
                         std::string::npos;
         pos++)
        count++;
    EXPECT_EQ(count, 3u) << log;
    (void)r;
}
