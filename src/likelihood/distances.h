// Pairwise distances of the sequences: the quick corrected p-distances the engine starts from and
// their refinement to maximum-likelihood distances under the current model.
#pragma once

#include <utility>
#include <vector>

#include "util/arrays.h"

namespace zandel {

inline dmatrix Distanmat;  // Maxspc x Maxspc pairwise distances, expected substitutions per 100 sites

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

// The pair under comparison seen through its state pairs only: a site pattern enters the pair
// likelihood through the states (a, b) of the two sequences alone, so the pattern weights are
// summed once per pair into a table of the state pairs that occur, and every trial distance then
// costs one term per occurring state pair instead of a pass over all patterns. Of each
// category's transition matrix only the entries P(a, b) of those pairs are needed:
// P(a, b) = sum over k of Evec[a][k] Ievc[k][b] exp(t Eval[k]), the products taken once per pair.
struct PairTable {
    int numstates = 0;     // number of occurring state pairs (a, b), both proper states
    int repeated = 0;      // pairs 0 .. repeated - 1 occur at more than one site, the others at one
    int stride = 0;        // numstates rounded up to whole steps of pairstep
    dvector weight;        // sites showing each state pair
    dvector same;          // 1 for a pair with a = b, else 0
    ivector first, second; // the states a and b of each pair (0 beyond numstates)
    dvector terms;         // Evec[a][k] Ievc[k][b] of pair n = s + i (s a multiple of pairstep, i < pairstep)
                           // at s * tpmradix + k * pairstep + i: one step's pairs lie together; 0 beyond numstates
    dvector expo;          // numcats x tpmradix: exp(t Rates[c] Eval[k]) of one trial distance
    dvector prob, logprob; // stride + pairlanes: the likelihood of each state pair at one trial, and its log
    dvector product, logproduct;  // stride / productsize + pairlanes: products of single-site pairs, their logs
    ivector counts;        // tpmradix x tpmradix: sites of each state pair, 0 again after setpair
    ivector touched;       // the cells a * tpmradix + b of counts that occur, in the order met
    ivector cellsused;     // the same, those of more than one site first
    ivector cellfirst, cellsecond;  // tpmradix x tpmradix: the states a and b of each cell
    dvector ievct;         // tpmradix x tpmradix: Ievc transposed, row b = column b of Ievc
    ivector known;         // tpmradix: sites whose known state (of either sequence) is a, 0 again after setpair
    dvector freq, logfreq; // tpmradix: the Freqtpm that logfreq = ln Freqtpm was taken of
    double constant = 0.0; // log-likelihood terms that do not depend on the distance
};

// The likelihood of one pair of sequences as a function of their distance: the objective that
// mldistance minimises, a callable of the minimisers. One object serves one pair at a time and
// keeps its tables from one pair to the next.
class PairLikelihood {
public:
    // Makes sequences i and j the pair: sets seqchi and seqchj and sums the pattern weights of the
    // pair by state pair, once, for the evaluations that follow.
    void setpair(int i, int j);

    // The negative log-likelihood of the pair at distance arc, per 100 sites; sites with a gap or
    // unknown character in either sequence enter with the frequency of the known state.
    // Allocates nothing.
    double pairlkl(double arc);
    double operator()(double arc) { return pairlkl(arc); }

    // The two pattern rows (of Seqpat) of the pair; a code equal to tpmradix is a gap or unknown
    // character.
    const char* seqchi = nullptr;
    const char* seqchj = nullptr;

private:
    PairTable table;
};

}  // namespace zandel
