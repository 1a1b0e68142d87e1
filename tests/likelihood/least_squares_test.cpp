#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <string>

#include "likelihood/least_squares.h"
#include "likelihood/tree.h"
#include "util/errors.h"

namespace zandel {
namespace {

class LeastSquares : public ::testing::Test {
protected:
    void SetUp() override { Ctree = new_quartet(0, cmatrix()); }
    void TearDown() override {
        free_tree(Ctree);
        throw_on_exit = false;
    }
    // Fits the quartet ab|cd to the six distances in pair order.
    void fitquartet(const std::vector<double>& d, int clockmode = 0) {
        for (int i = 0; i < 6; i++) Distanvec[i] = d[i];
        lslength(*Ctree, Distanvec, 4, 1, Brnlength, clockmode);
    }
    double fitted(int branch, int clockmode = 0) const {
        Node* lower = branch < 4 ? Ctree->ebrnchp[branch] : Ctree->ibrnchp[branch - 4];
        const double upper = clockmode ? lower->kinp->lengthc : lower->kinp->length;
        EXPECT_EQ(clockmode ? lower->lengthc : lower->length, upper);
        EXPECT_EQ(Brnlength[branch], upper);
        return upper;
    }
};

TEST_F(LeastSquares, AdditiveQuartetIsFittedExactly) {
    // External lengths 10, 20, 30, 40, internal 5 on ab|cd.
    fitquartet({30, 45, 55, 55, 65, 70});
    const double expected[] = {10, 20, 30, 40, 5};
    for (int b = 0; b < 5; b++) EXPECT_NEAR(fitted(b), expected[b], 1e-9) << b;
    EXPECT_NEAR(Ctree->rssleast, 0.0, 1e-9);
}

TEST_F(LeastSquares, ClockModeSetsClockLengthsOnly) {
    fitquartet({30, 45, 55, 55, 65, 70}, 1);
    EXPECT_NEAR(fitted(4, 1), 5.0, 1e-9);
    for (Node* p : Ctree->ebrnchp) EXPECT_EQ(p->length, 0.0);
}

TEST_F(LeastSquares, QuartetFittingTheOtherTopology) {
    // Additive on ac|bd (external 20, 30, 40, 50, internal 20). The closed-form fit on ab|cd
    // (external d_ab/2 +- (d_ac + d_ad - d_bc - d_bd)/4 ..., internal
    // (d_ac + d_ad + d_bc + d_bd)/4 - (d_ab + d_cd)/2) gives 20, 30, 40, 50 and -10; with the
    // internal branch counted as 0 the paths a-c and b-d are 20 too long: rss = sqrt(800).
    fitquartet({50, 40, 70, 70, 60, 90});
    const double expected[] = {20, 30, 40, 50, 0.001};
    for (int b = 0; b < 5; b++) EXPECT_NEAR(fitted(b), expected[b], 1e-9) << b;
    EXPECT_NEAR(Ctree->rssleast, std::sqrt(800.0), 1e-9);
}

TEST_F(LeastSquares, LengthsAreClampedToTheAllowedRange) {
    // Leaves 0 and 1 identical and far from the others: external 0 and 1 fit as 0 and the
    // internal branch as 2000.
    fitquartet({0, 2000, 2000, 2000, 2000, 0});
    const double expected[] = {0.001, 0.001, 0.001, 0.001, 900};
    for (int b = 0; b < 5; b++) EXPECT_NEAR(fitted(b), expected[b], 1e-9) << b;
}

// The closed form of a quartet is the solution of the general fit: every split of the four
// leaves (the internal branch's lower side set by hand), additive, non-additive, negative and
// clamped fits alike.
TEST_F(LeastSquares, QuartetClosedFormIsTheGeneralFit) {
    const std::vector<std::vector<double>> distances = {
        {30, 45, 55, 55, 65, 70}, {50, 40, 70, 70, 60, 90}, {0, 2000, 2000, 2000, 2000, 0},
        {0.12, 0.31, 0.27, 0.45, 0.38, 0.22}, {0.011, 0.9, 0.013, 0.5, 0.002, 1.7}, {1, 1, 1, 1, 1, 1},
    };
    const int lowerside[3][4] = {{1, 1, 0, 0}, {1, 0, 1, 0}, {0, 1, 1, 0}};
    for (const auto& split : lowerside) {
        for (int t = 0; t < 4; t++) Ctree->ibrnchp[0]->paths[t] = split[t];
        for (const auto& d : distances) {
            fitquartet(d);
            double general[5];
            for (int b = 0; b < 5; b++) general[b] = fitted(b);
            const double generalrss = Ctree->rssleast;
            lsquartetlength(*Ctree, Distanvec, Brnlength);
            for (int b = 0; b < 5; b++)
                EXPECT_NEAR(fitted(b), general[b], 1e-12 * std::max(1.0, std::fabs(general[b]))) << b;
            EXPECT_NEAR(Ctree->rssleast, generalrss, 1e-12 * std::max(1.0, generalrss));
        }
    }
}

TEST_F(LeastSquares, ThreeLeavesStarIsExact) {
    free_tree(Ctree);
    Ctree = new_tree(3, 0, cmatrix());
    // d01 = 30, d02 = 40, d12 = 50: lengths (30 + 40 - 50)/2 = 10, 20, 30.
    Distanvec[0] = 30;
    Distanvec[1] = 40;
    Distanvec[2] = 50;
    lslength(*Ctree, Distanvec, 3, 0, Brnlength, 0);
    EXPECT_NEAR(Brnlength[0], 10.0, 1e-9);
    EXPECT_NEAR(Brnlength[1], 20.0, 1e-9);
    EXPECT_NEAR(Brnlength[2], 30.0, 1e-9);
    EXPECT_NEAR(Ctree->ebrnchp[2]->length, 30.0, 1e-9);
    EXPECT_NEAR(Ctree->rssleast, 0.0, 1e-9);
}

TEST_F(LeastSquares, LuequationSolvesWithRowInterchanges) {
    // A zero leading element forces a row interchange; solution (1, 2, 3).
    dmatrix a = new_dmatrix(3, 3);
    const double m[3][3] = {{0, 2, 1}, {1, 1, 1}, {2, 1, 0}};
    for (int i = 0; i < 3; i++)
        for (int j = 0; j < 3; j++) a[i][j] = m[i][j];
    dvector y = new_dvector(3);
    y[0] = 7;
    y[1] = 6;
    y[2] = 4;
    luequation(a, y, 3);
    EXPECT_NEAR(y[0], 1.0, 1e-12);
    EXPECT_NEAR(y[1], 2.0, 1e-12);
    EXPECT_NEAR(y[2], 3.0, 1e-12);
}

TEST_F(LeastSquares, LuequationZeroRowHaltsWithErrorD) {
    dmatrix a = new_dmatrix(2, 2);
    a[0][0] = 1;
    dvector y = new_dvector(2);
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        luequation(a, y, 2);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\nHALT: PLEASE REPORT ERROR D TO DEVELOPERS\n\n\n");
    EXPECT_EQ(status, 1);
}

TEST_F(LeastSquares, SetextlengthPrefersLowerNodeAndWarnsWhenMissing) {
    // Branch 0: both nodes set (lower wins); 1: upper only; 2: none; 3: too long; 4: none.
    Ctree->ebrnchp[0]->lengthset = 1;
    Ctree->ebrnchp[0]->lengthext = 12;
    Ctree->ebrnchp[0]->kinp->lengthset = 1;
    Ctree->ebrnchp[0]->kinp->lengthext = 99;
    Ctree->ebrnchp[1]->kinp->lengthset = 1;
    Ctree->ebrnchp[1]->kinp->lengthext = 34;
    Ctree->ebrnchp[3]->lengthset = 1;
    Ctree->ebrnchp[3]->lengthext = 5000;
    testing::internal::CaptureStderr();
    setextlength(*Ctree, 4, 1, Brnlength, 0);
    const std::string warning = "WARNING: no branchlength set, defaults to 0.0!!!\n";
    EXPECT_EQ(testing::internal::GetCapturedStderr(), warning + warning);
    const double expected[] = {12, 34, 0.001, 900, 0.001};
    for (int b = 0; b < 5; b++) EXPECT_EQ(fitted(b), expected[b]) << b;
}

}  // namespace
}  // namespace zandel
