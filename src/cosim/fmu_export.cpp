// The host's --fmu: the project read and checked as by the input test, then written as an
// FMI 2.0 co-simulation archive: its description, the unit's binary (with the one library it
// does not carry inside), the project and its input files as resources, and a page listing
// the variables.
#include <dlfcn.h>
#include <sqlite3.h>
#include <sys/stat.h>
#include <unistd.h>

#include <cerrno>
#include <cstdio>
#include <cstring>
#include <fstream>
#include <memory>
#include <sstream>

#include "cosim/fmu.h"
#include "flowmir/flowmir.h"
#include "support/error.h"
#include "support/log.h"

namespace {

// Returns the part after the last slash, or the whole path when it has none; "a/b/c.wth" gives
// "c.wth".
std::string baseName(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? path : path.substr(slash + 1);
}

// The folder part of a path: "." when there is no slash, "/" for a path such as "/x" whose only
// slash is the first character, otherwise everything before the last slash.
std::string folderOf(const std::string& path)
{
    size_t slash = path.find_last_of('/');
    return slash == std::string::npos ? std::string(".") : path.substr(0, slash ? slash : 1);
}

// Project files hold Latin-1; the description is UTF-8.
std::string xml(const std::string& s)
{
    // Escapes the four characters that would break an attribute value. Control bytes become
    // spaces, and each byte from 0x80 up is rewritten as its two-byte UTF-8 form, so Latin-1 "é"
    // (0xe9) becomes 0xc3 0xa9.
    std::string out;
    for (unsigned char c : s) {
        switch (c) {
        case '&': out += "&amp;"; break;
        case '<': out += "&lt;"; break;
        case '>': out += "&gt;"; break;
        case '"': out += "&quot;"; break;
        default:
            if (c < 0x20) {
                out += ' ';
            } else if (c >= 0x80) {
                out += char(0xc0 | (c >> 6));
                out += char(0x80 | (c & 0x3f));
            } else {
                out += char(c);
            }
        }
    }
    return out;
}

std::string number(double v)
{
    // Nine significant digits in the shortest form, so 86400 prints as "86400" and 0.1 as "0.1".
    char s[40];
    snprintf(s, sizeof s, "%.9g", v);
    return s;
}

// A GUID from the archive's contents, so the same project gives the same unit.
std::string guidOf(const std::string& text)
{
    // Two 64-bit hashes are folded over every byte with different mixing, and their bits fill the
    // five groups of the braced GUID form. Equal text always gives an equal GUID.
    uint64_t h1 = 14695981039346656037ull, h2 = 1099511628211ull * 31;
    for (unsigned char c : text) {
        h1 = (h1 ^ c) * 1099511628211ull;
        h2 = (h2 ^ c) * 0x100000001b3ull + 0x9e3779b97f4a7c15ull;
    }
    char g[40];
    snprintf(g, sizeof g, "{%08x-%04x-%04x-%04x-%012llx}", (unsigned)(h1 >> 32), (unsigned)(h1 >> 16) & 0xffff,
             (unsigned)h1 & 0xffff, (unsigned)(h2 >> 48), (unsigned long long)(h2 & 0xffffffffffffull));
    return g;
}

// Unit definitions written as they stand into the description; each unit a variable kind names is
// expected to appear here.
const char* const UNITS[] = {
    "    <Unit name=\"K\"><BaseUnit K=\"1\"/></Unit>\n",
    "    <Unit name=\"Pa\"><BaseUnit kg=\"1\" m=\"-1\" s=\"-2\"/></Unit>\n",
    "    <Unit name=\"kg/kg\"><BaseUnit/></Unit>\n",
    "    <Unit name=\"m/s\"><BaseUnit m=\"1\" s=\"-1\"/></Unit>\n",
    "    <Unit name=\"deg\"><BaseUnit rad=\"1\" factor=\"0.0174532925199433\"/></Unit>\n",
    "    <Unit name=\"kg/s\"><BaseUnit kg=\"1\" s=\"-1\"/></Unit>\n",
    "    <Unit name=\"1\"><BaseUnit/></Unit>\n",
};

std::string modelDescription(const FmuModel& m, const std::string& project)
{
    // Builds the FMI 2.0 description: co-simulation capabilities, units, log categories, the
    // default experiment from the run control's period and step, then one ScalarVariable per table
    // entry.
    std::ostringstream x;
    x << "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n"
      << "<fmiModelDescription fmiVersion=\"2.0\" modelName=\"" << xml(project) << "\" guid=\"" << m.guid
      << "\"\n    description=\"Multizone airflow and contaminant transport of " << xml(project)
      << "\" generationTool=\"flowmir " FLOWMIR_VERSION "\"\n"
      << "    variableNamingConvention=\"flat\" numberOfEventIndicators=\"0\">\n"
      << "  <CoSimulation modelIdentifier=\"" << m.id << "\" canHandleVariableCommunicationStepSize=\"true\"\n"
      << "      canBeInstantiatedOnlyOncePerProcess=\"false\" canNotUseMemoryManagementFunctions=\"true\"\n"
      << "      canGetAndSetFMUstate=\"false\" canSerializeFMUstate=\"false\" providesDirectionalDerivative=\"false\"/>\n"
      << "  <UnitDefinitions>\n";
    for (const char* u : UNITS) x << u;
    x << "  </UnitDefinitions>\n"
      << "  <LogCategories>\n"
      << "    <Category name=\"logStatusWarning\" description=\"the engine's warnings\"/>\n"
      << "    <Category name=\"logStatusError\" description=\"the engine's errors\"/>\n"
      << "    <Category name=\"logStatusFatal\" description=\"errors that end the run\"/>\n"
      << "    <Category name=\"logAll\" description=\"every message of the engine, notes included\"/>\n"
      << "  </LogCategories>\n"
      << "  <DefaultExperiment startTime=\"" << number(m.startSeconds()) << "\" stopTime=\""
      << number(m.stopSeconds()) << "\" stepSize=\"" << m.step << "\"/>\n"
      << "  <ModelVariables>\n";
    // Value references of the outputs, collected while the variables are written; they become the
    // ModelStructure lists.
    std::vector<size_t> outputs;
    for (size_t i = 0; i < m.vars.size(); i++) {
        const FmuVar& v = m.vars[i];
        const FmuKindInfo& k = fmu_kinds[v.kind];
        // The value reference is the position in the table counted from 1, which matches the index
        // that ModelStructure's Unknown elements use.
        x << "    <ScalarVariable name=\"" << xml(v.name) << "\" valueReference=\"" << i + 1 << "\" causality=\""
          << k.causality << "\"";
        // The output folder is the only String variable. It is fixed and exact with an empty
        // start, and it is not counted among the outputs.
        if (v.kind == FV_OUTPUT_FOLDER) {
            x << " variability=\"fixed\" initial=\"exact\" description=\"" << k.description
              << "\">\n      <String start=\"\"/></ScalarVariable>\n";
            continue;
        }
        x << " variability=\"continuous\"";
        // Outputs are calculated and carry no start value; inputs and parameters carry their
        // start.
        bool output = !strcmp(k.causality, "output");
        if (output) {
            outputs.push_back(i + 1);
            x << " initial=\"calculated\"";
        }
        x << " description=\"" << k.description << "\">\n      <Real unit=\"" << k.unit << "\"";
        if (!output) x << " start=\"" << number(v.start) << "\"";
        x << "/></ScalarVariable>\n";
    }
    x << "  </ModelVariables>\n  <ModelStructure>\n    <Outputs>\n";
    // Every output is listed both as an output and as an initial unknown, with no dependencies
    // given.
    for (size_t i : outputs) x << "      <Unknown index=\"" << i << "\"/>\n";
    x << "    </Outputs>\n    <InitialUnknowns>\n";
    for (size_t i : outputs) x << "      <Unknown index=\"" << i << "\"/>\n";
    x << "    </InitialUnknowns>\n  </ModelStructure>\n</fmiModelDescription>\n";
    return x.str();
}

std::string documentation(const FmuModel& m, const std::string& project)
{
    // A standalone HTML page with one row per variable, in value-reference order, plus the time
    // conventions an importer needs.
    std::ostringstream h;
    h << "<!DOCTYPE html>\n<html><head><meta charset=\"utf-8\"><title>" << xml(project)
      << ": FMU variables</title>\n<style>body{font-family:sans-serif}td,th{padding:2px 8px;text-align:left}"
         "tr:nth-child(even){background:#eee}</style></head><body>\n<h1>"
      << xml(project) << "</h1>\n<p>A flowmir " FLOWMIR_VERSION
         " co-simulation unit (FMI 2.0). Time is seconds since 1 January 00:00; the run starts at "
      << number(m.startSeconds()) << " s and ends at " << number(m.stopSeconds())
      << " s; every communication step is a whole multiple of the time step, " << m.step
      << " s. An input never set keeps the project's own value (its weather file, schedules and controls); "
         "once set it holds until set again.</p>\n"
         "<table><tr><th>reference</th><th>name</th><th>causality</th><th>unit</th><th>start</th><th>meaning</th></tr>\n";
    for (size_t i = 0; i < m.vars.size(); i++) {
        const FmuVar& v = m.vars[i];
        const FmuKindInfo& k = fmu_kinds[v.kind];
        bool input = !strcmp(k.causality, "input");
        // The start column is filled only for inputs; parameters and outputs leave it blank.
        h << "<tr><td>" << i + 1 << "</td><td>" << xml(v.name) << "</td><td>" << k.causality << "</td><td>" << k.unit
          << "</td><td>" << (input ? number(v.start) : std::string()) << "</td><td>" << k.description
          << "</td></tr>\n";
    }
    h << "</table>\n</body></html>\n";
    return h.str();
}

// The unit's binary: beside the engine's library (the build folder, or lib/flowmir/ of an
// installation), or where FLOWMIR_FMU_BINARY says.
std::string findBinary()
{
    // The environment variable wins without being checked for existence. A missing file is caught
    // later when reading it fails.
    if (const char* env = getenv("FLOWMIR_FMU_BINARY")) return env;
    Dl_info info;
    // Locates the shared object that holds this code and searches its folder in a fixed order:
    // beside it, in a flowmir subfolder, then in an installation's lib/flowmir.
    if (!dladdr((void*)&fmu_export_write, &info) || !info.dli_fname) return "";
    std::string dir = folderOf(info.dli_fname);
    for (const char* rel : {"/flowmir-fmu.so", "/flowmir/flowmir-fmu.so", "/../lib/flowmir/flowmir-fmu.so"}) {
        std::string p = dir + rel;
        if (access(p.c_str(), R_OK) == 0) return p;
    }
    return "";
}

// The results database's library, which the unit loads from its own folder.
std::string findSqlite()
{
    Dl_info info;
    // The path of the loaded SQLite library, resolved through symbolic links when realpath
    // succeeds and otherwise as the loader reported it.
    if (!dladdr((void*)&sqlite3_libversion, &info) || !info.dli_fname) return "";
    char real[4096];
    return realpath(info.dli_fname, real) ? std::string(real) : std::string(info.dli_fname);
}

// A boundary file named in the project, as the engine would find it.
std::string inputPath(FlowmirState* fms, const char* named)
{
    // Absolute names are kept. A relative name is tried with the project folder string put
    // directly in front of it; when that folder is empty or the joined file does not exist, the
    // name is returned as written.
    if (named[0] == '/') return named;
    std::string joined = std::string(fms->_pdir) + named;
    if (fms->_pdir[0] && access(joined.c_str(), F_OK) == 0) return joined;
    return named;
}

bool sameFile(const std::string& a, const std::string& b)
{
    // Same device and inode means one file under any spelling. Either stat failing, as for an
    // output not yet written, gives false.
    struct stat sa, sb;
    return stat(a.c_str(), &sa) == 0 && stat(b.c_str(), &sb) == 0 && sa.st_dev == sb.st_dev && sa.st_ino == sb.st_ino;
}

}  // namespace

