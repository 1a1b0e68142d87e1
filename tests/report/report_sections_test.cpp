// Sections of the report written from hand-set state: exact texts and formats of the cases the
// whole runs do not reach.
#include <gtest/gtest.h>

#include <memory>
#include <string>

#include "data/alignment.h"
#include "data/coding.h"
#include "likelihood/distances.h"
#include "likelihood/engine_support.h"
#include "likelihood/parameters.h"
#include "model/ratematrix.h"
#include "likelihood/tree.h"
#include "model/rates.h"
#include "report/report_head.h"
#include "run/settings.h"
#include "support/settings_snapshot.h"
#include "usertrees/clock.h"
#include "usertrees/evaluation.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

using treetest::written;

// Releases the global state that the section tests set by hand, so that no test reads what an
// earlier one left behind.
class ReportSections : public ::testing::Test {
protected:
    void TearDown() override {
        fracinv_optim = grate_optim = 0;
        fierr = geerr = tserr = 0.0;
        Rates = dvector();
        // -1 cannot be mistaken for a branch: locroot counts from 0, and 0 is the branch printed
        // as number 1.
        locroot = -1;
        rootsearch = numbestroot = 0;
        Numspc = Numibrnch = Numhts = 0;
        Ctree.reset();
        Seqgapchar = ivector();
        Seqotherchar = ivector();
        treetest::releasetreestate();
    }

private:
    // Built with the fixture before the test body changes a setting, and destroyed only after
    // TearDown has run.
    testsupport::SettingsSnapshot snapshot_;
};

// Chooses values whose derived figures can be checked by hand. Alpha is (1 - eta) / eta = 0.5 /
// 0.5 = 1, its S.E. matches geerr / eta^2 = 0.02 / 0.25 = 0.08, and the variance 1 / alpha is 1.
// The total heterogeneity is 0.25 + 0.5 - 0.25 * 0.5 = 0.625, an exact tie that rounds to the even
// digit and prints as 0.62; its S.E. of 0.03 equals 0.01 + 0.02.
TEST_F(ReportSections, MixedRateHeterogeneityWithBothParametersEstimated) {
    rhetmode = 3;
    numcats = 2;
    fracinv = 0.25;
    fracinv_optim = 1;
    fierr = 0.01;
    Geta = 0.5;  // alpha 1
    grate_optim = 1;
    geerr = 0.02;
    // 101 sites times 0.25 give 25.25, so the test also fixes that a whole number of invariable
    // sites, 25, is printed.
    Maxsite = 101;
    Rates = new_dvector(2);
    // The two Gamma rates share what the invariable sites leave over: (1 - 0.25) / 2 = 0.3750
    // each. The invariable sites themselves become category 0 with rate 0.
    Rates[0] = 0.5;
    Rates[1] = 1.5;
    const std::string expected =
        "\n\nRATE HETEROGENEITY\n\n"
        "Model of rate heterogeneity: mixed (1 invariable + 2 Gamma rates)\n"
        "Fraction of invariable sites (estimated from data set): 0.25 (S.E. 0.01)\n"
        "Number of invariable sites: 25\n"
        "Gamma distribution parameter alpha (estimated from data set): 1.00 (S.E. 0.08)\n"
        "Number of Gamma rate categories: 2\n"
        "Total rate heterogeneity (invariable sites + Gamma model): 0.62 (S.E. 0.03)\n"
        "\nRates and their respective probabilities used in the likelihood function:\n"
        "\n Category  Relative rate  Probability\n"
        "  0         0.0000         0.2500\n"
        "  1         0.5000         0.3750\n"
        "  2         1.5000         0.3750\n"
        "\nCategories 1-2 approximate a continous Gamma-distribution with expectation 1\n"
        "and variance 1.00.\n";
    EXPECT_EQ(written([](FILE* f) { fprintfrateheterogeneity(f); }), expected);
}

