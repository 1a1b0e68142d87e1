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

// The lists written during the evaluation of all quartets (null when not requested). They are
// opened, given their header or heading and closed by the run, which knows their file names.
inline FILE* quartlhfp = nullptr;     // list of quartet log-likelihoods (kind 3 or 4)
inline FILE* unresolvedfp = nullptr;  // list of the completely unresolved quartets

// Writes the header of the given kind (0-4, see above) for nspec taxa, then the taxon names
// (identifiers up to their first blank) one a line and an empty line.
void writevdrxheader(int nspec, FILE* ofp, int flag);

// Writes the quartet file: the kind-0 header and the ceil(C(nspec,4)/2) bytes of the table.
void fwriteallquarts(int nspec, FILE* ofp, const quartettable& table);

// Writes the quartet codes of the table as a kind-2 text list.
void fprintfquartetcodes(FILE* ofp, int nspec, const quartettable& table);

// Reads a quartet file (kind 0, 1 or 2; filename names it in the messages) made for the nspec
// taxa of the current data into the table, which is sized for them. Announces the file and lists
// its taxa on standard output. A damaged header, another number or order of taxa, a file that
// ends early or goes on beyond its table, or a code outside 1-7 (0 is allowed with allowmissing,
// for a taxon subset matrix) stops the program with status 1 before the table is used.
void freadallquarts(int nspec, FILE* fp, const char* filename, quartettable& table, int allowmissing);

// Appends the record of quartet a < b < c < d with the log-likelihoods of ab|cd, ac|bd, ad|bc
// to the likelihood list: three native doubles when binary, else "(a,b,c,d)\tL1\tL2\tL3".
void fprintfquartlh(FILE* fp, int a, int b, int c, int d, const double* loglkl, int binary);

// The heading of the unresolved list, and the line of the unresolved quartet a < b < c < d.
void fprintfunresolvedheading(FILE* fp);
void fprintfunresolvedquartet(FILE* fp, int a, int b, int c, int d);

// After the table was read from a quartet file: sets the quartet statistics (qinfomatr,
// badtaxon and the counters) to 0 and recounts them from quartetinfo in quartet-number order with
// the rules of the evaluation, appending the line of every unresolved quartet to unresolved
// unless it is null.
void recountquartets(FILE* unresolved);

}  // namespace zandel
