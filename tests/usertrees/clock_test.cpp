#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <fstream>
#include <map>
#include <memory>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "likelihood/engine_support.h"
#include "likelihood/least_squares.h"
#include "likelihood/partials.h"
#include "model/distributions.h"
#include "run/settings.h"
#include "usertrees/clock.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

using testing_engine::EngineTest;

// One strict-clock maximum likelihood computed by baseml (tests/fixtures/clock/make_fixtures.py).
struct BasemlCase {
    std::string name;
    std::string alignment;
    std::vector<std::string> rootside;  // the sequences on one side of the root branch
    double lnl;
};

std::vector<BasemlCase> basemlcases() {
    std::ifstream in(std::string(ZANDEL_FIXTURES) + "/clock/baseml_clock.tsv");
    EXPECT_TRUE(in.good());
    std::string line;
    std::getline(in, line);  // column names
    std::vector<BasemlCase> cases;
    while (std::getline(in, line)) {
        if (line.empty()) continue;
        const std::vector<std::string> f = testing_engine::splitfields(line, '\t');
        cases.push_back({f[0], f[1], testing_engine::splitfields(f[2], ','), std::stod(f[3])});
    }
    return cases;
}

class Clock : public EngineTest {
protected:
    void TearDown() override {
        Distanmat = dmatrix();
        clockmode = 0;
        EngineTest::TearDown();
    }

    // The alignment under HKY with transition/transversion parameter 2 (kappa 4), uniform rates,
    // frequencies from the data, its ML distances, and its fixture tree as Ctree.
    static void setup(const std::string& alignment) {
        readalignment(alignment, 0);
        hkywithdistances(2.0);
        readtreefile(alignment + ".tre");
    }

    // The branch whose lower side holds exactly the named sequences.
    static int branchwithside(const std::vector<std::string>& side) {
        std::set<int> wanted;
        for (const std::string& name : side)
            for (int i = 0; i < Maxspc; i++)
                if (name == Namestr[i]) wanted.insert(i);
        EXPECT_EQ(wanted.size(), side.size());
        if (wanted.size() == 1) return *wanted.begin();
        for (int j = 0; j < Numibrnch; j++) {
            std::set<int> below;
            for (int i = 0; i < Maxspc; i++)
                if (Ctree->ibrnchp[j]->paths[i]) below.insert(i);
            std::set<int> above;
            for (int i = 0; i < Maxspc; i++)
                if (!below.count(i)) above.insert(i);
            if (below == wanted || above == wanted) return Numspc + j;
        }
        ADD_FAILURE() << "no branch separates the named sequences";
        return 0;
    }

    // A clock fit of the tree under work.
    static ClockFit newfit() { return ClockFit(*Ctree, Numspc, Numibrnch); }

    // The sum of the clock lengths from leaf t up to the root of fit.
    static double pathtoroot(const ClockFit& fit, int t) {
        const Node* p = Ctree->ebrnchp[t];
        double sum = 0.0;
        for (;;) {
            if (p == fit.rootbr || p->kinp == fit.rootbr) return sum + (fit.hroot - p->height);
            sum += p->lengthc;
            // Up: the root-facing node of the vertex across the branch.
            const Node* q = p->kinp;
            while (!(q->height > 0.0)) q = q->isop;
            p = q;
        }
    }

    static double logspaceclocklikelihood() {
        return testing_engine::LogSpaceLikelihood(testing_engine::graphof(*Ctree, Numspc, Numibrnch, 1)).total();
    }
};

// The clock log-likelihood with the root on a given branch is the strict-clock maximum likelihood
// of the tree rooted there, as an independent program finds it. baseml lets a vertex reach the
// height of the one above it, while the program keeps every clock length at least 0.001 (per 100
// sites); with that floor made negligible the optimum is baseml's.
TEST_F(Clock, FullFitReachesTheStrictClockMaximumOfBaseml) {
    std::string loaded;
    for (const BasemlCase& c : basemlcases()) {
        SCOPED_TRACE(c.name);
        if (c.alignment != loaded) {
            if (!loaded.empty()) {
                free_tree(Ctree);
                mlmode = 0;
            }
            setup(c.alignment);
            loaded = c.alignment;
        }
        const int e = branchwithside(c.rootside);
        ClockFit unboundedfit = newfit();
        unboundedfit.minclocklength = 1e-6;
        const double unbounded = unboundedfit.clock_lklhd(e);
        EXPECT_EQ(unboundedfit.Convergc, 1);
        EXPECT_NEAR(unbounded, c.lnl, Maxspc > 30 ? 0.05 : 0.01);

        // With the program's floor, branches that carry no substitution cost a little.
        ClockFit fit = newfit();
        const double lnl = fit.clock_lklhd(e);
        EXPECT_EQ(fit.Convergc, 1);
        EXPECT_LT(lnl, c.lnl + 0.002);
        EXPECT_GT(lnl, c.lnl - 0.04);
        std::printf("%s: clock log L %.4f (%.4f with the floor at 1e-6), baseml %.4f\n", c.name.c_str(), lnl,
                    unbounded, c.lnl);
    }
}

