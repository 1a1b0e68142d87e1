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
// Quartet statistics per sequence of quartet puzzling; not built yet: writes nothing.
void fprintfquartetstatistics(FILE* ofp);
// TREE SEARCH: the number of user trees, or that only distances were computed. The summary of
// quartet puzzling is not built yet (fprintfpuzzlingsearch writes nothing).
void fprintftreesearch(FILE* ofp);
void fprintfpuzzlingsearch(FILE* ofp);
// The consensus tree with its support and the bipartitions; not built yet: writes nothing.
void fprintfconsensus(FILE* ofp);
// Branch lengths of the evaluated consensus tree Ctree, without and with clock, and the clock test.
void fprintfconsensuslengths(FILE* ofp);
// Likelihood mapping: the quartets, the clusters, and the occupancies of the three and seven areas.
void fprintfmappingstatistics(FILE* ofp);

}  // namespace zandel
