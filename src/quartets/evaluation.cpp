#include "quartets/evaluation.h"

#include <algorithm>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <vector>

#include "data/alignment.h"
#include "likelihood/quartet_likelihood.h"
#include "quartets/numbering.h"
#include "quartets/options.h"
#include "quartets/quartet_files.h"
#include "util/errors.h"
#include "util/parallel.h"
#include "util/random.h"
#include "util/timing.h"

namespace zandel {

namespace {

constexpr unsigned char topologybit[3] = {1, 2, 4};  // code bit of topology 1, 2, 3

// Below this log-likelihood difference to the best topology a weight is taken as 0 (exp would
// give less than 4.3e-18 of the best one's).
constexpr double minloglkldiff = -40.0;

}  // namespace

int resolvequartetcode(unsigned code, const int* s) {
    switch (code) {
        case 1: return 0;
        case 2: return 1;
        case 4: return 2;
        case 3: return randominteger(2) == 1 ? 0 : 1;
        case 5: return randominteger(2) == 1 ? 0 : 2;
        case 6: return randominteger(2) == 1 ? 1 : 2;
        case 7: return randominteger(3);
        default: break;
    }
    const long qnum = static_cast<long>(detail::quartetnumber(s[0], s[1], s[2], s[3]));
    if (code == 0) {
        // Without information the quartet cannot place the taxon; that is only legitimate when a
        // taxon subset matrix leaves quartets out on purpose.
        if (readsubset_optn) return -1;
        std::printf("\n\n\nHALT: PLEASE REPORT ERROR K1 TO DEVELOPERS: empty (%d,%d,%d,%d) = %ld\n\n\n", s[0], s[1],
                    s[2], s[3], qnum);
        endprogram(999);
    }
    std::printf("\n\n\nHALT: PLEASE REPORT ERROR K2 TO DEVELOPERS (%d,%d,%d,%d) = %ld (%d)\n\n\n", s[0], s[1], s[2],
                s[3], qnum, static_cast<int>(code));
    endprogram(999);
}

void sort3doubles(const double* num, int* order) {
    const double x0 = num[0], x1 = num[1], x2 = num[2];
    auto set = [order](int first, int second, int third) {
        order[0] = first, order[1] = second, order[2] = third;
    };
    if (x0 <= x1) {
        if (x1 < x2) set(2, 1, 0);
        else if (x0 <= x2) set(1, 2, 0);
        else set(1, 0, 2);
    } else {
        if (x2 < x1) set(0, 1, 2);
        else if (x2 <= x0) set(0, 2, 1);
        else set(2, 0, 1);
    }
}

void quartetweights(const double* loglkl, const int* order, double* w) {
    const double best = loglkl[order[0]];
    double r[3];
    r[order[0]] = 1.0;
    for (int k = 1; k < 3; k++) {
        const double l = loglkl[order[k]];
        // Equal values are equal weights even when both are infinite (their difference is NaN).
        if (l == best) r[order[k]] = 1.0;
        else r[order[k]] = (l - best < minloglkldiff) ? 0.0 : std::exp(l - best);
    }
    const double sum = r[0] + r[1] + r[2];
    for (int k = 0; k < 3; k++) w[k] = r[k] / sum;
}

unsigned char nearestweightcode(const double* w, const int* order) {
    const double w1 = w[order[0]], w2 = w[order[1]], w3 = w[order[2]];
    constexpr double third = 1.0 / 3.0;
    double dist[3];
    dist[0] = (1.0 - w1) * (1.0 - w1) + w2 * w2 + w3 * w3;                                  // corner (1,0,0)
    dist[1] = (0.5 - w1) * (0.5 - w1) + (0.5 - w2) * (0.5 - w2) + w3 * w3;                  // edge (1/2,1/2,0)
    dist[2] = (third - w1) * (third - w1) + (third - w2) * (third - w2) + (third - w3) * (third - w3);  // centre
    int nearest[3];
    sort3doubles(dist, nearest);
    switch (nearest[2]) {
        case 0: return topologybit[order[0]];
        case 1: return static_cast<unsigned char>(topologybit[order[0]] + topologybit[order[1]]);
        default: return 7;
    }
}

unsigned char loglkl2weight(int /*a*/, int /*b*/, int /*c*/, int /*d*/, double d1, double d2, double d3,
                            int usebestq) {
    const double loglkl[3] = {d1, d2, d3};
    int order[3];
    sort3doubles(loglkl, order);
    if (usebestq) {
        const double best = loglkl[order[0]], middle = loglkl[order[1]], worst = loglkl[order[2]];
        if (best > middle) return topologybit[order[0]];
        if (middle > worst) return static_cast<unsigned char>(topologybit[order[0]] + topologybit[order[1]]);
        return 7;
    }
    double w[3];
    quartetweights(loglkl, order, w);
    return nearestweightcode(w, order);
}

void compute_quartlklhds(int a, int b, int c, int d, double& d1, double& d2, double& d3, int approx) {
    quartetlklhds(a, b, c, d, approx == 1, d1, d2, d3);
}

void countquartet(int a, int b, int c, int d, unsigned char code) {
    // An invalid code (8-15, only from a damaged quartet file) is counted among all quartets
    // only; the puzzling step stops at it (K2).
    for (int t : {a, b, c, d}) {
        qinfomatr[8][t]++;
        if (code < 8) qinfomatr[code][t]++;
    }
    switch (code) {
        case 0: missingqs++; break;
        case 1: case 2: case 4: fullresqs++; break;
        case 3: case 5: case 6: partresqs++; break;
        case 7: unresqs++; break;
        default: break;
    }
    if (code == 7) {
        badqs++;
        for (int t : {a, b, c, d}) badtaxon[t]++;
    }
}

QuartetLklhds quartetlklhdsof(const QuartetTaxa& q, int approx) {
    QuartetLklhds r;
    compute_quartlklhds(q.t[0], q.t[1], q.t[2], q.t[3], r.l[0], r.l[1], r.l[2], approx);
    return r;
}

std::size_t quartetblocksize() {
    // At most 2^22 quartets, so that a block's likelihoods (24 bytes each) stay within the int
    // counts of MPI.
    const std::size_t wanted =
        1024 * static_cast<std::size_t>(threadcount()) * static_cast<std::size_t>(std::max(blockprocesses, 1));
    return std::min<std::size_t>(wanted, std::size_t{1} << 22);
}

void computequartetlklhds(const std::vector<QuartetTaxa>& quartets, int approx, std::vector<QuartetLklhds>& lklhds,
                          const blockside& side) {
    parallelforbeside(
        quartets.size(), [&](std::size_t k) { lklhds[k] = quartetlklhdsof(quartets[k], approx); }, side);
}

void computequartetrange(std::uint64_t first, std::size_t count, int approx, int usebestq, bool withlklhds,
                         std::vector<QuartetLklhds>& lklhds, const blockside& side) {
    // One item per table byte, so that no two threads write the same byte.
    const std::size_t bytes = (count + 1) / 2;
    if (first % 2 != 0 || first / 2 + bytes > quartetinfo.size()) halterror("QR1");
    unsigned char* table = quartetinfo.data() + first / 2;
    auto work = [&](std::size_t k) {
        unsigned packed = 0;
        for (std::size_t half = 0; half < 2 && 2 * k + half < count; half++) {
            const std::size_t at = 2 * k + half;
            QuartetTaxa q;
            num2quart(first + at, q.t[0], q.t[1], q.t[2], q.t[3]);
            const QuartetLklhds r = quartetlklhdsof(q, approx);
            if (withlklhds) lklhds[at] = r;
            const unsigned code = loglkl2weight(q.t[0], q.t[1], q.t[2], q.t[3], r.l[0], r.l[1], r.l[2], usebestq);
            packed |= code << (4 * half);
        }
        table[k] = static_cast<unsigned char>(packed);
    };
    parallelforbeside(bytes, work, side);
}

void computeallquartets() {
    // The likelihood list and the unresolved list are open (quartlhfp, unresolvedfp) when
    // requested; the run opens and closes them around the analysis.
    badqs = 0;

    // The arrays belong to the quartet puzzling driver; a missing or mis-sized one is made here
    // rather than written out of bounds.
    const std::size_t ntaxa = static_cast<std::size_t>(Maxspc);
    if (qweight.size() < 3) qweight = new_dvector(3);
    ensuresize(badtaxon, ntaxa, "step 1 in new_ulivector");
    ensuresize(qinfomatr, 9, ntaxa, "step 2 in new_ulimatrix");

    addtimes(jobkind::general, tarr);
    std::time_t starttime = readwalltime();
    std::time_t lasttime = starttime, nowtime = starttime;
    int mflag = 0;
    const std::uint64_t sumtodo = quartetcount(Maxspc);  // the Numquartets of the table

    // The codes (and for the likelihood list the likelihoods) are computed in blocks of quartet
    // numbers, in parallel; everything else happens on this thread, quartet by quartet in
    // quartet-number order, so files and counts do not depend on the threads or processes. A block
    // is taken up while the next one is computed: the two hold different bytes of the table.
    const int approx = approxqp_optn ? 1 : 0;
    const bool withlklhds = quartlhfp != nullptr;
    const std::size_t blocksize = quartetblocksize();
    std::vector<QuartetLklhds> lklhds, pendinglklhds;
    std::uint64_t pendingfirst = 0;
    std::size_t pendingcount = 0;
    int a = 0, b = 1, c = 2, d = 3;  // the first quartet of the pending block
    auto takeuppending = [&] {
        for (std::size_t k = 0; k < pendingcount; k++, nextquartet(a, b, c, d)) {
            checktime(starttime, lasttime, nowtime, pendingfirst + k + 1, sumtodo, mflag);
            if (withlklhds) {
                qweight[0] = pendinglklhds[k].l[0];
                qweight[1] = pendinglklhds[k].l[1];
                qweight[2] = pendinglklhds[k].l[2];
                fprintfquartlh(quartlhfp, a, b, c, d, qweight.data(), saveqlhbin_optn);
            }
            const unsigned char code = readquartet(a, b, c, d);
            countquartet(a, b, c, d, code);
            if (code == 7 && unresolvedfp != nullptr) fprintfunresolvedquartet(unresolvedfp, a, b, c, d);
        }
        if (pendingcount > 0) addtimes(jobkind::quartets, tarr);  // block by block, out of the per-quartet path
        pendingcount = 0;
    };
    // In 64 bits: a last block may reach past the largest quartet number.
    for (std::uint64_t first = 0; first < sumtodo; first += blocksize) {
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(blocksize, sumtodo - first));
        if (withlklhds) lklhds.resize(count);
        quartetrangeblock(first, count, approx, usebestq_optn, withlklhds, first == 0, lklhds,
                          takeuppending);
        takeuppending();  // when the block function did not run it
        std::swap(lklhds, pendinglklhds);
        pendingfirst = first;
        pendingcount = count;
    }
    takeuppending();

