// Counters of the likelihood mapping analysis, read by the diagram and the report.
#pragma once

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

}  // namespace zandel