// After the fit every leaf lies at height 0 below the root: each path from a leaf to the root
// adds up to the root height; the likelihood is that of the clock lengths.
TEST_F(Clock, FittedTreeIsUltrametricAndItsLikelihoodThatOfTheClockLengths) {
    setup("woodmouse");
    for (int e : {0, 7, Numspc, Numspc + Numibrnch - 1}) {
        SCOPED_TRACE(e);
        ClockFit fit = newfit();
        const double lnl = fit.clock_lklhd(e);
        EXPECT_EQ(fit.Numhts, Numibrnch + 1);
        for (int t = 0; t < Numspc; t++) EXPECT_NEAR(pathtoroot(fit, t), fit.hroot, 1e-9) << t;
        for (int b = 0; b < Numspc; b++) EXPECT_GE(Ctree->ebrnchp[b]->lengthc, 0.001 - 1e-12);
        for (int b = 0; b < Numibrnch; b++) EXPECT_GE(Ctree->ibrnchp[b]->lengthc, 0.001 - 1e-12);
        EXPECT_NEAR(lnl, logspaceclocklikelihood(), 1e-6 * std::fabs(lnl));
        EXPECT_EQ(Ctree->lklhdc, lnl);
    }
}

// The standard error of a height is that of the curvature of the log-likelihood in that height
// (the others kept): its square is 1/f'' of the negative log-likelihood, here taken by central
// differences around the fitted heights, for every vertex not pressed against a neighbour and
// for the root.
TEST_F(Clock, HeightStandardErrorsAreThoseOfTheLikelihoodsCurvature) {
    // f'' of f at x by central differences of step d; f is left at x.
    auto curvature = [](auto&& f, double x, double d) {
        const double up = f(x + d), down = f(x - d), mid = f(x);
        return (up - 2.0 * mid + down) / (d * d);
    };
    // Roots whose fitted height is well above both ends of the root branch (most roots of these
    // trees press against a vertex below them).
    const std::pair<const char*, int> roots[] = {{"woodmouse", 26}, {"primates", 4}};
    int checked = 0;
    for (const auto& [alignment, e] : roots) {
        SCOPED_TRACE(alignment);
        setup(alignment);
        ClockFit fit = newfit();
        fit.clock_lklhd(e);
        for (int i = 0; i < fit.Numhts; i++) {
            Node* v = fit.heights[i];
            const double h = v->height;
            double below = 0.0;
            for (const Node* q = v->isop; q != v; q = q->isop) below = std::max(below, q->kinp->height);
            double above = fit.hroot;
            if (v != fit.rootbr && v->kinp != fit.rootbr) {
                const Node* q = v->kinp;
                while (!(q->height > 0.0)) q = q->isop;
                above = q->height;
            }
            const double room = std::min(h - below, above - h);
            if (room < 0.05) continue;  // at a bound the curvature is not that of an optimum
            const double f2 = curvature([&](double ht) { return fit.heightlkl(v, ht); }, h, 0.2 * room);
            ASSERT_GT(f2, 0.0) << "vertex " << i;
            EXPECT_NEAR(std::sqrt(v->varheight), 1.0 / std::sqrt(f2), 0.05 / std::sqrt(f2)) << "vertex " << i;
            checked++;
        }
        const double room = fit.hroot - std::max(fit.rootbr->height, fit.rootbr->kinp->height);
        ASSERT_GT(room, 0.1);
        const double f2 = curvature([&](double hr) { return fit.rheightlkl(hr); }, fit.hroot, 0.2 * room);
        EXPECT_NEAR(std::sqrt(fit.varhroot), 1.0 / std::sqrt(f2), 0.05 / std::sqrt(f2)) << "root";
        free_tree(Ctree);
        mlmode = 0;
    }
    EXPECT_GE(checked, 3);
}

