// Pieces of the mass-fraction solvers shared between their source files.
#ifndef FLOWMIR_TRANSPORT_SASN_IMPL_H
#define FLOWMIR_TRANSPORT_SASN_IMPL_H

#include "transport/sasn.h"

struct TransportState;

// out[i] = b[i] - sum over the given columns k > nvar of A[i,k] x[k], i = 1..nvar.
void sasn_givenToRhs(const SparseSolver* s, const double* A, const double* b, const double* x, double* out);

// Successive over-relaxation: the diagonal check and scale, and the sweeps.
void sasn_sorPrep(TransportState* fms, SparseSolver* s);
int sasn_sorSolve(TransportState* fms, SparseSolver* s, const double* b, double* x);
// Biconjugate gradients on the diagonally scaled rows.
int sasn_bcgSolve(TransportState* fms, SparseSolver* s, const double* b, double* x);

// The sparse LU of the solved block. sasn_kluSetup analyses the pattern and factors a trial
// matrix; it returns null when the library refuses, and gives the multiply-adds of one
// factorisation in *ops.
SasnKlu* sasn_kluSetup(TransportState* fms, int nvar, const int* ija, double* ops);
void sasn_kluFree(TransportState* fms, SasnKlu*& klu);
void sasn_kluFactor(TransportState* fms, SasnKlu* klu, const double* A);
// Solves in place in x[1..nvar].
void sasn_kluSolve(TransportState* fms, SasnKlu* klu, double* x);

#endif
