// The linear first estimate of each element family: the law F = C (dP + wind + stack) + X that
// the first airflow solution takes for a link, from the element's data at the mean density of
// its two nodes. The kinds table names each kind's estimate.
#include <cmath>

#include "airflow/afe_models.h"

// Mean rho/mu and density of the link's two nodes.
static double meanRhomu(const AirLink* link)
{
    return 0.5 * ((double)link->nodeN->rhomu + link->nodeM->rhomu);
}

static double meanRho(const AirLink* link)
{
    return 0.5 * (link->nodeN->rho + link->nodeM->rho);
}

// The duct records begin with their family record.
void afe_lin_plr(AirflowState*, AirLink* link, double* C, double*)
{
    *C = meanRhomu(link) * static_cast<const AfePlr*>(link->elem->data)->lam * afe_ctrl(link) * link->mult;
}

void afe_lin_bid(AirflowState*, AirLink* link, double* C, double*)
{
    *C = meanRhomu(link) * static_cast<const AfeBid*>(link->elem->data)->lam * afe_ctrl(link) * link->mult;
}

void afe_lin_dor(AirflowState*, AirLink* link, double* C, double*)
{
    *C = meanRhomu(link) * static_cast<const AfeDor*>(link->elem->data)->lam * afe_ctrl(link) * link->mult;
}

void afe_lin_pl2(AirflowState*, AirLink* link, double* C, double*)
{
    *C = 2.0 * meanRhomu(link) * static_cast<const AfePl2*>(link->elem->data)->lam * afe_ctrl(link) *
         link->mult;
}

void afe_lin_jwa(AirflowState*, AirLink* link, double* C, double*)
{
    const AfeJwa* d = static_cast<const AfeJwa*>(link->elem->data);
    if (d->pref != 0.0f) *C = meanRho(link) * d->vmax / d->pref;
}

void afe_lin_qfr(AirflowState*, AirLink* link, double* C, double*)
{
    const AfeQfr* d = static_cast<const AfeQfr*>(link->elem->data);
    // Without a linear term the law has no slope at 0: take the secant through 1 Pa.
    if (d->a != 0.0f)
        *C = 1.0 / d->a;
    else if (d->b > 0.0f)
        *C = 1.0 / sqrt((double)d->b);
}

void afe_lin_cmf(AirflowState*, AirLink* link, double*, double* X)
{
    *X = (double)(afe_ctrl(link) * static_cast<const AfeCnf*>(link->elem->data)->flowRate) * link->mult;
}

void afe_lin_cvf(AirflowState*, AirLink* link, double*, double* X)
{
    *X = meanRho(link) * static_cast<const AfeCnf*>(link->elem->data)->flowRate * afe_ctrl(link) * link->mult;
}

// A running fan starts from its curve at half the pressure given for the purpose; a stopped one
// from its leak.
void afe_lin_fan(AirflowState* fms, AirLink* link, double* C, double* X)
{
    const AfeFan* d = static_cast<const AfeFan*>(link->elem->data);
    link->lastX = 0.5f * d->fdf;
    if (afe_ctrl(link) > d->off) {
        link->dP = 0.5 * d->sop;
        afe_fan(fms, link);
        *X = link->Flow[0];
    } else {
        *C = meanRhomu(link) * d->lam * link->mult;
    }
}

void afe_lin_fsp(AirflowState*, AirLink* link, double* C, double*)
{
    *C = afe_csf_slope0(link->elem);
}

void afe_lin_qsp(AirflowState*, AirLink* link, double* C, double*)
{
    *C = 1.2 * afe_csf_slope0(link->elem);
}

// A curve of pressure against flow, inverted at 0; k turns a volume flow into mass.
static void inverseSpline(const Afe* e, double k, double* C)
{
    double s = afe_csf_slope0(e);
    if (s != 0.0) {
        *C = k / s;
    } else {
        // A flat curve at 0: take the secant from the origin to its last point.
        const AfeCsf* csf = afe_csf(e);
        if (csf && csf->npts > 0) {
            const CsfPoint& pt = csf->pts[csf->npts - 1];
            if (pt.y != 0.0) *C = k * pt.x / pt.y;
        }
    }
}

void afe_lin_psf(AirflowState*, AirLink* link, double* C, double*)
{
    inverseSpline(link->elem, 1.0, C);
}

void afe_lin_psq(AirflowState*, AirLink* link, double* C, double*)
{
    inverseSpline(link->elem, 1.2, C);
}

void afe_lin_dwc(AirflowState*, AirLink* link, double* C, double*)
{
    if (link->dd) *C = meanRhomu(link) * link->dd->Clin;
}

void afe_lin_trm(AirflowState*, AirLink* link, double* C, double*)
{
    *C = meanRhomu(link) * static_cast<const AfeTrm*>(link->elem->data)->lam;
}

void afe_lin_ahs(AirflowState*, AirLink* link, double*, double* X)
{
    *X = (double)afe_ctrl(link) * link->designFlow;
}

void afe_lin_none(AirflowState*, AirLink*, double*, double*) {}
