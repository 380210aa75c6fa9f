// flowmir-sim: prints a ".sim" results file as CSV tables.
//
//   flowmir-sim [--table NAME] [--project PROJECT.prj] [--wide] [--out FILE] PROJECT.sim
//
// The species columns carry the species' names when the project file is beside the results
// (PROJECT.prj) and simulates as many species; otherwise Mf0, Mf1, ...
// Without --table it prints the header, the node table and the path table, each headed by its
// column line and separated by an empty line. Files that are not complete results files, and
// names of anything but a regular file (a directory, a device, a FIFO), are refused with a
// one-line message and exit status 2 before anything is printed.
//
// For people and spreadsheets: --project names the zones and the ends of every path, --wide
// writes one row per listing time with a column per zone or path quantity, and either adds
// the date and clock time beside the day and the seconds.
#include <sys/stat.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "engine/state.h"
#include "flowmir/flowmir.h"
#include "project/prj_read.h"
#include "project/run_control.h"
#include "results/simlabels.h"
#include "results/simread.h"
#include "support/platform.h"
#include "support/timeconv.h"
#include "transport/species.h"

static const char* const tableNames[] = {"header", "ids", "ambient", "nodes", "paths", "concs", "days", "trailer"};
// The tables --out writes without --table, each to its own file.
static const char* const outTables[] = {"header", "nodes", "paths", "concs"};

static void usage(FILE* out)
{
    fprintf(out,
            "usage: flowmir-sim [--table NAME] [--project PROJECT.prj] [--wide] [--units U] [--out FILE]\n"
            "                   PROJECT.sim\n"
            "tables (CSV):\n"
            "  header   the header fields\n"
            "  ids      structure type and number of every airflow node and path\n"
            "  ambient  ambient values and mass fractions at each listing time\n"
            "  nodes    zone and junction temperature, gage pressure and density at each listing time\n"
            "  paths    path pressure difference and flows at each listing time\n"
            "  concs    node mass fractions at each listing time\n"
            "  days     day summaries: daily extremes and maxima\n"
            "  trailer  run statistics and the Newton iteration histogram\n"
            "without --table: header, nodes and paths\n"
            "options:\n"
            "  --project PRJ  name zones (their names), junctions (J<n>) and paths (P<n> paths,\n"
            "                 D<n> duct segments, T<n> terminals, L<n> duct leaks) with the names\n"
            "                 of their ends (from, to; \"ambient\" for the outdoors), and add date\n"
            "                 and clock columns\n"
            "  --wide         nodes, paths and concs with one row per listing time and one column\n"
            "                 per quantity of each node or path, headed NAME:QUANTITY; adds date\n"
            "                 and clock columns\n"
            "  --out FILE     write the table to FILE instead of standard output; without --table\n"
            "                 each table goes to FILE with -header, -nodes, -paths (and -concs\n"
            "                 when the results have species) before its extension\n"
            "  --units U      concentrations (concs table) in kg/kg (the default), ppm (by volume:\n"
            "                 mass fraction x 28.97 / molar mass x 1e6), mg/m3 (mass fraction x\n"
            "                 the node's density x 1e6) or ug/m3 (x 1e9, for particles); the\n"
            "                 species' heads get _ppm, _mg/m3 or _ug/m3; the ambient table's\n"
            "                 mass fractions follow, at the ambient's density;\n"
            "                 ppm needs the molar masses from the project (--project, or the\n"
            "                 .prj beside the results file)\n");
}

// Where the tables go, and how they are labelled.
static FILE* out = stdout;
static bool people = false;  // date and clock columns, names
static bool wide = false;
static SimLabels labels;

static void printHeader(const SimFile& f)
{
    const SimHeader& h = f.h;
    const struct {
        const char* name;
        int value;
    } rows[] = {
        {"type", h.type},   {"nnode", h.nnode}, {"npath", h.npath}, {"ncont", h.ncont}, {"njct", h.njct},
        {"ndct", h.ndct},   {"step", h.step},   {"date0", h.date0}, {"time0", h.time0}, {"date1", h.date1},
        {"time1", h.time1}, {"pfres", h.pfres}, {"zfres", h.zfres}, {"zcres", h.zcres}, {"nafnd", h.nafnd},
        {"nccnd", h.nccnd}, {"nafpt", h.nafpt},
    };
    fprintf(out, "field,value\n");
    for (const auto& r : rows) fprintf(out, "%s,%d\n", r.name, r.value);
}

