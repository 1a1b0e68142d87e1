// Log-likelihoods of single quartet topologies, the main workload of quartet puzzling and
// likelihood mapping, and the refresh of the six distances of a quartet.
#pragma once

namespace zandel {

// Exact log-likelihood of the topology ab|cd of sequences a, b, c, d: least-squares branch
// lengths from the current Distanmat, then all five lengths optimised. Makes Ctree the quartet
// tree first when it holds another kind of tree. The result is also stored in Ctree->lklhd.
double quartet_lklhd(int a, int b, int c, int d);

// Approximate log-likelihood of ab|cd: the likelihood at the least-squares branch lengths.
double quartet_alklhd(int a, int b, int c, int d);

// The largest log-likelihood of ab|cd, ac|bd and ad|bc: approximate when approxp_optn is set,
// exact otherwise.
double quartetml(int a, int b, int c, int d);

// Recomputes the ML distances of the six pairs among a, b, c, d, each started from its current
// value in Distanmat.
void distupdate(int a, int b, int c, int d);

}  // namespace zandel
