// Quartet files: the saved quartet table, the list of quartet log-likelihoods and the list of
// unresolved quartets, with the header they share and the reader of the saved table.
//
// Every file starts with a header naming the program and the taxa (one name a line, then an
// empty line). Header kinds by flag:
//   0  "VELDRIX", version, "species:", "quartets:", "bytes:"   quartet file, packed table follows
//   1  "##VDRX-BB (VELDRIX <version>)" and the number of taxa   quartet codes, packed table follows
//   2  "##VDRX-BA (VELDRIX <version>)" and the number of taxa   quartet codes as text lines
//   3  "##VDRX-LB (VELDRIX <version>)" and the number of taxa   log-likelihoods, binary
//   4  "##VDRX-LA (VELDRIX <version>)" and the number of taxa   log-likelihoods, text
// The reader takes kinds 0, 1 and 2; the text form of the codes (kind 2) is one line
// "(a,b,c,d)\t<code>" per quartet in quartet-number order, which is easy to prepare by hand, for
// example with the code 0 for quartets that a taxon subset matrix leaves without data.
#pragma once

#include <cstdio>

#include "quartets/numbering.h"

namespace zandel {

// Writes the header of the given kind (0-4, see above) for nspec taxa, then the taxon names
// (identifiers up to their first blank) one a line and an empty line.
void writevdrxheader(int nspec, FILE* ofp, int flag);

// Writes the quartet file: the kind-0 header and the ceil(C(nspec,4)/2) bytes of the table.
// Announces the file on standard output; the name may be replaced at the file prompt.
void writeallquarts(int nspec, char* filename, const quartettable& table);

// Writes the quartet codes of the table as a kind-2 text list.
void fprintfquartetcodes(FILE* ofp, int nspec, const quartettable& table);

// Reads a quartet file (kind 0, 1 or 2) made for the nspec taxa of the current data into the
// table, which must hold all their quartets. Announces the file and lists its taxa on standard
// output. A damaged header, another number or order of taxa, a file that ends early or goes on
// beyond its table, or a code outside 1-7 (0 is allowed with a taxon subset matrix) stops the
// program with status 1 before the table is used.
void readallquarts(int nspec, char* filename, quartettable& table);

// The likelihood list: opens outallquartlhname and writes the kind-3 (binary) or kind-4 (text)
// header for the Maxspc taxa.
FILE* openquartlhlist(int binary);

// Appends the record of quartet a < b < c < d with the log-likelihoods of ab|cd, ac|bd, ad|bc:
// three native doubles when binary, else the line "(a,b,c,d)\tL1\tL2\tL3".
void fprintfquartlh(FILE* fp, int a, int b, int c, int d, const double* loglkl, int binary);

// The unresolved list: opens outqlistname and writes its heading.
FILE* openunresolvedlist();

// Appends the line of the unresolved quartet a < b < c < d.
void fprintfunresolvedquartet(FILE* fp, int a, int b, int c, int d);

// After the table was read from a quartet file: sets the quartet statistics (qinfomatr,
// badtaxon and the counters) to 0 and recounts them from quartetinfo in quartet-number order with
// the rules of the evaluation, writing the unresolved list when show_optn is set.
void recountquartets();

}  // namespace zandel
