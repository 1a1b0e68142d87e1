/*
 * Settles the settings of a run, in a text menu or, in batch mode, from the named options alone.
 * setoptions repeats one cycle: printmenu shows the current settings, readkey takes a key, and
 * applykey changes a setting or opens a dialogue, until the key y is accepted. Settings are
 * globals shared with the rest of the program; some are changed here directly, others through
 * setters that keep dependent settings in step. Answers pass through readanswerline, which also
 * records them for the run record.
 */
#include "run/menu.h"

#include <cctype>
#include <cmath>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <optional>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "model/ratematrix.h"
#include "run/named_options.h"
#include "run/settings.h"
#include "run/setters.h"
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
    // An empty line passes this test, because c is then the newline; the loop below ends at once
    // and the answer is an empty string.
    if (c == EOF) unabletoproceed("end of input while waiting for an answer");
    std::string line;
    while (c != EOF && c != '\n') {
        if (line.size() < answerkeep) line.push_back(static_cast<char>(c));
        c = std::getc(stdin);
    }
    if (!line.empty() && line.back() == '\r') line.pop_back();  // answers typed on DOS terminals
    // Recorded for the run record, which stores these lines as menu_answers. The line goes in as
    // the dialogues see it, cut to answerkeep characters and without the carriage return.
    menuanswers.push_back(line);
    return line;
}

// A menu key: the first character of the line, lower-cased; '\n' for an empty line.
int readkey() {
    const std::string line = readanswerline(false);
    // applykey takes this key as no change, so the menu is printed again. clusterkeyaccepted
    // refuses it, so the question for that sequence is repeated.
    if (line.empty()) return '\n';
    // The cast matters where char is signed: a byte above 127 would reach tolower as a negative
    // number, for which its behaviour is undefined.
    return std::tolower(static_cast<unsigned char>(line[0]));
}

// A real number at the start of the line (leading blanks skipped, trailing text ignored, as
// formatted input does). Empty when the line does not start with a finite number.
std::optional<double> readreal() {
    const std::string line = readanswerline(true);
    const char* start = line.c_str();
    char* end = nullptr;
    const double value = std::strtod(start, &end);
    // When nothing could be converted, strtod leaves end at start. "0.5abc" gives 0.5 and "abc"
    // gives nothing; "inf", "nan" and an overflowing "1e999" are dropped by the finiteness test.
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
    // Reading stops at the first character that is no digit, so "12.7" gives 12 and "1e3" gives 1.
    if (end == start) return std::nullopt;
    return value;
}

void refuse() { std::printf("\n\n\nThis is not a possible option!\n"); }

// The identifier of sequence i up to its first blank.
std::string shortidentifier(int i) {
    // The length is passed explicitly, so the copy does not depend on a terminating null after the
    // name.
    return std::string(Identif[i], idlength(i));
}

const char* yesno(int flag) { return flag ? "Yes" : "No"; }

// Keys that the menu shows only for some settings, and accepts only when it shows them.
bool rootlocationavailable() { return clockpossible() && compclock; }        // l
bool tnparametersavailable() { return singlesitenucleotides() && TN_optn; }  // r, p
bool gtrratesavailable() { return singlesitenucleotides() && GTR_optn; }     // 1 .. 6

// ---------------------------------------------------------------------------------------------
// The display

