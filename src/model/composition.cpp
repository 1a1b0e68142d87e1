#include "model/composition.h"

#include <algorithm>

#include "data/patterns.h"
#include "model/distributions.h"

namespace zandel {

double homogentest(int taxon) {
    // The classes are the states of the composition itself; in a run they number tpmradix
    // (both come from gettpmradix), and taking the arrays' own size keeps the test inside them.
    const int numcat = static_cast<int>(std::min(Freqtpm.size(), Basecomp.cols()));
    return chi2test(Freqtpm.data(), Basecomp[taxon], numcat, chi2fail);
}

}  // namespace zandel
