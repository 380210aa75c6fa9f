// Starting pressures of a step's airflow solution from the trend of the last steps (see
// af_start.h).
#include "airflow/af_start.h"

#include "network/airnet.h"
#include "support/heap.h"
#include "support/log.h"

void af_start_setup(AirflowState* fms)
{
    static const char* const how[] = {"", "a line through the last two steps' solutions",
                                      "a parabola through the last three steps' solutions"};
    auto& s = fms->afStart;
    s.known = 0;
    // An order of 0, an unknown order or a network without nodes leaves P1 null, so af_start_step
    // then does nothing.
    if (s.order <= 0 || s.order > AF_START_QUADRATIC || fms->nafnd <= 0) return;
    LOG(fms, "  each step's Newton iteration starts from %s\n", how[s.order]);
    s.P1 = alc_vt<double>(fms, 0, fms->nafnd - 1, "af-start-P1");
    s.P2 = alc_vt<double>(fms, 0, fms->nafnd - 1, "af-start-P2");
}

void af_start_free(AirflowState* fms)
{
    auto& s = fms->afStart;
    if (s.P1) fre_vt(fms, s.P1, 0, fms->nafnd - 1);
    if (s.P2) fre_vt(fms, s.P2, 0, fms->nafnd - 1);
    s.known = 0;
}

void af_start_step(AirflowState* fms)
{
    auto& s = fms->afStart;
    if (!s.P1 || !fms->nodeArr) return;
    // known counts the kept solutions (0 to 2), so the first step keeps the last pressures and the
    // second can at most draw a line.
    int order = s.order < s.known ? s.order : s.known;
    for (int i = 0; i < fms->nafnd; i++) {
        AirNode* node = fms->nodeArr[i];
        double P = node->P;
        if (node->flags & NF_VARP) {
            // A parabola through P2, P1 and P: with 9, 10 and 12 it gives 3*(12-10)+9 = 15, while
            // the line gives 2*12-10 = 14.
            if (order == AF_START_QUADRATIC)
                node->P = 3.0 * (P - s.P1[i]) + s.P2[i];
            else if (order == AF_START_LINEAR)
                node->P = 2.0 * P - s.P1[i];
        }
        // P was read before the move, so the history holds converged solutions, never extrapolated
        // starts.
        s.P2[i] = s.P1[i];
        s.P1[i] = P;
    }
    if (s.known < 2) s.known++;
}
