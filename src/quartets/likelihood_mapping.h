// Likelihood mapping: the posterior weights of the three topologies of many quartets as points
// in a triangle whose corners stand for the topologies, counted in three areas (best topology)
// and seven regions (near a corner, near an edge, centre). The counters are read by the diagram
// and the report.
//
// Topology 1 (x1x2|x3x4) is the top corner, topology 2 (x1x3|x2x4) the bottom right and topology 3
// (x1x4|x2x3) the bottom left corner. With clusters, topology 1 groups the clusters as
// (A,B|C,D), (A,B|C,C) or (A,A|B,B).
#pragma once

#include <cstdio>

#include "util/arrays.h"

namespace zandel {

inline uli ar1 = 0, ar2 = 0, ar3 = 0;  // quartets whose best topology is 1, 2 or 3 (three areas)
inline uli reg1 = 0, reg2 = 0, reg3 = 0;  // quartets near the corner of topology 1, 2 or 3
inline uli reg4 = 0;                   // quartets on the edge between topologies 1 and 2
inline uli reg5 = 0;                   // quartets on the edge between topologies 2 and 3
inline uli reg6 = 0;                   // quartets on the edge between topologies 1 and 3
inline uli reg7 = 0;                   // quartets in the centre (unresolved)
inline uli reg1l = 0, reg1r = 0;       // region 1, left and right half
inline uli reg2d = 0, reg2u = 0;       // region 2, bottom and top half
inline uli reg3d = 0, reg3u = 0;       // region 3, bottom and top half
inline uli reg4d = 0, reg4u = 0;       // region 4, bottom and top half
inline uli reg5l = 0, reg5r = 0;       // region 5, left and right half
inline uli reg6d = 0, reg6u = 0;       // region 6, bottom and top half

// The quartets of the analysis into the opened diagram fp (and the SVG diagram svgfp, when given),
// one point per quartet (random quartets when lmqts is not 0, else all admissible quartets),
// always with approximate likelihoods; the counters stay for the report. Requires checked
// clusters, Numquartets and reset counters.
void mapquartets(FILE* fp, FILE* svgfp = nullptr);

// Stops the program with a clear message when the sequences or clusters cannot form the quartets
// of the chosen clustering mode (fewer than 4 sequences; an empty cluster; fewer than two members
// where two distinct ones are drawn; a member that is no sequence).
void checklmclusters();

// Sets every area and region counter to 0.
void resetlmcounters();

// Draws the point of one quartet with the log-likelihoods b1, b2, b3 of topologies 1, 2, 3 into
// the diagram fp (and the SVG diagram svgfp, when given) and counts it in its area and its region.
void makelmpoint(FILE* fp, double b1, double b2, double b3, FILE* svgfp = nullptr);

// The next random quartet x1..x4 (q[0..3]), drawn in the order of the clustering mode: one
// member each of A, B, C, D (4 clusters); one of A, one of B and two distinct ones of C (3); two
// distinct ones of A and of B (2); four distinct taxa (no clusters). Requires admissible clusters.
void drawlmquartet(int* q);

// Assigns the log-likelihoods l[0..2] of a quartet of the all-quartets mode to the corners: with
// 2 or 3 clusters one draw decides whether topologies 2 and 3 change places; without clusters a
// random permutation of three draws places the three topologies.
void assignlmcorners(double* l);

}  // namespace zandel