void printsubstitutionmodel() {
    // The model name goes on the same line as this label, so the branch taken below has to supply
    // the newline.
    std::printf(" m                Model of substitution?  ");
    if (singlesitenucleotides()) {
        if (HKY_optn) std::printf("HKY (Hasegawa et al. 1985)\n");
        if (tnparametersavailable()) {
            std::printf("TN (Tamura-Nei 1993)\n");
            std::printf(" p      Constrain TN model to F84 model?  ");
            // Zero means that the two TN parameters are not tied to an F84 ratio. The dialogues
            // for t, r and the frequencies set it back to zero.
            if (tstvf84 == 0.0) std::printf("No\n");
            else std::printf("Yes (Ts/Tv ratio = %.2f)\n", tstvf84);
        }
        if (GTR_optn) std::printf("GTR (e.g. Lanave et al. 1980)\n");
        if (HKY_optn || TN_optn) {
            std::printf(" t    Transition/transversion parameter?  ");
            // The same flag decides the line for r below, so both parameters are shown as
            // estimated or both as numbers.
            if (optim_optn) std::printf("Estimate from data set\n");
            else std::printf("%.2f\n", TSparam);
        }
        if (tnparametersavailable()) {
            std::printf(" r             Y/R transition parameter?  ");
            if (optim_optn) std::printf("Estimate from data set\n");
            else std::printf("%.2f\n", YRparam);
        }
        if (gtrratesavailable()) {
            // The rates stand two to a line. The first is padded to 23 characters so that the
            // second column starts at the same place whatever its digits.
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
        // The flags are tested one by one, not as a chain, so the line is right only while exactly
        // one amino acid model is set.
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
    // seqnumcheck 1 rules out every quartet method, 2 rules out only quartet puzzling. The keys b,
    // k and x test the same value when they choose the next setting.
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
        // outgroup counts from 0 and the user from 1, so a stored 4 is shown as 5.
        std::printf(" (%d)\n", outgroup + 1);
    }

    if (clockpossible()) {
        std::printf(" z     Compute clocklike branch lengths?  %s\n", yesno(compclock));
        if (rootlocationavailable()) {
            std::printf(" l                     Location of root?  ");
            // A negative locroot asks for the automatic search. Values below Maxspc are the
            // branches leading to the sequences, with the same index, and higher ones are internal
            // branches. With 5 sequences, 0 to 4 are sequence branches and 5 and 6 internal ones,
            // shown as 6 and 7.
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
        // One cluster is the value for no clustering; clusterdialogue also takes any other value
        // as clusters being defined.
        if (numclust == 1) std::printf("No\n");
        else std::printf("Yes (%d clusters as specified)\n", numclust);
        std::printf(" n                   Number of quartets?  ");
        // Zero in lmqts stands for all quartets, so the number shown then comes from Numquartets,
        // which numberofmappingquartets has compnumqts bring up to date.
        if (lmqts == 0) std::printf("%llu (all possible)\n", static_cast<unsigned long long>(Numquartets));
        else std::printf("%lu (random choice)\n", static_cast<unsigned long>(lmqts));
    }

    std::printf(" e                  Parameter estimates?  %s",
                approxp_optn ? "Approximate (faster)\n" : "Exact (slow)\n");
    std::printf(" x            Parameter estimation uses?  ");
    // utree_optn counts only while user trees are being evaluated; in the other modes the choice
    // is between sampling and the neighbor-joining tree.
    if (usertreemode() && utree_optn) std::printf("1st input tree\n");
    else if (qcalg_optn == 1) std::printf("Quartet sampling + NJ tree\n");
    else std::printf("Neighbor-joining tree\n");

    std::printf("SUBSTITUTION PROCESS\n");
    std::printf(" d          Type of sequence input data?  ");
    if (auto_datatype == 1) std::printf("Auto: ");
    if (data_optn == 0) std::printf("Nucleotides\n");
    else if (data_optn == 1) std::printf("Amino acids\n");
    else std::printf("Binary states\n");

    // The key h has two uses: the codon positions here, and the way doublets are formed, which
    // printsubstitutionmodel shows for the SH model. applykey tests for the codon positions first.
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
        // Geta holds the shape in another form: alpha is (1 - Geta) / Geta. Geta 0.8 gives alpha
        // 0.25, Geta 0.5 gives 1 and Geta 0.2 gives 4, so a value above 0.5 means alpha below 1,
        // the strong case. Geta must not be 0 here.
        if (grate_optim) std::printf("Estimate from data set\n");
        else if (Geta > 0.5) std::printf("%.2f (strong rate heterogeneity)\n", (1.0 - Geta) / Geta);
        else std::printf("%.2f (weak rate heterogeneity)\n", (1.0 - Geta) / Geta);
        std::printf(" c      Number of Gamma rate categories?  %d\n", numcats);
    }

    std::printf("\nQuit [q], confirm [y], or change [menu] settings: ");
    // The prompt ends without a newline, so a line-buffered terminal could hold it back while the
    // program waits for the key.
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
        // A count below one is replaced by 1000, whereas a count above maxcount, further down,
        // leaves the old number in place.
        setpuzzlingsteps(1000);
    } else if (static_cast<unsigned long long>(*answer) > maxcount) {
        // Numbers below one are already handled, so the cast to unsigned in this test keeps the
        // value. Without that order, -1 would turn into a huge count.
        std::printf("\n\n\nThe number of puzzling steps can't be larger than %llu\n", maxcount);
    } else {
        setpuzzlingsteps(static_cast<unsigned long long>(*answer));
    }
}

