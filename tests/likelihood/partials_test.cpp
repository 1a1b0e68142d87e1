#include <gtest/gtest.h>

#include <cmath>
#include <iomanip>
#include <random>
#include <sstream>
#include <string>
#include <vector>

#include "engine_support.h"
#include "likelihood/least_squares.h"
#include "likelihood/partials.h"
#include "likelihood/site_likelihood.h"
#include "support/sanitizer_build.h"
#include "support/tree_ring.h"
#include "util/parallel.h"

namespace zandel {
namespace {

using testing_engine::EngineTest;
using testing_engine::LogSpaceLikelihood;
using testing_engine::ReferenceRow;

class Partials : public EngineTest {
protected:
    // Every scale record of every node of Ctree and of the last evaluation is 0: no row was
    // rescaled, so the values are those of the computation without scaling.
    static bool noscaling() {
        for (const Node& node : Ctree->nodestore)
            for (std::size_t i = 0; i < node.scaleexp.size(); i++)
                if (node.scaleexp.data()[i] != 0) return false;
        for (double s : condlklscale)
            if (s != 0.0) return false;
        return true;
    }
    static double reference() {
        return LogSpaceLikelihood(testing_engine::graphof(*Ctree, Numspc, Numibrnch)).total();
    }
};

// ---------------------------------------------------------------------------------------------
// Reference log-likelihoods of real data computed by independent programs.

TEST_F(Partials, ReferenceLikelihoodsWithTheTreesOwnLengths) {
    for (const ReferenceRow& row : testing_engine::referencerows()) {
        SCOPED_TRACE(row["id"]);
        setupreference(row);
        readtreefile(row["tree"]);
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
        const double lnl = treelkl(*Ctree, 0);
        EXPECT_NEAR(lnl, row.number("lnl_fixed"), 1e-3);
        EXPECT_TRUE(noscaling());
        // The per-pattern values add up to the total.
        std::vector<double> sites(Numptrn);
        allsitelkl(Ctree->condlkl, sites.data());
        double sum = 0.0;
        for (int s = 0; s < Numptrn; s++) sum += Weight[s] * sites[s];
        EXPECT_NEAR(sum, lnl, 1e-8 * std::fabs(lnl));
        free_tree(Ctree);
        mlmode = 0;
    }
}

TEST_F(Partials, ReferenceLikelihoodsWithOptimisedLengths) {
    for (const ReferenceRow& row : testing_engine::referencerows()) {
        if (!row.has("lnl_optimised")) continue;
        SCOPED_TRACE(row["id"]);
        setupreference(row);
        // Started from least-squares lengths of the ML distances, as a user tree is evaluated.
        Distanmat = new_dmatrix(Maxspc, Maxspc);
        initdistan();
        computedistan();
        readtreefile(row["tree"]);
        changedistan(Distanmat, Distanvec, Numspc);
        lslength(*Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
        const double lnl = optlkl(*Ctree);
        const double expected = row.number("lnl_optimised");
        EXPECT_EQ(Converg, 1);
        EXPECT_LT(lnl, expected + 0.001);
        // Branch lengths never go below 0.001 (per 100 sites), while the reference lets branches
        // without any change shrink further. What those branches would still gain is the
        // likelihood with them collapsed to length 0; the optimum lies within 0.01 of the
        // reference up to that.
        std::vector<Node*> atbound;
        for (int b = 0; b < Numbrnch; b++) {
            Node* lower = b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc];
            EXPECT_GE(lower->length, 0.001);
            EXPECT_LE(lower->length, 900.0);
            EXPECT_EQ(lower->kinp->length, lower->length);
            if (lower->length < 0.0011) atbound.push_back(lower);
        }
        for (Node* lower : atbound) lower->length = lower->kinp->length = 0.0;
        const double gain = atbound.empty() ? 0.0 : treelkl(*Ctree, 0) - lnl;
        EXPECT_GE(gain, 0.0);
        EXPECT_LT(gain, 0.05);
        EXPECT_GT(lnl, expected - 0.01 - gain);
        free_tree(Ctree);
        mlmode = 0;
    }
}

// One sequence shifted by a site is unrelated to the others: its branch goes to the upper bound,
// and the likelihood then depends on the two other branches at its vertex almost only through
// their sum. Optimised one at a time they crept along that ridge to the cap of 100 passes and
// stopped short of the optimum; the joint step along the ridge reaches it within a few passes.
TEST_F(Partials, LeafAtTheUpperBoundDoesNotStallTheOptimisation) {
    readalignment("chloroplast_shifted", 1);
    clearaminoacidmodel();
    HKY_optn = TN_optn = GTR_optn = 0;
    Jtt_optn = 1;
    buildmodel();
    setrates(0.0, 1, 0.0);
    Distanmat = new_dmatrix(Maxspc, Maxspc);
    initdistan();
    computedistan();
    readtreetext("((Trico,Nostoc),Syn6301,Thermo);\n");
    changedistan(Distanmat, Distanvec, Numspc);
    lslength(*Ctree, Distanvec, Numspc, Numibrnch, Brnlength, 0);
    const double lnl = optlkl(*Ctree);
    EXPECT_GE(Ctree->ebrnchp[3]->length, 899.0);
    EXPECT_EQ(Converg, 1);
    EXPECT_LE(Numit, 20);
    // IQ-TREE's optimum of the same model and frequencies (see the reference README), which
    // stops on the ridge too, a little short of its end.
    EXPECT_NEAR(lnl, -2009.0708, 0.01);
}

// ---------------------------------------------------------------------------------------------
// Small hand-made data.

class SmallData : public Partials {
protected:
    // Sequences of nucleotide codes (4 = unknown) under HKY with the given frequencies.
    void handdata(const std::vector<std::vector<int>>& rows, const std::vector<double>& freqs) {
        nucleotides(2.0, 1.0, freqs);
        Maxspc = static_cast<int>(rows.size());
        Maxsite = static_cast<int>(rows[0].size());
        Seqchar = new_cmatrix(Maxspc, Maxsite);
        for (int i = 0; i < Maxspc; i++)
            for (int j = 0; j < Maxsite; j++) Seqchar[i][j] = static_cast<char>(rows[i][j]);
        evaluateseqs();
        buildmodel();
    }
    // The quartet tree of the first four sequences with all branch lengths len.
    void quartet(double len) {
        Ctree = new_quartet(Numptrn, Seqpat);
        mlmode = 1;
        Numspc = 4;
        Numbrnch = 5;
        Numibrnch = 1;
        for (Node& node : Ctree->nodestore) node.length = len;
    }
};

TEST_F(SmallData, LeafPartialsAreTransitionProbabilitiesOrOneForUnknown) {
    handdata({{0, 4, 2, 3, 1}, {0, 1, 2, 3, 1}, {1, 1, 2, 3, 0}, {2, 1, 4, 3, 0}}, {0.1, 0.2, 0.3, 0.4});
    setrates(0.5, 4, 0.0);
    quartet(7.5);
    Node* up = Ctree->ebrnchp[0]->kinp;
    partialsexternal(up, 0);
    // Without storage of its own the node records only the length; the values it stands for
    // are those given to it when it gets storage.
    EXPECT_TRUE(up->partials.empty());
    EXPECT_EQ(up->partialslength, 7.5);
    holdpartials(up);
    std::vector<double> p(16);
    for (int c = 0; c < numcats; c++) {
        tprobmtrx(7.5 * Rates[c], p.data());
        for (int s = 0; s < Numptrn; s++) {
            const int x = Seqpat[0][s];
            for (int k = 0; k < 4; k++)
                EXPECT_EQ(up->partials[c][s][k], x == 4 ? 1.0 : p[k * 4 + x]) << c << " " << s << " " << k;
            EXPECT_EQ(up->scaleexp[c][s], 0);
        }
    }
}

TEST_F(SmallData, ClockModeUsesTheClockLengths) {
    handdata({{0, 4, 2, 3, 1, 0}, {0, 1, 2, 3, 1, 1}, {1, 1, 2, 3, 0, 2}, {2, 1, 4, 3, 0, 3}}, {0.1, 0.2, 0.3, 0.4});
    setrates(0.0, 1, 0.0);
    quartet(0.0);
    for (int b = 0; b < 5; b++) {
        Node* lower = b < 4 ? Ctree->ebrnchp[b] : Ctree->ibrnchp[0];
        lower->length = lower->kinp->length = 10.0 * (b + 1);
        lower->lengthc = lower->kinp->lengthc = 3.0 + b;
    }
    const double withoutclock = treelkl(*Ctree, 0);
    EXPECT_NEAR(withoutclock, reference(), 1e-10);
    const double withclock = treelkl(*Ctree, 1);
    for (Node& node : Ctree->nodestore) node.length = node.lengthc;
    EXPECT_NEAR(withclock, reference(), 1e-10);
    EXPECT_GT(std::fabs(withclock - withoutclock), 0.1);
}

// Without any data every length is as good as any other: Brent moves on flat ground and the
// passes never settle.
TEST_F(SmallData, NoConvergenceStopsAfterOneHundredPasses) {
    handdata(std::vector<std::vector<int>>(4, std::vector<int>(10, 4)), {0.25, 0.25, 0.25, 0.25});
    setrates(0.0, 1, 0.0);
    quartet(10.0);
    EXPECT_NEAR(optlkl(*Ctree), 0.0, 1e-12);
    EXPECT_EQ(Converg, 0);
    EXPECT_EQ(Numit, 101);
}

// A flat likelihood has no curvature: the variance of every length is the cap, 810000 (a
// standard error of 9 substitutions per site).
TEST_F(SmallData, VarianceOfAFlatLikelihoodIsCapped) {
    handdata(std::vector<std::vector<int>>(4, std::vector<int>(10, 4)), {0.25, 0.25, 0.25, 0.25});
    setrates(0.0, 1, 0.0);
    quartet(10.0);
    optlkl(*Ctree);
    for (int b = 0; b < Numbrnch; b++) {
        const Node* lower = b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[0];
        EXPECT_DOUBLE_EQ(lower->kinp->varlen, 810000.0) << b;
    }
}

TEST_F(SmallData, TotalLogLikelihoodFromPatternTable) {
    // Three patterns of two sequences, in pattern order; the last is constant (state 2).
    handdata({{0, 1, 2}, {1, 3, 2}}, {0.1, 0.2, 0.3, 0.4});
    ASSERT_EQ(Numptrn, 3);
    ASSERT_EQ(constpat[2], 1);
    Weight[0] = 2;
    Weight[1] = 1;
    Weight[2] = 5;
    condlklscale = new_dvector(3);

    setrates(0.0, 1, 0.0);
    dmatrix one = new_dmatrix(1, 3);
    one[0][0] = 0.01; one[0][1] = 0.03; one[0][2] = 0.2;
    EXPECT_DOUBLE_EQ(comptotloglkl(one), 2 * std::log(0.01) + std::log(0.03) + 5 * std::log(0.2));

    setrates(0.5, 2, 0.25);
    dmatrix two = new_dmatrix(2, 3);
    two[0][0] = 0.01; two[0][1] = 0.03; two[0][2] = 0.2;
    two[1][0] = 0.03; two[1][1] = 0.05; two[1][2] = 0.1;
    const double l0 = 0.375 * 0.04, l1 = 0.375 * 0.08, l2 = 0.375 * 0.3 + 0.25 * 0.3;
    EXPECT_DOUBLE_EQ(comptotloglkl(two), 2 * std::log(l0) + std::log(l1) + 5 * std::log(l2));

    // Scaled columns: pattern likelihoods condlkl * exp(scale), plus the invariable part.
    condlklscale[0] = -2000.0;
    condlklscale[2] = -700.0;
    std::vector<double> sites(3);
    allsitelkl(two, sites.data());
    EXPECT_NEAR(sites[0], std::log(l0) - 2000.0, 1e-12 * 2000);
    EXPECT_DOUBLE_EQ(sites[1], std::log(l1));
    EXPECT_NEAR(sites[2], std::log(0.375 * 0.3 * std::exp(-700.0) + 0.25 * 0.3), 1e-14);
    // A scaled variable part of the size of the invariable part: both count.
    setrates(0.5, 2, 1e-303);
    allsitelkl(two, sites.data());
    const double both = std::log(0.5 * 0.3 * std::exp(-700.0) + 1e-303 * 0.3);
    EXPECT_NEAR(sites[2], both, 1e-12 * std::fabs(both));
    EXPECT_GT(std::fabs(both - std::log(1e-303 * 0.3)), 0.01);
}

// The variance of each optimised length is the inverse curvature of the negative
// log-likelihood at the optimum, here taken from central differences of the whole tree.
TEST_F(Partials, LengthVarianceIsTheInverseCurvatureAtTheOptimum) {
    const ReferenceRow row = testing_engine::referencerows()[2];
    ASSERT_EQ(row["id"], "woodmouse_hky_g4");
    setupreference(row);
    readtreefile(row["tree"]);
    setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
    optlkl(*Ctree);
    ASSERT_EQ(Converg, 1);
    int checked = 0;
    for (int b = 0; b < Numbrnch; b++) {
        Node* lower = b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc];
        const double length = lower->length;
        if (length < 0.05) continue;  // at the lower bound the optimum is no turning point
        const double h = 0.01 * length;
        auto minuslnl = [&](double x) {
            lower->length = lower->kinp->length = x;
            return -treelkl(*Ctree, 0);
        };
        const double curvature = (minuslnl(length + h) - 2 * minuslnl(length) + minuslnl(length - h)) / (h * h);
        lower->length = lower->kinp->length = length;
        ASSERT_GT(curvature, 0.0) << b;
        EXPECT_NEAR(lower->kinp->varlen, 1.0 / curvature, 0.05 / curvature) << b;
        EXPECT_EQ(lower->varlen, 0.0) << b;  // kept on the upper node, where the report reads it
        checked++;
    }
    EXPECT_GT(checked, Numbrnch / 2);
}

TEST_F(Partials, AlreadyOptimalTreeConvergesInTheFirstPass) {
    const ReferenceRow row = testing_engine::referencerows()[0];
    ASSERT_EQ(row["id"], "primates_hky");
    setupreference(row);
    readtreefile(row["tree"]);
    setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
    const double first = optlkl(*Ctree);
    EXPECT_GT(Numit, 2);
    const double second = optlkl(*Ctree);
    EXPECT_EQ(Converg, 1);
    EXPECT_EQ(Numit, 2);
    EXPECT_NEAR(second, first, 1e-6);
}

TEST_F(Partials, MultifurcatingTreeMatchesLogSpaceReference) {
    const ReferenceRow row = testing_engine::referencerows()[2];
    ASSERT_EQ(row["id"], "woodmouse_hky_g4");
    setupreference(row);
    // Rings of five and four nodes.
    readtreetext("(No305:0.01,No304:0.02,No0913S:0.03,(No306:0.01,No0906S:0.02,No0910S:0.01,"
                 "(No1202S:0.01,No1206S:0.02,No0908S:0.03,No0909S:0.01,No1208S:0.02):0.02):0.01,"
                 "(No1007S:0.01,No0912S:0.02,No1103S:0.01,No1114S:0.02):0.03);\n");
    ASSERT_EQ(Numibrnch, 3);
    setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
    EXPECT_NEAR(treelkl(*Ctree, 0), reference(), 1e-9);
    const double lnl = optlkl(*Ctree);
    EXPECT_EQ(Converg, 1);
    EXPECT_NEAR(reference(), lnl, 1e-3);
    // No change of one length improves it by more than the tolerance of the optimisation.
    for (int b = 0; b < Numbrnch; b++) {
        Node* lower = b < Numspc ? Ctree->ebrnchp[b] : Ctree->ibrnchp[b - Numspc];
        const double best = lower->length;
        for (double factor : {0.9, 1.1}) {
            lower->length = lower->kinp->length = std::max(0.001, best * factor);
            EXPECT_LT(reference(), lnl + 1e-3) << b;
        }
        lower->length = lower->kinp->length = best;
    }
}

// ---------------------------------------------------------------------------------------------
// A tree large enough that the likelihood of a site lies below the range of doubles.

// Amino-acid sequences simulated under JTT on an unrooted caterpillar tree: the spine vertices
// u1 ... u(n-2), u1 holding leaves 1 and 2, uk leaf k+1, u(n-2) leaves n-1 and n. The branch
// lengths (per 100 sites) are drawn from [50, 120], so that every site of 300 sequences has a
// likelihood far below the smallest double: without scaling the log-likelihood would be -inf.
class LargeTree : public Partials {
protected:
    LargeTree(int taxacount = 300, int sitecount = 8) : taxa(taxacount), simulatedsites(sitecount) {}
    const int taxa;
    const int simulatedsites;

