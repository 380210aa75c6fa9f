// Row names of a results file, from the ids it carries and the project's components.
#include "results/simlabels.h"

#include <cstdio>
#include <cstring>

#include "engine/driver.h"
#include "flowmir/flowmir.h"
#include "network/airnet.h"
#include "project/components.h"
#include "project/prj_read.h"
#include "support/heap.h"
#include "transport/species.h"
#include "engine/state.h"

// Builds display labels for the node and path rows of a results file. simLabelsPlain names every
// row by a letter and its number; simLabelsFromProject then reads the project into a fresh engine
// state with a quiet error handler. If every id in the file names a component of that project, the
// labels become zone names, the ends of each link and species names. Otherwise the caller keeps
// the plain labels and gets the reason in why.
static const char linkLetter[] = {'P', 'D', 'T', 'L'};

// For example 'Z' and 12 give "Z12".
static std::string numbered(char letter, int nr)
{
    return letter + std::to_string(nr);
}

void simLabelsPlain(const SimFile& f, SimLabels* out)
{
    *out = SimLabels{};
    // A zone with number 0 is the ambient node; other zones get Z and junctions J, so one row list
    // can mix both.
    for (size_t i = 0; i < f.nodeStyp.size(); i++)
        out->node.push_back(f.nodeStyp[i] == NODE_ZONE && f.nodeSnr[i] == 0 ? "ambient"
                                                                             : numbered(f.nodeStyp[i] == NODE_ZONE ? 'Z' : 'J', f.nodeSnr[i]));
    for (size_t i = 0; i < f.pathStyp.size(); i++) {
        int s = f.pathStyp[i];
        // A styp outside 0..LINK_LEAK would index past the letter table, so it is shown as 'X'.
        out->path.push_back(numbered(s >= 0 && s <= LINK_LEAK ? linkLetter[s] : 'X', f.pathSnr[i]));
        out->from.push_back("");
        out->to.push_back("");
    }
}

// Reading errors only count (the engine counts them); a fatal one ends the program, so it is shown.
static int quietErrors(FlowmirState*, const char* word, const char* msg, int*)
{
    // Every message returns 0, and only words beginning with "FATAL" reach stderr.
    if (!strncmp(word, "FATAL", 5)) fprintf(stderr, "flowmir-sim: %s%s", word, msg);
    return 0;
}

static std::string zoneName(const FlowmirState* fms, int nr)
{
    if (nr == -1) return "ambient";
    // A number outside 1..nzone gives an empty name rather than touching the list.
    if (nr >= 1 && nr <= fms->nzone) return fms->ZnLst[nr]->name;
    return "";
}

// Fills the labels from the project's tables; false when an id names nothing in them.
static bool fromTables(const FlowmirState* fms, const SimFile& f, SimLabels* out)
{
    for (size_t i = 0; i < f.nodeStyp.size(); i++) {
        int s = f.nodeSnr[i];
        if (f.nodeStyp[i] == NODE_ZONE && s == 0) {
            // The ambient row keeps its plain "ambient" label.
            continue;
        } else if (f.nodeStyp[i] == NODE_ZONE) {
            if (s < 1 || s > fms->nzone) return false;
            out->node[i] = fms->ZnLst[s]->name;
        } else if (s < 1 || s > fms->njct) {
            return false;
        }
    }
    for (size_t i = 0; i < f.pathStyp.size(); i++) {
        int s = f.pathSnr[i];
        switch (f.pathStyp[i]) {
        case LINK_PATH:
            if (s < 1 || s > fms->npath) return false;
            out->from[i] = zoneName(fms, fms->PthLst[s]->zoneNrN);
            out->to[i] = zoneName(fms, fms->PthLst[s]->zoneNrM);
            break;
        case LINK_DUCT:
            if (s < 1 || s > fms->ndct) return false;
            out->from[i] = numbered('J', fms->DctLst[s]->jctNrN);
            out->to[i] = numbered('J', fms->DctLst[s]->jctNrM);
            break;
        case LINK_TERM:
        case LINK_LEAK:
            if (s < 1 || s > fms->njct) return false;
            out->from[i] = numbered('J', s);
            out->to[i] = zoneName(fms, fms->JctLst[s]->zoneNr);
            break;
        default: return false;
        }
    }
    // The count check sits in the loop condition, so species names are filled only when the
    // project and the file agree on the contaminant count; otherwise the list stays empty.
    for (int j = 0; j < fms->nctm && fms->nctm == f.h.ncont; j++) out->species.push_back(fms->ctm[j].name);
    return true;
}

bool simLabelsFromProject(const SimFile& f, const char* prjPath, SimLabels* out, std::string* why)
{
    // The plain labels are filled first, so out holds usable rows even when this returns false.
    simLabelsPlain(f, out);
    FlowmirState* fms = flowmirNewState();
    if (!fms) {
        *why = "out of memory";
        return false;
    }
    // Errors are set to be counted rather than reported before the project is read.
    fms->errorFcn = quietErrors;
    fms->quiet = 1;
    fms->msBlock = alc_eci(fms, 32000, "ms-block");
    fms->mbBlock = alc_eci(fms, 8000, "mb-block");
    bool ok = false;
    if (prj_read(fms, prjPath) != 0 || fms->errorCount > 0) {
        *why = "the project cannot be read";
    } else {
        // The project names go into a copy, so a check that fails partway leaves out with only
        // plain labels.
        SimLabels named = *out;
        ok = fromTables(fms, f, &named);
        if (ok)
            *out = named;
        else
            *why = "the project does not have the results' zones and paths";
    }
    releaseRunMemory(fms);
    flowmirFreeState(fms);
    return ok;
}
