#include "likelihood/quartet_likelihood.h"

#include <algorithm>

#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/least_squares.h"
#include "likelihood/partials.h"
#include "likelihood/tree.h"
#include "run/settings.h"

namespace zandel {

namespace {

// Makes Ctree the quartet tree (it may hold a user or neighbor-joining tree), loads a, b, c, d
// and sets the least-squares branch lengths of ab|cd.
void preparequartet(int a, int b, int c, int d) {
    if (mlmode != 1) {
        free_tree(Ctree, Numspc);
        Ctree = new_quartet(Numptrn, Seqpat);
        Numbrnch = 5;
        Numspc = 4;
        mlmode = 1;
        Numibrnch = 1;
    }
    make_quartet(a, b, c, d);
    clockmode = 0;
    lslength(*Ctree, Distanvec, 4, 1, Brnlength, 0);
}

}  // namespace

double quartet_lklhd(int a, int b, int c, int d) {
    preparequartet(a, b, c, d);
    Ctree->lklhd = optlkl(*Ctree, 0);
    return Ctree->lklhd;
}

double quartet_alklhd(int a, int b, int c, int d) {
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
