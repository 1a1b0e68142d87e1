// Statistical distribution functions: log Gamma, the incomplete Gamma ratio, Normal, chi-square
// and Gamma quantiles, chi-square tail probabilities and the chi-square goodness-of-fit test,
// the discrete Gamma category rates and the mean with its standard error.
#pragma once

namespace zandel {

// ln Gamma(alpha) by Stirling's series after shifting the argument to at least 7.
// Outside alpha > 0 (and for non-finite alpha) the value is ln|Gamma(alpha)| of the C library.
double LnGamma(double alpha);

// Regularised lower incomplete Gamma ratio P(alpha, x), given ln_gamma_alpha = ln Gamma(alpha)
// (algorithm AS 32). 0 for x = 0; -1 for x < 0, alpha <= 0 or non-finite arguments.
double IncompleteGamma(double x, double alpha, double ln_gamma_alpha);

// Upper tail Q(a, x) = 1 - P(a, x), computed directly in the tail so that small values keep their
// relative accuracy. 1 for x <= 0 (all of the distribution lies above x); -1 for a <= 0 or
// non-finite arguments.
double IncompleteGammaQ(double a, double x);

// Standard Normal quantile of prob (algorithm AS 70); -9999 when the smaller tail is below 1e-20.
double PointNormal(double prob);

// Chi-square quantile of prob with v degrees of freedom (algorithm AS 91, relative accuracy
// 0.5e-6); -1 when prob < 0.000002, prob > 0.999998, v <= 0 or the iteration fails.
double PointChi2(double prob, double v);

// y-quantile of the Gamma distribution with the given shape and mean 1; 0 when the chi-square
// quantile reports an error.
double icdfGamma(double y, double shape);

// Probability that a chi-square variable with deg degrees of freedom exceeds chi2.
double chi2prob(int deg, double chi2);

// p-value of the chi-square goodness-of-fit test of the observed counts of[0..numcat-1] against
// the expected frequencies ef[0..numcat-1], with numcat - 1 degrees of freedom. chi2fail is set
// to 1 when the test may be invalid (an expected count below 1, or more expected counts below 5
// than a fifth of the sample size), to 0 otherwise. A zero expected count is reported on
// standard output and its term skipped.
double chi2test(const double* ef, const int* of, int numcat, int& chi2fail);

// Mean and standard error of data[0..n-1]; err = 0 for a single value (and mean = err = 0 when
// there is no value at all).
void computestat(const double* data, int n, double& mean, double& err);

// The c category rates x[0..c-1] of the discrete Gamma distribution with the given shape and mean
// 1 (Yang 1994): the median of each of c equiprobable categories, scaled to mean exactly 1.
void YangDiscreteGamma(double shape, int c, double* x);

}  // namespace zandel
