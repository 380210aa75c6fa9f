// Zone temperatures that follow the air: the mass-weighted mixing temperature of each zone's
// inflows, with a heat exchange UA to a surrounding temperature, set from the last flows.
#ifndef FLOWMIR_AIRFLOW_FOLLOW_H
#define FLOWMIR_AIRFLOW_FOLLOW_H

#include "airflow/airflow_state.h"

// Sets the following zones' temperatures from the links' flows (several zones that feed one
// another together); true when none moved by more than the airflow's relative tolerance, so
// that the densities of the flows just solved stand.
bool followAir_update(AirflowState* fms);

#endif
