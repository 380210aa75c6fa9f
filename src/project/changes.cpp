// Named changes to a project just read, before network assembly copies the components' values
// into nodes and links and binds the element models.
#include "project/changes.h"

#include <cerrno>
#include <cstdlib>
#include <cstring>
#include <string>
#include <vector>

#include "airflow/afe.h"
#include "flowmir/flowmir.h"
#include "project/components.h"
#include "project/run_modes.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/log.h"
#include "support/place.h"
#include "support/heap.h"
#include "transport/cse.h"
#include "transport/filter.h"
#include "transport/species.h"

namespace {

struct Change {
    std::string kind, name, field, value;
};

// KIND:NAME.FIELD=VALUE, or FILEKIND=VALUE with an empty name and field.
bool split(const char* text, Change* c)
{
    const char* eq = strchr(text, '=');
    if (!eq || eq == text) return false;
    std::string left(text, eq - text);
    c->value = eq + 1;
    size_t colon = left.find(':');
    if (colon == std::string::npos) {
        c->kind = left;
        return true;
    }
    size_t dot = left.rfind('.');
    if (dot == std::string::npos || dot < colon) return false;
    c->kind = left.substr(0, colon);
    c->name = left.substr(colon + 1, dot - colon - 1);
    c->field = left.substr(dot + 1);
    return !c->name.empty() && !c->field.empty();
}

// What the project reader takes: a finite number (dblcon), within the 32-bit float range for the
// fields it keeps as floats.
bool readReal(const std::string& s, double* v)
{
    return !s.empty() && dblcon(s.c_str(), v) == 0;
}

bool fitsFloat(double v)
{
    float f;
    char text[40];
    snprintf(text, sizeof text, "%.17g", v);
    return fltcon(text, &f) == 0;
}

bool readInt(const std::string& s, int* v)
{
    if (s.empty()) return false;
    char* end = nullptr;
    errno = 0;
    long x = strtol(s.c_str(), &end, 10);
    *v = (int)x;
    return *end == '\0' && errno == 0 && x >= 0 && x < 1000000;
}

bool readNumber(const std::string& s, int lo, int hi, int* v)
{
    return readInt(s, v) && *v >= lo && *v <= hi;
}

Afe* elementNamed(ProjectState* fms, const std::string& name)
{
    for (int i = 1; fms->AfeLst && i <= fms->nafe; i++)
        if (name == fms->AfeLst[i]->name) return fms->AfeLst[i];
    for (int i = 1; fms->DfeLst && i <= fms->ndfe; i++)
        if (name == fms->DfeLst[i]->name) return fms->DfeLst[i];
    return nullptr;
}

// The single-precision value a field names in the element's data record.
float* fieldOf(Afe* e, const AfeField& f)
{
    return reinterpret_cast<float*>(static_cast<char*>(e->data) + f.at);
}

// Every change function returns why it was refused, or "" when it was applied.
using Why = std::string;

// "no KIND named NAME (did you mean `X`?); KINDs: a, b, c": the names the user may give.
Why noneNamed(const char* kind, const std::string& name, const std::vector<const char*>& names)
{
    Why why = std::string("no ") + kind + " named " + name;
    std::vector<const char*> list = names;
    list.push_back(nullptr);
    if (const char* near = place_nearest(name.c_str(), list.data())) why += std::string(" (did you mean `") + near + "`?)";
    why += std::string("; ") + kind + "s:";
    for (size_t i = 0; i < names.size(); i++) why += std::string(i ? ", " : " ") + names[i];
    if (names.empty()) why += " none";
    return why;
}

Why unknownField(const Change& c, const char* fields)
{
    return "no field " + c.field + " of " + c.kind + " " + c.name + "; its fields: " + fields;
}

const char* const BEYOND_FLOAT = "the scaled value is beyond single precision, which the project file cannot hold";

// The reader's plausibility rules, placed on a change: what it refuses is refused, what it
// warns about is applied with a warning (*doubt).
Why negativeCoefficient(const std::string& element, const AfeField& f, double v)
{
    char value[40];
    snprintf(value, sizeof value, "%g", v);
    return std::string("coefficient ") + f.name + " of element " + element + " would be " + value +
           ": a flow coefficient cannot be negative";
}

Why zoneTemperature(const Change& c, double T, std::string* doubt)
{
    char text[120];
    if (T < 100.0) {
        snprintf(text, sizeof text, "%g K is below 100 K: is this degrees Celsius? temperatures are in kelvin", T);
        return text;
    }
    if (T < 200.0 || T > 400.0) {
        snprintf(text, sizeof text, "%g K, outside 200 to 400 K", T);
        *doubt = "temperature of zone " + c.name + " is " + text;
    }
    return "";
}

// A week schedule's number, 0 (none) to the project's count, into *w.
Why weekSchedule(ProjectState* fms, const Change& c, int* w)
{
    if (!readNumber(c.value, 0, fms->nwsh, w))
        return "a schedule is a week schedule's number, 0 to " + std::to_string(fms->nwsh);
    return "";
}

Why changeElement(ProjectState* fms, const Change& c, double v)
{
    Afe* e = elementNamed(fms, c.name);
    if (!e) {
        std::vector<const char*> names;
        for (int i = 1; fms->AfeLst && i <= fms->nafe; i++) names.push_back(fms->AfeLst[i]->name);
        for (int i = 1; fms->DfeLst && i <= fms->ndfe; i++) names.push_back(fms->DfeLst[i]->name);
        return noneNamed("element", c.name, names);
    }
    const AfeField* fields = e->data ? afe_kind_of(e).fields : nullptr;
    if (!fields) return "element " + c.name + " has no field a change can set";
    // "scale" multiplies the coefficients together.
    bool scalable = false;
    for (const AfeField* f = fields; f->name; f++)
        scalable = scalable || f->scaled;
    if (scalable && c.field == "scale") {
        // Scaled values must stay within what the reader takes, as a value given outright must.
        for (const AfeField* f = fields; f->name; f++) {
            if (f->scaled && !fitsFloat(*fieldOf(e, *f) * v)) return BEYOND_FLOAT;
            if (f->coefficient && *fieldOf(e, *f) * v < 0.0) return negativeCoefficient(c.name, *f, *fieldOf(e, *f) * v);
        }
        for (const AfeField* f = fields; f->name; f++)
            if (f->scaled) *fieldOf(e, *f) *= (float)v;
        return "";
    }
    std::string names;
    for (const AfeField* f = fields; f->name; f++) {
        if (c.field == f->name) {
            if (f->coefficient && v < 0.0) return negativeCoefficient(c.name, *f, v);
            *fieldOf(e, *f) = (float)v;
            return "";
        }
        names += std::string(names.empty() ? "" : ", ") + f->name;
    }
    return unknownField(c, (names + (scalable ? ", scale" : "")).c_str());
}

Why changeZone(ProjectState* fms, const Change& c, double v, std::string* doubt)
{
    Zone* z = nullptr;
    std::vector<const char*> names;
    for (int i = 1; fms->ZnLst && i <= fms->nzone; i++) {
        names.push_back(fms->ZnLst[i]->name);
        if (c.name == fms->ZnLst[i]->name) z = fms->ZnLst[i];
    }
    if (!z) return noneNamed("zone", c.name, names);
    int w = 0;
    if (c.field == "T" && c.value == "follow") {
        // The CFD solves its zone's air; the mixing of a network zone has no say there.
        if (z->flags & ZF_CFD) return "zone " + c.name + " is a CFD zone: its temperature is the CFD's";
        if (z->ctrlNr > 0 || z->wshNr > 0 || z->vfType > 0)
            *doubt = "zone " + c.name + " follows the air: its temperature " +
                     (z->ctrlNr > 0 ? "control" : z->wshNr > 0 ? "schedule" : "value file") +
                     " is set aside";
        z->followAir = 1;
        return "";
    } else if (c.field == "UA") {
        // Whether the zone follows is known once every change is in: the assembly says.
        if (!(v >= 0.0)) return "a zone's UA is 0 or more, W/K";
        z->UA = (float)v;
        return "";
    } else if (c.field == "Tsurround") {
        if (Why why = zoneTemperature(c, v, doubt); !why.empty()) return why;
        z->Tsurround = (float)v;
        return "";
    } else if (c.field == "T") {
        if (Why why = zoneTemperature(c, v, doubt); !why.empty()) return why;
        z->T = (float)v;
        z->followAir = 0;
    } else if (c.field == "volume") {
        if (!(v > 0.0)) return "a zone's volume must be above 0";
        z->Vol = (float)v;
    } else if (c.field == "schedule") {
        if (Why why = weekSchedule(fms, c, &w); !why.empty()) return why;
        z->wshNr = w;
    } else {
        return unknownField(c, "T, volume, schedule, UA, Tsurround (T=follow: the air entering it)");
    }
    z->tsrc = comp_value_source(z->ctrlNr, z->vfType, z->wshNr);
    return "";
}

Why changePath(ProjectState* fms, const Change& c, double v)
{
    int nr = 0;
    if (!readNumber(c.name, 1, fms->npath, &nr) || !fms->PthLst)
        return "paths are named by their number, 1 to " + std::to_string(fms->npath);
    Path* p = fms->PthLst[nr];
    int w = 0;
    if (c.field == "mult") {
        // As the reader: a negative multiplier turns the flow against the pressure difference.
        if (v < 0.0) return "a multiplier cannot be negative";
        p->mult = v;
    } else if (c.field == "schedule") {
        if (Why why = weekSchedule(fms, c, &w); !why.empty()) return why;
        p->wshNr = w;
    } else if (c.field == "element") {
        if (p->flags & PTH_IMPLICIT) return "the element of a system path is the system's own";
        Afe* e = nullptr;
        std::vector<const char*> names;
        for (int i = 1; fms->AfeLst && i <= fms->nafe; i++) {
            names.push_back(fms->AfeLst[i]->name);
            if (c.value == fms->AfeLst[i]->name) e = fms->AfeLst[i];
        }
        if (!e) return noneNamed("element", c.value, names);
        p->afe = e;
        p->afeNr = e->nr;
    } else {
        return unknownField(c, "mult, schedule, element");
    }
    p->msrc = comp_value_source(p->ctrlNr, p->vfType, p->wshNr);
    return "";
}

Why changeSource(ProjectState* fms, const Change& c, double v)
{
    int nr = 0, w = 0;
    if (readInt(c.name, &nr)) {
        for (CseInstance* s = fms->cssRead; s; s = s->next) {
            if (s->nr != nr) continue;
            if (c.field == "mult") {
                s->mult = (float)v;
            } else if (c.field == "schedule") {
                if (Why why = weekSchedule(fms, c, &w); !why.empty()) return why;
                s->wshNr = w;
            } else {
                return unknownField(c, "mult, schedule");
            }
            return "";
        }
    }
    return "sources are named by their number in the project's source/sink section";
}

Why changeSourceElement(ProjectState* fms, const Change& c, double v)
{
    std::vector<const char*> names;
    for (int i = 1; fms->CseLst && i <= fms->ncse; i++) {
        CseElement* e = fms->CseLst[i];
        names.push_back(e->name);
        if (c.name != e->name) continue;
        float* rate = e->data && cse_kind(e).rate ? cse_kind(e).rate(e) : nullptr;
        if (!rate) return "source element " + c.name + " has no rate a change can set";
        if (c.field == "scale" && !fitsFloat(*rate * v)) return BEYOND_FLOAT;
        if (c.field == "rate") *rate = (float)v;
        else if (c.field == "scale") *rate *= (float)v;
        else return unknownField(c, "rate, scale");
        return "";
    }
    return noneNamed("sourceElement", c.name, names);
}

Why changeFile(ProjectState* fms, const Change& c)
{
    char* target = c.kind == "weather" ? fms->wthPath : c.kind == "contaminants" ? fms->ctmPath : nullptr;
    if (!target) return "a file change is weather=FILE or contaminants=FILE";
    if (c.value.empty() || c.value.size() >= sizeof fms->wthPath)
        return "a file name of 1 to " + std::to_string(sizeof fms->wthPath - 1) + " characters";
    snprintf(target, sizeof fms->wthPath, "%s", c.value.c_str());
    return "";
}

// A name that two records of the kind carry: a change would reach only the first, so it is
// refused, naming them (element and duct element numbers, zone or source element numbers).
Why sameName(ProjectState* fms, const char* kind, const std::string& name)
{
    std::string which;
    int count = 0;
    auto note = [&](const char* what, int nr, const char* has) {
        if (name != has) return;
        which += std::string(count++ ? ", " : "") + what + " " + std::to_string(nr);
    };
    bool path = !strcmp(kind, "path");  // a path's element: an airflow element
    if (path || !strcmp(kind, "element")) {
        for (int i = 1; fms->AfeLst && i <= fms->nafe; i++) note("airflow element", i, fms->AfeLst[i]->name);
        for (int i = 1; !path && fms->DfeLst && i <= fms->ndfe; i++) note("duct element", i, fms->DfeLst[i]->name);
    } else if (!strcmp(kind, "zone")) {
        for (int i = 1; fms->ZnLst && i <= fms->nzone; i++) note("zone", i, fms->ZnLst[i]->name);
    } else if (!strcmp(kind, "sourceElement")) {
        for (int i = 1; fms->CseLst && i <= fms->ncse; i++) note("source element", i, fms->CseLst[i]->name);
    }
    if (count < 2) return "";
    return std::string(path ? "element" : kind) + " name " + name + " matches " + std::to_string(count) +
           " records (" + which +
           "): give each its own name";
}

// --- filters and systems -----------------------------------------------------------------

// filter:NAME.efficiency[.SPECIES]=X: a species name may hold dots (PM2.5), so the field is
// found after the element's name and not at the last dot.
bool splitFilter(const char* text, Change* c, std::string* species)
{
    const char* eq = strchr(text, '=');
    if (!eq || strncmp(text, "filter:", 7) != 0) return false;
    std::string left(text + 7, eq - text - 7);
    c->kind = "filter";
    c->value = eq + 1;
    size_t at = left.find(".efficiency");
    while (at != std::string::npos && at + 11 < left.size() && left[at + 11] != '.')
        at = left.find(".efficiency", at + 1);
    if (at == std::string::npos) {
        size_t dot = left.rfind('.');
        if (dot == std::string::npos) return false;
        c->name = left.substr(0, dot);
        c->field = left.substr(dot + 1);
        return !c->name.empty() && !c->field.empty();
    }
    c->name = left.substr(0, at);
    c->field = "efficiency";
    if (at + 11 < left.size()) *species = left.substr(at + 12);
    return !c->name.empty() && (at + 11 == left.size() || !species->empty());
}

// A constant (cef) or particle (pf0) filter element's efficiency: of one species, or of every
// species the element filters (every simulated one when it filters none yet).
Why changeFilter(ProjectState* fms, const Change& c, const std::string& speciesName, double v)
{
    FilterElement* e = nullptr;
    std::vector<const char*> names;
    for (int i = 1; fms->FlteLst && i <= fms->nflte; i++) {
        names.push_back(fms->FlteLst[i]->name);
        if (c.name == fms->FlteLst[i]->name) e = fms->FlteLst[i];
    }
    if (!e) return noneNamed("filter element", c.name, names);
    if (c.field != "efficiency") return unknownField(c, "efficiency, efficiency.SPECIES");
    if (!(v >= 0.0 && v <= 1.0)) return "an efficiency is a fraction, 0 to 1";
    if (!flt_constant_efficiency(e))
        return "filter element " + c.name + " (" + flt_keywords[e->type] +
               ") has no constant efficiency; constant (cef) and particle (pf0) elements have";
    float* eff = static_cast<FltCef*>(e->data)->eff;
    if (fms->nctm <= 0 || !eff) return "the project simulates no species";
    if (!speciesName.empty()) {
        int j = species_find(up(fms), speciesName.c_str());
        if (j >= fms->nctm) {
            std::vector<const char*> simulated;
            for (int k = 0; k < fms->nctm; k++) simulated.push_back(fms->ctm[k].name);
            simulated.push_back(nullptr);
            Why why = "no simulated species named " + speciesName;
            if (const char* near = place_nearest(speciesName.c_str(), simulated.data()))
                why += std::string(" (did you mean `") + near + "`?)";
            why += "; simulated species:";
            for (int k = 0; k < fms->nctm; k++) why += std::string(k ? ", " : " ") + fms->ctm[k].name;
            return why;
        }
        eff[j] = (float)v;
        return "";
    }
    bool any = false;
    for (int j = 0; j < fms->nctm; j++) any = any || eff[j] > 0.0f;
    for (int j = 0; j < fms->nctm; j++)
        if (!any || eff[j] > 0.0f) eff[j] = (float)v;
    return "";
}

// The system's recirculation path (its supply node is the path's second end, its return node
// the first), or null.
Path* recirculationOf(ProjectState* fms, const Ahs* ahs)
{
    for (int k = 0; k < 3; k++) {
        int nr = ahs->pathNr[k];
        if (nr >= 1 && nr <= fms->npath && fms->PthLst && (fms->PthLst[nr]->flags & PTH_AHR))
            return fms->PthLst[nr];
    }
    return nullptr;
}

// Sets the total design flow of a system's supply (or return) paths, keeping their shares.
Why systemFlow(ProjectState* fms, const Change& c, const Path* recirculation, bool supply, double v)
{
    int node = supply ? recirculation->zoneNrM : recirculation->zoneNrN;
    double total = 0.0;
    std::vector<Path*> paths;
    for (int i = 1; i <= fms->npath; i++) {
        Path* p = fms->PthLst[i];
        if (!(p->flags & PTH_AHS) || (supply ? p->zoneNrN : p->zoneNrM) != node) continue;
        paths.push_back(p);
        total += p->designFlow;
    }
    if (paths.empty() || !(total > 0.0))
        return "system " + c.name + " has no " + c.field + " flow to scale: give its paths design flows";
    for (Path* p : paths) p->designFlow = (float)(p->designFlow * (v / total));
    return "";
}

// system:NAME.outdoorAir (the outdoor-air fraction of the supply, 0 to 1: the recirculation
// path's value, held constant), .minOutdoorAir (kg/s: the recirculation path's design flow),
// .supply and .return (kg/s: the total design flow of the supply or return paths).
Why changeSystem(ProjectState* fms, const Change& c, double v)
{
    Ahs* ahs = nullptr;
    std::vector<const char*> names;
    for (int i = 1; fms->AhsLst && i <= fms->nahs; i++) {
        names.push_back(fms->AhsLst[i]->name);
        if (c.name == fms->AhsLst[i]->name) ahs = fms->AhsLst[i];
    }
    if (!ahs) return noneNamed("system", c.name, names);
    static const char* const fields = "outdoorAir, minOutdoorAir, supply, return";
    if (c.field != "outdoorAir" && c.field != "minOutdoorAir" && c.field != "supply" && c.field != "return")
        return unknownField(c, fields);
    Path* r = recirculationOf(fms, ahs);
    if (!r) return "system " + c.name + " has no recirculation path";
    if (c.field == "outdoorAir") {
        if (!(v >= 0.0 && v <= 1.0)) return "an outdoor-air fraction is 0 to 1";
        float* value = alc_ect<float>(fms, &fms->msBlock, "changeValue");
        *value = (float)v;
        r->fixedValue = value;
        r->wshNr = r->ctrlNr = 0;
        r->vfType = 0;
        r->msrc = VSRC_NONE;
        return "";
    }
    if (!(v >= 0.0)) return "a system's " + c.field + " flow is 0 or more, kg/s";
    if (c.field == "minOutdoorAir") {
        r->designFlow = (float)v;
        return "";
    }
    return systemFlow(fms, c, r, c.field == "supply", v);
}

// --- outdoor conditions ------------------------------------------------------------------

// ambient:T=K, ambient:P=PA, ambient:windSpeed=M_S, ambient:windDirection=DEG: the run
// control's outdoor conditions. A steady run takes them as they are; over a transient run they
// hold over the weather and wind-pressure files, as values a co-simulation host sets do.
Why changeAmbient(ProjectState* fms, const std::string& field, double v, std::string* doubt)
{
    using S = ProjectState;
    char text[160];
    unsigned bit = 0;
    if (field == "T") {
        if (v < 100.0) {
            snprintf(text, sizeof text, "%g K is below 100 K: is this degrees Celsius? temperatures are in kelvin", v);
            return text;
        }
        if (v < 200.0 || v > 400.0) {
            snprintf(text, sizeof text, "ambient temperature is %g K, outside 200 to 400 K", v);
            *doubt = text;
        }
        fms->Tambt = (float)v;
        bit = S::HOST_TAMB;
    } else if (field == "P") {
        if (!(v > 0.0)) return "an absolute pressure is above 0 Pa";
        if (v < 50000.0 || v > 110000.0) {
            snprintf(text, sizeof text, "ambient pressure is %g Pa, outside 50000 to 110000 Pa: is it absolute, in Pa?", v);
            *doubt = text;
        }
        fms->Pambt = v;
        bit = S::HOST_PAMB;
    } else if (field == "windSpeed") {
        if (!(v >= 0.0)) return "a wind speed is 0 or more, m/s";
        fms->Wspd = (float)v;
        bit = S::HOST_WSPD;
    } else if (field == "windDirection") {
        if (!(v >= 0.0 && v <= 360.0)) return "a wind direction is 0 to 360 degrees";
        fms->Wdir = v == 360.0 ? 0.0f : (float)v;
        bit = S::HOST_WDIR;
    } else {
        return "no field " + field + " of ambient; its fields: T, P, windSpeed, windDirection";
    }
    fms->cosimLists.hostSet |= bit;
    return "";
}

// Why a change the project took will not reach the results of this run, or "".
std::string unused(ProjectState* fms, const char* text)
{
    if (strncmp(text, "weather=", 8) == 0 && !isTransientAirflow(fms))
        return "the run reads no weather file: only a transient airflow run does; a steady run takes its "
               "outdoor conditions from the run control (change them with ambient:T, ambient:P, "
               "ambient:windSpeed, ambient:windDirection)";
    if (strncmp(text, "contaminants=", 13) == 0 && !(isTransientContaminants(fms) && fms->nctm > 0))
        return "the run reads no contaminant file: only a transient or cyclic contaminant run of "
               "simulated species does";
    return "";
}

Why applyComponent(ProjectState* fms, const char* text, std::string* doubt);

Why apply(ProjectState* fms, const char* text, std::string* doubt)
{
    if (strncmp(text, "ambient:", 8) == 0) {
        const char* eq = strchr(text, '=');
        std::string field = eq ? std::string(text + 8, eq - text - 8) : "";
        if (field.empty()) return "an ambient change is ambient:T=K, ambient:P=PA, ambient:windSpeed=M_S or ambient:windDirection=DEG";
        double v = 0.0;
        if (!readReal(eq + 1, &v) || !fitsFloat(v))
            return std::string(eq + 1) + " is not a value the project file takes here (a finite number within single precision)";
        return changeAmbient(fms, field, v, doubt);
    }
    if (strncmp(text, "filter:", 7) == 0 || strncmp(text, "system:", 7) == 0) {
        Change c;
        std::string species;
        bool filter = text[0] == 'f';
        if (filter ? !splitFilter(text, &c, &species) : !split(text, &c))
            return filter ? "a filter change is filter:NAME.efficiency=X or filter:NAME.efficiency.SPECIES=X"
                          : "a system change is system:NAME.FIELD=VALUE";
        double v = 0.0;
        if (!readReal(c.value, &v) || !fitsFloat(v))
            return c.value + " is not a value the project file takes here (a finite number within single precision)";
        return filter ? changeFilter(fms, c, species, v) : changeSystem(fms, c, v);
    }
    return applyComponent(fms, text, doubt);
}

Why applyComponent(ProjectState* fms, const char* text, std::string* doubt)
{
    Change c;
    if (!split(text, &c))
        return "a change is KIND:NAME.FIELD=VALUE, or weather=FILE or contaminants=FILE; or ambient:FIELD=VALUE";
    if (c.field.empty()) return changeFile(fms, c);
    double v = 0.0;
    // Every number the project file holds is read in single precision (a path's multiplier too,
    // though it is kept in double).
    bool numeric = readReal(c.value, &v) && fitsFloat(v);
    // Schedules are numbers of their own kind and a path's element a name: checked where they go.
    bool byName = c.field == "schedule" || (c.kind == "path" && c.field == "element") ||
                  (c.kind == "zone" && c.field == "T" && c.value == "follow");
    static const char* const kinds =
        "element, zone, path, source, sourceElement, filter, system, ambient, weather, contaminants";
    if (c.kind != "element" && c.kind != "zone" && c.kind != "path" && c.kind != "source" &&
        c.kind != "sourceElement")
        return "no kind of change " + c.kind + "; kinds: " + kinds;
    if (!numeric && !byName)
        return c.value + " is not a value the project file takes here (a finite number within single precision)";
    if (c.kind == "path" && c.field == "element") {
        if (Why why = sameName(fms, "path", c.value); !why.empty()) return why;
    } else if (Why why = sameName(fms, c.kind.c_str(), c.name); !why.empty()) {
        return why;
    }
    if (c.kind == "element") return changeElement(fms, c, v);
    if (c.kind == "zone") return changeZone(fms, c, v, doubt);
    if (c.kind == "path") return changePath(fms, c, v);
    if (c.kind == "source") return changeSource(fms, c, v);
    return changeSourceElement(fms, c, v);
}

// --- many records by a name pattern ------------------------------------------------------

// '*' any run of characters, '?' any one.
bool matches(const char* pattern, const char* name)
{
    if (*pattern == '\0') return *name == '\0';
    if (*pattern == '*') return matches(pattern + 1, name) || (*name && matches(pattern, name + 1));
    return *name && (*pattern == '?' || *pattern == *name) && matches(pattern + 1, name + 1);
}

// The names a change of the kind may give, in the project's order (paths and sources by number).
std::vector<std::string> namesOf(ProjectState* fms, const std::string& kind)
{
    std::vector<std::string> names;
    if (kind == "element") {
        for (int i = 1; fms->AfeLst && i <= fms->nafe; i++) names.push_back(fms->AfeLst[i]->name);
        for (int i = 1; fms->DfeLst && i <= fms->ndfe; i++) names.push_back(fms->DfeLst[i]->name);
    } else if (kind == "zone") {
        for (int i = 1; fms->ZnLst && i <= fms->nzone; i++) names.push_back(fms->ZnLst[i]->name);
    } else if (kind == "path") {
        for (int i = 1; fms->PthLst && i <= fms->npath; i++) names.push_back(std::to_string(i));
    } else if (kind == "source") {
        for (CseInstance* s = fms->cssRead; s; s = s->next) names.push_back(std::to_string(s->nr));
    } else if (kind == "sourceElement") {
        for (int i = 1; fms->CseLst && i <= fms->ncse; i++) names.push_back(fms->CseLst[i]->name);
    } else if (kind == "filter") {
        for (int i = 1; fms->FlteLst && i <= fms->nflte; i++) names.push_back(fms->FlteLst[i]->name);
    } else if (kind == "system") {
        for (int i = 1; fms->AhsLst && i <= fms->nahs; i++) names.push_back(fms->AhsLst[i]->name);
    }
    return names;
}

// KIND:PATTERN.FIELD=VALUE with '*' or '?' in the name: one change for each name it matches
// (a name two records share once, so that the change of it is refused as for that name).
// False when the text holds no pattern; *why says why a pattern is refused.
bool expand(ProjectState* fms, const char* text, std::vector<std::string>* each, Why* why)
{
    const char* colon = strchr(text, ':');
    const char* eq = strchr(text, '=');
    if (!colon || !eq || colon > eq) return false;
    Change c;
    std::string species;
    bool ok = strncmp(text, "filter:", 7) == 0 ? splitFilter(text, &c, &species) : split(text, &c);
    if (!ok || c.name.find_first_of("*?") == std::string::npos) return false;
    std::string kind(text, colon - text);
    std::vector<std::string> names = namesOf(fms, kind);
    if (names.empty() && kind != "element" && kind != "zone" && kind != "path" && kind != "source" &&
        kind != "sourceElement" && kind != "filter" && kind != "system") {
        *why = "no kind of change " + kind + " takes a name pattern";
        return true;
    }
    std::string rest(colon + 1 + c.name.size());
    for (size_t i = 0; i < names.size(); i++) {
        bool seen = false;
        for (size_t k = 0; k < i; k++) seen = seen || names[k] == names[i];
        if (!seen && matches(c.name.c_str(), names[i].c_str())) each->push_back(kind + ":" + names[i] + rest);
    }
    if (each->empty()) {
        *why = "no " + kind + " name matches " + c.name + "; " + kind + "s:";
        for (size_t i = 0; i < names.size(); i++) *why += (i ? ", " : " ") + names[i];
        if (names.empty()) *why += " none";
    }
    return true;
}

}  // namespace