// Numitc counts the passes up to the first in which no height (the root's included) moves by
// 1e-4 or more: the same passes made again move some height that far in every earlier pass.
TEST_F(Clock, PassesAreCountedUpToTheFirstThatMovesNoHeight) {
    setup("lungfish");
    for (int e : {5, Numspc + 4}) {
        SCOPED_TRACE(e);
        ClockFit fit = newfit();
        fit.clock_lklhd(e);
        ASSERT_EQ(fit.Convergc, 1);
        const int passes = fit.Numitc;
        fit.initclock(e);
        for (int pass = 1; pass <= passes; pass++) {
            std::vector<double> before = {fit.hroot};
            for (int i = 0; i < fit.Numhts; i++) before.push_back(fit.heights[i]->height);
            fit.clockpass();
            double moved = std::fabs(fit.hroot - before[0]);
            for (int i = 0; i < fit.Numhts; i++)
                moved = std::max(moved, std::fabs(fit.heights[i]->height - before[i + 1]));
            if (pass < passes) EXPECT_GE(moved, 1e-4) << "pass " << pass;
            else EXPECT_LT(moved, 1e-4) << "pass " << pass;
        }
    }
}

// Starting heights on a tree whose distances are additive: the least-squares lengths are the
// tree's own, and the heights follow from them vertex by vertex from the leaves up.
TEST_F(Clock, StartingHeightsFromTheLeavesUp) {
    treetest::setnames({"a", "b", "c", "d"});
    treetest::readwithlengths("((a:0.02,b:0.04):0.10,c:0.06,d:0.12);");
    // Additive distances of that tree, per 100 sites.
    const double len[4] = {2.0, 4.0, 6.0, 12.0};
    const double inner = 10.0;
    Distanmat = new_dmatrix(4, 4);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) {
            if (i == j) continue;
            const bool across = (i < 2) != (j < 2);
            Distanmat[i][j] = len[i] + len[j] + (across ? inner : 0.0);
        }
    // Root on the external branch of d: the vertex of a, b lies at the mean of 2 and 4; the vertex
    // of c and d's branch at the mean of (10 + 3) and 6 = 9.5; the root at (12 + 9.5 + 0) / 2.
    ClockFit fit = newfit();
    fit.initclock(3);
    ASSERT_EQ(fit.Numhts, 2);
    EXPECT_NEAR(fit.heights[0]->height, 3.0, 1e-9);
    EXPECT_NEAR(fit.heights[1]->height, 9.5, 1e-9);
    EXPECT_NEAR(fit.hroot, (12.0 + 9.5) / 2.0, 1e-9);
    EXPECT_NEAR(fit.maxhroot, 5.0 * fit.hroot, 1e-9);
    EXPECT_EQ(fit.rootbr, Ctree->ebrnchp[3]);
    // Lengths are height differences; the root branch reaches the root from both ends.
    EXPECT_NEAR(Ctree->ebrnchp[0]->lengthc, 3.0, 1e-9);
    EXPECT_NEAR(Ctree->ebrnchp[1]->lengthc, 3.0, 1e-9);
    EXPECT_NEAR(Ctree->ebrnchp[2]->lengthc, 9.5, 1e-9);
    EXPECT_NEAR(Ctree->ibrnchp[0]->lengthc, 6.5, 1e-9);
    EXPECT_NEAR(Ctree->ebrnchp[3]->lengthc, 2.0 * fit.hroot - 9.5, 1e-9);
    // Direction marks: the node each vertex is entered through holds its height, the others -1.
    for (const Node* v : {fit.heights[0], fit.heights[1]})
        for (const Node* q = v->isop; q != v; q = q->isop) EXPECT_EQ(q->height, -1.0);
    treetest::releasetreestate();
}

// A vertex whose children sit close together keeps its start at least 0.001 above them.
TEST_F(Clock, StartingHeightStaysAboveTheHighestChild) {
    treetest::setnames({"a", "b", "c"});
    treetest::readwithlengths("(a:0.01,b:0.01,c:0.01);");
    Distanmat = new_dmatrix(3, 3);  // all distances 0: least squares clamps every length to 0.001
    ClockFit fit = newfit();
    fit.initclock(0);
    ASSERT_EQ(fit.Numhts, 1);
    EXPECT_NEAR(fit.heights[0]->height, 0.001, 1e-12);
    EXPECT_NEAR(fit.hroot, 0.002, 1e-12);
    treetest::releasetreestate();
}

// The automatic root is the branch with the largest quick clock likelihood; the quick values are
// checked against the independent log-space computation of the starting clock tree.
TEST_F(Clock, AutomaticRootIsTheBranchOfTheLargestQuickLikelihood) {
    setup("lungfish");
    ClockFit fit = newfit();
    int best = -1;
    double bestlkl = 0.0;
    for (int e = 0; e < Numspc + Numibrnch; e++) {
        const double quick = fit.clock_alklhd(e);
        EXPECT_NEAR(quick, logspaceclocklikelihood(), 1e-6 * std::fabs(quick)) << e;
        if (best < 0 || quick > bestlkl) {
            best = e;
            bestlkl = quick;
        }
    }
    EXPECT_EQ(fit.findrootedge(), best);
    EXPECT_EQ(fit.numbestroot, 1);
}

