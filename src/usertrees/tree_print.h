// Printing of the tree under work Ctree: the text drawing of its unrooted topology, the table of
// branch lengths, the unrooted Newick tree and the rooted Newick tree of the molecular clock.
// All lengths are held per 100 sites and printed per site.
#pragma once

#include <cstdio>

#include "likelihood/tree.h"
#include "util/arrays.h"

namespace zandel {

inline double Proportion = 1.0;  // horizontal scale of the drawing: columns per length unit
inline int numtc = 0;            // running column count of the rooted Newick writer

// Draws the unrooted topology of Ctree with branches to scale (lengthc when clocklengths is 1,
// else length). The scale is recomputed from Distanvec first.
void prtopology(FILE* outfp, int clocklengths);

// The scale of the drawing from the largest of the first numspc*(numspc-1)/2 entries of
// distanvec: 80/(3*largest), at most 1 (1 also when there are none or all are zero).
void getproportion(double& proportion, const dvector& distanvec, int numspc);

// Draws the subtree below node up at the given depth; m is this branch's place among its maxm
// siblings (from 1); umbrella and column are the shared arrays of the drawing (Numspc entries).
void prbranch(const Node* up, int depth, int m, int maxm, ivector& umbrella, ivector& column,
              FILE* outfp, int clocklengths);

// The table of branch lengths with standard errors (without clock) or the ratio of non-clock to
// clock length (with clock), then the convergence line and the log-likelihood. Without clock the
// convergence line reports Converg and Numit of the last branch-length optimisation; with clock
// it reports convergc and numitc, the state of the clock fit. usebranch: the lengths were taken
// from the tree file.
void resulttree(FILE* outfp, int usebranch, int clocklengths, int convergc = 0, int numitc = 0);

// Writes Ctree as an unrooted Newick tree with lengths (lengthc when clocklengths is 1) and inner
// labels, lines broken after about 60 columns, ending with ";\n".
void fputphylogeny(FILE* fp, int clocklengths);

// Writes Ctree as a rooted Newick tree with the root on branch e (0 .. Numspc-1 external by
// sequence, then the internal branches) at root height hroot, from the clock lengths and the
// heights of the clock fit; ends with ";\n".
void fputrooted(FILE* fp, int e, double hroot);

// Writes the subtree on the far side of node ip under the clock (helper of fputrooted).
void fputsubstree(FILE* fp, const Node* ip);

// 1 when e is the number of a branch of Ctree (0 <= e < Numspc + Numibrnch), else 0.
int checkedge(int e);

}  // namespace zandel
