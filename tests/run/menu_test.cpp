// The settings menu, driven through standard input: every answer is fed from a temporary file
// that replaces stdin, and everything printed is captured and compared with the menu's texts.
#include <gtest/gtest.h>

#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <functional>
#include <string>
#include <unistd.h>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "run/menu.h"
#include "run/settings.h"
#include "util/errors.h"

namespace zandel {
namespace {

// Five sequences are enough for the quartet methods and keep the numbers small: there are 5
// possible quartets and 2 * 5 - 3 = 7 branches, values that return in many expectations below.
const std::vector<std::string> names5 = {"alpha", "beta", "gamma", "delta", "epsilon"};

// 12 sites with 17 A, 14 C, 15 G and 14 T in total.
const std::vector<std::string> unequal5 = {"ACGTACGTACGT", "ACGTACGTACGA", "AAGTACGTACGT", "ACGTTCGTACGT",
                                           "ACGTACGAACGT"};

// 12 sites, every sequence with three of each base: all frequencies 1/4.
const std::vector<std::string> equal5 = {"ACGTACGTACGT", "CAGTACGTACGT", "ACTGACGTACGT", "ACGTCAGTACGT",
                                         "ACGTACGTCATG"};

// Printed once for each display of the menu, so counting it tells how often the menu was shown.
const std::string prompt = "\nQuit [q], confirm [y], or change [menu] settings: ";
const std::string endofinput = "\n\n\nUnable to proceed (end of input while waiting for an answer)\n\n\n";
// The reply to a key that has no meaning in the current state. The menu then continues, so a later
// y is still read.
const std::string refusal = "\n\n\nThis is not a possible option!\n";

// The alignment as the reader leaves it.
void setalignment(const std::vector<std::string>& ids, const std::vector<std::string>& seqs) {
    // The sizes come first because the allocations and loops below use them. The number of sites
    // is taken from the first sequence, so all sequences handed in must be at least that long.
    Maxspc = static_cast<int>(ids.size());
    Maxseqc = static_cast<int>(seqs[0].size());
    Identif = new_cmatrix(Maxspc, 10);
    // Eleven columns leave one place behind a ten-character name. The loop below writes just the
    // characters of the name itself, without padding, unlike the fixed ten-character field above
    // it.
    Namestr = new_cmatrix(Maxspc, 11);
    Seqchars = new_cmatrix(Maxspc, Maxseqc);
    for (int i = 0; i < Maxspc; i++) {
        // Padding comes before cutting, so any name ends up with exactly ten characters: a shorter
        // one is filled with blanks and a longer one loses its end.
        const std::string padded = (ids[i] + std::string(10, ' ')).substr(0, 10);
        for (int k = 0; k < 10; k++) Identif[i][k] = padded[k];
        for (std::size_t k = 0; k < ids[i].size() && k < 10; k++) Namestr[i][k] = ids[i][k];
        for (int j = 0; j < Maxseqc; j++) Seqchars[i][j] = seqs[i][j];
    }
    // 1 stands for too few sequences for any quartet method, 2 for too many for quartet puzzling
    // only, and 0 for neither. Four sequences are the smallest set with a quartet.
    seqnumcheck = Maxspc < 4 ? 1 : (Maxspc > 257 ? 2 : 0);
    // The number of branches of an unrooted tree with two-way splits: 7 for five sequences. It
    // bounds the branch numbers accepted for the root.
    Maxbrnch = 2 * Maxspc - 3;
}

// The state the set-up leaves before the menu: coding and frequencies of the given data type, the
// default model, the guessed amino-acid model (JTT) and quartet puzzling as the default analysis.
void preparedata(int datatype) {
    // The codes are 0 for nucleotides, 1 for amino acids and 2 for binary states. The function
    // works on the alignment set before, so setalignment has to run first, and it leaves settings
    // such as the number of puzzling steps to the menu itself.
    data_optn = datatype;
    // These four settings decide which sites are coded and into how many states, so they must be
    // in place before the translation below.
    SH_optn = 0;
    nuc_optn = 1;
    codon_optn = 0;
    SHcodon = 0;
    translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
    // Needs the coded sequences, hence its place after the translation. Tests of the frequency
    // dialogue expect to get these estimates back.
    estimatebasefreqs();
    TSparam = 2.0;
    YRparam = 1.0;
    HKY_optn = 1;
    TN_optn = 0;
    GTR_optn = 0;
    optim_optn = 1;
    GTR_ACrate = GTR_AGrate = GTR_ATrate = GTR_CGrate = GTR_CTrate = GTR_GTrate = 1.0;
    // Exactly one amino-acid model may be on at a time; the test of the model cycle adds up all
    // seven flags and expects 1.
    Dayhf_optn = mtrev_optn = cprev_optn = blosum62_optn = vtmv_optn = wag_optn = 0;
    Jtt_optn = 1;
    auto_datatype = 1;
    // For amino-acid data the model counts as guessed and is shown with "Auto:". For other data it
    // is merely a default, shown with "Def.:" once the user switches to amino acids.
    auto_aamodel = datatype == 1 ? 1 : 2;
    guessDayhf_optn = guessmtrev_optn = guesscprev_optn = guessblosum62_optn = guessvtmv_optn = guesswag_optn = 0;
    guessJtt_optn = 1;
    guessauto_aamodel = auto_aamodel;
    // Quartet puzzling, 0, is the start only when the number of sequences allows it; otherwise the
    // user-tree mode, 1, takes its place.
    zandelmode = seqnumcheck != 0 ? 1 : 0;
    savenexus_optn = 0;
    savenexusjoin_optn = 1;
    savenexusptorder_optn = 0;
    savenexusptsplits_optn = 0;
    clustA = clustB = clustC = clustD = 0;
    // Each list has room for all sequences, since one cluster could receive every one of them.
    clusterA = new_ivector(Maxspc);
    clusterB = new_ivector(Maxspc);
    clusterC = new_ivector(Maxspc);
    clusterD = new_ivector(Maxspc);
}

// What one pass through the menu printed and how it ended. The chosen settings are not in here;
// tests read them from the globals before the next SetUp.
struct MenuRun {
    std::string out;      // everything printed
    bool exited = false;  // the program ended inside the menu
    int status = 0;       // its exit status
};

// The text of the last menu line that starts with the given question, up to its newline.
std::string lastvalue(const std::string& out, const std::string& question) {
    // Searches from the end because the menu is printed again after every answer, and only the
    // last display shows the final settings.
    const std::size_t at = out.rfind(question);
    // A recognisable text instead of an empty one, so a line that is not shown cannot be confused
    // with a line that has no value.
    if (at == std::string::npos) return "<line missing>";
    const std::size_t from = at + question.size();
    // Without a newline behind it, find returns npos and the count becomes very large; substr then
    // stops at the end of the text.
    return out.substr(from, out.find('\n', from) - from);
}

// Mostly used to count displays or messages, where it matters that something was printed exactly
// once or not at all.
int occurrences(const std::string& text, const std::string& part) {
    int n = 0;
    for (std::size_t at = text.find(part); at != std::string::npos; at = text.find(part, at + 1)) n++;
    return n;
}

// The size check has to stand first: with a tail longer than the text the subtraction would wrap
// round and compare would throw.
bool endswith(const std::string& text, const std::string& tail) {
    return text.size() >= tail.size() && text.compare(text.size() - tail.size(), tail.size(), tail) == 0;
}

class Menu : public ::testing::Test {
protected:
    // Also called by hand inside the tests, since each table row needs the untouched starting
    // state and the menu changes many globals.
    void SetUp() override {
        throw_on_exit = true;
        // The order is fixed, because preparedata translates the alignment that setalignment
        // stores.
        setalignment(names5, unequal5);
        preparedata(0);
    }
    void TearDown() override {
        throw_on_exit = false;
        // Moves standard input away from the answers file before that file is deleted, so nothing
        // later in the process goes on reading old answers.
        std::freopen("/dev/null", "r", stdin);
        if (!answersfile.empty()) std::remove(answersfile.c_str());
    }

    // Runs setoptions() with the given answers on standard input.
    MenuRun run(const std::string& answers) {
        // The file is created at the first run of a test and overwritten by later ones. mkstemp
        // puts the unique name into the string itself, which is why it gets writable data; its
        // descriptor is not needed, as the file is opened by name below.
        if (answersfile.empty()) {
            std::string pattern = testing::TempDir() + "menu_answers_XXXXXX";
            const int fd = mkstemp(pattern.data());
            if (fd >= 0) close(fd);
            answersfile = pattern;
        }
        // Opening for writing empties the file, so a short answer list is not followed by the rest
        // of a longer earlier one. Binary mode keeps carriage returns as they are given.
        FILE* fp = std::fopen(answersfile.c_str(), "wb");
        if (fp == nullptr) {
            // A failure is recorded and an empty result returned, because the ASSERT macros can be
            // used only in functions that return nothing.
            ADD_FAILURE() << "cannot write the answers file";
            return {};
        }
        std::fwrite(answers.data(), 1, answers.size(), fp);
        std::fclose(fp);
        // Reopening also clears the end-of-file state and any buffered input of the previous run,
        // so each menu starts reading at the first answer.
        if (std::freopen(answersfile.c_str(), "rb", stdin) == nullptr) {
            ADD_FAILURE() << "cannot read the answers file";
            return {};
        }
        MenuRun result;
        testing::internal::CaptureStdout();
        try {
            // Returns normally when the settings are confirmed. Quitting, running out of input and
            // a failed data check arrive as ProgramExit instead and are noted in the result.
            setoptions();
        } catch (const ProgramExit& e) {
            result.exited = true;
            result.status = e.status;
        }
        // Read after the catch, so the capture is ended and the menu text is available even when
        // the program wanted to exit.
        result.out = testing::internal::GetCapturedStdout();
        return result;
    }

