/*
 * Sets the number of quartets to analyse: the random sample size if one is given, otherwise a
 * count from the cluster sizes.
 */
#include "quartets/options.h"

#include "data/alignment.h"
#include "quartets/numbering.h"

namespace zandel {

unsigned long long countquartets(int nclusters, unsigned long long a, unsigned long long b,
                                 unsigned long long c, unsigned long long d, unsigned long long n) {
    switch (nclusters) {
        case 4: return a * b * c * d;
        case 3: return a * b * (c * (c - 1) / 2);
        // Pairs from each side: sizes 4 and 3 give 6 * 3 = 18; size 0 gives 0, despite a - 1
        // wrapping.
        case 2: return (a * (a - 1) / 2) * (b * (b - 1) / 2);
        default: return choose4(n);
    }
}

void compnumqts() {
    if (lmqts != 0) {
        Numquartets = lmqts;
        return;
    }
    // A negative size would turn into a huge unsigned count, so it becomes 0.
    auto size = [](int s) { return static_cast<unsigned long long>(s < 0 ? 0 : s); };
    Numquartets = countquartets(numclust, size(clustA), size(clustB), size(clustC), size(clustD), size(Maxspc));
}

}  // namespace zandel