int prj_apply_changes(ProjectState* fms)
{
    int refused = 0;
    for (int i = 0; fms->changes && i < fms->nchanges; i++) {
        // The record may have been filled without the setter: a missing entry changes nothing.
        if (!fms->changes[i]) {
            error(fms, ERROR, __FILE__, __LINE__, "Project change not applied: (none)", "");
            refused++;
            continue;
        }
        std::vector<std::string> each;
        Why why;
        if (expand(fms, fms->changes[i], &each, &why)) {
            for (const std::string& one : each) {
                std::string doubt;
                Why failed = apply(fms, one.c_str(), &doubt);
                if (!failed.empty()) {
                    why = one + ": " + failed;
                    break;
                }
                LOG(fms, "Project change: %s (from %s)\n", one.c_str(), fms->changes[i]);
                if (!doubt.empty())
                    error(fms, WARNING, __FILE__, __LINE__, "Project change ", one.c_str(), ": ", doubt.c_str(), "");
            }
            if (why.empty()) continue;
            place_hint(fms, "%s", why.c_str());
            error(fms, ERROR, __FILE__, __LINE__, "Project change not applied: ", fms->changes[i], "");
            refused++;
            continue;
        }
        std::string doubt;
        why = apply(fms, fms->changes[i], &doubt);
        if (why.empty()) {
            LOG(fms, "Project change: %s\n", fms->changes[i]);
            if (!doubt.empty())
                error(fms, WARNING, __FILE__, __LINE__, "Project change ", fms->changes[i], ": ", doubt.c_str(), "");
            // Taken but of no effect: the study would give one answer for all its variants.
            std::string idle = unused(fms, fms->changes[i]);
            if (!idle.empty()) {
                error(fms, fms->check ? ERROR : WARNING, __FILE__, __LINE__, "Project change ", fms->changes[i],
                      " not used: ", idle.c_str(), "");
                if (fms->check) refused++;
            }
            continue;
        }
        place_hint(fms, "%s", why.c_str());
        error(fms, ERROR, __FILE__, __LINE__, "Project change not applied: ", fms->changes[i], "");
        refused++;
    }
    return refused;
}

extern "C" int flowmirSetChanges(FlowmirState* whole, const char* const* changes, int count)
{
    if (!whole) return -1;
    ProjectState* fms = partOf<ProjectState>(whole);
    // A missing list or entry would be read as a change: refused, the earlier changes kept.
    if (count > 0 && !changes) return 1;
    for (int i = 0; i < count; i++)
        if (!changes[i]) return 1;
    fms->changes = changes;
    fms->nchanges = count > 0 ? count : 0;
    return 0;
}
