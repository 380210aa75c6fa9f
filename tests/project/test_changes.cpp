// Named changes to a project as read: each kind reaches the component it names, and a change
// naming nothing, a field the thing lacks or a value that does not read is refused.
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "airflow/afe.h"
#include "engine/driver.h"
#include "project/changes.h"
#include "project/components.h"
#include "project/prj_read.h"
#include "support/heap.h"
#include "transport/cse.h"
#include "transport/filter.h"
#include "testutil.h"

static const std::string kExamples = FLOWMIR_EXAMPLES;

namespace {

// An example project read as the driver reads it, then changed.
struct ChangedProject : TestState {
    int refused = -1;
    ChangedProject(const char* name, const std::vector<const char*>& changes)
    {
        openLog();
        fms->msBlock = alc_eci(fms, 32000, "ms-block");
        fms->mbBlock = alc_eci(fms, 8000, "mb-block");
        EXPECT_EQ(prj_read(fms, (kExamples + "/" + name).c_str()), 0) << fms->lastError;
        fms->changes = changes.data();
        fms->nchanges = (int)changes.size();
        refused = prj_apply_changes(fms);
        fms->changes = nullptr;
    }
    ~ChangedProject() { releaseRunMemory(fms); }
    AfePlr* plr(int nr) { return static_cast<AfePlr*>(fms->AfeLst[nr]->data); }
};

}  // namespace

TEST(ProjectChanges, EachKindReachesItsComponent)
{
    ChangedProject o("office.prj", {"zone:UpperOpen.T=299.5", "zone:Corridor.volume=50", "path:7.mult=0.5", "path:3.element=door",
                     "element:wallcrack.scale=2", "element:stair.expt=0.6", "element:exhaust.flow=0.09",
                     "weather=cold.wth"});
    EXPECT_EQ(o.refused, 0) << o.log();
    EXPECT_FLOAT_EQ(o->ZnLst[4]->T, 299.5f);
    EXPECT_FLOAT_EQ(o->ZnLst[2]->Vol, 50.0f);
    EXPECT_DOUBLE_EQ(o->PthLst[7]->mult, 0.5);
    EXPECT_EQ(o->PthLst[3]->afe, o->AfeLst[2]);
    EXPECT_EQ(o->PthLst[3]->afeNr, 2);
    // The crack's coefficients as written, both doubled; the exponent stays.
    EXPECT_FLOAT_EQ(o.plr(1)->lam, 4.0e-6f);
    EXPECT_FLOAT_EQ(o.plr(1)->turb, 0.0024f);
    EXPECT_FLOAT_EQ(o.plr(1)->expt, 0.65f);
    EXPECT_FLOAT_EQ(o.plr(3)->expt, 0.6f);
    EXPECT_FLOAT_EQ(static_cast<AfeCnf*>(o->AfeLst[4]->data)->flowRate, 0.09f);
    EXPECT_STREQ(o->wthPath, "cold.wth");
    EXPECT_NE(o.log().find("Project change: zone:UpperOpen.T=299.5"), std::string::npos);
}

TEST(ProjectChanges, SourcesAndSchedules)
{
    ChangedProject co2("co2_office.prj", {"sourceElement:occupant.rate=1e-5", "sourceElement:occupant.scale=2",
                                          "source:3.mult=4"});
    EXPECT_EQ(co2.refused, 0) << co2.log();
    EXPECT_FLOAT_EQ(static_cast<CseCcf*>(co2->CseLst[1]->data)->G0, 2e-5f);
    int mult = 0;
    for (CseInstance* c = co2->cssRead; c; c = c->next)
        if (c->nr == 3) mult = (int)c->mult;
    EXPECT_EQ(mult, 4);

    // The fan's control node still wins over a schedule given to its path.
    ChangedProject fan("fan_control.prj", {"path:1.schedule=2", "path:2.schedule=1", "zone:Office.schedule=0",
                                           "zone:Office.schedule=3"});
    EXPECT_EQ(fan.refused, 1) << fan.log();
    EXPECT_EQ(fan->PthLst[1]->wshNr, 2);
    EXPECT_EQ(fan->PthLst[1]->msrc, VSRC_SCHEDULE);
    EXPECT_EQ(fan->PthLst[2]->msrc, VSRC_CONTROL);
    EXPECT_EQ(fan->ZnLst[1]->wshNr, 0);
    EXPECT_EQ(fan->ZnLst[1]->tsrc, VSRC_NONE);
}

