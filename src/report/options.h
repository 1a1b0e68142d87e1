// Options and run facts that the report shows and that select its sections; set by the command
// line, the menu and the driver.
#pragma once

#include "util/arrays.h"

namespace zandel {

// Values of typ_optn.
namespace analysistype {
inline constexpr int tree = 0;     // tree reconstruction
inline constexpr int mapping = 1;  // likelihood mapping
}  // namespace analysistype

// Values of zandelmode.
namespace treesearch {
inline constexpr int puzzling = 0;   // quartet puzzling
inline constexpr int usertrees = 1;  // user tree evaluation
inline constexpr int consensus = 2;  // consensus of user trees
inline constexpr int distances = 3;  // pairwise distances only
inline constexpr int count = 4;      // number of values, for the menu's cycle
}  // namespace treesearch

inline int typ_optn = 0;         // 0 tree reconstruction, 1 likelihood mapping (analysistype)
inline int zandelmode = 0;       // 0 quartet puzzling, 1 user trees, 2 consensus, 3 distances only (treesearch)
inline int utree_optn = 1;       // parameter estimation on the first user tree
inline int dotreelh_optn = 1;    // compute tree likelihood and branch lengths

// The consensus: the driver hands these to the puzzling layer as arguments, the report shows them.
inline uli Numtrial = 1000;      // number of puzzling steps
inline int conssub50_optn = 0;   // consensus below 50% to the first incongruence
inline int qsupport_optn = 0;    // quartet support of the consensus branches

constexpr int FILENAMELENGTH = 2048;  // characters of a file-name array, terminator included

inline char infilename[FILENAMELENGTH];  // alignment input
inline char intreename[FILENAMELENGTH];  // user trees input

}  // namespace zandel
