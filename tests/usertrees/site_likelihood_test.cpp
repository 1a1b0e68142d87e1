// Site log-likelihoods of evaluated trees against the per-site values of an independent program
// (tests/fixtures/reference/*.sitelh, see the README there), and the layout of the site files.
#include "likelihood/site_likelihood.h"

#include <gtest/gtest.h>

#include <cmath>
#include <memory>
#include <sstream>
#include <string>
#include <vector>

#include "data/coding.h"
#include "data/patterns.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "likelihood/engine_support.h"
#include "likelihood/tree.h"
#include "model/rates.h"
#include "run/settings.h"
#include "usertrees/evaluation.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

using testing_engine::ReferenceRow;
using namespace treetest;

class SiteLikelihoods : public testing_engine::EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        saved_ = usebranch_optn;
    }
    void TearDown() override {
        mlfinish();
        usebranch_optn = saved_;
        allsites = dmatrix();
        bestratefound = 0;
        EngineTest::TearDown();
    }
    // The reference row's tree evaluated with its own lengths into row 0 of allsites.
    void evaluatereference(const std::string& id) {
        ReferenceRow ref;
        for (const ReferenceRow& r : testing_engine::referencerows())
            if (r["id"] == id) ref = r;
        setupreference(ref);
        mlstart();
        computedistan();
        allsites = new_dmatrix(1, Numptrn);
        usebranch_optn = 1;
        FILE* in = textfile(readfile(fixture("trees/" + ref["tree"])));
        FILE* out = std::tmpfile();
        int oldlocroot = 0;
        testing::internal::CaptureStdout();
        evaluatetree(in, out, 1, 0, 1, oldlocroot);
        testing::internal::GetCapturedStdout();
        std::fclose(in);
        std::fclose(out);
    }
    static std::vector<double> referencesites(const std::string& id) {
        std::istringstream in(readfile(fixture("reference/" + id + ".sitelh")));
        int rows = 0, sites = 0;
        std::string name;
        in >> rows >> sites >> name;
        std::vector<double> v(sites);
        for (double& x : v) in >> x;
        EXPECT_TRUE(in) << id;
        return v;
    }

private:
    int saved_ = 0;
};

// The site-likelihood file of the evaluated tree: every site within 1e-4 of the reference, in
// alignment order, and the sites add up to the tree's log-likelihood.
TEST_F(SiteLikelihoods, FileAgreesWithTheReferenceSiteBySite) {
    for (const char* id : {"woodmouse_hky_g4", "laurasiatherian_hky_inv_g4"}) {
        SCOPED_TRACE(id);
        evaluatereference(id);
        FILE* f = std::tmpfile();
        writesitelklmatrixphy(f, 1, Maxsite, allsites, allsites, 0);
        std::istringstream in(filetext(f));
        std::fclose(f);
        int rows = 0, sites = 0;
        std::string name;
        in >> rows >> sites >> name;
        EXPECT_EQ(rows, 1);
        EXPECT_EQ(name, "tr1");
        const std::vector<double> expected = referencesites(id);
        ASSERT_EQ(sites, static_cast<int>(expected.size()));
        double sum = 0.0;
        for (int i = 0; i < sites; i++) {
            double x = 0.0;
            in >> x;
            EXPECT_NEAR(x, expected[i], 1e-4) << "site " << i + 1;
            sum += allsites[0][Alias[i]];
        }
        EXPECT_NEAR(sum, Ctree->lklhd, 1e-6 * std::fabs(Ctree->lklhd));
        mlfinish();
        allsites = dmatrix();
    }
}

// With rate heterogeneity the first tree's best categories are found during its evaluation; a
// variable pattern always gets a Gamma category, never the invariable one.
TEST_F(SiteLikelihoods, BestCategoriesOfTheFirstTree) {
    evaluatereference("laurasiatherian_hky_inv_g4");
    ASSERT_EQ(bestratefound, 1);
    int invariable = 0;
    for (int s = 0; s < Numptrn; s++) {
        EXPECT_GE(bestrate[s], 0);
        EXPECT_LE(bestrate[s], numcats);
        if (!constpat[s]) {
            EXPECT_GE(bestrate[s], 1) << s;
        }
        if (bestrate[s] == 0) invariable++;
    }
    EXPECT_GT(invariable, 0);
}

// Hand-made state: the rows and their names, the tie rule of the best category and the layout of
// the report listing and the site-rate file.
class SiteFiles : public ::testing::Test {
protected:
    void SetUp() override {
        saved_ = {Maxsite, Numptrn, numcats};
        savedfi_ = fracinv;
    }
    void TearDown() override {
        Maxsite = saved_[0];
        Numptrn = saved_[1];
        numcats = saved_[2];
        fracinv = savedfi_;
        Alias = ivector();
        bestrate = ivector();
        Rates = dvector();
        bestratefound = 0;
    }
    // Maxsite sites over two patterns, alternating.
    static void sites(int n) {
        Maxsite = n;
        Numptrn = 2;
        Alias = new_ivector(n);
        for (int i = 0; i < n; i++) Alias[i] = i % 2;
        bestrate = new_ivector(2);
        bestrate[0] = 3;
        bestrate[1] = 0;
    }
    static std::string written(void (*write)(FILE*)) {
        FILE* f = std::tmpfile();
        write(f);
        std::string text = filetext(f);
        std::fclose(f);
        return text;
    }

private:
    std::vector<int> saved_;
    double savedfi_ = 0.0;
};

