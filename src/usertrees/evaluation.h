// Evaluation of given trees: maximum-likelihood branch lengths of each user tree and of the
// consensus tree, the evaluated trees in the tree file, the per-tree results kept for the report
// and the tree tests, and the bipartitions of a tree.
#pragma once

#include <cstdio>

#include "likelihood/tree.h"
#include "util/arrays.h"

namespace zandel {

inline dvector ulkl;       // log-likelihood of each user tree without clock (only with >= 2 user trees)
inline dvector ulklc;      // the same with clock
inline dmatrix allsites;   // pattern log-likelihoods without clock: one row per user tree (one row with
                           // a single tree or none) by Numptrn
inline dmatrix allsitesc;  // the same with clock
inline int consensusevaluated = 0;  // 1 when Ctree is a consensus tree evaluated by evaluatetree (pmode 0)
inline int rootsearch = 0; // how the clock root branch was found: 0 given, 1 automatic search, 2 outgroup's branch
inline cmatrix biparts;    // bipartitions of one tree, at least Maxspc-3 rows by Maxspc: one row per
                           // internal branch, '.' for the sequences away from the outgroup, '*' else

// Log-likelihood of Ctree without clock (clockmode becomes 0): with usebranch the lengths read
// from the tree, evaluated once; otherwise least-squares starting lengths from Distanmat, then
// all lengths optimised. Stored in Ctree->lklhd and returned.
double usertree_lklhd(int usebranch);

// The same without optimisation: the user lengths or the least-squares lengths, evaluated once.
double usertree_alklhd(int usebranch, int parallel);

// Reads the next tree from intreefp, evaluates it and appends it to the tree file outtreefp as
// "[ lh=%.6f ]" and the unrooted tree. pmode 0: the consensus tree (always optimised, site
// log-likelihoods into row 0 of allsites); pmode 1: user tree utreenum (from 0) of maxutree,
// with ulkl and row utreenum of allsites filled when maxutree >= 2, else row 0. The caller has
// allocated allsites (maxutree rows, or 1, by Numptrn) and, with maxutree >= 2, ulkl. oldlocroot
// keeps the root branch of the settings across user trees for the clock fit. With compclock the
// tree is also fitted under the molecular clock (evaluateclock) and its rooted clock tree follows
// the unrooted one in the tree file, after "[ lh=%.6f ]" with the clock log-likelihood.
void evaluatetree(FILE* intreefp, FILE* outtreefp, int pmode, int utreenum, int maxutree, int& oldlocroot);

// The bipartitions of Ctree into bip (at least Numibrnch rows of Maxspc characters): one row per
// internal branch, '.' for the sequences on the side away from the outgroup and '*' for the
// others; numsp receives the number of rows.
void tree2bipart(cmatrix& bip, int& numsp);

// Collects the leaves beyond node np (entered at the given depth) into leafset, appending after
// its first setsize entries, and writes one row of bip for every inner vertex met at depth 2 or
// more.
void subtree2bipart(int depth, cmatrix& bip, int& numsp, ivector& leafset, int& setsize, const Node* np);

}  // namespace zandel
