// Binding flow models to elements: the kinds table's model, or for code 43 the link's choice.
#include "airflow/afe_models.h"
#include "support/error.h"

AfeModel afe_model_for(int code)
{
    return afe_kind(code).model;
}

AfeModel afe_model_for_link(const AirLink* link)
{
    if (!link->elem) return nullptr;
    if (!afe_is(link->elem, AFK_BY_LINK)) return afe_model_for(link->elem->type);
    // The system's outdoor-air, recirculation and exhaust paths share one element.
    if (link->flags & LF_AHR) return afe_ahr;
    if (link->flags & LF_AHO) return afe_aho;
    if (link->flags & LF_AHX) return afe_ahx;
    return nullptr;
}

void afe_bind_models(AirflowState* fms)
{
    for (int i = 1; i <= fms->nafe; i++)
        if (fms->AfeLst[i]) fms->AfeLst[i]->model = afe_model_for(fms->AfeLst[i]->type);
    for (int i = 1; i <= fms->ndfe; i++)
        if (fms->DfeLst[i]) fms->DfeLst[i]->model = afe_model_for(fms->DfeLst[i]->type);

    for (AirLink* l = fms->linkList; l; l = l->next) {
        if (!l->elem) continue;
        AfeModel m = afe_model_for_link(l);
        if (m)
            l->elem->model = m;
        else if (!l->elem->model)
            errorf(fms, FATAL, __FILE__, __LINE__,
                   "Airflow element %s (type %d) of link %d has no flow model", l->elem->name, l->elem->type,
                   l->nr);
    }
}
