// What kind of run this is, from the run control's codes: the airflow simulation type (afsim),
// the contaminant simulation type (mfsim), the transport solver (mfsolver) and its methods, and
// how the run starts. Code asks these questions by name rather than comparing the codes.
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
// cvmethod: 0 backward differentiation (BDF), any other Adams-Moulton.
inline bool usesAdamsMoulton(const ProjectState* fms) { return fms->cvmethod != 0; }
// A transport matrix method: 0 skyline, 1 biconjugate gradient, 2 successive over-relaxation.
inline bool usesBiconjugateGradient(const ProjectState::MfSettings& s) { return s.method == 1; }

// afInit: 0 the pressures as they stand start the Newton iteration, any other a linear estimate.
inline bool startsAirflowLinear(const ProjectState* fms) { return fms->afInit != 0; }
// restartFlag: 0 from the steady initialisation, any other from the restart file's snapshot.
inline bool startsFromRestart(const ProjectState* fms) { return fms->restartFlag != 0; }

#endif