    std::string answersfile;
};

// ---------------------------------------------------------------------------------------------
// The display

TEST_F(Menu, ShowsEveryDefaultLineForASmallNucleotideDataSet) {
    // Only settings that apply are listed: there is no root location without a clock, no Y/R
    // parameter under HKY and no Gamma lines with a uniform rate. With a single answer the menu is
    // shown once, so the whole output can be compared, including the newline printed on
    // confirmation.
    const std::string expected =
        "\n\n\nGENERAL OPTIONS\n"
        " b                     Type of analysis?  Tree reconstruction\n"
        " k                Tree search procedure?  Quartet puzzling\n"
        " v         Quartet evaluation criterion?  Exact maximum likelihood (ML)\n"
        " u             List unresolved quartets?  No\n"
        " n             Number of puzzling steps?  1000\n"
        " j             List puzzling step trees?  No\n"
        " 9   List puzzling trees/splits (NEXUS)?  No\n"
        " o                  Display as outgroup?  alpha (1)\n"
        " z     Compute clocklike branch lengths?  No\n"
        " e                  Parameter estimates?  Approximate (faster)\n"
        " x            Parameter estimation uses?  Neighbor-joining tree\n"
        "SUBSTITUTION PROCESS\n"
        " d          Type of sequence input data?  Auto: Nucleotides\n"
        " h             Codon positions selected?  Use all positions\n"
        " m                Model of substitution?  HKY (Hasegawa et al. 1985)\n"
        " t    Transition/transversion parameter?  Estimate from data set\n"
        " f               Nucleotide frequencies?  Estimate from data set\n"
        "RATE HETEROGENEITY\n"
        " w          Model of rate heterogeneity?  Uniform rate\n"
        "\nQuit [q], confirm [y], or change [menu] settings: "
        "\n";
    const MenuRun r = run("y\n");
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(r.out, expected);
}

// Three presses of w pass through Gamma and two-rate models to the mixed one. The two-rate step
// switches the parameter estimates to exact, which is why that line reads "Exact (slow)" although
// e was never pressed. All 5 quartets are used because no number was entered.
TEST_F(Menu, ShowsTheLikelihoodMappingAndModelLines) {
    // Likelihood mapping, TN with fixed parameters, mixed rate heterogeneity with alpha 1.
    const MenuRun r = run("b\nm\nt\n3\nr\n2\nw\nw\nw\na\n1\ny\n");
    ASSERT_FALSE(r.exited);
    // Everything before the last heading belongs to earlier displays, in which only some of the
    // changes had been made.
    const std::size_t last = r.out.rfind("\n\n\nGENERAL OPTIONS");
    ASSERT_NE(last, std::string::npos);
    const std::string expected =
        "\n\n\nGENERAL OPTIONS\n"
        " b                     Type of analysis?  Likelihood mapping\n"
        " g          Group sequences in clusters?  No\n"
        " n                   Number of quartets?  5 (all possible)\n"
        " e                  Parameter estimates?  Exact (slow)\n"
        " x            Parameter estimation uses?  Neighbor-joining tree\n"
        "SUBSTITUTION PROCESS\n"
        " d          Type of sequence input data?  Auto: Nucleotides\n"
        " h             Codon positions selected?  Use all positions\n"
        " m                Model of substitution?  TN (Tamura-Nei 1993)\n"
        " p      Constrain TN model to F84 model?  No\n"
        " t    Transition/transversion parameter?  3.00\n"
        " r             Y/R transition parameter?  2.00\n"
        " f               Nucleotide frequencies?  Estimate from data set\n"
        "RATE HETEROGENEITY\n"
        " w          Model of rate heterogeneity?  Mixed (1 invariable + 8 Gamma rates)\n"
        " i         Fraction of invariable sites?  Estimate from data set\n"
        " a   Gamma distribution parameter alpha?  1.00 (weak rate heterogeneity)\n"
        " c      Number of Gamma rate categories?  8\n"
        "\nQuit [q], confirm [y], or change [menu] settings: "
        "\n";
    EXPECT_EQ(r.out.substr(last), expected);
}

// Two presses of m lead from HKY through TN to GTR; key 3 then asks for the A-T rate.
TEST_F(Menu, ShowsTheGtrRatesTwoPerLine) {
    const MenuRun r = run("m\nm\n3\n2.5\ny\n");
    ASSERT_FALSE(r.exited);
    // The blanks after the left rate place the second rate of each line; they follow the right one
    // as well, up to the newline.
    const std::string pad(19, ' ');
    // The block runs on into the frequency line, which shows that no transition/transversion line
    // comes between under GTR. It can occur just once, because the display before the answer still
    // had 1.00 for A-T.
    const std::string rates = " m                Model of substitution?  GTR (e.g. Lanave et al. 1980)\n"
                              " 1  A-C rate?  1.00" + pad + " 2  A-G rate?  1.00" + pad + "\n" +
                              " 3  A-T rate?  2.50" + pad + " 4  C-G rate?  1.00" + pad + "\n" +
                              " 5  C-T rate?  1.00" + pad + " 6  G-T rate?  1.00" + pad + "\n" +
                              " f               Nucleotide frequencies?  ";
    EXPECT_NE(r.out.find("\nA-T substitution rate: "), std::string::npos);
    EXPECT_EQ(occurrences(r.out, rates), 1) << r.out;
    EXPECT_DOUBLE_EQ(GTR_ATrate, 2.5);
}

TEST_F(Menu, ShowsTheClockRootAndOutgroupChoices) {
    struct Case { std::string answers, question, value; };
    // Branches 1 to 5 lead to the sequences and are shown with their names, while 6 and 7 are
    // internal. The j key has four states: none, unique topologies, both lists, chronological list
    // only. Rows with the same answers look at different lines of the same display.
    const Case cases[] = {
        {"z\n", " l                     Location of root?  ", "Best place (automatic search)"},
        {"z\nl\n3\n", " l                     Location of root?  ", "Branch 3 (gamma)"},
        {"z\nl\n6\n", " l                     Location of root?  ", "Branch 6 (internal branch)"},
        {"o\n5\n", " o                  Display as outgroup?  ", "epsilon (5)"},
        {"u\nj\nj\n9\n", " u             List unresolved quartets?  ", "Yes"},
        {"u\nj\nj\n9\n", " j             List puzzling step trees?  ", "Unique topologies & Chronological list"},
        {"u\nj\nj\n9\n", " 9   List puzzling trees/splits (NEXUS)?  ", "yes"},
        {"j\nj\nj\n", " j             List puzzling step trees?  ", "Chronological list only"},
        {"v\n", " v         Quartet evaluation criterion?  ", "Approximate maximum likelihood (ML)"},
        {"k\n", " k                Tree search procedure?  ", "Evaluate user defined trees"},
        {"k\n", " x            Parameter estimation uses?  ", "1st input tree"},
        {"k\nk\n", " k                Tree search procedure?  ", "Consensus of user defined trees"},
        {"k\nk\nk\n", " k                Tree search procedure?  ", "Pairwise distances only (no tree)"},
        {"e\n", " e                  Parameter estimates?  ", "Exact (slow)"},
        {"w\nw\ni\n0\n", " i         Fraction of invariable sites?  ", "0.00 (all sites variable)"},
        {"w\nw\ni\n0.25\n", " i         Fraction of invariable sites?  ", "0.25"},
        {"f\n25\n30\n40\n", " f               Nucleotide frequencies?  ", "Use specified values"},
    };
    for (const auto& c : cases) {
        // Restores the default state; otherwise a clock or a mode chosen in one row would still be
        // there in the next.
        SetUp();
        const MenuRun r = run(c.answers + "y\n");
        EXPECT_FALSE(r.exited) << c.answers;
        EXPECT_EQ(lastvalue(r.out, c.question), c.value) << c.answers;
    }
}

TEST_F(Menu, ThreeSequencesKeepTreeReconstructionAndSkipQuartetPuzzling) {
    setalignment({"one", "two", "three"}, {"ACGTAC", "ACGTAA", "ACCTAC"});
    preparedata(0);
    // Overrides the 1 that preparedata chose for three sequences, to show that the menu itself
    // refuses to start in a mode it cannot offer.
    zandelmode = 0;  // menu start moves it away from quartet puzzling
    const MenuRun r = run("b\nk\nk\nk\nk\nx\nx\nx\ny\n");
    ASSERT_FALSE(r.exited);
    // Nine answers mean nine displays: the first one and one after each of the eight keys before
    // y. Each must carry the heading with the restriction.
    EXPECT_EQ(occurrences(r.out, "\n\n\nGENERAL OPTIONS (no quartet methods available - too few sequences)\n"), 9);
    EXPECT_EQ(occurrences(r.out, " b                     Type of analysis?  Tree reconstruction (only possible)\n"), 9);
    EXPECT_EQ(occurrences(r.out, "Likelihood mapping"), 0);
    EXPECT_EQ(occurrences(r.out, "Tree search procedure?  Quartet puzzling"), 0);
    EXPECT_EQ(occurrences(r.out, "Quartet sampling"), 0);
    // The b key had no effect, as tree reconstruction is the only analysis for fewer than four
    // sequences.
    EXPECT_EQ(typ_optn, 0);
    EXPECT_EQ(zandelmode, 2);  // 1 -> 2 -> 3 -> 1 -> 2
    // user trees: 1st input tree -> NJ tree -> (no quartet sampling) -> 1st input tree -> NJ tree
    EXPECT_EQ(utree_optn, 0);
    EXPECT_EQ(qcalg_optn, 0);
}

TEST_F(Menu, ManySequencesKeepLikelihoodMappingButNotQuartetPuzzling) {
    // Set directly, so the large-data case can be tested with five sequences instead of more than
    // 257.
    seqnumcheck = 2;
    zandelmode = 0;
    // Three presses of k pass through the remaining modes and return to the first of them; b still
    // switches to likelihood mapping, which has no such upper limit here.
    const MenuRun r = run("k\nk\nk\nb\ny\n");
    ASSERT_FALSE(r.exited);
    EXPECT_EQ(occurrences(r.out, "\n\n\nGENERAL OPTIONS (no quartet puzzling available - too many sequences)\n"), 5);
    EXPECT_EQ(occurrences(r.out, "Tree search procedure?  Quartet puzzling"), 0);
    EXPECT_EQ(zandelmode, 1);  // 1 -> 2 -> 3 -> 1
    EXPECT_EQ(typ_optn, 1);
}

// ---------------------------------------------------------------------------------------------
// Reading answers

TEST_F(Menu, ConfirmsWithAnyAnswerStartingWithY) {
    // Only the first character of a line counts, in either case, and the last line may lack its
    // newline. The very long line must be taken as a single answer: a remainder left in the input
    // would otherwise be read as further answers.
    const std::string answers[] = {"y\n", "Y\n", "yes\n", "YES, go\n", "y", "y\r\n", "\ny\n",
                                   std::string(100000, 'y') + "\n"};
    for (const auto& a : answers) {
        SetUp();
        const MenuRun r = run(a);
        EXPECT_FALSE(r.exited) << a.substr(0, 10);
        // A confirmed menu ends directly behind its last prompt with one newline.
        EXPECT_TRUE(endswith(r.out, prompt + "\n")) << a.substr(0, 10);
    }
    SetUp();
    EXPECT_EQ(occurrences(run("\n\ny\n").out, prompt), 3);  // an empty line shows the menu again
}

// With all six GTR rates zero the rate matrix is void, and with rates that leave a nucleotide
// unreachable the likelihood is zero: the menu refuses to start the run in both cases.
TEST_F(Menu, GtrRatesThatDoNotConnectAllNucleotidesAreRefusedAtConfirmation) {
    // Chooses GTR, which sets every rate to 1, and then answers 0 for each of the keys 1 to 6. The
    // rows of the table build their own pattern on top of this.
    const std::string zeros = "m\nm\n1\n0\n2\n0\n3\n0\n4\n0\n5\n0\n6\n0\n";
    const std::string allzero = "\n\n\nAt least one of the six substitution rates must be larger than zero!\n";
    const std::string unconnected = "\n\n\nThe substitution rates larger than zero must connect all four nucleotides!\n";
    struct Case {
        std::string rates;    // keys and answers after all rates were set to zero
        std::string refused;  // the message of the first confirmation, "" when it is accepted
    };
    // Seen as connections between four nucleotides, at least three rates above zero are needed,
    // and they must join all four. A-G with C-T leaves two separate pairs; A-C with A-G leaves out
    // T; A-C, C-G and G-T form one chain and are accepted.
    const Case cases[] = {
        {"", allzero},
        {"3\n0.25\n", unconnected},                      // A-T only
        {"2\n1\n5\n1\n", unconnected},                 // A-G and C-T: purines and pyrimidines apart
        {"1\n1\n2\n1\n", unconnected},                 // T reached by no rate
        {"1\n1\n4\n1\n6\n2\n", ""},                  // a chain A-C-G-T
        {"3\n0.25\n4\n2\n5\n1\n", ""},               // A-T, C-G and C-T
    };
    for (const Case& c : cases) {
        SetUp();
        MenuRun r = run(zeros + c.rates + "y\n");
        // A refusal returns to the menu, where no answer is left, so the program exits on the end
        // of input. An accepted y returns without exit, which makes the exit flag a test of the
        // refusal.
        EXPECT_EQ(r.exited, !c.refused.empty()) << c.rates;  // a refused confirmation runs out of input
        if (!c.refused.empty()) {
            EXPECT_EQ(occurrences(r.out, c.refused), 1) << c.rates;
        }
        // The two messages exclude each other: a refused confirmation prints exactly one of them,
        // an accepted one neither.
        EXPECT_EQ(occurrences(r.out, allzero) + occurrences(r.out, unconnected), c.refused.empty() ? 0 : 1) << c.rates;
    }
    // After a refusal the rates can be mended and the run confirmed.
    SetUp();
    // The refused state is kept, not reset: A-T is still 0.25 when A-C and C-G are added, and
    // these three connect all four nucleotides.
    const MenuRun r = run(zeros + "3\n0.25\ny\n1\n1\n4\n1\ny\n");
    EXPECT_FALSE(r.exited);
    EXPECT_EQ(occurrences(r.out, unconnected), 1);
    EXPECT_DOUBLE_EQ(GTR_ATrate, 0.25);
}

TEST_F(Menu, QuitEndsTheProgramWithStatusZero) {
    // The y behind the quit key must not be read any more; the key itself works in upper case too.
    const MenuRun r = run("Q\ny\n");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 0);
    EXPECT_TRUE(endswith(r.out, prompt + "\n\n\n"));
}

// Every place that waits for an answer has to notice the end of the input by itself. A reader that
// took it for an empty line would ask again without end.
TEST_F(Menu, EndOfInputWhileWaitingStopsWithStatusOne) {
    const std::string answers[] = {
        "",                    // at the first key
        "\n",                  // after an empty line
        "u\n",                 // after a change
        "t\n",                 // at the ts/tv prompt
        "n\n",                 // at the number of puzzling steps
        "n\n\n \n",            // while blank lines are skipped before a number
        "f\n25\n",             // inside the frequency dialogue
        "b\ng\n",              // at the number of clusters
        "b\ng\n2\na\nb\n",     // while distributing the sequences
        "b\ng\n2\na\nq\nq\n",  // refused cluster keys do not end the question, the input does
    };
    for (const auto& a : answers) {
        SetUp();
        const MenuRun r = run(a);
        EXPECT_TRUE(r.exited) << a;
        EXPECT_EQ(r.status, 1) << a;
        // The same closing message is expected from the key prompt, the number prompts and the
        // cluster dialogue.
        EXPECT_TRUE(endswith(r.out, endofinput)) << a;
    }
}

// `before` brings the menu into a state in which `key` has no line of its own. From the start, for
// instance, r needs the TN model, 1 to 6 need GTR, i needs invariable sites, a and c need Gamma
// rates, g needs likelihood mapping and l needs the clock.
TEST_F(Menu, RefusesKeysThatDoNotApply) {
    struct Case { std::string before; char key; };
    const Case cases[] = {
        {"", '#'},          {"", ' '},          {"", 's'},         {"", 'r'},      {"", 'p'},
        {"", '1'},          {"", '6'},          {"", 'i'},         {"", 'a'},      {"", 'c'},
        {"", 'g'},          {"", 'l'},          {"b\n", 'v'},      {"b\n", 'u'},   {"b\n", 'j'},
        {"b\n", 'o'},       {"b\n", 'z'},       {"b\n", 'k'},      {"k\n", 'v'},   {"k\n", 'n'},
        {"k\n", 'o'},       {"k\nk\nk\n", 'z'}, {"k\nk\nk\n", 'j'}, {"d\nd\n", 'h'}, {"d\nd\n", 't'},
        {"d\nd\n", 's'},    {"m\nm\n", 'r'},   {"m\n", '1'},   {"w\n", 'i'},
        {"w\nw\n", 'a'},    {"w\nw\n", 'c'},
    };
    for (const auto& c : cases) {
        SetUp();
        const MenuRun r = run(c.before + std::string(1, c.key) + "\ny\n");
        EXPECT_FALSE(r.exited) << c.before << c.key;
        // Exactly one refusal also shows that the keys in `before` were accepted, so the tested
        // key was really pressed in the intended state.
        EXPECT_EQ(occurrences(r.out, refusal), 1) << c.before << c.key;
    }
}

TEST_F(Menu, NumericAnswersAndTheirFallbacks) {
    // `check` is a function because the rows look at different globals of different types; it runs
    // after the menu has ended and reads their final values.
    struct Case {
        std::string answers;
        std::string message;  // printed in reply, "" for none
        std::function<void()> check;
    };
    const std::string fewsteps = "\n\n\nThe number of puzzling steps can't be smaller than one\n";
    // The limit is 2 to the power 32 minus 1. Larger numbers must be refused and not cut:
    // 4294967296 would become 0 in 32 bits. The entry -18446744073709551615 would wrap to 1 in
    // unsigned 64-bit arithmetic, so its refusal as too small shows that the sign is respected.
    const std::string manysteps = "\n\n\nThe number of puzzling steps can't be larger than 4294967295\n";
    const std::string negativequartets = "\n\n\nThe number of quartets can't be negative\n";
    const std::string manyquartets = "\n\n\nThe number of quartets can't be larger than 4294967295\n";
    const std::string negativerate = "\n\n\nA substitution rate can't be negative\n";
    // Typed numbers start at 1, stored indices at 0, so the answer 3 gives `outgroup` 2. The
    // answer 0 means the last sequence and stores 4 here.
    const std::string numbering = "\n\n\nSequences are numbered from 1 to 5\n";
    const std::string categories = "\n\n\nThis number of categories is not available!\n";
    // Fallbacks differ by setting. A refused count or rate keeps its value, an outgroup out of
    // range returns to the first sequence, an invalid branch returns to the automatic search, -1,
    // and an invalid parameter goes back to estimation with its default. A number of categories
    // outside 4 to 16 becomes 4, not the earlier 8. Text that is no number leaves the outgroup,
    // the root and the counts as they were. A Y/R parameter of 1 turns TN back into HKY.
    const Case cases[] = {
        {"n\n250\n", "\n\n\nNumber of puzzling steps: ", [] { EXPECT_EQ(Numtrial, 250u); }},
        {"n\n0\n", fewsteps, [] { EXPECT_EQ(Numtrial, 1000u); }},
        {"n\n-4\n", fewsteps, [] { EXPECT_EQ(Numtrial, 1000u); }},
        {"n\n250\nn\nmany\n", "", [] { EXPECT_EQ(Numtrial, 250u); }},
        {"n\n" + std::string(5000, ' ') + "77\n", "", [] { EXPECT_EQ(Numtrial, 77u); }},
        // Counts beyond the 32-bit range are refused with a message; the count stays as it was.
        {"n\n250\nn\n99999999999999999999999\n", manysteps, [] { EXPECT_EQ(Numtrial, 250u); }},
        {"n\n18446744073709551615\n", manysteps, [] { EXPECT_EQ(Numtrial, 1000u); }},
        {"n\n4294967296\n", manysteps, [] { EXPECT_EQ(Numtrial, 1000u); }},
        {"n\n4294967295\n", "", [] { EXPECT_EQ(Numtrial, 4294967295u); }},
        {"n\n-18446744073709551615\n", fewsteps, [] { EXPECT_EQ(Numtrial, 1000u); }},
        {"o\n3\n", "\n\n\nSequence to be displayed as outgroup (1-5, or 0 for last): ",
         [] { EXPECT_EQ(outgroup, 2); }},
        {"o\n0\n", "", [] { EXPECT_EQ(outgroup, 4); }},
        {"o\n4\no\n6\n", numbering, [] { EXPECT_EQ(outgroup, 0); }},
        {"o\n4\no\n-1\n", numbering, [] { EXPECT_EQ(outgroup, 0); }},
        {"o\n4\no\nlast\n", "", [] { EXPECT_EQ(outgroup, 3); }},
        {"z\nl\n7\n",
         "\n\n\nEnter an invalid branch number to search for the best location!\n"
         "\nPlace root at branch (1-7, 0=automatic): ",
         [] { EXPECT_EQ(locroot, 6); }},
        {"z\nl\n2\nl\n8\n", "", [] { EXPECT_EQ(locroot, -1); }},
        {"z\nl\n2\nl\n0\n", "", [] { EXPECT_EQ(locroot, -1); }},
        {"z\nl\n2\nl\n?\n", "", [] { EXPECT_EQ(locroot, 1); }},
        {"t\n1.5\n",
         "\n\n\nEnter an invalid value for estimation from data set!\n"
         "\nTransition/transversion parameter (0.20-30.00): ",
         [] { EXPECT_DOUBLE_EQ(TSparam, 1.5); EXPECT_EQ(optim_optn, 0); }},
        {"t\n0.2\n", "", [] { EXPECT_DOUBLE_EQ(TSparam, 0.2); EXPECT_EQ(optim_optn, 0); }},
        {"t\n30.5\n", "", [] { EXPECT_DOUBLE_EQ(TSparam, 2.0); EXPECT_EQ(optim_optn, 1); }},
        {"t\n5\nt\n0.1\n", "", [] { EXPECT_DOUBLE_EQ(TSparam, 2.0); EXPECT_EQ(optim_optn, 1); }},
        {"t\nnan\n", "", [] { EXPECT_DOUBLE_EQ(TSparam, 2.0); EXPECT_EQ(optim_optn, 1); }},
        {"t\n" + std::string(100000, 'x') + "\n", "", [] { EXPECT_EQ(optim_optn, 1); }},
        {"m\nr\n2.5\n",
         "\n\n\nEnter an invalid value for estimation from data set!\n"
         "\nY/R transition parameter (0.10-6.00): ",
         [] { EXPECT_DOUBLE_EQ(YRparam, 2.5); EXPECT_EQ(optim_optn, 0); EXPECT_EQ(TN_optn, 1); }},
        {"m\nr\n2.5\nr\n6.5\n", "", [] { EXPECT_DOUBLE_EQ(YRparam, 0.9); EXPECT_EQ(optim_optn, 1); }},
        {"m\nr\n1.0\n", "",
         [] { EXPECT_EQ(HKY_optn, 1); EXPECT_EQ(TN_optn, 0); EXPECT_DOUBLE_EQ(TSparam, 2.0);
              EXPECT_DOUBLE_EQ(YRparam, 1.0); EXPECT_EQ(optim_optn, 1); }},
        {"m\nt\n4\nr\n1\n", "",
         [] { EXPECT_EQ(HKY_optn, 1); EXPECT_DOUBLE_EQ(TSparam, 4.0); EXPECT_EQ(optim_optn, 0); }},
        {"w\nw\ni\n0.3\n",
         "\n\n\nEnter an invalid value for estimation from data set!\n"
         "\nFraction of invariable sites among all sites (0.00-0.99): ",
         [] { EXPECT_DOUBLE_EQ(fracinv, 0.3); EXPECT_EQ(fracinv_optim, 0); }},
        {"w\nw\ni\n0.3\ni\n0.995\n", "", [] { EXPECT_DOUBLE_EQ(fracinv, 0.0); EXPECT_EQ(fracinv_optim, 1); }},
        {"w\nw\ni\n0.3\ni\n-0.1\n", "", [] { EXPECT_DOUBLE_EQ(fracinv, 0.0); EXPECT_EQ(fracinv_optim, 1); }},
        {"w\nc\n12\n", "\n\n\nNumber of Gamma rate categories (4-16): ", [] { EXPECT_EQ(numcats, 12); }},
        {"w\nc\n3\n", categories, [] { EXPECT_EQ(numcats, 4); }},
        {"w\nc\n17\n", categories, [] { EXPECT_EQ(numcats, 4); }},
        {"w\nc\n16\n", "", [] { EXPECT_EQ(numcats, 16); }},
        {"b\nn\n3\n",
         "\n\nEnter zero to use all possible quartets in the analysis!\n\nNumber of random quartets: ",
         [] { EXPECT_EQ(lmqts, 3u); EXPECT_EQ(Numquartets, 3u); }},
        {"b\nn\n3\nn\n0\n", "", [] { EXPECT_EQ(lmqts, 0u); EXPECT_EQ(Numquartets, 5u); }},
        {"b\nn\n3\nn\n-2\n", negativequartets, [] { EXPECT_EQ(lmqts, 3u); EXPECT_EQ(Numquartets, 3u); }},
        {"b\nn\n3\nn\n18446744073709551615\n", manyquartets, [] { EXPECT_EQ(lmqts, 3u); }},
        {"b\nn\n4294967295\n", "", [] { EXPECT_EQ(lmqts, 4294967295u); }},
        {"m\nm\n1\n0.5\n6\n0\n", "\nA-C substitution rate: ",
         [] { EXPECT_DOUBLE_EQ(GTR_ACrate, 0.5); EXPECT_DOUBLE_EQ(GTR_GTrate, 0.0); }},
        // A negative rate is out of range: refused with a message, the rate stays as it was.
        {"m\nm\n1\n0.5\n6\n-1\n", negativerate,
         [] { EXPECT_DOUBLE_EQ(GTR_ACrate, 0.5); EXPECT_DOUBLE_EQ(GTR_GTrate, 1.0); }},
        {"m\nm\n2\n-0.001\n", negativerate, [] { EXPECT_DOUBLE_EQ(GTR_AGrate, 1.0); }},
        // Numbers are read as formatted input reads them: blank lines before them are skipped.
        {"n\n\n\n500\n", "", [] { EXPECT_EQ(Numtrial, 500u); }},
        {"t\n\n \t\n1.5\n", "", [] { EXPECT_DOUBLE_EQ(TSparam, 1.5); EXPECT_EQ(optim_optn, 0); }},
        {"o\n\r\n3\n", "", [] { EXPECT_EQ(outgroup, 2); }},
        // The ends of the invariable-sites range are accepted.
        {"w\nw\ni\n0.0\n", "", [] { EXPECT_DOUBLE_EQ(fracinv, 0.0); EXPECT_EQ(fracinv_optim, 0); }},
        {"w\nw\ni\n0.99\n", "", [] { EXPECT_DOUBLE_EQ(fracinv, 0.99); EXPECT_EQ(fracinv_optim, 0); }},
    };
    for (const auto& c : cases) {
        SetUp();
        // The y works in every row, because a refused number ends its question and returns to the
        // menu instead of asking again.
        const MenuRun r = run(c.answers + "y\n");
        EXPECT_FALSE(r.exited) << c.answers.substr(0, 20);
        // Searched for anywhere in the output, as the menu is printed before and after the reply.
        if (!c.message.empty()) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << c.answers.substr(0, 20);
        }
        c.check();
    }
}

