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
    // The arrays below have room for every state pair of the model, so that no pair reallocates.
    dvector same;          // 1 for a pair with a = b, else 0
    dvector terms;         // Evec[a][k] Ievc[k][b] of pair n = s + i (s a multiple of pairstep, i < pairstep)
                           // at s * tpmradix + k * pairstep + i: one step's pairs lie together; 0 beyond numstates
    dvector exponent, expo;  // numcats x tpmradix: t Rates[c] Eval[k] of one trial distance, and its exp
    int single = 0;        // pairs 0 .. single - 1 are logged one by one, the others in products
    int groups = 0;        // products of the pairs from single on
    dvector prob;          // the likelihood of each state pair at one trial
    dvector logof, logs;   // what pairlkl takes logarithms of: the pairs logged one by one, then
                           // the products; and the logarithms
    dvector logweight;     // the weight of each logarithm: the sites of a pair, 1 for a product
    // Cells are the (tpmradix + 1)^2 state pairs with the code tpmradix of a gap or unknown
    // character in either place: a site enters its cell without a test for gaps.
    ivector counts;        // cells: sites of each cell, 0 again after setpair
    ivector touched;       // the cells of counts that occur, in the order met
    ivector cellsused;     // the occurring cells of two proper states, those of more than one site first
    ivector cellproper;    // cells: 1 when both states are proper
    ivector cellknown;     // cells: the proper state whose frequency is a factor of the site's
                           // likelihood (the first one when both are proper), tpmradix for none
    dvector cellsame;      // cells: 1 for two equal proper states, else 0
    ivector known;         // tpmradix + 1: sites whose cell has that known state, 0 again after setpair
    dvector cellterms;     // cells x tpmradix: Evec[a][k] Ievc[k][b] of each cell, 0 unless proper
    dvector evec, ievc;    // the Evec and Ievc that cellterms was made of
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
