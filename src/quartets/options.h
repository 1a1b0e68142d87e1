// Options of the quartet analyses (quartet evaluation and likelihood mapping); set by the
// command line and the menu.
#pragma once

#include <cstdint>

#include "util/arrays.h"

namespace zandel {

inline int approxqp_optn = 1;    // 1 approximate quartet likelihoods, 0 exact
inline int show_optn = 0;        // list unresolved quartets
inline int usebestq_optn = 0;    // best quartet only, no Bayesian weights
inline int savequartlh_optn = 0; // write quartet likelihood list
inline int saveqlhbin_optn = 0;  // ... in binary form
inline int readsubset_optn = 0;  // read the taxon subset matrix

// Likelihood mapping
inline int numclust = 1;         // number of clusters, 1 = no clustering
inline int clustA = 0, clustB = 0, clustC = 0, clustD = 0;  // sizes of the cluster lists
inline ivector clusterA, clusterB, clusterC, clusterD;        // members of the four clusters
inline uli lmqts = 0;            // number of random quartets, 0 = all
inline std::uint64_t Numquartets = 0;  // number of quartets to analyse (exact, see compnumqts)

// Recomputes Numquartets from lmqts, the clusters and Maxspc.
void compnumqts();

// The exact number of quartets for the given selection, in 64-bit arithmetic
// (n(n-1)(n-2)(n-3)/24 overflows 32 bits above 257 sequences).
unsigned long long countquartets(int nclusters, unsigned long long a, unsigned long long b,
                                 unsigned long long c, unsigned long long d, unsigned long long n);

}  // namespace zandel
