// The report file: its stages, and the first stage written before the analysis (the run and its
// settings, the alignment, the substitution model, ambiguous characters, composition, identical
// sequences, the distances and the rate heterogeneity).
#pragma once

#include <cstdio>

namespace zandel {

// Writes stage 1 (data, model, parameter estimates), stage 2 (results) or both (part 0).
// clockmode does not change the output: the sections follow compclock themselves.
void writeoutputfile(FILE* ofp, int part, int clockmode);

// The first stage: every section from the header to the rate heterogeneity.
void writereporthead(FILE* ofp);

}  // namespace zandel