void numberofmappingquartets() {
    std::printf("\n\nEnter zero to use all possible quartets in the analysis!\n");
    std::printf("\nNumber of random quartets: ");
    const auto answer = readinteger();
    // Zero is let through to setmappingquartets on purpose, as it selects all quartets. A negative
    // or too large number, or no number, leaves lmqts as it was.
    if (answer && *answer < 0)
        std::printf("\n\n\nThe number of quartets can't be negative\n");
    else if (answer && static_cast<unsigned long long>(*answer) > maxcount)
        std::printf("\n\n\nThe number of quartets can't be larger than %llu\n", maxcount);
    else if (answer)
        setmappingquartets(static_cast<unsigned long long>(*answer));
    // Called after every kind of answer, a refused one included, so that the count the menu prints
    // next fits the current clusters and settings.
    compnumqts();
}

void outgroupdialogue() {
    std::printf("\n\n\nSequence to be displayed as outgroup (1-%d, or 0 for last): ", Maxspc);
    const auto answer = readinteger();
    if (!answer) return;
    long long seq = *answer;
    // A number out of range selects the first sequence, while 0 is the shorthand for the last.
    // With 8 sequences, 9 becomes 1 and is stored as 0; 0 becomes 8 and is stored as 7.
    if (seq < 0 || seq > Maxspc) {
        std::printf("\n\n\nSequences are numbered from 1 to %d\n", Maxspc);
        seq = 1;
    }
    if (seq == 0) seq = Maxspc;
    outgroup = static_cast<int>(seq - 1);
}

void rootlocationdialogue() {
    // An unrooted tree of n sequences with only threefold inner nodes has 2n - 3 branches: 6
    // sequences give 9, of which 6 lead to sequences and 3 are internal.
    const int branches = 2 * Maxspc - 3;
    std::printf("\n\n\nEnter an invalid branch number to search for the best location!\n");
    std::printf("\nPlace root at branch (1-%d, 0=automatic): ", branches);
    const auto answer = readinteger();
    if (!answer) return;
    long long branch = *answer;
    // Every number out of range is folded to 0, which the next line stores as -1, the automatic
    // search. With 6 sequences, 10 ends as -1, while 7 is stored as 6, the first internal branch.
    if (branch < 1 || branch > branches) branch = 0;
    locroot = static_cast<int>(branch - 1);
}

// A parameter that is fixed or estimated: a number in [low, high] fixes it, any other number has
// it estimated from the data set. shownlow is the lower end the prompt names.
void valueorestimatedialogue(const char* name, double shownlow, double low, double high, void (*fix)(double),
                             void (*estimate)()) {
    std::printf("\n\n\nEnter an invalid value for estimation from data set!\n");
    std::printf("\n%s (%.2f-%.2f): ", name, shownlow, high);
    const auto answer = readreal();
    // Returning before either function is called is what keeps both the value and the estimate
    // choice untouched.
    if (!answer) return;
    // The test uses low, not the shownlow of the prompt, and both ends of the range are accepted.
    // fix and estimate are setters, so the caller decides which parameter is meant.
    if (*answer >= low && *answer <= high) fix(*answer);
    else estimate();
}

void transitiontransversiondialogue() {
    // The F84 model derives both TN parameters from one ratio, so it no longer holds once this
    // parameter is handled by itself.
    tstvf84 = 0.0;
    valueorestimatedialogue("Transition/transversion parameter", tsmin, tsmin, tsmax, fixtransitionparameter,
                            estimatetransitionparameter);
}

void yrtransitiondialogue() {
    // Dropped for the same reason as in the dialogue for t.
    tstvf84 = 0.0;
    valueorestimatedialogue("Y/R transition parameter", yrmin, yrmin, yrmax, fixyrparameter, estimateyrparameter);
}

