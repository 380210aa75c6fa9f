// The "Controls" section: one record per control node; its kind's reader takes the parameters.
#include "controls/ctrl_data.h"
#include "project/components.h"
#include "project/section.h"
#include "support/error.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"
#include "support/strutil.h"

// A count that sizes a list of this record: negative, or more than the file still holds, is
// refused (and counts as 0).
int ctrl_list_count(ControlsState* fms, int count, const char* what, int nr)
{
    // Example: a count of 3 with 5 fields left is kept; a count of 9 with 5 fields left, or a
    // count of -1, is reported and gives 0, so no list is allocated.
    if (count >= 0 && count <= nxt_remaining(fms)) return count;
    errorf(fms, ERROR, __FILE__, __LINE__, "Invalid %s of control %d: %d", what, nr, count);
    return 0;
}

DaySchedule* ctrl_day_schedule(ControlsState* fms, int d)
{
    // Day schedules are numbered from 1; the number, the list and the entry are all checked before
    // the entry is returned.
    if (d >= 1 && d <= fms->ndsh && fms->DshLst && fms->DshLst[d]) return fms->DshLst[d];
    errorf(fms, ERROR, __FILE__, __LINE__, "Bad day-schedule: %d", d);
    return nullptr;
}

int ctrl_read(ControlsState* fms, MemBlock** pool)
{
    int n = comp_read_count(fms, "Controls");
    fms->nctrl = n;
    // Slots are 1..n; if the loop stops early on errors, the later slots are left unfilled.
    fms->CtLst = n > 0 ? alc_vt<CtrlNode*>(fms, 1, n, "CtLst") : nullptr;
    char word[4096], line[4096];
    for (int i = 1; i <= n; i++) {
        if (prj_record_number(fms, "Control", i)) break;
        CtrlNode* node = alc_ect<CtrlNode>(fms, pool, "ctrl");
        fms->CtLst[i] = node;
        node->nr = i;
        word[0] = '\0';
        nxtwrd(fms, word, 0, sizeof word);
        int type = lin_search(fms, word, ctrl_keywords);
        // The sequence number is only reported here; ctrl_sequence checks it again at set-up and
        // refuses it there.
        node->seqNr = readIX(fms, 0);
        if (node->seqNr < 1 || node->seqNr > n)
            errorf(fms, ERROR, __FILE__, __LINE__, "Control node %d has invalid sequence number", i);
        node->flags = readI2(fms, 0);
        // A field unused here is read and dropped to keep the field order.
        readI2(fms, 0);
        node->in1Nr = readIX(fms, 0);
        // An out-of-range input number is reported and set to 0, which inputOf refuses if the kind
        // ties that input.
        if (node->in1Nr < 0 || node->in1Nr > n) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid control node number, node %d", i);
            node->in1Nr = 0;
        }
        node->in2Nr = readIX(fms, 0);
        if (node->in2Nr < 0 || node->in2Nr > n) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid control node number, node %d", i);
            node->in2Nr = 0;
        }
        nxtwrd(fms, node->name, 0, sizeof node->name);
        nxtwrd(fms, line, 3, sizeof line);  // description
        node->type = (short)type;
        // The kind's evaluator becomes the node's function and its reader takes the rest of the
        // record; a kind with no evaluator is reported instead.
        const CtrlKind* kind = type < CT_NTYPES ? &ctrl_kinds[type] : nullptr;
        if (!kind || !kind->evaluate) {
            errorf(fms, ERROR, __FILE__, __LINE__, "Invalid control type %d", type);
        } else {
            node->sigFn = kind->evaluate;
            node->data = kind->read ? kind->read(fms, pool, node) : nullptr;
        }
        // Reading stops after the first record that leaves errors.
        if (prj_errors(fms) > 0) break;
    }
    prj_section_end(fms, "Controls");
    return n;
}

void ctrl_free_lists(ControlsState* fms)
{
    if (fms->nctrl > 0) fre_vt(fms, fms->CtLst, 1, fms->nctrl);
    fms->CtLst = nullptr;
}
