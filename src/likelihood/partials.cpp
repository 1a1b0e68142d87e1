#include "likelihood/partials.h"

#include <algorithm>
#include <cmath>
#include <limits>
#include <type_traits>  // std::integral_constant
#include <vector>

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

constexpr int maxstates = 20;                 // the most states of any coding (amino acids; gettpmradix gives no more)
constexpr double scalethreshold = 0x1p-256;  // rows whose largest entry is smaller get rescaled
constexpr double ln2 = 0.693147180559945309417232121458176568;

// Matrices derived from the transition matrices of the branch at hand, one plane of
// (tpmradix + 1) x tpmradix per rate category; which form a plane holds depends on the user:
//   transposed: row k = column k of P (P[.][k]), row tpmradix = all ones (unknown leaf state)
//   weighted columns: row x = (pi_l * P[l][x])_l, row tpmradix = pi (unknown leaf state)
//   weighted rows: row l = pi_l * P[l][.]
thread_local dcube branchmat;

// Set when a row of conditional likelihoods has been rescaled since the current evaluation of the
// tree began (treelkl, optlkl). Every partial used in an evaluation is computed within it, so
// while the flag is clear every scale record in use is 0 and the scales need not be read.
thread_local bool rescaled = false;

// Numptrn each, work of comptotloglkl: the mixture over the rate categories of each pattern, its
// sum with the invariable part, and the logarithm of that.
thread_local dvector patternmix, patternsum, patternlog;

// Branch evaluation in the eigenbasis of Q (see projectbranch): per rate category the
// products of the two sides' projections on the eigenvectors and the value at length 0, one plane
// of patterns each (eigenprojectpass), already brought to the common scale of each pattern's
// categories; that scale per pattern (eigenscale, used when eigenscaled is set: some row of the
// two sides was rescaled); and exp(lambda_k t) - 1 of one trial length.
thread_local dcube eigenterms;
thread_local dvector eigenscale;
thread_local bool eigenscaled = false;
thread_local int eigenplanes = 0;  // the planes of eigenterms in use (see EigenProjection)
// Set once condlklscale holds the scales of the current projection (every trial has the same);
// cleared by a new projection and by every other writer of condlklscale.
thread_local bool eigenscalestored = false;
thread_local dvector eigenexp;

// Numptrn: the largest and the smallest scale exponent of each pattern over the categories, work
// of the folds of scales.
thread_local ivector scaletop, scalefloor;

// The patterns given by usepatterns, in use while reducedactive is set.
thread_local Patternset reduced;
thread_local bool reducedactive = false;

// The patterns of the evaluations: those given by usepatterns, or all patterns of the alignment.
inline int patterncount() { return reducedactive ? reduced.count : Numptrn; }
inline Patternset currentpatterns() {
    if (reducedactive) return reduced;
    return Patternset{Numptrn, Weight.data(), constpat.data(), Numptrn > 0 ? Seqpat[0] : nullptr};
}

// Sizes the per-thread work arrays for the current model and patterns. Allocates only when a size
// changed, so the optimisation passes run without allocation.
void ensurescratch() {
    const std::size_t ncat = static_cast<std::size_t>(numcats);
    const std::size_t n = static_cast<std::size_t>(tpmradix);
    if (ltprobr.planes() != ncat || ltprobr.rows() != n || ltprobr.cols() != n) allocltprobr();
    if (branchmat.planes() != ncat || branchmat.rows() != n + 1 || branchmat.cols() != n)
        branchmat = new_dcube(ncat, n + 1, n);
    ensuresize(condlklscale, static_cast<std::size_t>(Numptrn), "step 1 in new_dvector");
    if (patternmix.size() != static_cast<std::size_t>(Numptrn)) {
        patternmix = new_dvector(Numptrn);
        patternsum = new_dvector(Numptrn);
        patternlog = new_dvector(Numptrn);
    }
    if (eigenterms.planes() != ncat || eigenterms.rows() != n + 1 ||
        eigenterms.cols() != static_cast<std::size_t>(Numptrn))
        eigenterms = new_dcube(ncat, n + 1, Numptrn);
    ensuresize(eigenexp, ncat * n, "step 1 in new_dvector");
    ensuresize(eigenscale, static_cast<std::size_t>(Numptrn), "step 1 in new_dvector");
    ensuresize(scaletop, static_cast<std::size_t>(Numptrn), "step 1 in new_ivector");
    ensuresize(scalefloor, static_cast<std::size_t>(Numptrn), "step 1 in new_ivector");
}

// ltprobr[c] = P(t * Rates[c]) for every category.
void branchtprobs(double t) {
    for (int c = 0; c < numcats; c++) tprobmtrx(t * Rates[c], ltprobr[c].data());
}

void settransposed() {
    const int n = tpmradix;
    for (int c = 0; c < numcats; c++) {
        const double* p = ltprobr[c].data();
        double* b = branchmat[c].data();
        for (int k = 0; k < n; k++)
            for (int m = 0; m < n; m++) b[k * n + m] = p[m * n + k];
        for (int m = 0; m < n; m++) b[n * n + m] = 1.0;
    }
}

void setweightedcolumns() {
    const int n = tpmradix;
    for (int c = 0; c < numcats; c++) {
        const double* p = ltprobr[c].data();
        double* b = branchmat[c].data();
        for (int x = 0; x < n; x++)
            for (int l = 0; l < n; l++) b[x * n + l] = Freqtpm[l] * p[l * n + x];
        for (int l = 0; l < n; l++) b[n * n + l] = Freqtpm[l];
    }
}

void setweightedrows() {
    const int n = tpmradix;
    for (int c = 0; c < numcats; c++) {
        const double* p = ltprobr[c].data();
        double* b = branchmat[c].data();
        for (int l = 0; l < n; l++)
            for (int m = 0; m < n; m++) b[l * n + m] = Freqtpm[l] * p[l * n + m];
    }
}

// A block of the patterns in use: the passes run over patterns begin .. end - 1 of count, and
// set *rescaled when they rescale a row. They read no per-thread state of their own, so the
// blocks of one evaluation can run on several threads.
struct PatternBlock {
    int begin = 0, end = 0, count = 0;
    bool* rescaled = nullptr;
};

// The blocks of patterns of one evaluation, which may run on several threads. Their layout
// depends only on the data (patterns in use, states, rate categories), never on the number of
// threads, so that every sum over the patterns, taken block by block and the blocks in order, is
// the same on any number of threads. A block holds about blockcells rows of one category and
// state (the work of a pass grows with them), in whole multiples of blockgrain patterns.
constexpr int blockcells = 4096;
constexpr int blockgrain = 64;
constexpr int maxblockpatterns = 4096;

// Patterns per block for the data in use.
int patternblocksize() {
    const int cells = std::max(1, numcats * tpmradix);
    const int grains = (blockcells / cells + blockgrain - 1) / blockgrain;
    return std::clamp(grains * blockgrain, blockgrain, maxblockpatterns);
}

// Blocks of np patterns.
int patternblockcount(int np, int size) { return (np + size - 1) / size; }

// Fewer blocks are computed on this thread alone: the work of a pass over them does not repay
// the handing out to other threads.
constexpr int minparallelblocks = 2;

// The result of one block, written by the thread that computes it: on a cache line of its own,
// so that threads finishing neighbouring blocks do not contend for one line.
struct alignas(64) BlockResult {
    double sum = 0.0;
    bool rescaled = false;
};

