// Zones whose temperature follows the air entering them: their list and the links of each,
// made once with the network so that the passes of every step allocate nothing.
#include <string>

#include "network/sim_parts.h"
#include "project/components.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"

void sim_follow(NetworkState* fms, SimBuild* b)
{
    // Call only after the zone nodes and the link list exist, since it reads b->zoneNode and walks
    // fms->linkList. With no following zone, or with the short-time-step method, the counts stay
    // zero and sim_follow_free releases nothing.
    fms->follow = nullptr;
    fms->followLinks = nullptr;
    // The pointers are overwritten, not freed, so any arrays from an earlier assembly must go
    // through sim_follow_free first.
    fms->nfollow = fms->nfollowLinks = 0;
    int count = 0;
    for (int i = 1; i <= fms->nzone; i++) {
        const Zone* z = fms->ZnLst[i];
        if (z->followAir) {
            count++;
        } else if (z->UA > 0.0f || z->Tsurround > 0.0f) {
            errorf(fms, WARNING, __FILE__, __LINE__,
                   "Zone %s: UA and Tsurround are used only while its temperature follows the air "
                   "(zone:%s.T=follow)",
                   z->name, z->name);
        }
    }
    if (count == 0) return;
    // The short-time-step method keeps its own zone states.
    if (usesShortTimeSteps(fms)) {
        error(fms, WARNING, __FILE__, __LINE__,
              "Zone temperatures that follow the air are not used by the short-time-step method: "
              "the zones keep their temperatures as given", "");
        return;
    }
    int links = 0;
    // Sizing pass. A link joining two following zones is counted once for each zone, because the
    // filling pass below stores it under each of them.
    for (AirLink* l = fms->linkList; l; l = l->next) {
        for (int i = 1; i <= fms->nzone; i++) {
            if (!fms->ZnLst[i]->followAir) continue;
            if (l->nodeN == b->zoneNode[i]) links++;
            if (l->nodeM == b->zoneNode[i]) links++;
        }
    }
    fms->follow = alc_vt<FollowZone>(fms, 0, count - 1, "follow");
    if (links > 0) fms->followLinks = alc_vt<AirLink*>(fms, 0, links - 1, "follow-links");
    std::string names;
    int k = 0, at = 0;
    for (int i = 1; i <= fms->nzone; i++) {
        const Zone* z = fms->ZnLst[i];
        if (!z->followAir) continue;
        AirNode* n = b->zoneNode[i];
        FollowZone& f = fms->follow[k++];
        f.node = n;
        f.UA = z->UA;
        f.Ts = z->Tsurround;
        // Each zone's links form the slice followLinks[first .. first+count-1], in link-list
        // order, and the next zone's slice starts where this one ends.
        f.first = at;
        for (AirLink* l = fms->linkList; l; l = l->next)
            if (l->nodeN == n || l->nodeM == n) fms->followLinks[at++] = l;
        f.count = at - f.first;
        // Schedules and controls no longer set its temperature.
        n->tctl = nullptr;
        char text[120] = "";
        // Example: UA 10 with Ts 293 logs " (UA 10 W/K to 293 K)". UA 10 with Ts 0 names the
        // outdoor air instead, and UA 0 adds nothing.
        if (f.UA > 0.0 && f.Ts > 0.0)
            snprintf(text, sizeof text, " (UA %g W/K to %g K)", f.UA, f.Ts);
        else if (f.UA > 0.0)
            snprintf(text, sizeof text, " (UA %g W/K to the outdoor air)", f.UA);
        names += std::string(names.empty() ? "" : ", ") + z->name + text;
    }
    fms->nfollow = count;
    fms->nfollowLinks = links;
    LOG(fms, "Zones whose temperature follows the air: %s\n", names.c_str());
}

void sim_follow_free(NetworkState* fms)
{
    // The bounds match the 0-based allocations made in sim_follow.
    if (fms->follow) fre_vt(fms, fms->follow, 0, fms->nfollow - 1);
    if (fms->followLinks) fre_vt(fms, fms->followLinks, 0, fms->nfollowLinks - 1);
    fms->nfollow = fms->nfollowLinks = 0;
}