    void SetUp() override {
        Partials::SetUp();
        aminoacids(&Jtt_optn, testing_model::unevenaminoacidfrequencies());
        buildmodel();
        setrates(0.0, 1, 0.0);
        std::mt19937 random(20240607);
        std::uniform_real_distribution<double> length(50.0, 120.0);
        for (int i = 0; i < taxa; i++) leaflength.push_back(length(random));
        for (int k = 0; k < taxa - 3; k++) spinelength.push_back(length(random));
        simulate(random, simulatedsites);
        codeandcompressstates();
        readtreetext(newick());
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
    }

    // The tree read anew under alpha 1 with four Gamma categories and a fraction 0.2 of
    // invariable sites, whose rows need rescaling.
    void rebuildundergamma() {
        setrates(1.0, 4, 0.2);
        free_tree(Ctree);
        mlmode = 0;
        readtreetext(newick());
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
    }

    // States of every sequence at sites sites: simulated along the tree from u1, plus one site
    // with the same state everywhere and one with a third of the states unknown.
    void simulate(std::mt19937& random, int sites) {
        const int n = tpmradix;
        states.assign(taxa, std::vector<int>(sites + 2, 0));
        std::vector<double> p(n * n);
        auto draw = [&](const double* weights) {
            std::discrete_distribution<int> d(weights, weights + n);
            return d(random);
        };
        auto descend = [&](int from, double len) {
            tprobmtrx(len, p.data());
            return draw(&p[from * n]);
        };
        for (int site = 0; site < sites; site++) {
            int spine = draw(Freqtpm.data());  // state at u1
            states[0][site] = descend(spine, leaflength[0]);
            states[1][site] = descend(spine, leaflength[1]);
            for (int k = 1; k < taxa - 2; k++) {  // along the spine to uk+1
                spine = descend(spine, spinelength[k - 1]);
                states[k + 1][site] = descend(spine, leaflength[k + 1]);
            }
            states[taxa - 1][site] = descend(spine, leaflength[taxa - 1]);
        }
        for (int i = 0; i < taxa; i++) {
            states[i][sites] = 7;
            states[i][sites + 1] = i % 3 == 0 ? n : states[i][0];
        }
    }

