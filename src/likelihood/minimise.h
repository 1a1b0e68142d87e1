// One-dimensional minimisers for the negative log-likelihoods of the program: Brent's method in a
// bracket, a wrapper that builds the bracket around a guess, and an alternating minimisation of up
// to two parameters with standard errors from the curvature at the minimum.
#pragma once

namespace zandel {

// An objective: takes the trial value of one parameter, returns the value to minimise. All other
// state lives in program-wide variables, so no context argument is needed.
using minfunc = double (*)(double);

// Brent's method (parabolic interpolation with golden-section steps) in the bracket ax ... cx
// around bx, whose function values fax, fbx, fcx are already known. tol is a fractional tolerance.
// Returns the minimising argument; foptx receives f there, f2optx the curvature of the parabola
// through the last three points, converged 1 (or 0 after 100 iterations without convergence).
double brent(double ax, double bx, double cx, minfunc f, double tol, double& foptx, double& f2optx,
             double fax, double fbx, double fcx, int& converged);

// Minimises f within [xmin, xmax] starting from xguess: a narrow bracket around the guess, widened
// to the whole range when the guess does not bracket a minimum. fx receives f at the minimum and
// f2x the curvature (second derivative) there.
double onedimenmin(double xmin, double xguess, double xmax, minfunc f, double tol, double& fx,
                   double& f2x);

// Whether a parameter that moved from `from` to `to` between two minimisations of tolerance tol
// has not settled: it moved by more than 3.3 times the resolution of brent, which is tol times
// the value (tol itself below 1, where the tolerance's absolute part would be finer).
bool unsettled(double tol, double from, double to);

// Alternating minimisation of up to two parameters held in x1 and x2, each within its bounds;
// func1 and func2 set their own parameter and return the negative log-likelihood. err1 and err2
// receive the standard errors from the curvature. Inactive parameters (active = 0) are left alone.
void twodimenmin(double tol, int active1, double min1, double& x1, double max1, minfunc func1,
                 double& err1, int active2, double min2, double& x2, double max2, minfunc func2,
                 double& err2);

}  // namespace zandel
