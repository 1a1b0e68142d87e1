/*
 * Writes the second stage of the text report: the rate combination, the quartet statistics, the
 * tree search, the consensus tree with its bipartitions and branch lengths, or the likelihood
 * mapping statistics. writereportresults picks the sections from the analysis type and the tree
 * search mode and calls them in report order. The sections print global results of earlier stages,
 * so those must be complete before they are called; the rate combination is the one result that
 * may still be computed here. Split listings go by position in splitfreqs, which is divided into
 * consecutive ranges by consfifty and conscongruent.
 */
#include "util/errors.h"
#include "report/report_results.h"

#include "data/alignment.h"
#include "data/patterns.h"
#include "likelihood/engine_start.h"
#include "likelihood/site_likelihood.h"
#include "likelihood/tree.h"
#include "model/options.h"
#include "puzzling/consensus.h"
#include "puzzling/consensus_output.h"
#include "quartets/evaluation.h"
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

// Widens Numquartets to the type that percent takes and that %llu expects, and gives products such
// as 4 * quartets() more room.
unsigned long long quartets() { return static_cast<unsigned long long>(Numquartets); }

// members holds sequence indices, of which the first size are printed, one identifier per line.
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
    // One label at most is printed, and none for a single cluster. With three clusters c supplies
    // two sequences and so appears twice; with two clusters both a and b do.
    if (numclust == 4) std::fprintf(fp, "                    (a,b)-(c,d)\n");
    if (numclust == 3) std::fprintf(fp, "                    (a,b)-(c,c)\n");
    if (numclust == 2) std::fprintf(fp, "                    (a,a)-(b,b)\n");
}

void fprintfbottomlabel(FILE* fp) {
    if (numclust == 4) std::fprintf(fp, "     (a,d)-(b,c)                  (a,c)-(b,d)\n");
    if (numclust == 3) std::fprintf(fp, "     (a,c)-(b,c)                  (a,c)-(b,c)\n");
    if (numclust == 2) std::fprintf(fp, "     (a,b)-(a,b)                  (a,b)-(a,b)\n");
    // Printed for any number of clusters, so the triangle stays separated from the counts when
    // there is no label.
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
// Regions 1 to 3 are the corners, 4 to 6 lie along the edges and 7 is the centre. Every backslash
// of the drawing is doubled in the source, so the lines look shifted here but line up in the
// report.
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

// The array is taken by reference so that N is deduced from it; the drawings need no end marker
// and may differ in length.
template <std::size_t N>
void fprintflines(FILE* fp, const char* const (&lines)[N]) {
    for (const char* line : lines) std::fprintf(fp, "%s\n", line);
}

// The percentage is the region's share of all quartets, while the two halves are printed as plain
// counts. The callers pad the labels to equal width to keep the columns aligned.
void fprintfregion(FILE* fp, int region, uli count, const char* first, uli a, const char* second, uli b) {
    std::fprintf(fp, "Number of quartets in region %d: %lu (= %.1f%%)    %s %lu   %s %lu\n", region,
                 static_cast<unsigned long>(count), percent(count, quartets()), first, static_cast<unsigned long>(a),
                 second, static_cast<unsigned long>(b));
}

}  // namespace

// Writes nothing under uniform rates, where there are no categories to combine.
void fprintfratecombination(FILE* ofp) {
    if (rhetmode == 0) return;
    std::fprintf(ofp, "\nCombination of categories that contributes the most to the likelihood\n");
    std::fprintf(ofp, "(computation done without clock assumption assuming ");
    // The categories come from the first tree evaluated: in user-tree mode the first user tree,
    // whichever tree the parameters were estimated on.
    if (zandelmode == treesearch::puzzling) std::fprintf(ofp, "quartet-puzzling tree");
    else std::fprintf(ofp, utree_optn || zandelmode == treesearch::usertrees ? "1st user tree" : "NJ tree");
    std::fprintf(ofp, "):\n\n");
    // The message goes to messagestream() and not into the report. The combination is then
    // computed here if the tree allows it, and printbestratecombination runs in either case. Ctree
    // is tested first because the next condition dereferences it.
    if (!bestratefound) {
        std::fprintf(messagestream(), "ERROR: no rate combination computed before output!!!\n");
        // Only a full tree holds the likelihoods of every pattern.
        if (Ctree && Ctree->condlkl.cols() == static_cast<std::size_t>(Numptrn) && mlmode != treekind::quartet)
            findbestratecombination();
    }
    printbestratecombination(ofp);
}