    void codeandcompressstates() {
        Maxspc = taxa;
        Maxsite = static_cast<int>(states[0].size());
        Seqchar = new_cmatrix(Maxspc, Maxsite);
        for (int i = 0; i < Maxspc; i++)
            for (int j = 0; j < Maxsite; j++) Seqchar[i][j] = static_cast<char>(states[i][j]);
        initid(Maxspc, Identif, Namestr);
        for (int i = 0; i < Maxspc; i++) {
            std::string name(1, 't');
            name += std::to_string(i + 1);
            std::copy(name.begin(), name.end(), Identif[i]);
        }
        identif2namestr(Maxspc, Identif, Namestr);
        evaluateseqs();
        buildmodel();  // the patterns condition the frequencies, the model follows them
    }

    // The tree with lengths in substitutions per site, as a user tree file holds it:
    // (t1,t2,(t3,(t4, ... (t299,t300) ... ))).
    std::string newick() const {
        std::ostringstream t;
        t << std::fixed << std::setprecision(8);
        auto leaf = [&](int i) { t << 't' << i + 1 << ':' << leaflength[i] / 100.0; };
        t << '(';
        leaf(0);
        t << ',';
        leaf(1);
        t << ',';
        for (int k = 2; k <= taxa - 3; k++) {
            t << '(';
            leaf(k);
            t << ',';
        }
        t << '(';
        leaf(taxa - 2);
        t << ',';
        leaf(taxa - 1);
        t << ')';
        for (int k = taxa - 3; k >= 2; k--) t << ':' << spinelength[k - 1] / 100.0 << ')';
        t << ':' << spinelength[0] / 100.0 << ");\n";
        return t.str();
    }

