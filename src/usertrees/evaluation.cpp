#include "usertrees/evaluation.h"

#include "data/alignment.h"
#include "run/settings.h"

namespace zandel {

void subtree2bipart(int depth, cmatrix& bip, int& numsp, ivector& leafset, int& setsize, const Node* np) {
    if (np->isop == nullptr) {  // a leaf
        leafset[setsize++] = np->number;
        return;
    }
    // The leaves of the branches beyond this vertex follow one another in leafset, so the
    // vertex's own leaf set is the run they fill.
    const int first = setsize;
    for (const Node* c = np->isop; c != np; c = c->isop)
        subtree2bipart(depth + 1, bip, numsp, leafset, setsize, c->kinp);
    if (depth >= 2) {
        char* row = bip[numsp];
        for (std::size_t t = 0; t < bip.cols(); t++) row[t] = '*';
        for (int k = first; k < setsize; k++) row[leafset[k]] = '.';
        numsp++;
    }
}

void tree2bipart(cmatrix& bip, int& numsp) {
    numsp = 0;
    ivector leafset = new_ivector(Numspc);
    int setsize = 0;
    subtree2bipart(1, bip, numsp, leafset, setsize, Ctree->ebrnchp[outgroup]->kinp);
}

}  // namespace zandel
