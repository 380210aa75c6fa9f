// Starting pressures of a step's airflow solution. By default a step's Newton iteration starts
// from the pressures the last step converged to. Taken instead from the trend of the last
// steps' solutions (a line through two, a parabola through three), the start is closer to the
// solution when the weather and schedules move smoothly, and fewer iterations are needed; the
// solution itself still has to pass the same convergence test, so results differ from the
// default's only within the run control's tolerances. Off by default: results stay those of
// the default start.
#ifndef FLOWMIR_AIRFLOW_AF_START_H
#define FLOWMIR_AIRFLOW_AF_START_H

#include "airflow/airflow_state.h"

enum { AF_START_PREVIOUS = 0, AF_START_LINEAR = 1, AF_START_QUADRATIC = 2 };

// Keeps the steps' solutions when the run asks for a trend (fms->afStart.order > 0), and says
// so in the log.
void af_start_setup(AirflowState* fms);
void af_start_free(AirflowState* fms);

// Before a new step's first airflow solution: moves every variable-pressure node from the last
// step's solution along the trend (of the order asked for, or the highest the steps kept so far
// allow), and keeps that solution for the next step.
void af_start_step(AirflowState* fms);

#endif
