// The likelihood mapping diagram: an Encapsulated PostScript file with three triangles, the
// quartets as dots (top), the percentages of the three areas (bottom left) and of the seven
// regions (bottom right). Written in three stages while the analysis runs.
#pragma once

#include <cstdio>
#include <ctime>

#include "util/arrays.h"

namespace zandel {

// Writes the header, the drawing procedures, the outline of the dot triangle and, when the
// sequences are grouped in clusters (numclust 2 to 4), the corner labels. The creation date is
// the program's start time.
void initps(FILE* ofp, std::time_t starttime);

// Writes the dot of one quartet with the weights w1 (topology 1) and w2 (topology 2).
void plotlmpoint(FILE* ofp, double w1, double w2);

// Writes the two summary triangles with the percentages of ar1..ar3 and reg1..reg7 out of
// Numquartets, and the end of the file.
void finishps(FILE* ofp);

// The percentage of count among the Numquartets analysed quartets (0 when there are none), as
// both diagram formats show it.
double lmpercentage(uli count);

// The texts at the top, bottom left and bottom right corner of the dot triangle for a grouping
// in 2, 3 or 4 clusters; null for any other number (no labels).
struct lmcornerlabels {
    const char* top;
    const char* left;
    const char* right;
};
const lmcornerlabels* lmlabelsforclusters(int nclusters);

}  // namespace zandel
