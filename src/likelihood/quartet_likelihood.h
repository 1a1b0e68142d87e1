// Log-likelihoods of single quartet topologies, the main workload of quartet puzzling and
// likelihood mapping, and the refresh of the six distances of a quartet.
//
// A quartet is evaluated over the distinct columns of its four sequences (sites that agree in
// them have the same likelihood and are counted together), so the cost does not grow with the
// other sequences of the alignment. Afterwards Ctree->condlkl holds the values of those merged
// columns, not of the alignment's patterns; the leaves of the quartet tree point at their rows
// of Seqpat again.
#pragma once

namespace zandel {

// Exact log-likelihood of the topology ab|cd of sequences a, b, c, d: least-squares branch
// lengths from the current Distanmat, then all five lengths optimised. Makes Ctree the quartet
// tree first when it holds another kind of tree. The result is also stored in Ctree->lklhd.
double quartet_lklhd(int a, int b, int c, int d);

// Approximate log-likelihood of ab|cd: the likelihood at the least-squares branch lengths.
double quartet_alklhd(int a, int b, int c, int d);

// The log-likelihoods of the three topologies ab|cd, ac|bd, ad|bc into l1, l2, l3, approximate or
// exact, as the three single calls give them; the distinct columns are merged once for all three.
void quartetlklhds(int a, int b, int c, int d, bool approx, double& l1, double& l2, double& l3);

// The largest log-likelihood of ab|cd, ac|bd and ad|bc: approximate when approxp_optn is set,
// exact otherwise. The exact evaluations of one quartet under changing model parameters form a
// series: each topology starts from the lengths its previous evaluation in the series optimised,
// not from least squares, and so needs a fraction of the passes over the tree. Another quartet
// begins a new series.
double quartetml(int a, int b, int c, int d);

// Begins a new series of exact quartetml evaluations, also of the same quartet.
void startquartetseries();

// Recomputes the ML distances of the six pairs among a, b, c, d, each started from its current
// value in Distanmat.
void distupdate(int a, int b, int c, int d);

}  // namespace zandel