    if (mflag) std::printf("\n");
}

void checkquartet(int A, int B, int C, int I, int& chooseX, int& chooseY) {
    int s[4] = {A, B, C, I};
    std::sort(s, s + 4);
    const int p = static_cast<int>(std::find(s, s + 4, I) - s) + 1;  // position of I, 1-4

    const int topology = resolvequartetcode(readquartet(s[0], s[1], s[2], s[3]), s);
    switch (topology) {
        case 0:  // s0 s1 | s2 s3
            if (p == 1 || p == 2) chooseX = s[2], chooseY = s[3];
            else chooseX = s[0], chooseY = s[1];
            break;
        case 1:  // s0 s2 | s1 s3
            if (p == 1 || p == 3) chooseX = s[1], chooseY = s[3];
            else chooseX = s[0], chooseY = s[2];
            break;
        case 2:  // s0 s3 | s1 s2
            if (p == 1 || p == 4) chooseX = s[1], chooseY = s[2];
            else chooseX = s[0], chooseY = s[3];
            break;
        default:
            chooseX = chooseY = -1;
            break;
    }
}

double quartet_ME(int a, int b, int c, int d, const dmatrix& distanmat) {
    return (2.0 * distanmat[a][b] + distanmat[a][c] + distanmat[a][d] + distanmat[b][c] + distanmat[b][d] +
            2.0 * distanmat[c][d]) /
           4.0;
}

void compute_quartME(int a, int b, int c, int d, double& d1, double& d2, double& d3, const dmatrix& distanmat) {
    d1 = quartet_ME(a, b, c, d, distanmat);
    d2 = quartet_ME(a, c, b, d, distanmat);
    d3 = quartet_ME(a, d, b, c, distanmat);
}

}  // namespace zandel
