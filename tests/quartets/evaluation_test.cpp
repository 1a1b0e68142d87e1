#include "quartets/evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "puzzling/random.h"
#include "quartets/numbering.h"
#include "run/settings.h"
#include "util/errors.h"

namespace zandel {
namespace {

// Creates the program's stream with the given seed, keeping the announcement off the test log.
void seedstream(int seed) {
    testing::internal::CaptureStderr();
    initrandom(seed);
    testing::internal::GetCapturedStderr();
}

// ---------------------------------------------------------------------------------------------
// sort3doubles

struct SortCase {
    double x[3];
    int order[3];
};

class Sort3Doubles : public testing::TestWithParam<SortCase> {};

TEST_P(Sort3Doubles, FollowsTheTieTable) {
    const SortCase& c = GetParam();
    int order[3] = {-1, -1, -1};
    sort3doubles(c.x, order);
    EXPECT_EQ(std::vector<int>(order, order + 3), std::vector<int>(c.order, c.order + 3))
        << c.x[0] << " " << c.x[1] << " " << c.x[2];
}

INSTANTIATE_TEST_SUITE_P(
    AllRowsAndTies, Sort3Doubles,
    testing::Values(
        // the six rows of the table with distinct values
        SortCase{{1, 2, 3}, {2, 1, 0}}, SortCase{{1, 3, 2}, {1, 2, 0}}, SortCase{{2, 3, 1}, {1, 0, 2}},
        SortCase{{3, 1, 2}, {0, 2, 1}}, SortCase{{3, 2, 1}, {0, 1, 2}}, SortCase{{2, 1, 3}, {2, 0, 1}},
        // ties: three equal; two equal largest (1 before 0, 0 before 2, 1 before 2); two equal smallest
        SortCase{{5, 5, 5}, {1, 2, 0}}, SortCase{{5, 5, 1}, {1, 0, 2}}, SortCase{{5, 1, 5}, {0, 2, 1}},
        SortCase{{1, 5, 5}, {1, 2, 0}}, SortCase{{1, 1, 5}, {2, 1, 0}}, SortCase{{5, 1, 1}, {0, 2, 1}},
        SortCase{{1, 5, 1}, {1, 2, 0}}));

TEST(Sort3DoublesOrder, IsAlwaysADecreasingPermutation) {
    for (int i = 0; i < 27; i++) {
        const double x[3] = {double(i % 3), double(i / 3 % 3), double(i / 9)};
        int order[3];
        sort3doubles(x, order);
        std::vector<int> sorted(order, order + 3);
        std::sort(sorted.begin(), sorted.end());
        EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2})) << i;
        EXPECT_GE(x[order[0]], x[order[1]]) << i;
        EXPECT_GE(x[order[1]], x[order[2]]) << i;
    }
}

// ---------------------------------------------------------------------------------------------
// Weights and codes

struct CodeCase {
    double l[3];
    int usebestq;
    unsigned char code;
};

class LoglklToCode : public testing::TestWithParam<CodeCase> {};

TEST_P(LoglklToCode, GivesTheCodeOfTheSupportedTopologies) {
    const CodeCase& c = GetParam();
    EXPECT_EQ(int(loglkl2weight(0, 1, 2, 3, c.l[0], c.l[1], c.l[2], c.usebestq)), int(c.code))
        << c.l[0] << " " << c.l[1] << " " << c.l[2] << " bestq " << c.usebestq;
}

INSTANTIATE_TEST_SUITE_P(
    WeightsAndBestQuartet, LoglklToCode,
    testing::Values(
        // three equal values are unresolved either way
        CodeCase{{-100, -100, -100}, 0, 7}, CodeCase{{-100, -100, -100}, 1, 7},
        // weights (1/2, 1/2, ~0): the partly resolved point, for each pair of topologies
        CodeCase{{-100, -100, -200}, 0, 3}, CodeCase{{-200, -100, -100}, 0, 6}, CodeCase{{-100, -200, -100}, 0, 5},
        // weights ~(1, 0, 0): the corner of the best topology
        CodeCase{{-100, -150, -160}, 0, 1}, CodeCase{{-160, -150, -100}, 0, 4}, CodeCase{{-150, -100, -160}, 0, 2},
        // best quartet only: ties keep the tied best topologies
        CodeCase{{-100, -100, -120}, 1, 3}, CodeCase{{-120, -100, -100}, 1, 6}, CodeCase{{-100, -120, -100}, 1, 5},
        CodeCase{{-100, -150, -160}, 1, 1},
        // a small lead: weights (0.62, 0.38, 0) are nearer the edge point, the best alone wins with -bestq
        CodeCase{{-100, -100.5, -300}, 0, 3}, CodeCase{{-100, -100.5, -300}, 1, 1},
        // weights (0.37, 0.33, 0.30) are nearest the centre
        CodeCase{{0, -0.1, -0.2}, 0, 7}, CodeCase{{0, -0.1, -0.2}, 1, 1}));