// Per-thread work of the passes over blocks and of the sums over them.
thread_local std::vector<BlockResult> blockresults;

template <class Pass>
void overpatterns(Pass&& pass) {
    const int np = patterncount();
    const int size = patternblocksize();
    const int nblocks = patternblockcount(np, size);
    if (nblocks < minparallelblocks) {
        bool flag = false;
        pass(PatternBlock{0, np, np, &flag});
        rescaled = rescaled || flag;
        return;
    }
    std::vector<BlockResult>& results = blockresults;
    results.assign(static_cast<std::size_t>(nblocks), BlockResult{});
    parallelfor(static_cast<std::size_t>(nblocks), [&](std::size_t b) {
        const int begin = static_cast<int>(b) * size;
        pass(PatternBlock{begin, std::min(np, begin + size), np, &results[b].rescaled});
    });
    for (const BlockResult& r : results) rescaled = rescaled || r.rescaled;
}

// Calls f with the number of states as a compile-time constant for the usual codings (so that
// the state loops are unrolled and vectorised), or with 0 for any other count.
template <class F>
ZANDEL_HOT_INLINE void bystates(F&& f) {
    switch (tpmradix) {
        case 4: f(std::integral_constant<int, 4>{}); break;
        case 20: f(std::integral_constant<int, 20>{}); break;
        case 2: f(std::integral_constant<int, 2>{}); break;
        case 16: f(std::integral_constant<int, 16>{}); break;
        default: f(std::integral_constant<int, 0>{}); break;
    }
}

// Whether any of count entries lies below the rescaling threshold. A row that rescalerow would
// rescale has its largest entry, and so every entry, below it: where none is, the rows of a
// block need no look of their own (their scales then take + 0.0, as from rescalerow, so that a
// scale of -0 becomes 0 alike).
ZANDEL_HOT_INLINE bool anybelowthreshold(const double* v, int count) {
    int below = 0;
    for (int i = 0; i < count; i++) below |= v[i] < scalethreshold ? 1 : 0;
    return below != 0;
}

// When the largest entry of a row of n conditional likelihoods is below the threshold (and not
// 0), multiplies the row by the power of two that brings it into [0.5, 1) and returns the log of
// the exponent of the factor taken out (negative); otherwise returns 0 and leaves the row alone.

template <int N>
ZANDEL_HOT_INLINE int rescalerow(double* v, int nrun, bool& rescaledflag) {
    const int n = N > 0 ? N : nrun;
    double top = v[0];
    for (int k = 1; k < n; k++) top = v[k] > top ? v[k] : top;
    if (!(top > 0.0 && top < scalethreshold)) return 0;
    int e = 0;
    std::frexp(top, &e);
    const double factor = std::ldexp(1.0, -e);
    for (int k = 0; k < n; k++) v[k] *= factor;
    rescaledflag = true;
    return e;
}

// Sum of a[k] b[k] over the n states, in two interleaved partial sums: shorter chains of
// dependent additions, and a form the compiler turns into vector operations.
template <int N>
ZANDEL_HOT_INLINE double dot(const double* a, const double* b, int nrun) {
    const int n = N > 0 ? N : nrun;
    double even = 0.0, odd = 0.0;
    int k = 0;
    for (; k + 1 < n; k += 2) {
        even += a[k] * b[k];
        odd += a[k + 1] * b[k + 1];
    }
    if (k < n) even += a[k] * b[k];
    return even + odd;
}

template <int N>
ZANDEL_HOT_INLINE void externalpass(const PatternBlock& r, const dcube& mats, Node* op, const char* x) {
    const int n = N > 0 ? N : tpmradix;
    for (int c = 0; c < numcats; c++) {
        const double* cols = mats[c].data();
        double* out = op->partials[c].data();
        for (int s = r.begin; s < r.end; s++) {
            const int state = std::min(static_cast<int>(static_cast<unsigned char>(x[s])), n);
            const double* col = cols + state * n;
            for (int k = 0; k < n; k++) out[s * n + k] = col[k];
        }
        std::fill(op->scaleexp[c] + r.begin, op->scaleexp[c] + r.end, 0);
    }
}

template <int N>
ZANDEL_HOT_INLINE void internalpass(const PatternBlock& r, const dcube& mats, Node* op, const Node* from) {
    const int n = N > 0 ? N : tpmradix;
    for (int c = 0; c < numcats; c++) {
        const double* pt = mats[c].data();
        const double* x = from->partials[c].data();
        double* out = op->partials[c].data();
        const int* xscale = from->scaleexp[c];
        int* oscale = op->scaleexp[c];
        for (int s = r.begin; s < r.end; s++) {
            const double* xs = x + s * n;
            double acc[N > 0 ? N : maxstates];
            for (int m = 0; m < n; m++) acc[m] = xs[0] * pt[m];
            for (int k = 1; k < n; k++)
                for (int m = 0; m < n; m++) acc[m] += xs[k] * pt[k * n + m];
            double* os = out + s * n;
            for (int m = 0; m < n; m++) os[m] = acc[m];
        }
        if (anybelowthreshold(out + r.begin * n, (r.end - r.begin) * n)) {
            for (int s = r.begin; s < r.end; s++) oscale[s] = xscale[s] + rescalerow<N>(out + s * n, n, *r.rescaled);
        } else {
            for (int s = r.begin; s < r.end; s++) oscale[s] = xscale[s];
        }
    }
}

template <int N>
ZANDEL_HOT_INLINE void productpass(const PatternBlock& r, Node* op, const Node* other) {
    const int n = N > 0 ? N : tpmradix;
    for (int c = 0; c < numcats; c++) {
        double* t = op->partials[c].data();
        const double* o = other->partials[c].data();
        int* tscale = op->scaleexp[c];
        const int* oscale = other->scaleexp[c];
        // The rows of the block lie one after the other: one element-wise product over them all.
        const int from = r.begin * n, to = r.end * n;
        for (int i = from; i < to; i++) t[i] *= o[i];
        if (anybelowthreshold(t + from, to - from)) {
            for (int s = r.begin; s < r.end; s++) tscale[s] += oscale[s] + rescalerow<N>(t + s * n, n, *r.rescaled);
        } else {
            for (int s = r.begin; s < r.end; s++) tscale[s] += oscale[s];
        }
    }
}

// productpass with a node whose partials its leaf holds: the columns of the transposed transition
// matrices in mats for the leaf states x (the values partialsexternal would store, scale 0).
template <int N>
ZANDEL_HOT_INLINE void productleafpass(const PatternBlock& r, Node* op, const dcube& mats, const char* x) {
    const int n = N > 0 ? N : tpmradix;
    for (int c = 0; c < numcats; c++) {
        double* t = op->partials[c].data();
        const double* cols = mats[c].data();
        int* tscale = op->scaleexp[c];
        for (int s = r.begin; s < r.end; s++) {
            const double* col = cols + std::min(static_cast<int>(static_cast<unsigned char>(x[s])), n) * n;
            for (int k = 0; k < n; k++) t[s * n + k] *= col[k];
        }
        const int from = r.begin * n, to = r.end * n;
        if (anybelowthreshold(t + from, to - from)) {
            for (int s = r.begin; s < r.end; s++) tscale[s] += rescalerow<N>(t + s * n, n, *r.rescaled);
        }
    }
}

