// The normalised rate matrix Q, its eigen decomposition and the transition probabilities P(t).
// Q is scaled to one PAM: 0.01 expected substitutions per unit of branch length.
#pragma once

#include <cstdio>

#include "util/arrays.h"

namespace zandel {

inline dvector Eval;  // tpmradix eigenvalues of Q
inline dmatrix Evec;  // tpmradix x tpmradix eigenvectors of Q as columns: Evec[i][k] = component i of vector k
inline dmatrix Ievc;  // tpmradix x tpmradix inverse of Evec

inline thread_local dmatrix iexp;     // tpmradix x tpmradix work matrix of tprobmtrx
inline thread_local dcube ltprobr;    // numcats x tpmradix x tpmradix: P(t) of each rate category

// Sizes Eval, Evec and Ievc (shared) and this thread's iexp for the current tpmradix.
void alloceigensystem();

// Sizes this thread's ltprobr (numcats planes) and iexp for the current tpmradix.
void allocltprobr();

// Rebuilds Eval, Evec and Ievc from the current model settings and Freqtpm.
void tranprobmat();

// Writes P(t), the tpmradix x tpmradix transition probabilities for branch length t (row-major,
// P[i * tpmradix + j] = probability of state j after t given state i). Allocates nothing once
// this thread's iexp has the size of the current model.
void tprobmtrx(double t, double* P);

// Builds R (rtfdata), turns it into Q and decomposes Q into eval and evec (symmetrised with the
// square roots of the frequencies when all are positive); halts with ERROR B when the solver
// does not converge, warns when the eigenvalue equation is not satisfied.
void eigensystem(dvector& eval, dmatrix& evec);

// Turns R (in a) into Q = R diag(Freqtpm), rows summing to 0, normalised to a mean rate of 0.01.
void onepamratematrix(dmatrix& a);

// Prints matrix a row by row with the state names, multiplying each row i by Freqtpm[i] when
// do_multpi is set, with the off-diagonal row sums and their total.
void printratematrix(FILE* fp, const dmatrix& a, int do_multpi);

// imtrx = inverse of the size x size matrix inmat (LU decomposition with scaled partial
// pivoting). A zero row halts with ERROR C.
void luinverse(const dmatrix& inmat, dmatrix& imtrx, int size);

// Warns when evec x ivec differs from the identity by more than 1e-5 anywhere.
void checkevector(const dmatrix& evec, const dmatrix& ivec, int nn);

}  // namespace zandel