void f84dialogue() {
    std::printf("\n\n\nThe F84 model (Felsenstein 1984) is a restricted TN model, and the one\n");
    std::printf("F84 parameter uniquely determines the two corresponding TN parameters!\n\n");
    std::printf("F84 expected transition/transversion ratio: ");
    const auto answer = readreal();
    if (!answer) return;
    // The ratio is handed on as typed; unlike the other parameters it has no range test or
    // estimate choice here.
    setf84ratio(*answer);
}

void gtrratedialogue(int key) {
    static const char* const prompts[6] = {
        "\nA-C substitution rate: ", "\nA-G substitution rate: ", "\nA-T substitution rate: ",
        "\nC-G substitution rate: ", "\nC-T substitution rate: ", "\nG-T substitution rate: "};
    // Turns the key into an index from 0: '3' gives 2, the A-T rate. applykey calls this only for
    // the keys 1 to 6; another key would read outside prompts. setgtrrate takes the same index, so
    // the order of the prompts must match its numbering.
    const int k = key - '1';
    std::printf("%s", prompts[k]);
    const auto answer = readreal();
    if (!answer) return;
    // A negative rate gives no valid rate matrix: the rate stays as it was.
    if (!setgtrrate(k, *answer)) std::printf("\n\n\nA substitution rate can't be negative\n");
}

void invariablesitesdialogue() {
    valueorestimatedialogue("Fraction of invariable sites among all sites", 0.00, 0.0, pinvmax, fixinvariablefraction,
                            estimateinvariablefraction);
}

void gammaalphadialogue() {
    valueorestimatedialogue("Gamma distribution parameter alpha", 0.01, alphamin, alphamax, fixgammashape,
                            estimategammashape);
}

void gammacategoriesdialogue() {
    std::printf("\n\n\nNumber of Gamma rate categories (%d-%d): ", mincategories, maxcategories);
    const auto answer = readinteger();
    if (!answer) return;
    // A count out of range is not ignored: it selects the smallest number of categories, after the
    // notice.
    if (*answer < mincategories || *answer > maxcategories) {
        std::printf("\n\n\nThis number of categories is not available!\n");
        setcategories(mincategories);
    } else {
        setcategories(static_cast<int>(*answer));
    }
}

// Frequencies typed as percentages for all states but the last, which takes the remainder.
void frequencydialogue() {
    // From here on the frequencies count as specified. The exits that give up the typed values
    // call estimatebasefreqs to go back to those of the data set.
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
    // Has to come before the loop, which reads Freqtpm[i] when an answer holds no number.
    ensuresize(Freqtpm, static_cast<std::size_t>(states), "step 1 in new_dvector");
    std::vector<double> fractions;
    double sum = 0.0;
    // The last state is not asked for. With four nucleotides and the answers 30, 20 and 10,
    // fractions ends as 0.3, 0.2 and 0.1, and 0.4 is left for the fourth.
    for (int i = 0; i < states - 1; i++) {
        std::printf("pi(%s) = ", int2code(i));
        const auto answer = readreal();
        const double freq = answer ? *answer / 100.0 : Freqtpm[i];  // no number: keep this state's value
        // sum holds the states before this one, so the check can judge the new value together with
        // them. A problem ends the dialogue at once: the fractions typed so far are discarded and
        // the frequencies are estimated.
        if (const char* problem = frequencyproblem(freq, sum)) {
            std::printf("%s", problem);
            estimatebasefreqs();
            return;
        }
        sum += freq;
        fractions.push_back(freq);
    }
    // The values are handed over only when all of them passed, so a broken-off dialogue never
    // leaves a half-typed set.
    fixfrequencies(fractions);
}

// c counts only from three clusters on and d only with four, so with two clusters the letter c
// makes clusterdialogue ask again. x is accepted with every number of clusters.
bool clusterkeyaccepted(int key, int clusters) {
    return key == 'a' || key == 'b' || key == 'x' || (key == 'c' && clusters >= 3) ||
           (key == 'd' && clusters == 4);
}

