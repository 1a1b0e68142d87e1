#include "run/settings.h"

#include "data/alignment.h"
#include "quartets/mapping_diagram_svg.h"
#include "run/cmdline.h"

namespace zandel {

void setdefaults() {
    setdefaultfilenames();
    usebestq_optn = 0;
    savequartlh_optn = 0;
    saveqlhbin_optn = 0;
    savequart_optn = 0;
    readquart_optn = 0;
    savesitelh_optn = 0;
    savesiterate_optn = 0;
    savesvg_optn = 0;
    savenexus_optn = 0;
    savenexusjoin_optn = 1;
    savenexusptsplits_optn = 0;
    savenexusptorder_optn = 0;
    printrmatr_optn = 0;
    fixedorder_optn = 0;
    conssub50_optn = 0;
    qsupport_optn = 0;
    readsubset_optn = 0;
    consensus_optn = 0;
    usebranch_optn = 0;
    dotreetest_optn = 1;
    dotreelh_optn = 1;
    randseed = -1;
    setprefix_optn = 0;
}

unsigned long long countquartets(int nclusters, unsigned long long a, unsigned long long b,
                                 unsigned long long c, unsigned long long d, unsigned long long n) {
    switch (nclusters) {
        case 4: return a * b * c * d;
        case 3: return a * b * (c * (c - 1) / 2);
        case 2: return (a * (a - 1) / 2) * (b * (b - 1) / 2);
        default:
            if (n < 4) return 0;
            // Divide as early as possible so the product stays exact far beyond 32 bits.
            return n * (n - 1) / 2 * (n - 2) / 3 * (n - 3) / 4;
    }
}

void compnumqts() {
    if (lmqts != 0) {
        Numquartets = lmqts;
        return;
    }
    auto size = [](int s) { return static_cast<unsigned long long>(s < 0 ? 0 : s); };
    Numquartets = countquartets(numclust, size(clustA), size(clustB), size(clustC), size(clustD), size(Maxspc));
}

void menustart() {
    Geta = 0.05;
    fracinv = 0.0;
    locroot = -1;
    rhetmode = 0;
    numcats = 1;
    grate_optim = 0;
    fracinv_optim = 0;
    compclock = 0;
    qcalg_optn = 0;
    approxp_optn = 1;
    listqptrees_optn = 0;
    if (Maxspc <= 6) {
        approxqp_optn = 0;
        quartcrit_optn = 1;
    } else {
        approxqp_optn = 1;
        quartcrit_optn = 0;
    }
    codon_optn = 0;
    if (Maxspc <= 25) Numtrial = 1000;
    else if (Maxspc <= 50) Numtrial = 10000;
    else if (Maxspc <= 75) Numtrial = 25000;
    else Numtrial = 50000;
    tstvf84 = 0.0;
    outgroup = 0;
    sym_optn = 0;
    show_optn = 0;
    typ_optn = 0;
    lmqts = 0;
    utree_optn = 1;
    numclust = 1;
    compnumqts();
    if (Numquartets > 10000) {
        lmqts = 10000;
        compnumqts();
    }
    if (seqnumcheck != 0 && zandelmode == 0) zandelmode = 1;
    if (seqnumcheck == 1 && typ_optn == 1) typ_optn = 0;
}

}  // namespace zandel
