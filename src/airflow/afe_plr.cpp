// Power-law elements: the correction factors the kernel (afe_models.h) forms, the three forms of
// the simple law and the backdraft dampers with their own coefficients in each direction.
#include <cmath>

#include "airflow/afe_models.h"

double plr_corr_form(const AirNode* U, float expt, int form)
{
    double n = expt;
    double m = form == PLR_SQRHO ? n - 0.5 : form == PLR_MASS ? n - 1.0 : n;
    double k = std::exp((2.0 * n - 1.0) * U->lnRhoMu + m * U->lnRhoRatio);
    auto& slot = U->corr[U->corrNext];
    U->corrNext ^= 1;
    slot.expt = expt;
    slot.form = form;
    slot.k = k;
    return k;
}


int afe_plr(AirflowState* fms, AirLink* link)
{
    return plr_form(fms, link, PLR_SQRHO);
}

int afe_fcn(AirflowState* fms, AirLink* link)
{
    return plr_form(fms, link, PLR_MASS);
}

int afe_qcn(AirflowState* fms, AirLink* link)
{
    return plr_form(fms, link, PLR_VOLUME);
}

// Backdraft damper: corrected at every exponent; at dP = 0 only the laminar slope remains.
static int bidForm(AirflowState* fms, AirLink* link, int form)
{
    const AfeBid* p = static_cast<const AfeBid*>(link->elem->data);
    double dP = link->dP;
    double F, dF;
    if (dP > 0.0) {
        F = plr_kernel(fms, link->nodeN, dP, p->lam, p->turbp, p->exptp, form, 0, &dF);
    } else if (dP < 0.0) {
        F = plr_kernel(fms, link->nodeM, dP, p->lam, p->turbn, p->exptn, form, 0, &dF);
    } else {
        F = 0.0;
        if (form == PLR_MASS)
            dF = p->lam * link->nodeN->rhomu;
        else
            dF = p->lam * 0.5 * (link->nodeN->rhomu + link->nodeM->rhomu);
    }
    double factor = afe_ctrl(link) * link->mult;
    link->Flow[0] = F * factor;
    link->dFdP = dF * factor;
    link->Flow[1] = 0.0;
    return 1;
}

int afe_bdq(AirflowState* fms, AirLink* link)
{
    return bidForm(fms, link, PLR_VOLUME);
}

int afe_bdf(AirflowState* fms, AirLink* link)
{
    return bidForm(fms, link, PLR_MASS);
}