TEST_F(Menu, GammaShapeIsStoredAsEtaAndShownAsAlpha) {
    struct Case { std::string answer; int estimated; double geta; std::string shown; };
    const Case cases[] = {
        {"0.5", 0, 2.0 / 3.0, "0.50 (strong rate heterogeneity)"},
        {"1", 0, 0.5, "1.00 (weak rate heterogeneity)"},
        {"99", 0, 0.01, "99.00 (weak rate heterogeneity)"},
        {"0.0102", 0, 1.0 / 1.0102, "0.01 (strong rate heterogeneity)"},
        {"200", 1, 0.05, "Estimate from data set"},
        {"0.0101", 1, 0.05, "Estimate from data set"},
        {"-3", 1, 0.05, "Estimate from data set"},
        {"many", 1, 0.05, "Estimate from data set"},  // not a number: still estimated
    };
    for (const auto& c : cases) {
        SetUp();
        const MenuRun r = run("w\na\n" + c.answer + "\ny\n");
        EXPECT_FALSE(r.exited) << c.answer;
        EXPECT_NE(r.out.find("\n\n\nEnter an invalid value for estimation from data set!\n"
                             "\nGamma distribution parameter alpha (0.01-99.00): "),
                  std::string::npos);
        EXPECT_EQ(grate_optim, c.estimated) << c.answer;
        EXPECT_DOUBLE_EQ(Geta, c.geta) << c.answer;
        // From 1 upwards the heterogeneity is called weak, below it strong. While alpha is to be
        // estimated the line shows no number at all.
        EXPECT_EQ(lastvalue(r.out, " a   Gamma distribution parameter alpha?  "), c.shown) << c.answer;
    }
}

