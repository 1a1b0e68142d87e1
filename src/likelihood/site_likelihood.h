// Site likelihoods of an evaluated tree: the log-likelihood of every site pattern, the most
// probable rate category of every site, and the two PHYLIP-like files that list them (site
// log-likelihoods, "-wsl"; site rates, "-wsr").
#pragma once

#include <cstdio>

#include "util/arrays.h"

namespace zandel {

inline int bestratefound = 0;  // 1 once bestrate has been computed for the evaluated tree

// Fills aslkl[s] (Numptrn entries) with ln L_s of every pattern from the per-category table cdl
// of the last evaluation on this thread (a tree's condlkl, with its scale in condlklscale): the
// mixture over the rate categories with the invariable part of constant patterns, not multiplied
// by the pattern weight.
void allsitelkl(const dmatrix& cdl, double* aslkl);

// Fills bestrate from Ctree->condlkl: for every pattern 0 (invariable) or the rate category
// 1 .. numcats contributing most to its likelihood, ties to the higher category; sets
// bestratefound.
void findbestratecombination();

// The best category of every site in alignment order for the report: "%2d" each, 30 to a line in
// groups of 10.
void printbestratecombination(FILE* fp);

// The site-rate file: the rate of every site's best category (0 for invariable), or " 1.0" for
// every site with uniform rates (rhettype = rhetmode 0).
void printbestratecombinationtofile(FILE* fp, int rhettype);

// The site-likelihood file of numut trees (rows of allslkl), followed by their clock versions
// (rows of allslklc) when clock is set; numsite sites in alignment order.
void writesitelklmatrixphy(FILE* outf, int numut, int numsite, const dmatrix& allslkl, const dmatrix& allslklc,
                           int clock);

// One line of that file: the row name, then " %.5f" for every site. A failed write stops the
// program with status 1.
void writesitelklvectorphy(FILE* outf, const char* name, int numsite, const double* aslkl);

}  // namespace zandel
