// Who reads the value files, and the pointers to their columns: control nodes of type `cvf` and
// `dvf`, and zones, junctions, paths, ducts and sources that name a column.
#include <cstring>
#include <string>

#include "controls/ctrl.h"
#include "controls/ctrl_data.h"
#include "controls/occupancy.h"
#include "controls/valfile.h"
#include "controls/vf_read.h"
#include "project/components.h"
#include "support/error.h"
#include "support/place.h"
#include "support/strutil.h"
#include "transport/cse.h"

enum { NEED_CVF = 3, NEED_DVF = 4 };

static bool sourcesRead(const CseInstance* list, int kind)
{
    for (const CseInstance* c = list; c; c = c->next)
        if (c->valueKind == kind) return true;
    return false;
}

// By the precedence of the value sources: a component with a control node reads no file.
int ctrl_NeedCvfDvf(ControlsState* fms, int kind)
{
    if (kind != NEED_CVF && kind != NEED_DVF)
        errorf(fms, FATAL, __FILE__, __LINE__, "Invalid controls file type requested (CVF/DVF): %d", kind);
    bool cvf = kind == NEED_CVF;
    int ctrlType = cvf ? CT_CVF : CT_DVF;
    ValueSource source = cvf ? VSRC_CVF : VSRC_DVF;
    int file = cvf ? VFILE_CVF : VFILE_DVF;

    for (int i = 1; fms->CtLst && i <= fms->nctrl; i++)
        if (fms->CtLst[i] && fms->CtLst[i]->type == ctrlType) return 1;
    for (int i = 1; fms->ZnLst && i <= fms->nzone; i++)
        if (fms->ZnLst[i] && fms->ZnLst[i]->tsrc == source) return 1;
    for (int i = 1; fms->JctLst && i <= fms->njct; i++)
        if (fms->JctLst[i] && fms->JctLst[i]->tsrc == source) return 1;
    for (int i = 1; fms->PthLst && i <= fms->npath; i++)
        if (fms->PthLst[i] && fms->PthLst[i]->msrc == source) return 1;
    for (int i = 1; fms->DctLst && i <= fms->ndct; i++)
        if (fms->DctLst[i] && fms->DctLst[i]->msrc == source) return 1;
    if (sourcesRead(fms->cssRead, file) || sourcesRead(fms->css[0], file) || sourcesRead(fms->css[1], file))
        return 1;
    if (occSources_useValueFile(fms, file)) return 1;
    return 0;
}

// A column name not found: the report that follows says which column of the file is nearest,
// so that a slip of letter case (troom for Troom) is seen at once.
static void hintNearest(ControlsState* fms, const char* name, char (*names)[VF_NAME_LEN], int n)
{
    const char* near = nullptr;
    int score = 3;
    for (int i = 0; names && i < n; i++) {
        int s = place_near(name, names[i]);
        // One letter apart says little of names of one or two letters; letter case always does.
        if (s == 2 && strlen(names[i]) < 3) continue;
        if (s > 0 && s < score) near = names[i], score = s;
    }
    if (near) place_hint(fms, "did you mean the column `%s`? names are matched exactly, letter case included", near);
}

void vf_link(ControlsState* fms, float** target, int kind, const char* name)
{
    char (*names)[VF_NAME_LEN];
    float* values;
    int n;
    const char* word;
    int* errors;
    VfColumnUse* use;
    if (kind == VFILE_CVF) {
        names = fms->ctrl.cvfNames, values = fms->bnd.cvfV, n = fms->bnd.ncvf, word = "CVF", errors = &fms->bnd.cvfLinkErrors;
        use = fms->ctrl.cvfUse;
    } else if (kind == VFILE_DVF) {
        names = fms->ctrl.dvfNames, values = fms->bnd.dvfV, n = fms->bnd.ndvf, word = "DVF", errors = &fms->bnd.dvfLinkErrors;
        use = fms->ctrl.dvfUse;
    } else {
        errorf(fms, ERROR, __FILE__, __LINE__, "Invalid CVF/DVF vf_type, %d.\n", kind);
        return;
    }
    if (use) use->asked.emplace_back(name);
    for (int i = 0; names && i < n; i++)
        if (streql(names[i], name)) {
            *target = &values[i];
            if (use) use->read[(size_t)i] = 1;
            return;
        }
    hintNearest(fms, name, names, n);
    errorf(fms, ERROR, __FILE__, __LINE__, "Node name %s not found in %s file.\n", name, word);
    (*errors)++;
}

