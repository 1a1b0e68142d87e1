#include "likelihood/quartet_kernel.h"

#include <algorithm>
#include <cmath>
#include <cstddef>
#include <cstdint>
#include <cstring>
#include <limits>
#include <type_traits>
#include <vector>

#include "data/patterns.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"
#include "model/eigen.h"
#include "model/rates.h"
#include "model/options.h"
#include "util/simd.h"
#include "util/vector_exp.h"
#include "util/vector_log.h"

namespace zandel {

namespace {

constexpr double scalethreshold = 0x1p-256;  // as in the pruning of the engine
constexpr int maxstates = 20;                // the most states of any coding
constexpr int maxcats = 16;                  // the most rate categories the menu offers

// Work of one evaluation, sized for the patterns of the quartets evaluated so far.
struct QuartetTables {
    std::vector<double> leaf;     // 5 x tpmradix x (tpmradix + 1) x numcats: see leafmatrices
    std::vector<double> expterms; // tpmradix x tpmradix x numcats: work space of leafmatrices
    int leafstates = 0, leafcats = 0;  // the sizes tables.leaf has been laid out for
    std::vector<double> side;     // distinct pairs x tpmradix: left or right factors of the pairs
    std::vector<int> pairslot;    // per pair code (x, y): index of its factor, -1 when unused
    std::vector<unsigned char> pairused;  // per pair code: 1 where some pattern shows it
    std::vector<int> leftpair;    // per pattern: index of the factor of (x0, x1) ...
    std::vector<int> rightpair;   // ... and of (x2, x3), the right ones after the left ones
    std::vector<int> pairstates;  // per factor: the two states of its pair
    std::vector<double> mix, sum, logs;  // per pattern: mixture over the categories, with the
                                         // invariable part, and its logarithm
};
thread_local QuartetTables tables;

// Code x (n + 1) + y of the states x, y of leaf rows u and v in every pattern, every unknown
// state as n. A separate pass without branches, so that it runs on wide vectors.
ZANDEL_SIMD_CLONES void paircodes(const unsigned char* __restrict u, const unsigned char* __restrict v, int np, int n,
                                  int* __restrict code) {
    for (int s = 0; s < np; s++) code[s] = std::min(static_cast<int>(u[s]), n) * (n + 1) + std::min(static_cast<int>(v[s]), n);
}

// The set of the codes (at most 64) seen, bit c for code c. In the instruction-set versions of
// simd.h, where the shifts run on wide vectors.
ZANDEL_SIMD_CLONES std::uint64_t codesseen(const int* __restrict code, int np) {
    std::uint64_t seen = 0;
    for (int s = 0; s < np; s++) seen |= std::uint64_t{1} << code[s];
    return seen;
}

// Numbers the distinct pairs of states of leaf rows u and v over the patterns from index first
// on, in the order of their codes, writing each pattern's index into out; returns the next free
// index. The codes seen are marked first and numbered after, so that no step over the patterns
// waits for the one before.
int numberpairs(const char* u, const char* v, int np, int first, std::vector<int>& out) {
    const int n = tpmradix, r = n + 1;
    // The thread-local tables are reached once, outside the loops.
    int* slot = tables.pairslot.data();
    unsigned char* used = tables.pairused.data();
    int* states = tables.pairstates.data();
    int* index = out.data();
    auto bytes = [](const char* row) { return reinterpret_cast<const unsigned char*>(row); };
    paircodes(bytes(u), bytes(v), np, n, index);
    if (r * r <= 64) {
        const std::uint64_t seen = codesseen(index, np);
        for (int code = 0; code < r * r; code++) used[code] = static_cast<unsigned char>((seen >> code) & 1);
    } else {
        std::fill(used, used + r * r, 0);
        for (int s = 0; s < np; s++) used[index[s]] = 1;
    }
    // Every code is written, the next index taken only by those in use: no branch to mispredict.
    int next = first;
    for (int x = 0; x < r; x++)
        for (int y = 0; y < r; y++) {
            const int code = x * r + y;
            slot[code] = next;
            states[2 * next] = x;
            states[2 * next + 1] = y;
            next += used[code];
        }
    for (int s = 0; s < np; s++) index[s] = slot[index[s]];
    return next;
}

// Sizes of the passes: the number of states N and of rate categories C where known when
// compiling (the common codings and category counts), 0 for any other, read at run time.
template <int N, int C>
struct PassSizes {
    static int states() { return N > 0 ? N : tpmradix; }
    static int cats() { return C > 0 ? C : numcats; }
    // The categories side by side in lanes of this many (1: one by one).
    static constexpr int lanes = C > 0 && C % 8 == 0 ? 8 : C > 0 && C % 4 == 0 ? 4 : 1;
};

// Four or eight doubles side by side (GNU vector extension): one instruction where the vector
// unit is that wide, two or four otherwise.
template <int W>
struct LaneVector {
    typedef double type __attribute__((vector_size(W * sizeof(double))));
    typedef std::int64_t bits __attribute__((vector_size(W * sizeof(double))));
};

// The rate categories of one state in lanes: groups of eight or four when their count is a
// multiple of that known when compiling, one by one otherwise. The arithmetic is element-wise
// either way, so all give the same numbers.
template <class S>
struct Lanes {
    static constexpr int width = S::lanes;
    static constexpr bool wide = width > 1;
    using type = std::conditional_t<wide, typename LaneVector<width>::type, double>;
    static int groups() { return S::cats() / width; }
    static void load(type& v, const double* p) { std::memcpy(&v, p, sizeof v); }
    static void store(double* p, const type& v) { std::memcpy(p, &v, sizeof v); }
    static void absolute(type& v) {  // clearing the sign bits, as std::fabs does
        if constexpr (wide) {
            typename LaneVector<width>::bits bits;
            std::memcpy(&bits, &v, sizeof v);
            bits &= std::numeric_limits<std::int64_t>::max();
            std::memcpy(&v, &bits, sizeof v);
        } else {
            v = std::fabs(v);
        }
    }
};

// The eigenvalue whose exponential is 1 at every length: the stationary one, of eigenvalue 0,
// when the solver gives it last (the symmetric one orders the eigenvalues, all others negative);
// n when there is none there.
int stationaryeigenvalue(int n, const double* eval) {
    double largest = 0.0;
    for (int k = 0; k < n; k++) largest = std::max(largest, std::fabs(eval[k]));
    return n > 1 && std::fabs(eval[n - 1]) <= 1e-12 * largest ? n - 1 : n;
}

// P_c(t_b) of the five branches b (length t_b times the rate of category c) straight into
// tables.leaf[b][i][j][c], followed by an all-ones column for the unknown state (written when
// the table is sized), so that a pair's factors of all categories are computed side by side.
// The products and sums of the engine's tprobmtrx, |Evec diag(exp(t Eval)) Ievc| with
// diag(exp(t Eval)) Ievc formed first and the sum over the eigenvalues in their order; the
// exponentials come from exparray (within two units in the last place of std::exp), all but the
// stationary one's, which is 1. Returns the smallest entry of the five matrices.
template <class S>
ZANDEL_HOT_INLINE double leafmatrices(const double* lengths) {
    using L = Lanes<S>;
    using V = typename L::type;
    constexpr int W = L::width;
    const int n = S::states(), ncat = S::cats(), groups = L::groups();
    const double* evec = Evec.data();
    const double* ievc = Ievc.data();
    const double* eval = Eval.data();
    const double* rate = Rates.data();
    double* __restrict leaf = tables.leaf.data();
    double* __restrict ie = tables.expterms.data();  // [k][j][c]: exp(t_c Eval[k]) Ievc[k][j]
    V smallest = V{} + 1.0;  // of the entries in each lane
    const int stationary = stationaryeigenvalue(n, eval);
    const int moving = stationary;  // the eigenvalues before it, whose exponentials are computed
    // The stationary one's term of P[i][j], the same for every length: Evec[i][k] Ievc[k][j].
    double still[maxstates * maxstates];
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) still[i * n + j] = stationary < n ? evec[i * n + stationary] * ievc[stationary * n + j] : 0.0;
    // The exponentials of the five branches in one vector pass: [b][k][c] = exp(t_bc Eval[k]).
    const int perbranch = moving * ncat;
    double arguments[5 * maxstates * maxcats], exponentials[5 * maxstates * maxcats];
    for (int b = 0; b < 5; b++)
        for (int c = 0; c < ncat; c++) {
            const double t = lengths[b] * rate[c];
            for (int k = 0; k < moving; k++) arguments[b * perbranch + k * ncat + c] = t * eval[k];
        }
    exparray(arguments, exponentials, 5 * perbranch);
    for (int b = 0; b < 5; b++) {
        const double* e = exponentials + b * perbranch;  // [k][c]
        for (int k = 0; k < moving; k++)
            for (int j = 0; j < n; j++)
                for (int g = 0; g < groups; g++) {
                    V v;
                    L::load(v, e + k * ncat + g * W);
                    L::store(ie + (k * n + j) * ncat + g * W, ievc[k * n + j] * v);
                }
        for (int i = 0; i < n; i++) {
            double* __restrict row = leaf + (b * n + i) * (n + 1) * ncat;
            for (int j = 0; j < n; j++)
                for (int g = 0; g < groups; g++) {
                    V sum = {}, v;
                    for (int k = 0; k < moving; k++) {
                        L::load(v, ie + (k * n + j) * ncat + g * W);
                        sum += evec[i * n + k] * v;
                    }
                    if (stationary < n) sum += still[i * n + j];
                    L::absolute(sum);
                    L::store(row + j * ncat + g * W, sum);
                    smallest = sum < smallest ? sum : smallest;
                }
        }
    }
    double entries[W];
    L::store(entries, smallest);
    return *std::min_element(entries, entries + W);
}

// The factors of every pair of states, at tables.side[p][k][c] (categories innermost, so that a
// column's categories are summed side by side), from the matrices of leafmatrices.
template <class S>
ZANDEL_HOT_INLINE void sidepass(int npairs, int nleft, const double* pi) {
    using L = Lanes<S>;
    using V = typename L::type;
    constexpr int W = L::width;
    const int n = S::states(), ncat = S::cats(), groups = L::groups();
    const std::size_t rowstride = static_cast<std::size_t>(n + 1) * ncat;  // from one k to the next
    const std::size_t branchstride = n * rowstride;
    const double* L0 = tables.leaf.data();
    const double* L1 = L0 + branchstride;
    const double* L2 = L0 + 2 * branchstride;
    const double* L3 = L0 + 3 * branchstride;
    const double* L4 = L0 + 4 * branchstride;
    double* side = tables.side.data();
    const int* pairstates = tables.pairstates.data();
    double w[maxstates * maxcats];
    for (int p = 0; p < npairs; p++) {
        const int x = pairstates[2 * p], y = pairstates[2 * p + 1];
        double* __restrict f = side + static_cast<std::size_t>(p) * n * ncat;
        if (p < nleft) {  // pi_k P0[k][x] P1[k][y]
            for (int k = 0; k < n; k++) {
                const double* __restrict a = L0 + k * rowstride + x * ncat;
                const double* __restrict b = L1 + k * rowstride + y * ncat;
                for (int g = 0; g < groups; g++) {
                    V u, v;
                    L::load(u, a + g * W);
                    L::load(v, b + g * W);
                    L::store(f + k * ncat + g * W, pi[k] * u * v);
                }
            }
        } else {  // sum over m of P4[k][m] P2[m][x] P3[m][y]
            for (int m = 0; m < n; m++) {
                const double* __restrict a = L2 + m * rowstride + x * ncat;
                const double* __restrict b = L3 + m * rowstride + y * ncat;
                for (int g = 0; g < groups; g++) {
                    V u, v;
                    L::load(u, a + g * W);
                    L::load(v, b + g * W);
                    L::store(w + m * ncat + g * W, u * v);
                }
            }
            for (int k = 0; k < n; k++) {
                const double* __restrict q = L4 + k * rowstride;
                for (int g = 0; g < groups; g++) {
                    V u, v;
                    L::load(u, q + g * W);
                    L::load(v, w + g * W);
                    V sum = u * v;
                    for (int m = 1; m < n; m++) {
                        L::load(u, q + m * ncat + g * W);
                        L::load(v, w + m * ncat + g * W);
                        sum += u * v;
                    }
                    L::store(f + k * ncat + g * W, sum);
                }
            }
        }
    }
}

// mix[s] = share * the sum over the categories c of (sum over k of left[k][c] right[k][c]) of
// the two pairs of column s: the mixture of comptotloglkl. Categories in lanes are added lane by
// lane and the lanes in pairs (no chain of dependent additions per pattern); the
// sum is that of comptotloglkl to rounding.
template <class S>
ZANDEL_HOT_INLINE void patternpass(int np, double share) {
    using L = Lanes<S>;
    using V = typename L::type;
    constexpr int W = L::width;
    const int n = S::states(), ncat = S::cats(), groups = L::groups();
    const std::size_t stride = static_cast<std::size_t>(n) * ncat;
    const double* side = tables.side.data();
    const int* leftpair = tables.leftpair.data();
    const int* rightpair = tables.rightpair.data();
    double* __restrict mix = tables.mix.data();
    for (int s = 0; s < np; s++) {
        const double* __restrict l = side + leftpair[s] * stride;
        const double* __restrict r = side + rightpair[s] * stride;
        V acc[maxcats];
        for (int g = 0; g < groups; g++) {
            V u, v;
            L::load(u, l + g * W);
            L::load(v, r + g * W);
            acc[g] = u * v;
        }
        for (int k = 1; k < n; k++)
            for (int g = 0; g < groups; g++) {
                V u, v;
                L::load(u, l + k * ncat + g * W);
                L::load(v, r + k * ncat + g * W);
                acc[g] += u * v;
            }
        double m = 0.0;
        if constexpr (L::wide) {
            V t = acc[0];
            for (int g = 1; g < groups; g++) t += acc[g];
            if constexpr (W == 8) m = ((t[0] + t[4]) + (t[2] + t[6])) + ((t[1] + t[5]) + (t[3] + t[7]));
            else m = (t[0] + t[1]) + (t[2] + t[3]);
        } else {
            double sum[maxcats];
            for (int g = 0; g < groups; g++) L::store(sum + g * W, acc[g]);
            for (int c = 0; c < ncat; c++) m = c == 0 ? sum[c] : m + sum[c];
        }
        mix[s] = m * share;
    }
}

// Calls work(PassSizes<N, C>{}) with the sizes at hand fixed where they are common.
template <class Work>
ZANDEL_HOT_INLINE void withpasssizes(Work&& work) {
    auto forcats = [&](auto states) __attribute__((always_inline)) {
        constexpr int N = decltype(states)::value;
        switch (numcats) {
            case 1: work(PassSizes<N, 1>{}); break;
            case 4: work(PassSizes<N, 4>{}); break;
            case 8: work(PassSizes<N, 8>{}); break;
            default: work(PassSizes<N, 0>{}); break;
        }
    };
    switch (tpmradix) {
        case 4: forcats(std::integral_constant<int, 4>{}); break;
        case 20: forcats(std::integral_constant<int, 20>{}); break;
        default: work(PassSizes<0, 0>{}); break;
    }
}

// The five transition matrices of the lengths into tables.leaf (see leafmatrices); true when
// they keep the quartet clear of rescaling (see quartetneedsnoscaling). In the instruction-set
// versions of simd.h.
ZANDEL_SIMD_CLONES bool fillleafmatrices(const double* lengths) {
    double pmin = 0.0;
    withpasssizes([&](auto sizes) __attribute__((always_inline)) { pmin = leafmatrices<decltype(sizes)>(lengths); });
    // The bound of every category holds where it holds for the smallest entry of all of them.
    return !(pmin * pmin * pmin * pmin * pmin < scalethreshold);
}

// The passes for the sizes at hand, in the instruction-set versions of simd.h.
ZANDEL_SIMD_CLONES void tablepasses(int np, int npairs, int nleft, double share) {
    const double* pi = Freqtpm.data();
    withpasssizes([&](auto sizes) __attribute__((always_inline)) {
        using S = decltype(sizes);
        sidepass<S>(npairs, nleft, pi);
        patternpass<S>(np, share);
    });
}

// Sizes the tables of the transition matrices for the model at hand; the ones columns of
// tables.leaf are written here.
void sizematrixtables() {
    const int n = tpmradix, ncat = numcats;
    const std::size_t r = static_cast<std::size_t>(n) + 1;
    if (tables.leafstates != n || tables.leafcats != ncat) {
        tables.leafstates = n;
        tables.leafcats = ncat;
        tables.leaf.assign(5 * static_cast<std::size_t>(n) * r * ncat, 0.0);
        for (int row = 0; row < 5 * n; row++)
            for (int c = 0; c < ncat; c++) tables.leaf[(row * r + n) * ncat + c] = 1.0;
        tables.expterms.assign(static_cast<std::size_t>(n) * n * ncat, 0.0);
    }
}

// Sizes the look-up tables of the pairs for np patterns.
void sizepairtables(int np) {
    const int n = tpmradix, ncat = numcats;
    const std::size_t r = static_cast<std::size_t>(n) + 1;
    const std::size_t patterns = static_cast<std::size_t>(np);
    if (tables.pairslot.size() != r * r) {
        tables.pairslot.assign(r * r, -1);
        tables.pairused.assign(r * r, 0);
    }
    // Grown, never shrunk: a quartet has at most its own number of distinct columns.
    if (tables.leftpair.size() < patterns) {
        tables.leftpair.resize(patterns);
        tables.rightpair.resize(patterns);
        tables.pairstates.resize(4 * patterns + 2);  // and the one written past the last in use
        tables.mix.resize(patterns);
        tables.sum.resize(patterns);
        tables.logs.resize(patterns);
    }
    const std::size_t pairs = 2 * std::min(patterns, r * r);  // the most factors of both sides
    if (tables.side.size() < pairs * n * ncat) tables.side.resize(pairs * n * ncat);
}

// The log-likelihood of the patterns of set from their mixtures in tables.mix: the sums of
// comptotloglkl without any rescaling (the quartet needs none), the patterns added in order.
double quartetloglkl(const Patternset& set) {
    const int np = set.count;
    const double* v = tables.mix.data();
    double* w = tables.sum.data();
    double* lg = tables.logs.data();
    const double* pi = Freqtpm.data();
    if (fracinv != 0.0)
        for (int s = 0; s < np; s++)
            w[s] = v[s] + (set.constant[s] == 1 ? fracinv * pi[static_cast<unsigned char>(set.firststate[s])] : 0.0);
    logarray(fracinv != 0.0 ? w : v, lg, np);
    double sum = 0.0;
    for (int s = 0; s < np; s++) sum += set.weight[s] * lg[s];
    return sum;
}

}  // namespace

bool quartetneedsnoscaling(const double* lengths) {
    if (numcats > maxcats) return false;
    sizematrixtables();
    return fillleafmatrices(lengths);
}

bool quartettablelkl(const char* const rows[4], const double* lengths, const Patternset& set, double& lnl) {
    if (!quartetneedsnoscaling(lengths)) return false;
    const int np = set.count;
    sizepairtables(np);
    const int nleft = numberpairs(rows[0], rows[1], np, 0, tables.leftpair);
    const int npairs = numberpairs(rows[2], rows[3], np, nleft, tables.rightpair);
    const double share = numcats == 1 ? 1.0 - fracinv : (1.0 - fracinv) / numcats;
    tablepasses(np, npairs, nleft, share);
    lnl = quartetloglkl(set);
    return true;
}

}  // namespace zandel
