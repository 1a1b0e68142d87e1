// Site patterns, their weights and the state composition of the data.
#pragma once

#include "util/arrays.h"

namespace zandel {

inline int tpmradix = 4;        // number of proper states; the code tpmradix marks an unknown character
inline int Numptrn = 0;         // number of distinct site patterns
inline cmatrix Seqpat;          // Maxspc x Numptrn pattern codes
inline ivector Weight;          // Numptrn: sites showing each pattern
inline ivector Alias;           // Maxsite: pattern index of every coded site
inline ivector constpat;        // Numptrn: 1 for a constant pattern
inline int Numconst = 0;        // sites in constant patterns
inline int Numconstpat = 0;     // constant patterns
inline double fracconst = 0.0;    // Numconst / Maxsite
inline double fracconstpat = 0.0; // Numconstpat / Numptrn
inline dvector Freqtpm;         // tpmradix state frequencies in use
inline imatrix Basecomp;        // Maxspc x tpmradix state counts per sequence
inline int chi2fail = 0;        // set when the last composition test may be invalid

}  // namespace zandel