TEST(ProjectChanges, ChangesNamingNothingAreRefused)
{
    const std::vector<const char*> bad = {
        "zone:Attic.T=290",        // no such zone
        "path:11.mult=2",          // beyond the last path
        "path:0.mult=2",
        "element:exhaust.turb=1",  // a fan has no power-law coefficient
        "element:wallcrack.flow=1",
        "zone:Corridor.T=warm",    // not a number
        "zone:Corridor.colour=3",  // no such field
        "zone:Corridor.schedule=1", // the project has no week schedules
        "path:3.element=nothing",
        "source:1.mult=2",         // no sources
        "sky=blue",
        "noequals",
        "zone:.T=3",
    };
    ChangedProject o("office.prj", bad);
    EXPECT_EQ(o.refused, (int)bad.size()) << o.log();
    EXPECT_EQ(o->errorCount, (int)bad.size());
    EXPECT_NE(o.log().find("Project change not applied: zone:Attic.T=290"), std::string::npos);
    EXPECT_FLOAT_EQ(o->ZnLst[2]->T, 293.15f);  // the refused changes left the zone as read
}

// A change takes what the project file takes: finite numbers within the field's range, and a
// positive temperature or volume; anything else is refused and leaves the project as read.
TEST(ProjectChanges, ValuesTheProjectFileWouldRefuseAreRefused)
{
    const std::vector<const char*> bad = {
        "element:exhaust.flow=nan", "element:exhaust.flow=inf", "element:exhaust.flow=-inf",
        "element:exhaust.flow=1e300", "element:exhaust.scale=1e39", "element:wallcrack.lam=1e39",
        "element:wallcrack.scale=1e300", "path:1.mult=1e400", "path:1.mult=nan",
        "zone:Corridor.T=0", "zone:Corridor.T=-5", "zone:Corridor.volume=0", "zone:Corridor.T=nan",
    };
    ChangedProject o("office.prj", bad);
    EXPECT_EQ(o.refused, (int)bad.size()) << o.log();
    for (const char* change : bad)
        EXPECT_NE(o.log().find(std::string("Project change not applied: ") + change + "\n"), std::string::npos)
            << change;
    EXPECT_FLOAT_EQ(o->ZnLst[2]->T, 293.15f);
}

