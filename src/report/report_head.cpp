/*
 * Writes the first half of the report as plain text, from the run settings to the rate
 * heterogeneity. writeoutputfile is the entry; its part argument selects the head, the results or
 * both, and writereporthead calls the section writers in the order in which they appear in the
 * report. The writers keep no state of their own: they read the run's globals, so estimates, rates
 * and distances must be final before the call. Whether a parameter was estimated decides if its
 * standard error and the warnings near a bound are printed.
 */
#include "report/report_head.h"

#include <algorithm>
#include <cmath>
#include <string>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/parameters.h"
#include "model/ratematrix.h"
#include "model/rates.h"
#include "report/distance_output.h"
#include "report/report_results.h"
#include "data/options.h"
#include "likelihood/options.h"
#include "model/composition.h"
#include "model/options.h"
#include "report/options.h"
#include "util/output_files.h"
#include "util/version.h"

namespace zandel {

namespace {

void upperboundwarning(FILE* fp) { std::fprintf(fp, "WARNING --- parameter estimate close to internal upper bound!\n"); }
void lowerboundwarning(FILE* fp) { std::fprintf(fp, "WARNING --- parameter estimate close to internal lower bound!\n"); }

// The kind of data as it is named in the alignment summary and the composition note.
const char* dataword() {
    if (data_optn == 1) return "amino acid";
    if (data_optn == 2) return "binary state";
    return SH_optn ? "doublet" : "nucleotide";
}

// One substitution parameter: name, value and, when it was estimated, its S.E. and the warnings
// near the bounds of the estimation.
void fprintfparameter(FILE* fp, const char* name, double value, double se, double upper, double lower,
                      bool valueendsline) {
    std::fprintf(fp, "%s", name);
    if (optim_optn) std::fprintf(fp, " (estimated from data set)");
    // With valueendsline the value closes its line and the S.E. follows on a line of its own;
    // without an S.E. the next line break then leaves an empty line.
    std::fprintf(fp, valueendsline ? ": %.2f\n" : ": %.2f", value);
    if (optim_optn) std::fprintf(fp, " (S.E. %.2f)", se);
    std::fprintf(fp, "\n");
    // A value set by the user is not compared with the bounds, which belong to the estimation. The
    // comparison is strict: with an upper limit of 29.0, 29.5 warns and 29.0 does not.
    if (optim_optn && value > upper) upperboundwarning(fp);
    if (optim_optn && value < lower) lowerboundwarning(fp);
}

// The six rates of R. Estimated GTR rates (relative to G-T) come with their S.E.s, the warnings
// near the bounds of the estimation, and a note when data without variable sites left them as set.
void fprintfgtrrates(FILE* fp) {
    // Three cases share this table: rates estimated from the data, rates set for GTR, and the
    // rates that follow from HKY or TN when print_GTR_optn asks for them.
    const bool estimated = estimategtr();
    std::fprintf(fp, "Rate matrix R (parameters %s):\n\n",
                 estimated ? "estimated from data set, relative to G-T"
                           : (GTR_optn ? "set by user" : "restricted to selected model"));
    const double rates[6] = {GTR_ACrate, GTR_AGrate, GTR_ATrate, GTR_CGrate, GTR_CTrate, GTR_GTrate};
    static const char* const names[6] = {" A-C rate: ", " A-G rate: ", " A-T rate: ",
                                          " C-G rate: ", " C-T rate: ", " G-T rate: "};
    for (int k = 0; k < 6; k++) {
        std::fprintf(fp, "%s%.5f", names[k], rates[k]);
        // The first five rates have an S.E. and bounds; the sixth, G-T, is the reference and is
        // printed bare.
        if (estimated && k < 5) std::fprintf(fp, " (S.E. %.5f)", gtrerr[k]);
        std::fprintf(fp, "\n");
        if (estimated && k < 5 && rates[k] > 0.95 * maxgtrrate) upperboundwarning(fp);
        if (estimated && k < 5 && rates[k] < 2.0 * mingtrrate) lowerboundwarning(fp);
    }
    // Here GTR estimation was requested but estimategtr() declined it, which is the case of data
    // without variable sites. The other note looks at the first five rates, since the reference
    // G-T is not estimated.
    if (GTR_optn && gtrrate_optim && !estimated)
        std::fprintf(fp, "\nNOTE: The data have no variable sites: the GTR rates could not be estimated\n"
                         "and are used as set.\n");
    else if (estimated && *std::min_element(rates, rates + 5) < 2.0 * mingtrrate)
        std::fprintf(fp, "\nNOTE: A rate at its lower bound means that the data show (almost) no\n"
                         "substitutions of that kind.\n");
    std::fprintf(fp, "\n");
}

}  // namespace

void fprintfheader(FILE* fp) {
    std::fprintf(fp, "VELDRIX %s\n\n", programversion);
    std::fprintf(fp, "Input file name: %s\n", infilename);
    const bool usertreefile = zandelmode == treesearch::usertrees || zandelmode == treesearch::consensus;
    if (usertreefile) std::fprintf(fp, "User tree file name: %s\n", intreename);
    std::fprintf(fp, "Type of analysis: ");
    // Likelihood mapping is tested first because zandelmode distinguishes tree searches; the last
    // branch covers quartet puzzling and the run for distances only.
    if (typ_optn == analysistype::mapping)
        std::fprintf(fp, "likelihood mapping\n");
    else if (zandelmode == treesearch::usertrees)
        std::fprintf(fp, "user tree evaluation\n");
    else if (zandelmode == treesearch::consensus)
        std::fprintf(fp, "consensus construction\n");
    else
        std::fprintf(fp, "tree reconstruction\n");
    std::fprintf(fp, "Parameter estimation: %s", approxp_optn ? "approximate (faster)\n" : "accurate (slow)\n");
    std::fprintf(fp, "Parameter estimation uses: ");
    // The user tree takes precedence over qcalg_optn; quartet sampling is named just when no user
    // tree serves for the estimation.
    if (typ_optn == analysistype::tree && usertreefile && utree_optn)
        std::fprintf(fp, "1st user tree (for substitution process and rate variation)\n");
    else if (qcalg_optn)
        std::fprintf(fp, "quartet sampling (for substitution process) + NJ tree (for rate variation)\n");
    else
        std::fprintf(fp, "neighbor-joining tree (for substitution process and rate variation)\n");
    std::fprintf(fp, "\nStandard errors (S.E.) are obtained by the curvature method.\n");
    std::fprintf(fp, "The upper and lower bounds of an approximate 95%% confidence interval\n");
    std::fprintf(fp, "for parameter or branch length x are x-1.96*S.E. and x+1.96*S.E.\n");
    std::fprintf(fp, "\n\n");
}

void fprintfalignment(FILE* fp) {
    std::fprintf(fp, "SEQUENCE ALIGNMENT\n\n");
    // Maxsite counts the units of the model: for doublets each site stands for two nucleotides, so
    // 300 sites print as doublet (600 nucleotide).
    std::fprintf(fp, "Input data: %d sequences with %d ", Maxspc, Maxsite);
    if (data_optn == 1)
        std::fprintf(fp, "amino acid");
    else if (data_optn == 0 && SH_optn)
        std::fprintf(fp, "doublet (%d nucleotide)", 2 * Maxsite);
    else if (data_optn == 0 && nuc_optn)
        std::fprintf(fp, "nucleotide");
    else if (data_optn == 2)
        std::fprintf(fp, "binary state");
    std::fprintf(fp, " sites");
    if (data_optn == 0 && !SH_optn && Maxseqc % 3 == 0) {
        static const char* const positions[] = {"", " (1st codon positions)", " (2nd codon positions)",
                                                " (3rd codon positions)", " (1st and 2nd codon positions)"};
        // The range test protects the table lookup; entry 0 is a filler that lets codon_optn serve
        // directly as index, and 0 prints nothing.
        if (codon_optn >= 1 && codon_optn <= 4) std::fprintf(fp, "%s", positions[codon_optn]);
    }
    if (data_optn == 0 && SH_optn)
        std::fprintf(fp, SHcodon ? " (1st and 2nd codon positions)" : " (1st+2nd, 3rd+4th, etc. site)");
    std::fprintf(fp, "\n");
    std::fprintf(fp, "Number of constant sites: %d (= %.1f%% of all sites)\n", Numconst, 100.0 * fracconst);
    std::fprintf(fp, "Number of site patterns: %d\n", Numptrn);
    std::fprintf(fp, "Number of constant site patterns: %d (= %.1f%% of all site patterns)\n\n\n", Numconstpat,
                 100.0 * fracconstpat);
}

void fprintfsubstitution(FILE* fp) {
    std::fprintf(fp, "SUBSTITUTION PROCESS\n\n");
    std::fprintf(fp, "Model of substitution: ");
    if (data_optn == 0) {
        if (nuc_optn) {
            if (HKY_optn) std::fprintf(fp, "HKY (Hasegawa et al. 1985)\n");
            if (TN_optn) std::fprintf(fp, "TN (Tamura-Nei 1993)\n");
            if (GTR_optn) std::fprintf(fp, "GTR (e.g. Lanave et al. 1980)\n");
        }
        // TN passes here and again below, as it has both parameters; the two numbers after each
        // S.E. are the upper and lower warning limits.
        if (nuc_optn && (HKY_optn || TN_optn))
            fprintfparameter(fp, "Transition/transversion parameter", TSparam, tserr, 29.0, 0.30000000000000004, false);
        if (nuc_optn && TN_optn) fprintfparameter(fp, "Y/R transition parameter", YRparam, yrerr, 5.5, 0.2, false);
        if (nuc_optn && (GTR_optn || print_GTR_optn)) {
            if (HKY_optn || TN_optn) std::fprintf(fp, "\n");
            fprintfgtrrates(fp);
        }
        if (SH_optn) {
            std::fprintf(fp, "SH (Schoeniger-von Haeseler 1994)\n");
            fprintfparameter(fp, "Transition/transversion parameter", TSparam, tserr, 29.0, 0.30000000000000004, true);
        }
    }
    if (data_optn == 1) {
        // Each model has its own test with no fallback, so a new amino-acid model needs a line
        // here as well as in currentmodelname.
        if (Dayhf_optn) std::fprintf(fp, "Dayhoff (Dayhoff et al. 1978)\n");
        if (Jtt_optn) std::fprintf(fp, "JTT (Jones et al. 1992)\n");
        if (mtrev_optn) std::fprintf(fp, "mtREV24 (Adachi-Hasegawa 1996)\n");
        if (cprev_optn) std::fprintf(fp, "cpREV45 (Adachi et al. 2000)\n");
        if (blosum62_optn) std::fprintf(fp, "BLOSUM 62 (Henikoff-Henikoff 1992)\n");
        if (vtmv_optn) std::fprintf(fp, "VT (Mueller-Vingron 2000)\n");
        if (wag_optn) std::fprintf(fp, "WAG (Whelan-Goldman 2000)\n");
    }
    if (data_optn == 2) std::fprintf(fp, "Two-state model (Felsenstein 1981)\n");

    if (data_optn == 1)
        std::fprintf(fp, "Amino acid ");
    else if (data_optn == 2)
        std::fprintf(fp, "Binary state ");
    else
        std::fprintf(fp, SH_optn ? "Doublet " : "Nucleotide ");
    std::fprintf(fp, "frequencies (");
    std::fprintf(fp, Frequ_optn ? "estimated from data set" : "user specified");
    if (data_optn == 0 && SH_optn && sym_optn) std::fprintf(fp, " and symmetrized");
    std::fprintf(fp, "):\n\n");
    for (int s = 0; s < tpmradix; s++) std::fprintf(fp, " pi(%s) = %5.1f%%\n", int2code(s), 100.0 * Freqtpm[s]);

    if (data_optn == 0 && !GTR_optn) {
        std::fprintf(fp, "\nExpected transition/transversion ratio: %.2f", tstvratio);
        // A nonzero tstvf84 marks the model as equivalent to F84: it adds the remark here and, for
        // TN, the sentence below.
        std::fprintf(fp, tstvf84 != 0.0 ? " (= F84 parameter)\n" : "\n");
        std::fprintf(fp, "Expected pyrimidine transition/purine transition ratio: %.2f\n", yrtsratio);
        if (tstvf84 != 0.0 && TN_optn)
            std::fprintf(fp, "This TN model is equivalent to a F84 model (Felsenstein 1984).\n");
    }
}

namespace {

// One row of the table of ambiguous characters: counts, their share of all sites and the mark of
// a sequence that is mostly ambiguous.
void fprintfambiguousrow(FILE* fp, long gaps, long others, double sites) {
    const long sum = gaps + others;
    // Dividing by 2.0 keeps the half of an odd length: of 101 sites, 51 ambiguous ones exceed 50.5
    // and get the mark, 50 do not. Exactly half is not marked either.
    std::fprintf(fp, "%6ld     %6ld     %6ld      %6.2f%%  %c\n", gaps, others, sum, 100.0 * sum / sites,
                 sum > sites / 2.0 ? '!' : ' ');
}

}  // namespace

void fprintfambiguous(FILE* fp) {
    std::fprintf(fp, "\n\nAMBIGUOUS CHARACTERS IN THE SEQUENCE (SEQUENCES IN INPUT ORDER)\n\n");
    std::fprintf(fp, "               gaps  wildcards        sum   %% sequence\n");
    long totalgaps = 0, totalothers = 0;
    for (int i = 0; i < Maxspc; i++) {
        std::fprintf(fp, " ");
        fputid10(fp, i);
        std::fprintf(fp, "  ");
        fprintfambiguousrow(fp, Seqgapchar[i], Seqotherchar[i], Maxsite);
        totalgaps += Seqgapchar[i];
        totalothers += Seqotherchar[i];
    }
    std::fprintf(fp, " %s\n", std::string(55, '-').c_str());
    std::fprintf(fp, " Sum         ");
    // The total is measured against all cells of the alignment. The product is formed in double,
    // so large alignments cannot overflow int.
    fprintfambiguousrow(fp, totalgaps, totalothers, static_cast<double>(Maxsite) * Maxspc);
    std::fprintf(fp, "\n\n");
    std::fprintf(fp, "The table above shows the amount of gaps ('-') and other 'wildcard'\n");
    std::fprintf(fp, "characters ('X', '?', etc.) and their percentage of the %d columns\n", Maxsite);
    std::fprintf(fp, "in the alignment.\n");
    std::fprintf(fp, "Sequences with more than 50%% ambiguous characters are marked with a '!' and \n");
    std::fprintf(fp, "should be checked, whether they have sufficient overlap to other sequences.\n");
    std::fprintf(fp, "Sequences with 100%% ambiguous characters do not hold any phylogenetic\n");
    std::fprintf(fp, "information and had to be discarded from the analysis.\n\n");
}

void fprintfcomposition(FILE* fp) {
    std::fprintf(fp, "\n\nSEQUENCE COMPOSITION (SEQUENCES IN INPUT ORDER)\n\n");
    std::fprintf(fp, "              5%% chi-square test  p-value\n");
    bool mayfail = false;
    for (int i = 0; i < Maxspc; i++) {
        const double p = homogentest(i);
        // The flag is collected after each call to homogentest so that one doubtful sequence is
        // enough for the warning at the end.
        if (chi2fail) mayfail = true;
        std::fprintf(fp, " ");
        fputid10(fp, i);
        // A p-value of exactly 0.05 passes. Both texts have the same width, which keeps the
        // p-value column aligned.
        std::fprintf(fp, p < 0.05 ? "        failed       " : "        passed       ");
        std::fprintf(fp, "  %6.2f%%  ", 100.0 * p);
        std::fprintf(fp, "\n");
    }
    std::fprintf(fp, "\n");
    std::fprintf(fp, "The chi-square tests compares the %s composition of each sequence\n", dataword());
    std::fprintf(fp, "to the frequency distribution assumed in the maximum likelihood model.\n");
    if (mayfail) {
        std::fprintf(fp, "\nWARNING: Result of chi-square test may not be valid because of small\n");
        std::fprintf(fp, "maximum likelihood frequencies and short sequence length!\n");
    }
}

void fprintfidenticals(FILE* fp) {
    std::fprintf(fp, "\n\nIDENTICAL SEQUENCES\n\n");
    std::fprintf(fp, "The sequences in each of the following groups are all identical. To speed\n");
    std::fprintf(fp, "up computation please remove all but one of each group from the data set.\n\n");
    // Distanmat must be computed before this section, although its own table is printed in the
    // next one.
    findidenticals(fp, Distanmat);
}

void fprintfdistances(FILE* fp) {
    std::fprintf(fp, "\n\nMAXIMUM LIKELIHOOD DISTANCES\n\n");
    std::fprintf(fp, "Maximum likelihood distances are computed using the selected model of\n");
    std::fprintf(fp, "substitution and rate heterogeneity.\n\n");
    putdistance(fp);
    double mean, least, most, stddev, variance;
    // The five statistics come back through the references in substitutions per site. The return
    // value is the mean per 100 sites and is left unused: a stored mean of 12.5 prints as 0.12500.
    averagedist(Maxspc, Distanmat, mean, least, most, stddev, variance);
    std::fprintf(fp, "\nAverage distance (over all possible pairs of sequences):  %.5f\n", mean);
    std::fprintf(fp, "                  minimum  : %.5f,  maximum  : %.5f\n", least, most);
    std::fprintf(fp, "                  variance : %.5f,  std.dev. : %.5f\n", variance, stddev);
}

void fprintfrateheterogeneity(FILE* fp) {
    std::fprintf(fp, "\n\nRATE HETEROGENEITY\n\n");
    std::fprintf(fp, "Model of rate heterogeneity: ");
    switch (rhetmode) {
        case 0: std::fprintf(fp, "uniform rate\n"); break;
        case 1: std::fprintf(fp, "Gamma distributed rates\n"); break;
        case 2: std::fprintf(fp, "two rates (1 invariable + 1 variable)\n"); break;
        default: std::fprintf(fp, "mixed (1 invariable + %d Gamma rates)\n", numcats); break;
    }
    const bool invariable = rhetmode == 2 || rhetmode == 3;
    const bool gamma = rhetmode == 1 || rhetmode == 3;
    if (invariable) {
        std::fprintf(fp, "Fraction of invariable sites");
        if (fracinv_optim) std::fprintf(fp, " (estimated from data set)");
        std::fprintf(fp, ": %.2f", fracinv);
        if (fracinv_optim) std::fprintf(fp, " (S.E. %.2f)", fierr);
        std::fprintf(fp, "\n");
        if (fracinv_optim && fracinv > 0.94) upperboundwarning(fp);
        // floor is needed because %.0f alone would round: a fraction of 0.25 of 103 sites is 25.75
        // and prints as 25, not 26.
        std::fprintf(fp, "Number of invariable sites: %.0f\n", std::floor(fracinv * Maxsite));
    }
    if (gamma) {
        std::fprintf(fp, "Gamma distribution parameter alpha");
        if (grate_optim) std::fprintf(fp, " (estimated from data set)");
        // alpha falls as Geta rises: 0.2 gives (1 - 0.2) / 0.2 = 4. The S.E. is scaled by the size
        // of the derivative, 1 / Geta^2, so geerr 0.01 becomes 0.01 / 0.04 = 0.25.
        std::fprintf(fp, ": %.2f", (1.0 - Geta) / Geta);
        if (grate_optim) std::fprintf(fp, " (S.E. %.2f)", geerr / (Geta * Geta));
        std::fprintf(fp, "\n");
        // The warnings test Geta, the estimated quantity, not the alpha printed above. Since the
        // two run in opposite directions, the upper-bound warning goes with a small alpha (below
        // about 0.031) and the lower-bound warning with a large one (above 49).
        if (grate_optim && Geta > 0.97) upperboundwarning(fp);
        if (grate_optim && Geta < 0.02) lowerboundwarning(fp);
        std::fprintf(fp, "Number of Gamma rate categories: %d\n", numcats);
    }
    if (rhetmode == 3) {
        std::fprintf(fp, "Total rate heterogeneity (invariable sites + Gamma model): ");
        // This equals 1 - (1 - fracinv) * (1 - Geta): 0.2 and 0.5 combine to 0.2 + 0.5 - 0.1 =
        // 0.6.
        std::fprintf(fp, "%.2f", fracinv + Geta - fracinv * Geta);
        // With both parts estimated the two S.E.s are added, 0.02 and 0.03 printing as 0.05; with
        // one, its S.E. stands alone, and with none the value has no S.E.
        if (fracinv_optim && grate_optim)
            std::fprintf(fp, " (S.E. %.2f)", fierr + geerr);
        else if (fracinv_optim)
            std::fprintf(fp, " (S.E. %.2f)", fierr);
        else if (grate_optim)
            std::fprintf(fp, " (S.E. %.2f)", geerr);
        std::fprintf(fp, "\n");
    }
    if (rhetmode != 0) {
        std::fprintf(fp, "\nRates and their respective probabilities used in the likelihood function:\n");
        std::fprintf(fp, "\n Category  Relative rate  Probability\n");
        const double f = invariable ? fracinv : 0.0;
        if (invariable) std::fprintf(fp, "  0         0.0000         %.4f\n", f);
        // Categories are numbered from 1 because 0 belongs to the invariable sites; Rates itself
        // starts at 0. Each category gets an equal part of what the invariable sites leave.
        for (int k = 1; k <= numcats; k++)
            std::fprintf(fp, "  %d         %.4f         %.4f\n", k, Rates[k - 1], (1.0 - f) / numcats);
    }
    if (gamma) {
        std::fprintf(fp, "\nCategories 1-%d approximate a continous Gamma-distribution with expectation 1\n", numcats);
        std::fprintf(fp, "and variance ");
        // The variance is 1 / alpha, which in terms of Geta is Geta / (1 - Geta): 0.2 gives 0.25.
        // Geta 1 would divide by 0 and is printed as a word.
        if (Geta == 1.0)
            std::fprintf(fp, "infinity");
        else
            std::fprintf(fp, "%.2f", Geta / (1.0 - Geta));
        std::fprintf(fp, ".\n");
    }
}

void writereporthead(FILE* ofp) {
    fprintfheader(ofp);
    fprintfalignment(ofp);
    fprintfsubstitution(ofp);
    fprintfambiguous(ofp);
    fprintfcomposition(ofp);
    fprintfidenticals(ofp);
    fprintfdistances(ofp);
    fprintfrateheterogeneity(ofp);
}

void writeoutputfile(FILE* ofp, int part, int /*clockmode*/) {
    // Part 0 writes head and results in one go, 1 the head and 2 the results, so the head can be
    // written early and the results added later to the same stream. Other values write nothing,
    // but the flush still runs.
    if (part == 0 || part == 1) writereporthead(ofp);
    if (part == 0 || part == 2) writereportresults(ofp);
    checkedflush(ofp);
}

}  // namespace zandel
