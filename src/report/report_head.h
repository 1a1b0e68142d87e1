// The report file: its stages, and the first stage written before the analysis (the run and its
// settings, the alignment, the substitution model, ambiguous characters, composition, identical
// sequences, the distances and the rate heterogeneity).
#pragma once

#include <cstdio>

namespace zandel {

// Writes stage 1 (data, model, parameter estimates), stage 2 (results) or both (part 0).
// clocklengths does not change the output: the sections follow compclock themselves.
void writeoutputfile(FILE* ofp, int part, int clocklengths);

// The first stage: every section from the header to the rate heterogeneity.
void writereporthead(FILE* ofp);

// Its sections, in report order.
void fprintfheader(FILE* fp);              // program, files, analysis, parameter estimation
void fprintfalignment(FILE* fp);           // SEQUENCE ALIGNMENT
void fprintfsubstitution(FILE* fp);        // SUBSTITUTION PROCESS
void fprintfambiguous(FILE* fp);           // AMBIGUOUS CHARACTERS IN THE SEQUENCE
void fprintfcomposition(FILE* fp);         // SEQUENCE COMPOSITION
void fprintfidenticals(FILE* fp);          // IDENTICAL SEQUENCES
void fprintfdistances(FILE* fp);           // MAXIMUM LIKELIHOOD DISTANCES
void fprintfrateheterogeneity(FILE* fp);   // RATE HETEROGENEITY

}  // namespace zandel