    std::vector<double> leaflength, spinelength;
    std::vector<std::vector<int>> states;
};

TEST_F(LargeTree, ScaledLikelihoodEqualsLogSpaceReference) {
    struct Case { double alpha; int cats; double pinv; };
    for (const Case& rates : {Case{0.0, 1, 0.0}, Case{0.5, 4, 0.0}, Case{1.0, 4, 0.2}}) {
        SCOPED_TRACE(rates.cats);
        setrates(rates.alpha, rates.cats, rates.pinv);
        // The tree record is sized for the number of categories.
        free_tree(Ctree);
        mlmode = 0;
        readtreetext(newick());
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
        ASSERT_EQ(Numspc, taxa);

        const std::vector<double> expected =
            LogSpaceLikelihood(testing_engine::graphof(*Ctree, Numspc, Numibrnch)).patterns();
        double total = 0.0;
        for (int s = 0; s < Numptrn; s++) total += Weight[s] * expected[s];
        // Every simulated site lies below the smallest positive double (about e^-744.4).
        for (int j = 0; j < simulatedsites; j++) EXPECT_LT(expected[Alias[j]], -745.0) << j;
        const double lnl = treelkl(*Ctree, 0);
        EXPECT_FALSE(noscaling());
        ASSERT_TRUE(std::isfinite(lnl));
        EXPECT_NEAR(lnl, total, 1e-10 * std::fabs(total));
        std::vector<double> sites(Numptrn);
        allsitelkl(Ctree->condlkl, sites.data());
        for (int s = 0; s < Numptrn; s++) EXPECT_NEAR(sites[s], expected[s], 1e-9 * std::fabs(expected[s])) << s;
    }
}

TEST_F(LargeTree, OptimisedLengthsImproveTheScaledLikelihood) {
    const double start = treelkl(*Ctree, 0);
    ASSERT_TRUE(std::isfinite(start));
    const double lnl = optlkl(*Ctree);
    ASSERT_TRUE(std::isfinite(lnl));
    EXPECT_GT(lnl, start);
    // The value returned is that of the last evaluation, at the last trial length of the last
    // branch; the log-space computation at the final lengths agrees within the tolerance of the
    // optimisation.
    const double atfinal = reference();
    EXPECT_NEAR(lnl, atfinal, 1e-3);
    EXPECT_NEAR(treelkl(*Ctree, 0), atfinal, 1e-10 * std::fabs(atfinal));
}

// With rescaled rows whose scales differ between the rate categories of a pattern, the branch
// evaluation in the eigenbasis (its terms brought to one scale per pattern) still gives the
// direct evaluation, on every branch.
TEST_F(LargeTree, EigenBranchEqualsTheDirectEvaluationWithRescaledRows) {
    rebuildundergamma();
    treelkl(*Ctree, 0);
    bool categoriesdiffer = false;
    for (const Node& node : Ctree->nodestore)
        for (int s = 0; s < Numptrn && node.scaleexp.size() > 0; s++)
            if (node.scaleexp[0][s] != node.scaleexp[numcats - 1][s]) categoriesdiffer = true;
    ASSERT_TRUE(categoriesdiffer);
    testing_engine::compareeverybranch();
}

// Few sequences and so many sites that nearly every site is a pattern of its own: the pruning
// runs over blocks of patterns on the threads, and the log-likelihood adds the blocks in order.
class ManyPatterns : public LargeTree {
protected:
    ManyPatterns() : LargeTree(14, 40000) {}
};

TEST_F(ManyPatterns, LikelihoodsDoNotDependOnTheThreads) {
    ASSERT_GT(Numptrn, 8 * 4096);  // enough blocks to be spread over the threads
    const int saved = Numthreads;
    double pruning[2], branch[2];
    for (int k = 0; k < 2; k++) {
        Numthreads = k == 0 ? 1 : 4;
        pruning[k] = treelkl(*Ctree, 0);
        // The first internal branch evaluated in the eigenbasis, after the walk of optlkl up to it.
        Node* q = Ctree->ibrnchp[0];
        Node* upper = q->descen == 0 ? q : q->kinp;
        productpartials(upper->isop);
        productpartials(upper->kinp->isop);
        projectbranch(branchsides(upper));
        branch[k] = eigenbranchlkl(37.0);
    }
    Numthreads = saved;
    ASSERT_TRUE(std::isfinite(pruning[0]));
    EXPECT_EQ(pruning[0], pruning[1]);
    EXPECT_EQ(branch[0], branch[1]);

    // The same patterns in two parts, each too small to be split into blocks: a pattern left
    // out or counted twice at a block boundary would show.
    const int half = 5 * 4096 - 7;
    double parts = 0.0;
    for (const auto& [first, count] : {std::pair<int, int>{0, half}, std::pair<int, int>{half, Numptrn - half}}) {
        for (int i = 0; i < Numspc; i++) Ctree->ebrnchp[i]->eprob = Seqpat[i] + first;
        usepatterns(Patternset{count, Weight.data() + first, constpat.data() + first, Seqpat[0] + first});
        parts += treelkl(*Ctree, 0);
        useallpatterns();
    }
    for (int i = 0; i < Numspc; i++) Ctree->ebrnchp[i]->eprob = Seqpat[i];
    EXPECT_NEAR(parts, pruning[0], 1e-10 * std::fabs(pruning[0]));
}

// A few thousand patterns (fewer under the sanitizers) of amino acids in four rate categories:
// the passes of every evaluation are cut into blocks of patterns that the threads share.
class SharedPatterns : public LargeTree {
protected:
    SharedPatterns() : LargeTree(12, testing_support::sanitizerbuild ? 600 : 3000) {}
};

// The blocks are the same for any number of threads, and so are the sums over them: the
// optimised lengths, their variances and the log-likelihood agree to the last bit.
TEST_F(SharedPatterns, OptimisedTreeDoesNotDependOnTheThreads) {
    rebuildundergamma();
    ASSERT_GE(activepatternblocks(), 8);
    const int saved = Numthreads;
    const std::vector<int> counts =
        testing_support::sanitizerbuild ? std::vector<int>{1, 3} : std::vector<int>{1, 2, 3, 4};
    std::vector<double> first;
    for (const int threads : counts) {
        SCOPED_TRACE(threads);
        Numthreads = threads;
        rebuildundergamma();  // the tree's own lengths to start from
        std::vector<double> result{optlkl(*Ctree), static_cast<double>(Numit)};
        for (const Node& p : Ctree->nodestore) {
            result.push_back(p.length);
            result.push_back(p.varlen);
        }
        if (first.empty()) first = result;
        for (std::size_t i = 0; i < result.size(); i++) EXPECT_EQ(result[i], first[i]) << i;
    }
    Numthreads = saved;
    ASSERT_TRUE(std::isfinite(first[0]));
    EXPECT_GT(first[1], 2.0);  // more than one pass: the lengths moved
}

// ---------------------------------------------------------------------------------------------
// Evaluation after a few branch lengths changed (treelklchanged): the partials that depend on the
// changed branches are recomputed, all others kept.

// Sets of branches changed together: a leaf's, an inner one, the branches of one vertex (a
// height move of the clock), two far apart, the branch of the root node itself, and one branch
// named twice.
std::vector<std::vector<Node*>> changedbranchsets() {
    return {{Ctree->ebrnchp[0]},
            {Ctree->ibrnchp[0]},
            testsupport::ring(Ctree->ibrnchp[0]),
            {Ctree->ebrnchp[1], Ctree->ibrnchp[Numibrnch - 1]},
            {Ctree->rootp},
            {Ctree->rootp->isop, Ctree->ebrnchp[2], Ctree->rootp->isop}};
}

double changedlkl(const std::vector<Node*>& set) {
    const std::vector<const Node*> changed(set.begin(), set.end());
    return treelklchanged(*Ctree, changed.data(), static_cast<int>(changed.size()), 0);
}

void scalelengths(const std::vector<Node*>& set, double factor) {
    for (Node* p : set) p->length = p->kinp->length = p->length * factor;
}

// Changes each set in turn, the partials kept from the evaluation before: the value equals that
// of a full evaluation; changed back, the likelihood is that of the tree's own lengths again.
void expectchangedlikelihoods(double factor, double original) {
    for (const std::vector<Node*>& set : changedbranchsets()) {
        SCOPED_TRACE(set.size());
        scalelengths(set, factor);
        const double changed = changedlkl(set);
        EXPECT_GT(std::fabs(changed - original), 1e-6);
        EXPECT_NEAR(changed, treelkl(*Ctree, 0), 1e-12 * std::fabs(original));
        scalelengths(set, 1.0 / factor);
        EXPECT_NEAR(changedlkl(set), original, 1e-10 * std::fabs(original));
    }
}

TEST_F(Partials, LikelihoodAfterChangedBranchesEqualsTheReference) {
    for (const ReferenceRow& row : testing_engine::referencerows()) {
        SCOPED_TRACE(row["id"]);
        setupreference(row);
        readtreefile(row["tree"]);
        setextlength(*Ctree, Numspc, Numibrnch, Brnlength, 0);
        const double original = treelkl(*Ctree, 0);
        EXPECT_NEAR(original, row.number("lnl_fixed"), 1e-3);
        expectchangedlikelihoods(1.7, original);
        free_tree(Ctree);
        mlmode = 0;
    }
}

// With rescaled rows: the kept scale records and the recomputed ones are added correctly.
TEST_F(LargeTree, ScaledLikelihoodAfterChangedBranchesEqualsTheReference) {
    rebuildundergamma();
    const double expected = LogSpaceLikelihood(testing_engine::graphof(*Ctree, Numspc, Numibrnch)).total();
    const double original = treelkl(*Ctree, 0);
    ASSERT_FALSE(noscaling());
    EXPECT_NEAR(original, expected, 1e-10 * std::fabs(expected));
    expectchangedlikelihoods(1.3, original);
}

}  // namespace
}  // namespace zandel
