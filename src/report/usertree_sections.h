// The report's sections of each evaluated user tree and its closing time stamp; not written yet.
#pragma once

#include <cstdio>

namespace zandel {

// The section of user tree number utreenum (counted from 1).
void writecutree(FILE* ofp, int utreenum, int clocklengths);

// The closing time stamp of the report.
void timestamp(FILE* ofp);

}  // namespace zandel