TEST(ProjectChanges, ARefusedChangeStopsTheRunAsAnUnreadableProject)
{
    std::string dir = scratchDir();
    writeFile(dir + "/office.prj", readFile(kExamples + "/office.prj"));
    writeFile(dir + "/office.wth", readFile(kExamples + "/office.wth"));
    ChildResult r = runHost("-q --set zone:Attic.T=290 office.prj", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_NE(r.err.find("Project change not applied: zone:Attic.T=290"), std::string::npos) << r.err;
    EXPECT_FALSE(fileExists(dir + "/office.sim"));
}

// A refused change says why on the line after the message: the names and fields there are, the
// near match of a misspelt name, the value the project file would not take.
TEST(ProjectChanges, ARefusedChangeSaysWhy)
{
    const struct {
        const char* change;
        const char* why;
    } cases[] = {
        {"element:exhuast.flow=0.05",
         "  no element named exhuast (did you mean `exhaust`?); elements: wallcrack, door, stair, exhaust\n"},
        {"zone:Attic.T=290", "  no zone named Attic; zones: OfficeWest, Corridor, OfficeEast, UpperOpen\n"},
        {"element:exhaust.bogus=1", "  no field bogus of element exhaust; its fields: flow, scale\n"},
        {"element:wallcrack.flow=1", "  no field flow of element wallcrack; its fields: lam, turb, expt, scale\n"},
        {"element:exhaust.flow=nan",
         "  nan is not a value the project file takes here (a finite number within single precision)\n"},
        {"zone:Corridor.volume=-3", "  a zone's volume must be above 0\n"},
        {"path:99.mult=2", "  paths are named by their number, 1 to 10\n"},
        {"path:3.element=nothing",
         "  no element named nothing; elements: wallcrack, door, stair, exhaust\n"},
        {"sky:a.b=1", "  no kind of change sky; kinds: element, zone, path, source, sourceElement, filter, system, "
                      "ambient, weather, contaminants\n"},
        {"noequals",
         "  a change is KIND:NAME.FIELD=VALUE, or weather=FILE or contaminants=FILE; or ambient:FIELD=VALUE\n"},
    };
    std::vector<const char*> changes;
    for (const auto& c : cases) changes.push_back(c.change);
    ChangedProject o("office.prj", changes);
    EXPECT_EQ(o.refused, (int)changes.size());
    std::string log = o.log();
    for (const auto& c : cases)
        EXPECT_NE(log.find(std::string("Project change not applied: ") + c.change + "\n" + c.why), std::string::npos)
            << c.change << "\n" << log;
}

// The reader's plausibility rules hold for a change: what the project file may not say is refused
// with the reason, what it says with a warning is applied with the same warning, naming the change.
TEST(ProjectChanges, ValuesNoOneCanMeanAreRefusedAsTheReaderRefusesThem)
{
    const struct {
        const char* change;
        const char* why;
    } refused[] = {
        {"zone:Corridor.T=1", "  1 K is below 100 K: is this degrees Celsius? temperatures are in kelvin\n"},
        {"zone:Corridor.T=21", "  21 K is below 100 K: is this degrees Celsius? temperatures are in kelvin\n"},
        {"zone:Corridor.T=-5", "  -5 K is below 100 K: is this degrees Celsius? temperatures are in kelvin\n"},
        {"path:1.mult=-3", "  a multiplier cannot be negative\n"},
        {"path:1.mult=1e300",
         "  1e300 is not a value the project file takes here (a finite number within single precision)\n"},
        {"element:wallcrack.scale=-1",
         "  coefficient lam of element wallcrack would be -2e-06: a flow coefficient cannot be negative\n"},
        {"element:wallcrack.turb=-0.5", "  coefficient turb of element wallcrack would be -0.5: a flow coefficient "
                                        "cannot be negative\n"},
        {"element:door.lam=-1e-3",
         "  coefficient lam of element door would be -0.001: a flow coefficient cannot be negative\n"},
    };
    std::vector<const char*> changes;
    for (const auto& c : refused) changes.push_back(c.change);
    ChangedProject o("office.prj", changes);
    EXPECT_EQ(o.refused, (int)changes.size());
    std::string log = o.log();
    for (const auto& c : refused)
        EXPECT_NE(log.find(std::string("Project change not applied: ") + c.change + "\n" + c.why), std::string::npos)
            << c.change << "\n" << log;
    // Nothing of the project moved.
    EXPECT_FLOAT_EQ(o->ZnLst[2]->T, 293.15f);
    EXPECT_DOUBLE_EQ(o->PthLst[1]->mult, 1.0);
    EXPECT_FLOAT_EQ(o.plr(1)->lam, 2.0e-6f);
    EXPECT_FLOAT_EQ(o.plr(1)->turb, 0.0012f);

    // Barely plausible: applied, with the reader's warning naming the change; a multiplier or
    // coefficient of 0 closes the path or element and is taken.
    ChangedProject w("office.prj", {"zone:Corridor.T=150", "zone:OfficeEast.T=410", "path:1.mult=0",
                                    "element:wallcrack.scale=0", "zone:OfficeWest.T=100"});
    EXPECT_EQ(w.refused, 0) << w.log();
    EXPECT_EQ(w->errorCount, 0);
    log = w.log();
    EXPECT_NE(log.find(" Project change zone:Corridor.T=150: temperature of zone Corridor is 150 K, outside 200 to "
                       "400 K\n"),
              std::string::npos)
        << log;
    EXPECT_NE(log.find(" Project change zone:OfficeEast.T=410: temperature of zone OfficeEast is 410 K, outside 200 "
                       "to 400 K\n"),
              std::string::npos)
        << log;
    EXPECT_FLOAT_EQ(w->ZnLst[2]->T, 150.0f);
    EXPECT_FLOAT_EQ(w->ZnLst[3]->T, 410.0f);
    EXPECT_FLOAT_EQ(w->ZnLst[1]->T, 100.0f);
    EXPECT_DOUBLE_EQ(w->PthLst[1]->mult, 0.0);
    EXPECT_FLOAT_EQ(w.plr(1)->lam, 0.0f);
}

// A list filled in the record without the setter may hold a null entry: refused as a change
// that says nothing, the others applied.
TEST(ProjectChanges, AMissingEntryIsRefused)
{
    ChangedProject o("office.prj", {"zone:Corridor.volume=50", nullptr, "path:7.mult=0.5"});
    EXPECT_EQ(o.refused, 1) << o.log();
    EXPECT_NE(o.log().find("Project change not applied: (none)\n"), std::string::npos) << o.log();
    EXPECT_FLOAT_EQ(o->ZnLst[2]->Vol, 50.0f);
    EXPECT_DOUBLE_EQ(o->PthLst[7]->mult, 0.5);
}

// Through the host: a refused value stops the run before anything is written, a doubtful one
// is said on standard error and the run goes on.
TEST(ProjectChanges, TheHostSaysWhatItRefusesAndDoubts)
{
    std::string dir = scratchDir();
    writeFile(dir + "/office.prj", readFile(kExamples + "/office.prj"));
    writeFile(dir + "/office.wth", readFile(kExamples + "/office.wth"));
    ChildResult r = runHost("-q --set path:1.mult=-3 office.prj", dir);
    EXPECT_EQ(r.status, 2);
    EXPECT_TRUE(contains(r.err, "ERROR Project change not applied: path:1.mult=-3\n  a multiplier cannot be negative\n"))
        << r.err;
    EXPECT_FALSE(fileExists(dir + "/office.sim"));
    r = runHost("-q --set zone:Corridor.T=410 -t office.prj", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "WARNING Project change zone:Corridor.T=410: temperature of zone Corridor is 410 K, "
                                "outside 200 to 400 K\n"))
        << r.err;
}

