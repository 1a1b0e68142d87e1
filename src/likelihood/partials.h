// Partial likelihoods of the tree under work by Felsenstein's pruning on the ring-of-nodes
// records, the tree likelihood at fixed branch lengths, and the optimisation of all branch
// lengths one at a time by Brent's method.
//
// Against underflow on large trees every row of conditional likelihoods (one pattern in one rate
// category, over the states) whose largest entry falls below 2^-256 is multiplied by a power of
// two, and the exponent of the factor is carried in the node's scaleexp record (whole numbers:
// half the memory of doubles, and sums without rounding); products add the records, and every
// log-likelihood adds the scale back (exponent times ln 2). Where nothing is that small no factor is
// ever applied, so those results are exactly those of the unscaled computation.
#pragma once

#include "likelihood/tree.h"
#include "util/arrays.h"

namespace zandel {

// Per-thread state of the branch-length optimisation and of the likelihood evaluations.
inline thread_local int Converg = 0;    // 1 when the last optlkl converged
inline thread_local int Numit = 0;      // after optlkl: completed passes plus 1 (at most 101)
inline thread_local int clockmode = 0;  // branch lengths in use: 0 length, 1 lengthc (molecular clock)
inline thread_local dvector condlklscale;  // Numptrn: ln of the scale of each pattern's column of the last
                                           // condlkl: the likelihood of pattern s in category c is
                                           // condlkl[c][s] * exp(condlklscale[s]); 0 unless it underflowed

// A set of site patterns to evaluate instead of all patterns of the alignment (see usepatterns).
struct Patternset {
    int count = 0;                     // number of patterns, at most Numptrn
    const int* weight = nullptr;       // sites showing each pattern
    const int* constant = nullptr;     // 1 for a pattern whose sites are constant in the whole alignment
    const char* firststate = nullptr;  // the state of each constant pattern
};

// Makes every evaluation of this thread run over the given patterns (the leaf rows eprob of the
// tree must hold as many) instead of all Numptrn patterns of the alignment, until useallpatterns.
// A quartet has far fewer distinct columns than the whole alignment; merging the sites whose
// columns agree in its four sequences gives the same likelihood for much less work. The arrays
// are the caller's and must stay valid while in use.
void usepatterns(const Patternset& set);
void useallpatterns();

// Number of patterns that the evaluations of this thread run over (see usepatterns).
int activepatterncount();

// Number of blocks those patterns are cut into, which the passes of an evaluation share out
// among the threads. The blocks depend only on the number of patterns, states and rate
// categories, never on the threads, so every sum is taken in the same order on any number.
int activepatternblocks();

// Patterns per block of those passes and sums (the last block may hold fewer).
int patternsperblock();

// Log-likelihood of tr at its current branch lengths (length, or lengthc with clocklengths 1); fills
// tr.condlkl and condlklscale.
double treelkl(Tree& tr, int clocklengths);

// The same log-likelihood after the lengths of a few branches changed, recomputing only the
// partials that depend on them: those on the way from each changed branch up to tr.rootp. changed
// holds a node of each changed branch (repeats allowed); every other partial must be as the last
// full treelkl of tr (or the evaluations of this function since) left it, with the same clocklengths.
double treelklchanged(Tree& tr, const Node* const* changed, int count, int clocklengths);

// Optimises every branch length of tr (which must be Ctree) by maximum likelihood in passes over
// the tree until Numbrnch consecutive branches change by less than 1e-4, at most 100 passes; sets
// length and varlen of the branches, Converg, Numit and Ctree->lklhd. Returns the log-likelihood
// of the last evaluation. The lengths optimised are always length, never the clock lengths.
double optlkl(Tree& tr);

// Computes the partials of every upper node (descen 0) of tr by one post-order walk from rootp.
void initpartials(Tree& tr, int clocklengths);

// The upper node of an external branch starts without partials of its own: they are the columns
// P_c[.][x[s]] of its leaf's states, formed where they are used (partialsexternal records the
// length). Gives op storage of its own, filled with those values, unless it has it already; a
// node that holds a product needs it. Upper nodes of internal branches always have it.
void holdpartials(Node* op);

// Multiplies into op->partials the partials of every node of op's ring except op and the node
// whose isop is op, adding their scale records (gives op storage first, see holdpartials).
void productpartials(Node* op);

// op->partials[c][s][m] = sum over k of P_c[m][k] * X[c][s][k], X the partials of
// op->kinp->isop and P_c the transition matrix of op's branch length times Rates[c].
void partialsinternal(Node* op, int clocklengths);

// For the upper node op of an external branch: op->partials[c][s][k] = P_c[k][x[s]], x the leaf's
// pattern row, or 1 for every k where x[s] is gap or unknown (the code tpmradix); without storage
// of its own (see holdpartials) only the length is recorded, in op->partialslength.
void partialsexternal(Node* op, int clocklengths);

// The two sides of a branch, whose partials meet on it: partiali is the node whose partials lie
// on one side; on the other lie the partials of partialj (an internal branch) or the leaf pattern
// row seqchi (an external branch; partialj null).
struct BranchSides {
    const Node* partiali = nullptr;
    const Node* partialj = nullptr;
    const char* seqchi = nullptr;
};

// The sides of the branch whose upper node is op: op->isop, and op->kinp->isop or the leaf row.
BranchSides branchsides(const Node* op);

// Minus the log-likelihood of Ctree with the internal branch between sides.partiali and
// sides.partialj set to arc; stores the log-likelihood in Ctree->lklhd and the pattern
// likelihoods in Ctree->condlkl.
double intlkl(const BranchSides& sides, double arc);

// The same for the external branch between sides.partiali and the leaf pattern row sides.seqchi.
double extlkl(const BranchSides& sides, double arc);

// Branch evaluation in the eigenbasis of Q = Evec diag(Eval) Ievc. With a and b the two sides of
// a branch, sum over l, m of a[l] pi_l P(t)[l][m] b[m] is sum over k of A[k] B[k] exp(Eval[k] t)
// with A[k] = sum over l of a[l] pi_l Evec[l][k] and B[k] = sum over m of Ievc[k][m] b[m]. The
// projections are made once per branch; every trial length then costs tpmradix products per
// pattern and category instead of a matrix-vector product.
// Projects the partials of the two sides (into this thread's work space); they must stay
// unchanged while eigenbranchlkl is used.
void projectbranch(const BranchSides& sides);
// Minus the log-likelihood of Ctree with the projected branch set to arc: the same value as
// intlkl or extlkl up to rounding, stored alike in Ctree->lklhd and Ctree->condlkl.
double eigenbranchlkl(double arc);

// Optimises the length of the branch whose upper node is op, internal or external (only the
// sides projected differ), within [0.001, 900] by minimising eigenbranchlkl; sets length on both
// nodes and varlen on op; returns the new length.
double optbranch(Node* op);

// Recomputes Ctree->condlkl (and condlklscale) for the internal branch of op at its current length.
void finishlkl(Node* op);

// ln L of pattern s from a table of per-category pattern likelihoods of the last evaluation made
// on this thread (its scale in condlklscale): the mixture over the rate categories, the invariable
// part for constant patterns added. Not multiplied by the pattern weight.
double patternloglkl(const dmatrix& cdl, int s);

// Total log-likelihood: the sum over the patterns of Weight[s] * patternloglkl(cdl, s).
double comptotloglkl(const dmatrix& cdl);

}  // namespace zandel
