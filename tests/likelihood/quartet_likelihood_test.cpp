#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>
#include <vector>

#include "engine_support.h"
#include "likelihood/distances.h"
#include "likelihood/engine_start.h"
#include "likelihood/least_squares.h"
#include "likelihood/partials.h"
#include "likelihood/quartet_likelihood.h"
#include "likelihood/tree.h"
#include "model/eigen.h"
#include "model/rates.h"

namespace zandel {
namespace {

using testing_engine::EngineTest;
using testing_engine::LogSpaceLikelihood;

// The primate alignment (5 sequences) under HKY with Gamma rates, started as a run starts it.
class QuartetLikelihood : public EngineTest {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        start(testing_data::fixturefile("alignments/primates.phy"));
    }
    void TearDown() override {
        mlfinish();
        EngineTest::TearDown();
    }

    void start(const std::string& alignment) {
        const auto r = testing_data::readtext(alignment);
        ASSERT_FALSE(r.stopped) << r.output;
        data_optn = 0;
        nuc_optn = 1;
        SH_optn = 0;
        translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
        tpmradix = gettpmradix();
        estimatebasefreqs();
        HKY_optn = 1;
        TN_optn = GTR_optn = 0;
        TSparam = 2.0;
        YRparam = 1.0;
        numcats = 4;
        Geta = 1.0 / 1.5;  // alpha 0.5
        rhetmode = 1;
        fracinv = 0.0;
        mlstart();
        computedistan();
    }

    static double reference() {
        return LogSpaceLikelihood(testing_engine::graphof(*Ctree, 4, 1)).total();
    }
    // Branch lengths of the quartet tree: leaves 0 .. 3, then the internal branch.
    static std::vector<double> lengths() {
        std::vector<double> l;
        for (int b = 0; b < 4; b++) l.push_back(Ctree->ebrnchp[b]->length);
        l.push_back(Ctree->ibrnchp[0]->length);
        return l;
    }
    static void setlengths(const std::vector<double>& l) {
        for (int b = 0; b < 5; b++) {
            Node* lower = b < 4 ? Ctree->ebrnchp[b] : Ctree->ibrnchp[0];
            lower->length = lower->kinp->length = l[b];
        }
    }
    // Distances of sequences a, b, c, d additive on ab|cd with external lengths ext and internal
    // length inner.
    static void additive(int a, int b, int c, int d, const double ext[4], double inner) {
        const int q[4] = {a, b, c, d};
        for (int i = 0; i < 4; i++)
            for (int j = 0; j < 4; j++) {
                if (i == j) continue;
                const bool across = (i < 2) != (j < 2);
                Distanmat[q[i]][q[j]] = ext[i] + ext[j] + (across ? inner : 0.0);
            }
    }
};

TEST_F(QuartetLikelihood, ApproximateIsTheLikelihoodAtLeastSquaresLengths) {
    const double ext[4] = {10, 20, 30, 40};
    additive(0, 1, 2, 3, ext, 5);
    const double lnl = quartet_alklhd(0, 1, 2, 3);
    EXPECT_EQ(Ctree->lklhd, lnl);
    const std::vector<double> fitted = lengths();
    const double expected[5] = {10, 20, 30, 40, 5};
    for (int b = 0; b < 5; b++) EXPECT_NEAR(fitted[b], expected[b], 1e-9) << b;
    EXPECT_NEAR(lnl, reference(), 1e-9 * std::fabs(lnl));
    // The same topology with the sequences in other leaves.
    EXPECT_NEAR(quartet_alklhd(1, 0, 3, 2), lnl, 1e-9 * std::fabs(lnl));
    EXPECT_NEAR(quartet_alklhd(3, 2, 0, 1), lnl, 1e-9 * std::fabs(lnl));
    // Another topology of the same sequences is another likelihood.
    EXPECT_GT(std::fabs(quartet_alklhd(0, 2, 1, 3) - lnl), 1.0);
}

TEST_F(QuartetLikelihood, ExactIsTheOptimumOfTheQuartet) {
    const double approximate = quartet_alklhd(0, 1, 2, 4);
    const double lnl = quartet_lklhd(0, 1, 2, 4);
    EXPECT_EQ(Ctree->lklhd, lnl);
    EXPECT_EQ(Converg, 1);
    EXPECT_GE(lnl, approximate);
    EXPECT_NEAR(reference(), lnl, 1e-3);
    // No change of one length by 10% improves it by more than the tolerance.
    const std::vector<double> best = lengths();
    for (int b = 0; b < 5; b++)
        for (double factor : {0.9, 1.1}) {
            std::vector<double> l = best;
            l[b] = std::max(0.001, l[b] * factor);
            setlengths(l);
            EXPECT_LT(reference(), lnl + 1e-3) << b << " " << factor;
        }
    EXPECT_NEAR(quartet_lklhd(1, 0, 4, 2), lnl, 1e-3);
}

TEST_F(QuartetLikelihood, BestOfTheThreeTopologies) {
    for (int approximate : {1, 0}) {
        approxp_optn = approximate;
        double (*lklhd)(int, int, int, int) = approximate ? quartet_alklhd : quartet_lklhd;
        const double l1 = lklhd(1, 2, 3, 4), l2 = lklhd(1, 3, 2, 4), l3 = lklhd(1, 4, 2, 3);
        EXPECT_EQ(quartetml(1, 2, 3, 4), std::max({l1, l2, l3})) << approximate;
        EXPECT_GT(std::max({l1, l2, l3}) - std::min({l1, l2, l3}), 0.1);
    }
}

// What quartetml gives when every topology starts from least squares.
double freshquartetml(int a, int b, int c, int d) {
    double l1, l2, l3;
    quartetlklhds(a, b, c, d, false, l1, l2, l3);
    return std::max({l1, l2, l3});
}

TEST_F(QuartetLikelihood, ASeriesStartsFromItsLastLengthsAndReachesTheSameOptimum) {
    approxp_optn = 0;
    startquartetseries();
    for (double ts : {2.0, 2.5, 5.0, 12.0, 3.0}) {
        TSparam = ts;
        tranprobmat();
        const double series = quartetml(0, 1, 3, 4);
        EXPECT_NEAR(series, freshquartetml(0, 1, 3, 4), 2e-3) << ts;
    }
    // At the same parameters again every topology starts at its optimum: one pass converges.
    quartetml(0, 1, 3, 4);
    EXPECT_EQ(Converg, 1);
    EXPECT_EQ(Numit, 2);
    // Another quartet, and a new series of the same one, start from least squares.
    const double fresh = freshquartetml(0, 2, 3, 4);
    EXPECT_EQ(quartetml(0, 2, 3, 4), fresh);
    startquartetseries();
    EXPECT_EQ(quartetml(0, 2, 3, 4), fresh);
}

TEST_F(QuartetLikelihood, RebuildsTheQuartetTreeAfterAUserTree) {
    const double before = quartet_alklhd(0, 1, 2, 3);
    readtreefile("primates.tre");
    ASSERT_EQ(mlmode, 2);
    ASSERT_EQ(Numspc, 5);
    EXPECT_EQ(quartet_alklhd(0, 1, 2, 3), before);
    EXPECT_EQ(mlmode, 1);
    EXPECT_EQ(Numspc, 4);
    EXPECT_EQ(Numbrnch, 5);
    EXPECT_EQ(Numibrnch, 1);
    EXPECT_EQ(Ctree->ebrnchp.size(), 4u);
}

TEST_F(QuartetLikelihood, DistanceUpdateRefreshesTheSixPairsOnly) {
    const dmatrix refined = Distanmat;
    const int q[4] = {0, 2, 3, 4};
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++)
            if (i != j) Distanmat[i][j] = 50.0;
    distupdate(0, 2, 3, 4);
    for (int i = 0; i < 5; i++)
        for (int j = 0; j < 5; j++) {
            if (i == j) continue;
            const bool inquartet = std::count(q, q + 4, i) && std::count(q, q + 4, j);
            if (inquartet)
                EXPECT_NEAR(Distanmat[i][j], refined[i][j], 1e-3 * refined[i][j]) << i << " " << j;
            else
                EXPECT_EQ(Distanmat[i][j], 50.0) << i << " " << j;
            EXPECT_EQ(Distanmat[i][j], Distanmat[j][i]);
        }
}

