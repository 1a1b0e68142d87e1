// The tree comparison tests on six trees of the lungfish data against the RELL tests of an
// independent program on the same trees and model (tests/fixtures/reference/lungfish_nni_tests.txt,
// see the README there), and the properties every table has.
#include "usertrees/tree_tests.h"

#include <gtest/gtest.h>

#include <cmath>
#include <sstream>
#include <string>
#include <vector>

#include "data/coding.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "likelihood/engine_support.h"
#include "likelihood/tree.h"
#include "util/random.h"
#include "run/settings.h"
#include "usertrees/evaluation.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

using namespace treetest;

struct Row {
    int tree = 0;
    double lkl = 0.0, diff = 0.0, kh = 0.0, sh = 0.0, elw = 0.0;
    bool best = false;
};

class TreeTests : public testing_engine::EngineTest {
protected:
    void TearDown() override {
        mlfinish();
        ulkl = dvector();
        allsites = dmatrix();
        EngineTest::TearDown();
    }
    // The six trees evaluated under HKY (ts 2, uniform rates) with optimised lengths.
    void evaluatetrees() {
        readalignment("lungfish", 0);
        startnucleotidemodel("HKY", 0.0, 1, 0.0);
        ulkl = new_dvector(numtrees);
        allsites = new_dmatrix(numtrees, Numptrn);
        FILE* in = textfile(readfile(fixture("trees/lungfish_nni.tre")));
        FILE* out = std::tmpfile();
        int oldlocroot = 0;
        testing::internal::CaptureStdout();
        for (int t = 0; t < numtrees; t++) evaluatetree(in, out, 1, t, numtrees, oldlocroot);
        testing::internal::GetCapturedStdout();
        std::fclose(in);
        std::fclose(out);
    }
    // The table written with the given seed, and the console lines.
    static std::string table(int seed, std::string* console = nullptr) {
        initrandom(seed);
        FILE* f = std::tmpfile();
        testing::internal::CaptureStdout();
        printtreestats(f, ulkl, ulkl, numtrees, allsites, allsites, Alias, Maxsite, Numptrn, Weight, 0);
        const std::string out = testing::internal::GetCapturedStdout();
        if (console) *console = out;
        std::string text = filetext(f);
        std::fclose(f);
        return text;
    }
    static std::vector<Row> rows(const std::string& text) {
        std::istringstream in(text.substr(text.find("-------\n") + 1));
        std::string line;
        std::getline(in, line);  // the rest of the rule
        std::vector<Row> out;
        for (int t = 0; t < numtrees && std::getline(in, line); t++) {
            Row r;
            std::istringstream l(line);
            l >> r.tree >> r.lkl >> r.diff;
            r.best = line.find("<---- best") != std::string::npos;
            std::string word, sign;
            if (r.best) l >> word >> word;
            else l >> word;  // S.E.
            l >> r.kh >> sign >> r.sh >> sign >> r.elw;
            out.push_back(r);
        }
        return out;
    }
    static constexpr int numtrees = 6;
};

// Reference p-values and weights: p-KH, p-SH and c-ELW of the independent program, 10000 RELL
// resamplings; the trees were evaluated there with their own optimised lengths.
struct Reference { double kh, sh, elw; };
constexpr Reference reference[6] = {{0.483, 0.971, 0.463}, {0.0049, 0.0469, 0.000333}, {1.0, 1.0, 0.49},
                                    {0.0055, 0.0335, 0.000654}, {0.123, 0.426, 0.0441}, {0.0114, 0.0673, 0.0022}};

// Monte Carlo error of a resampled fraction p: 1000 resamplings here, 10000 there; three standard
// deviations of the difference, at least 0.02.
double tolerance(double p) {
    const double var = p * (1.0 - p) * (1.0 / 1000 + 1.0 / 10000);
    return std::max(0.02, 3.0 * std::sqrt(var));
}

TEST_F(TreeTests, AgreeWithTheReferenceWithinMonteCarloError) {
    evaluatetrees();
    std::string console;
    const std::string text = table(4711, &console);
    EXPECT_EQ(console, "Performing single sided KH test.\nPerforming ELW test.\nPerforming SH test.\n");
    EXPECT_EQ(text.rfind("\n\nCOMPARISON OF USER TREES (NO CLOCK)\n\n"
                         "Tree   log L   difference    S.E.      p-1sKH     p-SH       c-ELW      2sKH\n",
                         0),
              0u);
    const std::vector<Row> got = rows(text);
    ASSERT_EQ(got.size(), 6u);
    double elwsum = 0.0;
    for (int t = 0; t < numtrees; t++) {
        SCOPED_TRACE(t + 1);
        EXPECT_EQ(got[t].tree, t + 1);
        EXPECT_NEAR(got[t].lkl, ulkl[t], 0.005);
        EXPECT_EQ(got[t].best, t == 2);
        EXPECT_NEAR(got[t].kh, reference[t].kh, tolerance(reference[t].kh));
        EXPECT_NEAR(got[t].sh, reference[t].sh, tolerance(reference[t].sh));
        EXPECT_NEAR(got[t].elw, reference[t].elw, tolerance(reference[t].elw));
        elwsum += got[t].elw;
    }
    EXPECT_EQ(got[2].kh, 1.0);
    EXPECT_EQ(got[2].diff, 0.0);
    EXPECT_NEAR(elwsum, 1.0, 3e-4);  // six weights printed with four decimals
    EXPECT_NE(text.find("    best\n"), std::string::npos);
    EXPECT_NE(text.find("exclusion. All tests used 5% significance level. 1sKH, SH, and ELW\n"), std::string::npos);

    // The same seed gives the same table; another seed other resamples.
    EXPECT_EQ(table(4711), text);
    EXPECT_NE(table(815), text);
}