// A name two records carry would reach only the first of them: the change is refused, naming
// both, and neither record changes.
TEST(ProjectChanges, ANameTwoRecordsCarryIsRefused)
{
    ChangedProject o("../tests/projects/chg_samename.prj",
                     {"element:window.scale=2", "zone:Room.T=300", "path:1.element=window"});
    EXPECT_EQ(o.refused, 3) << o.log();
    EXPECT_FLOAT_EQ(o.plr(1)->turb, 0.0753f);
    EXPECT_FLOAT_EQ(o.plr(2)->turb, 0.1506f);
    EXPECT_FLOAT_EQ(o->ZnLst[1]->T, 293.15f);
    EXPECT_NE(o.log().find("element name window matches 2 records (airflow element 1, airflow element 2): give "
                           "each its own name"),
              std::string::npos)
        << o.log();
    EXPECT_NE(o.log().find("zone name Room matches 2 records (zone 1, zone 2)"), std::string::npos) << o.log();
}

// Filters and systems by name: a filter element's efficiency, of every species it filters or
// of one; a system's outdoor-air fraction (held constant), minimum outdoor air and total
// supply and return, shared as the paths' design flows are.
TEST(ProjectChanges, FiltersAndSystems)
{
    ChangedProject o("iaq_office.prj",
                     {"filter:F7.efficiency=0.9", "filter:penetration.efficiency.PM2.5=0.3",
                      "filter:penetration.efficiency.CO2=0.1", "system:AHU.outdoorAir=0.5",
                      "system:AHU.minOutdoorAir=0.2", "system:AHU.supply=1.2", "system:AHU.return=0.435"});
    EXPECT_EQ(o.refused, 0) << o.log();
    auto eff = [&](const char* name) {
        for (int i = 1; i <= o->nflte; i++)
            if (std::string(o->FlteLst[i]->name) == name) return static_cast<FltCef*>(o->FlteLst[i]->data)->eff;
        return static_cast<float*>(nullptr);
    };
    ASSERT_EQ(o->nctm, 2);  // CO2, PM2.5
    EXPECT_FLOAT_EQ(eff("F7")[1], 0.9f);
    EXPECT_FLOAT_EQ(eff("F7")[0], 0.0f);  // F7 filters no CO2: left so
    EXPECT_FLOAT_EQ(eff("penetration")[1], 0.3f);
    EXPECT_FLOAT_EQ(eff("penetration")[0], 0.1f);
    // Paths 13-15 supply 0.3 kg/s each, 16-18 return 0.27 and 19 from the stair 0.06; 20 is
    // the recirculation.
    const Path* r = o->PthLst[20];
    ASSERT_TRUE(r->flags & PTH_AHR);
    ASSERT_NE(r->fixedValue, nullptr);
    EXPECT_FLOAT_EQ(*r->fixedValue, 0.5f);
    EXPECT_EQ(r->wshNr, 0);
    EXPECT_EQ(r->msrc, VSRC_NONE);
    EXPECT_FLOAT_EQ(r->designFlow, 0.2f);
    for (int p = 13; p <= 15; p++) EXPECT_FLOAT_EQ(o->PthLst[p]->designFlow, 0.4f) << p;
    for (int p = 16; p <= 18; p++) EXPECT_FLOAT_EQ(o->PthLst[p]->designFlow, 0.135f) << p;
    EXPECT_FLOAT_EQ(o->PthLst[19]->designFlow, 0.03f);
    EXPECT_NE(o.log().find("Project change: system:AHU.outdoorAir=0.5\n"), std::string::npos);

    const struct {
        const char* change;
        const char* why;
    } refused[] = {
        {"filter:F8.efficiency=0.5",
         "  no filter element named F8 (did you mean `F7`?); filter elements: F7, penetration\n"},
        {"filter:F7.efficiency=1.5", "  an efficiency is a fraction, 0 to 1\n"},
        {"filter:F7.efficiency=-0.1", "  an efficiency is a fraction, 0 to 1\n"},
        {"filter:F7.efficiency.PM10=0.5", "  no simulated species named PM10; simulated species: CO2, PM2.5\n"},
        {"filter:F7.efficiency.pm2.5=0.5",
         "  no simulated species named pm2.5 (did you mean `PM2.5`?); simulated species: CO2, PM2.5\n"},
        {"filter:F7.mass=2", "  no field mass of filter F7; its fields: efficiency, efficiency.SPECIES\n"},
        {"filter:F7.efficiency=high",
         "  high is not a value the project file takes here (a finite number within single precision)\n"},
        {"system:AHX.outdoorAir=0.5", "  no system named AHX (did you mean `AHU`?); systems: AHU\n"},
        {"system:AHU.outdoorAir=2", "  an outdoor-air fraction is 0 to 1\n"},
        {"system:AHU.supply=-1", "  a system's supply flow is 0 or more, kg/s\n"},
        {"system:AHU.minOutdoorAir=nan",
         "  nan is not a value the project file takes here (a finite number within single precision)\n"},
        {"system:AHU.speed=1",
         "  no field speed of system AHU; its fields: outdoorAir, minOutdoorAir, supply, return\n"},
        {"system:AHU=1", "  a system change is system:NAME.FIELD=VALUE\n"},
    };
    std::vector<const char*> changes;
    for (const auto& c : refused) changes.push_back(c.change);
    ChangedProject bad("iaq_office.prj", changes);
    EXPECT_EQ(bad.refused, (int)changes.size());
    std::string log = bad.log();
    for (const auto& c : refused)
        EXPECT_NE(log.find(std::string("Project change not applied: ") + c.change + "\n" + c.why), std::string::npos)
            << c.change << "\n" << log;
    // Refused changes leave the project as read.
    EXPECT_EQ(bad->PthLst[20]->fixedValue, nullptr);
    EXPECT_FLOAT_EQ(bad->PthLst[13]->designFlow, 0.3f);
}

