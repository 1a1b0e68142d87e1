#include "puzzling/puzzling_step.h"

#include <algorithm>
#include <bit>
#include <cstdint>
#include <utility>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

#include "util/random.h"
#include "quartets/evaluation.h"
#include "util/errors.h"
#include "util/simd.h"

namespace zandel {

pstepwork newpstepwork(int maxspc) {
    const std::size_t n = static_cast<std::size_t>(maxspc);
    pstepwork work;
    work.neighbormatr = new_ulimatrix(n, n);
    work.leafpenalty = new_ulivector(n);
    work.minedges = ivector(n > 0 ? 2 * n : 1, "minimal edge set in onepstep_recur");
    work.choose2.assign(n + 1, 0);
    work.choose3.assign(n + 1, 0);
    work.choose4.assign(n + 1, 0);
    work.sortedtaxa = new_ivector(n);
    work.position = new_ivector(n);
    for (std::size_t x = 0; x <= n; x++) {
        // Each term divided exactly by its factorial, as the quartet numbering does.
        const std::uint64_t u = x;
        work.choose2[x] = u < 2 ? 0 : u * (u - 1) / 2;
        work.choose3[x] = u < 3 ? 0 : u * (u - 1) * (u - 2) / 6;
        work.choose4[x] = choose4(u);
    }
    work.ambiguous.assign(static_cast<std::size_t>((work.choose3[n] + 15) / 16), 0);
    // Blocks of 32 taxa are read and written whole: the rows and marks reach a block further.
    work.paircols = (n + 31) / 32 * 32 + 32;
    work.paircounts.assign(n * work.paircols, 0);
    work.intree.assign(work.paircols, 0);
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

// The four taxa of a quartet in increasing order, from the three tree taxa lo < mid < hi and the
// inserted taxon t, packed 16 bits each (s0 lowest) so a pair is picked without a round trip
// through memory.
struct sortedquartet {
    int s0, s1, s2, s3;
    int place;  // index of t among them
    std::uint64_t packed() const {
        return static_cast<std::uint64_t>(s0) | static_cast<std::uint64_t>(s1) << 16 |
               static_cast<std::uint64_t>(s2) << 32 | static_cast<std::uint64_t>(s3) << 48;
    }
};
inline sortedquartet withtaxon(int lo, int mid, int hi, int t) {
    return {std::min(lo, t), std::min(std::max(lo, t), mid), std::min(std::max(mid, t), hi), std::max(hi, t),
            (t > lo) + (t > mid) + (t > hi)};
}

// One count for the pair of places x < y in row y of the pair counts.
inline void countpair(std::uint16_t* counts, std::size_t countcols, const sortedquartet& q, pairplaces pair) {
    const std::uint64_t packed = q.packed();
    const std::size_t x = (packed >> (16 * pair.x)) & 0xFFFFu;
    const std::size_t y = (packed >> (16 * pair.y)) & 0xFFFFu;
    counts[y * countcols + x]++;
}

// For the place of t among the four sorted taxa of a quartet and a code: which of the three
// tree taxa a < mid < hi (0, 1, 2) the code pairs with t, or nopartner when the code is not
// fully resolved. The pair that t's side is separated from is the other two.
constexpr signed char nopartner = 3;
struct partnerrow {
    signed char of[16];
};
struct partnertable {
    partnerrow row[4];
    constexpr partnertable() : row{} {
        for (int place = 0; place < 4; place++) {
            for (unsigned code = 0; code < 16; code++) {
                const pairplaces pair = otherside(code, place);
                signed char partner = nopartner;
                if (pair.x >= 0) {
                    // Tree taxon k sits at place k, or k + 1 from place onwards.
                    for (int k = 0; k < 3; k++) {
                        const int at = k < place ? k : k + 1;
                        if (at != pair.x && at != pair.y) partner = static_cast<signed char>(k);
                    }
                }
                row[place].of[code] = partner;
            }
        }
    }
};
constexpr partnertable partnersbycode;

// The bit of the tree positions i < j < l among the C(m,3) triples of m positions in lexicographic
// order: the mirrored positions m-1-l < m-1-j < m-1-i count the triples after it in the
// combinatorial numbering. The bits of (i, j) for l = j+1 ... m-1 lie side by side.
inline std::size_t triplebit(const std::uint64_t* c2, const std::uint64_t* c3, int m, int i, int j, int l) {
    return static_cast<std::size_t>(c3[m] - 1 - (c3[m - 1 - i] + c2[m - 1 - j] + static_cast<std::uint64_t>(m - 1 - l)));
}

// Three numbers in increasing order, without branches: the orders of the positions are random.
inline void sortthree(int& a, int& b, int& c) {
    const int lo = std::min(std::min(a, b), c), hi = std::max(std::max(a, b), c);
    b = a + b + c - lo - hi;
    a = lo;
    c = hi;
}

// The mark of a quartet for pass 2: its code, with code 0 (no information) as 1, which a
// quartet in pass 2 never has, so that 0 stays "not marked".
constexpr unsigned pendingmark(unsigned code) { return code == 0 ? 1u : code; }
constexpr unsigned markedcode(unsigned mark) { return mark == 1 ? 0u : mark; }

// Marks the quartet of tree taxa x, mid, hi with its code for pass 2 by their tree positions: the
// nibble of the triple, sixteen to a word.
inline void markpending(std::uint64_t* pending, const std::uint64_t* c2, const std::uint64_t* c3,
                        const int* position, int m, int x, int mid, int hi, unsigned code) {
    int i = position[x], j = position[mid], l = position[hi];
    sortthree(i, j, l);
    const std::size_t at = triplebit(c2, c3, m, i, j, l);
    pending[at / 16] |= static_cast<std::uint64_t>(pendingmark(code)) << (4 * (at % 16));
}

// The code of a fully resolved quartet that pairs the inserted taxon at place with tree taxon k
// (0, 1, 2 for a < mid < hi): the inverse of partnersbycode.
struct partnercodes {
    unsigned char of[4][3];
    constexpr partnercodes() : of{} {
        for (int place = 0; place < 4; place++)
            for (unsigned code : {1u, 2u, 4u}) of[place][partnersbycode.row[place].of[code]] = static_cast<unsigned char>(code);
    }
};
constexpr partnercodes codesbypartner;

constexpr int prefetchahead = 24;

// The tree pair (mid, hi) of pass 1 with the inserted taxon: where the counts go, and the codes
// that pair the inserted taxon with a, mid or hi.
struct treepair {
    const unsigned char* table;
    std::size_t tablebytes;
    const unsigned char* intree;  // 0xFF for the taxa in the tree, 0 for the others
    std::uint16_t* rowhi;         // counts of the pairs (x, hi)
    std::uint16_t* rowmid;        // counts of the pairs (x, mid)
    std::uint64_t midhi = 0;      // count of the pair (mid, hi)
    const partnerrow* partner;    // of the place of the inserted taxon among the four
    unsigned withx = 0, withmid = 0, withhi = 0;
};

inline unsigned nibble(const unsigned char* table, std::uint64_t qnum) {
    return (table[qnum >> 1] >> ((qnum & 1u) << 2)) & 0x0Fu;
}

// One quartet of tree taxon x with the pair: a count for the pair on the far side of the inserted
// taxon, or false when the code is not fully resolved. Without branches on the code, which is
// as good as random from one quartet to the next.
inline bool countone(treepair& pair, const partnerrow& partner, int x, unsigned code) {
    const int p = partner.of[code];
    // Row hi for p = 1, else row mid, picked by a mask: a conditional choice became a branch.
    const std::ptrdiff_t tohi = (pair.rowhi - pair.rowmid) & -static_cast<std::ptrdiff_t>(p == 1);
    pair.rowmid[x + tohi] += static_cast<std::uint16_t>(static_cast<unsigned>(p - 1) < 2u);
    pair.midhi += static_cast<std::uint64_t>(p == 0);
    return p != nopartner;
}

// The tree taxa x in [from, to) whose quartet numbers with the pair are base + x, one at a time.
template <class Mark>
inline void contiguousrun_scalar(treepair& pair, std::uint64_t base, int from, int to, Mark& mark) {
    for (int x = from; x < to; x++) {
        if (pair.intree[x] == 0) continue;
        const unsigned code = nibble(pair.table, base + x);
        if (!countone(pair, *pair.partner, x, code)) [[unlikely]] mark(x, code);
    }
}

// The tree taxa x < to whose quartet numbers with the pair are base + x: the codes lie side by
// side in the table and are read 32 at a time, 16 bytes, the counts of 32 taxa updated at once.
// The last partial block is masked; only a block that would reach past the table's end is left to
// the scalar loop.
template <class Mark>
ZANDEL_HOT_INLINE void contiguousrun(treepair& pair, std::uint64_t base, int to, Mark& mark) {
#if defined(__SSE2__)
    const __m128i low4 = _mm_set1_epi8(0x0F);
    const __m128i lanes[2] = {_mm_setr_epi8(0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15),
                              _mm_setr_epi8(16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28, 29, 30, 31)};
    const __m128i withx = _mm_set1_epi8(static_cast<char>(pair.withx));
    const __m128i withmid = _mm_set1_epi8(static_cast<char>(pair.withmid));
    const __m128i withhi = _mm_set1_epi8(static_cast<char>(pair.withhi));
    const __m128i one = _mm_set1_epi8(1);
    __m128i midhi = _mm_setzero_si128();
    for (int x0 = 0; x0 < to; x0 += 32) {
        const std::uint64_t first = base + static_cast<std::uint64_t>(x0);
        const std::size_t byte = static_cast<std::size_t>(first >> 1);
        if (byte + 17 > pair.tablebytes) {
            contiguousrun_scalar(pair, base, x0, to, mark);
            break;
        }
        // The even and the odd nibbles of the block, in the order of x.
        const __m128i bytes = _mm_loadu_si128(reinterpret_cast<const __m128i*>(pair.table + byte));
        __m128i even, odd;
        if (first & 1u) {
            even = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
            odd = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair.table + byte + 1)), low4);
        } else {
            even = _mm_and_si128(bytes, low4);
            odd = _mm_and_si128(_mm_srli_epi16(bytes, 4), low4);
        }
        const __m128i left = _mm_set1_epi8(static_cast<char>(std::min(to - x0, 32)));
        std::uint32_t others = 0;  // the tree taxa of the block without a fully resolved code
        for (int half = 0; half < 2; half++) {
            const int x = x0 + 16 * half;
            const __m128i code = half == 0 ? _mm_unpacklo_epi8(even, odd) : _mm_unpackhi_epi8(even, odd);
            const __m128i valid = _mm_and_si128(_mm_loadu_si128(reinterpret_cast<const __m128i*>(pair.intree + x)),
                                                _mm_cmplt_epi8(lanes[half], left));
            const __m128i isx = _mm_and_si128(_mm_cmpeq_epi8(code, withx), valid);
            const __m128i ismid = _mm_and_si128(_mm_cmpeq_epi8(code, withmid), valid);
            const __m128i ishi = _mm_and_si128(_mm_cmpeq_epi8(code, withhi), valid);
            midhi = _mm_add_epi64(midhi, _mm_sad_epu8(_mm_and_si128(isx, one), _mm_setzero_si128()));
            // A mask byte of 0xFF widened to 0xFFFF is -1: subtracting it counts one.
            __m128i* hi = reinterpret_cast<__m128i*>(pair.rowhi + x);
            __m128i* mid = reinterpret_cast<__m128i*>(pair.rowmid + x);
            _mm_storeu_si128(hi, _mm_sub_epi16(_mm_loadu_si128(hi), _mm_unpacklo_epi8(ismid, ismid)));
            _mm_storeu_si128(hi + 1, _mm_sub_epi16(_mm_loadu_si128(hi + 1), _mm_unpackhi_epi8(ismid, ismid)));
            _mm_storeu_si128(mid, _mm_sub_epi16(_mm_loadu_si128(mid), _mm_unpacklo_epi8(ishi, ishi)));
            _mm_storeu_si128(mid + 1, _mm_sub_epi16(_mm_loadu_si128(mid + 1), _mm_unpackhi_epi8(ishi, ishi)));
            const __m128i resolved = _mm_or_si128(_mm_or_si128(isx, ismid), ishi);
            others |= static_cast<std::uint32_t>(_mm_movemask_epi8(_mm_andnot_si128(resolved, valid))) << (16 * half);
        }
        for (; others != 0; others &= others - 1) {
            const int y = x0 + std::countr_zero(others);
            mark(y, nibble(pair.table, base + static_cast<std::uint64_t>(y)));
        }
    }
    pair.midhi += static_cast<std::uint64_t>(_mm_cvtsi128_si64(midhi)) +
                  static_cast<std::uint64_t>(_mm_cvtsi128_si64(_mm_unpackhi_epi64(midhi, midhi)));
