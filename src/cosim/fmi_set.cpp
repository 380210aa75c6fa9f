// Boundary conditions a host sets before a step. Negative values are refused, and so are values
// that are not numbers or infinite: a NaN would pass any "below 0" test and then poison the
// whole solution. Zero passes where only negative values are refused. Mass fractions are also
// refused above 1, as the boundary files refuse them: a mass of species cannot exceed the air's.
// Temperatures and the barometric pressure must also be ones a building can see: 21 "K" is a
// Celsius value, and the solver would take it and give absurd flows; the refusal is reported
// through the error function, saying why, as a WARNING (it does not count against the run).
//
// A value the host sets holds from then on: the weather, ambient contaminant and wind-pressure
// files and the project's temperature controls leave it alone (the hostSet bits, the ambient
// mass fractions' host flags and the nodes' NF_HOST_T).
#include <cmath>
#include <cstdio>
#include <cstring>

#include "controls/ctrl.h"
#include "cosim/cosim.h"
#include "flowmir/fmi.h"
#include "network/airnet.h"
#include "support/error.h"
#include "support/log.h"
#include "support/timeconv.h"

static bool nonNegative(double v)
{
    return std::isfinite(v) && v >= 0.0;
}

static bool massFraction(double x)
{
    return nonNegative(x) && x <= 1.0;
}

// The air temperatures and barometric pressures a building can see, K and Pa.
static const double kTlow = 100.0, kThigh = 1000.0;
static const double kPlow = 50000.0, kPhigh = 150000.0;

// A temperature in range, or false after a WARNING saying why it is refused.
static bool plausibleT(FlowmirState* fms, const char* what, double T)
{
    if (std::isfinite(T) && T >= kTlow && T <= kThigh) return true;
    if (std::isnan(T))
        errorf(fms, WARNING, __FILE__, __LINE__, "%s refused: not a number", what);
    else if (T > -100.0 && T < kTlow)
        errorf(fms, WARNING, __FILE__, __LINE__,
               "%s refused: %g K: is this degrees Celsius? temperatures are in kelvin (100 to 1000 K)", what, T);
    else
        errorf(fms, WARNING, __FILE__, __LINE__, "%s refused: %g K is outside 100 to 1000 K", what, T);
    return false;
}

static bool plausibleP(FlowmirState* fms, const char* what, double P)
{
    if (std::isfinite(P) && P >= kPlow && P <= kPhigh) return true;
    if (std::isnan(P))
        errorf(fms, WARNING, __FILE__, __LINE__, "%s refused: not a number", what);
    else if (P >= kPlow / 1000.0 && P <= kPhigh / 1000.0)
        errorf(fms, WARNING, __FILE__, __LINE__,
               "%s refused: %g Pa: is this kilopascals? pressures are in pascals (50000 to 150000 Pa)", what, P);
    else if (P >= kPlow / 100.0 && P <= kPhigh / 100.0)
        errorf(fms, WARNING, __FILE__, __LINE__,
               "%s refused: %g Pa: is this hectopascals (millibars)? pressures are in pascals (50000 to 150000 Pa)",
               what, P);
    else
        errorf(fms, WARNING, __FILE__, __LINE__, "%s refused: %g Pa is outside 50000 to 150000 Pa", what, P);
    return false;
}

static void hostSets(FlowmirState* fms, unsigned bit)
{
    fms->cosimLists.hostSet |= bit;
}

extern "C" int fmiSetAmbtTemperature(FlowmirState* fms, float T)
{
    if (!fms) return FMI_NO_STATE;
    if (!plausibleT(fms, "ambient temperature", T)) return 1;
    fms->Tambt = T;
    if (fms->ambt) fms->ambt->T = T;
    hostSets(fms, FlowmirState::HOST_TAMB);
    if (fms->echo > 0) LOG(fms, "fmiSetAmbtTemperature(%f)\n", (double)T);
    return 0;
}

extern "C" int fmiSetAmbtPressure(FlowmirState* fms, float P)
{
    if (!fms) return FMI_NO_STATE;
    if (!plausibleP(fms, "ambient pressure", P)) return 1;
    fms->Pambt = P;
    hostSets(fms, FlowmirState::HOST_PAMB);
    if (fms->echo > 0) LOG(fms, "fmiSetAmbtPressure(%f)\n", (double)P);
    return 0;
}