// Two identical trees: both SH p-values are 1 and both trees are in every set.
TEST_F(TreeTests, IdenticalTreesAreBothInEverySet) {
    const int numsites = 50;
    std::vector<double> row(numsites);
    for (int s = 0; s < numsites; s++) row[s] = -1.0 - 0.1 * (s % 7);
    const double* rows2[2] = {row.data(), row.data()};
    initrandom(1);
    ivector passed;
    dvector pval;
    sh_test(nullptr, rows2, 2, numsites, 0.05, 1000, passed, pval);
    EXPECT_EQ(pval[0], 1.0);
    EXPECT_EQ(pval[1], 1.0);
    EXPECT_EQ(passed[0] + passed[1], 2);
    elw_test(nullptr, rows2, 2, numsites, 0.05, 1000, passed, pval);
    EXPECT_NEAR(pval[0], 0.5, 1e-12);
    EXPECT_EQ(passed[0] + passed[1], 2);
}

// Two trees of equal likelihood: the first is the best, the second differs by 0 with S.E. 0, and
// both are in every set (ELW weights 0.5 each).
TEST(TreeTestTable, OfTwoIdenticalTreesTheFirstIsTheBest) {
    dvector lkl = new_dvector(2), lklc = new_dvector(2);
    dmatrix sites = new_dmatrix(2, 3), sitesc = new_dmatrix(2, 3);
    for (int t = 0; t < 2; t++) {
        sites[t][0] = -1.0, sites[t][1] = -2.0, sites[t][2] = -3.0;
        lkl[t] = -6.0;
    }
    ivector alias = new_ivector(3), weight = new_ivector(3);
    for (int p = 0; p < 3; p++) alias[p] = p, weight[p] = 1;
    testing::internal::CaptureStderr();
    initrandom(1);
    testing::internal::GetCapturedStderr();
    FILE* f = std::tmpfile();
    testing::internal::CaptureStdout();
    printtreestats(f, lkl, lklc, 2, sites, sitesc, alias, 3, 3, weight, 0);
    testing::internal::GetCapturedStdout();
    const std::string text = filetext(f);
    std::fclose(f);
    EXPECT_NE(text.find("\n 1      -6.00     0.00  <---- best    1.0000 +   1.0000 +   0.5000 +    best\n"
                        " 2      -6.00     0.00      0.0000    1.0000 +   1.0000 +   0.5000 +       +\n"),
              std::string::npos)
        << text;
}

// The S.E. column of the second tree, worked by hand: three patterns of weights 1, 1 and 2 (four
// sites) differ from the best tree by 0.7, 0.2 and 0 (d = 0.9, d/n = 0.225), so
// SE = sqrt(4/3 * (0.475² + 0.025² + 2 * 0.225²)) = sqrt(0.436667) = 0.6608; the clock rows are ten
// times larger, SE = 6.6081. The table without clock shows four decimals, the one with clock two.
TEST(TreeTestTable, StandardErrorOfTheDifferenceWithFourDecimalsAndTwoWithTheClock) {
    dvector lkl = new_dvector(2), lklc = new_dvector(2);
    dmatrix sites = new_dmatrix(2, 3), sitesc = new_dmatrix(2, 3);
    const double best[3] = {-1.0, -2.0, -3.0}, other[3] = {-1.7, -2.2, -3.0};
    for (int p = 0; p < 3; p++) {
        sites[0][p] = best[p], sites[1][p] = other[p];
        sitesc[0][p] = 10 * best[p], sitesc[1][p] = 10 * other[p];
    }
    lkl[0] = -9.0, lkl[1] = -9.9, lklc[0] = -90.0, lklc[1] = -99.0;
    ivector alias = new_ivector(4), weight = new_ivector(3);
    for (int s = 0; s < 4; s++) alias[s] = s < 3 ? s : 2;
    weight[0] = 1, weight[1] = 1, weight[2] = 2;

    testing::internal::CaptureStderr();
    initrandom(1);
    testing::internal::GetCapturedStderr();
    FILE* f = std::tmpfile();
    testing::internal::CaptureStdout();
    printtreestats(f, lkl, lklc, 2, sites, sitesc, alias, 4, 3, weight, 1);
    testing::internal::GetCapturedStdout();
    const std::string text = filetext(f);
    std::fclose(f);

    const std::size_t noclock = text.find("(NO CLOCK)"), withclock = text.find("(WITH CLOCK)");
    ASSERT_NE(noclock, std::string::npos);
    ASSERT_NE(withclock, std::string::npos);
    const std::size_t row = text.find("\n 2      -9.90     0.90      0.6608    ", noclock);
    EXPECT_LT(row, withclock) << text;
    EXPECT_NE(text.find("\n 2     -99.00     9.00        6.61    ", withclock), std::string::npos) << text;
}

}  // namespace
}  // namespace zandel