// Parameters that were not estimated show no S.E. and no warning, whatever their value; with
// eta = 1 the variance of the rate distribution is infinite.
TEST_F(ReportSections, FixedParametersAndTheInfiniteVariance) {
    // In this mode the text has neither a category 0 nor the lines on invariable sites and total
    // heterogeneity, and the single Gamma category takes the whole probability.
    rhetmode = 1;
    numcats = 1;
    // Eta 1 makes alpha (1 - 1) / 1 = 0, so the variance 1 / alpha has no finite value and must be
    // printed as a word.
    Geta = 1.0;
    grate_optim = 0;
    Rates = new_dvector(1);
    Rates[0] = 1.0;
    const std::string expected =
        "\n\nRATE HETEROGENEITY\n\n"
        "Model of rate heterogeneity: Gamma distributed rates\n"
        "Gamma distribution parameter alpha: 0.00\n"
        "Number of Gamma rate categories: 1\n"
        "\nRates and their respective probabilities used in the likelihood function:\n"
        "\n Category  Relative rate  Probability\n"
        "  1         1.0000         1.0000\n"
        "\nCategories 1-1 approximate a continous Gamma-distribution with expectation 1\n"
        "and variance infinity.\n";
    EXPECT_EQ(written([](FILE* f) { fprintfrateheterogeneity(f); }), expected);

    // Estimated close to its bound, the same value warns.
    grate_optim = 1;
    // Alpha becomes 0.02 / 0.98, about 0.0204, and prints as 0.02. It falls as eta rises, so the
    // upper bound in the warning fits eta and not the small number shown beside it. The S.E. of
    // 0.00 relies on geerr being 0.0, the value TearDown leaves.
    Geta = 0.98;
    const std::string text = written([](FILE* f) { fprintfrateheterogeneity(f); });
    EXPECT_NE(text.find("Gamma distribution parameter alpha (estimated from data set): 0.02 (S.E. 0.00)\n"
                        "WARNING --- parameter estimate close to internal upper bound!\n"),
              std::string::npos)
        << text;
}

// A sequence of gaps and wildcards only is 100% ambiguous and marked; the sum row relates the
// totals to all characters of the alignment.
TEST_F(ReportSections, AmbiguousCharactersMarkMostlyUnknownSequences) {
    treetest::setnames({"full", "empty", "half"});
    Maxsite = 10;
    // Entries not assigned below, among them both counts of "full", are expected to read as 0. The
    // sum row divides by all characters: 15 of 3 * 10 is 50.00%. The sequence at exactly 50% stays
    // unmarked, while the one at 100% gets the exclamation mark.
    Seqgapchar = new_ivector(3);
    Seqotherchar = new_ivector(3);
    Seqgapchar[1] = 6;
    Seqotherchar[1] = 4;
    Seqgapchar[2] = 5;
    const std::string text = written([](FILE* f) { fprintfambiguous(f); });
    // The numbers are right-aligned, so the padding shrinks as names and numbers grow: "full", 13
    // blanks and one digit take the same 18 characters as "empty", 12 blanks and one digit.
    auto blanks = [](int n) { return std::string(n, ' '); };
    const std::string table = "               gaps  wildcards        sum   % sequence\n"
                              " full" + blanks(13) + "0" + blanks(10) + "0" + blanks(10) + "0" + blanks(8) + "0.00%   \n"
                              " empty" + blanks(12) + "6" + blanks(10) + "4" + blanks(9) + "10" + blanks(6) + "100.00%  !\n"
                              " half" + blanks(13) + "5" + blanks(10) + "0" + blanks(10) + "5" + blanks(7) + "50.00%   \n"
                              " " + std::string(55, '-') + "\n"
                              " Sum" + blanks(13) + "11" + blanks(10) + "4" + blanks(9) + "15" + blanks(7) + "50.00%   \n";
    // Searching backwards from position 0 can match only at the start, so this tests for a prefix;
    // the explanation after the table is checked separately below.
    EXPECT_EQ(text.rfind("\n\nAMBIGUOUS CHARACTERS IN THE SEQUENCE (SEQUENCES IN INPUT ORDER)\n\n" + table, 0), 0u)
        << text;
    EXPECT_NE(text.find("their percentage of the 10 columns\n"), std::string::npos);
}

// The root location block for each way the root was found.
TEST_F(ReportSections, RootLocationBlock) {
    treetest::setnames({"Human", "Chimpanzee", "Gorilla", "Orangutan", "Gibbon"});
    // root counts branches from 0 and is printed plus one. With five names, 0 to 4 show a sequence
    // name, while 5 and 6 show "internal branch". search selects the wording: 0 user specified, 1
    // automatic, 2 displayed outgroup. best above 1 adds the warning with the number of locations.
    // consensus changes the advice on rerunning, which appears only after an automatic search, so
    // the second case sets it without any effect on the text.
    struct Case { int root, search, best, consensus; const char* text; };
    const Case cases[] = {
        {2, 0, 1, 0, "\nRoot located at branch: 3 \"Gorilla\"  (user specified)\n\n\n"},
        {5, 0, 1, 1, "\nRoot located at branch: 6 \"internal branch\"  (user specified)\n\n\n"},
        {0, 2, 1, 0, "\nRoot located at branch: 1 \"Human\"  (displayed outgroup)\n\n\n"},
        {4, 1, 1, 0,
         "\nRoot located at branch: 5 \"Gibbon\"  (automatic search)\n\n"
         "If the automatic search misplaces the root please rerun the analysis\n"
         "and select location of root manually!\n\n\n"},
        {6, 1, 3, 1,
         "\nRoot located at branch: 7 \"internal branch\"  (automatic search)- WARNING: 3 best locations found! -\n\n"
         "If the automatic search misplaces the root please rerun the analysis\n"
         "(rename \"outtree\" to \"intree\") and select location of root manually!\n\n\n"},
    };
    for (const Case& c : cases) {
        locroot = c.root;
        rootsearch = c.search;
        numbestroot = c.best;
        // The lambda captures by reference because the consensus flag comes from the current case;
        // the root number after the check tells which case failed.
        EXPECT_EQ(written([&](FILE* f) { fprintfrootlocation(f, c.consensus); }), c.text) << c.root;
    }
}