// The w key steps through uniform, Gamma, two-rate and mixed models and back. Choosing invariable
// sites makes the estimates exact, and this stays so after the return to a uniform rate, hence the
// 0 for `approx` in the fourth row.
TEST_F(Menu, RateHeterogeneityCycle) {
    struct Case { int presses; int mode, cats, gammaest, invest, approx; std::string shown; };
    const Case cases[] = {
        {1, 1, 8, 1, 0, 1, "Gamma distributed rates"},
        {2, 2, 1, 0, 1, 0, "Two rates (1 invariable + 1 variable)"},
        {3, 3, 8, 1, 1, 0, "Mixed (1 invariable + 8 Gamma rates)"},
        {4, 0, 1, 0, 0, 0, "Uniform rate"},
    };
    for (const auto& c : cases) {
        SetUp();
        std::string answers;
        for (int i = 0; i < c.presses; i++) answers += "w\n";
        const MenuRun r = run(answers + "y\n");
        EXPECT_EQ(rhetmode, c.mode);
        // One category stands for models without Gamma rates, 8 is the number set when they are
        // chosen.
        EXPECT_EQ(numcats, c.cats);
        EXPECT_EQ(grate_optim, c.gammaest);
        EXPECT_EQ(fracinv_optim, c.invest);
        EXPECT_EQ(approxp_optn, c.approx);
        EXPECT_DOUBLE_EQ(Geta, 0.05);
        EXPECT_EQ(lastvalue(r.out, " w          Model of rate heterogeneity?  "), c.shown);
    }
}