// Equally good root branches: the first of them is chosen and the tie is counted.
TEST_F(Clock, TiedRootBranchesAreCountedAndTheFirstIsUsed) {
    const auto r = testing_data::readtext(
        "4 24\n"
        "a         ACGTACGTTTGCAACGTACGATCG\n"
        "b         ACTAACGATTCCAAGGTACCATGG\n"
        "c         ACGTACGTTTGCAACGTACGATCG\n"
        "d         ACTAACGATTCCAAGGTACCATGG\n");
    ASSERT_FALSE(r.stopped) << r.output;
    codeandcompress(0);
    hkywithdistances(2.0);
    readtreetext("((a,b),c,d);");
    // By the symmetry of the data, rooting on b or on d gives exactly the same, largest value.
    ClockFit fit = newfit();
    std::vector<double> quick;
    for (int e = 0; e < Numspc + Numibrnch; e++) quick.push_back(fit.clock_alklhd(e));
    const double best = *std::max_element(quick.begin(), quick.end());
    const int first = static_cast<int>(std::find(quick.begin(), quick.end(), best) - quick.begin());
    const int ties = static_cast<int>(std::count(quick.begin(), quick.end(), best));
    ASSERT_GE(ties, 2);
    EXPECT_EQ(fit.findrootedge(), first);
    EXPECT_EQ(fit.numbestroot, ties);
}

// A fit keeps all its state to itself: two fits of two trees, their passes taken in turns, reach
// exactly the heights and likelihoods each reaches alone.
TEST_F(Clock, TwoFitsTakenInTurnsReachWhatEachReachesAlone) {
    setup("lungfish");
    const int numspc = Numspc, numibrnch = Numibrnch;
    std::unique_ptr<Tree> other = std::move(Ctree);
    readtreefile("lungfish.tre");
    Tree* trees[2] = {Ctree.get(), other.get()};
    const int roots[2] = {2, numspc + 3};
    constexpr int passes = 3;

    struct Outcome {
        double lnl, hroot;
        std::vector<double> heights;
    };
    auto outcome = [](const ClockFit& fit, const Tree& tree) {
        Outcome o{tree.lklhdc, fit.hroot, {}};
        for (const Node* v : fit.heights) o.heights.push_back(v->height);
        return o;
    };
    Outcome alone[2];
    for (int t = 0; t < 2; t++) {
        ClockFit fit(*trees[t], numspc, numibrnch);
        fit.initclock(roots[t]);
        for (int pass = 0; pass < passes; pass++) fit.clockpass();
        alone[t] = outcome(fit, *trees[t]);
    }
    ClockFit a(*trees[0], numspc, numibrnch), b(*trees[1], numspc, numibrnch);
    a.initclock(roots[0]);
    b.initclock(roots[1]);
    for (int pass = 0; pass < passes; pass++) {
        a.clockpass();
        b.clockpass();
    }
    const Outcome inturns[2] = {outcome(a, *trees[0]), outcome(b, *trees[1])};
    for (int t = 0; t < 2; t++) {
        SCOPED_TRACE(t);
        EXPECT_EQ(inturns[t].lnl, alone[t].lnl);
        EXPECT_EQ(inturns[t].hroot, alone[t].hroot);
        EXPECT_EQ(inturns[t].heights, alone[t].heights);
    }
    EXPECT_NE(alone[0].lnl, alone[1].lnl);  // the two fits differ, so a mix-up would show
}

// The likelihood ratio test: n - 2 degrees of freedom for a resolved tree, and the significance
// is the chi-square tail of delta.
TEST_F(Clock, TestHasSequencesMinusTwoDegreesOfFreedom) {
    setup("woodmouse");
    changedistan(Distanmat, Distanvec, Numspc);
    lslength(*Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
    Ctree->lklhd = optlkl(*Ctree);
    ClockFit fit = newfit();
    fit.clock_lklhd(0);
    fit.publish();
    const ClockTest t = clocktest();
    EXPECT_EQ(t.df, Maxspc - 2);
    EXPECT_NEAR(t.delta, 2.0 * (Ctree->lklhd - Ctree->lklhdc), 1e-9);
    EXPECT_GT(t.delta, 0.0);
    EXPECT_NEAR(t.significance, chi2prob(t.df, t.delta), 1e-6);
}

}  // namespace
}  // namespace zandel
