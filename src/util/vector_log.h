// Natural logarithms of a whole array at once, in a form the compiler turns into vector
// operations (the log-likelihood of a tree takes one per site pattern and trial length).
#pragma once

namespace zandel {

// out[i] = ln(x[i]) for i < n, within two units in the last place of std::log for every normal
// positive x; zero, negative, subnormal, infinite and NaN arguments give exactly what std::log
// gives. out must not overlap x.
void logarray(const double* x, double* out, int n);

}  // namespace zandel
