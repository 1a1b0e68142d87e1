#include "likelihood/distances.h"

#include <cfloat>
#include <cmath>
#include <utility>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/options.h"
#include "data/patterns.h"
#include "likelihood/branch_bounds.h"
#include "likelihood/minimise.h"
#include "model/eigen.h"
#include "model/options.h"
#include "model/rates.h"
#include "util/parallel.h"

namespace zandel {

namespace {

constexpr double distancetolerance = 1e-4;  // fractional tolerance of the minimiser

// The pair under comparison seen through its state pairs only: a site pattern enters the pair
// likelihood through the states (a, b) of the two sequences alone, so the pattern weights are
// summed once per pair into a table of the state pairs that occur, and every trial distance then
// costs numcats transition matrices plus one term per occurring state pair instead of a pass over
// all patterns.
struct PairTable {
    int numstates = 0;           // number of occurring state pairs (a, b), both proper states
    ivector index;               // a * tpmradix + b of each occurring state pair
    dvector weight;              // sites showing that state pair
    dvector counts;              // tpmradix x tpmradix work table of the counting
    double constant = 0.0;       // log-likelihood terms that do not depend on the distance
};

thread_local PairTable pair;

}  // namespace

void setpair(int i, int j) {
    seqchi = Seqpat[i];
    seqchj = Seqpat[j];
    const int r = tpmradix;
    const std::size_t cells = static_cast<std::size_t>(r) * r;
    if (pair.counts.size() != cells) {
        pair.counts = new_dvector(cells);
        pair.index = new_ivector(cells);
        pair.weight = new_dvector(cells);
    } else {
        for (double& c : pair.counts) c = 0.0;
    }

    // A site with a gap or unknown character in one sequence has likelihood pi(known state),
    // whatever the distance (the unknown state is summed over); with both unknown it is 1. The
    // factor pi(a) of every site with two proper states is likewise independent of the distance.
    // These terms are kept so that pairlkl is the true negative log-likelihood of the pair.
    double constant = 0.0;
    for (int k = 0; k < Numptrn; k++) {
        const int a = static_cast<unsigned char>(seqchi[k]);
        const int b = static_cast<unsigned char>(seqchj[k]);
        const double w = Weight[k];
        if (a < r && b < r) {
            pair.counts[static_cast<std::size_t>(a) * r + b] += w;
            constant += w * std::log(Freqtpm[a]);
        } else if (a < r) {
            constant += w * std::log(Freqtpm[a]);
        } else if (b < r) {
            constant += w * std::log(Freqtpm[b]);
        }
    }

    int n = 0;
    for (std::size_t cell = 0; cell < cells; cell++) {
        if (pair.counts[cell] == 0.0) continue;
        pair.index[n] = static_cast<int>(cell);
        pair.weight[n] = pair.counts[cell];
        n++;
    }
    pair.numstates = n;
    pair.constant = constant;
}

void initdistan() {
    if (Distanmat.rows() != static_cast<std::size_t>(Maxspc) || Distanmat.cols() != static_cast<std::size_t>(Maxspc))
        Distanmat = new_dmatrix(Maxspc, Maxspc);
    const int r = tpmradix;
    const bool doublets = data_optn == 0 && SH_optn;
    for (int i = 0; i < Maxspc; i++) {
        Distanmat[i][i] = 0.0;
        for (int j = i + 1; j < Maxspc; j++) {
            const char* si = Seqpat[i];
            const char* sj = Seqpat[j];
            double ndiff = 0.0;
            for (int k = 0; k < Numptrn; k++) {
                const int a = static_cast<unsigned char>(si[k]);
                const int b = static_cast<unsigned char>(sj[k]);
                if (a != b && a < r && b < r) ndiff += Weight[k];
            }
            double dist = 0.0;
            if (ndiff > 0.0) {
                // The divisor is the number of all sites, gapped ones included.
                const double p = ndiff / Maxsite;
                const double b = 1.0 - p * r / (r - 1.0);
                if (b > 0.0 && !doublets) dist = -100.0 * ((r - 1.0) / r) * std::log(b);
                else dist = 100.0 * p;
                if (dist < minbranchlength) dist = minbranchlength;
                if (dist > maxbranchlength) dist = maxbranchlength;
            }
            Distanmat[i][j] = Distanmat[j][i] = dist;
        }
    }
}

double pairlkl(double arc) {
    const int r = tpmradix;
    const std::size_t cells = static_cast<std::size_t>(r) * r;
    const int ncat = numcats;
    for (int c = 0; c < ncat; c++) tprobmtrx(arc * Rates[c], ltprobr[c].data());

    // With invariable sites the likelihood of a site with states a and b is
    //     pi(a) * ((1 - fi) * Pmean(a, b) + fi * [a = b]),
    // Pmean the mean of the category transition probabilities: the variable and the invariable
    // part are both weighted by the frequency of the starting state. Adding fi * pi(a) to an
    // unweighted (1 - fi) * Pmean(a, b) instead would mix a conditional with a joint probability
    // and move the maximum away from the ML distance of the invariable-sites model. Without
    // invariable sites this only adds the constant ln pi(a), so the distances are unchanged.
    const double fi = fracinv;
    const double* probs = ltprobr.data();
    double lnl = pair.constant;
    for (int n = 0; n < pair.numstates; n++) {
        const int cell = pair.index[n];
        double p = 0.0;
        for (int c = 0; c < ncat; c++) p += probs[c * cells + cell];
        if (ncat > 1) p /= ncat;
        double e = (1.0 - fi) * p;
        if (cell % (r + 1) == 0) e += fi;  // a = b
        // Keeps the objective finite should a probability underflow to 0.
        if (e < DBL_MIN) e = DBL_MIN;
        lnl += pair.weight[n] * std::log(e);
    }
    return -lnl;
}

double mldistance(int i, int j, double init) {
    if (i == j || init == 0.0) return 0.0;
    // This thread's transition matrices, sized for the model (a new thread starts without).
    const std::size_t ncat = static_cast<std::size_t>(numcats), r = static_cast<std::size_t>(tpmradix);
    if (ltprobr.planes() != ncat || ltprobr.rows() != r || ltprobr.cols() != r) allocltprobr();
    setpair(i, j);
    double start = init;
    start = startinsidebounds(start);
    double fx, f2x;
    return onedimenmin(minbranchlength, start, maxbranchlength, pairlkl, distancetolerance, fx, f2x);
}

void computepairdistances(const std::vector<std::pair<int, int>>& pairs, std::vector<double>& result) {
    parallelfor(pairs.size(), [&pairs, &result](std::size_t k) {
        const auto [i, j] = pairs[k];
        result[k] = mldistance(i, j, Distanmat[i][j]);
    });
}

void computedistan() {
    // Each pair depends only on its own start value, so the pairs are computed in parallel into
    // their own slots and stored afterwards, in the row order of the pairs.
    std::vector<std::pair<int, int>> pairs;
    for (int i = 0; i < Maxspc; i++)
        for (int j = i; j < Maxspc; j++) pairs.emplace_back(i, j);
    std::vector<double> result(pairs.size());
    pairdistances(pairs, result);
    for (std::size_t k = 0; k < pairs.size(); k++) {
        const auto [i, j] = pairs[k];
        Distanmat[i][j] = Distanmat[j][i] = result[k];
    }
}

}  // namespace zandel
