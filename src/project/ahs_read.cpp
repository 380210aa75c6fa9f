// Simple air-handling systems: each names the three paths network assembly joins to it.
#include "project/components.h"
#include "project/section.h"
#include "support/fields.h"
#include "support/heap.h"
#include "support/nxt.h"

static void ahs_read_record(ProjectState* fms, Ahs* ahs)
{
    char line[4096];
    ahs->num1 = readIX(fms, 0);
    ahs->num2 = readIX(fms, 0);
    // recirculationOf in changes.cpp scans these three path numbers for the one flagged as
    // recirculation, so their order does not matter.
    for (int k = 0; k < 3; k++)
        ahs->pathNr[k] = readIX(fms, 0);
    // Read only to step past this field; its value is dropped.
    readI2(fms, 0);
    nxtwrd(fms, ahs->name, 0, COMP_NAME_LEN);
    // The description goes into a local buffer and is discarded.
    nxtwrd(fms, line, 3, sizeof line); // description
}

int ahs_read(ProjectState* fms, MemBlock** pool)
{
    return comp_read_section(fms, pool, "AHS", "System", "AhsLst", "ahs", fms->nahs, fms->AhsLst,
                             [fms](Ahs* ahs) { ahs_read_record(fms, ahs); });
}