// Connects the nodes of one type to their columns; the components have been linked before, so a
// component whose column was missing stops the run here too.
static int connectNodes(ControlsState* fms, int type, char (*names)[VF_NAME_LEN], float* values, int n,
                        const char* word, VfColumnUse* use)
{
    int failed = 0;
    for (CtrlNode* node = fms->ctrl.ctrlSeq; node; node = node->next) {
        if (node->type != type) continue;
        const ColumnData* c = static_cast<const ColumnData*>(node->data);
        const char* column = c ? c->column : "";
        if (use) use->asked.emplace_back(column);
        int found = -1;
        for (int i = 0; names && i < n && found < 0; i++)
            if (streql(names[i], column)) found = i;
        if (found >= 0) {
            node->in1 = &values[found];
            if (use) use->read[(size_t)found] = 1;
        } else {
            hintNearest(fms, column, names, n);
            error(fms, ERROR, __FILE__, __LINE__, "Name not in ", word, ": ", column, "");
            failed++;
        }
    }
    return failed;
}

// A column nothing reads: each is an ERROR at the line naming it, with the nearest name the
// project asks of the file, most often the column meant and misspelt there or in the project.
static int reportUnread(ControlsState* fms, const VfColumnUse* use, char (*names)[VF_NAME_LEN], int n,
                        const char* word, const char* path)
{
    int unread = 0;
    for (int k = 0; use && names && k < n; k++) {
        if (use->read[(size_t)k]) continue;
        const char* near = nullptr;
        int score = 3;
        for (const std::string& asked : use->asked) {
            int s = place_near(names[k], asked.c_str());
            if (s == 2 && asked.size() < 3) continue;  // as for a name not found
            if (s > 0 && s < score) near = asked.c_str(), score = s;
        }
        place_at(fms, path, use->line[(size_t)k], 1, names[k]);
        if (near)
            place_hint(fms, "did you mean `%s`, a name the project reads? names are matched exactly, letter case "
                       "included", near);
        errorf(fms, ERROR, __FILE__, __LINE__, "%s column %d names nothing in the project: %s", word, k + 1,
               names[k]);
        unread++;
    }
    return unread;
}

int CVF_init_controls(ControlsState* fms)
{
    int failed = connectNodes(fms, CT_CVF, fms->ctrl.cvfNames, fms->bnd.cvfV, fms->bnd.ncvf, "CVF", fms->ctrl.cvfUse);
    int unread = reportUnread(fms, fms->ctrl.cvfUse, fms->ctrl.cvfNames, fms->bnd.ncvf, "CVF", fms->cvfPath);
    if (failed || unread || fms->bnd.cvfLinkErrors)
        error(fms, FATAL, __FILE__, __LINE__, "Fix CVF file or control node errors", "");
    cvf_free_names(fms);
    return failed > 0;
}

int DVF_init_controls(ControlsState* fms)
{
    int failed = connectNodes(fms, CT_DVF, fms->ctrl.dvfNames, fms->bnd.dvfV, fms->bnd.ndvf, "DVF", fms->ctrl.dvfUse);
    int unread = reportUnread(fms, fms->ctrl.dvfUse, fms->ctrl.dvfNames, fms->bnd.ndvf, "DVF", fms->dvfPath);
    if (failed || unread || fms->bnd.dvfLinkErrors)
        error(fms, FATAL, __FILE__, __LINE__, "Fix DVF file or control node errors", "");
    dvf_free_names(fms);
    return failed > 0;
}
