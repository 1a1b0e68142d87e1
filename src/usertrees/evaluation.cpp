#include "usertrees/evaluation.h"

#include <cmath>

#include "data/alignment.h"
#include "likelihood/distances.h"
#include "likelihood/least_squares.h"
#include "likelihood/partials.h"
#include "likelihood/site_likelihood.h"
#include "model/options.h"
#include "usertrees/clock.h"
#include "usertrees/newick.h"
#include "usertrees/options.h"
#include "usertrees/plain_trees.h"
#include "usertrees/tree_print.h"
#include "util/errors.h"
#include "util/output_files.h"

namespace zandel {

namespace {

// Branch lengths before the likelihood is computed: those of the tree file, or least squares on
// the pairwise distances. The tree file's lengths carry no estimated variance, so the standard
// errors of the branch length table show 0 for them rather than those of an earlier tree.
void setstartlengths(int usebranch) {
    if (usebranch) {
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
        for (Node& node : Ctree->nodestore) node.varlen = 0.0;
    } else {
        changedistan(Distanmat, Distanvec, Numspc);
        lslength(*Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
    }
}

}  // namespace

double usertree_lklhd(int usebranch) {
    clockmode = 0;
    setstartlengths(usebranch);
    Ctree->lklhd = usebranch ? treelkl(*Ctree, 0) : optlkl(*Ctree);
    return Ctree->lklhd;
}

double usertree_alklhd(int usebranch, int /*parallel*/) {
    clockmode = 0;
    setstartlengths(usebranch);
    Ctree->lklhd = treelkl(*Ctree, 0);
    return Ctree->lklhd;
}

void evaluatetree(FILE* intreefp, FILE* outtreefp, int pmode, int utreenum, int maxutree, int& oldlocroot) {
    readusertree(intreefp, usebranch_optn);
    consensusevaluated = pmode == 0;
    if (pmode == 0) {
        std::printf("Computing maximum likelihood branch lengths (without clock)\n");
        std::fflush(stdout);
        usertree_lklhd(0);  // the consensus tree has no lengths of its own
        allsitelkl(Ctree->condlkl, allsites[0]);
        if (rhetmode != 0) findbestratecombination();
    } else {
        std::printf("Computing maximum likelihood branch lengths (without clock) for tree # %d\n", utreenum + 1);
        std::fflush(stdout);
        usertree_lklhd(usebranch_optn ? 1 : 0);
        if (maxutree >= 2) {
            ulkl[utreenum] = Ctree->lklhd;
            allsitelkl(Ctree->condlkl, allsites[utreenum]);
        } else {
            allsitelkl(Ctree->condlkl, allsites[0]);
        }
        if (utreenum == 0 && rhetmode != 0) findbestratecombination();
    }
    if (compclock) evaluateclock(pmode, utreenum, maxutree, oldlocroot);

    // A likelihood of zero (or a failed computation) gives no result to report or compare.
    if (!std::isfinite(Ctree->lklhd) || (compclock && !std::isfinite(Ctree->lklhdc)))
        unabletoproceed("the log-likelihood of the tree is not a finite number: under this model the data have no "
                        "positive likelihood");
    clockmode = 0;
    std::fprintf(outtreefp, "[ lh=%.6f ]", Ctree->lklhd);
    fputphylogeny(outtreefp, 0);
    if (compclock) {
        clockmode = 1;
        std::fprintf(outtreefp, "[ lh=%.6f ]", Ctree->lklhdc);
        fputrooted(outtreefp, locroot, hroot);
    }
    checkedflush(outtreefp);
    recordevaluatedtree(pmode == 0 ? evaluatedkind::consensus : evaluatedkind::user, pmode == 0 ? 0 : utreenum + 1);
}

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