static void printIds(const SimFile& f)
{
    fprintf(out, "kind,nr,styp,s_nr\n");
    for (size_t i = 0; i < f.nodeStyp.size(); i++) fprintf(out, "node,%zu,%d,%d\n", i + 1, f.nodeStyp[i], f.nodeSnr[i]);
    for (size_t i = 0; i < f.pathStyp.size(); i++) fprintf(out, "path,%zu,%d,%d\n", i + 1, f.pathStyp[i], f.pathSnr[i]);
}

// Species names and molar masses (kg/kmol) from the project, when it is there and agrees.
static std::vector<std::string> speciesNames;
static std::vector<double> speciesMolarMass;

// Concentration units: a mass fraction is multiplied by a species' factor (ppm) or by the
// node's density (mg/m3), times 1e6.
enum class ConcUnits { KgPerKg, Ppm, MgPerM3, UgPerM3 };
static ConcUnits concUnits = ConcUnits::KgPerKg;
static const double AIR_MOLAR_MASS = 28.97;  // kg/kmol
static const double AIR_GAS_CONSTANT = 287.055; // J/(kg K), dry air

static int quietErrors(FlowmirState*, const char*, const char*, int*)
{
    return 0;
}

// The project given, or the one beside the results file.
static void readSpecies(const char* simPath, const char* project, int ncont, bool names)
{
    std::string prj = project ? project : simPath;
    if (!project) {
        size_t dot = prj.rfind('.');
        size_t slash = prj.rfind('/');
        if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return;
        prj = prj.substr(0, dot) + ".prj";
    }
    FlowmirState* fms = flowmirNewState();
    if (!fms) return;
    fms->errorFcn = quietErrors;
    fms->quiet = 1;
    if (prj_read_species(fms, prj.c_str()) == ncont)
        for (int j = 0; j < ncont; j++) {
            if (names) speciesNames.push_back(fms->ctm[j].name);
            speciesMolarMass.push_back(fms->ctm[j].molarMass);
        }
    species_free(fms);
    runctrl_free(fms);
    flowmirFreeState(fms);
}

// Column heads of the species: their names when the project names them, else Mf0, Mf1, ...
static std::string speciesColumn(int j, const char* prefix)
{
    if ((size_t)j < speciesNames.size()) return speciesNames[j];
    return prefix + std::to_string(j);
}

// The head of a concentration column in the chosen units.
static std::string concColumn(int j)
{
    static const char* const suffix[] = {"", "_ppm", "_mg/m3", "_ug/m3"};
    return speciesColumn(j, "Mf") + suffix[(int)concUnits];
}

// A node's mass fraction of species j in the chosen units; D the node's density in the record.
static double concValue(float mf, int j, double D)
{
    switch (concUnits) {
    case ConcUnits::Ppm: return mf * (AIR_MOLAR_MASS / speciesMolarMass[j]) * 1e6;
    case ConcUnits::MgPerM3: return mf * D * 1e6;
    case ConcUnits::UgPerM3: return mf * D * 1e9;
    default: return mf;
    }
}

// The density of node nr in a record, 0 when the record does not list it.
static double nodeDensity(const SimRecord& r, int nr)
{
    for (const SimNodeRow& n : r.nodes)
        if (n.nr == nr) return n.D;
    return 0.0;
}

// Prints one concentration, the mass fraction exactly as before when the units are kg/kg.
static void printConc(float mf, int j, const SimRecord& r, int nr)
{
    if (concUnits == ConcUnits::KgPerKg)
        fprintf(out, ",%.9g", mf);
    else
        fprintf(out, ",%.9g", concValue(mf, j, concUnits != ConcUnits::Ppm ? nodeDensity(r, nr) : 0.0));
}

static void printContaminantColumns(const SimFile& f, const char* prefix)
{
    for (int j = 0; j < f.h.ncont; j++) fprintf(out, ",%s", speciesColumn(j, prefix).c_str());
}

// The date and clock time of a record, after its day and seconds.
static void printWhen(const SimRecord& r)
{
    if (!people) return;
    char date[16], clock[16];
    datestr(nullptr, r.day, date);
    snprintf(clock, sizeof clock, "%02d:%02d:%02d", r.time / 3600, r.time % 3600 / 60, r.time % 60);
    fprintf(out, ",%s,%s", date, clock);
}

