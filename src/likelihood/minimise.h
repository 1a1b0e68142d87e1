// One-dimensional minimisers for the negative log-likelihoods of the program: Brent's method in a
// bracket, a wrapper that builds the bracket around a guess, and an alternating minimisation of up
// to two parameters with standard errors from the curvature at the minimum.
#pragma once

#include <algorithm>
#include <cmath>

namespace zandel {

// An objective that keeps its state in program-wide variables. Every minimiser below takes any
// callable double(double) instead: a lambda or an object that carries the state of its fit.
using minfunc = double (*)(double);

namespace minimise_detail {

constexpr int brent_maxiter = 100;
constexpr double golden_ratio_step = 0.381966;  // 1 - 1/golden ratio
constexpr double tiny_step = 1e-10;              // absolute part of the tolerance

// |a| with the sign of b (b = 0 counts as positive).
inline double withsign(double a, double b) { return b >= 0.0 ? std::fabs(a) : -std::fabs(a); }

}  // namespace minimise_detail

// Brent's method (parabolic interpolation with golden-section steps) in the bracket ax ... cx
// around bx, whose function values fax, fbx, fcx are already known. tol is a fractional tolerance.
// Returns the minimising argument; foptx receives f there, f2optx the curvature of the parabola
// through the last three points, converged 1 (or 0 after 100 iterations without convergence).
template <typename Func>
double brent(double ax, double bx, double cx, Func&& f, double tol, double& foptx, double& f2optx,
             double fax, double fbx, double fcx, int& converged) {
    converged = 1;
    double a = std::min(ax, cx);
    double b = std::max(ax, cx);
    double x = bx, fx = fbx;
    // The better end point starts as the second best point w, the other one as v.
    double w, fw, v, fv;
    if (fax < fcx) {
        w = ax; fw = fax; v = cx; fv = fcx;
    } else {
        w = cx; fw = fcx; v = ax; fv = fax;
    }
    double d = 0.0, e = 0.0;

    bool done = false;
    for (int iter = 0; iter < minimise_detail::brent_maxiter; iter++) {
        const double xm = 0.5 * (a + b);
        const double tol1 = tol * std::fabs(x) + minimise_detail::tiny_step;
        const double tol2 = 2.0 * tol1;
        if (std::fabs(x - xm) <= tol2 - 0.5 * (b - a)) {
            done = true;
            break;
        }
        bool parabolic = false;
        if (std::fabs(e) > tol1) {
            double r = (x - w) * (fx - fv);
            double q = (x - v) * (fx - fw);
            double p = (x - v) * q - (x - w) * r;
            q = 2.0 * (q - r);
            if (q > 0.0) p = -p;
            q = std::fabs(q);
            const double etemp = e;
            e = d;
            if (!(std::fabs(p) >= std::fabs(0.5 * q * etemp) || p <= q * (a - x) || p >= q * (b - x))) {
                parabolic = true;
                d = p / q;
                const double u = x + d;
                if (u - a < tol2 || b - u < tol2) d = minimise_detail::withsign(tol1, xm - x);
            }
        }
        if (!parabolic) {
            e = (x >= xm) ? a - x : b - x;
            d = minimise_detail::golden_ratio_step * e;
        }
        const double u = (std::fabs(d) >= tol1) ? x + d : x + minimise_detail::withsign(tol1, d);
        const double fu = f(u);
        if (fu <= fx) {
            if (u >= x) a = x; else b = x;
            v = w; fv = fw;
            w = x; fw = fx;
            x = u; fx = fu;
        } else {
            if (u < x) a = u; else b = u;
            if (fu <= fw || w == x) {
                v = w; fv = fw;
                w = u; fw = fu;
            } else if (fu <= fv || v == x || v == w) {
                v = u; fv = fu;
            }
        }
    }
    if (!done) converged = 0;

    foptx = fx;
    // Three points that do not span a parabola (all equal, or two of them equal, as when the
    // bracket is empty or the guess sits on a bound) are replaced by close neighbours of x, so
    // the curvature is always defined.
    if (x == w || x == v || w == v) {
        v = x - minimise_detail::tiny_step;
        fv = f(v);
        w = x + minimise_detail::tiny_step;
        fw = f(w);
    }
    // Curvature of the parabola through (x, fx), (w, fw), (v, fv): twice its second divided
    // difference, the same value as the Lagrange form but without its cancellation.
    const double slope_xw = (fw - fx) / (w - x);
    const double slope_xv = (fv - fx) / (v - x);
    f2optx = 2.0 * (slope_xw - slope_xv) / (w - v);
    return x;
}

// Minimises f within [xmin, xmax] starting from xguess: a narrow bracket around the guess, widened
// to the whole range when the guess does not bracket a minimum. fx receives f at the minimum and
// f2x the curvature (second derivative) there.
template <typename Func>
double onedimenmin(double xmin, double xguess, double xmax, Func&& f, double tol, double& fx,
                   double& f2x) {
    const double eps = xguess * tol * 50.0;
    double a = std::max(xmin, xguess - eps);
    double c = std::min(xmax, xguess + eps);
    double fa = f(a);
    const double fb = f(xguess);
    double fc = f(c);
    if (fa < fb || fc < fb) {
        // The guess does not bracket a minimum: search the whole range.
        if (a != xmin) fa = f(xmin);
        if (c != xmax) fc = f(xmax);
        a = xmin;
        c = xmax;
    }
    int converged;
    return brent(a, xguess, c, f, tol, fx, f2x, fa, fb, fc, converged);
}

// Whether a parameter that moved from `from` to `to` between two minimisations of tolerance tol
// has not settled: it moved by more than 3.3 times the resolution of brent, which is tol times
// the value (tol itself below 1, where the tolerance's absolute part would be finer).
bool unsettled(double tol, double from, double to);

namespace minimise_detail {

// One minimisation of one parameter of twodimenmin; returns whether it moved.
template <typename Func>
bool minimiseparameter(double tol, double lo, double& x, double hi, Func&& func, double& err) {
    double start = x;
    if (start <= lo) start = lo + 0.2 * (hi - lo);
    if (start >= hi) start = hi - 0.2 * (hi - lo);
    double fx, f2x;
    double value = onedimenmin(lo, start, hi, func, tol, fx, f2x);
    value = std::min(std::max(value, lo), hi);
    x = value;
    // The curvature of a flat function gives no information: the error is then the upper bound.
    const double c = std::fabs(f2x);
    err = (c * hi * hi > 1.0) ? std::sqrt(1.0 / c) : hi;
    return unsettled(tol, start, value);
}

}  // namespace minimise_detail

// Alternating minimisation of up to two parameters held in x1 and x2, each within its bounds;
// func1 and func2 set their own parameter and return the negative log-likelihood. err1 and err2
// receive the standard errors from the curvature. Inactive parameters (active = 0) are left alone.
template <typename Func1, typename Func2>
void twodimenmin(double tol, int active1, double min1, double& x1, double max1, Func1&& func1,
                 double& err1, int active2, double min2, double& x2, double max2, Func2&& func2,
                 double& err2) {
    const int numactive = (active1 ? 1 : 0) + (active2 ? 1 : 0);
    if (numactive == 0) return;
    constexpr int maxcycles = 10;
    for (int cycle = 0; cycle < maxcycles; cycle++) {
        bool changed = false;
        if (active1 && minimise_detail::minimiseparameter(tol, min1, x1, max1, func1, err1)) changed = true;
        if (active2 && minimise_detail::minimiseparameter(tol, min2, x2, max2, func2, err2)) changed = true;
        // One parameter alone needs no second cycle: nothing else moved under it.
        if (numactive < 2 || !changed) break;
    }
}

}  // namespace zandel