TEST(QuartetWeights, ArePosteriorProbabilitiesOfEqualPriors) {
    const double l[3] = {-3.0, -1.0, -2.0};
    int order[3];
    sort3doubles(l, order);
    double w[3];
    quartetweights(l, order, w);
    const double sum = std::exp(-3.0) + std::exp(-1.0) + std::exp(-2.0);
    EXPECT_NEAR(w[0], std::exp(-3.0) / sum, 1e-15);
    EXPECT_NEAR(w[1], std::exp(-1.0) / sum, 1e-15);
    EXPECT_NEAR(w[2], std::exp(-2.0) / sum, 1e-15);
}

TEST(QuartetWeights, ADifferenceOfExactlyMinus40StillCountsBelowItTheWeightIsZero) {
    const double l[3] = {0.0, -40.0, -40.0001};
    int order[3];
    sort3doubles(l, order);
    double w[3];
    quartetweights(l, order, w);
    const double r = std::exp(-40.0);
    EXPECT_DOUBLE_EQ(w[0], 1.0 / (1.0 + r));
    EXPECT_DOUBLE_EQ(w[1], r / (1.0 + r));
    EXPECT_GT(w[1], 0.0);
    EXPECT_EQ(w[2], 0.0);
}

TEST(QuartetWeights, EqualInfiniteValuesShareTheWeight) {
    const double inf = INFINITY;
    const double l[3] = {-inf, -inf, -inf};
    int order[3];
    sort3doubles(l, order);
    double w[3];
    quartetweights(l, order, w);
    for (double x : w) EXPECT_DOUBLE_EQ(x, 1.0 / 3.0);
}

TEST(NearestWeightCode, EqualDistancesPreferTheCornerToTheEdge) {
    // (3/4, 1/4, 0) lies 1/8 from both (1,0,0) and (1/2,1/2,0), exactly in binary.
    const double w[3] = {0.25, 0.0, 0.75};
    const int order[3] = {2, 0, 1};
    EXPECT_EQ(int(nearestweightcode(w, order)), 4);
}

// ---------------------------------------------------------------------------------------------
// checkquartet

class CheckQuartet : public testing::Test {
protected:
    void SetUp() override { quartetinfo = callocquartets(6); }
    void TearDown() override {
        freequartets();
        Numquartets = 0;
        readsubset_optn = 0;
        throw_on_exit = false;
    }
    // The four taxa of the quartet used below and its number 1 + C(2,2) + C(4,3) + C(5,4).
    static constexpr int s0 = 1, s1 = 2, s2 = 4, s3 = 5;
    static constexpr long qnum = 11;

    static std::pair<int, int> query(int inserted) {
        std::vector<int> others;
        for (int t : {s3, s1, s2, s0})  // deliberately unsorted
            if (t != inserted) others.push_back(t);
        int x = -7, y = -7;
        checkquartet(others[0], others[1], others[2], inserted, x, y);
        return {x, y};
    }
};

TEST_F(CheckQuartet, ResolvedQuartetGivesThePairAwayFromTheInsertedTaxon) {
    struct Case {
        unsigned char code;
        int inserted;
        std::pair<int, int> pair;
    };
    // 12|45 (code 1), 14|25 (code 2), 15|24 (code 4)
    const Case cases[] = {
        {1, s0, {s2, s3}}, {1, s1, {s2, s3}}, {1, s2, {s0, s1}}, {1, s3, {s0, s1}},
        {2, s0, {s1, s3}}, {2, s1, {s0, s2}}, {2, s2, {s1, s3}}, {2, s3, {s0, s2}},
        {4, s0, {s1, s2}}, {4, s1, {s0, s3}}, {4, s2, {s0, s3}}, {4, s3, {s1, s2}},
    };
    for (const Case& c : cases) {
        writequartet(s0, s1, s2, s3, c.code);
        EXPECT_EQ(query(c.inserted), c.pair) << "code " << int(c.code) << " inserted " << c.inserted;
    }
}

