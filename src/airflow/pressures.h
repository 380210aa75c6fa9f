// Air properties of the nodes, stack and wind pressures, gage pressures.
#ifndef FLOWMIR_AIRFLOW_PRESSURES_H
#define FLOWMIR_AIRFLOW_PRESSURES_H

#include "airflow/airflow_state.h"

struct Wpf;

// Densities, viscosities, then every link's stack term and pressure difference.
extern "C" void calc_sP(AirflowState* fms);
// Ambient density and the wind pressure of every wind-exposed link.
extern "C" void calc_wP(AirflowState* fms);
// Ambient values at the levels and every node's gage pressure.
extern "C" void findPgage(AirflowState* fms);
// 1 when every node's density agrees with its pressure and temperature.
extern "C" int airNodeDensitiesHaveConverged(AirflowState* fms);
// Air masses of the nodes with a volume, from their pressures, temperatures and gas constants.
void findAirNodeConcBases(AirflowState* fms);
// Moist-air density, kg/m3, for Pb in Pa, Tdb in degrees C and humidity ratio W.
extern "C" float PsyRhoAirFnPbTdbW(double Pb, double Tdb, double W);
// Pressure coefficient of a profile at the wind angle theta (degrees, 0..360).
double wpf_cp(AirflowState* fms, const Wpf* wpf, float theta);

#endif
