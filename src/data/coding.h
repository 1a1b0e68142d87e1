// Character coding of the alignment under the selected data type.
#pragma once

#include "util/arrays.h"

namespace zandel {

inline int Maxsite = 0;       // number of coded sites (columns of Seqchar)
inline cmatrix Seqchar;       // Maxspc x Maxsite state codes
inline ivector Seqgapchar;    // per sequence: gap characters counted while coding
inline ivector Seqotherchar;  // per sequence: other non-state characters counted while coding

}  // namespace zandel
