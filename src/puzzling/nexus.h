// NEXUS output: the blocks other phylogenetic tools read.
#pragma once

#include <cstdio>
#include <vector>

#include "util/arrays.h"

namespace zandel {

// The taxa block: the number of taxa and their names (identifiers up to the first blank).
void fprintfnexustaxablock(FILE* nexusfp, int maxspc);

// One line of the splits block, without a line end: the split at position li of splitfreqs
// (pairs of count and pattern number, by decreasing count) as its number li+maxspc+1, the size of
// its smaller side (the outgroup's side only when strictly smaller), the weight count/numtrees
// and the taxa of that side counted from 1. pattern is work space of splitlength words.
void fprintfonesplitnexus(FILE* nfp, uli numsplits, uli numtrees, uli li, const std::vector<uli>& splitfreqs,
                          const std::vector<uli>& splitpatterns, int splitlength, ulivector& pattern, int maxspc);

// The splits block: the maxspc trivial splits with weight 1, then the numsplits stored splits in
// decreasing frequency, marked where the majority splits (consfifty), the congruent splits
// (conscongruent) and the splits of the consensus tree (consincluded) end. Only cutoff 0 (all
// splits) is used.
void fprintfsplitblocknexus(FILE* nfp, uli numsplits, uli numtrees, float cutoff, const std::vector<uli>& splitfreqs,
                            const std::vector<uli>& splitpatterns, int splitlength, int consfifty, int conscongruent,
                            int consincluded, int maxspc);

}  // namespace zandel
