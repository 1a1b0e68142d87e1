// Site likelihoods of the evaluated tree: the log-likelihood of every site pattern.
#pragma once

#include <cstdio>

#include "util/arrays.h"

namespace zandel {

// Fills aslkl[s] (Numptrn entries) with ln L_s of every pattern from the per-category table cdl
// of the last evaluation on this thread (a tree's condlkl, with its scale in condlklscale): the
// mixture over the rate categories with the invariable part of constant patterns, not multiplied
// by the pattern weight.
void allsitelkl(const dmatrix& cdl, double* aslkl);

}  // namespace zandel

namespace zandel {

// Writes the site-likelihood file of numut trees (and their clock versions with clock). Not built
// yet: until it is, the file is created and stays empty.
void writesitelklmatrixphy(FILE* outf, int numut, int numsite, const dmatrix& allslkl, const dmatrix& allslklc,
                           int clock);

}  // namespace zandel