void clusterdialogue() {
    if (numclust != 1) {  // clusters defined: the key switches clustering off
        clearclusters();
        return;
    }
    clustA = clustB = clustC = clustD = 0;
    std::printf("\n\n\nNumber of clusters (2-4): ");
    const auto answer = readinteger();
    // No number is no usable count either: clustering stays off with the same notice.
    if (!answer || *answer < 2 || *answer > 4) {
        std::printf("\n\n\nOnly 2, 3, or 4 clusters possible\n");
        clearclusters();
        return;
    }
    const int clusters = static_cast<int>(*answer);

    std::printf("\nDistribute all sequences over the ");
    if (clusters == 2) {
        std::printf("two clusters a and b (At least two\n");
        std::printf("sequences per cluster are necessary), ");
    } else if (clusters == 3) {
        std::printf("three clusters a, b, and c\n");
        std::printf("(At least one sequence in cluster a and b, and at least two\n");
        std::printf("sequences in c are necessary), ");
    } else {
        std::printf("four clusters a, b, c, and d\n");
        std::printf("(At least one sequence per cluster is necessary),\n");
    }
    std::printf("type x to exclude a sequence:\n\n");

    std::string letters;
    for (int i = 0; i < Maxspc; i++) {
        int key;
        // Repeats until the letter is accepted, so letters gets one entry for each sequence and
        // entry i belongs to sequence i. Only the first character of a line counts. The loop
        // cannot run on after the end of input, because readanswerline stops the run there.
        do {
            fputid10(stdout, i);
            std::printf(": ");
            key = readkey();
        } while (!clusterkeyaccepted(key, clusters));
        letters.push_back(static_cast<char>(key));
    }

    // An empty list means that the clusters were accepted. Otherwise the texts say what was wrong,
    // and no sizes are printed.
    const std::vector<std::string> problems = setclusters(clusters, letters);
    for (const std::string& problem : problems) std::printf("%s", problem.c_str());
    if (problems.empty()) {
        std::printf("\nNumber of sequences in each cluster:\n\n");
        std::printf("Cluster a: %d\n", clustA);
        std::printf("Cluster b: %d\n", clustB);
        if (numclust >= 3) std::printf("Cluster c: %d\n", clustC);
        if (numclust == 4) std::printf("Cluster d: %d\n", clustD);
        std::printf("\nExcluded sequences: ");
        // The excluded sequences are what the clusters leave over: of 10 sequences with 4 in a and
        // 3 in b, 3 are excluded. Clusters that are not in use must therefore count 0.
        std::printf("%d\n", Maxspc - clustA - clustB - clustC - clustD);
    }
}

// ---------------------------------------------------------------------------------------------
// Keys that cycle through choices

void nexttreesearch() {
    // The remainder brings the last procedure, the distances, back to quartet puzzling, which has
    // the number 0.
    int next = (zandelmode + 1) % treesearch::count;
    // Too few and too many sequences both rule out puzzling, so its place in the round is passed
    // over.
    if (next == treesearch::puzzling && seqnumcheck != 0) next = treesearch::usertrees;
    setanalysis(analysistype::tree, next);
}

void nextestimationtree() {
    // Without user trees the key switches between neighbor joining and sampling. With them the
    // round is user tree, neighbor joining, sampling and user tree again. Sampling needs quartets,
    // so it is left out when seqnumcheck is 1.
    const estimationtree now = currentestimationtree();
    if (!usertreemode()) {
        setestimationtree(now == estimationtree::neighborjoining && seqnumcheck != 1 ? estimationtree::sampling
                                                                                     : estimationtree::neighborjoining);
    } else if (now == estimationtree::usertree) {
        setestimationtree(estimationtree::neighborjoining);
    } else if (now == estimationtree::neighborjoining && seqnumcheck != 1) {
        setestimationtree(estimationtree::sampling);
    } else {
        setestimationtree(estimationtree::usertree);
    }
}

void nextdatatype() {
    // The round is automatic, nucleotides (0), amino acids (1), binary states (2) and automatic
    // again. The automatic choice is tested first because data_optn then already holds the type
    // that was detected, from which the round would otherwise go on.
    if (auto_datatype == 1) setdatatype(0);
    else if (data_optn + 1 == 3) setdatatype(automaticdatatype);
    else setdatatype(data_optn + 1);
}