// Sequences with unknown characters (15 sequences, 965 sites).
class WoodmouseQuartet : public QuartetLikelihood {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        start(testing_data::fixturefile("alignments/woodmouse.phy"));
    }
};

// A quartet evaluates the distinct columns of its four sequences once each, with their sites
// added up; the result is that of all patterns of the alignment.
TEST_F(WoodmouseQuartet, MergedPatternsGiveTheLikelihoodOfAllPatterns) {
    for (double pinv : {0.0, 0.3}) {
        fracinv = pinv;
        rhetmode = pinv > 0.0 ? 3 : 1;
        updaterates();
        for (const auto& q : std::vector<std::vector<int>>{{0, 1, 2, 3}, {14, 7, 2, 9}, {5, 11, 0, 13}}) {
            SCOPED_TRACE(testing::Message() << pinv << ": " << q[0] << q[1] << q[2] << q[3]);
            const double merged = quartet_alklhd(q[0], q[1], q[2], q[3]);
            // The same quartet over all patterns.
            make_quartet(q[0], q[1], q[2], q[3]);
            lslength(*Ctree, Distanvec, 4, 1, Brnlength, 0);
            const double all = treelkl(*Ctree, 0);
            EXPECT_NEAR(merged, all, 1e-10 * std::fabs(all));
            EXPECT_NEAR(all, reference(), 1e-10 * std::fabs(all));

            const double mergedexact = quartet_lklhd(q[0], q[1], q[2], q[3]);
            make_quartet(q[0], q[1], q[2], q[3]);
            lslength(*Ctree, Distanvec, 4, 1, Brnlength, 0);
            EXPECT_NEAR(mergedexact, optlkl(*Ctree), 1e-6 * std::fabs(all));
        }
    }
}

// Four identical sequences: every ML branch length is the lower bound of 0.001.
class IdenticalQuartet : public QuartetLikelihood {
protected:
    void SetUp() override {
        EngineTest::SetUp();
        std::string text = "4 40\n";
        for (const char* name : {"alpha     ", "beta      ", "gamma     ", "delta     "})
            text += std::string(name) + "ACGTTGCAACGTACGTTTGACCAGTACGATCGATCGGATC\n";
        start(text);
    }
};

TEST_F(IdenticalQuartet, LengthsStayAtTheLowerBound) {
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) EXPECT_EQ(Distanmat[i][j], 0.0);
    const double lnl = quartet_lklhd(0, 1, 2, 3);
    EXPECT_TRUE(std::isfinite(lnl));
    for (double l : lengths()) {
        EXPECT_GE(l, 0.001);
        EXPECT_LT(l, 0.0011);
    }
}

}  // namespace
}  // namespace zandel