TEST_F(Menu, InvariableSitesEstimationMustBeExact) {
    // Two presses of w choose the two-rate model, which estimates the invariable fraction; e then
    // asks for approximate estimates and is turned down with a reason, leaving the setting exact.
    MenuRun r = run("w\nw\ne\ny\n");
    EXPECT_EQ(lastvalue(r.out, " w          Model of rate heterogeneity?  "), "Two rates (1 invariable + 1 variable)");
    EXPECT_NE(r.out.find("\n\n\nInvariable sites estimation needs to be exact!\n"), std::string::npos);
    EXPECT_EQ(approxp_optn, 0);
    EXPECT_EQ(lastvalue(r.out, " e                  Parameter estimates?  "), "Exact (slow)");

    SetUp();  // a fixed fraction may be estimated approximately again
    // The typed fraction ends its estimation, so the same e is accepted this time.
    r = run("w\nw\ni\n0.2\ne\ny\n");
    EXPECT_EQ(r.out.find("needs to be exact"), std::string::npos);
    EXPECT_EQ(approxp_optn, 1);
}

// ---------------------------------------------------------------------------------------------
// Frequencies

TEST_F(Menu, TypedFrequenciesLeaveTheRemainderToTheLastState) {
    // Three percentages are asked: 25 + 30 + 40 = 95, which leaves 5 percent for T.
    const MenuRun r = run("f\n25\n30\n40\ny\n");
    ASSERT_FALSE(r.exited);
    // The three questions follow each other on one line, because answers read from a file are not
    // echoed and bring no newline of their own.
    EXPECT_NE(r.out.find("\n\n\nNucleotide frequencies (in %):\n\npi(A) = pi(C) = pi(G) = "), std::string::npos);
    EXPECT_EQ(r.out.find("pi(T) = "), std::string::npos);
    // 0 marks typed frequencies and 1 estimated ones; the flag decides what the next f does.
    EXPECT_EQ(Frequ_optn, 0);
    ASSERT_EQ(Freqtpm.size(), 4u);
    EXPECT_NEAR(Freqtpm[0], 0.25, 1e-12);
    EXPECT_NEAR(Freqtpm[1], 0.30, 1e-12);
    EXPECT_NEAR(Freqtpm[2], 0.40, 1e-12);
    EXPECT_NEAR(Freqtpm[3], 0.05, 1e-12);
}

TEST_F(Menu, FrequenciesAddingUpToExactlyOneLeaveNothingForTheLastState) {
    // A sum of exactly 100 percent is still allowed. The fractions 0.25, 0.25 and 0.5 have exact
    // binary values, so the remainder is exactly zero and can be compared as such.
    const MenuRun r = run("f\n25\n25\n50\ny\n");
    ASSERT_FALSE(r.exited);
    EXPECT_EQ(r.out.find("exceeds"), std::string::npos);
    EXPECT_EQ(Frequ_optn, 0);
    EXPECT_DOUBLE_EQ(Freqtpm[2], 0.5);
    EXPECT_DOUBLE_EQ(Freqtpm[3], 0.0);
}

TEST_F(Menu, RecodingKeepsTypedFrequenciesUnlessTheStatesChange) {
    // other codon positions: same four states, the typed values stay
    MenuRun r = run("f\n25\n30\n40\nh\ny\n");
    // One position out of every three remains, 12 / 3 = 4 sites. Which sites are used does not
    // change the meaning of four typed frequencies.
    EXPECT_EQ(Maxsite, 4);
    EXPECT_EQ(Frequ_optn, 0);
    EXPECT_DOUBLE_EQ(Freqtpm[0], 0.25);

    // doublets: sixteen states, estimated afresh
    SetUp();
    // The third m reaches the doublet model with 4 * 4 = 16 states, for which four typed values
    // are no longer enough.
    r = run("f\n25\n30\n40\nm\nm\nm\ny\n");
    EXPECT_EQ(Frequ_optn, 1);
    EXPECT_EQ(Freqtpm.size(), 16u);
}

TEST_F(Menu, ImpossibleFrequenciesReturnToTheEstimate) {
    struct Case { std::string answers, message; };
    // The sum is checked after each answer: 101 fails at the first question, and the y behind it
    // is read by the menu and not as a frequency. 25 + 30 + 50 = 105 fails at the third. In both
    // cases the values typed before are discarded.
    const Case cases[] = {
        {"f\n25\n30\n50\n", "\n\n\nThe sum of all frequencies exceeds 100%\n"},
        {"f\n101\n", "\n\n\nThe sum of all frequencies exceeds 100%\n"},
        {"f\n25\n-5\n", "\n\n\nNegative frequency not possible\n"},
        {"f\n25\n30\n40\nf\n", ""},  // f with typed frequencies estimates them again
    };
    for (const auto& c : cases) {
        SetUp();
        const MenuRun r = run(c.answers + "y\n");
        EXPECT_FALSE(r.exited) << c.answers;
        if (!c.message.empty()) { EXPECT_NE(r.out.find(c.message), std::string::npos) << c.answers; }
        EXPECT_EQ(Frequ_optn, 1) << c.answers;
        EXPECT_EQ(lastvalue(r.out, " f               Nucleotide frequencies?  "), "Estimate from data set");
        // The size is asserted before the elements are read, so a wrong number of states stops the
        // test instead of reading beyond the end.
        ASSERT_EQ(Freqtpm.size(), 4u);
        // 17 A, 14 C, 15 G, 14 T among the 60 characters
        EXPECT_DOUBLE_EQ(Freqtpm[0], 17.0 / 60.0) << c.answers;
        EXPECT_DOUBLE_EQ(Freqtpm[1], 14.0 / 60.0) << c.answers;
        EXPECT_DOUBLE_EQ(Freqtpm[2], 15.0 / 60.0) << c.answers;
        EXPECT_DOUBLE_EQ(Freqtpm[3], 14.0 / 60.0) << c.answers;
    }
}