// The run control's outdoor conditions by name; they hold over the weather file of a transient
// run (the host bits), and what no one can mean is refused as for a zone.
TEST(ProjectChanges, OutdoorConditions)
{
    ChangedProject o("office.prj", {"ambient:T=253.15", "ambient:P=95000", "ambient:windSpeed=7.5",
                                    "ambient:windDirection=360", "ambient:windDirection=225"});
    EXPECT_EQ(o.refused, 0) << o.log();
    EXPECT_FLOAT_EQ(o->Tambt, 253.15f);
    EXPECT_DOUBLE_EQ(o->Pambt, 95000.0);
    EXPECT_FLOAT_EQ(o->Wspd, 7.5f);
    EXPECT_FLOAT_EQ(o->Wdir, 225.0f);
    using S = FlowmirState;
    EXPECT_EQ(o->cosimLists.hostSet, unsigned(S::HOST_TAMB | S::HOST_PAMB | S::HOST_WSPD | S::HOST_WDIR));

    const struct {
        const char* change;
        const char* why;
    } cases[] = {
        {"ambient:T=-10", "  -10 K is below 100 K: is this degrees Celsius? temperatures are in kelvin\n"},
        {"ambient:P=0", "  an absolute pressure is above 0 Pa\n"},
        {"ambient:windSpeed=-1", "  a wind speed is 0 or more, m/s\n"},
        {"ambient:windDirection=400", "  a wind direction is 0 to 360 degrees\n"},
        {"ambient:RH=0.5", "  no field RH of ambient; its fields: T, P, windSpeed, windDirection\n"},
        {"ambient:T=cold", "  cold is not a value the project file takes here"},
        {"ambient:=3", "  an ambient change is ambient:T=K"},
    };
    std::vector<const char*> changes;
    for (const auto& c : cases) changes.push_back(c.change);
    ChangedProject bad("office.prj", changes);
    EXPECT_EQ(bad.refused, (int)changes.size());
    for (const auto& c : cases)
        EXPECT_TRUE(contains(bad.log(), std::string("Project change not applied: ") + c.change + "\n" + c.why))
            << c.change << "\n" << bad.log();
    EXPECT_EQ(bad->cosimLists.hostSet, 0u);

    ChangedProject doubt("office.prj", {"ambient:T=410", "ambient:P=10132.5"});
    EXPECT_EQ(doubt.refused, 0);
    EXPECT_TRUE(contains(doubt.log(), "Project change ambient:T=410: ambient temperature is 410 K, outside 200 to 400 K"))
        << doubt.log();
    EXPECT_TRUE(contains(doubt.log(), "ambient pressure is 10132.5 Pa, outside 50000 to 110000 Pa"));
}

