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

// Reads the subset file for the maxspc taxa named namestr (in alignment order) and fills all
// results. A wrong number of taxa, taxon names or order that differ from the alignment, a
// character other than 1, X, 0, - (or "." copying the first row), or a taxon in no subset stops
// the program with status 1 after its message. The file's own header and block errors are those
// of the alignment reader.
void readsubsetfile(FILE* fp, int maxspc, const cmatrix& namestr, int& maxsubset, imatrix& setovlgraph,
                    imatrix& setoverlaps, imatrix& setovllist, ivector& setovllistsize, imatrix& matrix,
                    imatrix& list, ivector& listsize);

// Returns when every subset is reached from subset 0 through overlaps of more than 2 taxa;
// otherwise lists the visited, seen and lost subsets on standard error and stops with status 1.
void checkss(FILE* ofp, int maxspc, int maxsubset, const imatrix& setovlgraph, const imatrix& setoverlaps,
             const imatrix& setovllist, const ivector& setovllistsize, const imatrix& matrix, const imatrix& list,
             const ivector& listsize);

// Fills permutation[0 .. maxspc-1] with a random insertion order for one puzzling step: a random
// start subset, then subsets drawn from those reached through the overlap graph and taxa drawn
// from the members of the subsets reached so far (each draw one randominteger call). Needs a
// matrix that passed readsubsetfile and checkss.
void permutetaxa_ss(int maxspc, int* permutation, const cmatrix& namestr, int maxsubset,
                    const imatrix& setovlgraph, const imatrix& setoverlaps, const imatrix& setovllist,
                    const ivector& setovllistsize, const imatrix& matrix, const imatrix& list,
                    const ivector& listsize);

// permutetaxa_ss over the program-wide results, for the Maxspc taxa.
void permutetaxa_ss(int* permutation);

// Releases the program-wide results.
void freesubsets();

}  // namespace zandel
