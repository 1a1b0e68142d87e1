// The likelihood mapping diagram as Scalable Vector Graphics, for viewing in a browser: the same
// three triangles, dots, corner labels and percentages at the same places as in the EPS diagram,
// on a page the size of its bounding box (490 x 440 points). Written in the same three stages,
// beside the EPS file. Its dots are larger, to be seen at a viewer's size, and with three or two
// clusters its corner labels tell the two lower corners apart, which the EPS labels alike.
#pragma once

#include <cstdio>

namespace zandel {

// Writes the beginning: the page, the outline of the dot triangle and, for a grouping in 2 to 4
// clusters, the corner labels; then opens the group of dots.
void initsvg(FILE* fp, int nclusters);

// Writes the dot of one quartet with the weights w1 (topology 1) and w2 (topology 2), at the
// place the EPS diagram draws it.
void plotsvgpoint(FILE* fp, double w1, double w2);

// Closes the group of dots and writes the two summary triangles with the percentages of
// ar1..ar3 and reg1..reg7 out of Numquartets, and the end of the file.
void finishsvg(FILE* fp);

}  // namespace zandel
