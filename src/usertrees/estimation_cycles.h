// The cycles of the parameter estimation: the substitution parameters and the rate heterogeneity
// parameters in turn, on neighbor-joining trees of the current distances or on the first user
// tree, until they settle. The single-parameter optimisers are in likelihood/parameters.
#pragma once

#include <cstdio>

namespace zandel {

// Makes Ctree the neighbor-joining tree of Distanmat (mlmode 3) and writes it to fp as an
// unrooted Newick tree (lengthc with clockmode 1).
void njtree(FILE* fp, int clockmode);

// Estimation without a user tree: every group that is estimated works on the NJ tree of the
// current distances (the substitution group on sampled quartets with qcalg_optn).
void estimateparametersnotree(int clockmode);

// Estimation on the user tree already loaded in Ctree.
void estimateparameterstree();

}  // namespace zandel
