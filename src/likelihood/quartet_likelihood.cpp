#include "likelihood/quartet_likelihood.h"

#include <algorithm>
#include <bit>
#include <cstddef>
#include <cstdint>
#include <vector>

#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/least_squares.h"
#include "likelihood/options.h"
#include "likelihood/partials.h"
#include "likelihood/quartet_kernel.h"
#include "likelihood/quartet_optimisation.h"
#include "likelihood/tree.h"
#include "model/options.h"
#include "util/simd.h"

namespace zandel {

namespace {

// The distinct patterns of the quartet under work: sites whose columns agree in the four sequences
// (and that are alike constant or not in the whole alignment) have the same likelihood, so they
// are evaluated once with their weights added. Sized once for the data; per quartet only the
// patterns of the alignment are walked.
struct QuartetPatterns {
    cmatrix rows;                     // 4 x Numptrn: states of leaves 0 .. 3 in the merged patterns
    ivector weight;                   // Numptrn: sites of each merged pattern
    ivector constant;                 // Numptrn: 1 for a pattern constant in the whole alignment
    cvector firststate;               // Numptrn: its state
    std::vector<std::uint32_t> code;  // Numptrn: column code of each pattern of the alignment
    std::vector<std::uint32_t> mergedcode;  // Numptrn: column code of each merged pattern
    std::vector<int> slot;            // per column code: index of its merged pattern, -1 when not seen
    // Small alphabets: histogramcount x codes sites per column code, all 0 between quartets, a
    // bitset of the codes seen, and the four states of every code without its constant flag,
    // packed.
    std::vector<int> sites;
    std::vector<std::uint64_t> seen;
    std::vector<std::uint32_t> statesof;
    Patternset set;  // the merged patterns of the quartet under work
};
constexpr int histogramcount = 4;  // interleaved histograms: neighbouring patterns rarely wait for each other
constexpr std::size_t histogramstates = 5;  // the most states (with the unknown one) merged by histogram
thread_local QuartetPatterns quartetpatterns;

// Column code of every pattern for the leaf rows s0 .. s3, with the constant flag as lowest bit,
// for states 0 .. r - 1. A separate pass without branches, so that it runs on wide vectors.
ZANDEL_SIMD_CLONES void columncodes(const unsigned char* __restrict s0, const unsigned char* __restrict s1,
                                    const unsigned char* __restrict s2, const unsigned char* __restrict s3,
                                    const int* __restrict constant, int np, std::uint32_t r,
                                    std::uint32_t* __restrict code) {
    for (int s = 0; s < np; s++) {
        const std::uint32_t x = ((s0[s] * r + s1[s]) * r + s2[s]) * r + s3[s];
        code[s] = (x << 1) | static_cast<std::uint32_t>(constant[s]);
    }
}

// The codes with sites in any of the interleaved histograms (each ncodes long) as a bit set,
// bit x % 64 of word x / 64 for code x. In the instruction-set versions of simd.h: one look at
// every code, but on wide vectors, instead of a mark per pattern.
ZANDEL_SIMD_CLONES void markseen(const int* __restrict histogram, std::size_t ncodes, std::uint64_t* __restrict seen) {
    for (std::size_t first = 0; first < ncodes; first += 64) {
        const std::size_t count = std::min<std::size_t>(64, ncodes - first);
        std::uint64_t bits = 0;
        for (std::size_t i = 0; i < count; i++) {
            const std::size_t x = first + i;
            int any = 0;
            for (int h = 0; h < histogramcount; h++) any |= histogram[h * ncodes + x];
            bits |= static_cast<std::uint64_t>(any != 0) << i;
        }
        seen[first / 64] = bits;
    }
}

// Small alphabets: the sites of every column code summed in interleaved histograms, the codes
// seen read off them into a bitset, then the merged patterns read off in the order of their codes
// (the states and the constant flag come back out of the code). Returns the number of merged
// patterns.
int mergebyhistogram(QuartetPatterns& qp, std::size_t r) {
    const std::size_t ncodes = 2 * r * r * r * r;
    if (qp.sites.size() != histogramcount * ncodes) {
        qp.sites.assign(histogramcount * ncodes, 0);
        qp.seen.assign((ncodes + 63) / 64, 0);
        qp.statesof.resize(ncodes / 2);
        for (std::size_t x = 0; x < ncodes / 2; x++) {
            std::size_t states = x;
            std::uint32_t packed = 0;
            for (int i = 3; i >= 0; i--, states /= r) packed |= static_cast<std::uint32_t>(states % r) << (8 * i);
            qp.statesof[x] = packed;
        }
    }
    const int np = Numptrn;
    const std::uint32_t* code = qp.code.data();
    const int* sites = Weight.data();
    int* histogram = qp.sites.data();
    std::uint64_t* seen = qp.seen.data();
    const std::size_t words = (ncodes + 63) / 64;
    int s = 0;
    for (; s + histogramcount <= np; s += histogramcount)
        for (int h = 0; h < histogramcount; h++) histogram[h * ncodes + code[s + h]] += sites[s + h];
    for (; s < np; s++) histogram[code[s]] += sites[s];
    markseen(histogram, ncodes, seen);

    char* rows[4] = {qp.rows[0], qp.rows[1], qp.rows[2], qp.rows[3]};
    int* weight = qp.weight.data();
    int* constant = qp.constant.data();
    char* firststate = qp.firststate.data();
    const std::uint32_t* statesof = qp.statesof.data();
    int merged = 0;
    for (std::size_t word = 0; word < words; word++) {
        for (std::uint64_t bits = seen[word]; bits != 0; bits &= bits - 1) {
            const std::size_t x = word * 64 + static_cast<std::size_t>(std::countr_zero(bits));
            int w = 0;
            for (int h = 0; h < histogramcount; h++) {
                w += histogram[h * ncodes + x];
                histogram[h * ncodes + x] = 0;
            }
            const std::uint32_t packed = statesof[x >> 1];
            for (int i = 0; i < 4; i++) rows[i][merged] = static_cast<char>(packed >> (8 * i));
            weight[merged] = w;
            constant[merged] = static_cast<int>(x & 1);
            // A constant pattern has one state in every sequence; the others do not use theirs.
            firststate[merged] = rows[0][merged];
            merged++;
        }
    }
    return merged;
}

// Merges the patterns of sequences a, b, c, d into the rows 0 .. 3 of quartetpatterns and makes
// the engine evaluate them. The same merged columns serve all three topologies of the quartet.
void mergequartetpatterns(int a, int b, int c, int d) {
    QuartetPatterns& qp = quartetpatterns;
    const std::size_t r = static_cast<std::size_t>(tpmradix) + 1;
    if (qp.weight.size() != static_cast<std::size_t>(Numptrn)) {
        qp.rows = new_cmatrix(4, Numptrn);
        qp.weight = new_ivector(Numptrn);
        qp.constant = new_ivector(Numptrn);
        qp.firststate = new_cvector(Numptrn);
        qp.code.resize(static_cast<std::size_t>(Numptrn));
        qp.mergedcode.resize(static_cast<std::size_t>(Numptrn));
    }
    const char* seq[4] = {Seqpat[a], Seqpat[b], Seqpat[c], Seqpat[d]};
    auto bytes = [](const char* row) { return reinterpret_cast<const unsigned char*>(row); };
    columncodes(bytes(seq[0]), bytes(seq[1]), bytes(seq[2]), bytes(seq[3]), constpat.data(), Numptrn,
                static_cast<std::uint32_t>(r), qp.code.data());
    if (r <= histogramstates) {
        const int merged = mergebyhistogram(qp, r);
        qp.set = Patternset{merged, qp.weight.data(), qp.constant.data(), qp.firststate.data()};
        usepatterns(qp.set);
        return;
    }
    // Larger alphabets, whose codes are too many to read off: each code numbered where it first
    // occurs. Plain pointers: the stores of the merged rows (chars) would otherwise make every
    // vector be reached anew in each step.
    if (qp.slot.size() != 2 * r * r * r * r) qp.slot.assign(2 * r * r * r * r, -1);
    const std::uint32_t* code = qp.code.data();
    std::uint32_t* mergedcode = qp.mergedcode.data();
    int* slot = qp.slot.data();
    int* weight = qp.weight.data();
    int* constant = qp.constant.data();
    char* firststate = qp.firststate.data();
    char* rows[4] = {qp.rows[0], qp.rows[1], qp.rows[2], qp.rows[3]};
    const int* sites = Weight.data();
    const int* isconstant = constpat.data();
    const char* first = Seqpat[0];
    int merged = 0;
    for (int s = 0; s < Numptrn; s++) {
        int& k = slot[code[s]];
        if (k < 0) {
            k = merged++;
            for (int i = 0; i < 4; i++) rows[i][k] = seq[i][s];
            weight[k] = 0;
            constant[k] = isconstant[s];
            firststate[k] = first[s];
            mergedcode[k] = code[s];
        }
        weight[k] += sites[s];
    }
    for (int k = 0; k < merged; k++) slot[mergedcode[k]] = -1;  // clear the slots used, for the next quartet
    qp.set = Patternset{merged, qp.weight.data(), qp.constant.data(), qp.firststate.data()};
    usepatterns(qp.set);
}

// Ends a quartet evaluation: all patterns again, the leaves back on their rows of Seqpat.
struct QuartetEnd {
    int seq[4];
    ~QuartetEnd() {
        useallpatterns();
        if (!Ctree || mlmode != treekind::quartet) return;  // stopped before the quartet tree was in place
        for (int i = 0; i < 4; i++) Ctree->ebrnchp[i]->eprob = Seqpat[seq[i]];
    }
};

// Whether Ctree is a quartet tree sized for the current data and model; a thread that evaluated
// quartets of other data before keeps its old tree.
bool quartettreefits() {
    return mlmode == treekind::quartet && Ctree && Ctree->condlkl.rows() == static_cast<std::size_t>(numcats) &&
           Ctree->condlkl.cols() == static_cast<std::size_t>(Numptrn) &&
           Ctree->ibrnchp[0]->partials.cols() == static_cast<std::size_t>(tpmradix);
}

// Makes Ctree the quartet tree (it may hold a user or neighbor-joining tree).
void makequartettree() {
    if (!quartettreefits()) {
        free_tree(Ctree);
        Ctree = new_quartet(Numptrn, Seqpat);
        Numbrnch = 5;
        Numspc = 4;
        mlmode = treekind::quartet;
        Numibrnch = 1;
    }
}

// Loads the sequences of the merged rows (taxa in rows order) into the leaves, topology
// rows[0] rows[1] | rows[2] rows[3], with the least-squares lengths of that topology.
void loadtopology(const int taxa[4], const int rows[4]) {
    make_quartet(taxa[rows[0]], taxa[rows[1]], taxa[rows[2]], taxa[rows[3]]);
    clockmode = 0;
    lsquartetlength(*Ctree, Distanvec, Brnlength);
    for (int i = 0; i < 4; i++) Ctree->ebrnchp[i]->eprob = quartetpatterns.rows[rows[i]];
}

// Approximate log-likelihood of the loaded topology: from the look-up tables, or by the general
// pruning with its rescaling where the lengths do not rule underflow out.
double approximatelklhd() {
    const char* rows[4];
    double lengths[5];
    for (int i = 0; i < 4; i++) {
        rows[i] = Ctree->ebrnchp[i]->eprob;
        lengths[i] = Ctree->ebrnchp[i]->length;
    }
    lengths[4] = Ctree->ibrnchp[0]->length;
    double lnl = 0.0;
    if (!quartettablelkl(rows, lengths, quartetpatterns.set, lnl)) lnl = treelkl(*Ctree, 0);
    return lnl;
}

double topologylklhd(const int taxa[4], const int rows[4], bool approx) {
    loadtopology(taxa, rows);
    Ctree->lklhd = approx ? approximatelklhd() : quartetoptlkl(quartetpatterns.set);
    return Ctree->lklhd;
}

// The leaf rows of the three topologies ab|cd, ac|bd, ad|bc.
constexpr int topologyrows[3][4] = {{0, 1, 2, 3}, {0, 2, 1, 3}, {0, 3, 1, 2}};
constexpr const int* firsttopology = topologyrows[0];

double singletopology(int a, int b, int c, int d, bool approx) {
    const QuartetEnd end{{a, b, c, d}};
    makequartettree();
    mergequartetpatterns(a, b, c, d);
    const int taxa[4] = {a, b, c, d};
    return topologylklhd(taxa, firsttopology, approx);
}

}  // namespace

double quartet_lklhd(int a, int b, int c, int d) { return singletopology(a, b, c, d, false); }

double quartet_alklhd(int a, int b, int c, int d) { return singletopology(a, b, c, d, true); }

namespace {

// Approximate log-likelihood of topology rows[0] rows[1] | rows[2] rows[3] of the merged quartet
// taxa: the look-up tables at the least-squares lengths, computed without the quartet tree; only
// where those lengths do not rule underflow out does the tree come in, for the general pruning.
double tablelklhd(const int taxa[4], const int rows[4]) {
    const int t[4] = {taxa[rows[0]], taxa[rows[1]], taxa[rows[2]], taxa[rows[3]]};
    const dmatrix& dist = Distanmat;
    // The pair order of make_quartet: (1,0), (2,0), (2,1), (3,0), (3,1), (3,2).
    const double distances[6] = {dist[t[1]][t[0]], dist[t[2]][t[0]], dist[t[2]][t[1]],
                                 dist[t[3]][t[0]], dist[t[3]][t[1]], dist[t[3]][t[2]]};
    double lengths[5];
    quartetlsqlengths(distances, lengths);
    const char* leafrows[4];
    for (int i = 0; i < 4; i++) leafrows[i] = quartetpatterns.rows[rows[i]];
    double lnl = 0.0;
    if (quartettablelkl(leafrows, lengths, quartetpatterns.set, lnl)) return lnl;
    makequartettree();
    return topologylklhd(taxa, rows, true);
}

}  // namespace

void quartetlklhds(int a, int b, int c, int d, bool approx, double& l1, double& l2, double& l3) {
    const QuartetEnd end{{a, d, b, c}};  // the leaves as after the evaluation of ad|bc alone
    const int taxa[4] = {a, b, c, d};
    if (approx) {
        // The tables need no quartet tree: its partials are never made.
        mergequartetpatterns(a, b, c, d);
        l1 = tablelklhd(taxa, topologyrows[0]);
        l2 = tablelklhd(taxa, topologyrows[1]);
        l3 = tablelklhd(taxa, topologyrows[2]);
        return;
    }
    makequartettree();
    mergequartetpatterns(a, b, c, d);
    l1 = topologylklhd(taxa, topologyrows[0], approx);
    l2 = topologylklhd(taxa, topologyrows[1], approx);
    l3 = topologylklhd(taxa, topologyrows[2], approx);
}

namespace {

// The quartet of the series and the optimised branch lengths of its three topologies in the
// last exact quartetml (external branches by leaf, then the internal one), or none.
struct QuartetSeries {
    bool known = false;
    int taxa[4];
    double lengths[3][5];
};
thread_local QuartetSeries quartetseries;

Node* quartetbranch(int b) { return b < 4 ? Ctree->ebrnchp[b] : Ctree->ibrnchp[0]; }

// The exact log-likelihood of topology t of the series, its lengths started from where its
// previous evaluation ended.
double seriestopologylklhd(const int taxa[4], int t) {
    loadtopology(taxa, topologyrows[t]);
    QuartetSeries& series = quartetseries;
    if (series.known)
        for (int b = 0; b < 5; b++) quartetbranch(b)->length = quartetbranch(b)->kinp->length = series.lengths[t][b];
    Ctree->lklhd = quartetoptlkl(quartetpatterns.set);
    for (int b = 0; b < 5; b++) series.lengths[t][b] = quartetbranch(b)->length;
    return Ctree->lklhd;
}

}  // namespace

void startquartetseries() { quartetseries.known = false; }

double quartetml(int a, int b, int c, int d) {
    double l1 = 0.0, l2 = 0.0, l3 = 0.0;
    if (approxp_optn) {
        quartetlklhds(a, b, c, d, true, l1, l2, l3);
    } else {
        const QuartetEnd end{{a, d, b, c}};
        makequartettree();
        mergequartetpatterns(a, b, c, d);
        const int taxa[4] = {a, b, c, d};
        QuartetSeries& series = quartetseries;
        if (!std::equal(taxa, taxa + 4, series.taxa)) series.known = false;
        std::copy(taxa, taxa + 4, series.taxa);
        l1 = seriestopologylklhd(taxa, 0);
        l2 = seriestopologylklhd(taxa, 1);
        l3 = seriestopologylklhd(taxa, 2);
        series.known = true;
    }
    return std::max({l1, l2, l3});
}

void distupdate(int a, int b, int c, int d) {
    const int pairs[6][2] = {{a, b}, {a, c}, {a, d}, {b, c}, {b, d}, {c, d}};
    for (const auto& pair : pairs) {
        const int x = pair[0], y = pair[1];
        Distanmat[x][y] = mldistance(x, y, Distanmat[x][y]);
        Distanmat[y][x] = Distanmat[x][y];
    }
}

}  // namespace zandel
