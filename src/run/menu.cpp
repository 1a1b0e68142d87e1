#include "run/menu.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "model/ratematrix.h"
#include "run/settings.h"
#include "util/errors.h"

namespace zandel {
namespace {

// ---------------------------------------------------------------------------------------------
// Reading answers from standard input

// Characters of an answer line that are kept; the rest of a longer line is read and dropped, so
// a line of any length is consumed in bounded memory.
constexpr std::size_t answerkeep = 256;

// Reads one answer line (without its newline) from standard input, after flushing the prompt.
// A last line without a newline still counts as a line. When the input has ended before the
// answer (or cannot be read), waiting would never end: the run stops with a message, status 1.
// Numeric answers skip white space, blank lines included, before the kept characters are
// counted, so a number after any amount of it is still read, as formatted input would.
std::string readanswerline(bool skipblanks) {
    std::fflush(stdout);
    int c = std::getc(stdin);
    if (skipblanks)
        while (c != EOF && std::isspace(c)) c = std::getc(stdin);
    if (c == EOF) unabletoproceed("end of input while waiting for an answer");
    std::string line;
    while (c != EOF && c != '\n') {
        if (line.size() < answerkeep) line.push_back(static_cast<char>(c));
        c = std::getc(stdin);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();  // answers typed on DOS terminals
    menuanswers.push_back(line);
    return line;
}

// A menu key: the first character of the line, lower-cased; '\n' for an empty line.
int readkey() {
    const std::string line = readanswerline(false);
    if (line.empty()) return '\n';
    return std::tolower(static_cast<unsigned char>(line[0]));
}

// A real number at the start of the line (leading blanks skipped, trailing text ignored, as
// formatted input does). Empty when the line does not start with a finite number.
std::optional<double> readreal() {
    const std::string line = readanswerline(true);
    const char* start = line.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    if (end == start || !std::isfinite(value)) return std::nullopt;
    return value;
}

// An integer at the start of the line; values beyond the 64-bit range are clamped, which keeps
// them outside every range the menu accepts. Empty when the line does not start with a number.
std::optional<long long> readinteger() {
    const std::string line = readanswerline(true);
    const char* start = line.c_str();
    char* end = nullptr;
    const long long value = std::strtoll(start, &end, 10);
    if (end == start) return std::nullopt;
    return value;
}

// A count for a 32-bit counter: larger answers are clamped to the largest count.
uli clampcount(long long value) {
    return value > static_cast<long long>(UINT32_MAX) ? UINT32_MAX : static_cast<uli>(value);
}

// ---------------------------------------------------------------------------------------------
// Conditions under which menu lines are shown and keys accepted

bool treereconstruction() { return typ_optn == analysistype::tree; }
bool quartetpuzzling() { return typ_optn == analysistype::tree && zandelmode == treesearch::puzzling; }
bool likelihoodmapping() { return typ_optn == analysistype::mapping; }
bool clockpossible() { return typ_optn == analysistype::tree && zandelmode <= treesearch::consensus; }
bool usertreemode() { return typ_optn == analysistype::tree && (zandelmode == treesearch::usertrees || zandelmode == treesearch::consensus); }
bool singlesitenucleotides() { return data_optn == 0 && nuc_optn != 0; }
bool shdoublets() { return data_optn == 0 && SH_optn != 0; }
bool codonpositionspossible() { return data_optn == 0 && SH_optn == 0 && Maxseqc % 3 == 0; }
bool invariablesites() { return rhetmode == 2 || rhetmode == 3; }
bool gammarates() { return rhetmode == 1 || rhetmode == 3; }

void refuse() { std::printf("\n\n\nThis is not a possible option!\n"); }

// The identifier of sequence i up to its first blank.
std::string shortidentifier(int i) {
    return std::string(Identif[i], idlength(i));
}

// Rebuilds Seqchar and the gap counters under the current data type and coding settings.
void recode() {
    translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
}

const char* yesno(int flag) { return flag ? "Yes" : "No"; }

// ---------------------------------------------------------------------------------------------
// The display

void printsubstitutionmodel() {
    std::printf(" m                Model of substitution?  ");
    if (singlesitenucleotides()) {
        if (HKY_optn) std::printf("HKY (Hasegawa et al. 1985)\n");
        if (TN_optn) {
            std::printf("TN (Tamura-Nei 1993)\n");
            std::printf(" p      Constrain TN model to F84 model?  ");
            if (tstvf84 == 0.0) std::printf("No\n");
            else std::printf("Yes (Ts/Tv ratio = %.2f)\n", tstvf84);
        }
        if (GTR_optn) std::printf("GTR (e.g. Lanave et al. 1980)\n");
        if (HKY_optn || TN_optn) {
            std::printf(" t    Transition/transversion parameter?  ");
            if (optim_optn) std::printf("Estimate from data set\n");
            else std::printf("%.2f\n", TSparam);
        }
        if (TN_optn) {
            std::printf(" r             Y/R transition parameter?  ");
            if (optim_optn) std::printf("Estimate from data set\n");
            else std::printf("%.2f\n", YRparam);
        }
        if (GTR_optn) {
            std::printf(" 1  A-C rate?  %-23.2f", GTR_ACrate);
            std::printf(" 2  A-G rate?  %-23.2f\n", GTR_AGrate);
            std::printf(" 3  A-T rate?  %-23.2f", GTR_ATrate);
            std::printf(" 4  C-G rate?  %-23.2f\n", GTR_CGrate);
            std::printf(" 5  C-T rate?  %-23.2f", GTR_CTrate);
            std::printf(" 6  G-T rate?  %-23.2f\n", GTR_GTrate);
        }
    } else if (shdoublets()) {
        std::printf("SH (Schoeniger-von Haeseler 1994)\n");
        std::printf(" t    Transition/transversion parameter?  ");
        if (optim_optn) std::printf("Estimate from data set\n");
        else std::printf("%.2f\n", TSparam);
        std::printf(" h                  Doublets defined by?  ");
        if (SHcodon) std::printf("1st and 2nd codon positions\n");
        else std::printf("1st+2nd, 3rd+4th, etc. site\n");
    } else if (data_optn == 1) {
        if (auto_aamodel == 1) std::printf("Auto: ");
        if (auto_aamodel == 2) std::printf("Def.: ");
        if (Dayhf_optn) std::printf("Dayhoff (Dayhoff et al. 1978)\n");
        if (Jtt_optn) std::printf("JTT (Jones et al. 1992)\n");
        if (mtrev_optn) std::printf("mtREV24 (Adachi-Hasegawa 1996)\n");
        if (cprev_optn) std::printf("cpREV45 (Adachi et al. 2000)\n");
        if (blosum62_optn) std::printf("BLOSUM62 (Henikoff-Henikoff 92)\n");
        if (vtmv_optn) std::printf("VT (Mueller-Vingron 2000)\n");
        if (wag_optn) std::printf("WAG (Whelan-Goldman 2000)\n");
    } else if (data_optn == 2) {
        std::printf("Two-state model (Felsenstein 1981)\n");
    } else {
        std::printf("\n");  // nucleotides with no coding selected: nothing to name
    }
}

void printmenu() {
    std::printf("\n\n\nGENERAL OPTIONS");
    if (seqnumcheck == 1) std::printf(" (no quartet methods available - too few sequences)\n");
    else if (seqnumcheck == 2) std::printf(" (no quartet puzzling available - too many sequences)\n");
    else std::printf("\n");

    std::printf(" b                     Type of analysis?  ");
    if (typ_optn == analysistype::tree) std::printf(seqnumcheck == 1 ? "Tree reconstruction (only possible)\n" : "Tree reconstruction\n");
    else std::printf("Likelihood mapping\n");

    if (treereconstruction()) {
        std::printf(" k                Tree search procedure?  ");
        switch (zandelmode) {
            case treesearch::puzzling: std::printf("Quartet puzzling\n"); break;
            case treesearch::usertrees: std::printf("Evaluate user defined trees\n"); break;
            case treesearch::consensus: std::printf("Consensus of user defined trees\n"); break;
            default: std::printf("Pairwise distances only (no tree)\n"); break;
        }
    }

    if (quartetpuzzling()) {
        std::printf(" v         Quartet evaluation criterion?  ");
        switch (quartcrit_optn) {
            case 0: std::printf("Approximate maximum likelihood (ML)\n"); break;
            case 1: std::printf("Exact maximum likelihood (ML)\n"); break;
            case 2: std::printf("Maximum parsimony (MP)\n"); break;
            case 3: std::printf("Minimum evolution (ME)\n"); break;
            default: std::printf("Neighbor Joining (NJ)\n"); break;
        }
        std::printf(" u             List unresolved quartets?  %s\n", yesno(show_optn));
        std::printf(" n             Number of puzzling steps?  %lu\n", static_cast<unsigned long>(Numtrial));
        std::printf(" j             List puzzling step trees?  ");
        switch (listqptrees_optn) {
            case 0: std::printf("No\n"); break;
            case 1: std::printf("Unique topologies\n"); break;
            case 2: std::printf("Unique topologies & Chronological list\n"); break;
            default: std::printf("Chronological list only\n"); break;
        }
        std::printf(" 9   List puzzling trees/splits (NEXUS)?  %s", savenexus_optn ? "yes\n" : "No\n");
        std::printf(" o                  Display as outgroup?  ");
        fputid(stdout, outgroup);
        std::printf(" (%d)\n", outgroup + 1);
    }

    if (clockpossible()) {
        std::printf(" z     Compute clocklike branch lengths?  %s\n", yesno(compclock));
        if (compclock) {
            std::printf(" l                     Location of root?  ");
            if (locroot < 0) {
                std::printf("Best place (automatic search)\n");
            } else if (locroot < Maxspc) {
                std::printf("Branch %d (", locroot + 1);
                fputid(stdout, locroot);
                std::printf(")\n");
            } else {
                std::printf("Branch %d (internal branch)\n", locroot + 1);
            }
        }
    }

    if (likelihoodmapping()) {
        std::printf(" g          Group sequences in clusters?  ");
        if (numclust == 1) std::printf("No\n");
        else std::printf("Yes (%d clusters as specified)\n", numclust);
        std::printf(" n                   Number of quartets?  ");
        if (lmqts == 0) std::printf("%llu (all possible)\n", static_cast<unsigned long long>(Numquartets));
        else std::printf("%lu (random choice)\n", static_cast<unsigned long>(lmqts));
    }

    std::printf(" e                  Parameter estimates?  %s",
                approxp_optn ? "Approximate (faster)\n" : "Exact (slow)\n");
    std::printf(" x            Parameter estimation uses?  ");
    if (usertreemode() && utree_optn) std::printf("1st input tree\n");
    else if (qcalg_optn == 1) std::printf("Quartet sampling + NJ tree\n");
    else std::printf("Neighbor-joining tree\n");

    std::printf("SUBSTITUTION PROCESS\n");
    std::printf(" d          Type of sequence input data?  ");
    if (auto_datatype == 1) std::printf("Auto: ");
    if (data_optn == 0) std::printf("Nucleotides\n");
    else if (data_optn == 1) std::printf("Amino acids\n");
    else std::printf("Binary states\n");

    if (codonpositionspossible()) {
        std::printf(" h             Codon positions selected?  ");
        switch (codon_optn) {
            case 0: std::printf("Use all positions\n"); break;
            case 1: std::printf("Use only 1st positions\n"); break;
            case 2: std::printf("Use only 2nd positions\n"); break;
            case 3: std::printf("Use only 3rd positions\n"); break;
            default: std::printf("Use 1st and 2nd positions\n"); break;
        }
    }

    printsubstitutionmodel();

    if (data_optn == 1) std::printf(" f               Amino acid frequencies?  ");
    else if (shdoublets()) std::printf(" f                  Doublet frequencies?  ");
    else if (data_optn == 0) std::printf(" f               Nucleotide frequencies?  ");
    else std::printf(" f             Binary state frequencies?  ");
    std::printf("%s\n", Frequ_optn ? "Estimate from data set" : "Use specified values");

    if (shdoublets()) std::printf(" s       Symmetrize doublet frequencies?  %s\n", yesno(sym_optn));

    std::printf("RATE HETEROGENEITY\n");
    std::printf(" w          Model of rate heterogeneity?  ");
    switch (rhetmode) {
        case 0: std::printf("Uniform rate\n"); break;
        case 1: std::printf("Gamma distributed rates\n"); break;
        case 2: std::printf("Two rates (1 invariable + 1 variable)\n"); break;
        default: std::printf("Mixed (1 invariable + %d Gamma rates)\n", numcats); break;
    }
    if (invariablesites()) {
        std::printf(" i         Fraction of invariable sites?  ");
        if (fracinv_optim) std::printf("Estimate from data set");
        else std::printf("%.2f", fracinv);
        if (fracinv == 0.0 && !fracinv_optim) std::printf(" (all sites variable)");
        std::printf("\n");
    }
    if (gammarates()) {
        std::printf(" a   Gamma distribution parameter alpha?  ");
        if (grate_optim) std::printf("Estimate from data set\n");
        else if (Geta > 0.5) std::printf("%.2f (strong rate heterogeneity)\n", (1.0 - Geta) / Geta);
        else std::printf("%.2f (weak rate heterogeneity)\n", (1.0 - Geta) / Geta);
        std::printf(" c      Number of Gamma rate categories?  %d\n", numcats);
    }

    std::printf("\nQuit [q], confirm [y], or change [menu] settings: ");
    std::fflush(stdout);
}

// ---------------------------------------------------------------------------------------------
// Dialogues. Throughout, an answer that is not a number leaves the setting as it was: its value
// and the estimate/fixed choice that goes with it stay untouched.

void numberofpuzzlingsteps() {
    std::printf("\n\n\nNumber of puzzling steps: ");
    const auto answer = readinteger();
    if (!answer) return;
    if (*answer < 1) {  // a negative count is as impossible as zero
        std::printf("\n\n\nThe number of puzzling steps can't be smaller than one\n");
        Numtrial = 1000;
    } else {
        Numtrial = clampcount(*answer);
    }
}

void numberofmappingquartets() {
    std::printf("\n\nEnter zero to use all possible quartets in the analysis!\n");
    std::printf("\nNumber of random quartets: ");
    const auto answer = readinteger();
    if (answer && *answer >= 0) lmqts = clampcount(*answer);  // a negative answer is no count
    compnumqts();
}

void outgroupdialogue() {
    std::printf("\n\n\nSequence to be displayed as outgroup (1-%d, or 0 for last): ", Maxspc);
    const auto answer = readinteger();
    if (!answer) return;
    long long seq = *answer;
    if (seq < 0 || seq > Maxspc) {
        std::printf("\n\n\nSequences are numbered from 1 to %d\n", Maxspc);
        seq = 1;
    }
    if (seq == 0) seq = Maxspc;
    outgroup = static_cast<int>(seq - 1);
}

void rootlocationdialogue() {
    const int branches = 2 * Maxspc - 3;
    std::printf("\n\n\nEnter an invalid branch number to search for the best location!\n");
    std::printf("\nPlace root at branch (1-%d, 0=automatic): ", branches);
    const auto answer = readinteger();
    if (!answer) return;
    long long branch = *answer;
    if (branch < 1 || branch > branches) branch = 0;
    locroot = static_cast<int>(branch - 1);
}

void transitiontransversiondialogue() {
    tstvf84 = 0.0;
    std::printf("\n\n\nEnter an invalid value for estimation from data set!\n");
    std::printf("\nTransition/transversion parameter (%.2f-%.2f): ", 0.20, 30.00);
    const auto answer = readreal();
    if (!answer) return;
    if (*answer >= 0.2 && *answer <= 30.0) {
        TSparam = *answer;
        optim_optn = 0;
    } else {
        optim_optn = 1;
        TSparam = 2.0;
    }
}

void yrtransitiondialogue() {
    tstvf84 = 0.0;
    std::printf("\n\n\nEnter an invalid value for estimation from data set!\n");
    std::printf("\nY/R transition parameter (%.2f-%.2f): ", 0.10, 6.00);
    const auto answer = readreal();
    if (!answer) return;
    if (!(*answer >= 0.1 && *answer <= 6.0)) {
        optim_optn = 1;
        YRparam = 0.9;
        return;
    }
    YRparam = *answer;
    if (YRparam == 1.0) {  // equal transition rates: TN reduces to HKY
        TN_optn = 0;
        HKY_optn = 1;
        if (optim_optn) TSparam = 2.0;
    } else {
        optim_optn = 0;
    }
}

void f84dialogue() {
    std::printf("\n\n\nThe F84 model (Felsenstein 1984) is a restricted TN model, and the one\n");
    std::printf("F84 parameter uniquely determines the two corresponding TN parameters!\n\n");
    std::printf("F84 expected transition/transversion ratio: ");
    const auto answer = readreal();
    if (!answer) return;
    tstvf84 = *answer;
    if (tstvf84 > 0.0) makeF84model();
    else tstvf84 = 0.0;
}

void gtrratedialogue(int key) {
    static const char* const prompts[6] = {
        "\nA-C substitution rate: ", "\nA-G substitution rate: ", "\nA-T substitution rate: ",
        "\nC-G substitution rate: ", "\nC-T substitution rate: ", "\nG-T substitution rate: "};
    double* const rates[6] = {&GTR_ACrate, &GTR_AGrate, &GTR_ATrate, &GTR_CGrate, &GTR_CTrate, &GTR_GTrate};
    const int k = key - '1';
    std::printf("%s", prompts[k]);
    const auto answer = readreal();
    if (!answer) return;
    if (*answer < 0.0) {  // a negative rate gives no valid rate matrix
        refuse();
        return;
    }
    *rates[k] = *answer;
}

// With all six GTR rates zero nothing ever changes: no distance or likelihood can be computed.
bool gtrratesallzero() {
    return singlesitenucleotides() && GTR_optn && GTR_ACrate == 0.0 && GTR_AGrate == 0.0 &&
           GTR_ATrate == 0.0 && GTR_CGrate == 0.0 && GTR_CTrate == 0.0 && GTR_GTrate == 0.0;
}

void invariablesitesdialogue() {
    std::printf("\n\n\nEnter an invalid value for estimation from data set!\n");
    std::printf("\nFraction of invariable sites among all sites (%.2f-%.2f): ", 0.00, 0.99);
    const auto answer = readreal();
    if (!answer) return;
    if (*answer >= 0.0 && *answer <= 0.99) {
        fracinv = *answer;
        fracinv_optim = 0;
    } else {
        fracinv = 0.0;
        fracinv_optim = 1;
    }
}

void gammaalphadialogue() {
    // Smallest alpha accepted: (1 - 0.99) / 0.99 in double arithmetic, just above 1/99.
    const double minalpha = 0.01010101010101011;
    std::printf("\n\n\nEnter an invalid value for estimation from data set!\n");
    std::printf("\nGamma distribution parameter alpha (%.2f-%.2f): ", 0.01, 99.00);
    const auto answer = readreal();
    if (!answer) return;
    if (*answer >= minalpha && *answer <= 99.0) {
        grate_optim = 0;
        Geta = 1.0 / (*answer + 1.0);
    } else {
        grate_optim = 1;
        Geta = 0.05;
    }
}

void gammacategoriesdialogue() {
    std::printf("\n\n\nNumber of Gamma rate categories (%d-%d): ", 4, 16);
    const auto answer = readinteger();
    if (!answer) return;
    if (*answer < 4 || *answer > 16) {
        std::printf("\n\n\nThis number of categories is not available!\n");
        numcats = 4;
    } else {
        numcats = static_cast<int>(*answer);
    }
}

// Frequencies typed as percentages for all states but the last, which takes the remainder.
void frequencydialogue() {
    Frequ_optn = 0;
    tstvf84 = 0.0;
    if (data_optn == 1) std::printf("\n\n\nAmino acid");
    else if (shdoublets()) std::printf("\n\n\nDoublet");
    else if (data_optn == 0) std::printf("\n\n\nNucleotide");
    else std::printf("\n\n\nBinary state");
    std::printf(" frequencies (in %%):\n\n");

    const int states = gettpmradix();
    if (states < 1) {  // no proper state to give a frequency to
        estimatebasefreqs();
        return;
    }
    ensuresize(Freqtpm, static_cast<std::size_t>(states), "step 1 in new_dvector");
    double sum = 0.0;
    for (int i = 0; i < states - 1; i++) {
        std::printf("pi(%s) = ", int2code(i));
        const auto answer = readreal();
        const double freq = answer ? *answer / 100.0 : Freqtpm[i];  // no number: keep this state's value
        if (freq < 0.0) {
            std::printf("\n\n\nNegative frequency not possible\n");
            estimatebasefreqs();
            return;
        }
        sum += freq;
        if (sum > 1.0) {
            std::printf("\n\n\nThe sum of all frequencies exceeds 100%%\n");
            estimatebasefreqs();
            return;
        }
        Freqtpm[i] = freq;
    }
    Freqtpm[states - 1] = 1.0 - sum;
}

bool clusterkeyaccepted(int key, int clusters) {
    return key == 'a' || key == 'b' || key == 'x' || (key == 'c' && clusters >= 3) ||
           (key == 'd' && clusters == 4);
}

// Checks the cluster sizes required for the chosen number of clusters; prints every violation.
bool clustersizesok(int clusters) {
    bool ok = true;
    auto violation = [&ok](const char* message) {
        std::printf("%s", message);
        ok = false;
    };
    if (clusters == 4) {
        if (clustA == 0) violation("\n\n\nNo sequence in cluster a\n");
        if (clustB == 0) violation("\n\n\nNo sequence in cluster b\n");
        if (clustC == 0) violation("\n\n\nNo sequence in cluster c\n");
        if (clustD == 0) violation("\n\n\nNo sequence in cluster d\n");
    } else if (clusters == 3) {
        if (clustA == 0) violation("\n\n\nNo sequence in cluster a\n");
        if (clustB == 0) violation("\n\n\nNo sequence in cluster b\n");
        if (clustC == 0) violation("\n\n\nNo sequence in cluster c\n");
        if (clustC == 1) violation("\n\n\nOnly one sequence in cluster c\n");
    } else {
        if (clustA == 0) violation("\n\n\nNo sequence in cluster a\n");
        if (clustA == 1) violation("\n\n\nOnly one sequence in cluster a\n");
        if (clustB == 0) violation("\n\n\nNo sequence in cluster b\n");
        if (clustB == 1) violation("\n\n\nOnly one sequence in cluster b\n");
    }
    return ok;
}

void clusterdialogue() {
    clustA = clustB = clustC = clustD = 0;
    if (numclust != 1) {  // clusters defined: the key switches clustering off
        numclust = 1;
        compnumqts();
        return;
    }
    std::printf("\n\n\nNumber of clusters (2-4): ");
    const auto answer = readinteger();
    // No number is no usable count either: clustering stays off with the same notice.
    if (!answer || *answer < 2 || *answer > 4) {
        numclust = 1;
        std::printf("\n\n\nOnly 2, 3, or 4 clusters possible\n");
        compnumqts();
        return;
    }
    numclust = static_cast<int>(*answer);

    std::printf("\nDistribute all sequences over the ");
    if (numclust == 2) {
        std::printf("two clusters a and b (At least two\n");
        std::printf("sequences per cluster are necessary), ");
    } else if (numclust == 3) {
        std::printf("three clusters a, b, and c\n");
        std::printf("(At least one sequence in cluster a and b, and at least two\n");
        std::printf("sequences in c are necessary), ");
    } else {
        std::printf("four clusters a, b, c, and d\n");
        std::printf("(At least one sequence per cluster is necessary),\n");
    }
    std::printf("type x to exclude a sequence:\n\n");

    const std::size_t needed = static_cast<std::size_t>(Maxspc);
    if (clusterA.size() < needed) clusterA = new_ivector(needed);
    if (clusterB.size() < needed) clusterB = new_ivector(needed);
    if (clusterC.size() < needed) clusterC = new_ivector(needed);
    if (clusterD.size() < needed) clusterD = new_ivector(needed);

    for (int i = 0; i < Maxspc; i++) {
        int key;
        do {
            fputid10(stdout, i);
            std::printf(": ");
            key = readkey();
        } while (!clusterkeyaccepted(key, numclust));
        switch (key) {
            case 'a': clusterA[clustA++] = i; break;
            case 'b': clusterB[clustB++] = i; break;
            case 'c': clusterC[clustC++] = i; break;
            case 'd': clusterD[clustD++] = i; break;
            default: break;  // x: excluded
        }
    }

    if (clustersizesok(numclust)) {
        std::printf("\nNumber of sequences in each cluster:\n\n");
        std::printf("Cluster a: %d\n", clustA);
        std::printf("Cluster b: %d\n", clustB);
        if (numclust >= 3) std::printf("Cluster c: %d\n", clustC);
        if (numclust == 4) std::printf("Cluster d: %d\n", clustD);
        std::printf("\nExcluded sequences: ");
        std::printf("%d\n", Maxspc - clustA - clustB - clustC - clustD);
    } else {
        numclust = 1;
    }
    compnumqts();
}

// ---------------------------------------------------------------------------------------------
// Keys that cycle through choices

void settreesearch() {
    zandelmode = (zandelmode + 1) % treesearch::count;
    if (zandelmode == treesearch::puzzling && seqnumcheck != 0) zandelmode = treesearch::usertrees;
}

void setestimationtree() {
    if (usertreemode()) {
        if (utree_optn) {
            utree_optn = 0;
            qcalg_optn = 0;
        } else if (qcalg_optn == 0 && seqnumcheck != 1) {
            qcalg_optn = 1;
        } else {
            utree_optn = 1;
        }
    } else {
        qcalg_optn = (qcalg_optn == 0 && seqnumcheck != 1) ? 1 : 0;
    }
}

void setdatatype() {
    if (auto_datatype == 1) {
        guessdata_optn = data_optn;
        auto_datatype = 0;
        data_optn = 0;
    } else {
        data_optn++;
        if (data_optn == 3) {
            data_optn = guessdata_optn;
            auto_datatype = 1;
        }
    }
    recode();
    estimatebasefreqs();
}

void setcodonpositions() {
    codon_optn = (codon_optn + 1) % 5;
    recode();
    if (Frequ_optn) estimatebasefreqs();
}

void setdoublets() {
    const bool odd = Maxseqc % 2 == 1;
    const bool bythree = Maxseqc % 3 == 0;
    if (odd && bythree) {
        SHcodon = 1;
        std::printf("\n\n\nThis is the only possible option for the data set!\n");
    } else if (!odd && !bythree) {
        SHcodon = 0;
        std::printf("\n\n\nThis is the only possible option for the data set!\n");
    } else if (!odd && bythree) {
        SHcodon = SHcodon ? 0 : 1;
        recode();
        if (Frequ_optn) estimatebasefreqs();
    } else {
        refuse();  // odd and not a multiple of three: no doublets at all
    }
}

// The single-site HKY model with its starting parameters.
void sethkymodel() {
    tstvf84 = 0.0;
    TSparam = 2.0;
    YRparam = 1.0;
    nuc_optn = 1;
    SH_optn = 0;
    HKY_optn = 1;
    TN_optn = 0;
    GTR_optn = 0;
    optim_optn = 1;
}

void nextnucleotidemodel() {
    if (nuc_optn && HKY_optn) {  // HKY -> TN
        HKY_optn = 0;
        TN_optn = 1;
        tstvf84 = 0.0;
        TSparam = 2.0;
        YRparam = 0.9;
        nuc_optn = 1;
        SH_optn = 0;
        GTR_optn = 0;
        optim_optn = 1;
    } else if (nuc_optn && TN_optn) {  // TN -> GTR
        tstvf84 = 0.0;
        TSparam = 2.0;
        YRparam = 0.9;
        GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
        SH_optn = 0;
        nuc_optn = 1;
        HKY_optn = 0;
        TN_optn = 0;
        GTR_optn = 1;
        optim_optn = 0;
    } else if (nuc_optn && GTR_optn) {  // GTR -> SH, where doublets can be formed
        if (Maxseqc % 2 == 1 && Maxseqc % 3 != 0) {
            std::printf("\n\n\nSH model not available for the data set!\n");
            sethkymodel();
            return;
        }
        SHcodon = (Maxseqc % 2 == 1) ? 1 : 0;
        sethkymodel();
        nuc_optn = 0;
        SH_optn = 1;
        recode();
        estimatebasefreqs();
    } else {  // SH (or no nucleotide model) -> HKY
        sethkymodel();
        recode();
        estimatebasefreqs();
    }
}

void nextaminoacidmodel() {
    if (auto_aamodel != 0) selectaminoacidmodel(aminoacidmodel::dayhoff);
    else if (Dayhf_optn) selectaminoacidmodel(aminoacidmodel::jtt);
    else if (Jtt_optn) selectaminoacidmodel(aminoacidmodel::mtrev24);
    else if (mtrev_optn) selectaminoacidmodel(aminoacidmodel::blosum62);
    else if (blosum62_optn) selectaminoacidmodel(aminoacidmodel::vt);
    else if (vtmv_optn) selectaminoacidmodel(aminoacidmodel::wag);
    else {  // after WAG: back to the guessed model
        restoreguessedaminoacidmodel();
        auto_aamodel = guessauto_aamodel;
        return;
    }
    auto_aamodel = 0;
}

void nextmodel() {
    if (data_optn == 0) nextnucleotidemodel();
    else if (data_optn == 1) nextaminoacidmodel();
    else std::printf("\n\n\nNo other model available!\n");
}

void setratehetmodel() {
    rhetmode = (rhetmode + 1) % 4;
    switch (rhetmode) {
        case 0:
            numcats = 1;
            Geta = 0.05;
            fracinv = 0.0;
            grate_optim = 0;
            fracinv_optim = 0;
            break;
        case 1:
            numcats = 8;
            Geta = 0.05;
            fracinv = 0.0;
            fracinv_optim = 0;
            grate_optim = 1;
            break;
        case 2:
            Geta = 0.05;
            grate_optim = 0;
            fracinv = 0.0;
            fracinv_optim = 1;
            approxp_optn = 0;
            numcats = 1;
            break;
        default:
            numcats = 8;
            approxp_optn = 0;
            Geta = 0.05;
            fracinv = 0.0;
            fracinv_optim = 1;
            grate_optim = 1;
            break;
    }
}

void setnexusoutput() {
    std::printf("\n");
    if (savenexus_optn) {
        savenexus_optn = 0;
    } else {
        savenexus_optn = 1;
        savenexusjoin_optn = 1;
        savenexusptorder_optn = 1;
        savenexusptsplits_optn = 1;
    }
}

// Applies one menu key; returns false when the user confirmed.
bool applykey(int key) {
    switch (key) {
        case '\n': break;
        case 'y':
            if (gtrratesallzero()) {
                std::printf("\n\n\nAt least one of the six substitution rates must be larger than zero!\n");
                break;
            }
            std::printf("\n");
            return false;
        case 'q':
            std::printf("\n\n\n");
            endprogram(0);
        case 'b': typ_optn = (typ_optn == analysistype::tree && seqnumcheck != 1) ? analysistype::mapping : analysistype::tree; break;
        case 'k':
            if (treereconstruction()) settreesearch();
            else refuse();
            break;
        case 'v':
            if (!quartetpuzzling()) refuse();
            else if (quartcrit_optn == 0) { quartcrit_optn = 1; approxqp_optn = 0; }
            else { quartcrit_optn = 0; approxqp_optn = 1; }
            break;
        case 'u':
            if (quartetpuzzling()) show_optn = !show_optn;
            else refuse();
            break;
        case 'n':
            if (quartetpuzzling()) numberofpuzzlingsteps();
            else if (likelihoodmapping()) numberofmappingquartets();
            else refuse();
            break;
        case 'j':
            if (quartetpuzzling()) listqptrees_optn = (listqptrees_optn + 1) % 4;
            else refuse();
            break;
        case '9': setnexusoutput(); break;
        case 'o':
            if (quartetpuzzling()) outgroupdialogue();
            else refuse();
            break;
        case 'z':
            if (clockpossible()) compclock = !compclock;
            else refuse();
            break;
        case 'l':
            if (compclock && clockpossible()) rootlocationdialogue();
            else refuse();
            break;
        case 'g':
            if (likelihoodmapping()) clusterdialogue();
            else refuse();
            break;
        case 'e':
            if (invariablesites() && fracinv_optim) std::printf("\n\n\nInvariable sites estimation needs to be exact!\n");
            else approxp_optn = !approxp_optn;
            break;
        case 'x': setestimationtree(); break;
        case 'd': setdatatype(); break;
        case 'h':
            if (codonpositionspossible()) setcodonpositions();
            else if (shdoublets()) setdoublets();
            else refuse();
            break;
        case 'm': nextmodel(); break;
        case 't':
            if (data_optn == 0) transitiontransversiondialogue();
            else refuse();
            break;
        case 'r':
            if (singlesitenucleotides() && TN_optn) yrtransitiondialogue();
            else refuse();
            break;
        case 'p':
            if (singlesitenucleotides() && TN_optn) f84dialogue();
            else refuse();
            break;
        case '1': case '2': case '3': case '4': case '5': case '6':
            if (singlesitenucleotides() && GTR_optn) gtrratedialogue(key);
            else refuse();
            break;
        case 'f':
            if (Frequ_optn == 0) estimatebasefreqs();
            else frequencydialogue();
            break;
        case 's':
            if (shdoublets()) sym_optn = !sym_optn;
            else refuse();
            break;
        case 'w': setratehetmodel(); break;
        case 'i':
            if (invariablesites()) invariablesitesdialogue();
            else refuse();
            break;
        case 'a':
            if (gammarates()) gammaalphadialogue();
            else refuse();
            break;
        case 'c':
            if (gammarates()) gammacategoriesdialogue();
            else refuse();
            break;
        default: refuse(); break;
    }
    return true;
}

// A sequence made only of gaps and ambiguous characters carries no information; all such
// sequences are named and the run stops.
void checkinformativesequences() {
    std::string names;
    bool found = false;
    for (int i = 0; i < Maxspc; i++) {
        if (Seqgapchar[i] + Seqotherchar[i] != Maxsite) continue;
        if (found) names += "', '";
        names += shortidentifier(i);
        found = true;
    }
    if (!found) return;
    std::printf("\n\n\n");
    unabletoproceed("only ambiguous characters ('-', '?', 'X', ...) \nin sequence(s) '" + names + "'");
}

}  // namespace

void setoptions() {
    menustart();
    bool waiting = true;
    while (waiting) {
        printmenu();
        waiting = applykey(readkey());
    }
    checkinformativesequences();
}

}  // namespace zandel
