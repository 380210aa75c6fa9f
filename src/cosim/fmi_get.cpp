// Results a host reads after a step: zone mass fractions, path, terminal and leak flows,
// control outputs and the contaminant leaving through the envelope.
#include "airflow/pressures.h"
#include "controls/ctrl.h"
#include "cosim/cosim.h"
#include "flowmir/fmi.h"
#include "network/airnet.h"
#include "transport/filter.h"

// Checks run in this order: 1 for a null output, 2 for a zone out of range or a missing zone list,
// 3 for a species out of range or a node without mass fractions; on any nonzero code the output is
// left unchanged.
extern "C" int fmiGetZoneMF(FlowmirState* fms, int zone, int ctm, double* mf)
{
    if (!fms) return FMI_NO_STATE;
    if (!mf) return 1;
    AirNode* n = cosim_zone(fms, zone);
    if (!n) return 2;
    if (ctm < 0 || ctm >= fms->nctm || !n->Mf) return 3;
    *mf = n->Mf[ctm];
    return 0;
}

extern "C" int fmiGetZonePressure(FlowmirState* fms, int zone, double* P)
{
    if (!fms) return FMI_NO_STATE;
    if (!P) return 1;
    AirNode* n = cosim_zone(fms, zone);
    if (!n) return 2;
    *P = n->Pgage;
    return 0;
}

extern "C" int fmiGetZoneVolume(FlowmirState* fms, int zone, float* volume)
{
    if (!fms) return FMI_NO_STATE;
    // Here code 1 means no zone list, and an out-of-range zone gives 3, unlike the pressure
    // getter.
    if (!fms->cosimLists.zones) return 1;
    if (!volume) return 2;
    AirNode* n = cosim_zone(fms, zone);
    if (!n) return 3;
    *volume = n->V;
    return 0;
}

// A node's humidity ratio: the ambient's own; from the water-vapour species if simulated; else
// the one the host set for a zone.
static double humidityRatio(const FlowmirState* fms, const AirNode* n)
{
    if (n == fms->ambt) return fms->Wambt;
    // Falls back to the host's value when water vapour is not a simulated species or the node has
    // no mass fractions.
    if (fms->iH2O < 0 || fms->iH2O >= fms->nctm || !n->Mf) {
        const FlowmirState::CosimLists& c = fms->cosimLists;
        bool zone = n->styp == NODE_ZONE && c.zoneW && n->s_nr >= 1 && n->s_nr <= c.nzone;
        // A stored -1 (the value setup puts in every slot) means the host never set a value, so 0
        // is used; non-zone nodes always get 0.
        return zone && c.zoneW[n->s_nr] >= 0.0 ? c.zoneW[n->s_nr] : 0.0;
    }
    double x = n->Mf[fms->iH2O];
    // Turns a mass fraction into a humidity ratio, e.g. x = 0.01 gives 0.01 / 0.99 ≈ 0.0101; x at
    // or above 1 gives 0, so there is no division by zero.
    return x < 1.0 ? x / (1.0 - x) : 0.0;
}

static double moistDensity(const FlowmirState* fms, double T, double W)
{
    // T arrives in kelvin and is passed in degrees Celsius.
    return PsyRhoAirFnPbTdbW(fms->Pambt, T - 273.15, W);
}

// A link carrying any one of these flags counts as a system link.
enum { LF_SYSTEM = LF_AHS | LF_AHR | LF_AHO | LF_AHX };

// System flows, terminals and leaks take the downstream air's temperature, dry.
static double downstreamVolumeFlow(const FlowmirState* fms, const AirLink* l)
{
    // With dP ≥ 0 the flow is taken to run from N to M, so M is downstream.
    const AirNode* down = l->dP >= 0.0 ? l->nodeM : l->nodeN;
    // Mass flow divided by dry density, e.g. 1.2 kg/s at 1.2 kg/m3 gives 1 m3/s.
    return l->Flow[0] / moistDensity(fms, down->T, 0.0);
}