// cdl[c][s] = sum over k of pi_k a[c][s][k] b[c][s][k]: the two sides meeting at one vertex.
template <int N>
ZANDEL_HOT_INLINE void rootpass(const PatternBlock& r, dmatrix& cdl, const Node* a, const Node* b) {
    const int n = N > 0 ? N : tpmradix;
    const double* pi = Freqtpm.data();
    for (int c = 0; c < numcats; c++) {
        const double* pa = a->partials[c].data();
        const double* pb = b->partials[c].data();
        double* row = cdl[c];
        for (int s = r.begin; s < r.end; s++) {
            double sum = 0.0;
            for (int k = 0; k < n; k++) sum += pi[k] * pa[s * n + k] * pb[s * n + k];
            row[s] = sum;
        }
    }
}

// rootpass with a side b whose partials its leaf holds (transposed matrices in mats, leaf row x).
template <int N>
ZANDEL_HOT_INLINE void rootleafpass(const PatternBlock& r, dmatrix& cdl, const Node* a, const dcube& mats, const char* x) {
    const int n = N > 0 ? N : tpmradix;
    const double* pi = Freqtpm.data();
    for (int c = 0; c < numcats; c++) {
        const double* pa = a->partials[c].data();
        const double* cols = mats[c].data();
        double* row = cdl[c];
        for (int s = r.begin; s < r.end; s++) {
            const double* col = cols + std::min(static_cast<int>(static_cast<unsigned char>(x[s])), n) * n;
            double sum = 0.0;
            for (int k = 0; k < n; k++) sum += pi[k] * pa[s * n + k] * col[k];
            row[s] = sum;
        }
    }
}

// cdl[c][s] = sum over l, m of a[l] pi_l P_c[l][m] b[m] (weighted rows in mats).
template <int N>
ZANDEL_HOT_INLINE void internalbranchpass(const PatternBlock& r, dmatrix& cdl, const dcube& mats, const Node* a,
                                          const Node* b) {
    const int n = N > 0 ? N : tpmradix;
    for (int c = 0; c < numcats; c++) {
        const double* w = mats[c].data();
        const double* pa = a->partials[c].data();
        const double* pb = b->partials[c].data();
        double* row = cdl[c];
        for (int s = r.begin; s < r.end; s++) {
            const double* as = pa + s * n;
            const double* bs = pb + s * n;
            double z[N > 0 ? N : maxstates];
            for (int m = 0; m < n; m++) z[m] = as[0] * w[m];
            for (int l = 1; l < n; l++)
                for (int m = 0; m < n; m++) z[m] += as[l] * w[l * n + m];
            row[s] = dot<N>(z, bs, n);
        }
    }
}

// cdl[c][s] = sum over l of a[l] pi_l P_c[l][x[s]], or of a[l] pi_l where the leaf state is
// unknown (weighted columns in mats).
template <int N>
ZANDEL_HOT_INLINE void externalbranchpass(const PatternBlock& r, dmatrix& cdl, const dcube& mats, const Node* a,
                                          const char* x) {
    const int n = N > 0 ? N : tpmradix;
    for (int c = 0; c < numcats; c++) {
        const double* w = mats[c].data();
        const double* pa = a->partials[c].data();
        double* row = cdl[c];
        for (int s = r.begin; s < r.end; s++) {
            const int state = std::min(static_cast<int>(static_cast<unsigned char>(x[s])), n);
            const double* ws = w + state * n;
            row[s] = dot<N>(pa + s * n, ws, n);
        }
    }
}

// Left projections: row l of lefteigen is pi_l * Evec[l][.], so that the projection of a side a
// is sum over l of a[l] lefteigen[l][k]; row m of righteigen is Ievc[.][m] (Ievc transposed),
// and row tpmradix of righteigen is the projection of an unknown leaf state (all ones).
// planes: the eigenvectors whose planes are computed. The stationary one, of eigenvalue 0, adds
// terms * (exp(0 t) - 1) = 0 at every length: when the solver gives it last (the symmetric one
// orders the eigenvalues, all others negative), its plane is left out.
struct EigenProjection {
    double left[maxstates * maxstates];
    double right[(maxstates + 1) * maxstates];
    int planes = 0;
};

// The number of eigenvector planes of a branch evaluation (see EigenProjection).
int eigenplanecount() {
    const int n = tpmradix;
    double largest = 0.0;
    for (int k = 0; k < n; k++) largest = std::max(largest, std::fabs(Eval[k]));
    const bool stationarylast = n > 1 && std::fabs(Eval[n - 1]) <= 1e-12 * largest;
    return stationarylast ? n - 1 : n;
}

EigenProjection eigenprojection() {
    const int n = tpmradix;
    EigenProjection e;
    e.planes = eigenplanecount();
    for (int l = 0; l < n; l++)
        for (int k = 0; k < n; k++) e.left[l * n + k] = Freqtpm[l] * Evec[l][k];
    for (int m = 0; m < n; m++)
        for (int k = 0; k < n; k++) e.right[m * n + k] = Ievc[k][m];
    for (int k = 0; k < n; k++) {
        double sum = 0.0;
        for (int m = 0; m < n; m++) sum += Ievc[k][m];
        e.right[n * n + k] = sum;
    }
    return e;
}

// out[k] = sum over l of v[l] w[l][k]: a row of partials times a state x eigenvector table.
template <int N>
ZANDEL_HOT_INLINE void project(const double* v, const double* w, double* out, int nrun) {
    const int n = N > 0 ? N : nrun;
    for (int k = 0; k < n; k++) out[k] = v[0] * w[k];
    for (int l = 1; l < n; l++)
        for (int k = 0; k < n; k++) out[k] += v[l] * w[l * n + k];
}

// Patterns projected together in eigenprojecttile: across them the projections vectorise.
constexpr int tilepatterns = 8;

// The projection of one pattern: plane k of out (stride np) gets (a projected on eigenvector k,
// with pi) * (b projected on k), b the partials of the other side or, when bs is null, the leaf
// state; atzero gets the value at length 0, sum over l of pi_l a[l] b[l].
template <int N>
ZANDEL_HOT_INLINE void eigenprojectone(int n, const double* as, const double* bs, int state, const EigenProjection& e,
                                       const double* pi, double* out, double* atzero, int np) {
    double left[N > 0 ? N : maxstates];
    project<N>(as, e.left, left, n);
    if (bs) {
        double right[N > 0 ? N : maxstates];
        project<N>(bs, e.right, right, n);
        for (int k = 0; k < e.planes; k++) out[k * np] = left[k] * right[k];
        double sum = 0.0;
        for (int l = 0; l < n; l++) sum += pi[l] * as[l] * bs[l];
        *atzero = sum;
    } else {
        const double* right = e.right + state * n;
        for (int k = 0; k < e.planes; k++) out[k * np] = left[k] * right[k];
        if (state < n) {
            *atzero = pi[state] * as[state];
        } else {
            double sum = 0.0;
            for (int l = 0; l < n; l++) sum += pi[l] * as[l];
            *atzero = sum;
        }
    }
}

// The rows of tilepatterns consecutive patterns (states innermost) as columns: t[l][j] = v[j][l].
template <int N>
ZANDEL_HOT_INLINE void tilecolumns(const double* v, double (&t)[N][tilepatterns]) {
    for (int j = 0; j < tilepatterns; j++)
        for (int l = 0; l < N; l++) t[l][j] = v[j * N + l];
}