static const char* whenColumns()
{
    return people ? ",date,clock" : "";
}

// The name of a path in wide column heads: its label and its ends.
static std::string pathHead(size_t i)
{
    if (labels.from[i].empty() && labels.to[i].empty()) return labels.path[i];
    return labels.path[i] + " " + labels.from[i] + ">" + labels.to[i];
}

static void printAmbient(const SimFile& f)
{
    fprintf(out, "day,daytype,time%s,Ta_K,Pb_Pa,Ws_m/s,Wd_deg", whenColumns());
    if (concUnits == ConcUnits::KgPerKg)
        printContaminantColumns(f, "Mf");
    else
        for (int j = 0; j < f.h.ncont; j++) fprintf(out, ",%s", concColumn(j).c_str());
    fprintf(out, "\n");
    for (const SimRecord& r : f.records) {
        if (r.kind != SIM_STEP_RECORD) continue;
        fprintf(out, "%d,%d,%d", r.day, r.dayType, r.time);
        printWhen(r);
        fprintf(out, ",%.9g,%.9g,%.9g,%.9g", r.Ta, r.Pb, r.Ws, r.Wd);
        // The outdoor air at the barometric pressure, dry, as the engine's ambient node.
        double D = r.Ta > 0 ? r.Pb / (AIR_GAS_CONSTANT * r.Ta) : 0.0;
        for (size_t j = 0; j < r.ambMf.size(); j++) {
            if (concUnits == ConcUnits::KgPerKg)
                fprintf(out, ",%.9g", r.ambMf[j]);
            else
                fprintf(out, ",%.9g", concValue(r.ambMf[j], (int)j, D));
        }
        fprintf(out, "\n");
    }
}

static void printNodes(const SimFile& f)
{
    if (wide) {
        // The nodes the records list (the ambient has no row).
        std::vector<bool> listed(labels.node.size(), false);
        for (const SimRecord& r : f.records)
            if (r.kind == SIM_STEP_RECORD)
                for (const SimNodeRow& n : r.nodes) listed[n.nr - 1] = true;
        fprintf(out, "day,time%s", whenColumns());
        for (size_t i = 0; i < listed.size(); i++) {
            const char* n = labels.node[i].c_str();
            if (listed[i]) fprintf(out, ",%s:T_K,%s:Pg_Pa,%s:D_kg/m3", n, n, n);
        }
        fprintf(out, "\n");
        for (const SimRecord& r : f.records) {
            if (r.kind != SIM_STEP_RECORD || r.nodes.empty()) continue;
            std::vector<const SimNodeRow*> row(labels.node.size(), nullptr);
            for (const SimNodeRow& n : r.nodes) row[n.nr - 1] = &n;
            fprintf(out, "%d,%d", r.day, r.time);
            printWhen(r);
            for (size_t i = 0; i < row.size(); i++)
                if (const SimNodeRow* n = row[i])
                    fprintf(out, ",%.9g,%.9g,%.9g", n->T, n->Pg, n->D);
                else if (listed[i])
                    fprintf(out, ",,,");
            fprintf(out, "\n");
        }
        return;
    }
    fprintf(out, "day,time%s,node,styp,s_nr%s,T_K,Pg_Pa,D_kg/m3\n", whenColumns(), people ? ",name" : "");
    for (const SimRecord& r : f.records) {
        if (r.kind != SIM_STEP_RECORD) continue;
        for (const SimNodeRow& n : r.nodes) {
            fprintf(out, "%d,%d", r.day, r.time);
            printWhen(r);
            fprintf(out, ",%d,%d,%d", n.nr, f.nodeStyp[n.nr - 1], f.nodeSnr[n.nr - 1]);
            if (people) fprintf(out, ",%s", labels.node[n.nr - 1].c_str());
            fprintf(out, ",%.9g,%.9g,%.9g\n", n.T, n.Pg, n.D);
        }
    }
}