void fprintfquartetstatistics(FILE* ofp) {
    const char* const rule = " --------------------------------------------------------------------------\n";
    std::fprintf(ofp, "\n\nQUARTET STATISTICS (SEQUENCES IN INPUT ORDER)\n\n");
    std::fprintf(ofp, "\n");
    std::fprintf(ofp, " name       | resolved        | partly resolved | unresolved      | sum\n");
    std::fprintf(ofp, "%s", rule);
    for (int j = 0; j < Maxspc; j++) {
        const std::size_t t = static_cast<std::size_t>(j);
        // The row index of qinfomatr acts as a mask of the three topologies. One bit set (1, 2, 4)
        // means one supported topology, two bits (3 = 1 + 2, 5 = 1 + 4, 6 = 2 + 4) a partly
        // resolved quartet, and 7 an unresolved one. Row 8 holds the total for the sequence and is
        // the base of its percentages.
        const uli resolved = qinfomatr[1][t] + qinfomatr[2][t] + qinfomatr[4][t];
        const uli partly = qinfomatr[3][t] + qinfomatr[5][t] + qinfomatr[6][t];
        const uli unresolved = qinfomatr[7][t];
        const uli sum = qinfomatr[8][t];
        std::fprintf(ofp, " %-10s  %7ld [%6.2f%%] %7ld [%6.2f%%] %7ld [%6.2f%%] %7ld\n", Namestr[t],
                     static_cast<long>(resolved), percent(resolved, sum), static_cast<long>(partly),
                     percent(partly, sum), static_cast<long>(unresolved), percent(unresolved, sum),
                     static_cast<long>(sum));
    }
    std::fprintf(ofp, "%s", rule);
    // The total includes quartets without a result, which have no column of their own. With 90, 5,
    // 3 and 2 missing the row shows 90%, 5% and 3% of 100, so the percentages need not add up to
    // 100. The first operand is cast so that the whole sum is done in the wide type.
    const unsigned long long all = static_cast<unsigned long long>(fullresqs) + partresqs + unresqs + missingqs;
    std::fprintf(ofp, "  #quartets :");
    for (std::uint64_t count : {fullresqs, partresqs, unresqs})
        std::fprintf(ofp, "%7ld [%6.2f%%] ", static_cast<long>(count), percent(count, all));
    std::fprintf(ofp, "%7ld\n\n", static_cast<long>(all));

    std::fprintf(ofp, "The table shows the occurrences of fully resolved, partially, and\n");
    std::fprintf(ofp, "completely unresolved quartets for each sequence and their percentage\n");
    std::fprintf(ofp, "relative to the number of times the sequence occurs in the list of \n");
    // Each quartet contains four sequences, so with all quartets evaluated a sequence occurs in 4
    // * quartets / Maxspc of them: 6 sequences have 15 quartets, and each occurs in 10.
    // Multiplying before the integer division matters, as 15 / 6 * 4 would give 8.
    std::fprintf(ofp, "quartets (i.e. %ld quartets out of %ld in total).\n",
                 static_cast<long>(4 * quartets() / static_cast<unsigned long long>(Maxspc)),
                 static_cast<long>(quartets()));
    std::fprintf(ofp, "In fully resolved quartet one single topology is supported, while for\n");
    std::fprintf(ofp, "partially resolved quartets two and for completely unresolved quartets\n");
    std::fprintf(ofp, "none of the topologies (AB||CD, AC||BD, AD||BC) are favoured.\n");
    std::fprintf(ofp, "Note: Because 4 sequences are involved in one quartet numbers add up\n");
    std::fprintf(ofp, "to a four-fold of the existing quartets.\n");
    std::fprintf(ofp, "\n");
    std::fprintf(ofp, "Hint: The overall numbers in the last row give information about the\n");
    std::fprintf(ofp, "phylogenetic content of the dataset. The higher the percentage of partially\n");
    std::fprintf(ofp, "and unresolved quartets, the lower the content of phylogenetic information.\n");
    std::fprintf(ofp, "This can be visualized in more detail by likelihood mapping analysis.\n");
    std::fprintf(ofp, "\n");
}