// out[j] = sum over l of t[l][j] w[l][k] for the patterns j of a tile, in the order of project.
template <int N>
ZANDEL_HOT_INLINE void projecttile(const double (&t)[N][tilepatterns], const double* w, int k, double* out) {
    for (int j = 0; j < tilepatterns; j++) out[j] = t[0][j] * w[k];
    for (int l = 1; l < N; l++)
        for (int j = 0; j < tilepatterns; j++) out[j] += t[l][j] * w[l * N + k];
}

// eigenprojectone for tilepatterns consecutive patterns at once, the states of each side turned
// into columns first, so that every sum runs across the patterns. Each sum is taken in the order
// of eigenprojectone, so the numbers are the same. pb: the partials of the other side.
template <int N>
ZANDEL_HOT_INLINE void eigenprojecttile(const double* pa, const double* pb, const EigenProjection& e, const double* pi,
                                        double* out, double* atzero, int np) {
    double a[N][tilepatterns], b[N][tilepatterns];
    tilecolumns<N>(pa, a);
    tilecolumns<N>(pb, b);
    for (int k = 0; k < e.planes; k++) {
        double left[tilepatterns], right[tilepatterns];
        projecttile<N>(a, e.left, k, left);
        projecttile<N>(b, e.right, k, right);
        double* plane = out + k * np;
        for (int j = 0; j < tilepatterns; j++) plane[j] = left[j] * right[j];
    }
    double sum[tilepatterns];
    for (int j = 0; j < tilepatterns; j++) sum[j] = 0.0;
    for (int l = 0; l < N; l++)
        for (int j = 0; j < tilepatterns; j++) sum[j] += pi[l] * a[l][j] * b[l][j];
    for (int j = 0; j < tilepatterns; j++) atzero[j] = sum[j];
}

// The same against the leaf states x of the tile (tpmradix or above: unknown).
template <int N>
ZANDEL_HOT_INLINE void eigenprojecttileleaf(const double* pa, const char* x, const EigenProjection& e, const double* pi,
                                            double* out, double* atzero, int np) {
    double a[N][tilepatterns];
    tilecolumns<N>(pa, a);
    int states[tilepatterns];
    for (int j = 0; j < tilepatterns; j++) states[j] = std::min(static_cast<int>(static_cast<unsigned char>(x[j])), N);
    for (int k = 0; k < e.planes; k++) {
        double left[tilepatterns];
        projecttile<N>(a, e.left, k, left);
        double* plane = out + k * np;
        for (int j = 0; j < tilepatterns; j++) plane[j] = left[j] * e.right[states[j] * N + k];
    }
    for (int j = 0; j < tilepatterns; j++) {
        const int state = states[j];
        if (state < N) {
            atzero[j] = pi[state] * a[state][j];
        } else {
            double sum = 0.0;
            for (int l = 0; l < N; l++) sum += pi[l] * a[l][j];
            atzero[j] = sum;
        }
    }
}

// Plane k < e.planes of eigenterms[c]: per pattern (a projected on eigenvector k, with pi) *
// (b projected on k), b the partials of the other side or, when b is null, the leaf pattern row
// x; plane tpmradix: the value at length 0, sum over l of pi_l a[l] b[l]. Patterns run innermost,
// so that a trial length walks the planes contiguously.
template <int N>
ZANDEL_HOT_INLINE void eigenprojectpass(const PatternBlock& r, dcube& terms, const EigenProjection& e, const Node* a,
                                        const Node* b, const char* x) {
    const int n = N > 0 ? N : tpmradix;
    const int np = r.count;
    const double* pi = Freqtpm.data();
    for (int c = 0; c < numcats; c++) {
        const double* pa = a->partials[c].data();
        const double* pb = b ? b->partials[c].data() : nullptr;
        double* out = terms[c].data();
        double* atzero = out + n * np;
        int s = r.begin;
        if constexpr (N > 0) {
            for (; s + tilepatterns <= r.end; s += tilepatterns) {
                if (pb)
                    eigenprojecttile<N>(pa + s * n, pb + s * n, e, pi, out + s, atzero + s, np);
                else
                    eigenprojecttileleaf<N>(pa + s * n, x + s, e, pi, out + s, atzero + s, np);
            }
        }
        for (; s < r.end; s++) {
            const int state = pb ? 0 : std::min(static_cast<int>(static_cast<unsigned char>(x[s])), n);
            eigenprojectone<N>(n, pa + s * n, pb ? pb + s * n : nullptr, state, e, pi, out + s, atzero + s, np);
        }
    }
}

// cdl[c][s] = |L0[s] + sum over k of eigenterms[c][k][s] (exp(lambda_k t_c) - 1)|, L0 the value
// at length 0: written from the value at 0, a short branch loses no digits to cancellation. The
// absolute value as in tprobmtrx, where rounding may leave a vanishing probability below 0. For
// patterns begin .. end - 1 of np, each category's row added into v as it is made, in the order
// of the sums of blockloglkl (v = row 0, then + row 1, + row 2 ...). P planes in use (planes
// when the states are not known at compile time).
template <int N, int P>
ZANDEL_HOT_INLINE void eigenlkltile(int begin, int end, int np, const dcube& eterms, dmatrix& cdl, const double* ex,
                                    int planes, double* __restrict v) {
    const int n = N > 0 ? N : tpmradix;
    for (int c = 0; c < numcats; c++) {
        const double* __restrict terms = eterms[c].data();
        const double* __restrict atzero = terms + n * np;
        const double* e = ex + c * n;
        double* __restrict row = cdl[c];
        if constexpr (N > 0) {
            for (int s = begin; s < end; s++) {
                double sum = atzero[s];
                for (int k = 0; k < P; k++) sum += terms[k * np + s] * e[k];
                row[s] = std::fabs(sum);
            }
        } else {
            for (int s = begin; s < end; s++) row[s] = atzero[s];
            for (int k = 0; k < planes; k++)
                for (int s = begin; s < end; s++) row[s] += terms[k * np + s] * e[k];
            for (int s = begin; s < end; s++) row[s] = std::fabs(row[s]);
        }
        if (c == 0) {
            for (int s = begin; s < end; s++) v[s] = row[s];
        } else {
            for (int s = begin; s < end; s++) v[s] += row[s];
        }
    }
}

// The passes over one block of patterns for the number of states at hand, each in the
// instruction-set versions of simd.h.
ZANDEL_SIMD_CLONES void productpasses(const PatternBlock& r, Node* op, const Node* other) {
    bystates([&](auto N) __attribute__((always_inline)) { productpass<N.value>(r, op, other); });
}
ZANDEL_SIMD_CLONES void productleafpasses(const PatternBlock& r, Node* op, const dcube& mats, const char* x) {
    bystates([&](auto N) __attribute__((always_inline)) { productleafpass<N.value>(r, op, mats, x); });
}
ZANDEL_SIMD_CLONES void internalpasses(const PatternBlock& r, const dcube& mats, Node* op, const Node* from) {
    bystates([&](auto N) __attribute__((always_inline)) { internalpass<N.value>(r, mats, op, from); });
}
ZANDEL_SIMD_CLONES void externalpasses(const PatternBlock& r, const dcube& mats, Node* op, const char* x) {
    bystates([&](auto N) __attribute__((always_inline)) { externalpass<N.value>(r, mats, op, x); });
}
ZANDEL_SIMD_CLONES void eigenprojectpasses(const PatternBlock& r, dcube& terms, const EigenProjection& e,
                                           const Node* a, const Node* b, const char* x) {
    bystates([&](auto N) __attribute__((always_inline)) { eigenprojectpass<N.value>(r, terms, e, a, b, x); });
}

