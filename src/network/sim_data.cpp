// Network assembly in its fixed order: ambient, envelope lists, duct networks, duct volumes,
// nodes, links, implicit elements, checks and reports.
#include "network/sim_data.h"

#include <algorithm>

#include "airflow/afe_models.h"
#include "controls/ctrl.h"
#include "controls/occupancy.h"
#include "network/sim_parts.h"
#include "results/envelope_mass.h"
#include "transport/cse.h"
#include "transport/mfsystem.h"
#include "transport/species.h"
#include "transport/sts.h"
#include "support/error.h"
#include "support/heap.h"
#include "support/log.h"

template <class T> static T* optArray(NetworkState* fms, int n, const char* name)
{
    // A zero or negative count gives a null pointer instead of an allocation. optFree checks the
    // same count before releasing.
    return n > 0 ? alc_vt<T>(fms, 1, n, name) : nullptr;
}

template <class T> static void optFree(NetworkState* fms, T*& a, int n)
{
    // The count must be the one used at allocation, because the bounds are rebuilt from it. The
    // pointer is reset to null either way.
    if (n > 0) fre_vt(fms, a, 1, n);
    a = nullptr;
}

void sim_build_alloc(NetworkState* fms, SimBuild* b)
{
    *b = SimBuild{};
    b->zoneNode = optArray<AirNode*>(fms, fms->nzone, "zoneNode");
    b->jctNode = optArray<AirNode*>(fms, fms->njct, "jctNode");
    b->seg = optArray<DuctSeg*>(fms, fms->ndct, "ductSeg");
    b->jctNet = optArray<int>(fms, fms->njct, "jctNet");
    b->pathEnv = optArray<int>(fms, fms->npath, "pathEnv");
    b->jctEnv = optArray<int>(fms, fms->njct, "jctEnv");
    b->pathLoc = optArray<int>(fms, fms->npath, "pathLoc");
    b->jctLoc = optArray<int>(fms, fms->njct, "jctLoc");
}

void sim_build_free(NetworkState* fms, SimBuild* b)
{
    optFree(fms, b->zoneNode, fms->nzone);
    optFree(fms, b->jctNode, fms->njct);
    optFree(fms, b->seg, fms->ndct);
    optFree(fms, b->jctNet, fms->njct);
    optFree(fms, b->pathEnv, fms->npath);
    optFree(fms, b->jctEnv, fms->njct);
    optFree(fms, b->pathLoc, fms->npath);
    optFree(fms, b->jctLoc, fms->njct);
}

// The ambient default mass fractions, with the water vapour of the ambient humidity.
static void ambientDefaults(NetworkState* fms)
{
    if (fms->nctm <= 0) return;
    // The array is allocated on the first call and reused on later calls.
    if (!fms->ambtMf) fms->ambtMf = alc_vt<double>(fms, 0, fms->nctm - 1, "aCC0");
    for (int i = 0; i < fms->nctm; i++) fms->ambtMf[i] = fms->ctm ? fms->ctm[i].CC0 : 0.0;
    int h2o = fms->iH2O;
    if (h2o >= 0 && h2o < fms->nctm && fms->ambRH > 0.0f) {
        fms->Wambt = ambientHumidityRatio(fms);
        // The humidity ratio W is vapour per unit of dry air, so the vapour mass fraction is
        // W/(1+W). For example, W = 0.010 gives about 0.0099.
        fms->ambtMf[h2o] = fms->Wambt / (1.0 + fms->Wambt);
    }
}

void sim_data(NetworkState* fms)
{
    SimBuild b;
    sim_build_alloc(fms, &b);

    ambientDefaults(fms);
    EnvListsWpc_setup(fms, b.pathEnv, b.jctEnv);
    if (fms->wpcUse) PLDlist(fms, 1, b.pathLoc, b.jctLoc);
    // sim_duct_networks fills b.jctNet, which sts_network reads later, and sim_duct_volumes fills
    // b.seg. Both must run before the steps that use these arrays.
    sim_duct_networks(fms, &b);
    sim_duct_volumes(fms, &b);
    sim_nodes(fms, &b);
    if (fms->nctm > 0) cse_setup(up(fms), b.zoneNode);
    exposure_setup(up(fms), b.zoneNode);
    sim_links(fms, &b);
    if (usesShortTimeSteps(fms)) sts_network(up(fms), b.zoneNode, b.jctNode, b.jctNet);
    EnvListsCsmCex_setup(up(fms));
    sim_implicit_elements(fms);
    sim_connectivity(fms);
    ctrl_link(up(fms));
    sim_special_modes(fms);
    sim_one_neighbour(fms);
    // The pressurization test has just rewritten NF_VARP on purpose, so the constant-pressure
    // warning is not given for it.
    if (!isPressurizationTest(fms)) sim_constant_pressure(fms);
    sim_follow(fms, &b);

    sim_build_free(fms, &b);
    // std::max(n, 1) keeps a one-element array for an empty network. sim_data_free releases the
    // array with the same bounds.
    fms->nodeArr = alc_vt<AirNode*>(fms, 0, std::max(fms->nafnd, 1) - 1, "node-array");
    fms->linkArr = alc_vt<AirLink*>(fms, 0, std::max(fms->nafpt, 1) - 1, "link-array");
    int k = 0;
    // k stops the copy at nafnd even if the list holds more nodes, so the array cannot overrun.
    for (AirNode* n = fms->nodeList; n && k < fms->nafnd; n = n->next) fms->nodeArr[k++] = n;
    k = 0;
    for (AirLink* l = fms->linkList; l && k < fms->nafpt; l = l->next) fms->linkArr[k++] = l;
    afe_bind_models(up(fms));
    normalizeAirNodeMfSums_nonTr_check(up(fms));
    logFlush(fms);
}

void sim_data_free(NetworkState* fms)
{
    optFree(fms, fms->wPenv, fms->nenv);
    optFree(fms, fms->wSign, fms->nenv);
    fms->nenv = 0;
    // Calling PLDlist with create 0 releases the position list.
    PLDlist(fms, 0, nullptr, nullptr);
    if (fms->ambtMf && fms->nctm > 0) fre_vt(fms, fms->ambtMf, 0, fms->nctm - 1);
    fms->ambtMf = nullptr;
    if (fms->nodeArr) fre_vt(fms, fms->nodeArr, 0, std::max(fms->nafnd, 1) - 1);
    if (fms->linkArr) fre_vt(fms, fms->linkArr, 0, std::max(fms->nafpt, 1) - 1);
    sim_follow_free(fms);
    // Only the pointers and counts are cleared here, so later code sees an empty network.
    fms->nodeList = nullptr;
    fms->ambt = nullptr;
    fms->linkList = nullptr;
    fms->nafnd = 0;
    fms->nafpt = 0;
}
