// Rate heterogeneity: the relative rates of the rate categories and the standard errors of the
// rate parameters. The options themselves (rhetmode, numcats, Geta, fracinv) are run settings.
#pragma once

#include "util/arrays.h"

namespace zandel {

inline dvector Rates;        // numcats relative category rates, each category of probability 1/numcats
inline double geerr = 0.0;   // standard error of the estimate of Geta
inline double fierr = 0.0;   // standard error of the estimate of fracinv

// Recomputes Rates from numcats, Geta and fracinv. With one category the rate is 1 (uniform and
// two-rate models: the variable rate is not rescaled by fracinv). Otherwise the discrete Gamma
// rates of shape (1 - Geta) / Geta are divided by 1 - fracinv, so that the mean rate over all
// sites, invariable ones included, is 1; rates below 1e-6 are raised to 1e-6.
void updaterates();

}  // namespace zandel