bool fmu_read_file(const std::string& path, std::string& data)
{
    // Reads in binary mode, so bytes are unchanged. An empty file succeeds with empty data; only
    // failing to open or a bad stream give false.
    std::ifstream in(path, std::ios::binary);
    if (!in) return false;
    std::ostringstream s;
    s << in.rdbuf();
    data = s.str();
    return !in.bad();
}

extern "C" int flowmirSetFmuExport(FlowmirState* fms, const char* out)
{
    // A null or empty path turns export off. A path also turns on the input test, so the project
    // is read and checked but not run.
    if (!fms) return -1;
    fms->fmuOut = out && *out ? out : nullptr;
    if (fms->fmuOut) fms->inputTest = 1;
    return 0;
}

void fmu_export_collect(FlowmirState* fms)
{
    // The model hangs on the record until fmu_export_write takes it. Errors fmu_model raises are
    // not acted on here; the error check at the start of the write catches them.
    auto* m = new FmuModel();
    fms->fmuModel = m;
    fmu_model(fms, *m);
}

bool fmu_export_write(FlowmirState* fms)
{
    // Ownership moves to a unique pointer and the field is cleared first, so the model is freed
    // once on every return below.
    FmuModel* m = fms->fmuModel;
    fms->fmuModel = nullptr;
    if (!m) return false;
    std::unique_ptr<FmuModel> owner(m);
    // Called with level -1 to query the errors recorded so far; any at all, from reading or from
    // building the model, stops the export.
    if (error(fms, -1, __FILE__, __LINE__, "", "") > 0) return false;
    const std::string out = fms->fmuOut;
    const std::string project = fms->_prjname;

    // The project with each boundary file named by its name alone: the files travel beside it.
    std::string text;
    if (!fmu_read_file(fms->projectPath, text)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Cannot read the project %s again: %s", fms->projectPath,
               strerror(errno));
        return false;
    }
    // The five boundary files the project can name. fileNameLine holds, from 1, the project line
    // that names each one.
    const char* named[5] = {fms->wthPath, fms->ctmPath, fms->cvfPath, fms->dvfPath, fms->wpcPath};
    std::vector<std::pair<std::string, std::string>> inputs;  // resource name, path
    std::vector<std::string> lines;
    {
        std::istringstream in(text);
        std::string line;
        while (std::getline(in, line)) lines.push_back(line);
    }
    for (int k = 0; k < 5; k++) {
        // Skipped: an unnamed file, one named "null", or one with no recorded line.
        if (!named[k][0] || !strcmp(named[k], "null") || fms->fileNameLine[k] < 1) continue;
        std::string path = inputPath(fms, named[k]);
        std::string base = baseName(path);
        // Two different files with the same base name would collide in resources/. The same file
        // reached by two names passes.
        for (const auto& in : inputs)
            if (in.first == base && !sameFile(in.second, path)) {
                errorf(fms, ERROR, __FILE__, __LINE__, "Two input files are named %s: the FMU's resources hold one",
                       base.c_str());
                return false;
            }
        inputs.emplace_back(base, path);
        m->inputs.emplace_back(fms->fileNameLine[k], base);
        // Only the first occurrence of the name on its own line is replaced, so "../wx/site.wth"
        // on that line becomes "site.wth"; a name not found leaves the line unchanged.
        size_t at = fms->fileNameLine[k] - 1;
        if (at < lines.size()) {
            std::string& l = lines[at];
            size_t p = l.find(named[k]);
            if (p != std::string::npos) l.replace(p, strlen(named[k]), base);
        }
    }
    std::string rewritten;
    // Rejoins the lines with a newline after each, so a project without a final newline gains one.
    for (const auto& l : lines) rewritten += l + "\n";

    std::string prjFile = project + ".prj";
    // The GUID hashes the model text and the rewritten project only. Input file contents do not
    // enter it, only their resource names through the model text.
    m->guid = guidOf(fmu_model_text(*m, prjFile) + rewritten);
    for (const auto& in : inputs)
        if (sameFile(in.second, out)) {
            errorf(fms, ERROR, __FILE__, __LINE__, "The FMU %s would be written over its input file %s", out.c_str(),
                   in.second.c_str());
            return false;
        }
    if (sameFile(fms->projectPath, out)) {
        errorf(fms, ERROR, __FILE__, __LINE__, "The FMU %s would be written over the project", out.c_str());
        return false;
    }

    // Both libraries are read whole into memory before the archive is opened, so a missing one
    // leaves no partial file.
    std::string binary = findBinary(), sqlite = findSqlite(), so, lib;
    if (binary.empty() || !fmu_read_file(binary, so)) {
        error(fms, ERROR, __FILE__, __LINE__,
              "The FMU's binary flowmir-fmu.so is not beside the engine's library (set FLOWMIR_FMU_BINARY)", "");
        return false;
    }
    if (sqlite.empty() || !fmu_read_file(sqlite, lib)) {
        error(fms, ERROR, __FILE__, __LINE__, "The SQLite library the FMU carries was not found", "");
        return false;
    }

    // The archive is built under a ".part" name and renamed over the output only when every step
    // succeeded, so the output path is either the finished FMU or left as it was.
    std::string temp = out + ".part";
    ZipWriter* z = zip_open(temp.c_str());
    if (!z) {
        errorf(fms, ERROR, __FILE__, __LINE__, "Cannot write %s: %s", temp.c_str(), strerror(errno));
        return false;
    }
    bool ok = zip_add(z, "modelDescription.xml", modelDescription(*m, project));
    // The unit's binary is stored under the model identifier, with the SQLite library beside it
    // under the soname it loads.
    ok = ok && zip_add(z, "binaries/linux64/" + m->id + ".so", so);
    ok = ok && zip_add(z, "binaries/linux64/libsqlite3.so.0", lib);
    ok = ok && zip_add(z, "resources/" + prjFile, rewritten);
    ok = ok && zip_add(z, "resources/flowmir-fmu.txt", fmu_model_text(*m, prjFile));
    for (const auto& in : inputs) {
        std::string data;
        if (!fmu_read_file(in.second, data)) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Cannot read the input file %s: %s", in.second.c_str(),
                   strerror(errno));
            ok = false;
            break;
        }
        ok = ok && zip_add(z, "resources/" + in.first, data);
    }
    ok = ok && zip_add(z, "documentation/index.html", documentation(*m, project));
    // zip_close runs even after a failure so the writer is always closed, and its result is
    // combined with the earlier ones.
    ok = zip_close(z) && ok;
    if (!ok || rename(temp.c_str(), out.c_str()) != 0) {
        unlink(temp.c_str());
        // The generic message is added only when no error has been reported yet, so a specific
        // cause is not buried. Its errno text comes from whatever call failed last.
        if (!error(fms, -1, __FILE__, __LINE__, "", ""))
            errorf(fms, ERROR, __FILE__, __LINE__, "Cannot write the FMU %s: %s", out.c_str(), strerror(errno));
        return false;
    }
    LOG(fms, "FMU %s written: %d variables, model identifier %s\n", out.c_str(), (int)m->vars.size(), m->id.c_str());
    if (!fms->quiet) fprintf(stderr, "FMU %s written: %d variables\n", out.c_str(), (int)m->vars.size());
    return true;
}