TEST_F(Menu, AFrequencyAnswerThatIsNoNumberKeepsThatState) {
    // A keeps its estimate of 17/60, about 28.3 percent. With 30 and 40 percent typed for C and G,
    // about 1.7 percent is left for T.
    const MenuRun r = run("f\nsame\n30\n40\ny\n");
    ASSERT_FALSE(r.exited);
    EXPECT_EQ(Frequ_optn, 0);
    EXPECT_DOUBLE_EQ(Freqtpm[0], 17.0 / 60.0);
    EXPECT_NEAR(Freqtpm[3], 1.0 - 17.0 / 60.0 - 0.7, 1e-12);
}

TEST_F(Menu, AminoAcidFrequenciesAskNineteenStates) {
    setalignment(names5, {"ARNDCQEGHILKMFPSTWYV", "ARNDCQEGHILKMFPSTWYA", "RRNDCQEGHILKMFPSTWYV",
                          "ARNDCQEGHILKMFPSTWYV", "ARNDCQEGHILKMFPSTWVV"});
    // Repeated after the new alignment, because the coding and the estimates made by SetUp belong
    // to the nucleotide data.
    preparedata(1);
    std::string answers = "f\n";
    // Nineteen answers of 4 percent add up to 76, so V as the twentieth state gets the remaining
    // 24 without being asked.
    for (int i = 0; i < 19; i++) answers += "4\n";
    const MenuRun r = run(answers + "y\n");
    ASSERT_FALSE(r.exited);
    EXPECT_NE(r.out.find("\n\n\nAmino acid frequencies (in %):\n\npi(A) = pi(R) = pi(N) = "), std::string::npos);
    EXPECT_NE(r.out.find("pi(W) = pi(Y) = "), std::string::npos);
    EXPECT_EQ(r.out.find("pi(V) = "), std::string::npos);
    ASSERT_EQ(Freqtpm.size(), 20u);
    EXPECT_DOUBLE_EQ(Freqtpm[0], 0.04);
    EXPECT_NEAR(Freqtpm[19], 1.0 - 19 * 0.04, 1e-12);
    EXPECT_EQ(lastvalue(r.out, " f               Amino acid frequencies?  "), "Use specified values");
}

// ---------------------------------------------------------------------------------------------
// Data type, codon positions, models

TEST_F(Menu, DataTypeCycleRecodesTheAlignment) {
    // `automatic` tells a guessed type from a chosen one: both the start and the first press mean
    // nucleotides, but only the start shows "Auto:".
    struct Case { int presses; int type, automatic; std::size_t states; std::string shown; };
    // Three presses are tested separately further down, because binary coding of these data ends
    // the run. The fourth press returns to the guessed type.
    const Case cases[] = {
        {1, 0, 0, 4, "Nucleotides"},
        {2, 1, 0, 20, "Amino acids"},
        {4, 0, 1, 4, "Auto: Nucleotides"},
    };
    for (const auto& c : cases) {
        SetUp();
        std::string answers;
        for (int i = 0; i < c.presses; i++) answers += "d\n";
        const MenuRun r = run(answers + "y\n");
        EXPECT_FALSE(r.exited) << c.presses;
        EXPECT_EQ(data_optn, c.type) << c.presses;
        EXPECT_EQ(auto_datatype, c.automatic) << c.presses;
        EXPECT_EQ(Freqtpm.size(), c.states) << c.presses;
        EXPECT_EQ(lastvalue(r.out, " d          Type of sequence input data?  "), c.shown);
    }
    SetUp();  // amino acids on data guessed as nucleotides show the default model
    // This start has no model guessed from amino-acid data, so JTT appears as the default and not
    // as an automatic choice.
    MenuRun r = run("d\nd\ny\n");
    EXPECT_EQ(lastvalue(r.out, " m                Model of substitution?  "), "Def.: JTT (Jones et al. 1992)");

    // As binary states every A, C, G and T is an unknown character, so after recoding no
    // sequence holds a state and the confirmation is refused by the data check.
    SetUp();
    r = run("d\nd\nd\ny\n");
    EXPECT_EQ(data_optn, 2);
    EXPECT_EQ(Freqtpm.size(), 2u);
    // All 12 characters of the first sequence count as unknown, so none of them is a state and the
    // final check has something to report.
    EXPECT_EQ(Seqotherchar[0], 12);
    EXPECT_EQ(lastvalue(r.out, " d          Type of sequence input data?  "), "Binary states");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endswith(r.out, "in sequence(s) 'alpha', 'beta', 'gamma', 'delta', 'epsilon')\n\n\n"));
}

// The h key steps through the selections and returns to all sites after five presses. Of 12 sites,
// one codon position leaves 4 and two positions leave 8; the number of sites after recoding shows
// that the selection was applied, not just displayed.
TEST_F(Menu, CodonPositionsSelectSites) {
    struct Case { int presses; int codon, sites; std::string shown; };
    const Case cases[] = {
        {1, 1, 4, "Use only 1st positions"},
        {2, 2, 4, "Use only 2nd positions"},
        {3, 3, 4, "Use only 3rd positions"},
        {4, 4, 8, "Use 1st and 2nd positions"},
        {5, 0, 12, "Use all positions"},
    };
    for (const auto& c : cases) {
        SetUp();
        std::string answers;
        for (int i = 0; i < c.presses; i++) answers += "h\n";
        const MenuRun r = run(answers + "y\n");
        EXPECT_EQ(codon_optn, c.codon);
        EXPECT_EQ(Maxsite, c.sites);
        EXPECT_EQ(lastvalue(r.out, " h             Codon positions selected?  "), c.shown);
    }
    // 2nd positions only: C, C, A, C, C in the first column of the five sequences
    SetUp();
    run("h\nh\ny\n");
    // The codes follow the order A, C, G, T from 0. The first sequence has C as its second site,
    // code 1, and the third has A there, code 0.
    EXPECT_EQ(Seqchar[0][0], 1);
    EXPECT_EQ(Seqchar[2][0], 0);

    // 7 sites are no codons: no codon line, h refused
    setalignment(names5, {"ACGTACG", "ACGTACA", "AAGTACG", "ACGTTCG", "ACGTACG"});
    preparedata(0);
    // A length that is no multiple of three has no codon positions, so the line is absent and its
    // key refused, while the run can still be confirmed.
    const MenuRun r = run("h\ny\n");
    EXPECT_EQ(r.out.find("Codon positions selected"), std::string::npos);
    EXPECT_EQ(occurrences(r.out, refusal), 1);
}

TEST_F(Menu, NucleotideModelCycle) {
    GTR_ACrate = 3.0;  // left over from an earlier choice, reset when GTR is chosen
    struct Case { int presses; int hky, tn, gtr, sh, nuc, optim; double yr; int sites; std::size_t states; std::string shown; };
    // HKY remains on under the doublet model, which has its own flag besides. GTR has fixed rates
    // and turns estimation off; the next press turns it on again. Doublets halve the 12 sites to 6
    // and raise the number of states to 16.
    const Case cases[] = {
        {1, 0, 1, 0, 0, 1, 1, 0.9, 12, 4, "TN (Tamura-Nei 1993)"},
        {2, 0, 0, 1, 0, 1, 0, 0.9, 12, 4, "GTR (e.g. Lanave et al. 1980)"},
        {3, 1, 0, 0, 1, 0, 1, 1.0, 6, 16, "SH (Schoeniger-von Haeseler 1994)"},
        {4, 1, 0, 0, 0, 1, 1, 1.0, 12, 4, "HKY (Hasegawa et al. 1985)"},
    };
    for (const auto& c : cases) {
        SetUp();
        // Set again after SetUp, which puts the rate back to 1. Without the odd value the check
        // for the GTR row could not show that choosing the model resets the rates.
        GTR_ACrate = 3.0;
        std::string answers;
        for (int i = 0; i < c.presses; i++) answers += "m\n";
        const MenuRun r = run(answers + "y\n");
        EXPECT_EQ(HKY_optn, c.hky) << c.presses;
        EXPECT_EQ(TN_optn, c.tn) << c.presses;
        EXPECT_EQ(GTR_optn, c.gtr) << c.presses;
        EXPECT_EQ(SH_optn, c.sh) << c.presses;
        EXPECT_EQ(nuc_optn, c.nuc) << c.presses;
        EXPECT_EQ(optim_optn, c.optim) << c.presses;
        // The transition/transversion parameter keeps its start value through the whole cycle,
        // whereas the Y/R parameter becomes 0.9 with TN and 1 again when GTR is left.
        EXPECT_DOUBLE_EQ(TSparam, 2.0);
        EXPECT_DOUBLE_EQ(YRparam, c.yr) << c.presses;
        EXPECT_EQ(Maxsite, c.sites) << c.presses;
        EXPECT_EQ(Freqtpm.size(), c.states) << c.presses;
        EXPECT_EQ(lastvalue(r.out, " m                Model of substitution?  "), c.shown) << c.presses;
        if (c.gtr) { EXPECT_DOUBLE_EQ(GTR_ACrate, 1.0); }
    }
}

