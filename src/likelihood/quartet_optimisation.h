// The exact quartet likelihood: the five branch lengths of the quartet tree optimised as optlkl
// optimises the lengths of any tree, with its numbers, but over the quartet's merged patterns and
// the pairs of leaf states alone.
//
// On the quartet tree (leaves 0, 1 | 2, 3) a pass of optlkl optimises the external branches of
// leaves 0, 1, 3, 2 and then the internal one. The conditional likelihoods it multiplies at a
// vertex depend on the pair of states of the two leaves beyond the internal branch only, so they
// are computed once per distinct pair; each branch then takes one projection on the
// eigenvectors, and each Brent trial one pass over the patterns without any table of the engine.
// Every sum is taken in the order of the engine's passes, so the lengths and log-likelihoods are
// those of optlkl to the last bit.
#pragma once

#include "likelihood/partials.h"

namespace zandel {

// Optimises the branch lengths of the quartet tree Ctree (its leaves on rows of set.count
// columns, its lengths the start) as optlkl(*Ctree) does, with the same lengths, variances,
// Converg, Numit and log-likelihood returned. Where a conditional likelihood could come near
// the engine's rescaling threshold, or a length reaches the upper bound without convergence (the
// ridge step of optlkl), optlkl itself runs from the start lengths; so it does where set is not
// the set of patterns in use or the engine cuts it into blocks otherwise.
double quartetoptlkl(const Patternset& set);

}  // namespace zandel
