// The taxon subset matrix for data sets with missing data: which taxa were sequenced for which
// gene (subset). It is read from a file in the PHYLIP layout (taxa as rows in the order of the
// alignment, subsets as columns, "1"/"X" member, "0"/"-" not), checked for subsets connected
// through overlaps of more than 2 taxa, and used to draw puzzling-step insertion orders in which
// every taxon comes after some subset that contains it has been reached through the overlaps.
#pragma once

#include <cstdio>

#include "util/arrays.h"

namespace zandel {

inline int Maxsubset = 0;             // number of subsets (columns of the subset file)
inline imatrix ss_matrix;             // Maxsubset x Maxspc: 1 when the taxon belongs to the subset
inline imatrix ss_list;               // Maxsubset x Maxspc: members of each subset in taxon order
inline ivector ss_listsize;           // number of members of each subset
inline imatrix ss_setoverlaps;        // Maxsubset x Maxsubset: taxa two subsets share (diagonal 0)
inline imatrix ss_setovlgraph;        // the overlaps of more than 2 taxa, else 0: the overlap graph
inline imatrix ss_setovllist;         // Maxsubset x Maxsubset: the neighbours of each subset
inline ivector ss_setovllistsize;     // number of neighbours of each subset

// Reads the subset file for the maxspc taxa named namestr (in alignment order) into the
// program-wide results above. A wrong number of taxa, taxon names or order that differ from the
// alignment, a character other than 1, X, 0, - (or "." copying the first row), or a taxon in no
// subset stops the program with status 1 after its message. The file's own header and block
// errors are those of the alignment reader.
void readsubsetfile(FILE* fp, int maxspc, const cmatrix& namestr);

// Returns when every one of the maxsubset subsets is reached from subset 0 through the overlaps
// of more than 2 taxa of setovlgraph; otherwise lists the visited, seen and lost subsets on
// standard error and stops with status 1.
void checkss(int maxsubset, const imatrix& setovlgraph);

// Fills permutation[0 .. Maxspc-1] with a random insertion order for one puzzling step: a random
// start subset, then subsets drawn from those reached through the overlap graph and taxa drawn
// from the members of the subsets reached so far (each draw one randominteger call). Needs the
// program-wide results of a matrix that passed readsubsetfile and checkss.
void permutetaxa_ss(int* permutation);

// Releases the program-wide results.
void freesubsets();

}  // namespace zandel