TEST_F(Menu, DoubletsFollowTheAlignmentLength) {
    const std::string onlyone = "\n\n\nThis is the only possible option for the data set!\n";
    struct Case { int length; std::string after; int shcodon, sh, sites; std::string message, shown; };
    // Doublets need an even length or a multiple of three. With 7 sites neither holds, and the
    // choice moves on to HKY with a message. With 9 sites only codon positions work, giving 3
    // doublets, and with 8 only neighbouring pairs, giving 4. With 12 both work, so h switches
    // between 6 pairs and 4 codon doublets.
    const Case cases[] = {
        {7, "", 0, 0, 7, "\n\n\nSH model not available for the data set!\n", ""},
        {9, "", 1, 1, 3, "", "1st and 2nd codon positions"},
        {9, "h\n", 1, 1, 3, onlyone, "1st and 2nd codon positions"},
        {8, "", 0, 1, 4, "", "1st+2nd, 3rd+4th, etc. site"},
        {8, "h\n", 0, 1, 4, onlyone, "1st+2nd, 3rd+4th, etc. site"},
        {12, "", 0, 1, 6, "", "1st+2nd, 3rd+4th, etc. site"},
        {12, "h\n", 1, 1, 4, "", "1st and 2nd codon positions"},
        {12, "h\nh\n", 0, 1, 6, "", "1st+2nd, 3rd+4th, etc. site"},
    };
    for (const auto& c : cases) {
        std::vector<std::string> seqs;
        for (const auto& s : unequal5) seqs.push_back(s.substr(0, c.length));
        // Has to come first, since it loads the standard alignment that the next two calls replace
        // by the shortened one.
        SetUp();
        setalignment(names5, seqs);
        preparedata(0);
        const MenuRun r = run("m\nm\nm\n" + c.after + "y\n");
        EXPECT_FALSE(r.exited);
        EXPECT_EQ(SH_optn, c.sh) << c.length << c.after;
        EXPECT_EQ(HKY_optn, 1) << c.length << c.after;
        // How doublets are defined has a meaning only while the doublet model is on, so the row
        // for 7 sites leaves it out.
        if (c.sh) { EXPECT_EQ(SHcodon, c.shcodon) << c.length << c.after; }
        EXPECT_EQ(Maxsite, c.sites) << c.length << c.after;
        if (!c.message.empty()) {
            EXPECT_NE(r.out.find(c.message), std::string::npos) << c.length << c.after;
        }
        if (!c.shown.empty()) {
            EXPECT_EQ(lastvalue(r.out, " h                  Doublets defined by?  "), c.shown) << c.length << c.after;
        }
    }
    // doublet frequencies and their symmetrisation
    SetUp();
    // Symmetrising is offered only with doublets; three presses of m lead there first.
    const MenuRun r = run("m\nm\nm\ns\ny\n");
    EXPECT_EQ(sym_optn, 1);
    EXPECT_EQ(lastvalue(r.out, " s       Symmetrize doublet frequencies?  "), "Yes");
    EXPECT_EQ(lastvalue(r.out, " f                  Doublet frequencies?  "), "Estimate from data set");
}

TEST_F(Menu, AminoAcidModelCycle) {
    setalignment(names5, {"ARNDCQEGHILKMFPSTWYV", "ARNDCQEGHILKMFPSTWYA", "RRNDCQEGHILKMFPSTWYV",
                          "ARNDCQEGHILKMFPSTWYV", "ARNDCQEGHILKMFPSTWVV"});
    // The index is the number of presses. The guessed model and the chosen JTT are separate steps,
    // so seven presses are needed to come back to the first entry.
    const std::string shown[] = {"Auto: JTT (Jones et al. 1992)",   "Dayhoff (Dayhoff et al. 1978)",
                                 "JTT (Jones et al. 1992)",         "mtREV24 (Adachi-Hasegawa 1996)",
                                 "BLOSUM62 (Henikoff-Henikoff 92)", "VT (Mueller-Vingron 2000)",
                                 "WAG (Whelan-Goldman 2000)",       "Auto: JTT (Jones et al. 1992)"};
    for (int presses = 0; presses < 8; presses++) {
        // The alignment stays the same, so resetting the options is enough here and a full SetUp
        // would bring back nucleotide data.
        preparedata(1);
        std::string answers;
        for (int i = 0; i < presses; i++) answers += "m\n";
        const MenuRun r = run(answers + "y\n");
        EXPECT_EQ(lastvalue(r.out, " m                Model of substitution?  "), shown[presses]) << presses;
        EXPECT_EQ(Dayhf_optn + Jtt_optn + mtrev_optn + cprev_optn + blosum62_optn + vtmv_optn + wag_optn, 1);
        // The cycle goes from mtREV24 directly to BLOSUM62 and does not offer this model.
        EXPECT_EQ(cprev_optn, 0);
        EXPECT_EQ(auto_aamodel, (presses == 0 || presses == 7) ? 1 : 0) << presses;
    }
}

TEST_F(Menu, BinaryDataHaveOneModel) {
    setalignment(names5, {"01010101", "01010111", "00010101", "01110101", "01010100"});
    preparedata(2);
    // The key is known but there is nothing to choose, so the reply differs from the refusal of an
    // unknown key.
    const MenuRun r = run("m\ny\n");
    EXPECT_NE(r.out.find("\n\n\nNo other model available!\n"), std::string::npos);
    EXPECT_EQ(lastvalue(r.out, " m                Model of substitution?  "), "Two-state model (Felsenstein 1981)");
    EXPECT_EQ(lastvalue(r.out, " f             Binary state frequencies?  "), "Estimate from data set");
    EXPECT_EQ(lastvalue(r.out, " d          Type of sequence input data?  "), "Auto: Binary states");
}

TEST_F(Menu, F84ConstraintSetsBothTnParameters) {
    // The conversion depends on the base frequencies, so all four are made equal here to get round
    // numbers.
    setalignment(names5, equal5);
    preparedata(0);
    MenuRun r = run("m\np\n2\ny\n");
    EXPECT_NE(r.out.find("\n\n\nThe F84 model (Felsenstein 1984) is a restricted TN model, and the one\n"
                         "F84 parameter uniquely determines the two corresponding TN parameters!\n\n"
                         "F84 expected transition/transversion ratio: "),
              std::string::npos);
    // equal base frequencies and ratio 2: K = 1.5, TSparam = 2 and YRparam = 1
    EXPECT_DOUBLE_EQ(tstvf84, 2.0);
    // These two come out of a computation and are compared with a tolerance, while the typed ratio
    // is stored as it is.
    EXPECT_NEAR(TSparam, 2.0, 1e-12);
    EXPECT_NEAR(YRparam, 1.0, 1e-12);
    // Both parameters are now fixed by the ratio, so estimation is switched off.
    EXPECT_EQ(optim_optn, 0);
    EXPECT_EQ(lastvalue(r.out, " p      Constrain TN model to F84 model?  "), "Yes (Ts/Tv ratio = 2.00)");
    EXPECT_EQ(lastvalue(r.out, " t    Transition/transversion parameter?  "), "2.00");

    SetUp();
    // SetUp has just loaded the sequences with unequal frequencies, so the balanced ones have to
    // be set again.
    setalignment(names5, equal5);
    preparedata(0);
    r = run("m\np\n2\nt\n3\ny\n");  // a typed ts/tv parameter lifts the constraint
    // A stored ratio of 0 means that no constraint is in force.
    EXPECT_DOUBLE_EQ(tstvf84, 0.0);
    EXPECT_EQ(lastvalue(r.out, " p      Constrain TN model to F84 model?  "), "No");

    SetUp();
    // A negative ratio is refused: the constraint stays off and the parameters are estimated as
    // before.
    r = run("m\np\n-1\ny\n");
    EXPECT_DOUBLE_EQ(tstvf84, 0.0);
    EXPECT_EQ(optim_optn, 1);
}

// ---------------------------------------------------------------------------------------------
// Analysis choices

