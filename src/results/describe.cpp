// The assembled network as JSON. Numbers are the project's record numbers; "node" and "link"
// are the positions in the network's lists, which the results file's ids follow. The ambient is
// zone -1 named "ambient".
#include "results/describe.h"

#include <cstring>

#include "airflow/afe.h"
#include "controls/ctrl.h"
#include "engine/state.h"
#include "flowmir/flowmir.h"
#include "network/airnet.h"
#include "project/components.h"
#include "results/json_out.h"
#include "support/error.h"
#include "support/log.h"
#include "transport/cse.h"
#include "transport/species.h"

namespace {

using namespace json_out;

// Looks up the element's kind through afe_kind_of and returns that kind's keyword; it supplies
// elementType for paths and ducts and type for the listed elements.
const char* afeKeyword(const Afe* e)
{
    return afe_kind_of(e).keyword;
}

// Zone numbers index ZnLst from 1, and -1 always names the ambient. Any other number outside
// 1..nzone, such as 0, or a missing list, gives an empty name instead of reading outside the list.
const char* zoneName(const ResultsState* fms, int nr)
{
    if (nr == -1) return "ambient";
    return nr >= 1 && nr <= fms->nzone && fms->ZnLst ? fms->ZnLst[nr]->name : "";
}

// A null level gives an empty name, so records without a level still write a levelName string.
const char* levelName(const Level* lev) { return lev ? lev->name : ""; }

// The network link of structure type styp and number nr, or none.
const AirLink* findLink(const ResultsState* fms, int styp, int nr)
{
    // Walks the whole link list for each call; if several links match, the first one in list order
    // is returned. Each path and each duct makes one such walk, so the work grows with paths times
    // links.
    for (const AirLink* l = fms->linkList; l; l = l->next)
        if (l->styp == styp && l->s_nr == nr) return l;
    return nullptr;
}

// Finds the node of zone nr when junction is false, or of junction nr when it is true. The ambient
// node is skipped so it can never answer for a zone number. Any node whose styp is not NODE_ZONE
// counts as a junction here.
const AirNode* findNode(const ResultsState* fms, int nr, bool junction)
{
    for (const AirNode* n = fms->nodeList; n; n = n->next)
        if (n != fms->ambt && (n->styp != NODE_ZONE) == junction && n->s_nr == nr) return n;
    return nullptr;
}

// The zone number of a node: -1 for the ambient, 0 for a junction.
int zoneOfNode(const ResultsState* fms, const AirNode* n)
{
    // A null node is also reported as -1. Example: a leak whose nodeM is zone 4's node gives 4,
    // and one whose nodeM is another junction gives 0.
    if (!n || n == fms->ambt) return -1;
    return n->styp == NODE_ZONE ? n->s_nr : 0;
}

// Run settings are written as stored: dates and times are the raw integers held in the state, not
// formatted strings, and the five file paths are written as given.
void writeRun(ResultsState* fms, Json& doc)
{
    Json r = openObject(doc, "run");
    integer(r, "afsim", fms->afsim);
    integer(r, "mfsim", fms->mfsim);
    integer(r, "date0", fms->date0);
    integer(r, "time0", fms->time0);
    integer(r, "date1", fms->date1);
    integer(r, "time1", fms->time1);
    integer(r, "timeStep", fms->time_step);
    integer(r, "listStep", fms->listStep);
    str(r, "weather", fms->wthPath);
    str(r, "contaminants", fms->ctmPath);
    str(r, "cvf", fms->cvfPath);
    str(r, "dvf", fms->dvfPath);
    str(r, "wpc", fms->wpcPath);
    closeElement(r);
}

// The counts are copied from the state and are not recounted from the lists written below, so they
// show what assembly recorded.
void writeCounts(ResultsState* fms, Json& doc)
{
    Json c = openObject(doc, "counts");
    integer(c, "levels", fms->nlev);
    integer(c, "zones", fms->nzone);
    integer(c, "paths", fms->npath);
    integer(c, "junctions", fms->njct);
    integer(c, "ducts", fms->ndct);
    integer(c, "species", fms->nctm);
    integer(c, "controls", fms->nctrl);
    integer(c, "nodes", fms->nafnd);
    integer(c, "links", fms->nafpt);
    integer(c, "envelope", fms->nenv);
    closeElement(c);
}

void writeLevels(ResultsState* fms, Json& doc)
{
    Json a = openArray(doc, "levels");
    // Project lists are 1-based, so entry i runs from 1 to nlev. A null list writes an empty array
    // even when the count is positive.
    for (int i = 1; fms->LevLst && i <= fms->nlev; i++) {
        const Level* lev = fms->LevLst[i];
        Json e = openElement(a);
        integer(e, "nr", lev->nr);
        str(e, "name", lev->name);
        num(e, "elevation", lev->elevation);
        closeElement(e);
    }
    closeArray(a);
}

void writeZones(ResultsState* fms, Json& doc)
{
    Json a = openArray(doc, "zones");
    for (int i = 1; fms->ZnLst && i <= fms->nzone; i++) {
        const Zone* z = fms->ZnLst[i];
        // The zone's network node is found by its number; a zone with no node is written with node
        // 0.
        const AirNode* n = findNode(fms, z->nr, false);
        Json e = openElement(a);
        integer(e, "nr", z->nr);
        str(e, "name", z->name);
        integer(e, "level", z->levNr);
        str(e, "levelName", levelName(z->level));
        num(e, "volume", z->Vol);
        num(e, "temperature", z->T);
        num(e, "height", z->hgt);
        integer(e, "flags", z->flags);
        // Each flag bit appears twice, once in the raw flags integer above and once as a named
        // boolean.
        boolean(e, "variablePressure", z->flags & ZF_PRESSURE);
        boolean(e, "massFractions", z->flags & ZF_MASSFRAC);
        boolean(e, "system", z->flags & ZF_AHS);
        boolean(e, "unconditioned", z->flags & ZF_UNCOND);
        boolean(e, "cfd", z->flags & ZF_CFD);
        integer(e, "node", n ? n->nr : 0);
        closeElement(e);
    }
    closeArray(a);
}

void writePaths(ResultsState* fms, Json& doc)
{
    Json a = openArray(doc, "paths");
    for (int i = 1; fms->PthLst && i <= fms->npath; i++) {
        const Path* p = fms->PthLst[i];
        const AirLink* l = findLink(fms, LINK_PATH, p->nr);
        // When the path has a network link that carries an element, that element is used in
        // preference to the path's own afe, so name and type follow what the link holds. elem is
        // null only when neither has one, and the name is then empty.
        const Afe* elem = l && l->elem ? l->elem : p->afe;
        Json e = openElement(a);
        integer(e, "nr", p->nr);
        // from and to are the zone numbers at the path's two ends, -1 meaning the ambient; their
        // names come from zoneName.
        integer(e, "from", p->zoneNrN);
        str(e, "fromName", zoneName(fms, p->zoneNrN));
        integer(e, "to", p->zoneNrM);
        str(e, "toName", zoneName(fms, p->zoneNrM));
        integer(e, "elementNr", p->afeNr);
        str(e, "element", elem ? elem->name : "");
        str(e, "elementType", afeKeyword(elem));
        integer(e, "level", p->levNr);
        str(e, "levelName", levelName(p->level));
        num(e, "relHeight", p->relHt);
        num(e, "height", p->hgt);
        num(e, "multiplier", p->mult);
        integer(e, "flags", p->flags);
        boolean(e, "wind", p->flags & PTH_WIND);
        integer(e, "system", p->ahsNr);
        // A path without a network link is written with envelope 0 and link 0.
        integer(e, "envelope", l ? l->envIdx : 0);
        integer(e, "link", l ? l->nr : 0);
        closeElement(e);
    }
    closeArray(a);
}

void writeJunctions(ResultsState* fms, Json& doc)
{
    Json a = openArray(doc, "junctions");
    for (int i = 1; fms->JctLst && i <= fms->njct; i++) {
        const Junction* jc = fms->JctLst[i];
        // Same lookup as for zones, but with junction true, so only non-zone nodes can match.
        const AirNode* n = findNode(fms, jc->nr, true);
        Json e = openElement(a);
        integer(e, "nr", jc->nr);
        boolean(e, "terminal", jc->terminal);
        integer(e, "zone", jc->zoneNr);
        str(e, "zoneName", zoneName(fms, jc->zoneNr));
        integer(e, "level", jc->levNr);
        str(e, "levelName", levelName(jc->level));
        num(e, "height", jc->hgt);
        num(e, "temperature", jc->T);
        integer(e, "node", n ? n->nr : 0);
        closeElement(e);
    }
    closeArray(a);
}

void writeDucts(ResultsState* fms, Json& doc)
{
    Json a = openArray(doc, "ducts");
    for (int i = 1; fms->DctLst && i <= fms->ndct; i++) {
        const Duct* d = fms->DctLst[i];
        const AirLink* l = findLink(fms, LINK_DUCT, d->nr);
        Json e = openElement(a);
        integer(e, "nr", d->nr);
        // Duct ends are junction numbers and are written without names.
        integer(e, "from", d->jctNrN);
        integer(e, "to", d->jctNrM);
        integer(e, "elementNr", d->dfeNr);
        str(e, "element", d->dfe ? d->dfe->name : "");
        str(e, "elementType", afeKeyword(d->dfe));
        num(e, "length", d->len);
        integer(e, "link", l ? l->nr : 0);
        closeElement(e);
    }
    closeArray(a);
}

// Terminals and duct leaks: the links between a junction and the zone around it.
void writeJunctionLinks(ResultsState* fms, Json& doc, const char* name, int styp)
{
    // Lists every link of the given styp in link-list order. The zone comes from the link's nodeM
    // end, so it is -1 when nodeM is the ambient and 0 when nodeM is a junction.
    Json a = openArray(doc, name);
    for (const AirLink* l = fms->linkList; l; l = l->next) {
        if (l->styp != styp) continue;
        int zone = zoneOfNode(fms, l->nodeM);
        Json e = openElement(a);
        integer(e, "junction", l->s_nr);
        integer(e, "zone", zone);
        str(e, "zoneName", zoneName(fms, zone));
        if (styp == LINK_TERM) {
            // s_nr is checked against 1..njct before it indexes JctLst; a number outside that
            // range writes designFlow and area as 0.
            const Junction* jc = fms->JctLst && l->s_nr >= 1 && l->s_nr <= fms->njct ? fms->JctLst[l->s_nr] : nullptr;
            num(e, "designFlow", jc ? jc->Fdes : 0.0f);
            num(e, "area", jc ? jc->area : 0.0f);
            // Only terminals carry an envelope index, design flow and area; leaks give just
            // junction, zone and link.
            integer(e, "envelope", l->envIdx);
        }
        integer(e, "link", l->nr);
        closeElement(e);
    }
    closeArray(a);
}

void writeSystems(ResultsState* fms, Json& doc)
{
    Json a = openArray(doc, "systems");
    for (int i = 1; fms->AhsLst && i <= fms->nahs; i++) {
        const Ahs* s = fms->AhsLst[i];
        Json e = openElement(a);
        integer(e, "nr", s->nr);
        str(e, "name", s->name);
        key(e, "paths");
        // The three path numbers are printed directly to the stream after key(), as a fixed
        // three-element array.
        fprintf(e.out, "[%d,%d,%d]", s->pathNr[0], s->pathNr[1], s->pathNr[2]);
        closeElement(e);
    }
    closeArray(a);
}

void writeElements(Json& doc, const char* name, Afe** list, int n)
{
    Json a = openArray(doc, name);
    // Serves both the airflow and the duct element lists, and both are read 1-based.
    for (int i = 1; list && i <= n; i++) {
        Json e = openElement(a);
        integer(e, "nr", list[i]->nr);
        str(e, "name", list[i]->name);
        str(e, "type", afeKeyword(list[i]));
        closeElement(e);
    }
    closeArray(a);
}

void writeSpecies(ResultsState* fms, Json& doc)
{
    Json a = openArray(doc, "species");
    // Species are 0-based, unlike the other lists, so the position j is written as index next to
    // the record's own nr. trace is the inverse of nonTrace.
    for (int j = 0; fms->ctm && j < fms->nctm; j++) {
        const Species& s = fms->ctm[j];
        Json e = openElement(a);
        integer(e, "index", j);
        integer(e, "nr", s.nr);
        str(e, "name", s.name);
        num(e, "molarMass", s.molarMass);
        num(e, "diameter", s.diameter);
        boolean(e, "trace", !s.nonTrace);
        closeElement(e);
    }
    closeArray(a);
}

void writeSourceElements(ResultsState* fms, Json& doc)
{
    Json a = openArray(doc, "sourceElements");
    for (int i = 1; fms->CseLst && i <= fms->ncse; i++) {
        const CseElement* c = fms->CseLst[i];
        Json e = openElement(a);
        integer(e, "nr", c->nr);
        str(e, "name", c->name);
        // A type code outside 0..CSE_NTYPES-1 gives an empty type instead of indexing past
        // cse_keywords.
        str(e, "type", c->type >= 0 && c->type < CSE_NTYPES ? cse_keywords[c->type] : "");
        closeElement(e);
    }
    closeArray(a);
}

void writeControls(ResultsState* fms, Json& doc)
{
    Json a = openArray(doc, "controls");
    for (int i = 1; fms->CtLst && i <= fms->nctrl; i++) {
        const CtrlNode* c = fms->CtLst[i];
        Json e = openElement(a);
        integer(e, "nr", c->nr);
        str(e, "name", c->name);
        // Same bounds guard against ctrl_keywords as for the source elements; in1 and in2 are the
        // input numbers as stored.
        str(e, "type", c->type >= 0 && c->type < CT_NTYPES ? ctrl_keywords[c->type] : "");
        integer(e, "in1", c->in1Nr);
        integer(e, "in2", c->in2Nr);
        closeElement(e);
    }
    closeArray(a);
}

}  // namespace

