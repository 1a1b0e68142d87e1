// Pairwise distances of the sequences: the quick corrected p-distances the engine starts from and
// their refinement to maximum-likelihood distances under the current model.
#pragma once

#include <utility>
#include <vector>

#include "util/arrays.h"

namespace zandel {

inline dmatrix Distanmat;  // Maxspc x Maxspc pairwise distances, expected substitutions per 100 sites

// The two pattern rows (of Seqpat) of the pair under comparison; a code equal to tpmradix is a gap
// or unknown character. They stay set to the last pair compared.
inline thread_local const char* seqchi = nullptr;
inline thread_local const char* seqchj = nullptr;

// Fills Distanmat with the quick distances: the p-distance over all Maxsite sites, corrected for
// tpmradix states (plain 100 p for doublets and beyond saturation), within [0.001, 900]; pairs
// without any observed difference get 0.
void initdistan();

// Replaces every entry of Distanmat by its ML distance, each started from its current value.
void computedistan();

// The ML distances of the pairs (i, j), each started from Distanmat[i][j], into result (sized by
// the caller), on the threads.
void computepairdistances(const std::vector<std::pair<int, int>>& pairs, std::vector<double>& result);

// What computedistan calls: computepairdistances, or the function of zandel-mpi that spreads the
// pairs over its processes.
using pairdistancesfunction = void (*)(const std::vector<std::pair<int, int>>& pairs, std::vector<double>& result);
inline pairdistancesfunction pairdistances = computepairdistances;

// The ML distance of sequences i and j within [0.001, 900], started at init; 0 when i = j or
// init = 0 (pairs without any difference are never optimised).
double mldistance(int i, int j, double init);

// Makes sequences i and j the pair under comparison: sets seqchi and seqchj and sums the pattern
// weights of the pair by state pair, once, for the evaluations of pairlkl that follow.
void setpair(int i, int j);

// The negative log-likelihood of the pair set by setpair (or mldistance) at distance arc, per 100
// sites; sites with a gap or unknown character in either sequence enter with the frequency of the
// known state. The objective that mldistance minimises. Allocates nothing.
double pairlkl(double arc);

}  // namespace zandel
