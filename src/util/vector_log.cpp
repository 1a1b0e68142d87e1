#include "util/vector_log.h"

#include <cfloat>
#include <cmath>
#include <cstdint>
#include <cstring>

#include "util/simd.h"

namespace zandel {

namespace {

ZANDEL_HOT_INLINE std::uint64_t bitsof(double x) {
    std::uint64_t b;
    std::memcpy(&b, &x, sizeof b);
    return b;
}

ZANDEL_HOT_INLINE double doubleof(std::uint64_t b) {
    double x;
    std::memcpy(&x, &b, sizeof x);
    return x;
}

// ln 2 in two parts: the upper one has zeros in its low bits, so that e * ln2hi is exact for
// every exponent e of a double.
constexpr double ln2hi = 6.93147180369123816490e-01;
constexpr double ln2lo = 1.90821492927058770002e-10;

// x = 2^e m with m in [sqrt(1/2), sqrt(2)); ln m = 2 atanh(s), s = (m - 1) / (m + 1), |s| < 0.172,
// from its series to the power s^23, whose next term is below 2^-60 of the sum.
ZANDEL_HOT_INLINE double lognormal(double x) {
    // Shifting the bits by those of sqrt(1/2) moves the exponent up exactly where the mantissa
    // passes sqrt(2), without a branch; the exponent then comes out as a double by the 2^52 trick.
    constexpr std::uint64_t sqrthalf = 0x3fe6a09e667f3bcdULL;
    const std::uint64_t u = bitsof(x) + (0x3ff0000000000000ULL - sqrthalf);
    const double e = doubleof((u >> 52) | 0x4330000000000000ULL) - (4503599627370496.0 + 1023.0);
    const double m = doubleof((u & 0x000fffffffffffffULL) + sqrthalf);
    const double s = (m - 1.0) / (m + 1.0);
    const double s2 = s * s;
    double p = 1.0 / 23.0;
    p = p * s2 + 1.0 / 21.0;
    p = p * s2 + 1.0 / 19.0;
    p = p * s2 + 1.0 / 17.0;
    p = p * s2 + 1.0 / 15.0;
    p = p * s2 + 1.0 / 13.0;
    p = p * s2 + 1.0 / 11.0;
    p = p * s2 + 1.0 / 9.0;
    p = p * s2 + 1.0 / 7.0;
    p = p * s2 + 1.0 / 5.0;
    p = p * s2 + 1.0 / 3.0;
    // ln m = 2s + 2s * s2 * p, the small part added last.
    const double twos = 2.0 * s;
    return e * ln2hi + (twos + (twos * s2 * p + e * ln2lo));
}

}  // namespace

ZANDEL_SIMD_CLONES void logarray(const double* x, double* out, int n) {
    for (int i = 0; i < n; i++) out[i] = lognormal(x[i]);
    // The arguments outside the normal positive range, rare, the way std::log treats them.
    for (int i = 0; i < n; i++)
        if (!(x[i] >= DBL_MIN && x[i] <= DBL_MAX)) out[i] = std::log(x[i]);
}

}  // namespace zandel