// The percentages here are relative to Numquartets, whereas the last row of the quartet table uses
// the sum of the four counters.
void fprintfpuzzlingsearch(FILE* ofp) {
    std::fprintf(ofp, "Quartet puzzling is used to choose from the possible tree topologies\n");
    std::fprintf(ofp, "and to simultaneously infer support values for internal branches.\n\n");
    std::fprintf(ofp, "Number of puzzling steps: %lu\n", static_cast<unsigned long>(Numtrial));
    std::fprintf(ofp, "Analysed quartets: %lu\n", static_cast<unsigned long>(quartets()));
    std::fprintf(ofp, "Fully resolved quartets:  %lu (= %.1f%%)\n", static_cast<unsigned long>(fullresqs),
                 percent(fullresqs, quartets()));
    std::fprintf(ofp, "Partly resolved quartets: %lu (= %.1f%%)\n", static_cast<unsigned long>(partresqs),
                 percent(partresqs, quartets()));
    std::fprintf(ofp, "Unresolved quartets:      %lu (= %.1f%%)\n", static_cast<unsigned long>(unresqs),
                 percent(unresqs, quartets()));
    std::fprintf(ofp, "\nQuartet trees are based on %s maximum likelihood values\n",
                 approxqp_optn ? "approximate" : "exact");
    std::fprintf(ofp, "using the selected model of substitution and rate heterogeneity.\n");
}

namespace {

// Quartet support exists only where quartets were evaluated, and only for the splits of the
// consensus tree: a consensus of user trees has no quartets, and a congruent split outside the
// tree has no record.
bool hasquartetsupport(uli split) {
    // split is a position in splitfreqs, and qsupportarr is indexed by the same position; the size
    // test keeps splits beyond its end from being read.
    return qsupport_optn && zandelmode == treesearch::puzzling && split < qsupportarr.size();
}

// splitfreqs stores pairs: split 3 has its count at entry 6 and the number of its pattern at entry
// 7.
uli splitcount(uli split) { return splitfreqs[2 * split]; }

// Leaves the line open, so the caller can append the quartet support or end it.
void fprintfsplitpattern(FILE* ofp, uli split) {
    std::fprintf(ofp, " ");
    fprintfsplit(ofp, splitfreqs[2 * split + 1], Maxspc);
    std::fprintf(ofp, "  :  %lu", static_cast<unsigned long>(splitcount(split)));
}

// One split of the listing with its count and, where it was computed, its quartet support.
void fprintfsplitline(FILE* ofp, uli split) {
    fprintfsplitpattern(ofp, split);
    if (hasquartetsupport(split)) {
        // All shares are percentages of q.qsum: fully and partly resolved quartets for the split
        // (f+, p+), those against it (f-, p-) and unresolved ones (ur). Missing quartets (md) are
        // added only when there are some, so the number of fields varies. The line ends with qsum
        // itself, and with a qsum of 0 the shares print as 0.
        const qsupport& q = qsupportarr[split];
        std::fprintf(ofp, "   f+=%.0f|", percent(q.fullres_pro, q.qsum));
        std::fprintf(ofp, "p+=%.0f|", percent(q.partres_pro, q.qsum));
        std::fprintf(ofp, "f-=%.0f|", percent(q.fullres_con, q.qsum));
        std::fprintf(ofp, "p-=%.0f|", percent(q.partres_con, q.qsum));
        std::fprintf(ofp, "ur=%.0f", percent(q.unres, q.qsum));
        if (q.missing != 0) std::fprintf(ofp, "|md=%.0f", percent(q.missing, q.qsum));
        std::fprintf(ofp, "/%ld\n", static_cast<long>(q.qsum));
    } else {
        std::fprintf(ofp, "\n");
    }
}

// Ends with a blank line, so a listing or its "None" line can follow directly.
const char* const splitlegend = "(bipartition with sequences in input order : number of times seen)\n\n";

// The congruent splits of 50% or less and the incongruent ones that follow them.
void fprintfminoritysplits(FILE* ofp) {
    // Positions from consfifty up to conscongruent are the congruent splits of 50% or less, and
    // those from conscongruent to numbiparts the incongruent ones. With 5, 7 and 30,
    // fprintfbipartitions has already listed 0 to 4, and this function lists 5 and 6 and then
    // starts the second part at 7.
    const uli fifty = static_cast<uli>(consfifty);
    const uli congruent = static_cast<uli>(conscongruent);
    // The option changes the heading only; the same range of splits is listed either way. The
    // headings are format strings, hence the doubled percent sign.
    if (conssub50_optn)
        std::fprintf(ofp, "\nCongruent bipartitions occurred in 50%% or less, included in \nthe consensus tree:\n");
    else
        std::fprintf(ofp, "\nCongruent bipartitions occurred in 50%% or less, not included in \nthe consensus tree:\n");
    std::fprintf(ofp, "%s", splitlegend);
    // When the first range covers all splits there are no incongruent ones either, so the function
    // leaves before the second heading.
    if (fifty == numbiparts) {
        std::fprintf(ofp, " None (all bipartitions are included)\n");
        return;
    }
    if (fifty >= congruent) std::fprintf(ofp, " None (No congruent split not included)\n");
    else
        for (uli i = fifty; i < congruent && i < numbiparts; i++) fprintfsplitline(ofp, i);

    std::fprintf(ofp, "\nIncongruent bipartitions not included in the consensus tree:\n");
    std::fprintf(ofp, "%s", splitlegend);
    // At most 20 incongruent splits are listed, without quartet support since they are not in the
    // tree. In the example with conscongruent = 7 and 30 splits, positions 7 to 26 are shown.
    const uli shown = 20;
    uli listed = 0;
    for (uli i = congruent; i < numbiparts && listed < shown; i++, listed++) {
        fprintfsplitpattern(ofp, i);
        std::fprintf(ofp, "\n");
    }
    // The second condition leaves the note out when exactly 20 splits existed, and it keeps the
    // unsigned subtraction from wrapping. For 30 splits and conscongruent = 7 the note reports 30
    // - 7 - 20 = 3.
    if (listed == shown && numbiparts > congruent + shown)
        std::fprintf(ofp, "\n(%lu other less frequent bipartitions not shown)\n",
                     static_cast<unsigned long>(numbiparts - congruent - shown));
}

}  // namespace

