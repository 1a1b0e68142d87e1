// Distances between doubles in units of the last place, for the tests of the vector functions.
#pragma once

#include <cmath>
#include <limits>

namespace testing_support {

// Distance of a from b in units of the last place of b.
inline double ulps(double a, double b) {
    if (a == b) return 0.0;
    const double gap = std::nextafter(std::fabs(b), std::numeric_limits<double>::infinity()) - std::fabs(b);
    return std::fabs(a - b) / gap;
}

}  // namespace testing_support
