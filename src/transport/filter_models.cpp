// The filter models: each sets a filter record's efficiencies and penetrations for the step.
// Efficiencies stay within [0, 1] whatever the curve or formula gives, so that a filter never
// adds mass to the flow nor removes more than it carries.
#include <cmath>

#include "airflow/spline.h"
#include "network/airnet.h"
#include "support/log.h"
#include "support/timeconv.h"
#include "transport/filter.h"
#include "transport/species.h"

static float clampUnit(double v)
{
    // NaN and non-positive values give 0, since the negated test is true for both; 1.3 becomes 1
    // and -0.2 becomes 0.
    if (!(v > 0.0)) return 0.0f;
    return v > 1.0 ? 1.0f : (float)v;
}

static void setEff(FilterData* fd, int j, double eff)
{
    float e = clampUnit(eff);
    fd->eff[j] = e;
    fd->penf[j] = 1.0f - e;
}

// Constant efficiencies change only when a new set is given.
static void constantEff(TransportState* fms, FilterData* fd)
{
    // Clearing the flag makes later calls do nothing until a new set raises it again.
    if (!fd->changed) return;
    const FltCef* c = static_cast<const FltCef*>(fd->element->data);
    for (int j = 0; j < fms->nctm; j++)
        setEff(fd, j, c->eff[j]);
    fd->changed = 0;
}

void flt_cef(TransportState* fms, FilterData* fd, const AirLink*)
{
    constantEff(fms, fd);
}

void flt_pf0(TransportState* fms, FilterData* fd, const AirLink*)
{
    constantEff(fms, fd);
}

static void breakthrough(TransportState* fms, FilterData* fd, int j)
{
    // A nonzero bkday stops flt_gf0 from reporting the same species twice.
    fd->bkday[j] = fms->dayofy;
    fd->bktime[j] = fms->stepEndTime;
    char date[16], time[16];
    // A failed conversion leaves an empty field in the log line rather than unset text.
    if (!datestr(fms, fms->dayofy, date)) date[0] = '\0';
    if (!timestr(fms, fms->stepEndTime, time)) time[0] = '\0';
    LOG(fms, " Breakthrough in %s of %s on %s at %s\n", fd->element->name, fms->ctm[j].name, date, time);
}

void flt_gf0(TransportState* fms, FilterData* fd, const AirLink*)
{
    FilterElement* el = fd->element;
    const FltGf0* g = static_cast<const FltGf0*>(el->data);
    for (int j = 0; j < fms->nctm; j++) {
        Gf0Fit* fit = g->fit[j];
        // Species without a fit keep whatever eff and penf they already held.
        if (!fit) continue;
        double dydx;
        // The cursor lives in the fit, so the interpolation search carries on from the previous
        // call.
        setEff(fd, j, CSFintrp(fd->relLoad, fit->n, fit->pts, &fit->cursor, &dydx, nullptr));
        // Reported once, only when tracking is on and the efficiency has fallen to bkeff or below.
        if (el->trackBreakthrough && fd->bkday[j] == 0 && g->bkeff[j] >= fd->eff[j]) breakthrough(fms, fd, j);
    }
}

// Dose of the lamp for the path's forward flow: 1 without one.
static double uvDose(TransportState* fms, const FltUv1* u, const AirLink* path)
{
    double F = path->Flow[0];
    // With no forward flow or no from-node the dose is 1.
    if (!(F > 0.0) || !path->nodeN) return 1.0;
    const AirNode* from = path->nodeN;
    double rho = from->rho;
    double t = from->T - 273.15;
    double x = F / (u->Qrel * rho);
    // A percentage polynomial in temperature in degrees Celsius and relative flow x, scaled to a
    // fraction and clamped.
    double r = (u->c0 + u->c1 * t + u->c2 * x + u->c3 * t * t + u->c4 * x * x) / 100.0;
    r = clampUnit(r);
    double o = 1.0;
    if (u->agingOn > 0) {
        int s = secondsSince(fms->date0, fms->time0, fms->dayofy, fms->stepEndTime);
        if (s > 0) {
            // The aging factor is a percentage that depends on the log of hours since the start of
            // the run.
            o = (u->a0 + u->a1 * std::log(s / 3600.0)) / 100.0;
            if (o < 0.0) o = 0.1;
            if (o > 1.0) o = 1.0;
        }
    }
    // With r = o = 1 and F = rho × flowRated / 1.2041, the dose is D0.
    return u->D0 * r * o * rho * u->flowRated / (1.2041 * F);
}

void flt_uv1(TransportState* fms, FilterData* fd, const AirLink* path)
{
    const FltUv1* u = static_cast<const FltUv1*>(fd->element->data);
    double D = uvDose(fms, u, path);
    // Since D0 = -ln(survRated) / kRated, a species with kUV = kRated at dose D0 gets efficiency 1
    // - survRated.
    for (int j = 0; j < fms->nctm; j++)
        setEff(fd, j, 1.0 - std::exp(-fms->ctm[j].kUV * D));
}

// The stages in flow order; the filter passes the product of their penetrations.
void flt_spf(TransportState* fms, FilterData* fd, const AirLink* path)
{
    // Penetrations start at 1 and are multiplied stage by stage; stages 0.5 and 0.8 give 0.4, so
    // efficiency 0.6. A stage without an element or model leaves them unchanged.
    for (int j = 0; j < fms->nctm; j++)
        fd->penf[j] = 1.0f;
    for (FilterData* sub = fd->nextSub; sub; sub = sub->nextSub) {
        if (!sub->element || !sub->element->model) continue;
        sub->element->model(fms, sub, path);
        for (int j = 0; j < fms->nctm; j++)
            fd->penf[j] *= sub->penf[j];
    }
    for (int j = 0; j < fms->nctm; j++)
        fd->eff[j] = 1.0f - fd->penf[j];
}

static FilterData* topOf(const AirLink* path)
{
    // A path without a filter, or a filter without a top record, yields null.
    const Filter* f = path ? static_cast<const Filter*>(path->filter) : nullptr;
    return f ? f->top : nullptr;
}

const float* filter_sim(TransportState* fms, const AirLink* path)
{
    FilterData* top = topOf(path);
    // Unfiltered paths share the all-ones array, so callers read it and never write it.
    if (!top) return fms->penf1;
    // The top model runs on every call, so each call evaluates the step again.
    if (top->element && top->element->model) top->element->model(fms, top, path);
    return top->penf;
}

const float* filter_get_eff(TransportState* fms, const AirLink* path)
{
    // Returns the penetrations of the last evaluation without running the model.
    FilterData* top = topOf(path);
    return top ? top->penf : fms->penf1;
}
