// Comparison of the user trees by the KH, SH and ELW tests; not built yet.
#pragma once

#include <cstdio>

#include "util/arrays.h"

namespace zandel {

void printtreestats(FILE* ofp, const dvector& ulkl, const dvector& ulklc, int numutrees, const dmatrix& allsites,
                    const dmatrix& allsitesc, const ivector& alias, int maxsite, int numptrn, const ivector& weight,
                    int compclock);

}  // namespace zandel
