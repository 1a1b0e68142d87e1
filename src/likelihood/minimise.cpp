/*
 * Decides from one parameter's last move whether another minimisation cycle is needed.
 */
#include "likelihood/minimise.h"

#include <algorithm>
#include <cmath>

namespace zandel {

bool unsettled(double tol, double from, double to) {
    return std::fabs(to - from) > 3.3 * tol * std::max(1.0, std::fabs(from));
}

}  // namespace zandel
