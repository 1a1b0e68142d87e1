#include "likelihood/quartet_optimisation.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "data/patterns.h"
#include "likelihood/branch_bounds.h"
#include "likelihood/minimise.h"
#include "likelihood/tree.h"
#include "model/eigen.h"
#include "model/options.h"
#include "model/rates.h"
#include "util/simd.h"
#include "util/vector_log.h"

namespace zandel {

namespace {

constexpr int maxstates = 20;               // the most states of any coding
constexpr double scalethreshold = 0x1p-256;  // the engine rescales rows whose largest entry is smaller
constexpr int fusedtile = 128;              // patterns of one tile of the engine's trial sums
constexpr double ridgebound = maxbranchlength - 1.0;  // lengths optlkl's ridge step starts from

// Branches of the quartet: the external ones by leaf, then the internal one.
constexpr int internalbranch = 4;

// The work of one optimisation, grown with the patterns and kept per thread. Vectors over a
// pair or a pattern are stored [category][state][pair or pattern], so that the passes run along
// the pairs or patterns.
struct QuartetWork {
    int n = 0, ncat = 0, np = 0, planes = 0;
    int nleft = 0, nright = 0;       // distinct pairs of states of leaves 0, 1 and of 2, 3
    const char* leaf[4] = {};        // the leaf rows
    std::vector<int> state[4];       // per pattern: the state of each leaf, unknown as n
    std::vector<int> leftpair, rightpair;  // per pattern: its pair of leaves 0, 1 and of 2, 3
    std::vector<int> leftstates, rightstates;  // per pair: the states of its two leaves
    std::vector<int> slot;           // per pair code: its number, -1 when not seen
    double length[5] = {};
    // Per branch and category the columns P[.][x] of the transition matrix for each state x, and
    // all ones for the unknown state: [c][x][k].
    std::vector<double> columns[5];
    std::vector<double> internalmatrix;  // [c][m][k]: P of the internal branch
    std::vector<double> right, left;     // pairs of leaves 2, 3 and of 0, 1 (see passes)
    std::vector<double> fromright;       // the internal branch applied to right ...
    std::vector<double> fromleft;        // ... and to left
    std::vector<double> side;            // per pattern: the side of a leaf's branch
    std::vector<double> projleft, projright;  // per pair: projections of the internal branch
    std::vector<double> terms;           // [c][planes + 1][s]: projection terms, value at 0 last
    std::vector<double> leafright;       // [k][s]: a leaf's projection on eigenvector k
    std::vector<double> rows, mix, withinv, logs;  // per pattern: category rows and sums
    double eleft[maxstates * maxstates];         // pi_l Evec[l][k]
    double eright[(maxstates + 1) * maxstates];  // Ievc[k][m] by m, the unknown state last
    std::vector<double> expterms;                // [c][k]: exp(lambda_k t_c) - 1 of a trial
    bool nearthreshold = false;  // a conditional likelihood the engine might have rescaled
};
thread_local QuartetWork work;

// Index of state k of unit (pair or pattern) in category c of a vector over units of n states.
inline std::size_t at(int n, int c, int k, int unit, int units) {
    return (static_cast<std::size_t>(c) * n + k) * units + unit;
}

void grow(std::vector<double>& v, std::size_t size) {
    if (v.size() < size) v.resize(size);
}

// Sizes the work for the patterns of set and the model, and reads the leaf states and pairs.
void prepare(const Patternset& set) {
    QuartetWork& w = work;
    w.n = tpmradix;
    w.ncat = numcats;
    w.np = set.count;
    const int n = w.n, ncat = w.ncat, np = w.np, r = n + 1;
    const std::size_t perpattern = static_cast<std::size_t>(np) * n * ncat;
    for (int i = 0; i < 4; i++) {
        w.leaf[i] = Ctree->ebrnchp[i]->eprob;
        w.state[i].resize(static_cast<std::size_t>(np));
        for (int s = 0; s < np; s++)
            w.state[i][s] = std::min(static_cast<int>(static_cast<unsigned char>(w.leaf[i][s])), n);
    }
    if (w.slot.size() != static_cast<std::size_t>(r * r)) w.slot.assign(static_cast<std::size_t>(r * r), -1);
    auto number = [&](int u, int v, std::vector<int>& pair, std::vector<int>& states) {
        pair.resize(static_cast<std::size_t>(np));
        states.clear();
        for (int s = 0; s < np; s++) {
            const int code = w.state[u][s] * r + w.state[v][s];
            int& k = w.slot[code];
            if (k < 0) {
                k = static_cast<int>(states.size() / 2);
                states.push_back(w.state[u][s]);
                states.push_back(w.state[v][s]);
            }
            pair[s] = k;
        }
        for (std::size_t k = 0; k < states.size(); k += 2) w.slot[states[k] * r + states[k + 1]] = -1;
        return static_cast<int>(states.size() / 2);
    };
    w.nleft = number(0, 1, w.leftpair, w.leftstates);
    w.nright = number(2, 3, w.rightpair, w.rightstates);
    const std::size_t pairs = static_cast<std::size_t>(std::max(w.nleft, w.nright)) * n * ncat;
    for (int b = 0; b < 5; b++) grow(w.columns[b], static_cast<std::size_t>(ncat) * r * n);
    grow(w.internalmatrix, static_cast<std::size_t>(ncat) * n * n);
    grow(w.right, pairs);
    grow(w.left, pairs);
    grow(w.fromright, pairs);
    grow(w.fromleft, pairs);
    grow(w.projleft, pairs);
    grow(w.projright, pairs);
    grow(w.side, perpattern);
    grow(w.terms, static_cast<std::size_t>(np) * (n + 1) * ncat);
    grow(w.leafright, static_cast<std::size_t>(np) * n);
    grow(w.rows, static_cast<std::size_t>(np) * ncat);
    grow(w.mix, static_cast<std::size_t>(np));
    grow(w.withinv, static_cast<std::size_t>(np));
    grow(w.logs, static_cast<std::size_t>(np));
    grow(w.expterms, static_cast<std::size_t>(ncat) * n);
    // The eigenvector tables and the planes of the engine's branch evaluation.
    double largest = 0.0;
    for (int k = 0; k < n; k++) largest = std::max(largest, std::fabs(Eval[k]));
    w.planes = n > 1 && std::fabs(Eval[n - 1]) <= 1e-12 * largest ? n - 1 : n;
    for (int l = 0; l < n; l++)
        for (int k = 0; k < n; k++) w.eleft[l * n + k] = Freqtpm[l] * Evec[l][k];
    for (int m = 0; m < n; m++)
        for (int k = 0; k < n; k++) w.eright[m * n + k] = Ievc[k][m];
    for (int k = 0; k < n; k++) {
        double sum = 0.0;
        for (int m = 0; m < n; m++) sum += Ievc[k][m];
        w.eright[n * n + k] = sum;
    }
}

// The transition matrices of branch b at length t, as the engine's branchtprobs makes them.
void setbranch(int b, double t) {
    QuartetWork& w = work;
    const int n = w.n;
    w.length[b] = t;
    double p[maxstates * maxstates];
    for (int c = 0; c < w.ncat; c++) {
        tprobmtrx(t * Rates[c], p);
        double* cols = w.columns[b].data() + static_cast<std::size_t>(c) * (n + 1) * n;
        for (int x = 0; x < n; x++)
            for (int k = 0; k < n; k++) cols[x * n + k] = p[k * n + x];
        for (int k = 0; k < n; k++) cols[n * n + k] = 1.0;
        if (b == internalbranch) std::copy(p, p + n * n, w.internalmatrix.data() + static_cast<std::size_t>(c) * n * n);
    }
}

const double* column(int b, int c, int x) {
    return work.columns[b].data() + (static_cast<std::size_t>(c) * (work.n + 1) + x) * work.n;
}

// Whether any of the size entries of x lies below the threshold. In the instruction-set versions
// of simd.h.
ZANDEL_SIMD_CLONES bool anybelow(const double* x, std::size_t size) {
    int below = 0;
    for (std::size_t i = 0; i < size; i++) below |= x[i] < scalethreshold ? 1 : 0;
    return below != 0;
}

// Records whether a row of vector v (units wide) has its largest entry below the threshold:
// looked at row by row only where some entry is.
void checkrows(const std::vector<double>& v, int units) {
    QuartetWork& w = work;
    const int n = w.n;
    const std::size_t size = static_cast<std::size_t>(w.ncat) * n * units;
    const double* x = v.data();
    if (!anybelow(x, size)) return;
    for (int c = 0; c < w.ncat; c++)
        for (int u = 0; u < units; u++) {
            double top = x[at(n, c, 0, u, units)];
            for (int k = 1; k < n; k++) top = std::max(top, x[at(n, c, k, u, units)]);
            if (top < scalethreshold) w.nearthreshold = true;
        }
}

// out[pair] = column of branch first * column of branch second for the two states of each pair:
// the product of the two leaves' partials at their vertex (first's storage times second's).
void pairproduct(const std::vector<int>& states, int pairs, int first, int second, std::vector<double>& out) {
    QuartetWork& w = work;
    for (int c = 0; c < w.ncat; c++)
        for (int p = 0; p < pairs; p++) {
            const int x = states[2 * p], y = states[2 * p + 1];
            // Leaves 0 and 2 hold the first state of their pair, leaves 1 and 3 the second.
            const double* a = column(first, c, first % 2 == 0 ? x : y);
            const double* b = column(second, c, second % 2 == 0 ? x : y);
            for (int k = 0; k < w.n; k++) out[at(w.n, c, k, p, pairs)] = a[k] * b[k];
        }
}

// out = the internal branch applied to in (the engine's internalpass): out[m] = sum over k of
// in[k] P[m][k], k in order.
void acrossinternal(const std::vector<double>& in, int pairs, std::vector<double>& out) {
    QuartetWork& w = work;
    const int n = w.n;
    for (int c = 0; c < w.ncat; c++) {
        const double* pm = w.internalmatrix.data() + static_cast<std::size_t>(c) * n * n;
        for (int m = 0; m < n; m++) {
            double* o = out.data() + at(n, c, m, 0, pairs);
            const double* x0 = in.data() + at(n, c, 0, 0, pairs);
            for (int p = 0; p < pairs; p++) o[p] = x0[p] * pm[m * n];
            for (int k = 1; k < n; k++) {
                const double* xk = in.data() + at(n, c, k, 0, pairs);
                for (int p = 0; p < pairs; p++) o[p] += xk[p] * pm[m * n + k];
            }
        }
    }
    checkrows(out, pairs);
}

// The side of a leaf's branch per pattern: the pair vector v of the pattern's other pair times
// the column of branch b at the state of leaf u, in the order of the engine's product (the pair
// vector first when pairfirst).
ZANDEL_SIMD_CLONES void leafsidepass(const std::vector<double>& v, const std::vector<int>& pair, int pairs, int b,
                                     int u, bool pairfirst) {
    QuartetWork& w = work;
    const int n = w.n, np = w.np;
    const int* __restrict st = w.state[u].data();
    const int* __restrict pp = pair.data();
    for (int c = 0; c < w.ncat; c++) {
        const double* __restrict cols = w.columns[b].data() + static_cast<std::size_t>(c) * (n + 1) * n;
        for (int k = 0; k < n; k++) {
            const double* __restrict vk = v.data() + at(n, c, k, 0, pairs);
            double* __restrict out = w.side.data() + at(n, c, k, 0, np);
            if (pairfirst)
                for (int s = 0; s < np; s++) out[s] = vk[pp[s]] * cols[st[s] * n + k];
            else
                for (int s = 0; s < np; s++) out[s] = cols[st[s] * n + k] * vk[pp[s]];
        }
    }
}

void leafside(const std::vector<double>& v, const std::vector<int>& pair, int pairs, int b, int u, bool pairfirst) {
    leafsidepass(v, pair, pairs, b, u, pairfirst);
    checkrows(work.side, work.np);
}

// The projection of an external branch (the engine's eigenprojectpass against a leaf) for n
// states (N when known when compiling): the side a ([c][l][s]) against the leaf states st, into
// terms ([c][planes + 1][s]).
template <int N>
ZANDEL_HOT_INLINE void projectexternalof(int nrun, int np, int planes, int ncat, const double* __restrict side,
                                         const int* __restrict st, const double* eleft, const double* eright,
                                         const double* pi, double* __restrict termsall, double* __restrict right) {
    const int n = N > 0 ? N : nrun;
    // The leaf's projection on each eigenvector, pattern by pattern, the same in every category.
    for (int k = 0; k < planes; k++)
        for (int s = 0; s < np; s++) right[static_cast<std::size_t>(k) * np + s] = eright[st[s] * n + k];
    for (int c = 0; c < ncat; c++) {
        const double* __restrict a = side + static_cast<std::size_t>(c) * n * np;
        double* __restrict terms = termsall + static_cast<std::size_t>(c) * (planes + 1) * np;
        for (int k = 0; k < planes; k++) {
            double el[maxstates];
            for (int l = 0; l < n; l++) el[l] = eleft[l * n + k];
            double* __restrict t = terms + static_cast<std::size_t>(k) * np;
            const double* __restrict rk = right + static_cast<std::size_t>(k) * np;
            for (int s = 0; s < np; s++) {
                double sum = a[s] * el[0];
                for (int l = 1; l < n; l++) sum += a[static_cast<std::size_t>(l) * np + s] * el[l];
                t[s] = sum * rk[s];
            }
        }
        // The value at 0: pi_x a[x] for a known state x, the sum of pi_l a[l] for the unknown
        // one; both as one sum over l of pi_l a[l], the terms beside a known state taken as 0
        // (adding those zeros changes nothing: a is finite and not negative). State by state,
        // so that the sums run along the patterns.
        double* atzero = terms + static_cast<std::size_t>(planes) * np;
        for (int s = 0; s < np; s++) atzero[s] = 0.0;
        for (int l = 0; l < n; l++) {
            const double* al = a + static_cast<std::size_t>(l) * np;
            const double pl = pi[l];
            for (int s = 0; s < np; s++) atzero[s] += (st[s] == n || st[s] == l ? pl : 0.0) * al[s];
        }
    }
}

ZANDEL_SIMD_CLONES void projectexternalpass(int n, int np, int planes, int ncat, const double* side, const int* st,
                                            const double* eleft, const double* eright, const double* pi,
                                            double* terms, double* right) {
    switch (n) {
        case 4: projectexternalof<4>(n, np, planes, ncat, side, st, eleft, eright, pi, terms, right); break;
        case 20: projectexternalof<20>(n, np, planes, ncat, side, st, eleft, eright, pi, terms, right); break;
        default: projectexternalof<0>(n, np, planes, ncat, side, st, eleft, eright, pi, terms, right); break;
    }
}

// The projection of the external branch of leaf u against the side in work.side.
void projectexternal(int u) {
    QuartetWork& w = work;
    projectexternalpass(w.n, w.np, w.planes, w.ncat, w.side.data(), w.state[u].data(), w.eleft, w.eright,
                        Freqtpm.data(), w.terms.data(), w.leafright.data());
}

// Projections of the pair vectors in (on pi Evec when withpi, else on Ievc) into out.
void projectpairs(const std::vector<double>& in, int pairs, bool withpi, std::vector<double>& out) {
    QuartetWork& w = work;
    const int n = w.n;
    const double* table = withpi ? w.eleft : w.eright;
    for (int c = 0; c < w.ncat; c++)
        for (int k = 0; k < w.planes; k++) {
            double* o = out.data() + at(n, c, k, 0, pairs);
            const double* x0 = in.data() + at(n, c, 0, 0, pairs);
            for (int p = 0; p < pairs; p++) o[p] = x0[p] * table[k];
            for (int l = 1; l < n; l++) {
                const double* xl = in.data() + at(n, c, l, 0, pairs);
                for (int p = 0; p < pairs; p++) o[p] += xl[p] * table[l * n + k];
            }
        }
}

// The projection of the internal branch between the pairs of leaves 0, 1 (work.left, with pi)
// and of leaves 2, 3 (work.right).
void projectinternal() {
    QuartetWork& w = work;
    const int n = w.n, np = w.np, planes = w.planes, nl = w.nleft, nr = w.nright;
    projectpairs(w.left, nl, true, w.projleft);
    projectpairs(w.right, nr, false, w.projright);
    const int* pl = w.leftpair.data();
    const int* pr = w.rightpair.data();
    const double* pi = Freqtpm.data();
    for (int c = 0; c < w.ncat; c++) {
        double* terms = w.terms.data() + static_cast<std::size_t>(c) * (planes + 1) * np;
        for (int k = 0; k < planes; k++) {
            const double* a = w.projleft.data() + at(n, c, k, 0, nl);
            const double* b = w.projright.data() + at(n, c, k, 0, nr);
            double* t = terms + static_cast<std::size_t>(k) * np;
            for (int s = 0; s < np; s++) t[s] = a[pl[s]] * b[pr[s]];
        }
        double* atzero = terms + static_cast<std::size_t>(planes) * np;
        const double* left = w.left.data() + at(n, c, 0, 0, nl);
        const double* right = w.right.data() + at(n, c, 0, 0, nr);
        for (int s = 0; s < np; s++) {
            double sum = 0.0;
            for (int l = 0; l < n; l++) sum += pi[l] * left[l * nl + pl[s]] * right[l * nr + pr[s]];
            atzero[s] = sum;
        }
    }
}

inline double categoryshare() { return numcats == 1 ? 1.0 - fracinv : (1.0 - fracinv) / numcats; }

// The weighted sum of the log-likelihoods of patterns begin .. end - 1 from their mixtures in
// work.mix (already times the share), as the engine's addloglkls adds them, plus sum.
double addloglkls(double sum, int begin, int end, const Patternset& set) {
    QuartetWork& w = work;
    const bool anyinvariable = fracinv != 0.0;
    const double* v = w.mix.data();
    if (anyinvariable)
        for (int s = begin; s < end; s++)
            w.withinv[s] = v[s] + (set.constant[s] == 1 ? fracinv * Freqtpm[static_cast<unsigned char>(set.firststate[s])] : 0.0);
    logarray((anyinvariable ? w.withinv.data() : v) + begin, w.logs.data() + begin, end - begin);
    for (int s = begin; s < end; s++) sum += set.weight[s] * w.logs[s];
    return sum;
}

// The rows |value at 0 + sum over the planes of terms (exp(lambda_k t_c) - 1)| of patterns
// from .. to - 1 into rows and their sum over the categories into v, in the engine's order
// (eigenlkltile); P planes where known when compiling.
template <int P>
ZANDEL_HOT_INLINE void trialrowsof(int from, int to, int np, int planesrun, int ncat, int n, const double* termsall,
                                   const double* ex, double* __restrict rows, double* __restrict v) {
    const int planes = P > 0 ? P : planesrun;
    for (int c = 0; c < ncat; c++) {
        const double* __restrict terms = termsall + static_cast<std::size_t>(c) * (planes + 1) * np;
        const double* __restrict atzero = terms + static_cast<std::size_t>(planes) * np;
        const double* e = ex + static_cast<std::size_t>(c) * n;
        double* __restrict row = rows + static_cast<std::size_t>(c) * np;
        if constexpr (P > 0) {
            double ek[P];
            for (int k = 0; k < P; k++) ek[k] = e[k];
            for (int s = from; s < to; s++) {
                double sum = atzero[s];
                for (int k = 0; k < P; k++) sum += terms[static_cast<std::size_t>(k) * np + s] * ek[k];
                row[s] = std::fabs(sum);
            }
        } else {
            for (int s = from; s < to; s++) row[s] = atzero[s];
            for (int k = 0; k < planes; k++)
                for (int s = from; s < to; s++) row[s] += terms[static_cast<std::size_t>(k) * np + s] * e[k];
            for (int s = from; s < to; s++) row[s] = std::fabs(row[s]);
        }
        if (c == 0)
            for (int s = from; s < to; s++) v[s] = row[s];
        else
            for (int s = from; s < to; s++) v[s] += row[s];
    }
}

// Eight patterns side by side (GNU vector extension).
typedef double eightpatterns __attribute__((vector_size(8 * sizeof(double))));
typedef std::int64_t eightbits __attribute__((vector_size(8 * sizeof(double))));

// The sums over the categories of trialrowsof<P> alone, without the rows: eight patterns at a
// time kept in registers over the categories. The same operations on every pattern, so the
// same numbers.
template <int P>
ZANDEL_HOT_INLINE void trialmixof(int from, int to, int np, int ncat, int n, const double* termsall, const double* ex,
                                  double* __restrict rows, double* __restrict v) {
    const std::size_t perplane = static_cast<std::size_t>(np);
    const std::size_t percat = static_cast<std::size_t>(P + 1) * np;
    int s = from;
    for (; s + 8 <= to; s += 8) {
        eightpatterns mix = {};
        for (int c = 0; c < ncat; c++) {
            const double* terms = termsall + c * percat + s;
            const double* e = ex + static_cast<std::size_t>(c) * n;
            eightpatterns sum, t;
            std::memcpy(&sum, terms + P * perplane, sizeof sum);
            for (int k = 0; k < P; k++) {
                std::memcpy(&t, terms + k * perplane, sizeof t);
                sum += t * e[k];
            }
            eightbits bits;  // clearing the sign bits, as std::fabs does
            std::memcpy(&bits, &sum, sizeof sum);
            bits &= std::numeric_limits<std::int64_t>::max();
            std::memcpy(&sum, &bits, sizeof sum);
            mix = c == 0 ? sum : mix + sum;
        }
        std::memcpy(v + s, &mix, sizeof mix);
    }
    if (s < to) trialrowsof<P>(s, to, np, P, ncat, n, termsall, ex, rows, v);
}

// The rows of a trial (see trialrowsof) into work.rows when withrows, their sums over the
// categories into work.mix.
ZANDEL_SIMD_CLONES void trialrows(int from, int to, bool withrows) {
    QuartetWork& w = work;
    const double* terms = w.terms.data();
    const double* ex = w.expterms.data();
    double* rows = w.rows.data();
    double* v = w.mix.data();
    switch (withrows ? 0 : w.planes) {
        case 3: trialmixof<3>(from, to, w.np, w.ncat, w.n, terms, ex, rows, v); break;
        case 19: trialmixof<19>(from, to, w.np, w.ncat, w.n, terms, ex, rows, v); break;
        default: trialrowsof<0>(from, to, w.np, w.planes, w.ncat, w.n, terms, ex, rows, v); break;
    }
}

// The sum of block(begin, end) over the engine's blocks of the patterns, in their order.
template <class Block>
double overblocks(int np, Block&& block) {
    const int size = patternsperblock();
    if (np <= size) return block(0, np);
    double total = 0.0;
    for (int begin = 0; begin < np; begin += size) total += block(begin, std::min(np, begin + size));
    return total;
}

// Minus the log-likelihood of the projected branch at length arc: the engine's eigenbranchlkl;
// the rows of the categories into work.rows when withrows.
double trial(double arc, const Patternset& set, bool withrows = false) {
    QuartetWork& w = work;
    const int n = w.n;
    for (int c = 0; c < w.ncat; c++) {
        const double t = arc * Rates[c];
        for (int k = 0; k < w.planes; k++) w.expterms[static_cast<std::size_t>(c) * n + k] = std::expm1(t * Eval[k]);
    }
    const double share = categoryshare();
    const double lnl = overblocks(w.np, [&](int begin, int end) {
        double sum = 0.0;
        for (int from = begin; from < end; from += fusedtile) {
            const int to = std::min(end, from + fusedtile);
            trialrows(from, to, withrows);
            for (int s = from; s < to; s++) w.mix[s] *= share;
            sum = addloglkls(sum, from, to, set);
        }
        return sum;
    });
    Ctree->lklhd = lnl;
    return -lnl;
}

// The engine's comptotloglkl of the rows in work.rows.
double rowsloglkl(const Patternset& set) {
    QuartetWork& w = work;
    const int np = w.np;
    return overblocks(np, [&](int begin, int end) {
        double* v = w.mix.data();
        const double* first = w.rows.data();
        if (w.ncat == 1) {
            for (int s = begin; s < end; s++) v[s] = (1.0 - fracinv) * first[s];
        } else {
            const double* second = first + np;
            for (int s = begin; s < end; s++) v[s] = first[s] + second[s];
            for (int c = 2; c < w.ncat; c++) {
                const double* row = first + static_cast<std::size_t>(c) * np;
                for (int s = begin; s < end; s++) v[s] += row[s];
            }
            const double share = categoryshare();
            for (int s = begin; s < end; s++) v[s] *= share;
        }
        return addloglkls(0.0, begin, end, set);
    });
}

// The rows of the internal branch at its length by the engine's finishlkl: sum over l, m of
// left[l] pi_l P[l][m] right[m], the sum over m in two interleaved parts.
void finishrows() {
    QuartetWork& w = work;
    const int n = w.n, np = w.np, nl = w.nleft, nr = w.nright;
    double wr[maxstates * maxstates], z[maxstates];
    const int* pl = w.leftpair.data();
    const int* pr = w.rightpair.data();
    for (int c = 0; c < w.ncat; c++) {
        const double* p = w.internalmatrix.data() + static_cast<std::size_t>(c) * n * n;
        for (int l = 0; l < n; l++)
            for (int m = 0; m < n; m++) wr[l * n + m] = Freqtpm[l] * p[l * n + m];
        const double* left = w.left.data() + at(n, c, 0, 0, nl);
        const double* right = w.right.data() + at(n, c, 0, 0, nr);
        double* row = w.rows.data() + static_cast<std::size_t>(c) * np;
        for (int s = 0; s < np; s++) {
            const double* a = left + pl[s];
            const double* b = right + pr[s];
            for (int m = 0; m < n; m++) z[m] = a[0] * wr[m];
            for (int l = 1; l < n; l++)
                for (int m = 0; m < n; m++) z[m] += a[static_cast<std::size_t>(l) * nl] * wr[l * n + m];
            double even = 0.0, odd = 0.0;
            int k = 0;
            for (; k + 1 < n; k += 2) {
                even += z[k] * b[static_cast<std::size_t>(k) * nr];
                odd += z[k + 1] * b[static_cast<std::size_t>(k + 1) * nr];
            }
            if (k < n) even += z[k] * b[static_cast<std::size_t>(k) * nr];
            row[s] = even + odd;
        }
    }
}

Node* upper(int b) { return b < 4 ? Ctree->ebrnchp[b]->kinp : Ctree->ibrnchp[0]->kinp; }

// Brent's method on the projected branch b as the engine's optbranch; returns the new length.
// last receives the length of the last trial.
double optimisebranch(int b, const Patternset& set, double& last) {
    Node* op = upper(b);
    auto f = [&](double arc) {
        last = arc;
        return trial(arc, set);
    };
    double fx = 0.0, f2 = 0.0;
    const double x = onedimenmin(minbranchlength, startinsidebounds(op->length), maxbranchlength, f, 1e-4, fx, f2);
    op->length = op->kinp->length = x;
    const double curvature = std::fabs(f2);
    op->varlen = curvature > 1.0 / 810000.0 ? 1.0 / curvature : 810000.0;
    return x;
}

}  // namespace

double quartetoptlkl(const Patternset& set) {
    QuartetWork& w = work;
    double start[5];
    for (int b = 0; b < 5; b++) start[b] = upper(b)->length;
    // The sums follow the engine's blocks of patterns; should they be laid out otherwise, the
    // engine is the way.
    if ((set.count + patternsperblock() - 1) / patternsperblock() != activepatternblocks()) return optlkl(*Ctree);
    prepare(set);
    w.nearthreshold = false;
    for (int b = 0; b < 5; b++) setbranch(b, start[b]);
    // As initpartials leaves them: leaves 3 and 2 multiplied, the internal branch across them.
    pairproduct(w.rightstates, w.nright, 3, 2, w.right);
    checkrows(w.right, w.nright);
    acrossinternal(w.right, w.nright, w.fromright);
    bool finished = false;  // whether the last evaluation was finishlkl's, not a trial
    bool ridge = false;     // whether optlkl would take its ridge step
    double last = 0.0;      // length of the last trial
    Converg = 0;
    Numit = 1;
    int unchanged = 0;
    // After branch b moved from old: the count of unchanged branches, the new matrices; returns
    // whether it is unchanged.
    auto moved = [&](int b, double old) {
        const double now = upper(b)->length;
        const bool small = std::fabs(old - now) < 1e-4;
        unchanged = small ? unchanged + 1 : 0;
        setbranch(b, now);
        return small;
    };
    // The external branch of leaf b against the side in work.side; true when all branches
    // have converged.
    auto external = [&](int b) {
        projectexternal(b);
        const double old = upper(b)->length;
        optimisebranch(b, set, last);
        finished = false;
        moved(b, old);
        return unchanged >= 5;
    };
    do {
        // Leaf 0 against leaf 1 times the internal branch across 2, 3; then leaf 1 against that
        // times leaf 0.
        leafside(w.fromright, w.rightpair, w.nright, 1, 1, false);
        if (w.nearthreshold || external(0)) break;
        leafside(w.fromright, w.rightpair, w.nright, 0, 0, true);
        if (w.nearthreshold || external(1)) break;
        // Across the internal branch: leaves 0, 1 multiplied; leaf 3 against leaf 2 times that;
        // leaf 2 against that times leaf 3.
        pairproduct(w.leftstates, w.nleft, 0, 1, w.left);
        checkrows(w.left, w.nleft);
        acrossinternal(w.left, w.nleft, w.fromleft);
        leafside(w.fromleft, w.leftpair, w.nleft, 2, 2, false);
        if (w.nearthreshold || external(3)) break;
        leafside(w.fromleft, w.leftpair, w.nleft, 3, 3, true);
        if (w.nearthreshold || external(2)) break;
        // The internal branch between leaves 0, 1 and leaves 3, 2 multiplied.
        pairproduct(w.rightstates, w.nright, 3, 2, w.right);
        checkrows(w.right, w.nright);
        if (w.nearthreshold) break;
        projectinternal();
        const double old = upper(internalbranch)->length;
        optimisebranch(internalbranch, set, last);
        finished = false;
        if (moved(internalbranch, old) || Numit == 99) {
            finishrows();
            finished = true;
        }
        acrossinternal(w.right, w.nright, w.fromright);
        if (unchanged >= 5) break;
        // optlkl's ridge step begins where a length reached the upper bound.
        for (int b = 0; b < 5; b++) ridge = ridge || upper(b)->length >= ridgebound;
        if (ridge) break;
        Numit++;
    } while (Numit <= 100);
    if (w.nearthreshold || ridge) {
        for (int b = 0; b < 5; b++) upper(b)->length = upper(b)->kinp->length = start[b];
        return optlkl(*Ctree);
    }
    if (unchanged >= 5) {
        Converg = 1;
        Numit++;  // optlkl counts the pass that converged
    }
    // The rows of the last trial (the projection of its branch is still in place) for the
    // engine's sum over them.
    if (!finished) trial(last, set, true);
    return rowsloglkl(set);
}

}  // namespace zandel