static void printPaths(const SimFile& f)
{
    if (wide) {
        fprintf(out, "day,time%s", whenColumns());
        for (size_t i = 0; i < labels.path.size(); i++) {
            std::string p = pathHead(i);
            fprintf(out, ",%s:dP_Pa,%s:F0_kg/s,%s:F1_kg/s", p.c_str(), p.c_str(), p.c_str());
        }
        fprintf(out, "\n");
        for (const SimRecord& r : f.records) {
            if (r.kind != SIM_STEP_RECORD || r.paths.empty()) continue;
            std::vector<const SimPathRow*> row(labels.path.size(), nullptr);
            for (const SimPathRow& p : r.paths) row[p.nr - 1] = &p;
            fprintf(out, "%d,%d", r.day, r.time);
            printWhen(r);
            for (const SimPathRow* p : row)
                if (p)
                    fprintf(out, ",%.9g,%.9g,%.9g", p->dP, p->F0, p->F1);
                else
                    fprintf(out, ",,,");
            fprintf(out, "\n");
        }
        return;
    }
    fprintf(out, "day,time%s,path,styp,s_nr%s,dP_Pa,F0_kg/s,F1_kg/s\n", whenColumns(), people ? ",label,from,to" : "");
    for (const SimRecord& r : f.records) {
        if (r.kind != SIM_STEP_RECORD) continue;
        for (const SimPathRow& p : r.paths) {
            size_t i = p.nr - 1;
            fprintf(out, "%d,%d", r.day, r.time);
            printWhen(r);
            fprintf(out, ",%d,%d,%d", p.nr, f.pathStyp[i], f.pathSnr[i]);
            if (people) fprintf(out, ",%s,%s,%s", labels.path[i].c_str(), labels.from[i].c_str(), labels.to[i].c_str());
            fprintf(out, ",%.9g,%.9g,%.9g\n", p.dP, p.F0, p.F1);
        }
    }
}

// The concentration rows are the airflow nodes' rows.
static std::string concNode(int nr)
{
    return (size_t)nr <= labels.node.size() ? labels.node[nr - 1] : "";
}

static void printConcs(const SimFile& f)
{
    if (wide) {
        fprintf(out, "day,time%s", whenColumns());
        size_t nc = 0;
        for (const SimRecord& r : f.records)
            if (r.kind == SIM_STEP_RECORD) nc = std::max(nc, r.concs.size());
        for (size_t i = 0; i < nc; i++)
            for (int j = 0; j < f.h.ncont; j++)
                fprintf(out, ",%s:%s", concNode((int)i + 1).c_str(), concColumn(j).c_str());
        fprintf(out, "\n");
        for (const SimRecord& r : f.records) {
            if (r.kind != SIM_STEP_RECORD || r.concs.empty()) continue;
            std::vector<const SimConcRow*> row(nc, nullptr);
            for (const SimConcRow& c : r.concs) row[c.nr - 1] = &c;
            fprintf(out, "%d,%d", r.day, r.time);
            printWhen(r);
            for (const SimConcRow* c : row)
                for (int j = 0; j < f.h.ncont; j++)
                    if (c && (size_t)j < c->mf.size())
                        printConc(c->mf[j], j, r, c->nr);
                    else
                        fprintf(out, ",");
            fprintf(out, "\n");
        }
        return;
    }
    fprintf(out, "day,time%s,node,styp,s_nr%s", whenColumns(), people ? ",name" : "");
    for (int j = 0; j < f.h.ncont; j++) fprintf(out, ",%s", concColumn(j).c_str());
    fprintf(out, "\n");
    for (const SimRecord& r : f.records) {
        if (r.kind != SIM_STEP_RECORD) continue;
        for (const SimConcRow& c : r.concs) {
            fprintf(out, "%d,%d", r.day, r.time);
            printWhen(r);
            fprintf(out, ",%d,%d,%d", c.nr, f.nodeStyp[c.nr - 1], f.nodeSnr[c.nr - 1]);
            if (people) fprintf(out, ",%s", concNode(c.nr).c_str());
            for (size_t j = 0; j < c.mf.size(); j++) printConc(c.mf[j], (int)j, r, c.nr);
            fprintf(out, "\n");
        }
    }
}