extern "C" int fmiSetAmbtWndSpd(FlowmirState* fms, float speed)
{
    if (!fms) return FMI_NO_STATE;
    if (!nonNegative(speed)) return 1;
    fms->Wspd = speed;
    hostSets(fms, FlowmirState::HOST_WSPD);
    if (fms->echo > 0) LOG(fms, "fmiSetAmbtWndSpd(%f)\n", (double)speed);
    return 0;
}

extern "C" int fmiSetAmbtWndDir(FlowmirState* fms, float dir)
{
    if (!fms) return FMI_NO_STATE;
    if (!std::isfinite(dir) || dir < 0.0f || dir > 360.0f) return 1;
    fms->Wdir = dir;
    hostSets(fms, FlowmirState::HOST_WDIR);
    if (fms->echo > 0) LOG(fms, "fmiSetAmbtWndDir(%f)\n", (double)dir);
    return 0;
}

extern "C" int fmiSetAmbtHumRatio(FlowmirState* fms, float W)
{
    if (!fms) return FMI_NO_STATE;
    if (!nonNegative(W)) return 1;
    fms->Wambt = W;
    hostSets(fms, FlowmirState::HOST_WAMB);
    // The ambient node carries humidity as its water-vapour mass fraction.
    if (fms->iH2O >= 0 && fms->iH2O < fms->nctm && fms->ambt && fms->ambt->Mf)
        fms->ambt->Mf[fms->iH2O] = W / (1.0 + W);
    if (fms->echo > 0) LOG(fms, "fmiSetAmbtHumRatio(%f)\n", (double)W);
    return 0;
}

extern "C" int fmiSetZoneTemperature(FlowmirState* fms, int zone, double T)
{
    if (!fms) return FMI_NO_STATE;
    AirNode* n = cosim_zone(fms, zone);
    if (!n) return 1;
    char what[48];
    snprintf(what, sizeof what, "zone %d temperature", zone);
    if (!plausibleT(fms, what, T)) return 2;
    n->T = T;
    n->flags |= NF_HOST_T;
    return 0;
}

extern "C" int fmiSetAmbtMassFraction(FlowmirState* fms, int ctm, double x)
{
    if (!fms) return FMI_NO_STATE;
    LOG(fms, "fmiSetAmbtMassFraction(%d, %f)\n", ctm, x);
    if (ctm < 0 || ctm >= fms->nctm || !fms->ambt || !fms->ambt->Mf) return 1;
    if (!massFraction(x)) return 2;
    fms->ambt->Mf[ctm] = x;
    if (fms->cosimLists.ambtMfHost && ctm < fms->cosimLists.nctm) fms->cosimLists.ambtMfHost[ctm] = 1;
    return 0;
}

extern "C" int fmiSetZoneAddMass(FlowmirState* fms, int zone, int ctm, double mass)
{
    if (!fms) return FMI_NO_STATE;
    LOG(fms, "fmiSetZoneAddMass(%d %d %g)\n", zone, ctm, mass);
    AirNode* n = cosim_zone(fms, zone);
    if (!n) return 1;
    if (!nonNegative(mass)) return 2;
    if (ctm < 0 || ctm >= fms->nctm || !n->Mf) return 3;
    double addMf = n->M > 0.0 ? mass / n->M : 0.0;
    double before = n->Mf[ctm];
    n->Mf[ctm] += addMf;
    if (fms->echo > 1)
        LOG(fms, "Add %g kg of contaminant #%d to zone #%d: mZone %g addMf %g, Mf before %g after %g\n", mass, ctm,
            zone, n->M, addMf, before, n->Mf[ctm]);
    // The implicit solver reloads the node values into its solution before its next step.
    fms->mfConcsChanged = 1;
    return 0;
}

extern "C" int fmiSetZoneHumRatio(FlowmirState* fms, int zone, double W)
{
    if (!fms) return FMI_NO_STATE;
    AirNode* n = cosim_zone(fms, zone);
    if (!n) return 1;
    if (!nonNegative(W)) return 2;
    // A zone carries humidity as its water-vapour mass fraction when that species is simulated;
    // the value is kept in any case for the volume flows.
    if (fms->iH2O >= 0 && fms->iH2O < fms->nctm && n->Mf) {
        n->Mf[fms->iH2O] = W / (1.0 + W);
        fms->mfConcsChanged = 1;
    }
    if (fms->cosimLists.zoneW) fms->cosimLists.zoneW[zone] = W;
    return 0;
}

