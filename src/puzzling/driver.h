// The puzzling steps of a quartet puzzling analysis: each step's insertion order, tree, splits and
// canonical string, added to the split store and the list of distinct trees.
#pragma once

#include <cstdio>
#include <string>

#include "util/arrays.h"

namespace zandel {

// What one puzzling step adds to the run: its tree as internal splits ('*' the outgroup's side,
// '.' the other; Maxspc-3 rows) and as canonical string. A step is computed on its own and its
// result added in step order, so steps could be computed elsewhere.
struct pstepresult {
    ivector permut;   // the insertion order of the step
    cmatrix splits;   // Maxspc-3 x Maxspc
    std::string tree; // canonical tree string
};

// Performs numtrial puzzling steps on the quartets of maxspc taxa in quartetinfo, with the
// insertion order 0 ... maxspc-1 when fixedorder is set, orders that follow the taxon subsets
// with readsubset_optn, and random orders otherwise; pstepfp,
// when not null, receives the chronological list line of every step.
void allpstep(uli numtrial, int maxspc, int fixedorder, FILE* pstepfp);

// One step: its insertion order (drawn unless fixedorder), its tree, splits and string.
void computepstep(int maxspc, int fixedorder, pstepresult& result);

// Adds a computed step to the split store and the list of distinct trees and writes its line of
// the chronological list (step counted from 1) when pstepfp is not null.
void addpstep(pstepresult& result, uli step, FILE* pstepfp);

}  // namespace zandel
