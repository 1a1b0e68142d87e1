// The report file in its two stages. The report sections are not written yet: until they are,
// the report file is created by the run but stays empty.
#pragma once

#include <cstdio>

namespace zandel {

// Writes stage 1 (data, model, parameter estimates), stage 2 (results) or both (part 0).
void writeoutputfile(FILE* ofp, int part, int clocklengths);

}  // namespace zandel
