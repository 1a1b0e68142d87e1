/*
 * Checks exparray against std::exp in two ways. Inputs from -700 to 700 may differ by up to 2
 * ulps, while those beyond, with infinities and NaN, must match exactly. Each test passes one
 * whole array per call, then compares element by element.
 */
#include "util/vector_exp.h"

#include <gtest/gtest.h>

#include <cmath>
#include <limits>
#include <random>
#include <string>
#include <vector>

#include "support/ulps.h"

namespace zandel {
namespace {

using testing_support::ulps;

// The fixed seed repeats the same draws on every run, so a failing x can be reproduced.
TEST(VectorExp, WithinTwoUnitsInTheLastPlaceOfTheLibraryExponential) {
    std::vector<double> x;
    std::mt19937_64 random(11);
    std::uniform_real_distribution<double> wide(-700.0, 700.0);
    for (int i = 0; i < 20000; i++) x.push_back(wide(random));
    // The arguments of transition probabilities: eigenvalue times length, small and negative.
    std::uniform_real_distribution<double> narrow(-30.0, 0.0);
    // The exponent steps from 0 to -15 by 1.5 as i % 11 goes from 0 to 10, so magnitudes shrink
    // from 30 to about 3e-14.
    for (int i = 0; i < 20000; i++) x.push_back(narrow(random) * std::pow(10.0, -15.0 * (i % 11) / 10.0));
    // Around the switches of k = round(x / ln 2), and the ends of the fast range.
    for (int k = -1000; k <= 1000; k += 3) {
        const double half = (k + 0.5) * std::log(2.0);
        x.push_back(half);
        x.push_back(std::nextafter(half, 0.0));
    }
    for (double v : {-700.0, 700.0, 0.0, -0.0, 1e-300, -1e-300, 1.0, -1.0}) x.push_back(v);
    std::vector<double> out(x.size());
    exparray(x.data(), out.data(), static_cast<int>(x.size()));
    double worst = 0.0;
    for (std::size_t i = 0; i < x.size(); i++) {
        const double u = ulps(out[i], std::exp(x[i]));
        EXPECT_LE(u, 2.0) << "x = " << x[i];
        worst = std::max(worst, u);
    }
    RecordProperty("worst_ulps", std::to_string(worst));
}

TEST(VectorExp, ArgumentsOutsideTheFastRangeAsTheLibraryGivesThem) {
    const double inf = std::numeric_limits<double>::infinity();
    // 709.7 still gives a finite result but 709.8 overflows to infinity; -745.0 gives a subnormal
    // and -746.0 rounds to zero.
    const std::vector<double> x = {700.5, 709.7, 709.8, 1e10, -700.5, -745.0, -746.0, -1e10, inf, -inf, std::nan("")};
    std::vector<double> out(x.size());
    exparray(x.data(), out.data(), static_cast<int>(x.size()));
    for (std::size_t i = 0; i < x.size(); i++) {
        const double expected = std::exp(x[i]);
        if (std::isnan(expected)) EXPECT_TRUE(std::isnan(out[i])) << x[i];
        else EXPECT_EQ(out[i], expected) << x[i];
    }
}

}  // namespace
}  // namespace zandel