// The largest (top) and the smallest (bottom) scale of every pattern over the rate categories,
// the scale of category c being sa[c][s] (+ sb[c][s]). Category by category, so that the patterns
// run contiguously; only the patterns where top and bottom differ need folding.
void scalerange(const imatrix& sa, const imatrix* sb, int* top, int* bottom) {
    const int np = patterncount();
    std::fill(top, top + np, std::numeric_limits<int>::min());
    std::fill(bottom, bottom + np, std::numeric_limits<int>::max());
    for (int c = 0; c < numcats; c++) {
        const int* ra = sa[c];
        const int* rb = sb ? (*sb)[c] : nullptr;
        for (int s = 0; s < np; s++) {
            const int e = ra[s] + (rb ? rb[s] : 0);
            top[s] = std::max(top[s], e);
            bottom[s] = std::min(bottom[s], e);
        }
    }
}

// Brings the categories of every pattern to one common scale: the per-category scale of the
// table just computed is sa (+ sb); each pattern's scale becomes the largest of its categories,
// stored in condlklscale, and the other categories are multiplied by the power of two between
// theirs and it. Where no row was rescaled every scale is 0 and nothing changes.
void foldscales(dmatrix& cdl, const imatrix& sa, const imatrix* sb) {
    eigenscalestored = false;
    const int np = patterncount();
    double* scale = condlklscale.data();
    if (!rescaled) {
        std::fill(scale, scale + np, 0.0);
        return;
    }
    int* top = scaletop.data();
    int* bottom = scalefloor.data();
    scalerange(sa, sb, top, bottom);
    for (int s = 0; s < np; s++) {
        scale[s] = top[s] * ln2;
        if (top[s] == bottom[s]) continue;
        for (int c = 0; c < numcats; c++) {
            const int e = sa[c][s] + (sb ? (*sb)[c][s] : 0);
            if (e != top[s]) cdl[c][s] = std::ldexp(cdl[c][s], e - top[s]);
        }
    }
}

// ln L of one pattern from the mixture v of its variable part, the invariable part inv and the
// scale of v: ln(v * exp(scale) + inv).
inline double combinedloglkl(double v, double inv, double scale) {
    if (scale == 0.0) return std::log(v + inv);
    if (inv == 0.0) return std::log(v) + scale;
    // v * exp(scale) may lie below the range of doubles.
    const double lv = std::log(v) + scale;
    const double li = std::log(inv);
    const double hi = std::max(lv, li);
    const double lo = std::min(lv, li);
    return hi + std::log1p(std::exp(lo - hi));
}

// The invariable part of pattern s: fracinv times the frequency of its state when it is constant.
inline double invariablepart(const Patternset& set, int s) {
    return set.constant[s] == 1 ? fracinv * Freqtpm[static_cast<unsigned char>(set.firststate[s])] : 0.0;
}

// Length used for the transition matrices of op's branch.
double branchlength(const Node* op, int clocklengths) { return clocklengths == 1 ? op->lengthc : op->length; }


// The variance of a length from the curvature of the negative log-likelihood at its optimum.
double lengthvariance(double f2) {
    const double c = std::fabs(f2);
    return c > 1.0 / 810000.0 ? 1.0 / c : 810000.0;
}

}  // namespace

void initpartials(Tree& tr, int clocklengths) {
    Node* p = tr.rootp;
    Node* q = p;
    do {
        q = q->isop->kinp;
        if (q->isop == nullptr) {  // a leaf: back to the upper node of its branch
            q = q->kinp;
            partialsexternal(q, clocklengths);
        } else if (q->descen == 0) {  // come back up through the upper node of an internal branch
            productpartials(q->kinp->isop);
            partialsinternal(q, clocklengths);
        }
    } while (q != p);
}

namespace {

// Whether p is the upper node of an external branch whose partials its leaf holds (see
// holdpartials).
bool leafheld(const Node* p) { return p->partials.empty(); }

// The transposed transition matrices of the branch of a leaf-held node into branchmat.
void leafmatrices(const Node* p) {
    branchtprobs(p->partialslength);
    settransposed();
}

}  // namespace

void holdpartials(Node* op) {
    if (!leafheld(op)) return;
    op->partials = new_dcube(numcats, Numptrn, tpmradix);
    op->scaleexp = new_imatrix(numcats, Numptrn);
    ensurescratch();
    leafmatrices(op);
    const char* x = op->kinp->eprob;
    const dcube& mats = branchmat;
    overpatterns([&mats, op, x](const PatternBlock& r) { externalpasses(r, mats, op, x); });
}

void productpartials(Node* op) {
    ensurescratch();
    holdpartials(op);
    for (Node* other = op->isop; other->isop != op; other = other->isop) {
        if (leafheld(other)) {
            leafmatrices(other);
            const dcube& mats = branchmat;
            const char* x = other->kinp->eprob;
            overpatterns([op, &mats, x](const PatternBlock& r) { productleafpasses(r, op, mats, x); });
        } else {
            overpatterns([op, other](const PatternBlock& r) { productpasses(r, op, other); });
        }
    }
}

void partialsinternal(Node* op, int clocklengths) {
    ensurescratch();
    branchtprobs(branchlength(op, clocklengths));
    settransposed();
    const Node* from = op->kinp->isop;
    const dcube& mats = branchmat;
    overpatterns([&mats, op, from](const PatternBlock& r) { internalpasses(r, mats, op, from); });
}

void partialsexternal(Node* op, int clocklengths) {
    op->partialslength = branchlength(op, clocklengths);
    if (leafheld(op)) return;
    ensurescratch();
    branchtprobs(op->partialslength);
    settransposed();
    const char* x = op->kinp->eprob;
    const dcube& mats = branchmat;
    overpatterns([&mats, op, x](const PatternBlock& r) { externalpasses(r, mats, op, x); });
}

namespace {

// tr.condlkl from the two sides a (a product) and b meeting at the root vertex, scales folded.
void rootlkl(Tree& tr, const Node* a, const Node* b) {
    if (leafheld(b)) {
        leafmatrices(b);
        const dcube& mats = branchmat;
        const char* x = b->kinp->eprob;
        dmatrix& cdl = tr.condlkl;
        overpatterns([&](const PatternBlock& r) {
            bystates([&](auto N) { rootleafpass<N.value>(r, cdl, a, mats, x); });
        });
        foldscales(tr.condlkl, a->scaleexp, nullptr);
    } else {
        dmatrix& cdl = tr.condlkl;
        overpatterns([&](const PatternBlock& r) { bystates([&](auto N) { rootpass<N.value>(r, cdl, a, b); }); });
        foldscales(tr.condlkl, a->scaleexp, &b->scaleexp);
    }
}

}  // namespace

double treelkl(Tree& tr, int clocklengths) {
    ensurescratch();
    rescaled = false;
    initpartials(tr, clocklengths);
    productpartials(tr.rootp->isop);
    rootlkl(tr, tr.rootp->isop, tr.rootp);
    return comptotloglkl(tr.condlkl);
}

