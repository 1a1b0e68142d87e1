// Site patterns, their weights and the state composition of the data.
#pragma once

#include <cstdio>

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
inline int Frequ_optn = 1;      // 1 frequencies estimated from the data, 0 typed by the user

}  // namespace zandel

namespace zandel {

// Recomputes Freqtpm and Basecomp from Seqchar under the current coding; sets Frequ_optn = 1.
void estimatebasefreqs();

// Conditions Freqtpm, then compresses Seqchar into Numptrn patterns (Seqpat, Weight, Alias,
// constpat) and computes the constant-site counts and fractions.
void evaluateseqs();

// Raises frequencies below 0.0001, makes the vector sum to 1 and separates exactly equal values.
void convfreq(dvector& freqemp);

// Stable radix sort of the columns of seqchar (codes 0 ... tpmradix): ali receives the site
// indices in lexicographic column order (sequence 0 most significant); numptrn the number of
// distinct columns.
void vx_radixsort(const cmatrix& seqchar, ivector& ali, int maxspc, int maxsite, int& numptrn);

// Merges the sorted columns into numptrn patterns (seqconint, maxspc x numptrn), their weights,
// and the pattern index of every site (alias, maxsite entries).
void condenceseq(const cmatrix& seqchar, const ivector& ali, cmatrix& seqconint, ivector& weight,
                 ivector& alias, int maxspc, int maxsite, int numptrn);

// Marks the constant patterns (one proper state in every sequence) in constpat and counts them
// and their sites.
void countconstantsites(const cmatrix& seqpat, const ivector& weight, ivector& constpat, int maxspc,
                        int numptrn, int& numconst, int& numconstpat);

// Writes the groups of identical sequences (zero distance in distanmat, Maxspc x Maxspc).
void findidenticals(FILE* ofp, const dmatrix& distanmat);

}  // namespace zandel
