/*
 * Turns the per-category pattern likelihoods of an evaluated tree into per-site results and prints
 * them. Calculation runs over patterns, and Alias maps each alignment site to its pattern only at
 * printing, so sites sharing a pattern show the same value. findbestratecombination reads Ctree
 * and fills bestrate, which both rate printers then read, so it has to run before them unless the
 * rates are uniform.
 */
#include "likelihood/site_likelihood.h"

#include <cerrno>
#include <cmath>

#include "data/coding.h"
#include "data/patterns.h"
#include "likelihood/engine_start.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"
#include "model/rates.h"
#include "model/options.h"
#include "util/output_files.h"

namespace zandel {

void allsitelkl(const dmatrix& cdl, double* aslkl) {
    for (int s = 0; s < Numptrn; s++) aslkl[s] = patternloglkl(cdl, s);
}

void findbestratecombination() {
    const dmatrix& cdl = Ctree->condlkl;
    // A scale record whose length differs from the pattern count is ignored and the table is read
    // as unscaled; this also keeps the index s in range.
    const bool scaled = condlklscale.size() == static_cast<std::size_t>(Numptrn);
    // The variable part is split evenly: fracinv 0.2 with 4 categories gives each a weight of 0.2.
    const double share = (1.0 - fracinv) / numcats;
    for (int s = 0; s < Numptrn; s++) {
        // The category values carry the pattern's scale factor; the invariable value is brought to
        // the same scale so that the comparison is that of the true likelihoods.
        double best = 0.0;
        if (constpat[s] == 1) {
            best = fracinv * Freqtpm[static_cast<unsigned char>(Seqpat[0][s])];
            if (scaled && condlklscale[s] != 0.0) best *= std::exp(-condlklscale[s]);
        }
        int bestcat = 0;
        for (int c = 1; c <= numcats; c++) {
            const double candidate = share * cdl[c - 1][s];
            // With best starting at 0, even a candidate that underflowed to 0 wins, so a pattern
            // that is not constant does not end up as invariable.
            if (candidate >= best) {
                best = candidate;
                bestcat = c;
            }
        }
        bestrate[s] = bestcat;
    }
    bestratefound = 1;
}

void printbestratecombination(FILE* fp) {
    for (int i = 0; i < Maxsite; i++) {
        std::fprintf(fp, "%2d", bestrate[Alias[i]]);
        // Site 30 is also a multiple of 10, so the line end is tested first.
        if ((i + 1) % 30 == 0) std::fprintf(fp, "\n");
        else if ((i + 1) % 10 == 0) std::fprintf(fp, "  ");
    }
    if (Maxsite % 30 != 0) std::fprintf(fp, "\n");
}

void printbestratecombinationtofile(FILE* fp, int rhettype) {
    std::fprintf(fp, " 1 %d %d \n", Maxsite, numcats);
    char name[32];
    switch (rhettype) {
        case 1: std::snprintf(name, sizeof name, "%drates", numcats); break;
        case 2: std::snprintf(name, sizeof name, "1inv+1var"); break;
        case 3: std::snprintf(name, sizeof name, "1inv+%d", numcats); break;
        default: std::snprintf(name, sizeof name, "uniform"); break;
    }
    std::fprintf(fp, "%-10s", name);
    for (int i = 0; i < Maxsite; i++) {
        if (rhettype == 0) {
            std::fprintf(fp, " 1.0");
        } else {
            const int c = bestrate[Alias[i]];
            // Rates has no entry for category 0; category 1 is at index 0.
            std::fprintf(fp, " %.5f", c == 0 ? 0.0 : Rates[c - 1]);
        }
    }
    std::fprintf(fp, "\n");
}

void writesitelklvectorphy(FILE* outf, const char* name, int numsite, const double* aslkl) {
    std::fprintf(outf, "%s", name);
    for (int i = 0; i < numsite; i++) {
        // A lost write stops the run with the file's name and the reason, as for every result file.
        if (std::fprintf(outf, " %.5f", aslkl[Alias[i]]) < 0) failedwrite(outf, errno);
    }
    std::fprintf(outf, "\n");
}

void writesitelklmatrixphy(FILE* outf, int numut, int numsite, const dmatrix& allslkl, const dmatrix& allslklc,
                           int clock) {
    // With the clock each tree has two rows, so 3 trees announce 6.
    std::fprintf(outf, " %d %d \n", clock ? 2 * numut : numut, numsite);
    char name[32];
    for (int t = 0; t < numut; t++) {
        std::snprintf(name, sizeof name, "tr%-7d  ", t + 1);
        writesitelklvectorphy(outf, name, numsite, allslkl[t]);
    }
    if (!clock) return;
    for (int t = 0; t < numut; t++) {
        // Both name formats fill 11 characters up to 7 digits, which keeps the value columns
        // aligned.
        std::snprintf(name, sizeof name, "ctr%-7d ", t + 1);
        writesitelklvectorphy(outf, name, numsite, allslklc[t]);
    }
}

}  // namespace zandel