namespace {

// Upper nodes of the branches whose partials an evaluation after a change recomputes, with their
// number of branches up to the root vertex; work of treelklchanged.
struct StaleNode {
    int depth;
    Node* upper;
};
thread_local std::vector<StaleNode> stalenodes;
thread_local std::vector<const Node*> freshnodes;
thread_local std::vector<Node*> stalechain;

bool isfresh(const Node* p) { return std::find(freshnodes.begin(), freshnodes.end(), p) != freshnodes.end(); }

// The node of p's ring that faces the root vertex (lower end of the branch above); null on the
// root vertex, whose ring nodes are all upper ends.
Node* entering(Node* p) {
    Node* q = p;
    do {
        if (q->descen == 1) return q;
        q = q->isop;
    } while (q != p);
    return nullptr;
}

// Recomputes the partials that upper node u holds for its own branch, from the product kept below.
void refreshbranch(Node* u, int clocklengths) {
    if (u->kinp->isop == nullptr)
        partialsexternal(u, clocklengths);
    else
        partialsinternal(u, clocklengths);
}

// The first node of a ring holds the product of the ring in place of its own branch's partials:
// those are computed again (unless just recomputed) before the product is taken anew.
void refreshproduct(Node* first, int clocklengths) {
    if (!isfresh(first)) refreshbranch(first, clocklengths);
    productpartials(first);
}

// Recomputes the partials of upper node u from the partials on its lower side.
void refreshupper(Node* u, int clocklengths) {
    if (u->kinp->isop != nullptr) refreshproduct(u->kinp->isop, clocklengths);
    refreshbranch(u, clocklengths);
    freshnodes.push_back(u);
}

}  // namespace

double treelklchanged(Tree& tr, const Node* const* changed, int count, int clocklengths) {
    ensurescratch();
    stalenodes.clear();
    freshnodes.clear();
    for (int i = 0; i < count; i++) {
        Node* u = changed[i]->descen == 0 ? const_cast<Node*>(changed[i]) : changed[i]->kinp;
        // Walk up to the root vertex, stopping where an earlier walk has been.
        std::vector<Node*>& chain = stalechain;
        chain.clear();
        for (Node* p = u; p != nullptr;) {
            const bool seen = std::any_of(stalenodes.begin(), stalenodes.end(),
                                          [p](const StaleNode& n) { return n.upper == p; });
            if (seen) break;
            chain.push_back(p);
            Node* w = entering(p);
            p = w ? w->kinp : nullptr;
        }
        for (Node* p : chain) {
            int depth = 0;
            for (Node* w = entering(p); w != nullptr; w = entering(w->kinp)) depth++;
            stalenodes.push_back(StaleNode{depth, p});
        }
    }
    // Deepest first, so that every partial is recomputed from fresh ones below it.
    std::stable_sort(stalenodes.begin(), stalenodes.end(),
                     [](const StaleNode& a, const StaleNode& b) { return a.depth > b.depth; });
    for (const StaleNode& n : stalenodes) refreshupper(n.upper, clocklengths);
    Node* first = tr.rootp->isop;
    refreshproduct(first, clocklengths);
    rootlkl(tr, first, tr.rootp);
    return comptotloglkl(tr.condlkl);
}

BranchSides branchsides(const Node* op) {
    const Node* other = op->kinp;
    if (other->isop == nullptr) return BranchSides{op->isop, nullptr, other->eprob};
    return BranchSides{op->isop, other->isop, nullptr};
}

double intlkl(const BranchSides& sides, double arc) {
    ensurescratch();
    branchtprobs(arc);
    setweightedrows();
    dmatrix& cdl = Ctree->condlkl;
    const dcube& mats = branchmat;
    overpatterns([&](const PatternBlock& r) {
        bystates([&](auto N) { internalbranchpass<N.value>(r, cdl, mats, sides.partiali, sides.partialj); });
    });
    foldscales(Ctree->condlkl, sides.partiali->scaleexp, &sides.partialj->scaleexp);
    const double lnl = comptotloglkl(Ctree->condlkl);
    Ctree->lklhd = lnl;
    return -lnl;
}

double extlkl(const BranchSides& sides, double arc) {
    ensurescratch();
    branchtprobs(arc);
    setweightedcolumns();
    dmatrix& cdl = Ctree->condlkl;
    const dcube& mats = branchmat;
    overpatterns([&](const PatternBlock& r) {
        bystates([&](auto N) { externalbranchpass<N.value>(r, cdl, mats, sides.partiali, sides.seqchi); });
    });
    foldscales(Ctree->condlkl, sides.partiali->scaleexp, nullptr);
    const double lnl = comptotloglkl(Ctree->condlkl);
    Ctree->lklhd = lnl;
    return -lnl;
}

namespace {

// Brings the projected terms of every pattern to the scale of its largest category, as
// foldscales does with the likelihoods of each trial: the sides stay the same during the
// optimisation of a branch, so this is done once per branch instead of once per trial length.
// Multiplying by a power of two is exact, so the trials give the numbers of folding afterwards.
void foldeigenterms(const imatrix& sa, const imatrix* sb) {
    const int n = tpmradix;
    const int np = patterncount();
    int* top = scaletop.data();
    int* bottom = scalefloor.data();
    scalerange(sa, sb, top, bottom);
    for (int s = 0; s < np; s++) {
        eigenscale[s] = top[s] * ln2;
        if (top[s] == bottom[s]) continue;
        for (int c = 0; c < numcats; c++) {
            const int e = sa[c][s] + (sb ? (*sb)[c][s] : 0);
            if (e == top[s]) continue;
            const double factor = std::ldexp(1.0, e - top[s]);
            double* plane = eigenterms[c].data();
            for (int k = 0; k < eigenplanes; k++) plane[k * np + s] *= factor;
            plane[n * np + s] *= factor;
        }
    }
}

}  // namespace

namespace {

// The scales of a projection just made of sides a and b.
void finishprojection(const Node* a, const Node* b) {
    // Every scale record in use is 0 unless a row was rescaled in this evaluation (see rescaled).
    eigenscaled = rescaled;
    eigenscalestored = false;
    if (eigenscaled) foldeigenterms(a->scaleexp, b ? &b->scaleexp : nullptr);
}

// The scratch of this thread and the projection of the model, its planes recorded for the sums
// of the trial lengths that follow.
EigenProjection startprojection() {
    ensurescratch();
    const EigenProjection e = eigenprojection();
    eigenplanes = e.planes;
    return e;
}

// productpartials(holder), then projectbranch(sides), holder being one of the sides. Where the
// product has one factor (a vertex of three branches) both go in one pass over the blocks: each
// block is projected while its product is in the cache, and the threads meet once instead of
// twice. The numbers are those of the two calls.
void productandproject(Node* holder, const BranchSides& sides) {
    Node* factor = holder->isop;
    if (factor->isop == holder || factor->isop->isop != holder) {
        productpartials(holder);
        projectbranch(sides);
        return;
    }
    holdpartials(holder);
    const EigenProjection e = startprojection();
    dcube& terms = eigenterms;
    const Node* a = sides.partiali;
    const Node* b = sides.partialj;
    const char* x = sides.seqchi;
    if (leafheld(factor)) {
        leafmatrices(factor);
        const dcube& mats = branchmat;
        const char* leaf = factor->kinp->eprob;
        overpatterns([&](const PatternBlock& r) {
            productleafpasses(r, holder, mats, leaf);
            eigenprojectpasses(r, terms, e, a, b, x);
        });
    } else {
        overpatterns([&](const PatternBlock& r) {
            productpasses(r, holder, factor);
            eigenprojectpasses(r, terms, e, a, b, x);
        });
    }
    finishprojection(a, b);
}

}  // namespace