TEST_F(Menu, CyclesOfTheAnalysisKeys) {
    struct Case { std::string answers; std::function<void()> check; };
    // The steps of x depend on the mode. With puzzling it has two choices; with user trees a third
    // one, the first input tree, comes in and is the start. Pressing 9 twice turns only the main
    // NEXUS option off and leaves the two options for trees and splits on. A key with two states,
    // pressed three times, ends as if pressed once.
    const Case cases[] = {
        {"k\nk\nk\nk\n", [] { EXPECT_EQ(zandelmode, 0); }},
        {"k\nk\nk\n", [] { EXPECT_EQ(zandelmode, 3); }},
        {"b\nb\n", [] { EXPECT_EQ(typ_optn, 0); }},
        {"v\n", [] { EXPECT_EQ(quartcrit_optn, 0); EXPECT_EQ(approxqp_optn, 1); }},
        {"v\nv\n", [] { EXPECT_EQ(quartcrit_optn, 1); EXPECT_EQ(approxqp_optn, 0); }},
        {"x\n", [] { EXPECT_EQ(qcalg_optn, 1); }},
        {"x\nx\n", [] { EXPECT_EQ(qcalg_optn, 0); }},
        {"k\nx\n", [] { EXPECT_EQ(utree_optn, 0); EXPECT_EQ(qcalg_optn, 0); }},
        {"k\nx\nx\n", [] { EXPECT_EQ(utree_optn, 0); EXPECT_EQ(qcalg_optn, 1); }},
        {"k\nx\nx\nx\n", [] { EXPECT_EQ(utree_optn, 1); }},
        {"9\n", [] { EXPECT_EQ(savenexus_optn, 1); EXPECT_EQ(savenexusjoin_optn, 1);
                     EXPECT_EQ(savenexusptorder_optn, 1); EXPECT_EQ(savenexusptsplits_optn, 1); }},
        {"9\n9\n", [] { EXPECT_EQ(savenexus_optn, 0); EXPECT_EQ(savenexusptorder_optn, 1);
                        EXPECT_EQ(savenexusptsplits_optn, 1); }},
        {"z\nz\n", [] { EXPECT_EQ(compclock, 0); }},
        {"k\nk\nz\n", [] { EXPECT_EQ(compclock, 1); }},
        {"u\nu\nu\n", [] { EXPECT_EQ(show_optn, 1); }},
        {"j\nj\nj\nj\n", [] { EXPECT_EQ(listqptrees_optn, 0); }},
    };
    for (const auto& c : cases) {
        SetUp();
        const MenuRun r = run(c.answers + "y\n");
        EXPECT_FALSE(r.exited) << c.answers;
        // A refused key would also leave the setting unchanged, so rows that return to the default
        // prove a cycle only together with this check.
        EXPECT_EQ(occurrences(r.out, refusal), 0) << c.answers;
        c.check();
    }
    SetUp();
    const MenuRun r = run("k\nx\nx\ny\n");
    EXPECT_EQ(lastvalue(r.out, " x            Parameter estimation uses?  "), "Quartet sampling + NJ tree");
}

TEST_F(Menu, ClusterDialogue) {
    struct Case { std::string answers; std::vector<std::string> messages; int clusters; unsigned long long quartets; };
    // The quartets follow from the cluster sizes. Two clusters take a pair from each: sizes 2 and
    // 3 give 1 * 3 = 3. Three clusters take one member from a and b and a pair from c: sizes 1, 1
    // and 3 give 3. Four take one from each: 1 * 1 * 1 * 2 = 2. A division that cannot form a
    // quartet is dropped, leaving one cluster and all 5 quartets. An invalid letter repeats the
    // question for the same sequence.
    const Case cases[] = {
        {"2\na\na\nb\nb\nx\n",
         {"\n\n\nNumber of clusters (2-4): \nDistribute all sequences over the two clusters a and b (At least two\n"
          "sequences per cluster are necessary), type x to exclude a sequence:\n\n"
          "alpha     : beta      : gamma     : delta     : epsilon   : ",
          "\nNumber of sequences in each cluster:\n\nCluster a: 2\nCluster b: 2\n\nExcluded sequences: 1\n"},
         2, 1},
        {"2\nc\nd\na\na\nb\nb\nb\n", {"alpha     : alpha     : alpha     : beta      : "}, 2, 3},
        {"2\na\nb\nb\nb\nx\n", {"\n\n\nOnly one sequence in cluster a\n"}, 1, 5},
        {"2\nx\nx\nb\nx\nx\n", {"\n\n\nNo sequence in cluster a\n\n\n\nOnly one sequence in cluster b\n"}, 1, 5},
        {"3\na\nb\nc\nc\nc\n",
         {"three clusters a, b, and c\n(At least one sequence in cluster a and b, and at least two\n"
          "sequences in c are necessary), type x to exclude a sequence:\n\n",
          "Cluster a: 1\nCluster b: 1\nCluster c: 3\n\nExcluded sequences: 0\n"},
         3, 3},
        {"3\na\nd\nb\nc\nx\nx\n", {"\n\n\nOnly one sequence in cluster c\n"}, 1, 5},
        {"3\nx\nb\nx\nx\nx\n", {"\n\n\nNo sequence in cluster a\n\n\n\nNo sequence in cluster c\n"}, 1, 5},
        {"4\na\nb\nc\nd\nD\n",
         {"four clusters a, b, c, and d\n(At least one sequence per cluster is necessary),\n"
          "type x to exclude a sequence:\n\n",
          "Cluster a: 1\nCluster b: 1\nCluster c: 1\nCluster d: 2\n\nExcluded sequences: 0\n"},
         4, 2},
        {"4\na\nb\nc\nx\nx\n", {"\n\n\nNo sequence in cluster d\n"}, 1, 5},
        {"5\n", {"\n\n\nOnly 2, 3, or 4 clusters possible\n"}, 1, 5},
        {"1\n", {"\n\n\nOnly 2, 3, or 4 clusters possible\n"}, 1, 5},
        {"two\n", {"\n\n\nOnly 2, 3, or 4 clusters possible\n"}, 1, 5},
        {"2\na\na\nb\nb\nx\ng\n", {}, 1, 5},  // g again switches clustering off
    };
    for (const auto& c : cases) {
        SetUp();
        // The b key is needed first, because clusters exist only in likelihood mapping; g then
        // starts the dialogue.
        const MenuRun r = run("b\ng\n" + c.answers + "y\n");
        EXPECT_FALSE(r.exited) << c.answers;
        for (const auto& m : c.messages) EXPECT_NE(r.out.find(m), std::string::npos) << c.answers << "\n" << m;
        EXPECT_EQ(numclust, c.clusters) << c.answers;
        EXPECT_EQ(Numquartets, c.quartets) << c.answers;
        // A cluster count of 1 means that there is no grouping.
        const std::string grouping = c.clusters == 1 ? "No" : "Yes (" + std::to_string(c.clusters) + " clusters as specified)";
        EXPECT_EQ(lastvalue(r.out, " g          Group sequences in clusters?  "), grouping) << c.answers;
        EXPECT_EQ(lastvalue(r.out, " n                   Number of quartets?  "),
                  std::to_string(c.quartets) + " (all possible)") << c.answers;
    }
    // the members are listed in their clusters
    SetUp();
    // The letters go to the sequences in order: alpha to d, beta to c, gamma to b, delta and
    // epsilon to a. Cluster a therefore lists the indices 3 and 4, and cluster d starts with 0.
    run("b\ng\n4\nd\nc\nb\na\na\ny\n");
    EXPECT_EQ(clusterA[0], 3);
    EXPECT_EQ(clusterA[1], 4);
    EXPECT_EQ(clusterD[0], 0);
}

// ---------------------------------------------------------------------------------------------
// The final data check

TEST_F(Menu, SequencesWithoutAnyStateStopTheRun) {
    // The second sequence consists of gaps only and the fourth mixes gaps, question marks, N and
    // X. Neither holds a single definite nucleotide, so both must be named in the message.
    setalignment(names5, {"ACGTACGTACGT", "------------", "AAGTACGTACGT", "?N?N--XX-?N?", "ACGTACGAACGT"});
    preparedata(0);
    const MenuRun r = run("y\n");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    // The check follows the confirmation, so its message stands behind the last prompt and the
    // menu itself was shown without complaint.
    EXPECT_TRUE(endswith(r.out, prompt + "\n\n\n\n\n\n\nUnable to proceed (only ambiguous characters ('-', '?', 'X', ...) "
                                         "\nin sequence(s) 'beta', 'delta')\n\n\n"))
        << r.out;
}

TEST_F(Menu, FinalCheckUsesTheConfirmedCoding) {
    // the 1st codon positions of beta are all gaps
    setalignment(names5, {"ACGTACGTACGT", "-CG-AT-CG-TT", "AAGTACGTACGT", "ACGTTCGTACGT", "ACGTACGAACGT"});
    preparedata(0);
    MenuRun r = run("y\n");
    // With all positions in use beta still has definite nucleotides at its other sites, so the
    // same data pass.
    EXPECT_FALSE(r.exited);

    SetUp();
    setalignment(names5, {"ACGTACGTACGT", "-CG-AT-CG-TT", "AAGTACGTACGT", "ACGTTCGTACGT", "ACGTACGAACGT"});
    preparedata(0);
    // One h keeps sites 1, 4, 7 and 10, all gaps in beta. The check has to look at the coding made
    // after this change, as the one made before the menu still contained usable sites.
    r = run("h\ny\n");
    EXPECT_TRUE(r.exited);
    EXPECT_EQ(r.status, 1);
    EXPECT_TRUE(endswith(r.out, "\nin sequence(s) 'beta')\n\n\n"));
}

}  // namespace
}  // namespace zandel
