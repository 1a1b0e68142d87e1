/*
 * Reads the trees of a user tree file, enters the splits of each into the consensus data and
 * writes the resulting tree. A first pass only counts the trees and a second reads them;
 * makeconsensus has to wait until the last one is entered.
 */
#include "puzzling/usertree_consensus.h"

#include <algorithm>

#include "data/alignment.h"
#include "likelihood/tree.h"
#include "puzzling/consensus.h"
#include "puzzling/consensus_output.h"
#include "run/cmdline.h"
#include "run/settings.h"
#include "usertrees/evaluation.h"
#include "usertrees/newick.h"
#include "util/errors.h"
#include "util/output_files.h"

namespace zandel {

void usertreeconsensus(FILE* utfp, FILE* /*outfp*/, int& oldlocroot) {
    std::printf("Performing consensus construction\n");
    std::fflush(stdout);

    int count = 0;
    // Each semicolon counts as one tree, and this number fixes how many trees the loop below reads
    // after the rewind.
    for (int c = std::getc(utfp); c != EOF; c = std::getc(utfp))
        if (c == ';') count++;
    std::rewind(utfp);
    if (count <= 0) {
        std::printf("Unable to proceed (no tree in input tree file)\n\n\n");
        endprogram(1);
    }
    numutrees = count;

    initconsensus();
    for (int i = 0; i < numutrees; i++) {
        readusertree(utfp, usebranch_optn);
        // The matrix is reused for every tree, so marks of the previous one are wiped before
        // tree2bipart fills it.
        for (std::size_t r = 0; r < biparts.rows(); r++) std::fill(biparts[r], biparts[r] + biparts.cols(), '*');
        int numsp = 0;
        tree2bipart(biparts, numsp);
        makenewsplitentries(biparts, numsp);
    }
    makeconsensus(static_cast<uli>(numutrees), 0, conssub50_optn, outgroup);

    FILE* treefp = nullptr;
    openfiletowrite(&treefp, outtreename, "output tree(s)");
    FILE* tempfp = std::tmpfile();
    if (tempfp == nullptr) unabletoproceed("cannot create a temporary file for the consensus tree");
    rememberoutputname(tempfp, "temporary consensus tree");
    writeconsensustree(tempfp, 0, qsupportarr);
    checkedflush(tempfp);
    if (dotreelh_optn) {
        // The evaluation takes the consensus from the temporary file, whose position is at the end
        // after writing.
        std::rewind(tempfp);
        evaluatetree(tempfp, treefp, 0, 0, 1, oldlocroot);
    } else {
        writeconsensustree(treefp, 0, qsupportarr);
    }
    closefile(utfp);
    closefile(treefp);
    checkedclose(tempfp);
}

}  // namespace zandel
