#include "model/rates.h"

#include "model/distributions.h"
#include "model/options.h"

namespace zandel {

void updaterates() {
    // Rates is normally allocated with numcats entries when the likelihood engine starts; a
    // change of numcats since then (or no allocation yet) must not make us write past its end.
    const std::size_t ncat = numcats > 1 ? static_cast<std::size_t>(numcats) : 1;
    ensuresize(Rates, ncat, "step 1 in new_dvector");

    if (ncat == 1) {
        Rates[0] = 1.0;
        return;
    }
    if (Geta == 0.0) {
        for (double& r : Rates) r = 1.0;
        return;
    }

    const double alpha = (1.0 - Geta) / Geta;
    YangDiscreteGamma(alpha, static_cast<int>(ncat), Rates.data());
    for (double& r : Rates) {
        r /= 1.0 - fracinv;
        if (r < 1e-6) r = 1e-6;
    }
}

}  // namespace zandel
