// What kind of run this is, from the run control's codes: the airflow simulation type (afsim),
// the contaminant simulation type (mfsim) and the transport solver (mfsolver). Code asks these
// questions by name rather than comparing the codes.
#ifndef FLOWMIR_PROJECT_RUN_MODES_H
#define FLOWMIR_PROJECT_RUN_MODES_H

#include "project/project_state.h"

// afsim: 0 steady airflow, 1 transient airflow, 2 duct balancing, 3 building airflow test,
// 4 building pressurization test.
inline bool isTransientAirflow(const ProjectState* fms) { return fms->afsim == 1; }
inline bool isDuctBalancing(const ProjectState* fms) { return fms->afsim == 2; }
inline bool isBuildingAirflowTest(const ProjectState* fms) { return fms->afsim == 3; }
inline bool isPressurizationTest(const ProjectState* fms) { return fms->afsim == 4; }
// Balancing or a building test: an analysis in place of a simulation of time.
inline bool isSpecialRun(const ProjectState* fms) { return fms->afsim >= 2 && fms->afsim <= 4; }

// mfsim: 0 none, 1 steady, 2 transient, 3 cyclic (one day repeated until it settles).
inline bool simulatesContaminants(const ProjectState* fms) { return fms->mfsim > 0; }
inline bool isSteadyContaminants(const ProjectState* fms) { return fms->mfsim == 1; }
inline bool isTransientContaminants(const ProjectState* fms) { return fms->mfsim == 2 || fms->mfsim == 3; }
inline bool isCyclicRun(const ProjectState* fms) { return fms->mfsim == 3; }
// Transient contaminants over the period, not the repeated day of a cyclic run.
inline bool isTransientNotCyclic(const ProjectState* fms) { return fms->mfsim == 2; }

// mfsolver: 0 implicit ("trapezoidal"), 1 the short-time-step method, 2 and above
// variable-step integration.
inline bool usesImplicitTransport(const ProjectState* fms) { return fms->mfsolver == 0; }
inline bool usesShortTimeSteps(const ProjectState* fms) { return fms->mfsolver == 1; }
inline bool usesVariableSteps(const ProjectState* fms) { return fms->mfsolver >= 2; }

#endif