void projectbranch(const BranchSides& sides) {
    const EigenProjection e = startprojection();
    dcube& terms = eigenterms;
    const Node* a = sides.partiali;
    const Node* b = sides.partialj;
    const char* x = sides.seqchi;
    overpatterns([&](const PatternBlock& r) { eigenprojectpasses(r, terms, e, a, b, x); });
    finishprojection(a, b);
}

namespace {

// The log-likelihood of the projected branch for the exp(lambda_k t_c) - 1 in ex, with the
// patterns' scales (null: all 0); fills Ctree->condlkl.
double eigentotloglkl(const double* ex, const double* scale);

}  // namespace

double eigenbranchlkl(double arc) {
    ensurescratch();
    const int n = tpmradix;
    for (int c = 0; c < numcats; c++) {
        const double t = arc * Rates[c];  // the length that tprobmtrx receives for this category
        for (int k = 0; k < n; k++) eigenexp[c * n + k] = std::expm1(t * Eval[k]);
    }
    // condlklscale gets the scales of the projection once: they are those of every trial.
    if (!eigenscalestored) {
        const int np = patterncount();
        if (eigenscaled) std::copy(eigenscale.data(), eigenscale.data() + np, condlklscale.data());
        else std::fill(condlklscale.data(), condlklscale.data() + np, 0.0);
        eigenscalestored = true;
    }
    const double lnl = eigentotloglkl(eigenexp.data(), eigenscaled ? eigenscale.data() : nullptr);
    Ctree->lklhd = lnl;
    return -lnl;
}

namespace {

// Optimises the length of the projected branch of op (see optbranch).
double optprojected(Node* op) {
    double f = 0.0, f2 = 0.0;
    const double x =
        onedimenmin(minbranchlength, startinsidebounds(op->length), maxbranchlength, eigenbranchlkl, 1e-4, f, f2);
    op->length = op->kinp->length = x;
    op->varlen = lengthvariance(f2);
    return x;
}

// optbranch(op) after productpartials(holder), holder being a side of op's branch.
double productoptbranch(Node* holder, Node* op) {
    productandproject(holder, branchsides(op));
    return optprojected(op);
}

}  // namespace

double optbranch(Node* op) {
    projectbranch(branchsides(op));
    return optprojected(op);
}

void finishlkl(Node* op) {
    ensurescratch();
    const Node* a = op->isop;
    const Node* b = op->kinp->isop;
    branchtprobs(op->length);
    setweightedrows();
    dmatrix& cdl = Ctree->condlkl;
    const dcube& mats = branchmat;
    overpatterns([&](const PatternBlock& r) { bystates([&](auto N) { internalbranchpass<N.value>(r, cdl, mats, a, b); }); });
    foldscales(Ctree->condlkl, a->scaleexp, &b->scaleexp);
}

namespace {

// A branch at the upper bound of the lengths ends in a leaf or subtree whose states are all but
// independent of its vertex: the vertex then passes the likelihood on from one of its other
// branches to the next, and the likelihood depends on their two lengths almost only through
// their sum. Optimised one at a time, the two creep along that ridge, one shorter and one longer
// by a little each pass, and the passes may run out before the stopping rule is met. Lengths
// this close to the bound count as on it.
constexpr double ridgebound = maxbranchlength - 1.0;

// Whether two lengths moved like that over the last pass (from the lengths before it): both
// beyond the stopping rule's 1e-4, in opposite directions.
bool creeping(const Node* a, const Node* b, const std::vector<double>& before, const Tree& tr) {
    const double da = a->length - before[static_cast<std::size_t>(a - tr.nodestore.data())];
    const double db = b->length - before[static_cast<std::size_t>(b - tr.nodestore.data())];
    return std::fabs(da) >= 1e-4 && std::fabs(db) >= 1e-4 && (da > 0.0) != (db > 0.0);
}

// The joint step along such a ridge, after a pass that did not converge: for every vertex with a
// branch at the upper bound and every pair of its other branches that crept over the pass, the
// split of their sum that maximises the likelihood, by Brent's method as for one branch. Only
// lengths at the bound start it, which sound data never reach. Leaves every upper node with its
// own partials and the table of the last evaluation at the lengths kept, as a pass does.
// Returns whether a length changed.
bool ridgestep(Tree& tr, const std::vector<double>& before) {
    const bool wasrescaled = rescaled;
    bool moved = false, evaluated = false;
    for (Node& atbound : tr.nodestore) {
        if (atbound.isop == nullptr || atbound.length < ridgebound) continue;
        for (Node* a = atbound.isop; a != &atbound; a = a->isop) {
            for (Node* b = a->isop; b != &atbound; b = b->isop) {
                if (!creeping(a, b, before, tr)) continue;
                const double sum = a->length + b->length;
                const double lo = std::max(minbranchlength, sum - maxbranchlength);
                const double hi = std::min(maxbranchlength, sum - minbranchlength);
                if (hi - lo < 1e-3) continue;
                auto split = [a, b, sum](double x) {
                    a->length = a->kinp->length = x;
                    b->length = b->kinp->length = sum - x;
                };
                if (!evaluated) treelkl(tr, 0);
                evaluated = true;
                const Node* changed[2] = {a, b};
                auto negativelkl = [&](double x) {
                    split(x);
                    return -treelklchanged(tr, changed, 2, 0);
                };
                const double old = a->length;
                const double start = std::min(std::max(old, lo + 1e-3), hi - 1e-3);
                double f = 0.0, f2 = 0.0;
                const double x = onedimenmin(lo, start, hi, negativelkl, 1e-4, f, f2);
                // Brent keeps the best point it met; the lengths before count among them.
                if (negativelkl(old) <= f) {
                    split(old);
                } else {
                    split(x);
                    moved = true;
                }
                treelklchanged(tr, changed, 2, 0);
            }
        }
    }
    if (evaluated) initpartials(tr, 0);
    rescaled = rescaled || wasrescaled;
    return moved;
}

}  // namespace

double optlkl(Tree& tr) {
    Converg = 0;
    ensurescratch();
    rescaled = false;
    initpartials(tr, 0);
    Numit = 1;
    std::vector<double> lengthsbefore(tr.nodestore.size());  // every node's length at the start of the pass
    int unchanged = 0;  // consecutive branches whose length changed by less than 1e-4, across passes
    do {
        for (std::size_t i = 0; i < lengthsbefore.size(); i++) lengthsbefore[i] = tr.nodestore[i].length;
        Node* p = tr.rootp;
        Node* q = p;
        do {
            q = q->isop->kinp;
            Node* holder = q->kinp->isop;  // takes the product of its ring, a side of q's branch
            if (q->isop == nullptr) {  // a leaf: optimise its external branch from the upper node
                q = q->kinp;
                const double old = q->length;
                productoptbranch(holder, q);
                unchanged = std::fabs(old - q->length) < 1e-4 ? unchanged + 1 : 0;
                partialsexternal(q, 0);
            } else {
                if (q->descen == 0) {  // back up through an internal branch: optimise it
                    const double old = q->length;
                    productoptbranch(holder, q);
                    const bool small = std::fabs(old - q->length) < 1e-4;
                    unchanged = small ? unchanged + 1 : 0;
                    if ((q->number == Numibrnch - 1 && small) || Numit == 99) finishlkl(q);
                } else {
                    productpartials(holder);
                }
                partialsinternal(q, 0);
            }
            if (unchanged >= Numbrnch) {
                Converg = 1;
                break;
            }
        } while (q != p);
        if (Converg == 0 && ridgestep(tr, lengthsbefore)) unchanged = 0;
        Numit++;
    } while (Converg == 0 && Numit <= 100);
    return comptotloglkl(tr.condlkl);
}

