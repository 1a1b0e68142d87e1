// Exponentials of a whole array at once, in a form the compiler turns into vector operations
// (the transition matrices of a quartet take one per eigenvalue, rate category and branch).
#pragma once

namespace zandel {

// out[i] = exp(x[i]) for i < n, within two units in the last place of std::exp for -700 <= x <=
// 700; other arguments (larger, smaller, infinite, NaN) give exactly what std::exp gives. out
// must not overlap x.
void exparray(const double* x, double* out, int n);

}  // namespace zandel
