#include "likelihood/quartet_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <type_traits>
#include <vector>

#include "data/patterns.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"
#include "model/eigen.h"
#include "model/rates.h"
#include "model/options.h"
#include "util/simd.h"

namespace zandel {

namespace {

constexpr double scalethreshold = 0x1p-256;  // as in the pruning of the engine
constexpr int maxstates = 20;                // the most states of any coding
constexpr int maxcats = 16;                  // the most rate categories the menu offers

// Work of one evaluation, sized once per model and data.
struct QuartetTables {
    std::vector<double> tprob;    // numcats x 5 x tpmradix x tpmradix: P of the five branches
    std::vector<double> side;     // distinct pairs x tpmradix: left or right factors of the pairs
    std::vector<int> pairslot;    // per pair code (x, y): index of its factor, -1 when unused
    std::vector<int> leftpair;    // per pattern: index of the factor of (x0, x1) ...
    std::vector<int> rightpair;   // ... and of (x2, x3), the right ones after the left ones
    std::vector<int> pairstates;  // per factor: the two states of its pair
};
thread_local QuartetTables tables;

int leafstate(const char* row, int s) { return std::min(static_cast<int>(static_cast<unsigned char>(row[s])), tpmradix); }

// Numbers the distinct pairs of states of leaf rows u and v over the patterns from index first
// on, writing each pattern's index into out; returns the next free index.
int numberpairs(const char* u, const char* v, int np, int first, std::vector<int>& out) {
    const int r = tpmradix + 1;
    std::fill(tables.pairslot.begin(), tables.pairslot.end(), -1);
    int next = first;
    for (int s = 0; s < np; s++) {
        const int x = leafstate(u, s), y = leafstate(v, s);
        int& k = tables.pairslot[x * r + y];
        if (k < 0) {
            k = next++;
            tables.pairstates[2 * k] = x;
            tables.pairstates[2 * k + 1] = y;
        }
        out[s] = k;
    }
    return next;
}

// Fills tables.tprob for the five lengths and tells whether its smallest entry of every category
// keeps the quartet clear of rescaling (see quartetneedsnoscaling).
bool fillquartettprobs(const double* lengths) {
    const int nn = tpmradix * tpmradix;
    tables.tprob.resize(static_cast<std::size_t>(numcats) * 5 * nn);
    bool clear = true;
    for (int c = 0; c < numcats; c++) {
        double* P = tables.tprob.data() + static_cast<std::size_t>(c) * 5 * nn;
        for (int b = 0; b < 5; b++) tprobmtrx(lengths[b] * Rates[c], P + b * nn);
        const double pmin = *std::min_element(P, P + 5 * nn);
        if (pmin * pmin * pmin * pmin * pmin < scalethreshold) clear = false;
    }
    return clear;
}

// P(t) of a branch, or the all-ones column for the unknown state: the factor of leaf state x in
// state k is P[k][x].
ZANDEL_HOT_INLINE double leaffactor(const double* P, int k, int x, int n) { return x < n ? P[k * n + x] : 1.0; }

// The factors of every pair of states in rate category c, at tables.side[p][k][c] (categories
// innermost, so that a column's categories are summed side by side).
template <int N>
ZANDEL_HOT_INLINE void sidepass(int c, int npairs, int nleft, const double* pi) {
    const int n = N > 0 ? N : tpmradix;
    const int ncat = numcats;
    const double* P = tables.tprob.data() + static_cast<std::size_t>(c) * 5 * n * n;
    const double* P0 = P;
    const double* P1 = P + n * n;
    const double* P2 = P + 2 * n * n;
    const double* P3 = P + 3 * n * n;
    const double* P4 = P + 4 * n * n;
    double* side = tables.side.data();
    for (int p = 0; p < npairs; p++) {
        const int x = tables.pairstates[2 * p], y = tables.pairstates[2 * p + 1];
        double* f = side + static_cast<std::size_t>(p) * n * ncat + c;
        if (p < nleft) {  // pi_k P0[k][x] P1[k][y]
            for (int k = 0; k < n; k++) f[k * ncat] = pi[k] * leaffactor(P0, k, x, n) * leaffactor(P1, k, y, n);
        } else {  // sum over m of P4[k][m] P2[m][x] P3[m][y]
            double w[N > 0 ? N : maxstates];
            for (int m = 0; m < n; m++) w[m] = leaffactor(P2, m, x, n) * leaffactor(P3, m, y, n);
            double sum[N > 0 ? N : maxstates];
            for (int k = 0; k < n; k++) sum[k] = P4[k * n] * w[0];
            for (int m = 1; m < n; m++)
                for (int k = 0; k < n; k++) sum[k] += P4[k * n + m] * w[m];
            for (int k = 0; k < n; k++) f[k * ncat] = sum[k];
        }
    }
}

// condlkl[c][s] = sum over k of left[k][c] right[k][c] of the two pairs of column s.
template <int N>
ZANDEL_HOT_INLINE void patternpass(int np) {
    const int n = N > 0 ? N : tpmradix;
    const int ncat = numcats;
    const std::size_t stride = static_cast<std::size_t>(n) * ncat;
    const double* side = tables.side.data();
    double* rows[maxcats];
    for (int c = 0; c < ncat; c++) rows[c] = Ctree->condlkl[c];
    for (int s = 0; s < np; s++) {
        const double* __restrict l = side + tables.leftpair[s] * stride;
        const double* __restrict r = side + tables.rightpair[s] * stride;
        double sum[maxcats];
        for (int c = 0; c < ncat; c++) sum[c] = l[c] * r[c];
        for (int k = 1; k < n; k++)
            for (int c = 0; c < ncat; c++) sum[c] += l[k * ncat + c] * r[k * ncat + c];
        for (int c = 0; c < ncat; c++) rows[c][s] = sum[c];
    }
}

// Both passes for the number of states at hand, in the instruction-set versions of simd.h.
ZANDEL_SIMD_CLONES void tablepasses(int np, int npairs, int nleft) {
    const double* pi = Freqtpm.data();
    auto passes = [&](auto N) __attribute__((always_inline)) {
        for (int c = 0; c < numcats; c++) sidepass<N.value>(c, npairs, nleft, pi);
        patternpass<N.value>(np);
    };
    switch (tpmradix) {
        case 4: passes(std::integral_constant<int, 4>{}); break;
        case 20: passes(std::integral_constant<int, 20>{}); break;
        default: passes(std::integral_constant<int, 0>{}); break;
    }
}

void quartetlengths(double* lengths) {
    for (int i = 0; i < 4; i++) lengths[i] = Ctree->ebrnchp[i]->length;
    lengths[4] = Ctree->ibrnchp[0]->length;
}

}  // namespace

bool quartetneedsnoscaling(const double* lengths) { return fillquartettprobs(lengths); }

bool quartettablelkl(double& lnl) {
    if (numcats > maxcats) return false;
    double lengths[5];
    quartetlengths(lengths);
    if (!fillquartettprobs(lengths)) return false;

    const int n = tpmradix;
    const int np = activepatterncount();
    const std::size_t r = static_cast<std::size_t>(n) + 1;
    if (tables.pairslot.size() != r * r) tables.pairslot.assign(r * r, -1);
    tables.leftpair.resize(static_cast<std::size_t>(np));
    tables.rightpair.resize(static_cast<std::size_t>(np));
    tables.pairstates.resize(4 * static_cast<std::size_t>(np));
    tables.side.resize(2 * static_cast<std::size_t>(np) * n * numcats);

    const char* rows[4];
    for (int i = 0; i < 4; i++) rows[i] = Ctree->ebrnchp[i]->eprob;
    const int nleft = numberpairs(rows[0], rows[1], np, 0, tables.leftpair);
    const int npairs = numberpairs(rows[2], rows[3], np, nleft, tables.rightpair);

    tablepasses(np, npairs, nleft);
    if (condlklscale.size() != static_cast<std::size_t>(Numptrn)) condlklscale = new_dvector(Numptrn);
    std::fill(condlklscale.data(), condlklscale.data() + np, 0.0);
    lnl = comptotloglkl(Ctree->condlkl);
    return true;
}

}  // namespace zandel
