#include "likelihood/distances.h"

#include <algorithm>
#include <cfloat>
#include <cmath>
#include <cstring>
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
#include "util/simd.h"
#include "util/vector_log.h"

namespace zandel {

namespace {

constexpr double distancetolerance = 1e-4;  // fractional tolerance of the minimiser

// State pairs are computed in groups of pairlanes in one vector variable (GNU vector extension:
// one AVX-512 register, two AVX2 or four SSE2 registers), two groups at a time so that two
// chains of additions overlap.
constexpr int pairlanes = 8;
constexpr int pairstep = 2 * pairlanes;
constexpr int productsize = 4;  // pairs of one site each whose probabilities are multiplied before the log
using pairgroup = double __attribute__((vector_size(pairlanes * sizeof(double))));


// prob[n] = the likelihood of state pair n (a, b) at one trial, divided by pi(a) (see pairlkl):
// the mean over the categories of |P_c(a, b)| (as tprobmtrx gives it), with the invariable part.
ZANDEL_SIMD_CLONES void pairprobabilities(const PairTable& t, int states, int ncat, double fi, double* prob) {
    const int m = t.stride;
    for (int n = 0; n < m; n++) prob[n] = 0.0;
    for (int c = 0; c < ncat; c++) {
        const double* e = t.expo.data() + static_cast<std::size_t>(c) * states;
        for (int n0 = 0; n0 < m; n0 += pairstep) {
            const double* term = t.terms.data() + static_cast<std::size_t>(n0) * states;
            pairgroup acc0 = {}, acc1 = {};
            for (int k = 0; k < states; k++, term += pairstep) {
                pairgroup t0, t1;
                std::memcpy(&t0, term, sizeof t0);
                std::memcpy(&t1, term + pairlanes, sizeof t1);
                acc0 += t0 * e[k];
                acc1 += t1 * e[k];
            }
            // prob += |acc| (a -0 left as it is adds like +0)
            pairgroup p0, p1;
            std::memcpy(&p0, prob + n0, sizeof p0);
            std::memcpy(&p1, prob + n0 + pairlanes, sizeof p1);
            p0 += acc0 < 0.0 ? -acc0 : acc0;
            p1 += acc1 < 0.0 ? -acc1 : acc1;
            std::memcpy(prob + n0, &p0, sizeof p0);
            std::memcpy(prob + n0 + pairlanes, &p1, sizeof p1);
        }
    }
    const double* same = t.same.data();
    for (int n = 0; n < m; n++) {
        double p = prob[n];
        if (ncat > 1) p /= ncat;
        const double e = (1.0 - fi) * p + fi * same[n];
        // Keeps the objective finite should a probability underflow to 0.
        prob[n] = e < DBL_MIN ? DBL_MIN : e;
    }
}

// Sum of w[n] x[n] over n < m, in pairlanes partial sums added up in a fixed order at the end:
// no chain of additions as long as m.
ZANDEL_SIMD_CLONES double weightedsum(const double* w, const double* x, int m) {
    pairgroup acc = {};
    int n = 0;
    for (; n + pairlanes <= m; n += pairlanes) {
        pairgroup wg, xg;
        std::memcpy(&wg, w + n, sizeof wg);
        std::memcpy(&xg, x + n, sizeof xg);
        acc += wg * xg;
    }
    double sum = 0.0;
    for (int i = 0; i < pairlanes; i++) sum += acc[i];
    for (; n < m; n++) sum += w[n] * x[n];
    return sum;
}

// count rounded up to whole groups of pairlanes.
inline int wholegroups(int count) { return (count + pairlanes - 1) / pairlanes * pairlanes; }

// product[g] = the product of p[g * productsize + i] over i < productsize, for g < groups.
ZANDEL_SIMD_CLONES void multiplygroups(const double* __restrict p, int groups, double* __restrict product) {
    for (int g = 0; g < groups; g++) {
        const double* f = p + g * productsize;
        product[g] = (f[0] * f[1]) * (f[2] * f[3]);
    }
}

// Sizes the tables of pair for the current model, and takes ln Freqtpm anew when it changed.
void sizepairtable(PairTable& pair) {
    const std::size_t r = static_cast<std::size_t>(tpmradix);
    ensuresize(pair.counts, r * r, "step 1 in new_ivector");
    // One place more than there are pairs: the fill without a branch per pair writes one place past
    // the last pair it keeps when every pair occurs.
    ensuresize(pair.cellsused, r * r + 1, "step 1 in new_ivector");
    if (pair.cellfirst.size() != r * r) {
        ensuresize(pair.cellfirst, r * r, "step 1 in new_ivector");
        ensuresize(pair.cellsecond, r * r, "step 1 in new_ivector");
        for (std::size_t cell = 0; cell < r * r; cell++) {
            pair.cellfirst[cell] = static_cast<int>(cell / r);
            pair.cellsecond[cell] = static_cast<int>(cell % r);
        }
    }
    ensuresize(pair.touched, r * r, "step 1 in new_ivector");
    ensuresize(pair.ievct, r * r, "step 1 in new_dvector");
    ensuresize(pair.known, r, "step 1 in new_ivector");
    ensuresize(pair.expo, static_cast<std::size_t>(numcats) * r, "step 1 in new_dvector");
    ensuresize(pair.freq, r, "step 1 in new_dvector");
    ensuresize(pair.logfreq, r, "step 1 in new_dvector");
    if (!std::equal(pair.freq.begin(), pair.freq.end(), Freqtpm.begin())) {
        for (std::size_t a = 0; a < r; a++) {
            pair.freq[a] = Freqtpm[a];
            pair.logfreq[a] = std::log(Freqtpm[a]);
        }
    }
}

}  // namespace

void PairLikelihood::setpair(int i, int j) {
    seqchi = Seqpat[i];
    seqchj = Seqpat[j];
    PairTable& pair = table;
    sizepairtable(pair);
    const int r = tpmradix;

    // A site with a gap or unknown character in one sequence has likelihood pi(known state),
    // whatever the distance (the unknown state is summed over); with both unknown it is 1. The
    // factor pi(a) of every site with two proper states is likewise independent of the distance.
    // These terms are kept so that pairlkl is the true negative log-likelihood of the pair.
    // Whole numbers of sites: integer sums, whose additions from one site to the next do not
    // wait for a floating-point addition.
    int* counts = pair.counts.data();
    int* known = pair.known.data();
    int* touched = pair.touched.data();
    int* used = pair.cellsused.data();
    int ntouched = 0;
    const int np = Numptrn;
    const int* weights = Weight.data();
    for (int k = 0; k < np; k++) {
        const int a = static_cast<unsigned char>(seqchi[k]);
        const int b = static_cast<unsigned char>(seqchj[k]);
        const int w = weights[k];
        if (a < r && b < r) {
            const int cell = a * r + b;
            if (counts[cell] == 0 && w != 0) touched[ntouched++] = cell;
            counts[cell] += w;
            known[a] += w;
        } else if (a < r) {
            known[a] += w;
        } else if (b < r) {
            known[b] += w;
        }
    }
    double constant = 0.0;
    for (int a = 0; a < r; a++) {
        constant += known[a] * pair.logfreq[a];
        known[a] = 0;
    }
    // The occurring state pairs in the order they were met, those seen at more than one site
    // first (without a branch per pair).
    int n = 0;
    for (int t = 0; t < ntouched; t++) {
        used[n] = touched[t];
        n += counts[touched[t]] != 1 ? 1 : 0;
    }
    pair.repeated = n;
    for (int t = 0; t < ntouched; t++) {
        used[n] = touched[t];
        n += counts[touched[t]] == 1 ? 1 : 0;
    }

    const int stride = (n + pairstep - 1) / pairstep * pairstep;
    const std::size_t columns = static_cast<std::size_t>(stride);
    ensuresize(pair.weight, columns, "step 1 in new_dvector");
    ensuresize(pair.same, columns, "step 1 in new_dvector");
    ensuresize(pair.first, columns, "step 1 in new_ivector");
    ensuresize(pair.second, columns, "step 1 in new_ivector");
    ensuresize(pair.prob, columns + pairlanes, "step 1 in new_dvector");
    ensuresize(pair.logprob, columns + pairlanes, "step 1 in new_dvector");
    ensuresize(pair.product, columns / productsize + pairlanes, "step 1 in new_dvector");
    ensuresize(pair.logproduct, columns / productsize + pairlanes, "step 1 in new_dvector");
    ensuresize(pair.terms, static_cast<std::size_t>(r) * columns, "step 1 in new_dvector");
    for (int q = 0; q < stride; q++) {
        const bool real = q < n;
        const int a = real ? pair.cellfirst[used[q]] : 0, b = real ? pair.cellsecond[used[q]] : 0;
        pair.first[q] = a;
        pair.second[q] = b;
        pair.weight[q] = real ? counts[used[q]] : 0.0;
        pair.same[q] = real && a == b ? 1.0 : 0.0;
    }
    // Pair by pair: row a of Evec and column b of Ievc (row b of the transposed copy) are read
    // contiguously, and the products go to the pair's place in each of its step's planes.
    const double* __restrict evec = Evec.data();
    double* __restrict ievct = pair.ievct.data();
    for (int k = 0; k < r; k++)
        for (int b = 0; b < r; b++) ievct[b * r + k] = Ievc[k][b];
    double* __restrict terms = pair.terms.data();
    for (int q = 0; q < stride; q++) {
        double* term = terms + static_cast<std::size_t>(q - q % pairstep) * r + q % pairstep;
        if (q < n) {
            const double* ea = evec + pair.first[q] * r;
            const double* ib = ievct + pair.second[q] * r;
            for (int k = 0; k < r; k++) term[k * pairstep] = ea[k] * ib[k];
        } else {  // padding: no state pair
            for (int k = 0; k < r; k++) term[k * pairstep] = 0.0;
        }
    }
    for (int q = 0; q < n; q++) counts[used[q]] = 0;
    pair.numstates = n;
    pair.stride = stride;
    pair.constant = constant;
}

namespace {

// The sites at which two pattern rows show different proper states (below r).
ZANDEL_SIMD_CLONES long differingsites(const char* si, const char* sj, const int* weight, int np, int r) {
    long ndiff = 0;
    for (int k = 0; k < np; k++) {
        const int a = static_cast<unsigned char>(si[k]);
        const int b = static_cast<unsigned char>(sj[k]);
        ndiff += a != b && a < r && b < r ? weight[k] : 0;
    }
    return ndiff;
}

}  // namespace

void initdistan() {
    if (Distanmat.rows() != static_cast<std::size_t>(Maxspc) || Distanmat.cols() != static_cast<std::size_t>(Maxspc))
        Distanmat = new_dmatrix(Maxspc, Maxspc);
    const int r = tpmradix;
    const bool doublets = data_optn == 0 && SH_optn;
    // Row i fills the pairs (i, j > i) and their mirror images: the rows run on the threads.
    parallelfor(static_cast<std::size_t>(Maxspc), [r, doublets](std::size_t row) {
        const int i = static_cast<int>(row);
        Distanmat[i][i] = 0.0;
        for (int j = i + 1; j < Maxspc; j++) {
            const double ndiff = static_cast<double>(differingsites(Seqpat[i], Seqpat[j], Weight.data(), Numptrn, r));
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
    });
}

double PairLikelihood::pairlkl(double arc) {
    PairTable& pair = table;
    const int r = tpmradix;
    const int ncat = numcats;
    for (int c = 0; c < ncat; c++) {
        const double t = arc * Rates[c];  // the length that tprobmtrx would receive
        for (int k = 0; k < r; k++) pair.expo[static_cast<std::size_t>(c) * r + k] = std::exp(t * Eval[k]);
    }

    // With invariable sites the likelihood of a site with states a and b is
    //     pi(a) * ((1 - fi) * Pmean(a, b) + fi * [a = b]),
    // Pmean the mean of the category transition probabilities: the variable and the invariable
    // part are both weighted by the frequency of the starting state. Adding fi * pi(a) to an
    // unweighted (1 - fi) * Pmean(a, b) instead would mix a conditional with a joint probability
    // and move the maximum away from the ML distance of the invariable-sites model. Without
    // invariable sites this only adds the constant ln pi(a), so the distances are unchanged.
    double* prob = pair.prob.data();
    double* logprob = pair.logprob.data();
    pairprobabilities(pair, r, ncat, fracinv, prob);
    // The pairs of one site each enter as ln of the product of productsize of them: a quarter of
    // the logarithms. Where a product leaves the normal range, the logarithms of its factors. The
    // logarithms are taken over whole groups of pairlanes (the arrays have room for them).
    const int single = pair.repeated + (pair.numstates - pair.repeated) % productsize;  // logs one by one
    const int groups = (pair.numstates - single) / productsize;
    logarray(prob, logprob, wholegroups(single));
    double* product = pair.product.data();
    double* logproduct = pair.logproduct.data();
    multiplygroups(prob + single, groups, product);
    std::fill(product + groups, product + wholegroups(groups), 1.0);
    logarray(product, logproduct, wholegroups(groups));
    for (int g = 0; g < groups; g++) {
        if (product[g] >= DBL_MIN) continue;
        const double* p = prob + single + g * productsize;
        logproduct[g] = 0.0;
        for (int i = 0; i < productsize; i++) logproduct[g] += std::log(p[i]);
    }
    double lnl = pair.constant + weightedsum(pair.weight.data(), logprob, single);
    for (int g = 0; g < groups; g++) lnl += logproduct[g];
    return -lnl;
}

double mldistance(int i, int j, double init) {
    if (i == j || init == 0.0) return 0.0;
    // The tables of the pair are kept from one pair to the next on this thread: they are sized
    // for the model once, not for every pair.
    thread_local PairLikelihood pair;
    pair.setpair(i, j);
    const double start = startinsidebounds(init);
    double fx, f2x;
    return onedimenmin(minbranchlength, start, maxbranchlength, pair, distancetolerance, fx, f2x);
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
