#include "model/distributions.h"

#include <cmath>
#include <cstdio>

namespace zandel {

namespace {

// Safety bound on the iterations of the series, continued fractions and Newton-type steps. It is
// never reached for arguments the program uses; beyond it the routines report an error instead
// of looping on arguments of absurd size.
constexpr int maxiterations = 1000000;

// The incomplete Gamma ratio P and its complement Q. AS 32 computes P directly by its series and
// Q directly by its continued fraction; keeping the direct value preserves the relative accuracy
// of small upper tails (p-values).
struct GammaRatio {
    double p;
    double q;
};

constexpr GammaRatio gammaratioerror{-1.0, -1.0};

// Algorithm AS 32 (Bhattacharjee 1970).
GammaRatio incompletegammaratio(double x, double alpha, double ln_gamma_alpha) {
    if (x == 0) return {0.0, 1.0};
    if (!(x > 0) || !(alpha > 0) || !std::isfinite(x) || !std::isfinite(alpha) ||
        !std::isfinite(ln_gamma_alpha))
        return gammaratioerror;

    const double accurate = 1e-8, overflow = 1e30;
    const double factor = std::exp(alpha * std::log(x) - x - ln_gamma_alpha);

    if (x <= 1 || x < alpha) {
        // Series expansion.
        double gin = 1, term = 1, rn = alpha;
        int iterations = 0;
        do {
            if (++iterations > maxiterations) return gammaratioerror;
            rn += 1;
            term *= x / rn;
            gin += term;
        } while (term > accurate);
        const double p = gin * factor / alpha;
        return {p, 1.0 - p};
    }

    // Continued fraction.
    double a = 1 - alpha, b = a + x + 1, term = 0;
    double pn[6] = {1, x, x + 1, x * b, 0, 0};
    double gin = pn[2] / pn[3];
    for (int iterations = 0; iterations < maxiterations; ++iterations) {
        a += 1;
        b += 2;
        term += 1;
        const double an = a * term;
        pn[4] = b * pn[2] - an * pn[0];
        pn[5] = b * pn[3] - an * pn[1];
        if (pn[5] != 0) {
            const double rn = pn[4] / pn[5];
            const double dif = std::fabs(gin - rn);
            if (dif <= accurate && dif <= accurate * rn) {
                const double q = factor * gin;
                return {1.0 - q, q};
            }
            gin = rn;
        }
        for (int i = 0; i < 4; i++) pn[i] = pn[i + 2];
        if (std::fabs(pn[4]) >= overflow)
            for (int i = 0; i < 4; i++) pn[i] /= overflow;
    }
    return gammaratioerror;
}

}  // namespace

double LnGamma(double alpha) {
    // The recurrence below assumes a positive argument (and would not end for huge negative ones).
    if (!(alpha > 0) || !std::isfinite(alpha)) return std::lgamma(alpha);

    double x = alpha, f = 0;
    if (x < 7) {
        f = 1;
        double z = x - 1;
        while (++z < 7) f *= z;
        x = z;
        f = -std::log(f);
    }
    const double w = 1 / (x * x);
    return f + (x - 0.5) * std::log(x) - x + 0.918938533204673 +
           (((-0.000595238095238 * w + 0.000793650793651) * w - 0.002777777777778) * w +
            0.083333333333333) /
               x;
}

double IncompleteGamma(double x, double alpha, double ln_gamma_alpha) {
    return incompletegammaratio(x, alpha, ln_gamma_alpha).p;
}

double IncompleteGammaQ(double a, double x) {
    if (!(a > 0) || !std::isfinite(a) || std::isnan(x)) return -1.0;
    // A Gamma variable is never negative, so it exceeds every x <= 0.
    if (x <= 0) return 1.0;
    return incompletegammaratio(x, a, LnGamma(a)).q;
}

double PointNormal(double prob) {
    // Algorithm AS 70 (Odeh and Evans 1974).
    const double a0 = -0.322232431088, a1 = -1, a2 = -0.342242088547, a3 = -0.0204231210245;
    const double a4 = -0.453642210148e-4, b0 = 0.0993484626060, b1 = 0.588581570495;
    const double b2 = 0.531103462366, b3 = 0.103537752850, b4 = 0.0038560700634;

    const double p1 = prob < 0.5 ? prob : 1 - prob;
    if (!(p1 >= 1e-20)) return -9999;

    const double y = std::sqrt(std::log(1 / (p1 * p1)));
    const double z = y + ((((y * a4 + a3) * y + a2) * y + a1) * y + a0) /
                             ((((y * b4 + b3) * y + b2) * y + b1) * y + b0);
    return prob < 0.5 ? -z : z;
}

double PointChi2(double prob, double v) {
    // Algorithm AS 91 (Best and Roberts 1975).
    const double e = 0.5e-6, aa = 0.6931471805;
    if (!(prob >= 0.000002 && prob <= 0.999998) || !(v > 0) || !std::isfinite(v)) return -1;

    const double p = prob;
    const double g = LnGamma(v / 2);
    const double xx = v / 2, c = xx - 1;
    double ch;

    if (v < -1.24 * std::log(p)) {
        // Starting approximation for small chi-square values.
        ch = std::pow(p * xx * std::exp(g + xx * aa), 1 / xx);
        if (ch - e < 0) return ch;
    } else if (v <= 0.32) {
        // Starting approximation for v <= 0.32, refined to 1 %.
        ch = 0.4;
        const double a = std::log(1 - p);
        double q;
        int iterations = 0;
        do {
            q = ch;
            const double p1 = 1 + ch * (4.67 + ch);
            const double p2 = ch * (6.73 + ch * (6.66 + ch));
            const double t = -0.5 + (4.67 + 2 * ch) / p1 - (6.73 + ch * (13.32 + 3 * ch)) / p2;
            ch -= (1 - std::exp(a + g + 0.5 * ch + c * aa) * p2 / p1) / t;
        } while (std::fabs(q / ch - 1) > 0.01 && ++iterations < maxiterations);
    } else {
        // Wilson and Hilferty's approximation, or a tail approximation for large values.
        const double x = PointNormal(p);
        const double p1 = 0.222222 / v;
        ch = v * std::pow(x * std::sqrt(p1) + 1 - p1, 3.0);
        if (ch > 2.2 * v + 6) ch = -2 * (std::log(1 - p) - c * std::log(0.5 * ch) + g);
    }

    // Seven-term Taylor series steps until the relative change is at most e.
    bool converged = false;
    for (int iterations = 0; iterations < maxiterations && !converged; ++iterations) {
        const double q = ch;
        const double p1 = 0.5 * ch;
        double t = IncompleteGamma(p1, xx, g);
        if (t < 0) return -1;
        const double p2 = p - t;
        t = p2 * std::exp(xx * aa + g + p1 - c * std::log(ch));
        const double b = t / ch;
        const double a = 0.5 * t - b * c;

        const double s1 = (210 + a * (140 + a * (105 + a * (84 + a * (70 + 60 * a))))) / 420;
        const double s2 = (420 + a * (735 + a * (966 + a * (1141 + 1278 * a)))) / 2520;
        const double s3 = (210 + a * (462 + a * (707 + 932 * a))) / 2520;
        const double s4 = (252 + a * (672 + 1182 * a) + c * (294 + a * (889 + 1740 * a))) / 5040;
        const double s5 = (84 + 264 * a + c * (175 + 606 * a)) / 2520;
        const double s6 = (120 + c * (346 + 127 * c)) / 5040;
        ch += t * (1 + 0.5 * t * s1 - b * c * (s1 - b * (s2 - b * (s3 - b * (s4 - b * (s5 - b * s6))))));
        converged = !(std::fabs(q / ch - 1) > e);
    }
    // A failed iteration (no convergence, or a value outside [0, inf)) is an error, not a quantile.
    if (!converged || !(ch >= 0) || !std::isfinite(ch)) return -1;
    return ch;
}

double icdfGamma(double y, double shape) {
    const double chi = PointChi2(y, 2 * shape);
    // Test the error value itself: divided by a negative shape it would look like a rate.
    if (chi < 0) return 0;
    return chi / (2 * shape);
}

double chi2prob(int deg, double chi2) {
    return IncompleteGammaQ(deg / 2.0, chi2 / 2.0);
}

double chi2test(const double* ef, const int* of, int numcat, int& chi2fail) {
    chi2fail = 0;
    int samples = 0;
    for (int j = 0; j < numcat; j++) samples += of[j];

    double chi2 = 0;
    int zeroexpected = 0, below1 = 0, below5 = 0;
    for (int j = 0; j < numcat; j++) {
        const double efn = ef[j] * samples;
        if (efn != 0) {
            const double diff = of[j] - efn;
            chi2 += diff * diff / efn;
        } else {
            zeroexpected++;
            std::printf("FPE error: samples=%d, ef[%d]=%e, of[%d]=%d, efn=%e, nc=%d, rc=%d\n", samples, j,
                        ef[j], j, of[j], efn, numcat, numcat - zeroexpected);
            std::printf("PLEASE REPORT THIS ERROR TO DEVELOPERS !!!\n");
            std::fflush(stdout);
        }
        if (efn < 1) below1++;
        if (efn < 5) below5++;
    }

    // The degrees of freedom stay numcat - 1 even when categories were skipped.
    const double p = chi2prob(numcat - 1, chi2);
    if (below1 > 0 || below5 > samples / 5) chi2fail = 1;
    return p;
}

void computestat(const double* data, int n, double& mean, double& err) {
    mean = 0;
    err = 0;
    if (n < 1) return;
    double sum = 0;
    for (int i = 0; i < n; i++) sum += data[i];
    mean = sum / n;
    if (n == 1) return;
    double squares = 0;
    for (int i = 0; i < n; i++) squares += (data[i] - mean) * (data[i] - mean);
    err = std::sqrt(squares) / std::sqrt(static_cast<double>(n - 1) * n);
}

void YangDiscreteGamma(double shape, int c, double* x) {
    if (c < 1) return;
    double sum = 0;
    for (int i = 0; i < c; i++) {
        x[i] = icdfGamma((2.0 * i + 1) / (2.0 * c), shape);
        sum += x[i];
    }
    const double mean = sum / c;
    // When every quantile failed the rates stay 0 (the caller raises them to its floor).
    if (mean > 0)
        for (int i = 0; i < c; i++) x[i] /= mean;
}

}  // namespace zandel