// Shared by the terminal and leak getters over 1-based lists: 1 means a null output, 2 means no
// list, 3 means an index out of range.
static int linkFlow(const FlowmirState* fms, AirLink* const* list, int n, int i, double* F)
{
    if (!F) return 1;
    if (!list) return 2;
    if (i < 1 || i > n) return 3;
    const AirLink* l = list[i];
    *F = fms->useVolumeFlows ? downstreamVolumeFlow(fms, l) : l->Flow[0];
    return 0;
}

extern "C" int fmiGetTermFlow(FlowmirState* fms, int term, double* F)
{
    if (!fms) return FMI_NO_STATE;
    const FlowmirState::CosimLists& c = fms->cosimLists;
    return linkFlow(fms, c.terms, c.nterm, term, F);
}

extern "C" int fmiGetLeakFlow(FlowmirState* fms, int leak, double* F)
{
    if (!fms) return FMI_NO_STATE;
    const FlowmirState::CosimLists& c = fms->cosimLists;
    return linkFlow(fms, c.leaks, c.nleak, leak, F);
}

extern "C" int fmiGetOutputControlValue(FlowmirState* fms, int index, float* value)
{
    if (!fms) return FMI_NO_STATE;
    if (!value) return 1;
    const FlowmirState::CosimLists& c = fms->cosimLists;
    if (c.nonode <= 0 || !c.onodes) return 2;
    if (index < 1 || index > c.nonode) return 3;
    *value = c.onodes[index]->out;
    return 0;
}

// The mass carried out to the ambient in this step, filters applied.
extern "C" int fmiGetEnvelopeExfil(FlowmirState* fms, int env, int ctm, double* mass)
{
    if (!fms) return FMI_NO_STATE;
    if (!mass) return 1;
    const FlowmirState::CosimLists& c = fms->cosimLists;
    if (!c.env || env < 1 || env > c.nenv || !c.env[env]) return 2;
    if (ctm < 0 || ctm >= fms->nctm) return 3;
    const AirLink* l = c.env[env];
    // Gives one factor per species, which scales that species' carried mass below.
    const float* f = filter_get_eff(fms, l);
    double dt = fms->time_step, m = 0.0;
    // Sums both flow slots of the link, each over the full time step.
    for (int d = 0; d < 2; d++) {
        double F = l->Flow[d];
        if (F > 0.0 && l->nodeN != fms->ambt && l->nodeN->Mf) m += f[ctm] * F * l->nodeN->Mf[ctm] * dt;
        // Flow from M out to an ambient N is negative, so it is subtracted to add mass, e.g. F =
        // -0.5 kg/s, Mf = 0.001, f = 1, dt = 60 s gives +0.03 kg.
        if (F < 0.0 && l->nodeN == fms->ambt && l->nodeM->Mf) m -= f[ctm] * F * l->nodeM->Mf[ctm] * dt;
    }
    *mass = m;
    return 0;
}

extern "C" int fmiGetPathFlows(FlowmirState* fms, int path, double* F0, double* F1)
{
    if (!fms) return FMI_NO_STATE;
    if (!F0 || !F1) return 1;
    if (!fms->cosimLists.paths) return 2;
    AirLink* l = cosim_path(fms, path);
    if (!l) return 3;
    *F0 = l->Flow[0];
    *F1 = l->Flow[1];
    // Mass flows are returned unless the host asked for volume flows.
    if (!fms->useVolumeFlows) return 0;
    bool forward = l->dP >= 0.0;
    if (l->flags & LF_SYSTEM) {
        *F0 = downstreamVolumeFlow(fms, l);
        return 0;
    }
    const AirNode* up = forward ? l->nodeN : l->nodeM;
    double T, W;
    // Inflow from outdoors takes the ambient's state; otherwise the density comes from the mean
    // temperature and humidity of the two ends.
    if (up == fms->ambt) {
        T = up->T;
        W = humidityRatio(fms, up);
    } else {
        T = 0.5 * (l->nodeN->T + l->nodeM->T);
        W = 0.5 * (humidityRatio(fms, l->nodeN) + humidityRatio(fms, l->nodeM));
    }
    double rho = moistDensity(fms, T, W);
    *F0 /= rho;
    *F1 /= rho;
    return 0;
}