extern "C" int fmiSetJunctionTemperature(FlowmirState* fms, int jct, double T)
{
    if (!fms) return FMI_NO_STATE;
    const FlowmirState::CosimLists& c = fms->cosimLists;
    if (!c.jcts || jct < 1 || jct > c.njct || !c.jcts[jct]) return 1;
    char what[48];
    snprintf(what, sizeof what, "junction %d temperature", jct);
    if (!plausibleT(fms, what, T)) return 2;
    c.jcts[jct]->T = T;
    c.jcts[jct]->flags |= NF_HOST_T;
    return 0;
}

// The ones a system path is left multiplying with once the host sets its flow.
static float kOneHost = 1.0f;

extern "C" int fmiSetSupplyReturnPathFlow(FlowmirState* fms, int path, float flow)
{
    if (!fms) return FMI_NO_STATE;
    const FlowmirState::CosimLists& c = fms->cosimLists;
    if (path < 1 || path > fms->npath) return 1;
    if (!nonNegative(flow)) return 2;
    if (!c.paths || path > c.npath) return 3;
    AirLink* l = c.paths[path];
    if (!(l->flags & LF_AHS)) return 4;
    l->designFlow = flow;
    l->ctrl = &kOneHost;
    return 0;
}

extern "C" int fmiSetAHSPercentOA(FlowmirState* fms, int ahs, float fraction)
{
    if (!fms) return FMI_NO_STATE;
    FlowmirState::CosimLists& c = fms->cosimLists;
    if (ahs < 1 || ahs > fms->nahs) return 1;
    if (!std::isfinite(fraction) || fraction < 0.0f || fraction > 1.0f) return 2;
    if (!c.oaps || !c.oapValues || ahs > c.noap || !c.oaps[ahs]) return 3;
    c.oapValues[ahs] = fraction;
    c.oaps[ahs]->ctrl = &c.oapValues[ahs];
    return 0;
}

extern "C" int fmiSetInputControlValue(FlowmirState* fms, int index, float value)
{
    if (!fms) return FMI_NO_STATE;
    const FlowmirState::CosimLists& c = fms->cosimLists;
    if (!c.inodes || index < 1 || index > c.ninode) return 1;
    if (!std::isfinite(value)) return 2;
    c.inodes[index]->out = value;
    return 0;
}

// The clock of the trace lines; a time past midnight (a host stepping beyond the run) is not
// one to report as an error.
static const char* clockText(FlowmirState* fms, char* out)
{
    int t = fms->stepEndTime;
    if (t < 0 || t > 86400) {
        snprintf(out, 16, "%d s", t);
        return out;
    }
    timestr(fms, t, out);
    return out;
}

extern "C" int fmiSetEnvelopeWP(FlowmirState* fms, int env, float pressure)
{
    if (!fms) return FMI_NO_STATE;
    if (env < 1 || env > fms->nenv) return 2;
    if (!fms->wPenv || !fms->wSign || !fms->_wPBridge) return 3;
    if (!std::isfinite(pressure)) return 1;
    fms->wPenv[env] = pressure * fms->wSign[env];
    char when[16];
    if (fms->echo > 0) LOG(fms, "setEnvelopeWP(%d, %g), time: %s\n", env, (double)pressure, clockText(fms, when));
    return 0;
}

extern "C" int fmiSetEnvelopeMF(FlowmirState* fms, int env, int ctm, double x)
{
    if (!fms) return FMI_NO_STATE;
    FlowmirState::CosimLists& c = fms->cosimLists;
    if (!massFraction(x)) return 1;
    if (env < 1 || env > c.nenv) return 2;
    if (ctm < 0 || ctm >= fms->nctm) return 3;
    if (!c.envMf || !c.env[env]) return 4;
    c.envMf[env][ctm] = x;
    char when[16];
    if (fms->echo > 0) LOG(fms, "setEnvelopeMF(%d, %d, %g), time: %s\n", env, ctm, x, clockText(fms, when));
    return 0;
}
