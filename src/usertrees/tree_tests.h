// Comparison of the user trees by resampling of their site log-likelihoods (RELL): the one-sided
// KH test built from pairwise SH tests (1sKH), the SH test, the expected likelihood weights (ELW)
// with their confidence set, and the two-sided KH test (2sKH), written as a table to the report.
#pragma once

#include <cstdio>
#include <vector>

#include "util/arrays.h"

namespace zandel {

inline constexpr int treetestboots = 1000;        // resamplings of every test
inline constexpr double treetestlevel = 0.05;     // significance level (ELW: confidence 1 - level)
inline constexpr double treetestmindiff = 0.005;  // smallest log-likelihood difference that counts

// One row of a comparison table: the values the report shows for one tree.
struct treetestrow {
    double lnl = 0.0;         // log-likelihood
    double difference = 0.0;  // to the best tree (0 below treetestmindiff)
    double se = 0.0;          // standard error of the difference; 0 for the best tree
    bool best = false;
    double p1skh = 1.0;       // one-sided KH test
    bool in1skh = true;       // in its confidence set
    double psh = 1.0;         // SH test
    bool insh = true;
    double elw = 0.0;         // expected likelihood weight
    bool inelw = true;
    bool in2skh = true;       // two-sided KH test: difference within 1.96 S.E.
};
inline std::vector<treetestrow> treetestsnoclock;  // the rows of the last comparison without clock
inline std::vector<treetestrow> treetestsclock;    // and with clock

// The SH test of numtrees trees whose pattern log-likelihoods are rows[0 .. numtrees-1]; numsites
// sites are resampled numboots times, site s standing for pattern alias[s] (for pattern s when
// alias is null). pval receives the p-value of every tree, passed 1 for the trees in the
// confidence set (p >= siglevel), else 0.
void sh_test(const int* alias, const double* const* rows, int numtrees, int numsites, double siglevel, int numboots,
             ivector& passed, dvector& pval);

// The expected likelihood weights of the trees (they sum to 1) and the trees of the confidence
// set of level 1 - siglevel: the fewest trees in decreasing weight whose weights exceed it.
void elw_test(const int* alias, const double* const* rows, int numtrees, int numsites, double siglevel, int numboots,
              ivector& passed, dvector& support);

// Runs the tests for the likelihoods without clock (and with clock when compclock is set), with
// progress lines on standard output, and writes each comparison table with its footnote to ofp.
void printtreestats(FILE* ofp, const dvector& ulkl, const dvector& ulklc, int numutrees, const dmatrix& allsites,
                    const dmatrix& allsitesc, const ivector& alias, int maxsite, int numptrn, const ivector& weight,
                    int compclock);

}  // namespace zandel
