// The second stage of the report, written once the analysis has finished (in user tree
// evaluation after the first tree): rate categories, quartet statistics, tree search, consensus
// and bipartitions, branch lengths of the consensus tree with and without clock, likelihood
// mapping statistics.
#pragma once

#include <cstdio>

namespace zandel {

// The whole second stage, each section where the analysis calls for it.
void writereportresults(FILE* ofp);

// The sections, in report order.
// Best combination of rate categories with rate heterogeneity: the category of every site (the
// site-rate file is written by the driver, which owns the file names).
void fprintfratecombination(FILE* ofp);
// QUARTET STATISTICS: resolved, partly resolved and unresolved quartets of every sequence.
void fprintfquartetstatistics(FILE* ofp);
// TREE SEARCH: the summary of quartet puzzling, the number of user trees, or that only distances
// were computed.
void fprintftreesearch(FILE* ofp);
// The puzzling steps and the quartets they were built from.
void fprintfpuzzlingsearch(FILE* ofp);
// The consensus tree (quartet puzzling or user trees) drawn and as tree string with its support,
// and the bipartitions: included, congruent of 50% or less, incongruent. Quartet support
// (qsupport_optn) is shown only for quartet puzzling, whose quartets it counts, and only for the
// splits of the consensus tree.
void fprintfconsensus(FILE* ofp);
// BIPARTITIONS: the splits of the consensus (from the split store, by frequency) with their
// counts, those of 50% or less that are congruent with them, and at most 20 incongruent ones.
void fprintfbipartitions(FILE* ofp);
// Branch lengths of the evaluated consensus tree Ctree, without and with clock, and the clock test.
void fprintfconsensuslengths(FILE* ofp);
// Likelihood mapping: the quartets, the clusters, and the occupancies of the three and seven areas.
void fprintfmappingstatistics(FILE* ofp);

}  // namespace zandel
