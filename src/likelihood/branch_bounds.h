// Bounds of every optimised branch length and distance, in expected substitutions per 100 sites.
#pragma once

namespace zandel {

inline constexpr double minbranchlength = 0.001;
inline constexpr double maxbranchlength = 900.0;

// Start of the search for a length: x0, or one unit inside the bounds when x0 is on or beyond one.
inline double startinsidebounds(double x0) {
    if (x0 <= minbranchlength) return 1.0 + minbranchlength;
    if (x0 >= maxbranchlength) return maxbranchlength - 1.0;
    return x0;
}

}  // namespace zandel
