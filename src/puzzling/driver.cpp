/*
 * Computes puzzling steps in parallel blocks, each step filling its own result slot from its own
 * random stream, and then adds the results one by one in step order. The adding stays on the
 * calling thread because it changes the shared split store and tree list, whose running totals go
 * into each list line. Only the current block's results are held in memory.
 */
#include "puzzling/driver.h"

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <ctime>

#include "data/subsets.h"
#include "puzzling/consensus.h"
#include "puzzling/puzzling_step.h"
#include "puzzling/tree_list.h"
#include "quartets/options.h"
#include "usertrees/options.h"
#include "util/parallel.h"
#include "util/random.h"
#include "util/timing.h"

namespace zandel {

void computepstep(uli step, int maxspc, int fixedorder, pstepresult& result) {
    // Has to exist before the first draw, since the random insertion order and the choice among
    // equally good edges in onepstep_recur both draw from this stream.
    substream own(step);
    const std::size_t n = static_cast<std::size_t>(maxspc);
    ensuresize(result.permut, n, "step 1 in new_ivector");
    // A fully resolved tree of n taxa has n-3 internal splits, 5 for 8 taxa. With fewer than 3
    // taxa the unsigned subtraction would wrap.
    ensuresize(result.splits, n - 3, n, "step 2 in new_cmatrix");

    if (fixedorder) fixedchooser(maxspc, maxspc, result.permut.data());
    else if (readsubset_optn) permutetaxa_ss(result.permut.data());  // a taxon only after a subset holding it
    else chooser(maxspc, maxspc, result.permut.data());

    pstree tree;
    onepstep_recur(tree, maxspc, result.permut.data());
    computebiparts(tree, result.splits, outgroup, maxspc);
    ctree ct = initctree();
    copytree(ct, tree);
    // Sorting before printing gives the same topology the same string whatever the insertion
    // order, so addpstep can count repeats as one tree.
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

void computepstepblock(uli first, std::size_t count, int maxspc, int fixedorder, std::vector<pstepresult>& results) {
    // Each k writes only to results[k], so results must already hold count elements and must not
    // be resized meanwhile.
    parallelfor(count, [&](std::size_t k) { computepstep(first + k, maxspc, fixedorder, results[k]); });
}

void allpstep(uli numtrial, int maxspc, int fixedorder, FILE* pstepfp) {
    std::time_t starttime = readwalltime();
    std::time_t lasttime = starttime, nowtime = starttime;
    int mflag = 0;
    // Enough steps per block to keep every thread busy; the block size does not change any result.
    const std::size_t blocksize =
        16 * static_cast<std::size_t>(threadcount()) * static_cast<std::size_t>(std::max(blockprocesses, 1));
    std::vector<pstepresult> results;
    // In 64 bits: a last block may reach past the largest step number.
    for (std::uint64_t first = 1; first <= numtrial; first += blocksize) {
        // The last block is cut to what remains: with 1000 steps and blocks of 64, the block
        // starting at 961 gets 40.
        const std::size_t count = static_cast<std::size_t>(std::min<std::uint64_t>(blocksize, numtrial - first + 1));
        results.resize(count);
        pstepblock(static_cast<uli>(first), count, maxspc, fixedorder, results);
        for (std::size_t k = 0; k < count; k++) {
            const auto step = static_cast<uli>(first + k);
            addpstep(results[k], step, pstepfp);
            checktime(starttime, lasttime, nowtime, step - 1, numtrial, mflag);
            addtimes(jobkind::puzzling, tarr);
        }
    }
    if (mflag) std::printf("\n");
}

}  // namespace zandel