// One row per daily value: what it is, whose it is, its maximum and (where kept) its minimum.
static void printDays(const SimFile& f)
{
    fprintf(out, "day,daytype,time,what,nr,max,min\n");
    for (const SimRecord& r : f.records) {
        if (r.kind != SIM_DAY_SUMMARY) continue;
        if (f.h.pfres || f.h.zfres || f.h.zcres) {
            fprintf(out, "%d,%d,%d,Ta_K,0,%.9g,%.9g\n", r.day, r.dayType, r.time, r.Tmax, r.Tmin);
            fprintf(out, "%d,%d,%d,Ws_m/s,0,%.9g,%.9g\n", r.day, r.dayType, r.time, r.Wmax, r.Wmin);
            for (size_t j = 0; j < r.ambMf.size(); j++)
                fprintf(out, "%d,%d,%d,%s,%d,%.9g,\n", r.day, r.dayType, r.time, speciesColumn((int)j, "Mf").c_str(),
                        f.h.nafnd, r.ambMf[j]);
        }
        for (const SimPathRow& p : r.paths) {
            fprintf(out, "%d,%d,%d,dP_Pa,%d,%.9g,\n", r.day, r.dayType, r.time, p.nr, p.dPmax);
            fprintf(out, "%d,%d,%d,F_kg/s,%d,%.9g,\n", r.day, r.dayType, r.time, p.nr, p.Fmax);
        }
        for (const SimNodeRow& n : r.nodes)
            fprintf(out, "%d,%d,%d,Pg_Pa,%d,%.9g,%.9g\n", r.day, r.dayType, r.time, n.nr, n.Pgmax, n.Pgmin);
        for (const SimConcRow& c : r.concs)
            for (size_t j = 0; j < c.mf.size(); j++)
                fprintf(out, "%d,%d,%d,%s,%d,%.9g,\n", r.day, r.dayType, r.time, speciesColumn((int)j, "Mf").c_str(),
                        c.nr, c.mf[j]);
    }
}

static void printTrailer(const SimFile& f)
{
    static const char* const names[16] = {
        "n",           "time steps",      "time step iterations", "calls to solve_STS", "calls to SolveAf",
        "calls to FillAf", "calls to luf_sky_s", "calls to sa_pcg", "sa_pcg iterations", "calls to solve_Mft",
        "calls to solve_Mfn", "calls to luf_sky_n", "calls to sa_bcg", "sa_bcg iterations", "reserved 1",
        "reserved 2",
    };
    fprintf(out, "field,value\n");
    for (int i = 0; i < 16; i++) fprintf(out, "%s,%d\n", names[i], f.trailer[i]);
    for (size_t k = 0; k < f.jfacBins.size(); k++) fprintf(out, "JfacBins[%zu],%d\n", k, f.jfacBins[k]);
}

static void printTable(const SimFile& f, const std::string& name)
{
    if (name == "header") printHeader(f);
    if (name == "ids") printIds(f);
    if (name == "ambient") printAmbient(f);
    if (name == "nodes") printNodes(f);
    if (name == "paths") printPaths(f);
    if (name == "concs") printConcs(f);
    if (name == "days") printDays(f);
    if (name == "trailer") printTrailer(f);
}

// FILE with -NAME before its extension: the file of one table when several are written.
static std::string tableFile(const std::string& file, const char* name)
{
    size_t slash = file.rfind('/');
    size_t dot = file.rfind('.');
    if (dot == std::string::npos || (slash != std::string::npos && dot < slash)) return file + "-" + name;
    return file.substr(0, dot) + "-" + name + file.substr(dot);
}

// Why outFile cannot take a table read from the results file at path (and the project, when
// given): empty when it can. The input is never written over, through a link either.
static std::string refusedOut(const std::string& outFile, const char* path, const char* project)
{
    size_t slash = outFile.rfind('/');
    std::string base = slash == std::string::npos ? outFile : outFile.substr(slash + 1);
    if (base.empty() || base == "." || base == "..") return "not a file name";
    struct stat st;
    if (stat(outFile.c_str(), &st) != 0) return "";
    if (S_ISDIR(st.st_mode)) return "is a folder";
    for (const char* input : {path, project})
        if (input && platformSameFile(input, outFile.c_str())) return std::string("is the input ") + input;
    return "";
}

// Writes one table to outFile (standard output when empty); false when it cannot be written.
static bool writeTable(const SimFile& f, const std::string& name, const std::string& outFile)
{
    out = outFile.empty() ? stdout : fopen(outFile.c_str(), "w");
    if (!out) {
        fprintf(stderr, "flowmir-sim: %s: cannot be written\n", outFile.c_str());
        return false;
    }
    printTable(f, name);
    bool ok = fflush(out) == 0 && !ferror(out);
    if (out != stdout && fclose(out) != 0) ok = false;
    out = stdout;
    if (!ok && !outFile.empty()) fprintf(stderr, "flowmir-sim: %s: cannot be written\n", outFile.c_str());
    return ok;
}