int describe_write(ResultsState* fms, FILE* out)
{
    Json doc{out, true};
    // The outer braces are written directly, and each writer adds one member to the object in this
    // fixed order.
    fputc('{', out);
    str(doc, "project", fms->_prjname);
    str(doc, "path", fms->projectPath);
    writeRun(fms, doc);
    writeCounts(fms, doc);
    writeLevels(fms, doc);
    writeZones(fms, doc);
    writePaths(fms, doc);
    writeJunctions(fms, doc);
    writeDucts(fms, doc);
    writeJunctionLinks(fms, doc, "terminals", LINK_TERM);
    writeJunctionLinks(fms, doc, "leaks", LINK_LEAK);
    writeSystems(fms, doc);
    writeElements(doc, "elements", fms->AfeLst, fms->nafe);
    writeElements(doc, "ductElements", fms->DfeLst, fms->ndfe);
    writeSpecies(fms, doc);
    writeSourceElements(fms, doc);
    writeControls(fms, doc);
    fputs("\n}\n", out);
    // fflush reports a buffered write that failed, and ferror reports earlier failures; either one
    // gives 1.
    return fflush(out) != 0 || ferror(out) ? 1 : 0;
}

extern "C" int flowmirSetDescribe(FlowmirState* fms, int on)
{
    // Returns -1 for a null state and 0 otherwise.
    if (!fms) return -1;
    ResultsState* part = partOf<ResultsState>(fms);
    part->describe = on;
    // Turning describe on also sets inputTest; turning it off leaves inputTest as it was.
    if (on) part->inputTest = 1;
    return 0;
}

void describe_network(ResultsState* fms)
{
    // When assembly recorded errors, an error is reported and finish is called with status 2
    // before anything is written.
    if (fms->errorCount > 0) {
        error(fms, ERROR, __FILE__, __LINE__, "Network not described: the project has errors", "");
        finish(up(fms), 2);
    }
    int rc = describe_write(fms, stdout);
    LOG(fms, "Network described\n");
    // A failed write to standard output (rc 1) ends with status 2, and a clean one with 0.
    finish(up(fms), rc ? 2 : 0);
}
