// Character coding of the alignment under the selected data type.
#pragma once

#include "util/arrays.h"

namespace zandel {

inline int Maxsite = 0;       // number of coded sites (columns of Seqchar)
inline cmatrix Seqchar;       // Maxspc x Maxsite state codes
inline ivector Seqgapchar;    // per sequence: gap characters counted while coding
inline ivector Seqotherchar;  // per sequence: other non-state characters counted while coding

}  // namespace zandel

namespace zandel {

// Guesses the data type from the raw characters: 0 nucleotides, 1 amino acids, 2 binary states.
int guessdatatype(const cmatrix& seqchars, int maxspc, int maxseqc);

// Codes the raw characters under the current data type, codon and doublet settings into
// seqchar (maxspc x maxsite) and recounts the gap and other characters of every sequence.
void translatedataset(int maxspc, int maxseqc, int& maxsite, const cmatrix& seqchars, cmatrix& seqchar,
                      ivector& seqgapchar, ivector& seqotherchar);

// State code of the character at c (of the two characters at c for doublets) under the current
// settings; the ambiguous code equals gettpmradix(). Gaps and other characters are counted.
int code2int(const char* c, int& numgaps, int& others);

// Text of state code s under the current settings ("?" or "??" for codes without a state).
const char* int2code(int s);

// Number of proper states under the current settings (20, 2, 4, 16, or 1 when nucleotides
// are coded neither singly nor as doublets).
int gettpmradix();

}  // namespace zandel
