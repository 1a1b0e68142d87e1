#include "likelihood/quartet_likelihood.h"

#include <algorithm>
#include <cstddef>
#include <vector>

#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/least_squares.h"
#include "likelihood/options.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"

namespace zandel {

namespace {

// The distinct patterns of the quartet under work: sites whose columns agree in the four sequences
// (and that are alike constant or not in the whole alignment) have the same likelihood, so they
// are evaluated once with their weights added. Sized once for the data; per quartet only the
// patterns of the alignment are walked.
struct QuartetPatterns {
    cmatrix rows;           // 4 x Numptrn: states of leaves 0 .. 3 in the merged patterns
    ivector weight;         // Numptrn: sites of each merged pattern
    ivector constant;       // Numptrn: 1 for a pattern constant in the whole alignment
    cvector firststate;     // Numptrn: its state
    std::vector<int> slot;  // per column code: index of its merged pattern, -1 when not seen
};
thread_local QuartetPatterns quartetpatterns;

// Code of a quartet column with its constant flag, for the codes 0 .. tpmradix of four leaves.
inline std::size_t columncode(const int x[4], int constant) {
    const std::size_t r = static_cast<std::size_t>(tpmradix) + 1;
    return (((x[0] * r + x[1]) * r + x[2]) * r + x[3]) * 2 + constant;
}

// Merges the patterns of sequences a, b, c, d, points the leaves of the quartet tree at them and
// makes the engine evaluate them.
void mergequartetpatterns(int a, int b, int c, int d) {
    QuartetPatterns& qp = quartetpatterns;
    const std::size_t r = static_cast<std::size_t>(tpmradix) + 1;
    if (qp.slot.size() != 2 * r * r * r * r) qp.slot.assign(2 * r * r * r * r, -1);
    if (qp.weight.size() != static_cast<std::size_t>(Numptrn)) {
        qp.rows = new_cmatrix(4, Numptrn);
        qp.weight = new_ivector(Numptrn);
        qp.constant = new_ivector(Numptrn);
        qp.firststate = new_cvector(Numptrn);
    }
    const char* seq[4] = {Seqpat[a], Seqpat[b], Seqpat[c], Seqpat[d]};
    int merged = 0;
    for (int s = 0; s < Numptrn; s++) {
        int x[4];
        for (int i = 0; i < 4; i++) x[i] = static_cast<unsigned char>(seq[i][s]);
        int& k = qp.slot[columncode(x, constpat[s])];
        if (k < 0) {
            k = merged++;
            for (int i = 0; i < 4; i++) qp.rows[i][k] = seq[i][s];
            qp.weight[k] = 0;
            qp.constant[k] = constpat[s];
            qp.firststate[k] = Seqpat[0][s];
        }
        qp.weight[k] += Weight[s];
    }
    for (int k = 0; k < merged; k++) {  // clear the slots used, for the next quartet
        int x[4];
        for (int i = 0; i < 4; i++) x[i] = static_cast<unsigned char>(qp.rows[i][k]);
        qp.slot[columncode(x, qp.constant[k])] = -1;
    }
    for (int i = 0; i < 4; i++) Ctree->ebrnchp[i]->eprob = qp.rows[i];
    usepatterns(Patternset{merged, qp.weight.data(), qp.constant.data(), qp.firststate.data()});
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

// Makes Ctree the quartet tree (it may hold a user or neighbor-joining tree), loads a, b, c, d
// and sets the least-squares branch lengths of ab|cd.
void preparequartet(int a, int b, int c, int d) {
    if (mlmode != treekind::quartet) {
        free_tree(Ctree);
        Ctree = new_quartet(Numptrn, Seqpat);
        Numbrnch = 5;
        Numspc = 4;
        mlmode = treekind::quartet;
        Numibrnch = 1;
    }
    make_quartet(a, b, c, d);
    clockmode = 0;
    lslength(*Ctree, Distanvec, 4, 1, Brnlength, 0);
    mergequartetpatterns(a, b, c, d);
}

}  // namespace

double quartet_lklhd(int a, int b, int c, int d) {
    const QuartetEnd end{{a, b, c, d}};
    preparequartet(a, b, c, d);
    Ctree->lklhd = optlkl(*Ctree);
    return Ctree->lklhd;
}

double quartet_alklhd(int a, int b, int c, int d) {
    const QuartetEnd end{{a, b, c, d}};
    preparequartet(a, b, c, d);
    Ctree->lklhd = treelkl(*Ctree, 0);
    return Ctree->lklhd;
}

double quartetml(int a, int b, int c, int d) {
    double (*lklhd)(int, int, int, int) = approxp_optn ? quartet_alklhd : quartet_lklhd;
    const double l1 = lklhd(a, b, c, d);
    const double l2 = lklhd(a, c, b, d);
    const double l3 = lklhd(a, d, b, c);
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