void fprintfconsensus(FILE* ofp) {
    const bool puzzling = zandelmode == treesearch::puzzling;
    // A fully resolved unrooted tree has three internal branches fewer than sequences, so 8
    // sequences need 5 included splits.
    const bool resolved = Maxspc == consincluded + 3;
    if (puzzling) {
        std::fprintf(ofp, "\n\nQUARTET PUZZLING TREE\n\n");
        std::fprintf(ofp, "Support for the internal branches of the unrooted quartet puzzling\n");
        std::fprintf(ofp, "tree topology is shown in percent.\n");
        std::fprintf(ofp, resolved ? "\nThis quartet puzzling tree is completely resolved.\n"
                                   : "\nThis quartet puzzling tree is not completely resolved!\n");
    } else {
        std::fprintf(ofp, "\n\nCONSENSUS TREE\n\n");
        std::fprintf(ofp, "Support for the internal branches of the unrooted consensus tree\n");
        std::fprintf(ofp, "topology is shown in percent.\n");
        std::fprintf(ofp, resolved ? "\nThis consensus tree is completely resolved.\n"
                                   : "\nThis consensus tree is not completely resolved!\n");
    }
    std::fprintf(ofp, "\n\n");
    plotconsensustree(ofp);
    std::fprintf(ofp, puzzling ? "\n\nQuartet puzzling tree (in CLUSTAL W notation):\n\n"
                               : "\n\nConsensus tree (in CLUSTAL W notation):\n\n");
    writeconsensustree(ofp, 0, qsupportarr);
    // The tree is written a second time only if quartet support was requested in a puzzling run,
    // matching the mode conditions of hasquartetsupport; a consensus of user trees has no quartets
    // to draw support from.
    if (qsupport_optn && puzzling) writeconsensustree(ofp, 1, qsupportarr);

    fprintfbipartitions(ofp);
}

