// The map's promises about a prepared run, asserted where a debug build (the sanitizer build of
// the tests) can see them broken.
#include "engine/invariants.h"

#include <cassert>
#include <cstring>

#include "network/airnet.h"

#ifndef NDEBUG
// The folder of a path, up to its last '/', or "" for none.
static size_t folderLength(const char* path)
{
    const char* slash = strrchr(path, '/');
    return slash ? size_t(slash - path) : 0;
}
#endif

void run_invariants([[maybe_unused]] FlowmirState* fms)
{
#ifndef NDEBUG
    // support/ reads the record through its first part.
    assert(static_cast<void*>(common(fms)) == static_cast<void*>(fms));
    // Project reading's records go once the network is assembled.
    assert(fms->mbBlock == nullptr);
    // The per-step walks take the arrays for the lists: the same nodes and links, in order.
    int n = 0;
    for (AirNode* node = fms->nodeList; node; node = node->next, n++)
        assert(n < fms->nafnd && fms->nodeArr[n] == node);
    assert(n == fms->nafnd);
    n = 0;
    for (AirLink* link = fms->linkList; link; link = link->next, n++)
        assert(n < fms->nafpt && fms->linkArr[n] == link);
    assert(n == fms->nafpt);
    // A results file is written under a temporary name in its own folder, never over itself.
    for (int i = 0; i < fms->nResFiles; i++) {
        const ResFile& r = fms->resFiles[i];
        if (!r.fp) continue;
        assert(strcmp(r.path, r.temp) != 0);
        assert(folderLength(r.path) == folderLength(r.temp) && !strncmp(r.path, r.temp, folderLength(r.path)));
    }
#endif
}
