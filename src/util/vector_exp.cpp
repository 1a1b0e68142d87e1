#include "util/vector_exp.h"

#include <cmath>
#include <cstdint>
#include <cstring>

#include "util/simd.h"

namespace zandel {

namespace {

// ln 2 in two parts: the upper one has zeros in its low bits, so that k * ln2hi is exact for
// every |k| < 2^11.
constexpr double ln2hi = 6.93147180369123816490e-01;
constexpr double ln2lo = 1.90821492927058770002e-10;
constexpr double invln2 = 1.44269504088896338700e+00;
constexpr double roundshift = 0x1.8p52;  // adding it rounds to an integer held in the low bits
constexpr double fastlimit = 700.0;       // 2^k stays a normal number below it

// exp(x) = 2^k exp(r), k = round(x / ln 2), |r| <= ln 2 / 2, exp(r) from its Taylor series to
// r^13, whose next term is below 2^-58 of the sum.
ZANDEL_HOT_INLINE double expreduced(double x) {
    const double shifted = x * invln2 + roundshift;
    const double k = shifted - roundshift;
    const double r = (x - k * ln2hi) - k * ln2lo;
    double p = 1.0 / 6227020800.0;  // 1/13!
    p = p * r + 1.0 / 479001600.0;
    p = p * r + 1.0 / 39916800.0;
    p = p * r + 1.0 / 3628800.0;
    p = p * r + 1.0 / 362880.0;
    p = p * r + 1.0 / 40320.0;
    p = p * r + 1.0 / 5040.0;
    p = p * r + 1.0 / 720.0;
    p = p * r + 1.0 / 120.0;
    p = p * r + 1.0 / 24.0;
    p = p * r + 1.0 / 6.0;
    p = p * r + 0.5;
    // exp(r) = 1 + r + r^2 p, the small part added first.
    const double er = 1.0 + (r + r * r * p);
    // 2^k from the low bits of shifted, which hold k: its exponent field is k + 1023.
    std::uint64_t bits;
    std::memcpy(&bits, &shifted, sizeof bits);
    const std::uint64_t scalebits = (bits + 1023) << 52;
    double scale;
    std::memcpy(&scale, &scalebits, sizeof scale);
    return er * scale;
}

}  // namespace

ZANDEL_SIMD_CLONES void exparray(const double* x, double* out, int n) {
    for (int i = 0; i < n; i++) out[i] = expreduced(x[i]);
    // The arguments outside the fast range, rare, the way std::exp treats them.
    for (int i = 0; i < n; i++)
        if (!(std::fabs(x[i]) <= fastlimit)) out[i] = std::exp(x[i]);
}

}  // namespace zandel
