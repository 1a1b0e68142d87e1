// The composition test of one sequence against the state frequencies in use.
#pragma once

namespace zandel {

// Chi-square p-value of the composition of one sequence (its Basecomp row) against Freqtpm;
// sets chi2fail when the test may be invalid.
double homogentest(int taxon);

}  // namespace zandel
