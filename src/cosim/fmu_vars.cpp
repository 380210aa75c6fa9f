// The variables of a project's co-simulation unit: which exist, their names and units, and the
// text form that travels in the unit's resources so the instance knows them without the
// project's tables.
#include <cmath>
#include <cstdio>
#include <cstring>
#include <map>
#include <sstream>

#include "controls/ctrl.h"
#include "cosim/cosim.h"
#include "cosim/fmu.h"
#include "flowmir/fmi.h"
#include "network/airnet.h"
#include "project/components.h"
#include "project/run_modes.h"
#include "support/error.h"
#include "transport/species.h"

// One row per kind, indexed by a variable's kind: causality, unit and description. isInput reads
// the first column, and fmu_model_parse keeps kinds within the FV_NKINDS rows.
const FmuKindInfo fmu_kinds[FV_NKINDS] = {
    {"input", "K", "ambient temperature"},
    {"input", "Pa", "barometric pressure"},
    {"input", "kg/kg", "ambient humidity ratio"},
    {"input", "m/s", "wind speed"},
    {"input", "deg", "wind direction"},
    {"input", "kg/kg", "outdoor mass fraction"},
    {"input", "K", "zone temperature"},
    {"input", "kg/kg", "zone humidity ratio"},
    {"input", "kg/s", "contaminant mass added to the zone"},
    {"input", "K", "junction temperature"},
    {"input", "1", "value of a set control node"},
    {"input", "1", "outdoor-air fraction of the air-handling system"},
    {"input", "kg/s", "design flow of a system supply or return path"},
    {"output", "Pa", "zone gauge pressure"},
    {"output", "kg/kg", "zone mass fraction"},
    {"output", "kg/s", "flow of the path's first direction"},
    {"output", "kg/s", "flow of the path's second direction"},
    {"output", "kg/s", "terminal flow into its zone"},
    {"output", "kg/s", "duct leak flow out of the duct"},
    {"output", "1", "value of a pas control node"},
    {"parameter", "", "folder of the run's log and results files (empty: the current folder)"},
};

double FmuModel::stopSeconds() const
{
    // Dates are 1-based days. For example, day 2 at 3600 s gives 90000 s.
    double end = (endDate - 1) * 86400.0 + endTime;
    // An end not after the start wraps into the next year: 365 days are added.
    if (end <= startSeconds()) end += 365 * 86400.0;
    return end;
}

namespace {

void add(FmuModel& m, std::string name, int kind, int i = 0, int j = 0, double start = 0.0)
{
    // Value references follow push order, since vr is index + 1, so the order of add calls in
    // fmu_model fixes every reference.
    m.vars.push_back(FmuVar{std::move(name), kind, i, j, start});
}

std::string fixed(const char* s, size_t n)
{
    // Name fields can fill their whole size with no terminator; strnlen stops at the field's end.
    return std::string(s, strnlen(s, n));
}

// Names of one kind must be unique or the importer could not tell the variables apart.
bool unique(FlowmirState* fms, const std::vector<std::string>& names, const char* what)
{
    std::map<std::string, int> seen;
    for (const auto& n : names)
        if (++seen[n] == 2) {
            error(fms, ERROR, __FILE__, __LINE__, "Two ", what, " are named \"", n.c_str(),
                  "\": an FMU names its variables after them, so the names must be unique", "");
            return false;
        }
    return true;
}

}  // namespace