TEST_F(CheckQuartet, TiesAreResolvedWithTheDocumentedDraw) {
    // For each code: the topology (0-2) chosen for the draw r of randominteger(k).
    struct Case {
        unsigned char code;
        int k;
        int topology[3];
    };
    const Case cases[] = {{3, 2, {1, 0, -1}}, {5, 2, {2, 0, -1}}, {6, 2, {2, 1, -1}}, {7, 3, {0, 1, 2}}};
    // Pair away from taxon s0 for topologies 12|45, 14|25, 15|24.
    const std::pair<int, int> away[3] = {{s2, s3}, {s1, s3}, {s1, s2}};
    for (const Case& c : cases) {
        writequartet(s0, s1, s2, s3, c.code);
        seedstream(321);
        std::vector<std::pair<int, int>> got;
        for (int n = 0; n < 200; n++) got.push_back(query(s0));
        seedstream(321);
        for (int n = 0; n < 200; n++) {
            const int r = static_cast<int>(std::floor(randomunitintervall() * c.k));
            ASSERT_EQ(got[n], away[c.topology[r]]) << "code " << int(c.code) << " call " << n;
        }
    }
}

TEST_F(CheckQuartet, TiedTopologiesAreChosenWithEqualFrequency) {
    const std::pair<int, int> away[3] = {{s2, s3}, {s1, s3}, {s1, s2}};  // topologies 1-3, s0 inserted
    constexpr int draws = 30000;
    for (unsigned char code : {3, 5, 6, 7}) {
        writequartet(s0, s1, s2, s3, code);
        seedstream(2718);
        std::map<std::pair<int, int>, int> count;
        for (int n = 0; n < draws; n++) count[query(s0)]++;
        const int supported = code == 7 ? 3 : 2;
        ASSERT_EQ(int(count.size()), supported) << int(code);
        for (int t = 0; t < 3; t++) {
            if (!(code & (1 << t))) continue;
            // binomial standard deviation below 87 for these counts; 6 of them
            EXPECT_NEAR(count[away[t]], draws / supported, 520) << "code " << int(code) << " topology " << t + 1;
        }
    }
}

TEST_F(CheckQuartet, QuartetWithoutInformationStopsWithK1) {
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    int x, y;
    try {
        checkquartet(s3, s0, s2, s1, x, y);
        ADD_FAILURE() << "no stop";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 999);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n\nHALT: PLEASE REPORT ERROR K1 TO DEVELOPERS: empty (1,2,4,5) = 11\n\n\n");
}

TEST_F(CheckQuartet, QuartetWithoutInformationIsNoPairUnderATaxonSubsetMatrix) {
    readsubset_optn = 1;
    EXPECT_EQ(query(s2), std::make_pair(-1, -1));
}

TEST_F(CheckQuartet, InvalidCodeStopsWithK2) {
    writequartet(s0, s1, s2, s3, 9);
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    try {
        query(s1);
        ADD_FAILURE() << "no stop";
    } catch (const ProgramExit& e) {
        EXPECT_EQ(e.status, 999);
    }
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n\nHALT: PLEASE REPORT ERROR K2 TO DEVELOPERS (1,2,4,5) = 11 (9)\n\n\n");
}

// ---------------------------------------------------------------------------------------------
// Minimum evolution

TEST(QuartetME, TreeLengthsOfTheThreeTopologies) {
    // ab 1, ac 5, ad 4, bc 7, bd 5, cd 1: the six distances sum to 23; each topology adds its pairs.
    dmatrix dist = new_dmatrix(4, 4);
    auto set = [&dist](int i, int j, double v) { dist[i][j] = dist[j][i] = v; };
    set(0, 1, 1), set(0, 2, 5), set(0, 3, 4), set(1, 2, 7), set(1, 3, 5), set(2, 3, 1);
    EXPECT_DOUBLE_EQ(quartet_ME(0, 1, 2, 3, dist), (23.0 + 1 + 1) / 4);
    double d1, d2, d3;
    compute_quartME(0, 1, 2, 3, d1, d2, d3, dist);
    EXPECT_DOUBLE_EQ(d1, (23.0 + 1 + 1) / 4);
    EXPECT_DOUBLE_EQ(d2, (23.0 + 5 + 5) / 4);
    EXPECT_DOUBLE_EQ(d3, (23.0 + 4 + 7) / 4);
}

}  // namespace
}  // namespace zandel
