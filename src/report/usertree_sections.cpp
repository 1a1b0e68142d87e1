/*
 * Writes the result sections of one evaluated user tree and the run times of the report. The
 * fitted values are not computed here: locroot, hroot, Convergc and Numitc are globals that the
 * evaluation must have set before. writecutree prints the lengths without clock first, then leaves
 * the clock part to fprintfclocklengths, whose wording also serves consensus trees.
 */
#include "report/usertree_sections.h"

#include <ctime>

#include "likelihood/tree.h"
#include "report/options.h"
#include "usertrees/options.h"
#include "util/timing.h"
#include "util/output_files.h"
#include "usertrees/clock.h"
#include "usertrees/tree_print.h"

namespace zandel {

void writecutree(FILE* ofp, int utreenum, int /*clockmode*/) {
    if (typ_optn != analysistype::tree || zandelmode != treesearch::usertrees) return;
    std::fprintf(ofp, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS OF USER DEFINED TREE # %d (NO CLOCK)\n\n", utreenum);
    std::fprintf(ofp, "Branch lengths are computed using the selected model of\n");
    std::fprintf(ofp, "substitution and rate heterogeneity.\n\n\n");
    prtopology(ofp, 0);
    std::fprintf(ofp, "\n");
    resulttree(ofp, usebranch_optn, 0);
    std::fprintf(ofp, "\n\nUnrooted user defined tree with maximum likelihood branch lengths\n");
    std::fprintf(ofp, "(in CLUSTAL W notation):\n\n");
    fputphylogeny(ofp, 0);
    checkedflush(ofp);
    // Without compclock the section ends here, so locroot and hroot are not used when no clock
    // tree was asked for.
    if (!compclock) return;

    std::fprintf(ofp, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS OF USER DEFINED TREE # %d (WITH CLOCK)\n\n", utreenum);
    std::fprintf(ofp, "Branch lengths are computed using the selected model of\n");
    std::fprintf(ofp, "substitution and rate heterogeneity.\n");
    fprintfclocklengths(ofp, 0);
    checkedflush(ofp);
    fprintfclocktest(ofp, utreenum);
}

void fprintfclocklengths(FILE* ofp, int consensusform) {
    fprintfrootlocation(ofp, consensusform);
    prtopology(ofp, 1);
    std::fprintf(ofp, "\n");
    if (consensusform) std::fprintf(ofp, "\nTree drawn as unrooted tree for better comparison with non-clock tree!\n");
    // Convergc and Numitc belong to the clock tree; the call for the tree without clock omits
    // them.
    resulttree(ofp, usebranch_optn, 1, Convergc, Numitc);
    std::fprintf(ofp, "\n");
    resultheights(ofp);
    std::fprintf(ofp, "\n\nRooted %s tree with clocklike maximum likelihood branch lengths\n",
                 consensusform ? "consensus" : "user defined");
    std::fprintf(ofp, "(in CLUSTAL W notation):\n\n");
    fputrooted(ofp, locroot, hroot);
}

void timestamp(FILE* ofp) {
    std::fprintf(ofp, "\n\nTIME STAMP\n\n");
    const std::time_t start = Starttime;
    // The text from asctime already ends in a newline, so the format has none.
    std::fprintf(ofp, "Date and time: %s", std::asctime(std::localtime(&start)));
    // Stoptime must be set before this call. A difference of 5400 prints as 5400 seconds, 90.0
    // minutes and 1.5 hours.
    const double seconds = std::difftime(Stoptime, Starttime);
    std::fprintf(ofp, "Runtime (excl. input) : %.0f seconds (= %.1f minutes = %.1f hours)\n", seconds, seconds / 60.0,
                 seconds / 3600.0);
    // fulltime is taken as seconds as it stands, not derived from Starttime and Stoptime here.
    std::fprintf(ofp, "Runtime (incl. input) : %.0f seconds (= %.1f minutes = %.1f hours)\n", fulltime,
                 fulltime / 60.0, fulltime / 3600.0);
}

}  // namespace zandel
