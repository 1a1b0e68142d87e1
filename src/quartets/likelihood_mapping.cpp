#include "quartets/likelihood_mapping.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>
#include <string>
#include <utility>

#include "data/alignment.h"
#include "quartets/evaluation.h"
#include "quartets/mapping_diagram.h"
#include "quartets/mapping_diagram_svg.h"
#include "quartets/options.h"
#include "util/errors.h"
#include "util/parallel.h"
#include "util/random.h"
#include "util/timing.h"

namespace zandel {

namespace {

// Stops unless the cluster list holds at least need members, all of them sequences.
void checkcluster(char name, const ivector& members, int size, int need) {
    if (size < need) {
        const char* count = need == 1 ? "one sequence" : "two sequences";
        unabletoproceed(std::string("likelihood mapping needs at least ") + count + " in cluster " + name);
    }
    if (static_cast<std::size_t>(size) > members.size()) {
        unabletoproceed(std::string("cluster ") + name + " of likelihood mapping lists fewer members than its size");
    }
    for (int i = 0; i < size; i++) {
        if (members[i] < 0 || members[i] >= Maxspc) {
            unabletoproceed(std::string("cluster ") + name +
                            " of likelihood mapping holds a member that is no sequence");
        }
    }
}

}  // namespace

void checklmclusters() {
    switch (numclust) {
        case 4:
            checkcluster('a', clusterA, clustA, 1);
            checkcluster('b', clusterB, clustB, 1);
            checkcluster('c', clusterC, clustC, 1);
            checkcluster('d', clusterD, clustD, 1);
            break;
        case 3:
            checkcluster('a', clusterA, clustA, 1);
            checkcluster('b', clusterB, clustB, 1);
            checkcluster('c', clusterC, clustC, 2);
            break;
        case 2:
            checkcluster('a', clusterA, clustA, 2);
            checkcluster('b', clusterB, clustB, 2);
            break;
        default:
            if (Maxspc < 4) unabletoproceed("likelihood mapping needs at least 4 sequences");
            break;
    }
}

void resetlmcounters() {
    ar1 = ar2 = ar3 = 0;
    reg1 = reg2 = reg3 = reg4 = reg5 = reg6 = reg7 = 0;
    reg1l = reg1r = reg2d = reg2u = reg3d = reg3u = 0;
    reg4d = reg4u = reg5l = reg5r = reg6d = reg6u = 0;
}

void makelmpoint(FILE* fp, double b1, double b2, double b3, FILE* svgfp) {
    const double loglkl[3] = {b1, b2, b3};
    int order[3];
    sort3doubles(loglkl, order);
    double w[3];
    quartetweights(loglkl, order, w);
    const double w1 = w[0], w2 = w[1], w3 = w[2];

    plotlmpoint(fp, w1, w2);
    if (svgfp != nullptr) plotsvgpoint(svgfp, w1, w2);

    switch (order[0]) {
        case 0: ar1++; break;
        case 1: ar2++; break;
        default: ar3++; break;
    }

    switch (nearestweightcode(w, order)) {
        case 1:  // corner of topology 1, top
            reg1++;
            (w2 < w3 ? reg1l : reg1r)++;
            break;
        case 2:  // corner of topology 2, bottom right
            reg2++;
            (w1 < w3 ? reg2d : reg2u)++;
            break;
        case 4:  // corner of topology 3, bottom left
            reg3++;
            (w1 < w2 ? reg3d : reg3u)++;
            break;
        case 3:  // edge between topologies 1 and 2, right
            reg4++;
            (w1 < w2 ? reg4d : reg4u)++;
            break;
        case 6:  // edge between topologies 2 and 3, bottom
            reg5++;
            (w2 < w3 ? reg5l : reg5r)++;
            break;
        case 5:  // edge between topologies 1 and 3, left
            reg6++;
            (w1 < w3 ? reg6d : reg6u)++;
            break;
        default:  // centre
            reg7++;
            break;
    }
}

void drawlmquartet(int* q) {
    switch (numclust) {
        case 4:
            q[0] = clusterA[randominteger(clustA)];
            q[1] = clusterB[randominteger(clustB)];
            q[2] = clusterC[randominteger(clustC)];
            q[3] = clusterD[randominteger(clustD)];
            break;
        case 3: {
            q[0] = clusterA[randominteger(clustA)];
            q[1] = clusterB[randominteger(clustB)];
            int c[2];
            chooser(clustC, 2, c);
            q[2] = clusterC[c[0]];
            q[3] = clusterC[c[1]];
            break;
        }
        case 2: {
            int a[2], b[2];
            chooser(clustA, 2, a);
            chooser(clustB, 2, b);
            q[0] = clusterA[a[0]];
            q[1] = clusterA[a[1]];
            q[2] = clusterB[b[0]];
            q[3] = clusterB[b[1]];
            break;
        }
        default:
            chooser(Maxspc, 4, q);
            break;
    }
}

void assignlmcorners(double* l) {
    switch (numclust) {
        case 4:
            break;
        case 3:
        case 2:
            // Topologies 2 and 3 are the two equivalent groupings; they share their corners at random.
            if (randominteger(2) == 1) std::swap(l[1], l[2]);
            break;
        default: {
            int p[3];
            chooser(3, 3, p);
            const double v[3] = {l[0], l[1], l[2]};
            for (int k = 0; k < 3; k++) l[k] = v[p[k]];
            break;
        }
    }
}

namespace {

// Progress report of the mapping loop, one call per analysed quartet.
class lmprogress {
public:
    lmprogress() : start_(readwalltime()), last_(start_), now_(start_), sumtodo_(Numquartets) {}
    void quartetdone() {
        done_++;
        checktime(start_, last_, now_, done_, sumtodo_, mflag_);
    }
    // Ends a block of progress lines with a newline.
    void finish() const {
        if (mflag_) std::printf("\n");
    }

private:
    std::time_t start_, last_, now_;
    std::uint64_t done_ = 0;  // the type of the quartet count, which passes 32 bits
    std::uint64_t sumtodo_;
    int mflag_ = 0;
};

}  // namespace

void mapquartets(FILE* fp, FILE* svgfp) {
    std::printf("Performing likelihood mapping analysis\n");
    std::fflush(stdout);
    addtimes(jobkind::general, tarr);
    lmprogress progress;

    // The approximate likelihoods are computed in parallel blocks. The random draws (the quartets
    // drawn before, the corners after the likelihoods), the diagram and the counters stay on this
    // thread, in the order of the quartets, so that nothing depends on the threads. A block is
    // taken up while the next one is computed, after that one was drawn: only one of the two ever
    // draws (random quartets have no corners to draw).
    const bool randomquartets = lmqts != 0;
    bool newstage = true;
    auto compute = [&newstage](const std::vector<QuartetTaxa>& quartets, std::vector<QuartetLklhds>& lklhds,
                               const blockside& side) {
        quartetlklhdsblock(quartets, 1, newstage, lklhds, side);
        newstage = false;
    };
    auto consume = [fp, svgfp, randomquartets, &progress](const QuartetTaxa&, const QuartetLklhds& r) {
        double l[3] = {r.l[0], r.l[1], r.l[2]};
        if (!randomquartets) assignlmcorners(l);
        makelmpoint(fp, l[0], l[1], l[2], svgfp);
        progress.quartetdone();
    };
    OrderedBatch<QuartetTaxa, QuartetLklhds, decltype(compute), decltype(consume)> batch(quartetblocksize(), compute,
                                                                                         consume);
    // One quartet x1..x4: its likelihoods, then (all-quartets mode) its corners, then its point.
    // The time accounting takes the quartets block by block, out of the per-quartet path.
    auto mapquartet = [&batch](int x1, int x2, int x3, int x4) {
        if (batch.add(QuartetTaxa{{x1, x2, x3, x4}})) addtimes(jobkind::quartets, tarr);
    };

    if (randomquartets) {
        // The same quartet may be drawn more than once, and more quartets than exist may be drawn.
        for (std::uint64_t n = 0; n < Numquartets; n++) {
            int q[4];
            drawlmquartet(q);
            mapquartet(q[0], q[1], q[2], q[3]);
        }
    } else {
        switch (numclust) {
            case 4:
                for (int i = 0; i < clustA; i++)
                    for (int j = 0; j < clustB; j++)
                        for (int k = 0; k < clustC; k++)
                            for (int m = 0; m < clustD; m++)
                                mapquartet(clusterA[i], clusterB[j], clusterC[k], clusterD[m]);
                break;
            case 3:
                for (int i = 0; i < clustA; i++)
                    for (int j = 0; j < clustB; j++)
                        for (int k = 0; k < clustC - 1; k++)
                            for (int m = k + 1; m < clustC; m++)
                                mapquartet(clusterA[i], clusterB[j], clusterC[k], clusterC[m]);
                break;
            case 2:
                for (int i = 0; i < clustA - 1; i++)
                    for (int j = i + 1; j < clustA; j++)
                        for (int k = 0; k < clustB - 1; k++)
                            for (int m = k + 1; m < clustB; m++)
                                mapquartet(clusterA[i], clusterA[j], clusterB[k], clusterB[m]);
                break;
            default:
                for (int d = 3; d < Maxspc; d++)
                    for (int c = 2; c < d; c++)
                        for (int b = 1; b < c; b++)
                            for (int a = 0; a < b; a++) mapquartet(a, b, c, d);
                break;
        }
    }
    batch.flush();
    addtimes(jobkind::quartets, tarr);
    progress.finish();
}

}  // namespace zandel