// A change the run will not use gives every variant of a study the same answer: a WARNING that
// says so, an ERROR under the strict check.
TEST(ProjectChanges, AChangeTheRunWillNotUseIsSaid)
{
    std::string dir = scratchDir();
    writeFile(dir + "/stack.prj", readFile(kExamples + "/../tests/projects/cf_stack.prj"));
    writeFile(dir + "/cold.wth", readFile(kExamples + "/office.wth"));
    ChildResult r = runHost("-q --set weather=cold.wth --set contaminants=none.ctm stack.prj", dir);
    EXPECT_EQ(r.status, 0) << r.err;
    EXPECT_TRUE(contains(r.err, "WARNING Project change weather=cold.wth not used: the run reads no weather file: only a "
                                "transient airflow run does; a steady run takes its outdoor conditions from the run "
                                "control (change them with ambient:T, ambient:P, ambient:windSpeed, "
                                "ambient:windDirection)\n"))
        << r.err;
    EXPECT_TRUE(contains(r.err, "WARNING Project change contaminants=none.ctm not used: the run reads no contaminant file"))
        << r.err;
    r = runHost("-q --check --set weather=cold.wth stack.prj", dir);
    EXPECT_EQ(r.status, 2) << r.out << r.err;
    EXPECT_TRUE(contains(r.out + r.err, "Project change weather=cold.wth not used")) << r.out << r.err;
    // The ambient change is used: no word of it.
    r = runHost("-q --check --set ambient:T=263.15 stack.prj", dir);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
}

