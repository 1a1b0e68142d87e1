// Evaluation of quartets: the three topology log-likelihoods of a quartet, their posterior
// weights and the 4-bit code they reduce to, the evaluation of all quartets into the packed table
// with its statistics, and the table query of the puzzling step.
//
// The topologies of a quartet a < b < c < d are 1 = ab|cd, 2 = ac|bd, 3 = ad|bc, with the code
// bits 1, 2 and 4.
#pragma once

#include <cstddef>
#include <cstdint>
#include <functional>
#include <vector>

#include "util/arrays.h"
#include "util/parallel.h"

namespace zandel {

inline dvector qweight;  // the three log-likelihoods of the quartet under evaluation (topologies 1-3)

// Statistics of the quartet table, kept for the report.
// The counts of the whole table are 64-bit: above 568 taxa there are more than 2^32 quartets.
inline std::uint64_t fullresqs = 0;  // quartets with code 1, 2 or 4 (one topology supported)
inline std::uint64_t partresqs = 0;  // quartets with code 3, 5 or 6 (two topologies supported)
inline std::uint64_t unresqs = 0;    // quartets with code 7 (unresolved)
inline std::uint64_t missingqs = 0;  // quartets with code 0 (no information)
inline std::uint64_t badqs = 0;      // unresolved quartets of the last evaluation (reset at its start)
inline ulivector badtaxon;   // per taxon: unresolved quartets that contain it
inline ulimatrix qinfomatr;  // 9 x Maxspc: row k < 8 quartets with code k per taxon, row 8 all quartets

// Orders the indices of the three values num[0..2] by decreasing value: order[0] the largest,
// order[2] the smallest. Ties are fixed: three equal values give 1, 2, 0; of two equal largest
// values 1 precedes 0, 0 precedes 2 and 1 precedes 2.
void sort3doubles(const double* num, int* order);

// Posterior weights w[0..2] (topology order, equal prior probabilities) of the three
// log-likelihoods loglkl[0..2]; order is their sort3doubles order. The best topology has the
// relative likelihood 1, the others exp(L - L_best), or 0 below a difference of -40.
void quartetweights(const double* loglkl, const int* order, double* w);

// The code of the reference point nearest to the weights: (1,0,0) gives the bit of the best
// topology, (1/2,1/2,0) the bits of the best and the middle one, (1/3,1/3,1/3) the code 7. Equal
// distances prefer the corner, then the edge point. order is the sort3doubles order of w.
unsigned char nearestweightcode(const double* w, const int* order);

// A quartet and its three log-likelihoods, as the parallel evaluation passes them around.
struct QuartetTaxa {
    int t[4];
};
struct QuartetLklhds {
    double l[3];
};

// The three log-likelihoods of a quartet (compute_quartlklhds); touches only this thread's
// engine state, so any thread may run it.
QuartetLklhds quartetlklhdsof(const QuartetTaxa& q, int approx);

// Quartets per block of the parallel evaluation: enough for every thread (of every process of
// zandel-mpi) to have much to do; even, so that blocks of quartet numbers begin at a table byte.
std::size_t quartetblocksize();

// The side task of a block (see parallelforbeside): the taking up of the block before, run on the
// calling thread while the threads compute.
using blockside = std::function<void()>;

// The log-likelihoods of a block of quartets into lklhds (sized by the caller), approximate when
// approx is 1, on the threads, with side on the calling thread meanwhile.
void computequartetlklhds(const std::vector<QuartetTaxa>& quartets, int approx, std::vector<QuartetLklhds>& lklhds,
                          const blockside& side = nothingbeside);

// Evaluates the quartets numbered first ... first+count-1 (first even) on the threads, with side
// on the calling thread meanwhile: their codes (loglkl2weight with usebestq) into quartetinfo,
// whole bytes, so the unused half of the last byte of the table is written 0; and their
// log-likelihoods into lklhds[0 ... count-1] when withlklhds.
void computequartetrange(std::uint64_t first, std::size_t count, int approx, int usebestq, bool withlklhds,
                         std::vector<QuartetLklhds>& lklhds, const blockside& side = nothingbeside);

// What the evaluations call for a block: the two functions above, or those of zandel-mpi that
// spread the block over its processes. newstage marks the first block of an evaluation or a
// mapping: the likelihood model may have changed since the last block. side runs at most once,
// on the calling thread.
using quartetlklhdsfunction = void (*)(const std::vector<QuartetTaxa>& quartets, int approx, bool newstage,
                                       std::vector<QuartetLklhds>& lklhds, const blockside& side);
using quartetrangefunction = void (*)(std::uint64_t first, std::size_t count, int approx, int usebestq, bool withlklhds,
                                      bool newstage, std::vector<QuartetLklhds>& lklhds, const blockside& side);
inline quartetlklhdsfunction quartetlklhdsblock = [](const std::vector<QuartetTaxa>& quartets, int approx, bool,
                                                     std::vector<QuartetLklhds>& lklhds, const blockside& side) {
    computequartetlklhds(quartets, approx, lklhds, side);
};
inline quartetrangefunction quartetrangeblock = [](std::uint64_t first, std::size_t count, int approx, int usebestq,
                                                   bool withlklhds, bool, std::vector<QuartetLklhds>& lklhds,
                                                   const blockside& side) {
    computequartetrange(first, count, approx, usebestq, withlklhds, lklhds, side);
};

// The three log-likelihoods of the quartet: d1 of ab|cd, d2 of ac|bd, d3 of ad|bc, approximate
// when approx is 1, exact otherwise.
void compute_quartlklhds(int a, int b, int c, int d, double& d1, double& d2, double& d3, int approx);

// The 4-bit code of a quartet with the log-likelihoods d1, d2, d3 of its topologies. With
// usebestq only the best topology counts (all best ones when tied), otherwise the nearest
// reference point of the posterior weights decides. The taxa are not used.
unsigned char loglkl2weight(int a, int b, int c, int d, double d1, double d2, double d3, int usebestq);

// Adds the quartet a < b < c < d with the given code to the statistics: qinfomatr rows 8 and
// code of the four taxa, the counter of its class, and badqs and badtaxon when it is unresolved.
// Used by the evaluation and by the recount of a table read from a quartet file.
void countquartet(int a, int b, int c, int d, unsigned char code);

// Evaluates all quartets of the Maxspc taxa in quartet-number order into quartetinfo (which must
// hold them) and the statistics, with approximate likelihoods when approxqp_optn is set and
// Bayesian weights unless usebestq_optn is set. Reports progress and accounts the time per
// quartet.
void computeallquartets();

// For the taxon I being inserted and A, B, C already in the tree: the pair of taxa that the
// supported topology of the quartet {A, B, C, I} separates from I, smaller first. Two or three
// supported topologies are resolved at random; a quartet without information gives -1, -1 when a
// taxon subset matrix is in use and stops the program otherwise (K1), an invalid code stops it
// (K2).
void checkquartet(int A, int B, int C, int I, int& chooseX, int& chooseY);

// The topology (0, 1, 2 for ab|cd, ac|bd, ad|bc) that the code of the quartet s[0] < s[1] < s[2] <
// s[3] stands for, resolving two or three supported topologies with one random draw (the rules of
// checkquartet); -1 for a quartet without information when a taxon subset matrix is in use. Code
// 0 otherwise halts with K1, codes 8-15 with K2.
int resolvequartetcode(unsigned code, const int* s);

// Minimum-evolution tree length of ab|cd from the distance matrix.
double quartet_ME(int a, int b, int c, int d, const dmatrix& distanmat);

// Minimum-evolution lengths of ab|cd, ac|bd and ad|bc.
void compute_quartME(int a, int b, int c, int d, double& d1, double& d2, double& d3, const dmatrix& distanmat);

}  // namespace zandel
