/*
 * Checks logarray against std::log: positive normal doubles may differ by up to 2 ulps, while
 * zeros, negatives, subnormals, infinities and NaN must match exactly. Both tests fill one array,
 * make a single call and compare each element.
 */
#include "util/vector_log.h"

#include <gtest/gtest.h>

#include <cfloat>
#include <cmath>
#include <limits>
#include <random>
#include <vector>

#include "support/ulps.h"

namespace zandel {
namespace {

using testing_support::ulps;

TEST(VectorLog, WithinTwoUnitsInTheLastPlaceOfTheLibraryLogarithm) {
    std::vector<double> x;
    std::mt19937_64 random(7);
    // Powers from 1e-307 to 1e308 stay inside the normal doubles, so no draw is subnormal or
    // infinite.
    std::uniform_real_distribution<double> exponent(-307.0, 308.0);
    for (int i = 0; i < 20000; i++) x.push_back(std::pow(10.0, exponent(random)));
    // Near 1, where the logarithm is small and cancellation would show.
    std::uniform_real_distribution<double> offset(-0.4, 0.4);
    for (int i = 0; i < 20000; i++) x.push_back(1.0 + offset(random) * std::pow(10.0, -12.0 * (i % 7) / 6.0));
    // Powers of two, the ends of the mantissa range and the switch at the square root of 2.
    for (int e = -1022; e <= 1023; e += 7) {
        // For each e this takes the lowest value of the binade, both sides of sqrt(2) within it,
        // and its highest value. With e = 0 that is 1, about 1.41421 twice, and just under 2.
        x.push_back(std::ldexp(1.0, e));
        x.push_back(std::ldexp(std::sqrt(2.0), e));
        x.push_back(std::nextafter(std::ldexp(std::sqrt(2.0), e), 0.0));
        x.push_back(std::nextafter(std::ldexp(2.0, e), 0.0));
    }
    x.push_back(DBL_MIN);
    x.push_back(DBL_MAX);
    // Must stay the last element pushed, because the exact check below reads out.back().
    x.push_back(1.0);
    std::vector<double> out(x.size());
    logarray(x.data(), out.data(), static_cast<int>(x.size()));
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); i++) {
        const double u = ulps(out[i], std::log(x[i]));
        EXPECT_LE(u, 2.0) << "x = " << x[i];
        worst = std::max(worst, u);
    }
    EXPECT_EQ(out.back(), 0.0);  // ln 1
    RecordProperty("worst_ulps", std::to_string(worst));
}

TEST(VectorLog, ArgumentsOutsideTheNormalRangeAsTheLibraryGivesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    const std::vector<double> x = {0.0, -0.0, -1.0, 4.9e-324, 1e-310, inf, -inf, std::nan("")};
    std::vector<double> out(x.size());
    logarray(x.data(), out.data(), static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); i++) {
        const double expected = std::log(x[i]);
        // NaN compares unequal even to itself, so it needs its own check; the infinities from zero
        // and inf compare normally.
        if (std::isnan(expected)) EXPECT_TRUE(std::isnan(out[i])) << x[i];
        else EXPECT_EQ(out[i], expected) << x[i];
    }
}

}  // namespace
}  // namespace zandel