// The likelihood ratio test block: delta, degrees of freedom (branches minus heights minus the
// root) and the chi-square tail, in both forms.
TEST_F(ReportSections, ClockTestBlock) {
    // The block is computed from these globals and the two log-likelihoods alone. Without a clock
    // there are 5 + 2 = 7 branch parameters, with it 3 heights plus 1 = 4, which leaves 3 degrees
    // of freedom. Delta is twice the difference of the log-likelihoods: 2 * (108 - 100) = 16. The
    // tail of 0.11% lies below 5%, so the clocklike tree is rejected.
    Ctree = std::make_unique<Tree>();
    Numspc = 5;
    Numibrnch = 2;
    Numhts = 3;
    Ctree->lklhd = -100.0;
    Ctree->lklhdc = -108.0;  // delta 16 on 3 degrees of freedom: tail 0.113%
    EXPECT_EQ(written([](FILE* f) { fprintfclocktest(f, 0); }),
              "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST\n\n"
              "log L without clock: -100.00 (independent branch parameters: 7)\n"
              "log L with clock:    -108.00 (independent branch parameters: 4)\n\n"
              "Likelihood ratio test statistic delta: 16.00\n"
              "Degress of freedom of chi-square distribution: 3\n"
              "Critical significance level: 0.11%\n\n"
              "The simpler (clocklike) tree is rejected on a significance level\n"
              "of 5%. The log-likelihood of the more complex (no clock) tree is\n"
              "significantly increased.\n"
              "\nPlease take care that the correct root is used!\n");
    // Only the clock likelihood changes, so delta drops to 2 * 0.5 = 1 and the other verdict is
    // printed. The argument 2 instead of 0 puts the number of the user tree into the heading.
    Ctree->lklhdc = -100.5;  // delta 1: tail 80.13%
    EXPECT_EQ(written([](FILE* f) { fprintfclocktest(f, 2); }),
              "\n\nMOLECULAR CLOCK LIKELIHOOD RATIO TEST FOR USER TREE # 2\n\n"
              "log L without clock: -100.00 (independent branch parameters: 7)\n"
              "log L with clock:    -100.50 (independent branch parameters: 4)\n\n"
              "Likelihood ratio test statistic delta: 1.00\n"
              "Degrees of freedom of chi-square distribution: 3\n"
              "Critical significance level: 80.13%\n\n"
              "The simpler (clocklike) tree can not be rejected on a significance\n"
              "level of 5%. The log-likelihood of the more complex (no clock) tree\n"
              "is not significantly increased.\n"
              "\nPlease take care that the correct root is used!\n");
}

}  // namespace
}  // namespace zandel

namespace zandel {
namespace {

// Drops the distance matrix in addition to what the engine fixture cleans up. The override
// replaces the inherited TearDown, so the base version has to be called explicitly.
class ReportStages : public testing_engine::EngineTest {
protected:
    void TearDown() override {
        Distanmat = dmatrix();
        EngineTest::TearDown();
    }
};

// Asked for both stages at once, the report is the first stage followed by the second; the first
// stage ends with the rate heterogeneity section.
TEST_F(ReportStages, BothStagesAreTheFirstFollowedByTheSecond) {
    readalignment("primates", 0);
    hkywithdistances(2.0);
    computeexpectations();
    typ_optn = 0;
    zandelmode = 3;
    // The second argument selects the part: 1 for the first stage, 2 for the second and 0 for
    // both. The same state is written three times, so the comparison also needs a stage to leave
    // unchanged whatever a later call prints.
    const std::string first = written([](FILE* f) { writeoutputfile(f, 1, 0); });
    const std::string second = written([](FILE* f) { writeoutputfile(f, 2, 0); });
    EXPECT_EQ(written([](FILE* f) { writeoutputfile(f, 0, 0); }), first + second);
    EXPECT_EQ(first.rfind("VELDRIX 5.2.pl3\n\n", 0), 0u);
    const std::string tail = "\n\nRATE HETEROGENEITY\n\nModel of rate heterogeneity: uniform rate\n";
    // Compares the end of the text, which requires first to be at least as long as tail. Nothing
    // may follow the rate heterogeneity section in the first stage.
    EXPECT_EQ(first.substr(first.size() - tail.size()), tail);
    // The whole second stage is compared, so it must not repeat the program heading of the first.
    EXPECT_EQ(second,
              "\n\nTREE SEARCH\n\nNo tree search performed (maximum likelihood distances only).\n");
}

}  // namespace
}  // namespace zandel
