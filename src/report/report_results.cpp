#include "report/report_results.h"

#include "data/alignment.h"
#include "data/patterns.h"
#include "likelihood/engine_start.h"
#include "likelihood/site_likelihood.h"
#include "likelihood/tree.h"
#include "model/options.h"
#include "quartets/likelihood_mapping.h"
#include "report/usertree_sections.h"
#include "quartets/options.h"
#include "report/options.h"
#include "usertrees/options.h"
#include "usertrees/clock.h"
#include "usertrees/evaluation.h"
#include "usertrees/tree_print.h"

namespace zandel {

namespace {

// Percentage of count in total; an empty total gives 0 rather than a division by zero.
double percent(unsigned long long count, unsigned long long total) {
    return total == 0 ? 0.0 : 100.0 * static_cast<double>(count) / static_cast<double>(total);
}

unsigned long long quartets() { return static_cast<unsigned long long>(Numquartets); }

void fprintfcluster(FILE* fp, char letter, int size, const ivector& members) {
    std::fprintf(fp, "\nCluster %c: %d sequences\n\n", letter, size);
    for (int i = 0; i < size; i++) {
        std::fprintf(fp, " ");
        fputid(fp, members[i]);
        std::fprintf(fp, "\n");
    }
}

// The labels above and below the triangles name the groupings of the clusters at the corners.
void fprintftoplabel(FILE* fp) {
    if (numclust == 4) std::fprintf(fp, "                    (a,b)-(c,d)\n");
    if (numclust == 3) std::fprintf(fp, "                    (a,b)-(c,c)\n");
    if (numclust == 2) std::fprintf(fp, "                    (a,a)-(b,b)\n");
}

void fprintfbottomlabel(FILE* fp) {
    if (numclust == 4) std::fprintf(fp, "     (a,d)-(b,c)                  (a,c)-(b,d)\n");
    if (numclust == 3) std::fprintf(fp, "     (a,c)-(b,c)                  (a,c)-(b,c)\n");
    if (numclust == 2) std::fprintf(fp, "     (a,b)-(a,b)                  (a,b)-(a,b)\n");
    std::fprintf(fp, "\n");
}

// The two triangles of the statistics, one text line each.
const char* const threeareas[] = {
    "                        /\\",
    "                       /  \\",
    "                      /    \\",
    "                     /   1  \\",
    "                    / \\    / \\",
    "                   /   \\  /   \\",
    "                  /     \\/     \\",
    "                 /  3    :   2  \\",
    "                /        :       \\",
    "               /__________________\\",
};
const char* const sevenareas[] = {
    "                        /\\",
    "                       /  \\",
    "                      /  1 \\",
    "                     / \\  / \\",
    "                    /   /\\   \\",
    "                   / 6 /  \\ 4 \\",
    "                  /   /  7 \\   \\",
    "                 / \\ /______\\ / \\",
    "                / 3  :   5  :  2 \\",
    "               /__________________\\",
};

template <std::size_t N>
void fprintflines(FILE* fp, const char* const (&lines)[N]) {
    for (const char* line : lines) std::fprintf(fp, "%s\n", line);
}

void fprintfregion(FILE* fp, int region, uli count, const char* first, uli a, const char* second, uli b) {
    std::fprintf(fp, "Number of quartets in region %d: %lu (= %.1f%%)    %s %lu   %s %lu\n", region,
                 static_cast<unsigned long>(count), percent(count, quartets()), first, static_cast<unsigned long>(a),
                 second, static_cast<unsigned long>(b));
}

}  // namespace

void fprintfratecombination(FILE* ofp) {
    if (rhetmode == 0) return;
    std::fprintf(ofp, "\nCombination of categories that contributes the most to the likelihood\n");
    std::fprintf(ofp, "(computation done without clock assumption assuming ");
    if (zandelmode == treesearch::puzzling) std::fprintf(ofp, "quartet-puzzling tree");
    else std::fprintf(ofp, utree_optn ? "1st user tree" : "NJ tree");
    std::fprintf(ofp, "):\n\n");
    if (!bestratefound) {
        std::printf("ERROR: no rate combination computed before output!!!\n");
        // Only a full tree holds the likelihoods of every pattern.
        if (Ctree && Ctree->condlkl.cols() == static_cast<std::size_t>(Numptrn) && mlmode != treekind::quartet)
            findbestratecombination();
    }
    printbestratecombination(ofp);
}

void fprintfquartetstatistics(FILE*) {}

void fprintfpuzzlingsearch(FILE*) {}

void fprintfconsensus(FILE*) {}

void fprintftreesearch(FILE* ofp) {
    std::fprintf(ofp, "\n\nTREE SEARCH\n\n");
    if (zandelmode == treesearch::puzzling) fprintfpuzzlingsearch(ofp);
    if (zandelmode == treesearch::usertrees || zandelmode == treesearch::consensus)
        std::fprintf(ofp, "%d tree topologies were specified by the user.\n", numutrees);
    if (zandelmode == treesearch::distances)
        std::fprintf(ofp, "No tree search performed (maximum likelihood distances only).\n");
}

void fprintfconsensuslengths(FILE* ofp) {
    std::fprintf(ofp, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS ON CONSENSUS TREE (NO CLOCK)\n\n");
    std::fprintf(ofp, "Branch lengths are computed using the selected model of\n");
    std::fprintf(ofp, "substitution and rate heterogeneity.\n\n\n");
    prtopology(ofp, 0);
    std::fprintf(ofp, "\n");
    resulttree(ofp, 0, 0);
    std::fprintf(ofp, "\n\nConsensus tree with maximum likelihood branch lengths\n(in CLUSTAL W notation):\n\n");
    fputphylogeny(ofp, 0);
    if (!compclock) return;

    std::fprintf(ofp, "\n\nMAXIMUM LIKELIHOOD BRANCH LENGTHS OF CONSENSUS TREE (WITH CLOCK)\n\n");
    std::fprintf(ofp, "Branch lengths are computed using the selected model of\n");
    std::fprintf(ofp, "substitution and rate heterogeneity.\n");
    fprintfclocklengths(ofp, 1);
    fprintfclocktest(ofp, 0);
}

void fprintfmappingstatistics(FILE* ofp) {
    std::fprintf(ofp, "\n\nLIKELIHOOD MAPPING ANALYSIS\n\n");
    std::fprintf(ofp, "Number of quartets: %llu", quartets());
    std::fprintf(ofp, lmqts != 0 ? " (random choice)\n" : " (all possible)\n");
    std::fprintf(ofp, "\nQuartet trees are based on approximate maximum likelihood values\n");
    std::fprintf(ofp, "using the selected model of substitution and rate heterogeneity.\n\n\n");
    if (numclust == 1) {
        std::fprintf(ofp, "Sequences are not grouped in clusters.\n");
    } else {
        std::fprintf(ofp, "Sequences are grouped in %d clusters.\n", numclust);
        fprintfcluster(ofp, 'a', clustA, clusterA);
        fprintfcluster(ofp, 'b', clustB, clusterB);
        if (numclust >= 3) fprintfcluster(ofp, 'c', clustC, clusterC);
        if (numclust == 4) fprintfcluster(ofp, 'd', clustD, clusterD);
        std::fprintf(ofp, "\nQuartets of sequences used in the likelihood mapping analysis are generated\n");
        if (numclust == 2) std::fprintf(ofp, "by drawing two sequences from cluster a and two from cluster b.");
        if (numclust == 3) std::fprintf(ofp, "by drawing one sequence from clusters a and b and two from cluster c.");
        if (numclust == 4) std::fprintf(ofp, "by drawing one sequence from each of the clusters a, b, c, and d.");
    }

    std::fprintf(ofp, "\n\nLIKELIHOOD MAPPING STATISTICS\n\n");
    std::fprintf(ofp, "Occupancies of the three areas 1, 2, 3:\n\n");
    fprintftoplabel(ofp);
    fprintflines(ofp, threeareas);
    fprintfbottomlabel(ofp);
    std::fprintf(ofp, "Number of quartets in region 1: %lu (= %.1f%%)\n", static_cast<unsigned long>(ar1),
                 percent(ar1, quartets()));
    std::fprintf(ofp, "Number of quartets in region 2: %lu (= %.1f%%)\n", static_cast<unsigned long>(ar2),
                 percent(ar2, quartets()));
    std::fprintf(ofp, "Number of quartets in region 3: %lu (= %.1f%%)\n\n", static_cast<unsigned long>(ar3),
                 percent(ar3, quartets()));

    std::fprintf(ofp, "Occupancies of the seven areas 1, 2, 3, 4, 5, 6, 7:\n\n");
    fprintftoplabel(ofp);
    fprintflines(ofp, sevenareas);
    fprintfbottomlabel(ofp);
    fprintfregion(ofp, 1, reg1, "left:  ", reg1l, "right:", reg1r);
    fprintfregion(ofp, 2, reg2, "bottom:", reg2d, "top:  ", reg2u);
    fprintfregion(ofp, 3, reg3, "bottom:", reg3d, "top:  ", reg3u);
    fprintfregion(ofp, 4, reg4, "bottom:", reg4d, "top:  ", reg4u);
    fprintfregion(ofp, 5, reg5, "left:  ", reg5l, "right:", reg5r);
    fprintfregion(ofp, 6, reg6, "bottom:", reg6d, "top:  ", reg6u);
    std::fprintf(ofp, "Number of quartets in region 7: %lu (= %.1f%%)\n", static_cast<unsigned long>(reg7),
                 percent(reg7, quartets()));
}

void writereportresults(FILE* ofp) {
    const bool treeanalysis = typ_optn == analysistype::tree;
    if (treeanalysis && zandelmode != treesearch::distances && dotreelh_optn) fprintfratecombination(ofp);
    if (treeanalysis && zandelmode == treesearch::puzzling) fprintfquartetstatistics(ofp);
    if (treeanalysis) fprintftreesearch(ofp);
    const bool consensustree = zandelmode == treesearch::puzzling || zandelmode == treesearch::consensus;
    if (treeanalysis && consensustree) fprintfconsensus(ofp);
    // Only once a consensus tree has been evaluated: until quartet puzzling builds its consensus,
    // the tree under work is at most the tree the parameters were estimated on.
    if (treeanalysis && consensustree && dotreelh_optn && Ctree && consensusevaluated)
        fprintfconsensuslengths(ofp);
    if (typ_optn == analysistype::mapping) fprintfmappingstatistics(ofp);
}

}  // namespace zandel
