// Doors: the large opening with two-way flow about a neutral plane, and the door seen as two
// power-law openings one above the other. Neither gives a derivative; their links are
// differentiated numerically.
#include <cmath>

#include "airflow/afe_models.h"

// The flow coefficient of the door for a = g drho (the model's own g, not the run's).
static double doorCoefficient(const AirLink* link, const AfeDor* p, double a)
{
    return std::sqrt(2.0 * std::fabs(a)) * (afe_ctrl(link) * link->mult * 0.666667 * p->wd * p->cd);
}

// The door's flows at one pressure difference, given what does not depend on it: the
// neutral plane's place, the openings above and below it, and their flows as afe_dor forms them.
static int doorFlows(const AirNode* N, const AirNode* M, double dP, double a, double c, double H2, double F[2])
{
    double Z = dP / a;
    double m = pow15(std::fabs(H2 - Z));
    double t = pow15(std::fabs(H2 + Z));
    if (Z < -H2 || Z > H2) {
        double S;
        if (Z < -H2)
            S = a > 0.0 ? -M->sqrho : N->sqrho;
        else
            S = a > 0.0 ? N->sqrho : -M->sqrho;
        F[0] = S * c * std::fabs(m - t);
        F[1] = 0.0;
        return 1;
    }
    if (a > 0.0) {
        F[0] = -M->sqrho * c * m;
        F[1] = N->sqrho * c * t;
    } else {
        F[0] = N->sqrho * c * m;
        F[1] = -M->sqrho * c * t;
    }
    return 2;
}

int afe_dor(AirflowState* fms, AirLink* link)
{
    const AfeDor* p = static_cast<const AfeDor*>(link->elem->data);
    const AirNode* N = link->nodeN;
    const AirNode* M = link->nodeM;
    double dP = link->dP;
    double drho = N->rho - M->rho;

    // With no neutral plane inside the opening worth the name, it is a plain power law.
    if (std::fabs(dP) * 1e-4 >= std::fabs(drho))
        return plr_link(fms, link, p->lam, p->turb, p->expt, PLR_SQRHO, afe_ctrl(link) * link->mult);

    double a = 9.8 * drho;
    return doorFlows(N, M, dP, a, doorCoefficient(link, p, a), 0.5 * p->ht, link->Flow);
}

int afe_dor_numeric(AirflowState*, AirLink* link, double dP, double delta, double slope[2])
{
    const AfeDor* p = static_cast<const AfeDor*>(link->elem->data);
    const AirNode* N = link->nodeN;
    const AirNode* M = link->nodeM;
    double drho = N->rho - M->rho;
    double shiftedDp = dP + delta;
    // Either point a plain power law: its state moves from one evaluation to the next.
    if (std::fabs(shiftedDp) * 1e-4 >= std::fabs(drho) || std::fabs(dP) * 1e-4 >= std::fabs(drho)) return -1;
    double a = 9.8 * drho;
    double c = doorCoefficient(link, p, a);
    double H2 = 0.5 * p->ht;
    double shifted[2], F[2];
    doorFlows(N, M, shiftedDp, a, c, H2, shifted);
    int k = doorFlows(N, M, dP, a, c, H2, F);
    for (int f = 0; f < k; f++) slope[f] = (shifted[f] - F[f]) / delta;
    link->dP = dP;
    link->Flow[0] = F[0];
    link->Flow[1] = F[1];
    return k;
}

int afe_pl2(AirflowState* fms, AirLink* link)
{
    const AfePl2* p = static_cast<const AfePl2*>(link->elem->data);
    float h = fms->gravity * p->dHopen;
    double drho = link->nodeN->rho - link->nodeM->rho;
    double dP1 = link->dP - drho * h; // upper opening
    double dP2 = link->dP + drho * h; // lower opening
    double factor = afe_ctrl(link) * link->mult;
    double dF;
    double F1 = plr_kernel(fms, afe_upstream(link, dP1), dP1, p->lam, p->turb, p->expt, PLR_SQRHO, 1, &dF);
    double F2 = plr_kernel(fms, afe_upstream(link, dP2), dP2, p->lam, p->turb, p->expt, PLR_SQRHO, 1, &dF);
    link->Flow[0] = F1 * factor;
    link->Flow[1] = F2 * factor;
    return 2;
}

float afe_opening_height(const Afe* e)
{
    if (!afe_is(e, AFK_TWO_WAY) || !e->data) return 0.0f;
    if (afe_is(e, AFK_TWO_OPENINGS)) return static_cast<const AfePl2*>(e->data)->spare;
    return static_cast<const AfeDor*>(e->data)->ht;
}

void setNmDrv(AirflowState* fms)
{
    for (AirLink* l = fms->linkList; l; l = l->next)
        if (afe_is(l->elem, AFK_TWO_WAY)) l->flags |= LF_NUMDRV;
}