int main(int argc, char** argv)
{
    std::string table, outFile;
    const char* path = nullptr;
    const char* project = nullptr;
    for (int i = 1; i < argc; i++) {
        const char* a = argv[i];
        if (!strcmp(a, "-h") || !strcmp(a, "--help")) {
            usage(stdout);
            return 0;
        } else if (!strcmp(a, "--table") && i + 1 < argc) {
            table = argv[++i];
        } else if (!strncmp(a, "--table=", 8)) {
            table = a + 8;
        } else if (!strcmp(a, "--project") && i + 1 < argc) {
            project = argv[++i];
        } else if (!strncmp(a, "--project=", 10)) {
            project = a + 10;
        } else if (!strcmp(a, "--out") && i + 1 < argc) {
            outFile = argv[++i];
        } else if (!strncmp(a, "--out=", 6)) {
            outFile = a + 6;
        } else if (!strcmp(a, "--wide")) {
            wide = true;
        } else if (!strcmp(a, "--units") || !strncmp(a, "--units=", 8)) {
            std::string u = a[7] == '=' ? a + 8 : i + 1 < argc ? argv[++i] : "";
            if (u == "kg/kg")
                concUnits = ConcUnits::KgPerKg;
            else if (u == "ppm")
                concUnits = ConcUnits::Ppm;
            else if (u == "mg/m3")
                concUnits = ConcUnits::MgPerM3;
            else if (u == "ug/m3")
                concUnits = ConcUnits::UgPerM3;
            else {
                fprintf(stderr, "flowmir-sim: --units takes kg/kg, ppm, mg/m3 or ug/m3, not \"%s\"\n", u.c_str());
                return 2;
            }
        } else if (a[0] == '-' && a[1]) {
            fprintf(stderr, "flowmir-sim: unknown option %s\n", a);
            usage(stderr);
            return 2;
        } else if (!path) {
            path = a;
        } else {
            fprintf(stderr, "flowmir-sim: one results file at a time\n");
            return 2;
        }
    }
    if (!path) {
        usage(stderr);
        return 2;
    }
    bool known = table.empty();
    for (const char* t : tableNames) known = known || table == t;
    if (!known) {
        fprintf(stderr, "flowmir-sim: unknown table %s\n", table.c_str());
        usage(stderr);
        return 2;
    }

    // Every file to be written is checked before any is; without --table, --out names the
    // table files (the concentrations' only when the results have species).
    std::vector<std::string> outs;
    if (!outFile.empty()) outs.push_back(outFile);
    if (!outFile.empty() && table.empty())
        for (const char* t : outTables) outs.push_back(tableFile(outFile, t));
    for (const std::string& o : outs) {
        std::string refused = refusedOut(o, path, project);
        if (!refused.empty()) {
            fprintf(stderr, "flowmir-sim: --out %s: %s\n", o.c_str(), refused.c_str());
            return 2;
        }
    }

    SimFile f;
    std::string why;
    if (!simRead(path, &f, &why)) {
        fprintf(stderr, "flowmir-sim: %s: %s\n", path, why.c_str());
        return 2;
    }
    people = wide || project;
    simLabelsPlain(f, &labels);
    if (project && !simLabelsFromProject(f, project, &labels, &why)) {
        fprintf(stderr, "flowmir-sim: %s: %s\n", project, why.c_str());
        return 2;
    }
    if (!labels.species.empty()) speciesNames = labels.species;
    readSpecies(path, project, f.h.ncont, labels.species.empty());
    if (concUnits == ConcUnits::Ppm && (int)speciesMolarMass.size() != f.h.ncont) {
        fprintf(stderr, "flowmir-sim: --units ppm needs the species' molar masses: give the project (--project)\n");
        return 2;
    }
    if (!table.empty()) return writeTable(f, table, outFile) ? 0 : 2;
    if (!outFile.empty()) {
        for (const char* t : outTables)
            if ((f.h.ncont > 0 || strcmp(t, "concs")) && !writeTable(f, t, tableFile(outFile, t))) return 2;
        return 0;
    }
    printHeader(f);
    fprintf(out, "\n");
    printNodes(f);
    fprintf(out, "\n");
    printPaths(f);
    return fflush(stdout) == 0 ? 0 : 2;
}
