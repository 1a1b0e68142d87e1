#include "run/puzzling_run.h"

#include <algorithm>
#include <cerrno>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <string>

#include "data/alignment.h"
#include "puzzling/consensus.h"
#include "puzzling/consensus_output.h"
#include "puzzling/driver.h"
#include "quartets/evaluation.h"
#include "quartets/numbering.h"
#include "run/cmdline.h"
#include "run/driver_state.h"
#include "run/quartet_files_run.h"
#include "run/settings.h"
#include "usertrees/evaluation.h"
#include "usertrees/newick.h"
#include "usertrees/options.h"
#include "util/errors.h"
#include "util/output_files.h"
#include "util/progress.h"
#include "util/timing.h"

namespace zandel {

namespace {

void evaluatequartets() {
    std::printf("Computing quartet maximum likelihood trees\n");
    std::fflush(stdout);
    computeallquartets();
}

// A stream that reads the consensus tree from memory, at its start. A temporary file in a full
// temporary folder would stop the run or leave the tree reader a tree cut short. One such stream
// at a time: the next one replaces its text.
FILE* consensusinmemory() {
    static std::string text;
    text = consensustreetext();
    FILE* fp = fmemopen(text.data(), text.size(), "r");
    if (fp == nullptr) unabletoproceed(std::string("cannot read the consensus tree from memory: ") + std::strerror(errno));
    return fp;
}

void writeconsensustreefile() {
    FILE* fp = nullptr;
    openfiletowrite(&fp, outtreename, "output tree(s)");
    writeconsensustree(fp, 0, qsupportarr);
    closefile(fp);
}

}  // namespace

std::string consensustreetext() {
    char* buffer = nullptr;
    std::size_t size = 0;
    FILE* fp = open_memstream(&buffer, &size);
    if (fp == nullptr) unabletoproceed(std::string("no memory for the consensus tree: ") + std::strerror(errno));
    writeconsensustree(fp, 0, qsupportarr);
    std::fclose(fp);
    std::string text(buffer, size);
    std::free(buffer);
    return text;
}

void recon_tree() {
    const std::size_t n = static_cast<std::size_t>(Maxspc);
    qinfomatr = new_ulimatrix(9, n);
    badtaxon = new_ulivector(n);
    // Beyond the default limit the table may not fit: say what it needs before making it.
    if (Maxspc > defaultqplimit) checkquartetmemory(Maxspc);
    quartetinfo = callocquartets(Maxspc);
    initconsensus();

    MLstepStarttime = readwalltime();
    if (!readquart_optn || savequart_optn) {
        openquartetlists();
        evaluatequartets();
        closequartetlists();
    }
    MLstepStoptime = readwalltime();
    if (savequart_optn) writeallquarts(Maxspc, outallquartname, quartetinfo);
    // A table from a quartet file comes with its taxon subsets and recounted statistics.
    if (readquart_optn) readquartetsfromfile();

    std::printf("Computing quartet puzzling trees\n");
    std::fflush(stdout);
    PStepStarttime = readwalltime();
    FILE* pstepfp = nullptr;
    if (listqptrees_optn == 2 || listqptrees_optn == 3)
        openfiletowrite(&pstepfp, outpstepname, "puzzling step trees (chonological)");
    addtimes(jobkind::general, tarr);

    allpstep(Numtrial, Maxspc, fixedorder_optn, pstepfp);
    progressend();  // the steps count the last one as begun, not as done
    PStepStoptime = readwalltime();
    if (pstepfp != nullptr) closefile(pstepfp);

    free_array(splitcomptemp);
    free_array(biparts);
    makeconsensus(Numtrial, qsupport_optn, conssub50_optn, outgroup);
    if (dotreelh_optn) tmpfp = consensusinmemory();
    else writeconsensustreefile();
}

void usertreeconsensus(FILE* utfp, FILE* /*outfp*/, int& oldlocroot) {
    std::printf("Performing consensus construction\n");
    std::fflush(stdout);

    const int count = countusertrees(utfp);
    if (count <= 0) {
        std::fprintf(messagestream(), "Unable to proceed (no tree in input tree file)\n\n\n");
        endprogram(1);
    }
    numutrees = count;

    initconsensus();
    for (int i = 0; i < numutrees; i++) {
        readusertree(utfp, usebranch_optn);
        for (std::size_t r = 0; r < biparts.rows(); r++) std::fill(biparts[r], biparts[r] + biparts.cols(), '*');
        int numsp = 0;
        tree2bipart(biparts, numsp);
        makenewsplitentries(biparts, numsp);
    }
    makeconsensus(static_cast<uli>(numutrees), 0, conssub50_optn, outgroup);

    if (dotreelh_optn) {
        FILE* treefp = nullptr;
        openfiletowrite(&treefp, outtreename, "output tree(s)");
        FILE* tempfp = consensusinmemory();
        evaluatetree(tempfp, treefp, 0, 0, 1, oldlocroot);
        closefile(treefp);
        checkedclose(tempfp);
    } else {
        writeconsensustreefile();
    }
    closefile(utfp);
}

}  // namespace zandel
