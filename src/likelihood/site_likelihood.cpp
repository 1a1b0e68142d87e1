#include "likelihood/site_likelihood.h"

#include "data/patterns.h"
#include "likelihood/partials.h"

namespace zandel {

void allsitelkl(const dmatrix& cdl, double* aslkl) {
    for (int s = 0; s < Numptrn; s++) aslkl[s] = patternloglkl(cdl, s);
}

}  // namespace zandel

namespace zandel {

void writesitelklmatrixphy(FILE*, int, int, const dmatrix&, const dmatrix&, int) {}

}  // namespace zandel