#else
    contiguousrun_scalar(pair, base, 0, to, mark);
#endif
}

}  // namespace

void countquartetneighbours(const int* permut, int m, int t, pstepwork& work) {
    const unsigned char* table = quartetinfo.data();
    const std::uint64_t* c2 = work.choose2.data();
    const std::uint64_t* c3 = work.choose3.data();
    const std::uint64_t* c4 = work.choose4.data();
    uli* n = work.neighbormatr.data();
    const std::size_t ncol = work.neighbormatr.cols();
    int* sorted = work.sortedtaxa.data();
    int* position = work.position.data();
    unsigned char* intree = work.intree.data();
    std::uint16_t* counts = work.paircounts.data();
    const std::size_t countcols = work.paircols;
    for (int k = 0; k < m; k++) {
        sorted[k] = permut[k];
        position[permut[k]] = k;
        intree[permut[k]] = 0xFF;
    }
    std::sort(sorted, sorted + m);

    // Pass 1 in taxon order, so that the table is read nearly sequentially: for tree taxa
    // a < mid < hi the quartet number is a fixed base plus a term of a alone, and the place of t
    // among the four is fixed while a stays on one side of t. For a < t the term is a itself:
    // the codes of all a lie side by side and are read in blocks. The fully resolved quartets are
    // counted, the others are kept for pass 2.
    std::uint64_t* pending = work.ambiguous.data();
    const int below = static_cast<int>(std::lower_bound(sorted, sorted + m, t) - sorted);  // tree taxa < t
    const std::uint64_t tc2 = c2[t], tc3 = c3[t], tc4 = c4[t];
    bool marked = false;
    for (int c = 2; c < m; c++) {
        const int hi = sorted[c];
        for (int b = 1; b < c; b++) {
            const int mid = sorted[b];
            auto mark = [&](int x, unsigned code) {
                markpending(pending, c2, c3, position, m, x, mid, hi, code);
                marked = true;
            };
            const int place = t > hi ? 3 : (t > mid ? 2 : 1);
            treepair pair{table,
                          quartetinfo.size(),
                          intree,
                          counts + static_cast<std::size_t>(hi) * countcols,
                          counts + static_cast<std::size_t>(mid) * countcols,
                          0,
                          &partnersbycode.row[place]};
            const unsigned char* codes = codesbypartner.of[place];
            pair.withx = codes[0], pair.withmid = codes[1], pair.withhi = codes[2];
            if (place == 3) contiguousrun(pair, c2[mid] + c3[hi] + tc4, mid, mark);
            else if (place == 2) contiguousrun(pair, c2[mid] + tc3 + c4[hi], mid, mark);
            else contiguousrun(pair, tc2 + c3[mid] + c4[hi], t, mark);
            if (below < b) {
                // Tree taxa between t and mid: t is the smallest of the four, the numbers are
                // spread by the term C(a,2).
                const partnerrow& first = partnersbycode.row[0];
                const std::uint64_t base = static_cast<std::uint64_t>(t) + c3[mid] + c4[hi];
                for (int a = below; a < b; a++) {
                    // Each code of this run lies on its own cache line from some 128 taxa on:
                    // fetched a few taxa ahead, so the fetches overlap.
                    if (a + prefetchahead < b) __builtin_prefetch(table + ((base + c2[sorted[a + prefetchahead]]) >> 1));
                    const int x = sorted[a];
                    const unsigned code = nibble(table, base + c2[x]);
                    if (!countone(pair, first, x, code)) [[unlikely]] mark(x, code);
                }
            }
            counts[static_cast<std::size_t>(hi) * countcols + mid] += static_cast<std::uint16_t>(pair.midhi);
        }
    }

    // Pass 2: two or three supported topologies (one random draw each), no information or an
    // invalid code, in the lexicographic order of the tree positions i < j < l, which is the
    // order of the draws and of the marks: the words are read once from the start and cleared,
    // and (i, j) follows the bit index (the bits of one (i, j) lie side by side). The marks hold
    // the codes, so that the table is not read again out of its order.
    const std::size_t triples = static_cast<std::size_t>(c3[m]);
    int i = 0, j = 1;
    std::size_t first = 0, last = static_cast<std::size_t>(m - 2);  // the bits of (i, j): first ... last - 1
    for (std::size_t w = 0; marked && w * 16 < triples; w++) {
        std::uint64_t word = pending[w];
        if (word == 0) continue;
        pending[w] = 0;
        while (word != 0) {
            const int nibble = std::countr_zero(word) / 4;
            const unsigned code = markedcode(static_cast<unsigned>(word >> (4 * nibble)) & 0x0Fu);
            word &= ~(std::uint64_t{0x0F} << (4 * nibble));
            const std::size_t at = w * 16 + static_cast<std::size_t>(nibble);
            while (at >= last) {
                if (++j == m - 1) j = ++i + 1;
                first = last;
                last = first + static_cast<std::size_t>(m - 1 - j);
            }
            const int l = j + 1 + static_cast<int>(at - first);
            int lo = permut[i], mid = permut[j], hi = permut[l];
            sortthree(lo, mid, hi);
            const sortedquartet q = withtaxon(lo, mid, hi, t);
            const int s[4] = {q.s0, q.s1, q.s2, q.s3};
            const int topology = resolvequartetcode(code, s);
            if (topology >= 0) countpair(counts, countcols, q, pairsbycode.entry[q.place][1u << topology]);
        }
    }

    // The counts into the neighbour matrix; the count rows and the tree marks are left zero for
    // the next insertion. Both passes count the pair x < y in row y.
    for (int c = 0; c < m; c++) {
        const int y = sorted[c];
        std::uint16_t* row = counts + static_cast<std::size_t>(y) * countcols;
        for (int a = 0; a < m; a++) {
            const int x = sorted[a];
            n[static_cast<std::size_t>(y) * ncol + x] = row[x];
            row[x] = 0;
        }
        intree[y] = 0;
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
        for (int i = 0; i < m; i++) work.leafpenalty[permut[i]] = 0;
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
