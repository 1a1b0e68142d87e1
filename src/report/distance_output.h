// Writers of the pairwise distance matrix: the PHYLIP square matrix of the distance file and the
// report, the NEXUS Distances block, and the summary statistics over all pairs.
#pragma once

#include <cstdio>

#include "util/arrays.h"

namespace zandel {

// Writes Distanmat as a PHYLIP square matrix in substitutions per site: the number of sequences,
// then one row per sequence with its 10-character identifier and the values as "  %.5f", wrapped
// after every 7th value (continuation lines indented by ten blanks).
void putdistance(FILE* fp);

// Writes Distanmat as a NEXUS Distances block (full square, labels between apostrophes, no
// wrapping).
void putdistancenexus(FILE* nfp);

// Statistics of the distances of all pairs i < j of the first maxspc sequences, in substitutions
// per site: mean, minimum, maximum, sample standard deviation and variance (divisor pairs - 1).
// Returns the mean in the stored unit (per 100 sites).
double averagedist(int maxspc, const dmatrix& distanmat, double& meandist, double& mindist,
                   double& maxdist, double& stddevdist, double& vardist);

}  // namespace zandel