void usepatterns(const Patternset& set) {
    reduced = set;
    reducedactive = true;
}

void useallpatterns() { reducedactive = false; }

int activepatterncount() { return patterncount(); }

int activepatternblocks() { return patternblockcount(patterncount(), patternblocksize()); }

int patternsperblock() { return patternblocksize(); }

double patternloglkl(const dmatrix& cdl, int s) {
    double v;
    if (numcats == 1) {
        v = (1.0 - fracinv) * cdl[0][s];
    } else {
        double sum = 0.0;
        for (int c = 0; c < numcats; c++) sum += cdl[c][s];
        v = ((1.0 - fracinv) / numcats) * sum;
    }
    const double scale = condlklscale.size() == static_cast<std::size_t>(Numptrn) ? condlklscale[s] : 0.0;
    return combinedloglkl(v, invariablepart(currentpatterns(), s), scale);
}

namespace {

// Adds to sum the weighted log-likelihoods of patterns begin .. end - 1 from their mixtures v
// over the rate categories (already times 1 - fracinv); w and lg are work space of the sums with
// the invariable part and of their logarithms; scale null: every scale 0. The patterns in order.
ZANDEL_HOT_INLINE double addloglkls(double sum, int begin, int end, const double* v, double* w, double* lg,
                                    const double* scale, const Patternset& set) {
    const bool anyinvariable = fracinv != 0.0;
    if (anyinvariable) {
        for (int s = begin; s < end; s++) w[s] = v[s] + invariablepart(set, s);
    }
    logarray((anyinvariable ? w : v) + begin, lg + begin, end - begin);
    for (int s = begin; s < end; s++) {
        // A rescaled pattern needs its scale added inside the logarithm (combinedloglkl).
        const double sc = scale ? scale[s] : 0.0;
        const double l = sc == 0.0 ? lg[s] : combinedloglkl(v[s], anyinvariable ? invariablepart(set, s) : 0.0, sc);
        sum += set.weight[s] * l;
    }
    return sum;
}

// The mixture weight of each category: (1 - fracinv) / numcats.
inline double categoryshare() { return numcats == 1 ? 1.0 - fracinv : (1.0 - fracinv) / numcats; }

// The weighted sum of the log-likelihoods of patterns begin .. end - 1 (see comptotloglkl); v, w
// and lg are work space of the patterns' mixtures, their sums with the invariable part and the
// logarithms of those, taken all at once. In the instruction-set versions of simd.h: the sums
// over the categories are element-wise and the sum over the patterns stays in order.
ZANDEL_SIMD_CLONES double blockloglkl(const dmatrix& cdl, int begin, int end, double* v, double* w, double* lg, const double* scale,
                   const Patternset& set) {
    if (numcats == 1) {
        for (int s = begin; s < end; s++) v[s] = (1.0 - fracinv) * cdl[0][s];
    } else {
        // The sum starts from the first two categories (0 + x is x: likelihoods are never -0).
        const double* first = cdl[0];
        const double* second = cdl[1];
        for (int s = begin; s < end; s++) v[s] = first[s] + second[s];
        for (int c = 2; c < numcats; c++) {
            const double* row = cdl[c];
            for (int s = begin; s < end; s++) v[s] += row[s];
        }
        const double share = categoryshare();
        for (int s = begin; s < end; s++) v[s] *= share;
    }
    return addloglkls(0.0, begin, end, v, w, lg, scale, set);
}

// Patterns of one tile of the fused evaluation: its rows, mixtures and logarithms stay in the
// first-level cache between the steps.
constexpr int fusedtile = 128;

// The evaluation of one trial length of the projected branch over patterns begin .. end - 1 in
// one pass, tile by tile: the rows of Ctree->condlkl, their mixture, logarithm and weighted sum,
// the same numbers as eigenlkltile followed by blockloglkl. Reads no per-thread state, so that
// the blocks can run on several threads: np patterns in all, the projection terms, the rows cdl.
ZANDEL_SIMD_CLONES double eigenblockloglkl(int begin, int end, int np, const dcube& terms, int planes, dmatrix& cdl,
                                           const double* ex, const double* scale, double* v, double* w, double* lg,
                                           const Patternset& set) {
    const double share = categoryshare();
    double sum = 0.0;
    for (int from = begin; from < end; from += fusedtile) {
        const int to = std::min(end, from + fusedtile);
        bystates([&](auto N) __attribute__((always_inline)) {
            constexpr int n = N.value;
            if constexpr (n > 0) {
                if (planes == n - 1)
                    eigenlkltile<n, n - 1>(from, to, np, terms, cdl, ex, planes, v);
                else
                    eigenlkltile<n, n>(from, to, np, terms, cdl, ex, planes, v);
            } else {
                eigenlkltile<0, 0>(from, to, np, terms, cdl, ex, planes, v);
            }
        });
        for (int s = from; s < to; s++) v[s] *= share;
        sum = addloglkls(sum, from, to, v, w, lg, scale, set);
    }
    return sum;
}

// The sum of block(begin, end) over the blocks of np patterns: block by block on the threads
// when there are enough of them, and added up in the order of the blocks whatever the threads.
template <class Block>
double sumoverblocks(int np, Block&& block) {
    const int size = patternblocksize();
    const int nblocks = patternblockcount(np, size);
    if (nblocks <= 1) return block(0, np);
    std::vector<BlockResult>& sums = blockresults;
    sums.assign(static_cast<std::size_t>(nblocks), BlockResult{});
    auto one = [&](std::size_t b) {
        const int begin = static_cast<int>(b) * size;
        sums[b].sum = block(begin, std::min(np, begin + size));
    };
    if (nblocks < minparallelblocks) {
        for (std::size_t b = 0; b < sums.size(); b++) one(b);
    } else {
        parallelfor(sums.size(), one);
    }
    double sum = 0.0;
    for (const BlockResult& r : sums) sum += r.sum;
    return sum;
}

double eigentotloglkl(const double* ex, const double* scale) {
    double* v = patternmix.data();
    double* w = patternsum.data();
    double* lg = patternlog.data();
    const Patternset set = currentpatterns();
    const int np = patterncount();
    const dcube& terms = eigenterms;
    dmatrix& cdl = Ctree->condlkl;
    const int planes = eigenplanes;  // this thread's, read before the blocks go to other threads
    return sumoverblocks(np, [&](int begin, int end) {
        return eigenblockloglkl(begin, end, np, terms, planes, cdl, ex, scale, v, w, lg, set);
    });
}

}  // namespace

double comptotloglkl(const dmatrix& cdl) {
    // The same sums as patternloglkl, with the categories walked row by row; the patterns are
    // added up block by block, and the blocks in their order, whatever the threads.
    ensurescratch();
    double* v = patternmix.data();
    double* w = patternsum.data();
    double* lg = patternlog.data();
    const double* scale = condlklscale.data();
    const Patternset set = currentpatterns();
    return sumoverblocks(patterncount(),
                         [&](int begin, int end) { return blockloglkl(cdl, begin, end, v, w, lg, scale, set); });
}

}  // namespace zandel