// Prints the splits before position consfifty and leaves the remaining ranges to
// fprintfminoritysplits. The wording follows the source of the trees, puzzling steps or user
// trees.
void fprintfbipartitions(FILE* ofp) {
    const bool puzzling = zandelmode == treesearch::puzzling;
    std::fprintf(ofp, "\n\nBIPARTITIONS\n\n");
    std::fprintf(ofp, "The following bipartitions occured at least once");
    if (puzzling) {
        std::fprintf(ofp, " in all intermediate\ntrees that have been generated ");
        std::fprintf(ofp, "in the %lu puzzling steps.\n", static_cast<unsigned long>(Numtrial));
        std::fprintf(ofp, "Bipartitions included in the quartet puzzling tree:\n");
    } else {
        std::fprintf(ofp, " in the specified set\n of %d usertrees tree topologies.\n", numutrees);
        std::fprintf(ofp, "Bipartitions included in the consensus tree:\n");
    }
    std::fprintf(ofp, "%s", splitlegend);
    for (uli i = 0; i < static_cast<uli>(consfifty); i++) fprintfsplitline(ofp, i);
    // The test is on the number of splits in the tree, which is not the same counter as the
    // consfifty that ends the loop above.
    if (consincluded == 0) std::fprintf(ofp, " None (no bipartition included)\n");
    fprintfminoritysplits(ofp);
}

// The modes exclude each other, so one of the texts follows the heading. User tree evaluation and
// the consensus of user trees share theirs.
void fprintftreesearch(FILE* ofp) {
    std::fprintf(ofp, "\n\nTREE SEARCH\n\n");
    if (zandelmode == treesearch::puzzling) fprintfpuzzlingsearch(ofp);
    if (zandelmode == treesearch::usertrees || zandelmode == treesearch::consensus)
        std::fprintf(ofp, "%d tree topologies were specified by the user.\n", numutrees);
    if (zandelmode == treesearch::distances)
        std::fprintf(ofp, "No tree search performed (maximum likelihood distances only).\n");
}

// Writes the tree without clock as a drawing, a branch table and in parenthesis notation, and goes
// on to the clock lengths and the clock test only if compclock is set. It needs an evaluated
// consensus tree, which writereportresults checks before the call.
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
    // A nonzero lmqts means a random sample was drawn; 0 means all possible quartets were used.
    std::fprintf(ofp, lmqts != 0 ? " (random choice)\n" : " (all possible)\n");
    std::fprintf(ofp, "\nQuartet trees are based on approximate maximum likelihood values\n");
    std::fprintf(ofp, "using the selected model of substitution and rate heterogeneity.\n\n\n");
    if (numclust == 1) {
        std::fprintf(ofp, "Sequences are not grouped in clusters.\n");
    } else {
        std::fprintf(ofp, "Sequences are grouped in %d clusters.\n", numclust);
        fprintfcluster(ofp, 'a', clustA, clusterA);
        fprintfcluster(ofp, 'b', clustB, clusterB);
        // Clusters a and b exist in any grouped analysis, c from three clusters on and d only with
        // four. The sentences below match the corner labels: with three clusters one sequence
        // comes from a, one from b and two from c.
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
    // Both partitions of the triangle, into three and into seven areas, are counted over the same
    // quartets, so each percentage is relative to Numquartets.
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
    // Regions 1 and 5 are divided left and right, the other outer ones bottom and top. Region 7
    // has no halves and is therefore printed without fprintfregion.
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
    // zandelmode keeps a value in a mapping run too, and its default 0 means puzzling, so this
    // flag can be true there. That is why each use below also tests treeanalysis.
    const bool consensustree = zandelmode == treesearch::puzzling || zandelmode == treesearch::consensus;
    if (treeanalysis && consensustree) fprintfconsensus(ofp);
    // Only once a consensus tree has been evaluated: until quartet puzzling builds its consensus,
    // the tree under work is at most the tree the parameters were estimated on.
    if (treeanalysis && consensustree && dotreelh_optn && Ctree && consensusevaluated)
        fprintfconsensuslengths(ofp);
    // Mapping shares none of the tree sections above, so for that analysis this is the whole
    // second stage.
    if (typ_optn == analysistype::mapping) fprintfmappingstatistics(ofp);
}

}  // namespace zandel
