#include "likelihood/least_squares.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <utility>

#include "likelihood/branch_bounds.h"
#include "util/lu.h"

namespace zandel {

namespace {


// Clamps a branch length to the allowed range; a length that is not a number takes the lower bound.
double clamplength(double x) {
    if (!(x > minbranchlength)) return minbranchlength;
    return x > maxbranchlength ? maxbranchlength : x;
}

// Per-thread scratch of the fit, reused while the sizes stay the same (every quartet of a run).
struct LsWork {
    imatrix sides;    // numspc x n: 1 when taxon t lies on the lower side of branch b
    imatrix both;     // n x n: taxa on the lower side of both branches
    dmatrix normal;   // n x n normal equations
    dvector scale;    // solver: row scale factors
    ivector pivots;   // solver: row interchanges
};
thread_local LsWork work;

Node* lowernode(Tree& tr, int numspc, int b) {
    return b < numspc ? tr.ebrnchp[b] : tr.ibrnchp[b - numspc];
}

void storelength(Node* lower, double x, int clocklengths) {
    if (clocklengths == 0)
        lower->length = lower->kinp->length = x;
    else
        lower->lengthc = lower->kinp->lengthc = x;
}

}  // namespace

void lslength(Tree& tr, const dvector& distanvec, int numspc, int numibrnch, dvector& brnlength,
              int clocklengths) {
    const int n = numspc + numibrnch;
    // Which side of every branch each taxon lies on: an external branch separates its own taxon
    // from all others, an internal branch its leaf set from the rest.
    ensuresize(work.sides, numspc, n);
    for (int t = 0; t < numspc; t++) {
        int* side = work.sides[t];
        for (int b = 0; b < numspc; b++) side[b] = (b == t) ? 1 : 0;
        for (int b = numspc; b < n; b++) side[b] = tr.ibrnchp[b - numspc]->paths[t] != 0 ? 1 : 0;
    }

    // Normal equations M = A A^T: a pair's path holds both branches a and b when the pair is split
    // by both, i.e. n11 * n00 + n10 * n01 pairs over the four cells of the two splits.
    ensuresize(work.both, n, n);
    std::fill(work.both.data(), work.both.data() + work.both.size(), 0);
    for (int t = 0; t < numspc; t++) {
        const int* side = work.sides[t];
        for (int a = 0; a < n; a++) {
            if (!side[a]) continue;
            int* row = work.both[a];
            for (int b = 0; b < n; b++) row[b] += side[b];
        }
    }
    ensuresize(work.normal, n, n);
    for (int a = 0; a < n; a++) {
        const int na = work.both[a][a];
        for (int b = 0; b < n; b++) {
            const int nb = work.both[b][b];
            const int n11 = work.both[a][b];
            const int n10 = na - n11, n01 = nb - n11, n00 = numspc - na - nb + n11;
            work.normal[a][b] = static_cast<double>(n11) * n00 + static_cast<double>(n10) * n01;
        }
    }

    // Right-hand side y = A d, summed in pair order.
    for (int b = 0; b < n; b++) brnlength[b] = 0.0;
    std::size_t pair = 0;
    for (int j = 1; j < numspc; j++) {
        const int* sidej = work.sides[j];
        for (int k = 0; k < j; k++, pair++) {
            const int* sidek = work.sides[k];
            const double d = distanvec[pair];
            for (int b = 0; b < n; b++)
                if (sidej[b] != sidek[b]) brnlength[b] += d;
        }
    }

    luequation(work.normal, brnlength, n);

    // Residual of the fit; a negative solution counts as a length of 0.
    double rss = 0.0;
    pair = 0;
    for (int j = 1; j < numspc; j++) {
        const int* sidej = work.sides[j];
        for (int k = 0; k < j; k++, pair++) {
            const int* sidek = work.sides[k];
            double path = 0.0;
            for (int b = 0; b < n; b++)
                if (sidej[b] != sidek[b] && brnlength[b] > 0.0) path += brnlength[b];
            const double r = distanvec[pair] - path;
            rss += r * r;
        }
    }
    tr.rssleast = std::sqrt(rss);

    for (int b = 0; b < n; b++) {
        brnlength[b] = clamplength(brnlength[b]);
        storelength(lowernode(tr, numspc, b), brnlength[b], clocklengths);
    }
}

namespace {

// The closed form of the quartet with leaves p, q below the internal branch and r, s above it,
// unclamped, into x (leaves 0 .. 3, then the internal branch); d(j, k) gives the distance of two
// leaves.
template <class Distance>
void quartetsolution(int p, int q, int r, int s, Distance&& d, double* x) {
    const double dpq = d(p, q), drs = d(r, s), dpr = d(p, r), dps = d(p, s), dqr = d(q, r), dqs = d(q, s);
    x[p] = dpq / 2 + (dpr + dps - dqr - dqs) / 4;
    x[q] = dpq / 2 + (dqr + dqs - dpr - dps) / 4;
    x[r] = drs / 2 + (dpr + dqr - dps - dqs) / 4;
    x[s] = drs / 2 + (dps + dqs - dpr - dqr) / 4;
    x[4] = (dpr + dps + dqr + dqs) / 4 - (dpq + drs) / 2;
}

// The distance of leaves j, k in the pair order (1,0), (2,0), (2,1), (3,0), ...
double pairdistance(const double* distances, int j, int k) {
    return j > k ? distances[j * (j - 1) / 2 + k] : distances[k * (k - 1) / 2 + j];
}

}  // namespace

void lsquartetlength(Tree& tr, const dvector& distanvec, dvector& brnlength) {
    // Leaves p, q below the internal branch, r, s above it.
    int p = -1, q = -1, r = -1, s = -1;
    for (int t = 0; t < 4; t++) {
        if (tr.ibrnchp[0]->paths[t] != 0) (p < 0 ? p : q) = t;
        else (r < 0 ? r : s) = t;
    }
    auto d = [&](int j, int k) { return pairdistance(distanvec.data(), j, k); };
    double x[5];
    quartetsolution(p, q, r, s, d, x);

    // Residual of the fit, a negative solution counting as 0, as in lslength.
    auto positive = [&](int b) { return x[b] > 0.0 ? x[b] : 0.0; };
    double rss = 0.0;
    for (int j = 1; j < 4; j++)
        for (int k = 0; k < j; k++) {
            const bool across = (tr.ibrnchp[0]->paths[j] != 0) != (tr.ibrnchp[0]->paths[k] != 0);
            const double res = d(j, k) - (positive(k) + positive(j) + (across ? positive(4) : 0.0));
            rss += res * res;
        }
    tr.rssleast = std::sqrt(rss);

    for (int b = 0; b < 5; b++) {
        brnlength[b] = clamplength(x[b]);
        storelength(lowernode(tr, 4, b), brnlength[b], 0);
    }
}

void quartetlsqlengths(const double* distances, double* lengths) {
    // Leaves 2, 3 lie below the internal branch of the quartet tree of new_quartet.
    quartetsolution(2, 3, 0, 1, [&](int j, int k) { return pairdistance(distances, j, k); }, lengths);
    for (int b = 0; b < 5; b++) lengths[b] = clamplength(lengths[b]);
}

void setextlength(Tree& tr, int numspc, int numibrnch, dvector& brnlength, int clocklengths) {
    for (int b = 0; b < numspc + numibrnch; b++) {
        Node* lower = lowernode(tr, numspc, b);
        Node* upper = lower->kinp;
        double x;
        if (lower->lengthset) {
            x = lower->lengthext;
        } else if (upper->lengthset) {
            x = upper->lengthext;
        } else {
            std::fputs("WARNING: no branchlength set, defaults to 0.0!!!\n", stderr);
            x = 0.0;
        }
        brnlength[b] = clamplength(x);
        storelength(lower, brnlength[b], clocklengths);
    }
}

void luequation(dmatrix& amat, dvector& yvec, int size) {
    if (work.scale.size() < static_cast<std::size_t>(size)) {
        work.scale = new_dvector(size);
        work.pivots = new_ivector(size);
    }
    ludecompose(amat, size, work.scale.data(), work.pivots.data(), "D");
    lusubstitute(amat, size, work.pivots.data(), yvec.data());
}

}  // namespace zandel
