// The alignment as read from the PHYLIP file: sizes, identifiers and raw characters.
#pragma once

#include <cstdio>

#include "util/arrays.h"

namespace zandel {

inline int Maxspc = 0;     // number of sequences
inline int Maxseqc = 0;    // number of sites as given in the header
inline cmatrix Identif;    // Maxspc x 10 identifier characters, blank-padded, not terminated
inline cmatrix Namestr;    // Maxspc x 11: identifier without trailing blanks, terminated
inline cmatrix Seqchars;   // Maxspc x Maxseqc upper-cased characters, "." resolved
inline int Maxbrnch = 0;   // 2 * Maxspc - 3 branches of an unrooted binary tree

}  // namespace zandel

namespace zandel {

// Writes all 10 identifier characters of sequence t, blanks included.
void fputid10(FILE* ofp, int t);

// Writes the identifier of sequence t up to its first blank; returns the number of characters written.
int fputid(FILE* ofp, int t);

}  // namespace zandel
