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
#include "util/vector_exp.h"
#include "util/vector_log.h"

namespace zandel {

namespace {

constexpr double distancetolerance = 1e-4;  // fractional tolerance of the minimiser

// State pairs are computed in groups of pairlanes in one vector variable (GNU vector extension:
// one AVX-512 register, two AVX2 or four SSE2 registers), two groups at a time so that two
// chains of additions overlap. The pairs are padded to a whole group only.
constexpr int pairlanes = 8;
constexpr int pairstep = pairlanes;
constexpr int productsize = 8;  // pairs of one site each whose probabilities are multiplied before the log
using pairgroup = double __attribute__((vector_size(pairlanes * sizeof(double))));

// One category's |P(a, b)| of the groups pairs of prob (groups of pairlanes pairs, their terms one
// after the other from term, see PairTable) into prob, or added to it after the first category
// (a -0 left as it is adds like +0).
template <int groups>
ZANDEL_HOT_INLINE void categorygroups(const double* term, int states, const double* e, bool first, double* prob) {
    pairgroup acc[groups] = {};
    for (int k = 0; k < states; k++)
        for (int g = 0; g < groups; g++) {
            pairgroup t;
            std::memcpy(&t, term + (static_cast<std::size_t>(g) * states + k) * pairlanes, sizeof t);
            acc[g] += t * e[k];
        }
    for (int g = 0; g < groups; g++) {
        pairgroup p = acc[g] < 0.0 ? -acc[g] : acc[g];
        if (!first) {
            pairgroup q;
            std::memcpy(&q, prob + g * pairlanes, sizeof q);
            p += q;
        }
        std::memcpy(prob + g * pairlanes, &p, sizeof p);
    }
}

// prob[n] = the likelihood of state pair n (a, b) at one trial, divided by pi(a) (see pairlkl):
// the mean over the categories of |P_c(a, b)| (as tprobmtrx gives it), with the invariable part.
ZANDEL_SIMD_CLONES void pairprobabilities(const PairTable& t, int states, int ncat, double fi, double* prob) {
    const int m = t.stride;
    for (int c = 0; c < ncat; c++) {
        const double* e = t.expo.data() + static_cast<std::size_t>(c) * states;
        int n0 = 0;
        for (; n0 + 2 * pairlanes <= m; n0 += 2 * pairlanes)
            categorygroups<2>(t.terms.data() + static_cast<std::size_t>(n0) * states, states, e, c == 0, prob + n0);
        if (n0 < m) categorygroups<1>(t.terms.data() + static_cast<std::size_t>(n0) * states, states, e, c == 0, prob + n0);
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
        product[g] = ((f[0] * f[1]) * (f[2] * f[3])) * ((f[4] * f[5]) * (f[6] * f[7]));
    }
}

// The cells of state pairs, gaps included: row and column tpmradix stand for a gap or unknown
// character.
inline int cellcount(int r) { return (r + 1) * (r + 1); }

// count rounded up to whole steps of pairstep.
inline int wholesteps(int count) { return (count + pairstep - 1) / pairstep * pairstep; }

// Whether v holds the n values of x.
bool samevalues(const dvector& v, const double* x, std::size_t n) {
    return v.size() == n && std::memcmp(v.data(), x, n * sizeof(double)) == 0;
}

// Sizes the tables of pair for the current model, once for every state pair it can meet, and
// takes ln Freqtpm and the products of the eigenvectors anew when the model changed.
void sizepairtable(PairTable& pair) {
    const int r = tpmradix;
    const std::size_t rr = static_cast<std::size_t>(r);
    const std::size_t cells = static_cast<std::size_t>(cellcount(r));
    if (pair.cellproper.size() != cells) {
        ensuresize(pair.counts, cells, "step 1 in new_ivector");
        // One place more than there are cells: the fills without a branch per cell write one
        // place past the last cell they keep when every cell occurs.
        // The used cells are padded to a whole step.
        const std::size_t capacity = static_cast<std::size_t>(wholesteps(r * r));
        ensuresize(pair.touched, cells + 1, "step 1 in new_ivector");
        ensuresize(pair.cellsused, std::max(cells + 1, capacity), "step 1 in new_ivector");
        ensuresize(pair.cellproper, cells, "step 1 in new_ivector");
        ensuresize(pair.cellknown, cells, "step 1 in new_ivector");
        ensuresize(pair.cellsame, cells, "step 1 in new_dvector");
        ensuresize(pair.known, rr + 1, "step 1 in new_ivector");
        for (int a = 0; a <= r; a++)
            for (int b = 0; b <= r; b++) {
                const int cell = a * (r + 1) + b;
                pair.cellproper[cell] = a < r && b < r ? 1 : 0;
                pair.cellknown[cell] = a < r ? a : b;
                pair.cellsame[cell] = a < r && a == b ? 1.0 : 0.0;
            }
        ensuresize(pair.same, capacity, "step 1 in new_dvector");
        ensuresize(pair.terms, rr * capacity, "step 1 in new_dvector");
        // Logarithms are taken over whole groups of pairlanes past the pairs.
        ensuresize(pair.prob, capacity, "step 1 in new_dvector");
        ensuresize(pair.logweight, capacity + pairlanes, "step 1 in new_dvector");
        ensuresize(pair.logof, capacity + pairlanes, "step 1 in new_dvector");
        ensuresize(pair.logs, capacity + pairlanes, "step 1 in new_dvector");
        ensuresize(pair.cellterms, cells * rr, "step 1 in new_dvector");
        pair.evec = dvector();  // the products are taken below
    }
    const std::size_t exponents = static_cast<std::size_t>(wholegroups(numcats * r));
    ensuresize(pair.exponent, exponents, "step 1 in new_dvector");
    ensuresize(pair.expo, exponents, "step 1 in new_dvector");
    if (!samevalues(pair.freq, Freqtpm.data(), rr)) {
        ensuresize(pair.freq, rr, "step 1 in new_dvector");
        ensuresize(pair.logfreq, rr, "step 1 in new_dvector");
        for (std::size_t a = 0; a < rr; a++) {
            pair.freq[a] = Freqtpm[a];
            pair.logfreq[a] = std::log(Freqtpm[a]);
        }
    }
    if (!samevalues(pair.evec, Evec.data(), rr * rr) || !samevalues(pair.ievc, Ievc.data(), rr * rr)) {
        pair.evec = dvector(rr * rr, "step 1 in new_dvector");
        pair.ievc = dvector(rr * rr, "step 1 in new_dvector");
        std::copy(Evec.data(), Evec.data() + rr * rr, pair.evec.data());
        std::copy(Ievc.data(), Ievc.data() + rr * rr, pair.ievc.data());
        for (int a = 0; a < r; a++)
            for (int b = 0; b < r; b++) {
                double* term = pair.cellterms.data() + static_cast<std::size_t>(a * (r + 1) + b) * rr;
                for (int k = 0; k < r; k++) term[k] = Evec[a][k] * Ievc[k][b];
            }
    }
}

// The sites of the pattern rows si and sj by cell into counts, and the occurring cells in the
// order met into touched; returns their number. A state beyond r counts as unknown.
ZANDEL_SIMD_CLONES int countcells(const char* si, const char* sj, const int* weight, int np, int r, int* counts,
                                  int* touched) {
    int ntouched = 0;
    for (int k = 0; k < np; k++) {
        const int a = std::min(static_cast<int>(static_cast<unsigned char>(si[k])), r);
        const int b = std::min(static_cast<int>(static_cast<unsigned char>(sj[k])), r);
        const int cell = a * (r + 1) + b;
        const int w = weight[k];
        // Whole numbers of sites: integer sums, whose additions from one site to the next do not
        // wait for a floating-point addition; a new cell is kept without a branch.
        touched[ntouched] = cell;
        ntouched += (counts[cell] == 0) & (w != 0);
        counts[cell] += w;
    }
    return ntouched;
}

// The products of the pairs' cells into their places in the steps of terms (see PairTable):
// each step's plane k holds the k-th product of its pairs side by side.
ZANDEL_SIMD_CLONES void gatherterms(const int* used, int stride, int r, const double* cellterms, double* terms) {
    for (int s = 0; s < stride; s += pairstep) {
        double* step = terms + static_cast<std::size_t>(s) * r;
        for (int k = 0; k < r; k++)
            for (int i = 0; i < pairstep; i++) step[k * pairstep + i] = cellterms[static_cast<std::size_t>(used[s + i]) * r + k];
    }
}

}  // namespace

void PairLikelihood::setpair(int i, int j) {
    seqchi = Seqpat[i];
    seqchj = Seqpat[j];
    PairTable& pair = table;
    sizepairtable(pair);
    const int r = tpmradix;
    int* counts = pair.counts.data();
    int* touched = pair.touched.data();
    int* used = pair.cellsused.data();
    const int* proper = pair.cellproper.data();
    const int ntouched = countcells(seqchi, seqchj, Weight.data(), Numptrn, r, counts, touched);

    // A site with a gap or unknown character in one sequence has likelihood pi(known state),
    // whatever the distance (the unknown state is summed over); with both unknown it is 1. The
    // factor pi(a) of every site with two proper states is likewise independent of the distance.
    // These terms are kept so that pairlkl is the true negative log-likelihood of the pair.
    int* known = pair.known.data();
    for (int t = 0; t < ntouched; t++) known[pair.cellknown[touched[t]]] += counts[touched[t]];
    double constant = 0.0;
    for (int a = 0; a < r; a++) {
        constant += known[a] * pair.logfreq[a];
        known[a] = 0;
    }
    known[r] = 0;
    // The occurring cells of two proper states in the order they were met, those seen at more
    // than one site first (without a branch per cell).
    int n = 0;
    for (int t = 0; t < ntouched; t++) {
        used[n] = touched[t];
        n += proper[touched[t]] & (counts[touched[t]] != 1);
    }
    pair.repeated = n;
    for (int t = 0; t < ntouched; t++) {
        used[n] = touched[t];
        n += proper[touched[t]] & (counts[touched[t]] == 1);
    }
    // Padding up to a whole step: the cell of two unknown states, whose products are 0.
    const int stride = wholesteps(n);
    const int none = cellcount(r) - 1;
    for (int q = n; q < stride; q++) used[q] = none;
    for (int q = 0; q < stride; q++) pair.same[q] = q < n ? pair.cellsame[used[q]] : 0.0;
    // The weights of the logarithms of pairlkl: the sites of the pairs logged one by one, then 1
    // for each product, then 0 up to a whole group.
    const int single = pair.repeated + (n - pair.repeated) % productsize;
    const int groups = (n - single) / productsize;
    const int terms = wholegroups(single + groups);
    for (int q = 0; q < terms; q++) pair.logweight[q] = q < single ? counts[used[q]] : q < single + groups ? 1.0 : 0.0;
    pair.single = single;
    pair.groups = groups;
    gatherterms(used, stride, r, pair.cellterms.data(), pair.terms.data());
    for (int t = 0; t < ntouched; t++) counts[touched[t]] = 0;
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
    double* exponent = pair.exponent.data();
    for (int c = 0; c < ncat; c++) {
        const double t = arc * Rates[c];  // the length that tprobmtrx would receive
        for (int k = 0; k < r; k++) exponent[c * r + k] = t * Eval[k];
    }
    // Over whole groups of pairlanes, the places past the exponents 0.
    exparray(exponent, pair.expo.data(), wholegroups(ncat * r));

    // With invariable sites the likelihood of a site with states a and b is
    //     pi(a) * ((1 - fi) * Pmean(a, b) + fi * [a = b]),
    // Pmean the mean of the category transition probabilities: the variable and the invariable
    // part are both weighted by the frequency of the starting state. Adding fi * pi(a) to an
    // unweighted (1 - fi) * Pmean(a, b) instead would mix a conditional with a joint probability
    // and move the maximum away from the ML distance of the invariable-sites model. Without
    // invariable sites this only adds the constant ln pi(a), so the distances are unchanged.
    double* prob = pair.prob.data();
    pairprobabilities(pair, r, ncat, fracinv, prob);
    // The pairs of one site each enter as ln of the product of productsize of them: an eighth of
    // their logarithms. The factors that are logged one by one and the products go into one array
    // whose logarithms are taken at once over whole groups of pairlanes (it has room for them);
    // the weights of the products are 1. Where a product leaves the normal range, the logarithms
    // of its factors.
    const int single = pair.single, groups = pair.groups;
    double* logof = pair.logof.data();
    double* logs = pair.logs.data();
    std::memcpy(logof, prob, static_cast<std::size_t>(single) * sizeof(double));
    multiplygroups(prob + single, groups, logof + single);
    const int terms = wholegroups(single + groups);
    std::fill(logof + single + groups, logof + terms, 1.0);
    logarray(logof, logs, terms);
    for (int g = 0; g < groups; g++) {
        if (logof[single + g] >= DBL_MIN) continue;
        const double* p = prob + single + g * productsize;
        logs[single + g] = 0.0;
        for (int i = 0; i < productsize; i++) logs[single + g] += std::log(p[i]);
    }
    const double lnl = pair.constant + weightedsum(pair.logweight.data(), logs, terms);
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
    pairs.reserve(static_cast<std::size_t>(Maxspc) * (Maxspc + 1) / 2);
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