// Candidates of a pattern: fracinv * pi(state) for a constant pattern, (1 - fracinv) / numcats
// times the category likelihood; ties go to the higher category.
TEST_F(SiteFiles, BestCategoryTiesGoToTheHigherCategory) {
    const int savedradix = tpmradix;
    Numptrn = 3;
    numcats = 2;
    fracinv = 0.5;
    tpmradix = 4;
    Freqtpm = new_dvector(4);
    for (int k = 0; k < 4; k++) Freqtpm[k] = 0.25;
    Seqpat = new_cmatrix(1, 3);  // the first sequence shows state 0 everywhere
    constpat = new_ivector(3);
    constpat[0] = constpat[1] = 1;
    bestrate = new_ivector(3);
    Ctree = std::make_unique<Tree>();
    Ctree->condlkl = new_dmatrix(2, 3);
    // Invariable candidate 0.125 for the constant patterns; category candidates 0.25 * value.
    const double values[2][3] = {{0.1, 0.5, 0.2}, {0.5, 0.2, 0.2}};
    for (int c = 0; c < 2; c++)
        for (int p = 0; p < 3; p++) Ctree->condlkl[c][p] = values[c][p];
    findbestratecombination();
    EXPECT_EQ(bestrate[0], 2);  // 0.125 ties category 2 (0.125): the later one wins
    EXPECT_EQ(bestrate[1], 1);  // category 1 (0.125) ties the invariable part, category 2 is lower
    EXPECT_EQ(bestrate[2], 2);  // a variable pattern: equal categories, the higher one
    EXPECT_EQ(bestratefound, 1);
    Ctree.reset();
    Seqpat = cmatrix();
    constpat = ivector();
    Freqtpm = dvector();
    tpmradix = savedradix;
}

TEST_F(SiteFiles, ClockRowsFollowTheTreeRows) {
    sites(3);
    dmatrix lkl = new_dmatrix(2, 2), lklc = new_dmatrix(2, 2);
    lkl[0][0] = -1.0; lkl[0][1] = -2.0; lkl[1][0] = -3.0; lkl[1][1] = -4.0;
    lklc[0][0] = -5.0; lklc[0][1] = -6.0; lklc[1][0] = -7.0; lklc[1][1] = -8.25;
    FILE* f = std::tmpfile();
    writesitelklmatrixphy(f, 2, 3, lkl, lklc, 1);
    EXPECT_EQ(filetext(f), " 4 3 \n"
                           "tr1         -1.00000 -2.00000 -1.00000\n"
                           "tr2         -3.00000 -4.00000 -3.00000\n"
                           "ctr1        -5.00000 -6.00000 -5.00000\n"
                           "ctr2        -7.00000 -8.25000 -7.00000\n");
    std::fclose(f);
}

// Thirty sites to a line in groups of ten; a last, shorter line is ended too, a full one only once.
TEST_F(SiteFiles, ReportListingThirtyToALine) {
    const std::string line = " 3 0 3 0 3 0 3 0 3 0   3 0 3 0 3 0 3 0 3 0   3 0 3 0 3 0 3 0 3 0\n";
    struct Case {
        int sites;
        int fulllines;
        std::string last;
    } cases[] = {
        {60, 2, ""},
        {65, 2, " 3 0 3 0 3\n"},
        {990, 33, ""},
        {1000, 33, " 3 0 3 0 3 0 3 0 3 0  \n"},
        {1001, 33, " 3 0 3 0 3 0 3 0 3 0   3\n"},
    };
    for (const Case& c : cases) {
        sites(c.sites);
        std::string expected;
        for (int k = 0; k < c.fulllines; k++) expected += line;
        EXPECT_EQ(written(printbestratecombination), expected + c.last) << c.sites << " sites";
    }
}

TEST_F(SiteFiles, SiteRateFileByRateModel) {
    sites(3);
    numcats = 4;
    Rates = new_dvector(4);
    for (int c = 0; c < 4; c++) Rates[c] = 0.25 * (c + 1);
    struct Case { int rhettype; const char* text; } cases[] = {
        {0, " 1 3 4 \nuniform    1.0 1.0 1.0\n"},
        {1, " 1 3 4 \n4rates     0.75000 0.00000 0.75000\n"},
        {3, " 1 3 4 \n1inv+4     0.75000 0.00000 0.75000\n"},
    };
    for (const Case& c : cases) {
        FILE* f = std::tmpfile();
        printbestratecombinationtofile(f, c.rhettype);
        EXPECT_EQ(filetext(f), c.text) << c.rhettype;
        std::fclose(f);
    }
}

}  // namespace
}  // namespace zandel
