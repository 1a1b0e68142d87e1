// Bipartitions (splits) of the trees of an analysis and their majority-rule consensus.
//
// Every tree adds its internal splits to a store that counts the trees holding each distinct
// split. The consensus takes the splits found in more than half of the trees, optionally
// extended by less frequent ones down to the first that conflicts (relative majority), and nests
// them into node rows from which the consensus tree is written.
#pragma once

#include <cstdio>
#include <string>
#include <unordered_map>
#include <vector>

#include "puzzling/puzzling_step.h"
#include "util/arrays.h"

namespace zandel {

// The split store.
inline int splitlength = 0;              // 32-bit words of a split pattern, ceil(Maxspc/32)
inline std::vector<uli> splitpatterns;   // maxbiparts x splitlength: bit set for each taxon on the side without the outgroup
inline std::vector<int> splitsizes;      // maxbiparts: taxa on the side without the outgroup
inline std::vector<uli> splitfreqs;      // 2 x maxbiparts: (frequency, pattern number), by frequency after makeconsensus
inline uli numbiparts = 0;               // distinct splits stored
inline uli maxbiparts = 0;               // capacity of the store
inline ulivector splitcomptemp;          // splitlength: work pattern
inline std::unordered_map<std::string, uli> splitindex;  // pattern words as bytes -> pattern number

// The consensus.
inline int consincluded = 0;   // splits accepted into the consensus
inline int consfifty = 0;      // majority splits (found in more than half of the trees)
inline int conscongruent = 0;  // splits the relative majority rule accepts
inline int consoutgroup = 0;   // the outgroup the consensus is rooted at
inline cmatrix consbiparts;    // Maxspc-2 x Maxspc+1: accepted splits ('1' side without the outgroup),
                               // then the root row; node rows after the nesting
inline ivector consconfid;     // Maxspc-2: support of each accepted split in percent; the root row 100
inline ivector conssizes;      // 2 x (Maxspc-2): (size, row) of the accepted splits and the root row, by size

// Quartets that support or contradict one accepted split.
struct qsupport {
    uli fullres_pro = 0, fullres_con = 0;  // fully resolved quartets with / against the split
    uli partres_pro = 0, partres_con = 0;  // partly resolved quartets with / without the split's topology
    uli unres = 0, missing = 0;            // unresolved quartets, quartets without information
    uli qsum = 0;                          // all quartets across the split
};
inline std::vector<qsupport> qsupportarr;  // consincluded records, filled with quartet support only

// Starts a collection for trees of Maxspc taxa: biparts (Maxspc-3 rows), an empty store.
void initconsensus();

// The internal splits of a puzzling-step tree into biparts: one row per internal edge other than
// the root leaf's edge, '*' for the side of outgroup and '.' for the other.
void computebiparts(const pstree& tree, cmatrix& bip, int outgroup, int maxspc);

// Marks with '*' in row curribrnch every taxon below edge i.
void makepart(int i, int curribrnch, const pstree& tree, cmatrix& bip);

// Adds the first numspl rows of bip ('.' the side without the outgroup) to the store.
void makenewsplitentries(const cmatrix& bip, int numspl);

// Writes pattern n as '0' (outgroup side) / '1' string of Maxspc taxa into row k of cbip.
void copysplit(uli n, int k, cmatrix& cbip);

// Ranks the splits of maxnumtrees trees, selects the consensus (relative majority extension when
// relmajority is set) rooted at outgroup, computes the quartet support with qsupp_optn and
// builds the node rows. Ties with the first rejected split of the extension are backed off.
void makeconsensus(uli maxnumtrees, int qsupp_optn, int relmajority, int outgroup);

// The quartet support of accepted row splitnum of cbip (before the nesting).
void quartsupport(int splitnum, const cmatrix& cbip, qsupport& qsupparr);

// Writes pattern n: '.' for taxa on the side without the outgroup, '*' for the others, a blank
// before the 11th, 21st, ... taxon.
void fprintfsplit(FILE* fp, uli n, int maxspc);

// Support of a split found in freq of numtrees trees, in percent rounded half up.
int splitsupport(uli freq, uli numtrees);

}  // namespace zandel