// A name pattern ('*' any run, '?' one character) applies the change to every name it matches,
// each listed in the log; one that matches nothing is refused with the names there are.
TEST(ProjectChanges, APatternReachesEveryNameItMatches)
{
    ChangedProject o("office.prj", {"zone:Office*.T=291.15", "path:1?.mult=0.5", "element:*.scale=2",
                                    "zone:?orridor.volume=40"});
    EXPECT_EQ(o.refused, 0) << o.log();
    EXPECT_FLOAT_EQ(o->ZnLst[1]->T, 291.15f);  // OfficeWest
    EXPECT_FLOAT_EQ(o->ZnLst[3]->T, 291.15f);  // OfficeEast
    EXPECT_FLOAT_EQ(o->ZnLst[2]->T, 293.15f);  // Corridor untouched
    EXPECT_FLOAT_EQ(o->ZnLst[2]->Vol, 40.0f);
    EXPECT_DOUBLE_EQ(o->PthLst[10]->mult, 0.5);
    EXPECT_DOUBLE_EQ(o->PthLst[1]->mult, 1.0);
    EXPECT_FLOAT_EQ(o.plr(1)->turb, 0.0024f);  // scaled once, as by its own name
    EXPECT_TRUE(contains(o.log(), "Project change: zone:OfficeWest.T=291.15 (from zone:Office*.T=291.15)\n"
                                  "Project change: zone:OfficeEast.T=291.15 (from zone:Office*.T=291.15)\n"))
        << o.log();
    EXPECT_TRUE(contains(o.log(), "Project change: path:10.mult=0.5 (from path:1?.mult=0.5)\n"));

    ChangedProject none("office.prj", {"zone:Stair*.T=291.15", "zone:Office*.colour=1"});
    EXPECT_EQ(none.refused, 2);
    EXPECT_TRUE(contains(none.log(), "Project change not applied: zone:Stair*.T=291.15\n"
                                     "  no zone name matches Stair*; zones: OfficeWest, Corridor, OfficeEast, UpperOpen\n"))
        << none.log();
    EXPECT_TRUE(contains(none.log(), "Project change not applied: zone:Office*.colour=1\n"
                                     "  zone:OfficeWest.colour=1: no field colour of zone OfficeWest"))
        << none.log();

    // Two records of one name matched: refused as the name itself is.
    ChangedProject same("../tests/projects/chg_samename.prj", {"zone:R*.T=300"});
    EXPECT_EQ(same.refused, 1);
    EXPECT_FLOAT_EQ(same->ZnLst[1]->T, 293.15f);
    EXPECT_TRUE(contains(same.log(), "zone name Room matches 2 records")) << same.log();
}

// A zone asked to follow the air: marked, with its exchange; a numeric temperature after it
// fixes the zone again; a CFD zone, a negative UA or a surrounding temperature in Celsius is
// refused, each saying why.
TEST(ProjectChanges, AZoneFollowsTheAirOnlyWhenItCan)
{
    ChangedProject o("office.prj", {"zone:*.T=follow", "zone:Corridor.UA=40", "zone:Corridor.Tsurround=290",
                                    "zone:UpperOpen.T=295"});
    EXPECT_EQ(o.refused, 0) << o.log();
    EXPECT_EQ(o->ZnLst[2]->followAir, 1);
    EXPECT_FLOAT_EQ(o->ZnLst[2]->UA, 40.0f);
    EXPECT_FLOAT_EQ(o->ZnLst[2]->Tsurround, 290.0f);
    EXPECT_EQ(o->ZnLst[4]->followAir, 0);
    EXPECT_FLOAT_EQ(o->ZnLst[4]->T, 295.0f);
    EXPECT_TRUE(contains(o.log(), "Project change: zone:Corridor.T=follow (from zone:*.T=follow)")) << o.log();

    struct {
        const char* project;
        const char* change;
        const char* why;
    } refused[] = {
        {"../tests/projects/cpl_room.prj", "zone:Room.T=follow", "zone Room is a CFD zone: its temperature is the CFD's"},
        {"office.prj", "zone:Corridor.UA=-1", "a zone's UA is 0 or more, W/K"},
        {"office.prj", "zone:Corridor.Tsurround=20", "20 K is below 100 K"},
        {"office.prj", "zone:Corridor.T=following", "is not a value the project file takes here"},
    };
    for (auto& r : refused) {
        SCOPED_TRACE(r.change);
        ChangedProject c(r.project, {r.change});
        EXPECT_EQ(c.refused, 1) << c.log();
        EXPECT_TRUE(contains(c.log(), r.why)) << c.log();
        for (int i = 1; i <= c->nzone; i++) EXPECT_EQ(c->ZnLst[i]->followAir, 0);
    }
}