bool fmu_model(FlowmirState* fms, FmuModel& m)
{
    if (isSpecialRun(fms)) {
        error(fms, ERROR, __FILE__, __LINE__,
              "Duct balancing and building tests are not stepped in time: they cannot be exported as an FMU", "");
        return false;
    }
    if (!isTransientAirflow(fms) && !isTransientContaminants(fms)) {
        error(fms, ERROR, __FILE__, __LINE__,
              "Both simulations are steady: an FMU steps a transient airflow or contaminant simulation", "");
        return false;
    }
    // Checked after the mode checks above, before the names are read.
    if (!cosim_steppable(fms)) return false;
    bool cfdZone = false;
    for (int z = 1; z <= fms->cosimLists.nzone; z++) cfdZone = cfdZone || fms->cosimLists.zones[z]->isCfd;
    if (fms->cfdMode > 0 || cfdZone) {
        error(fms, ERROR, __FILE__, __LINE__, "A project with a CFD zone cannot be exported as an FMU", "");
        return false;
    }
    const FlowmirState::CosimLists& c = fms->cosimLists;
    m.startDate = fmiGetSimulationStartDate(fms);
    m.startTime = fmiGetSimulationStartTime(fms);
    m.endDate = fmiGetSimulationEndDate(fms);
    m.endTime = fmiGetSimulationEndTime(fms);
    m.step = fmiGetSimulationTimeStep(fms);

    // zones is indexed from 1 like the project's lists; slot 0 stays empty and is left out of the
    // uniqueness check.
    std::vector<std::string> zones(c.nzone + 1), species(fms->nctm), inodes, onodes;
    for (int z = 1; z <= c.nzone; z++) zones[z] = fixed(c.zones[z]->name, sizeof c.zones[z]->name);
    for (int k = 0; k < fms->nctm; k++) species[k] = fixed(fms->ctm[k].name, sizeof fms->ctm[k].name);
    for (int i = 1; i <= c.ninode; i++) inodes.push_back(fixed(c.inodes[i]->name, sizeof c.inodes[i]->name));
    for (int i = 1; i <= c.nonode; i++) onodes.push_back(fixed(c.onodes[i]->name, sizeof c.onodes[i]->name));
    if (!unique(fms, std::vector<std::string>(zones.begin() + 1, zones.end()), "zones") ||
        !unique(fms, species, "species") || !unique(fms, inodes, "set control nodes") ||
        !unique(fms, onodes, "pas control nodes"))
        return false;
    // Both kinds of control node are named under "ctrl.", so one name in both lists would give two
    // variables the same name.
    for (const auto& n : inodes)
        for (const auto& o : onodes)
            if (n == o) {
                error(fms, ERROR, __FILE__, __LINE__, "A set and a pas control node are both named \"", n.c_str(),
                      "\": their FMU variables would share the name ctrl.", n.c_str(), "");
                return false;
            }

    // Inputs first, each starting from the project's current value; zone humidity and add rates
    // start at 0.
    add(m, "ambient.T", FV_AMB_T, 0, 0, fms->Tambt);
    add(m, "ambient.p", FV_AMB_P, 0, 0, fms->Pambt);
    add(m, "ambient.W", FV_AMB_W, 0, 0, fms->Wambt);
    add(m, "ambient.windSpeed", FV_WIND_SPEED, 0, 0, fms->Wspd);
    add(m, "ambient.windDirection", FV_WIND_DIR, 0, 0, fms->Wdir);
    // The species index goes into j and counts from 0.
    for (int k = 0; k < fms->nctm; k++) add(m, "ambient." + species[k], FV_AMB_MF, 0, k, fms->ctm[k].CC0);
    for (int z = 1; z <= c.nzone; z++) {
        const AirNode* n = c.zones[z];
        add(m, "zone." + zones[z] + ".T", FV_ZONE_T, z, 0, n->T);
        add(m, "zone." + zones[z] + ".W", FV_ZONE_W, z, 0, 0.0);
        for (int k = 0; k < fms->nctm; k++)
            add(m, "zone." + zones[z] + "." + species[k] + ".addRate", FV_ZONE_ADD, z, k, 0.0);
    }
    for (int j = 1; j <= c.njct; j++) add(m, "junction." + std::to_string(j) + ".T", FV_JCT_T, j, 0, c.jcts[j]->T);
    for (int i = 1; i <= c.ninode; i++) add(m, "ctrl." + inodes[i - 1], FV_CTRL_IN, i, 0, c.inodes[i]->out);
    // An air-handling system gets a variable only where the outdoor-air list has an entry and the
    // system exists in AhsLst.
    for (int a = 1; a <= c.noap; a++)
        if (c.oaps[a] && fms->AhsLst && a <= fms->nahs)
            add(m, "ahs." + fixed(fms->AhsLst[a]->name, sizeof fms->AhsLst[a]->name) + ".outdoorAirFraction",
                FV_AHS_OA, a, 0, 0.0);
    // Only paths flagged LF_AHS get a supply-flow input.
    for (int p = 1; p <= c.npath; p++)
        if (c.paths[p]->flags & LF_AHS)
            add(m, "path." + std::to_string(p) + ".supplyFlow", FV_PATH_SUPPLY, p, 0, c.paths[p]->designFlow);

    // Outputs have no start value; they are read from the running engine.
    for (int z = 1; z <= c.nzone; z++) {
        add(m, "zone." + zones[z] + ".p", FV_ZONE_P, z);
        for (int k = 0; k < fms->nctm; k++) add(m, "zone." + zones[z] + "." + species[k], FV_ZONE_MF, z, k);
    }
    for (int p = 1; p <= c.npath; p++) {
        add(m, "path." + std::to_string(p) + ".F0", FV_PATH_F0, p);
        add(m, "path." + std::to_string(p) + ".F1", FV_PATH_F1, p);
    }
    for (int t = 1; t <= c.nterm; t++) add(m, "terminal." + std::to_string(t) + ".F", FV_TERM_F, t);
    for (int l = 1; l <= c.nleak; l++) add(m, "leak." + std::to_string(l) + ".F", FV_LEAK_F, l);
    for (int i = 1; i <= c.nonode; i++) add(m, "ctrl." + onodes[i - 1], FV_CTRL_OUT, i);
    add(m, "outputFolder", FV_OUTPUT_FOLDER);

    // The model identifier names the binary: a C identifier from the project's name.
    m.id.clear();
    // Characters outside ASCII letters and digits become '_'. For example, "my-project 2" gives
    // "my_project_2".
    for (const char* p = fms->_prjname; *p; p++)
        m.id += (isalnum((unsigned char)*p) && !(*p & 0x80)) ? *p : '_';
    // An empty id, or one starting with a digit, is prefixed: "2nd" gives "fmu_2nd".
    if (m.id.empty() || isdigit((unsigned char)m.id[0])) m.id = "fmu_" + m.id;
    return true;
}