void nextdoublets() {
    const std::vector<int> possible = possibledoublets();
    if (possible.empty()) {
        refuse();  // odd and not a multiple of three: no doublets at all
    } else if (possible.size() == 1) {
        // With one way of forming doublets there is nothing to switch; the setting is put on that
        // way and the user is told why nothing changes.
        SHcodon = possible[0];
        std::printf("\n\n\nThis is the only possible option for the data set!\n");
    } else {
        setdoublets(SHcodon ? 0 : 1);
    }
}

void nextnucleotidemodel() {
    // The round is HKY, TN, GTR, SH and HKY again; SH is passed over when the data set cannot form
    // doublets.
    if (nuc_optn && HKY_optn) {
        setnucleotidemodel(nucleotidemodel::tn);
    } else if (nuc_optn && TN_optn) {
        setnucleotidemodel(nucleotidemodel::gtr);
    } else if (nuc_optn && GTR_optn) {  // GTR -> SH, where doublets can be formed
        if (shpossible()) {
            setnucleotidemodel(nucleotidemodel::sh);
        } else {
            std::printf("\n\n\nSH model not available for the data set!\n");
            setnucleotidemodel(nucleotidemodel::hky);
        }
    } else {  // SH (or no nucleotide model) -> HKY, in single sites
        // Read before the setter runs, because choosing HKY changes the model flags and the old
        // state would be lost.
        const bool fromdoublets = SH_optn != 0;
        setnucleotidemodel(nucleotidemodel::hky);  // recodes when leaving doublets
        // The setter recodes only on leaving doublets, so in the other case the coding is renewed
        // here, and the frequencies are then estimated from it.
        if (!fromdoublets) {
            recode();
            estimatebasefreqs();
        }
    }
}

void nextaminoacidmodel() {
    // Must be tested before the flags, since a guessed or default model has its own flag set as
    // well. With a guessed JTT the key thus starts the round at Dayhoff instead of going on to
    // mtREV24.
    if (auto_aamodel != 0) setaminoacidmodel(aminoacidmodel::dayhoff);
    else if (Dayhf_optn) setaminoacidmodel(aminoacidmodel::jtt);
    else if (Jtt_optn) setaminoacidmodel(aminoacidmodel::mtrev24);
    else if (mtrev_optn) setaminoacidmodel(aminoacidmodel::blosum62);
    else if (blosum62_optn) setaminoacidmodel(aminoacidmodel::vt);
    else if (vtmv_optn) setaminoacidmodel(aminoacidmodel::wag);
    else {  // after WAG: back to the guessed model
        restoreguessedaminoacidmodel();
        // Brings back the mark that the menu prints as "Auto:" or "Def.:", and lets the next m
        // start the round at Dayhoff again.
        auto_aamodel = guessauto_aamodel;
    }
}

void nextmodel() {
    if (data_optn == 0) nextnucleotidemodel();
    else if (data_optn == 1) nextaminoacidmodel();
    else std::printf("\n\n\nNo other model available!\n");
}

