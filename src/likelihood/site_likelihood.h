// Site likelihoods of the evaluated tree: the log-likelihood of every site pattern.
#pragma once

#include "util/arrays.h"

namespace zandel {

// Fills aslkl[s] (Numptrn entries) with ln L_s of every pattern from the per-category table cdl
// of the last evaluation on this thread (a tree's condlkl, with its scale in condlklscale): the
// mixture over the rate categories with the invariable part of constant patterns, not multiplied
// by the pattern weight.
void allsitelkl(const dmatrix& cdl, double* aslkl);

}  // namespace zandel