std::string fmu_model_text(const FmuModel& m, const std::string& projectFile)
{
    std::ostringstream out;
    // Line order: tag, GUID, project file, id, period, input count, inputs, then one line per
    // variable. fmu_model_parse reads the lines in this order.
    out << "flowmir-fmu 1\n" << m.guid << "\n" << projectFile << "\n" << m.id << "\n";
    out << m.startDate << " " << m.startTime << " " << m.endDate << " " << m.endTime << " " << m.step << "\n";
    out << "inputs " << m.inputs.size() << "\n";
    for (const auto& in : m.inputs) out << in.first << " " << in.second << "\n";
    char start[32];
    for (const auto& v : m.vars) {
        // 17 significant digits, so a double reads back exactly.
        snprintf(start, sizeof start, "%.17g", v.start);
        // The name comes last, so it may hold spaces; the parser takes the rest of the line.
        out << v.kind << " " << v.i << " " << v.j << " " << start << " " << v.name << "\n";
    }
    return out.str();
}

bool fmu_model_parse(const std::string& text, FmuModel& m, std::string& projectFile)
{
    std::istringstream in(text);
    std::string tag, version;
    // The tag line must match exactly, including its format number 1.
    if (!std::getline(in, tag) || tag != "flowmir-fmu 1") return false;
    if (!std::getline(in, m.guid) || !std::getline(in, projectFile) || !std::getline(in, m.id)) return false;
    std::string line;
    // The period needs all five integers and a positive step; fmi2DoStep divides by the step.
    if (!std::getline(in, line) ||
        sscanf(line.c_str(), "%d %d %d %d %d", &m.startDate, &m.startTime, &m.endDate, &m.endTime, &m.step) != 5 ||
        m.step <= 0)
        return false;
    size_t n = 0;
    if (!std::getline(in, line) || sscanf(line.c_str(), "inputs %zu", &n) != 1) return false;
    m.inputs.clear();
    for (size_t k = 0; k < n; k++) {
        int at = 0, used = 0;
        if (!std::getline(in, line) || sscanf(line.c_str(), "%d %n", &at, &used) != 1 || at < 1) return false;
        m.inputs.emplace_back(at, line.substr(used));
    }
    m.vars.clear();
    while (std::getline(in, line)) {
        FmuVar v{};
        int used = 0;
        // The kind range check keeps fmu_kinds lookups in bounds for every parsed variable.
        if (sscanf(line.c_str(), "%d %d %d %lf %n", &v.kind, &v.i, &v.j, &v.start, &used) != 4 || v.kind < 0 ||
            v.kind >= FV_NKINDS)
            return false;
        v.name = line.substr(used);
        m.vars.push_back(v);
    }
    // A description with no variables is refused.
    return !m.vars.empty();
}