// Applies one menu key; returns false when the user confirmed.
bool applykey(int key) {
    switch (key) {
        case '\n': break;
        case 'y':
            // While the GTR rates have a problem, y is answered with its text and the menu comes
            // back, so the user can correct them.
            if (const std::string problem = gtrrateproblem(); !problem.empty()) {
                std::printf("\n\n\n%s\n", problem.c_str());
                break;
            }
            std::printf("\n");
            return false;
        case 'q':
            std::printf("\n\n\n");
            // No break follows, so this case relies on endprogram not returning; otherwise control
            // would run into the case for b.
            endprogram(0);
        // Mapping can be chosen only from tree reconstruction and with enough sequences for
        // quartets. zandelmode is passed on unchanged, so the tree search chosen earlier is still
        // there on the way back.
        case 'b': setanalysis((typ_optn == analysistype::tree && seqnumcheck != 1) ? analysistype::mapping : analysistype::tree, zandelmode); break;
        case 'k':
            if (treereconstruction()) nexttreesearch();
            else refuse();
            break;
        case 'v':
            if (!quartetpuzzling()) refuse();
            else setexactquartets(quartcrit_optn == 0);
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
            // Runs through the four choices 0 to 3 of the menu line: after 3, chronological only,
            // comes 0, no list.
            if (quartetpuzzling()) listqptrees_optn = (listqptrees_optn + 1) % 4;
            else refuse();
            break;
        case '9':
            std::printf("\n");
            setnexusoutput(!savenexus_optn);
            break;
        case 'o':
            if (quartetpuzzling()) outgroupdialogue();
            else refuse();
            break;
        case 'z':
            // Switching the clock off also takes away the key l, since rootlocationavailable tests
            // compclock; locroot itself is not changed here.
            if (clockpossible()) compclock = !compclock;
            else refuse();
            break;
        case 'l':
            if (rootlocationavailable()) rootlocationdialogue();
            else refuse();
            break;
        case 'g':
            if (likelihoodmapping()) clusterdialogue();
            else refuse();
            break;
        case 'e':
            // Asks for the opposite of the current choice; a false result means that the setter
            // refused it.
            if (!setapproximateestimates(!approxp_optn))
                std::printf("\n\n\nInvariable sites estimation needs to be exact!\n");
            break;
        case 'x': nextestimationtree(); break;
        case 'd': nextdatatype(); break;
        case 'h':
            // Steps through the five selections 0 to 4; after 4, first and second positions, all
            // positions are used again.
            if (codonpositionspossible()) setcodonpositions((codon_optn + 1) % 5);
            else if (shdoublets()) nextdoublets();
            else refuse();
            break;
        case 'm': nextmodel(); break;
        case 't':
            if (data_optn == 0) transitiontransversiondialogue();
            else refuse();
            break;
        case 'r':
            if (tnparametersavailable()) yrtransitiondialogue();
            else refuse();
            break;
        case 'p':
            if (tnparametersavailable()) f84dialogue();
            else refuse();
            break;
        case '1': case '2': case '3': case '4': case '5': case '6':
            if (gtrratesavailable()) gtrratedialogue(key);
            else refuse();
            break;
        case 'f':
            // Acts as a switch: specified frequencies go back to estimation at once, while
            // estimated ones open the dialogue for typing values.
            if (Frequ_optn == 0) estimatebasefreqs();
            else frequencydialogue();
            break;
        case 's':
            if (shdoublets()) sym_optn = !sym_optn;
            else refuse();
            break;
        // The order is uniform, Gamma, two rates, mixed and uniform again. Which of the keys i, a
        // and c are then accepted depends on the model reached.
        case 'w': setratemodel((rhetmode + 1) % 4); break;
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
    // Any key that gets here, a refused one included, keeps the menu open; only an accepted y
    // returns false.
    return true;
}

// A sequence made only of gaps and ambiguous characters carries no information; all such
// sequences are named and the run stops.
void checkinformativesequences() {
    std::string names;
    bool found = false;
    for (int i = 0; i < Maxspc; i++) {
        // The sequence is passed over unless gaps and ambiguous characters together fill all its
        // sites. With 300 sites, 120 gaps and 180 ambiguous characters name it, while 120 and 179
        // leave one informative site.
        if (Seqgapchar[i] + Seqotherchar[i] != Maxsite) continue;
        // The separator closes one quotation mark and opens the next; the message supplies the
        // outermost pair, so two names come out as 'one', 'two'.
        if (found) names += "', '";
        names += shortidentifier(i);
        found = true;
    }
    if (!found) return;
    std::printf("\n\n\n");
    unabletoproceed("only ambiguous characters ('-', '?', 'X', ...) \nin sequence(s) '" + names + "'");
}

}  // namespace

// The named options are applied before the menu opens, so the menu starts from them and the user
// can still change them. In batch mode they are final, and no key is read.
void setoptions() {
    menustart();
    applynamedoptions();
    if (batch_optn) {
        // The confirmation without the menu: what "y" refuses stops the run.
        if (const std::string problem = gtrrateproblem(); !problem.empty()) optionerror("-gtrrates", problem);
    } else {
        bool waiting = true;
        // A pass prints the whole menu again, so a notice from applykey stands just above the
        // settings it concerns.
        while (waiting) {
            printmenu();
            waiting = applykey(readkey());
        }
    }
    // Done for both ways of choosing settings, and before the effective settings are printed, so a
    // run that stops here does not list them.
    checkinformativesequences();
    if (namedoptionsgiven()) printeffectivesettings();
}

}  // namespace zandel
