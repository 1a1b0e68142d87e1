// Substitution models: the relative rate matrix R of every model, the F84 constraint, doublet
// symmetrisation, the expected transition/transversion ratios and the automatic model choice.
#pragma once

#include "util/arrays.h"

namespace zandel {

inline double tstvratio = 0.0;  // expected transition/transversion ratio of the current model
inline double yrtsratio = 0.0;  // expected pyrimidine-/purine-transition ratio of the current model

// Fills the upper triangle of R (q, tpmradix x tpmradix, allocated by the caller) for the current
// model settings, mirrors it with a zero diagonal, and writes the model's own frequencies to f.
// Under HKY and TN the six rates used are copied into the GTR rate variables.
void rtfdata(dmatrix& q, double* f);

// Converts the F84 ratio tstvf84 into TSparam and YRparam (and stops their estimation), or
// reports why that is impossible and clears tstvf84, leaving the parameters unchanged.
void makeF84model();

// Averages the frequencies and the per-sequence counts of each doublet and its reverse
// (only for SH doublets with symmetrisation selected).
void symdoublets();

// Sets tstvratio and yrtsratio from TSparam, YRparam and Freqtpm (nucleotides or doublets).
void computeexpectations();

// Sets the default model of the data type and, for amino acids, the model whose equilibrium
// frequencies lie closest to Freqtpm; prints the kind of data found.
void guessmodel();

// The empirical amino-acid models; each has its flag in model/options.h.
enum class aminoacidmodel { dayhoff, jtt, mtrev24, cprev45, blosum62, vt, wag };

// Selects amino-acid model m: sets its flag to 1 and the flags of the other models to 0.
void selectaminoacidmodel(aminoacidmodel m);

// The amino-acid model chosen from squared frequency distances given in the order Dayhoff, JTT,
// mtREV24, VT, WAG: the index (0..4) of the smallest, a tie going to the later model.
int closestaamodel(const double distance[5]);

}  // namespace zandel
