// The report's sections of each evaluated user tree and its closing time stamp.
#pragma once

#include <cstdio>

namespace zandel {

// The section of user tree number utreenum (counted from 1), the tree under work as evaluated:
// branch lengths without clock and, with compclock, with clock and the clock test. Writes only
// in user tree evaluation (typ_optn 0, zandelmode 1). clocklengths does not change the output.
void writecutree(FILE* ofp, int utreenum, int clocklengths);

// The tree under work under the clock, as the consensus tree (consensusform 1) or a user tree
// shows it: root location, drawing, branch lengths, heights and the rooted tree.
void fprintfclocklengths(FILE* ofp, int consensusform);

// The closing time stamp of the report: start date and the run times without and with input.
void timestamp(FILE* ofp);

}  // namespace zandel
