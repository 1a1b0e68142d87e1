#include "puzzling/driver.h"

#include <cstdio>
#include <ctime>

#include "data/alignment.h"
#include "puzzling/consensus.h"
#include "puzzling/consensus_output.h"
#include "puzzling/puzzling_step.h"
#include "puzzling/random.h"
#include "puzzling/tree_list.h"
#include "quartets/evaluation.h"
#include "quartets/numbering.h"
#include "run/cmdline.h"
#include "run/driver_state.h"
#include "run/settings.h"
#include "run/timing.h"
#include "usertrees/evaluation.h"
#include "util/errors.h"
#include "util/output_files.h"

namespace zandel {

namespace {

void evaluatequartets() {
    std::printf("Computing quartet maximum likelihood trees\n");
    std::fflush(stdout);
    computeallquartets();
}

// The statistics of a table that was not evaluated here, recounted in quartet-number order.
void recountquartets() {
    const std::size_t n = static_cast<std::size_t>(Maxspc);
    qinfomatr = new_ulimatrix(9, n);
    badtaxon = new_ulivector(n);
    badqs = missingqs = partresqs = fullresqs = unresqs = 0;
    for (int d = 3; d < Maxspc; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    countquartet(a, b, c, d, readquartet(a, b, c, d));
                    // [unresolved list] For code 7 the line of (a, b, c, d) is appended here.
                }
}

// The consensus tree goes through an anonymous temporary file to its branch lengths, or
// straight into the tree file.
void writeconsensusresult() {
    if (dotreelh_optn) {
        tmpfp = std::tmpfile();
        if (tmpfp == nullptr) unabletoproceed("cannot create a temporary file for the consensus tree");
        rememberoutputname(tmpfp, "temporary consensus tree");
        writeconsensustree(tmpfp, 0, qsupportarr);
        checkedflush(tmpfp);
    } else {
        FILE* fp = nullptr;
        openfiletowrite(&fp, outtreename, "output tree(s)");
        writeconsensustree(fp, 0, qsupportarr);
        closefile(fp);
    }
}

}  // namespace

void computepstep(int maxspc, int fixedorder, pstepresult& result) {
    const std::size_t n = static_cast<std::size_t>(maxspc);
    if (result.permut.size() != n) result.permut = new_ivector(n);
    if (result.splits.rows() != n - 3 || result.splits.cols() != n) result.splits = new_cmatrix(n - 3, n);

    // [taxon subsets] With a taxon subset matrix the order comes from permutetaxa_ss.
    if (fixedorder) fixedchooser(maxspc, maxspc, result.permut.data());
    else chooser(maxspc, maxspc, result.permut.data());

    pstree tree;
    onepstep_recur(tree, maxspc, result.permut.data());
    computebiparts(tree, result.splits, outgroup, maxspc);
    ctree ct = initctree();
    copytree(ct, tree);
    sortctree(ct);
    result.tree = sprintfctree(ct, psteptreestrlen);
    freectree(ct);
    freetree_recur(tree);
}

void addpstep(pstepresult& result, uli step, FILE* pstepfp) {
    makenewsplitentries(result.splits, static_cast<int>(result.splits.rows()));
    const treelistitemtype* item = addtree2list(result.tree, 1, psteptreelist, psteptreenum, psteptreesum);
    if (pstepfp != nullptr)
        std::fprintf(pstepfp, "%ld.\t1\t%d\t%d\t%d\t%d\n", static_cast<long>(step), item->count, item->id,
                     psteptreenum, psteptreesum);
}

void allpstep(uli numtrial, int maxspc, int fixedorder, FILE* pstepfp) {
    std::time_t starttime = readwalltime();
    std::time_t lasttime = starttime, nowtime = starttime;
    int mflag = 0;
    pstepresult result;
    for (uli s = 1; s <= numtrial; s++) {
        computepstep(maxspc, fixedorder, result);
        addpstep(result, s, pstepfp);
        checktime(starttime, lasttime, nowtime, s - 1, numtrial, mflag);
        addtimes(5, tarr);
    }
    if (mflag) std::printf("\n");
}

void recon_tree() {
    const std::size_t n = static_cast<std::size_t>(Maxspc);
    qinfomatr = new_ulimatrix(9, n);
    badtaxon = new_ulivector(n);
    quartetinfo = callocquartets(Maxspc);
    initconsensus();

    MLstepStarttime = readwalltime();
    if (!readquart_optn || savequart_optn) evaluatequartets();
    MLstepStoptime = readwalltime();
    // [quartet file] With savequart_optn the table is written here (writeallquarts).
    if (readquart_optn) {
        // [quartet file] The table is read here (readallquarts); then the unresolved list is
        // opened with its heading and the taxon subset matrix is read and checked. Until the
        // quartet file reader exists the table is evaluated instead.
        if (savequart_optn == 0) evaluatequartets();
        MLstepStoptime = readwalltime();
        recountquartets();
    }

    std::printf("Computing quartet puzzling trees\n");
    std::fflush(stdout);
    PStepStarttime = readwalltime();
    FILE* pstepfp = nullptr;
    if (listqptrees_optn == 2 || listqptrees_optn == 3)
        openfiletowrite(&pstepfp, outpstepname, "puzzling step trees (chonological)");
    addtimes(1, tarr);

    allpstep(Numtrial, Maxspc, fixedorder_optn, pstepfp);
    PStepStoptime = readwalltime();
    if (pstepfp != nullptr) closefile(pstepfp);

    free_array(splitcomptemp);
    free_array(biparts);
    makeconsensus(Numtrial, qsupport_optn, conssub50_optn, outgroup);
    writeconsensusresult();
}

}  // namespace zandel
