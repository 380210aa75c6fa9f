// The names that tie the CFD case's blocks to the project's contaminant sources: a block emits
// the rate of the first source element whose name begins the block's name. A block that names
// no element, and a source placed in the CFD zone that the CFD does not take as it stands, are
// reported with the nearest name, so a slip in a name does not leave the room without its source.
#include <algorithm>
#include <cctype>
#include <cstring>
#include <string>
#include <vector>

#include "cfd/cpl.h"
#include "project/run_modes.h"
#include "support/error.h"
#include "support/place.h"
#include "transport/cse.h"

// Edits (letter case aside) between a and b.
static size_t edits(const std::string& a, const std::string& b)
{
    std::vector<size_t> row(b.size() + 1);
    for (size_t j = 0; j <= b.size(); j++)
        row[j] = j;
    for (size_t i = 1; i <= a.size(); i++) {
        size_t diag = row[0];
        row[0] = i;
        for (size_t j = 1; j <= b.size(); j++) {
            size_t up = row[j];
            bool same = tolower((unsigned char)a[i - 1]) == tolower((unsigned char)b[j - 1]);
            row[j] = std::min({row[j] + 1, row[j - 1] + 1, diag + (same ? 0 : 1)});
            diag = up;
        }
    }
    return row[b.size()];
}

// How far a block's name is from naming an element: the fewest edits between the element's
// name and a beginning of the block's name.
static size_t distance(const char* block, const char* element)
{
    std::string b = block, e = element;
    size_t best = std::string::npos;
    for (size_t n = e.size() > 0 ? e.size() - 1 : 0; n <= e.size() + 1 && n <= b.size(); n++)
        best = std::min(best, edits(b.substr(0, n), e));
    return best == std::string::npos ? edits(b, e) : best;
}

// The element a block emits (as the case reader ties them), or none.
static const CseElement* elementOf(CfdState* fms, const char* block)
{
    for (int e = 1; e <= fms->ncse; e++) {
        const CseElement* el = fms->CseLst[e];
        size_t n = el ? strlen(el->name) : 0;
        if (n > 0 && strncmp(block, el->name, n) == 0) return el;
    }
    return nullptr;
}

static void caseAt(CfdState* fms, int line, const char* word)
{
    char path[RESFILE_PATH];
    cfd_path(fms->cfdRun, ".CFD", path, sizeof path);
    place_at(fms, path, line, 0, word);
}

void cpl_check_sources(CfdState* fms, AirNode* zone)
{
    CfdRun* r = fms->cfdRun;
    if (!r || !simulatesContaminants(fms) || fms->nctm == 0 || r->nc == 0 || !fms->CseLst || fms->ncse == 0)
        return;
    for (int b = 1; b <= r->nbl; b++) {
        const CfdBlock& bl = r->bl[b];
        if (bl.flag < 0 || elementOf(fms, bl.name)) continue;
        const char* nearest = nullptr;
        size_t best = std::string::npos;
        for (int e = 1; e <= fms->ncse; e++) {
            const CseElement* el = fms->CseLst[e];
            if (!el || !el->name[0]) continue;
            size_t d = distance(bl.name, el->name);
            if (d < best) best = d, nearest = el->name;
        }
        caseAt(fms, bl.line, bl.name);
        errorf(fms, WARNING, __FILE__, __LINE__,
               "CFD block \"%s\" names no source element, so it releases no contaminant (a block emits the "
               "element whose name begins its own); nearest source element: \"%s\"",
               bl.name, nearest ? nearest : "");
    }
    // The CFD releases in its zone only what its blocks emit, at the element's own rate.
    for (int g = 0; g < 2; g++)
        for (const CseInstance* s = fms->css[g]; s; s = s->next) {
            if (s->zoneNode != zone || !s->element) continue;
            const CseElement* el = s->element;
            const CfdBlock* used = nullptr;
            const CfdBlock* nearest = nullptr;
            size_t best = std::string::npos;
            for (int b = 1; b <= r->nbl; b++) {
                const CfdBlock& bl = r->bl[b];
                if (bl.flag >= 0 && elementOf(fms, bl.name) == el && !used) used = &bl;
                size_t d = distance(bl.name, el->name);
                if (d < best) best = d, nearest = &bl;
            }
            caseAt(fms, nearest ? nearest->line : 1, nearest ? nearest->name : nullptr);
            if (!used) {
                errorf(fms, WARNING, __FILE__, __LINE__,
                       "Source %d (element %s) lies in CFD zone %s, whose contaminants the CFD solves: it is "
                       "not used; a CFD block named after the element releases its rate%s%s%s",
                       s->nr, el->name, zone->name, nearest ? " (nearest block: \"" : "",
                       nearest ? nearest->name : "", nearest ? "\")" : "");
            } else if (s->mult != 1.0f) {
                caseAt(fms, used->line, used->name);
                errorf(fms, WARNING, __FILE__, __LINE__,
                       "Source %d (element %s) lies in CFD zone %s: its multiplier %g is not used; CFD block "
                       "\"%s\" releases the element's rate once",
                       s->nr, el->name, zone->name, (double)s->mult, used->name);
            }
        }
}
