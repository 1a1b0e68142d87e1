#include "puzzling/puzzling_step.h"

#include <algorithm>
#include <cstdint>
#include <utility>

#include "puzzling/random.h"
#include "quartets/evaluation.h"
#include "util/errors.h"

namespace zandel {

pstepwork newpstepwork(int maxspc) {
    const std::size_t n = static_cast<std::size_t>(maxspc);
    pstepwork work;
    work.neighbormatr = new_ulimatrix(n, n);
    work.leafpenalty = new_ulivector(n);
    work.minedges = ivector(n > 0 ? 2 * n : 1, "minimal edge set in onepstep_recur");
    work.choose2 = new_ulivector(n);
    work.choose3 = new_ulivector(n);
    work.choose4 = new_ulivector(n);
    for (std::size_t x = 0; x < n; x++) {
        // Each term divided exactly by its factorial, as the quartet numbering does.
        work.choose2[x] = static_cast<uli>(x * (x - 1) / 2);
        work.choose3[x] = static_cast<uli>(x * (x - 1) * (x - 2) / 6);
        work.choose4[x] = static_cast<uli>(x * (x - 1) * (x - 2) * (x - 3) / 24);
    }
    return work;
}

void inittree_recur(pstree& tree, int maxspc, int maxbrnch, int& nextedge, int& nextleaf, const int* permut) {
    const std::size_t n = static_cast<std::size_t>(maxspc);
    tree.edge.assign(static_cast<std::size_t>(maxbrnch), ONEEDGE{});
    tree.clusters = imatrix(static_cast<std::size_t>(maxbrnch), n, "edge cluster array in inittree");
    std::fill(tree.clusters.data(), tree.clusters.data() + tree.clusters.size(), -1);
    tree.edgeofleaf = ivector(n, "edgeofleaf in inittree");
    std::fill(tree.edgeofleaf.begin(), tree.edgeofleaf.end(), -1);
    for (int e = 0; e < maxbrnch; e++) tree.edge[e].numedge = e;

    ONEEDGE* edge = tree.edge.data();
    edge[0].taxon = permut[0];
    edge[0].downleft = 1;
    edge[0].downright = 2;
    edge[1].up = 0;
    edge[1].taxon = permut[1];
    edge[2].up = 0;
    edge[2].taxon = permut[2];

    tree.clusters[0][0] = permut[1];
    tree.clusters[0][1] = permut[2];
    edge[0].clsize = 2;
    tree.clusters[1][0] = permut[1];
    edge[1].clsize = 1;
    tree.clusters[2][0] = permut[2];
    edge[2].clsize = 1;

    tree.edgeofleaf[permut[0]] = 0;
    tree.edgeofleaf[permut[1]] = 1;
    tree.edgeofleaf[permut[2]] = 2;
    tree.rootleaf = permut[0];
    nextedge = 3;
    nextleaf = 3;
}

void updatecluster_recur(int e, int t, pstree& tree) {
    for (; e != noedge; e = tree.edge[e].up) tree.clusters[e][tree.edge[e].clsize++] = t;
}

void updatetreeclusters_recur(int dockedge, int newedge, int t, pstree& tree) {
    ONEEDGE& dock = tree.edge[dockedge];
    ONEEDGE& fresh = tree.edge[newedge];
    std::copy(tree.clusters[dockedge], tree.clusters[dockedge] + dock.clsize, tree.clusters[newedge]);
    fresh.clsize = dock.clsize;
    tree.clusters[newedge][fresh.clsize++] = t;
    tree.clusters[newedge + 1][0] = t;
    tree.edge[newedge + 1].clsize = 1;
    updatecluster_recur(fresh.up, t, tree);
}

void addnextleaf_recur(int dockedge, pstree& tree, int maxspc, int maxbrnch, int& nextedge, int& nextleaf,
                       const int* permut) {
    if (dockedge < 0 || dockedge >= nextedge) halterror("F");
    if (nextleaf >= maxspc || nextedge + 1 >= maxbrnch) halterror("G");
    const int t = permut[nextleaf];
    const int newedge = nextedge;
    ONEEDGE* edge = tree.edge.data();
    const int up = edge[dockedge].up;

    if (tree.edgeofleaf[tree.rootleaf] == dockedge) {
        // The new internal edge becomes the root leaf's edge.
        tree.edgeofleaf[tree.rootleaf] = newedge;
        edge[newedge].taxon = edge[dockedge].taxon;
        edge[dockedge].taxon = -1;
    }
    edge[newedge].up = up;
    if (up != noedge) {
        if (edge[up].downleft == dockedge) edge[up].downleft = newedge;
        else edge[up].downright = newedge;
    }
    edge[newedge].downleft = dockedge;
    edge[newedge].downright = newedge + 1;
    edge[dockedge].up = newedge;

    edge[newedge + 1].up = newedge;
    edge[newedge + 1].taxon = t;
    tree.edgeofleaf[t] = newedge + 1;

    updatetreeclusters_recur(dockedge, newedge, t, tree);
    nextedge += 2;
    nextleaf += 1;
}

namespace {

// Sum of N[x][y] over x below edge a and y below edge b.
uli crosssum(const pstree& tree, int a, int b, const ulimatrix& n) {
    uli h = 0;
    const int* ca = tree.clusters[a];
    const int* cb = tree.clusters[b];
    const int sa = tree.edge[a].clsize, sb = tree.edge[b].clsize;
    for (int i = 0; i < sa; i++) {
        const uli* row = n[ca[i]];
        for (int j = 0; j < sb; j++) h += row[cb[j]];
    }
    return h;
}

void notepenalty(int e, uli penalty, pstepwork& work, int& howmany, uli& minpenalty) {
    if (penalty == minpenalty) {
        work.minedges[howmany++] = e;
    } else if (penalty < minpenalty) {
        work.minedges[0] = e;
        howmany = 1;
        minpenalty = penalty;
    }
}

}  // namespace

void computepenalties_recur(int curredge, pstree& tree, int maxspc, pstepwork& work, int& howmany, uli& minpenalty) {
    ONEEDGE& e = tree.edge[curredge];
    if (e.downleft == noedge) {
        e.submatrsum = 0;
        e.allsum = work.leafpenalty[e.taxon];
        e.edgeinfo = e.allsum;
    } else {
        computepenalties_recur(e.downleft, tree, maxspc, work, howmany, minpenalty);
        computepenalties_recur(e.downright, tree, maxspc, work, howmany, minpenalty);
        const ONEEDGE& l = tree.edge[e.downleft];
        const ONEEDGE& r = tree.edge[e.downright];
        const uli h = crosssum(tree, e.downleft, e.downright, work.neighbormatr);
        e.submatrsum = l.submatrsum + 2 * h + r.submatrsum;
        e.allsum = l.allsum + r.allsum;
        e.edgeinfo = e.allsum - e.submatrsum;
    }
    notepenalty(curredge, e.edgeinfo, work, howmany, minpenalty);
}

void computepenaltiestree_recur(pstree& tree, int nextleaf, int maxspc, pstepwork& work, int& howmany,
                                uli& minpenalty, int& minedge) {
    const int rootedge = tree.edgeofleaf[tree.rootleaf];
    ONEEDGE& root = tree.edge[rootedge];
    root.edgeinfo = work.leafpenalty[tree.rootleaf];
    work.minedges[0] = rootedge;
    howmany = 1;
    minpenalty = root.edgeinfo;

    computepenalties_recur(root.downleft, tree, maxspc, work, howmany, minpenalty);
    computepenalties_recur(root.downright, tree, maxspc, work, howmany, minpenalty);

    const ONEEDGE& l = tree.edge[root.downleft];
    const ONEEDGE& r = tree.edge[root.downright];
    if (l.clsize + r.clsize != nextleaf - 1) halterror("HSCL1");
    const uli h = crosssum(tree, root.downleft, root.downright, work.neighbormatr);
    if (l.allsum + r.allsum - l.submatrsum - 2 * h - r.submatrsum != root.edgeinfo) halterror("HSCL2");

    if (howmany == 1) {
        minedge = work.minedges[0];
        return;
    }
    // The r-th minimal edge in index order; the order of the list itself does not decide.
    const int r_th = randominteger(howmany) + 1;
    const int usededges = 2 * nextleaf - 3;  // the records of the tree so far
    int seen = 0;
    minedge = work.minedges[0];
    for (int e = 0; e < usededges; e++) {
        if (tree.edge[e].edgeinfo == minpenalty && ++seen == r_th) {
            minedge = e;
            break;
        }
    }
}

namespace {

// For a fully resolved code (1, 2, 4) and the place of the inserted taxon among the four sorted
// taxa s0 < s1 < s2 < s3: the places of the pair on the other side; {-1, -1} for other codes.
struct pairplaces {
    signed char x, y;
};
constexpr pairplaces otherside(unsigned code, int place) {
    switch (code) {
        case 1: return place <= 1 ? pairplaces{2, 3} : pairplaces{0, 1};                 // s0 s1 | s2 s3
        case 2: return place == 0 || place == 2 ? pairplaces{1, 3} : pairplaces{0, 2};   // s0 s2 | s1 s3
        case 4: return place == 0 || place == 3 ? pairplaces{1, 2} : pairplaces{0, 3};   // s0 s3 | s1 s2
        default: return {-1, -1};
    }
}
struct pairtable {
    pairplaces entry[4][16];
    constexpr pairtable() : entry{} {
        for (int place = 0; place < 4; place++)
            for (unsigned code = 0; code < 16; code++) entry[place][code] = otherside(code, place);
    }
};
constexpr pairtable pairsbycode;

}  // namespace

void countquartetneighbours(const int* permut, int m, int t, pstepwork& work) {
    const unsigned char* table = quartetinfo.data();
    const uli* c2 = work.choose2.data();
    const uli* c3 = work.choose3.data();
    const uli* c4 = work.choose4.data();
    uli* n = work.neighbormatr.data();
    const std::size_t ncol = work.neighbormatr.cols();
    for (int i = 0; i < m - 2; i++) {
        for (int j = i + 1; j < m - 1; j++) {
            const int lo = std::min(permut[i], permut[j]);
            const int hi = std::max(permut[i], permut[j]);
            for (int l = j + 1; l < m; l++) {
                // The four taxa in increasing order without branches: the three tree taxa sorted,
                // then t merged in at its place.
                const int c = permut[l];
                const int mid = std::min(hi, c);
                const int u2 = std::max(hi, c);
                const int u0 = std::min(lo, mid);
                const int u1 = std::max(lo, mid);
                const int s0 = std::min(u0, t);
                const int s1 = std::min(std::max(u0, t), u1);
                const int s2 = std::min(std::max(u1, t), u2);
                const int s3 = std::max(u2, t);
                const int place = (t > u0) + (t > u1) + (t > u2);

                const uli qnum = static_cast<uli>(s0) + c2[s1] + c3[s2] + c4[s3];
                const unsigned code = (table[qnum >> 1] >> ((qnum & 1u) << 2)) & 0x0Fu;
                // The four taxa packed into one register, so the pair is picked without a round
                // trip through memory.
                const std::uint64_t packed = static_cast<std::uint64_t>(s0) | static_cast<std::uint64_t>(s1) << 16 |
                                             static_cast<std::uint64_t>(s2) << 32 | static_cast<std::uint64_t>(s3) << 48;
                pairplaces pair = pairsbycode.entry[place][code];
                if (pair.x < 0) [[unlikely]] {
                    // Two or three topologies (one random draw), no information or an invalid code.
                    const int sorted[4] = {s0, s1, s2, s3};
                    const int topology = resolvequartetcode(code, sorted);
                    if (topology < 0) continue;
                    pair = pairsbycode.entry[place][1u << topology];
                }
                const std::size_t x = (packed >> (16 * pair.x)) & 0xFFFFu;
                const std::size_t y = (packed >> (16 * pair.y)) & 0xFFFFu;
                n[x * ncol + y]++;
            }
        }
    }
}

void onepstep_recur(pstree& tree, int maxspc, const int* permut) {
    const int maxbrnch = 2 * maxspc - 3;
    int nextedge = 0, nextleaf = 0;
    inittree_recur(tree, maxspc, maxbrnch, nextedge, nextleaf, permut);
    pstepwork work = newpstepwork(maxspc);
    ulimatrix& n = work.neighbormatr;

    for (int k = 3; k < maxspc; k++) {
        const int t = permut[k];
        const int m = k;
        for (int i = 0; i < m; i++) {
            const int v = permut[i];
            work.leafpenalty[v] = 0;
            for (int j = 0; j < m; j++) n[v][permut[j]] = 0;
        }
        countquartetneighbours(permut, m, t, work);
        for (int i = 0; i < m - 1; i++) {
            const int v = permut[i];
            for (int j = i + 1; j < m; j++) {
                const int w = permut[j];
                n[v][w] += n[w][v];
                n[w][v] = n[v][w];
                work.leafpenalty[v] += n[v][w];
                work.leafpenalty[w] += n[v][w];
            }
        }
        int howmany = 0, minedge = 0;
        uli minpenalty = 0;
        computepenaltiestree_recur(tree, nextleaf, maxspc, work, howmany, minpenalty, minedge);
        addnextleaf_recur(minedge, tree, maxspc, maxbrnch, nextedge, nextleaf, permut);
    }
}

void freetree_recur(pstree& tree) {
    tree.edge.clear();
    tree.edge.shrink_to_fit();
    free_array(tree.clusters);
    free_array(tree.edgeofleaf);
    tree.rootleaf = -1;
}

}  // namespace zandel
