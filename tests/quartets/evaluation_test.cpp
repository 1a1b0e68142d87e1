#include "quartets/evaluation.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "likelihood/quartet_likelihood.h"
#include "quartet_data.h"
#include "quartets/numbering.h"
#include "run/settings.h"
#include "util/errors.h"
#include "support/seeded_stream.h"
#include "util/parallel.h"
#include "util/random.h"
#include "util/timing.h"

namespace zandel {
namespace {

using testsupport::seedstream;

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

// ---------------------------------------------------------------------------------------------
// Evaluation on real data

using testing_quartets::fixturemodel;
using QuartetEvaluation = testing_quartets::QuartetData;

TEST_F(QuartetEvaluation, TopologiesFollowTheTaxonOrderOfEachCall) {
    load("woodmouse", fixturemodel::hky_gamma4);
    for (int approx : {1, 0}) {
        double l[3], swapped[3], exchanged[3];
        compute_quartlklhds(2, 5, 9, 13, l[0], l[1], l[2], approx);
        // (b, a, d, c) names the same three topologies in the same order
        compute_quartlklhds(5, 2, 13, 9, swapped[0], swapped[1], swapped[2], approx);
        // (a, c, b, d): ac|bd first, then ab|cd, then ad|cb
        compute_quartlklhds(2, 9, 5, 13, exchanged[0], exchanged[1], exchanged[2], approx);
        const double tol = approx ? 1e-8 : 1e-2;
        for (int k = 0; k < 3; k++) EXPECT_NEAR(swapped[k], l[k], tol) << "approx " << approx << " topology " << k;
        EXPECT_NEAR(exchanged[0], l[1], tol) << approx;
        EXPECT_NEAR(exchanged[1], l[0], tol) << approx;
        EXPECT_NEAR(exchanged[2], l[2], tol) << approx;
        EXPECT_FALSE(l[0] == l[1] && l[1] == l[2]) << approx;
    }
}

TEST_F(QuartetEvaluation, ExactLikelihoodsAreAtLeastTheApproximateOnes) {
    load("woodmouse", fixturemodel::hky_gamma4);
    double approx[3], exact[3];
    for (int q : {0, 100, 700, 1364}) {
        int a, b, c, d;
        num2quart(q, a, b, c, d);
        compute_quartlklhds(a, b, c, d, approx[0], approx[1], approx[2], 1);
        compute_quartlklhds(a, b, c, d, exact[0], exact[1], exact[2], 0);
        for (int k = 0; k < 3; k++) {
            EXPECT_GE(exact[k], approx[k] - 1e-6) << q << " " << k;
            EXPECT_LT(exact[k], 0.0);
        }
    }
}

// Runs computeallquartets with the table and statistics arrays made as the puzzling driver does.
void evaluateall() {
    quartetinfo = callocquartets(Maxspc);
    qinfomatr = new_ulimatrix(9, Maxspc);
    badtaxon = new_ulivector(Maxspc);
    qweight = new_dvector(3);
    testing::internal::CaptureStdout();
    computeallquartets();
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "");  // a short run prints no progress
}

TEST_F(QuartetEvaluation, AllQuartetsAreCodedAndCountedPerTaxon) {
    load("woodmouse", fixturemodel::hky_gamma4);
    approxqp_optn = 1;
    usebestq_optn = 0;
    evaluateall();
    const int n = Maxspc;
    ASSERT_EQ(n, 15);
    const uli nquartets = 1365;  // C(15, 4)

    uli bycode[8] = {};
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    const unsigned char code = readquartet(a, b, c, d);
                    ASSERT_GE(code, 1) << a << b << c << d;
                    ASSERT_LE(code, 7) << a << b << c << d;
                    bycode[code]++;
                    // the topology of the largest likelihood is always among the supported ones
                    const double l[3] = {quartet_alklhd(a, b, c, d), quartet_alklhd(a, c, b, d),
                                         quartet_alklhd(a, d, b, c)};
                    const int best = int(std::max_element(l, l + 3) - l);
                    EXPECT_TRUE(code & (1 << best)) << a << b << c << d << " code " << int(code);
                }
    EXPECT_EQ(fullresqs, bycode[1] + bycode[2] + bycode[4]);
    EXPECT_EQ(partresqs, bycode[3] + bycode[5] + bycode[6]);
    EXPECT_EQ(unresqs, bycode[7]);
    EXPECT_EQ(badqs, unresqs);
    EXPECT_EQ(missingqs, 0u);
    EXPECT_EQ(fullresqs + partresqs + unresqs, nquartets);
    EXPECT_GT(fullresqs, 0u);

    for (int k = 0; k < 8; k++) {
        uli pertaxon = 0;
        for (int t = 0; t < n; t++) pertaxon += qinfomatr[k][t];
        EXPECT_EQ(pertaxon, 4 * bycode[k]) << "code " << k;  // four taxa per quartet
    }
    for (int t = 0; t < n; t++) {
        EXPECT_EQ(qinfomatr[8][t], 364u) << t;  // C(14, 3) quartets hold each taxon
        EXPECT_EQ(badtaxon[t], qinfomatr[7][t]) << t;
    }
    EXPECT_EQ(tarr.currentjob, 4);  // the quartets are accounted as their own job
}

TEST_F(QuartetEvaluation, ExactEvaluationWithBestQuartetOnlyCodesTheBestTopology) {
    load("primates", fixturemodel::hky_gamma4);
    approxqp_optn = 0;
    usebestq_optn = 1;
    evaluateall();
    for (int q = 0; q < 5; q++) {
        int a, b, c, d;
        num2quart(q, a, b, c, d);
        const double l[3] = {quartet_lklhd(a, b, c, d), quartet_lklhd(a, c, b, d), quartet_lklhd(a, d, b, c)};
        const int best = int(std::max_element(l, l + 3) - l);
        EXPECT_EQ(int(readquartet(a, b, c, d)), 1 << best) << q;
    }
    EXPECT_EQ(fullresqs, 5u);
}

// A wall clock that advances 200 seconds at every reading.
std::time_t fakewallclock() {
    static std::time_t now = 1000000;
    return now += 200;
}

TEST_F(QuartetEvaluation, ProgressLinesAreEndedWithANewline) {
    load("primates", fixturemodel::hky_gamma4);
    approxqp_optn = 1;
    quartetinfo = callocquartets(Maxspc);
    readwalltime = fakewallclock;
    testing::internal::CaptureStdout();
    computeallquartets();
    const std::string out = testing::internal::GetCapturedStdout();
    readwalltime = systemwalltime;
    // The clock passes the five-minute mark during the run: progress lines after an opening
    // newline, and one newline after the last of them.
    ASSERT_GE(out.size(), 2u);
    EXPECT_EQ(out.front(), '\n');
    EXPECT_NE(out.find("% completed (remaining time: "), std::string::npos) << out;
    EXPECT_EQ(out.substr(out.size() - 10), "minutes)\n\n") << out;
    EXPECT_EQ(qinfomatr.rows(), 9u);  // the statistics arrays were made when missing
    EXPECT_EQ(qinfomatr[8][0], 4u);
}

// The table, the counters and the per-taxon statistics of one evaluation.
struct EvaluationResult {
    std::vector<unsigned char> table;
    std::vector<uli> perTaxon;
    uli counts[4];
    bool operator==(const EvaluationResult&) const = default;
};

EvaluationResult evaluatewiththreads(int threads) {
    const int saved = Numthreads;
    Numthreads = threads;
    fullresqs = partresqs = unresqs = missingqs = 0;
    evaluateall();
    Numthreads = saved;
    EvaluationResult r;
    r.table.assign(quartetinfo.data(), quartetinfo.data() + quartetinfo.size());
    r.perTaxon.assign(qinfomatr.data(), qinfomatr.data() + qinfomatr.size());
    r.perTaxon.insert(r.perTaxon.end(), badtaxon.data(), badtaxon.data() + badtaxon.size());
    r.counts[0] = fullresqs, r.counts[1] = partresqs, r.counts[2] = unresqs, r.counts[3] = missingqs;
    return r;
}

// Four threads evaluate the quartets in another order, each with its own engine state; the table
// (two quartets to a byte), the counters and the statistics are still those of one thread.
TEST_F(QuartetEvaluation, TheTableDoesNotDependOnTheThreads) {
    struct Case {
        const char* data;
        int approx;
    };
    for (const Case c : {Case{"woodmouse", 1}, Case{"primates", 0}}) {
        SCOPED_TRACE(c.data);
        load(c.data, fixturemodel::hky_gamma4);
        approxqp_optn = c.approx;
        usebestq_optn = 0;
        const EvaluationResult one = evaluatewiththreads(1);
        const EvaluationResult four = evaluatewiththreads(4);
        EXPECT_TRUE(one == four);
        EXPECT_EQ(one.counts[0] + one.counts[1] + one.counts[2] + one.counts[3], numquarts(Maxspc));
    }
}

// Ranges of quartet numbers (as the processes of zandel-mpi evaluate them: even starts, an odd
// count at the end) fill the table of one range over all quartets, each with the likelihoods of
// its own quartet; the unused half of the last byte stays 0.
TEST_F(QuartetEvaluation, RangesOfQuartetNumbersFillTheTableOfOneRange) {
    load("woodmouse", fixturemodel::hky_gamma4);
    const std::size_t all = numquarts(Maxspc);
    ASSERT_EQ(all % 2, 1u);
    std::vector<QuartetLklhds> lklhds(all);
    quartetinfo = callocquartets(Maxspc);
    computequartetrange(0, all, 1, 0, true, lklhds);
    const std::vector<unsigned char> whole(quartetinfo.data(), quartetinfo.data() + quartetinfo.size());
    EXPECT_EQ(whole.back() >> 4, 0);

    quartetinfo = callocquartets(Maxspc);
    std::vector<QuartetLklhds> part;
    for (const auto& [first, count] : {std::pair<uli, std::size_t>{0, 2}, {2, 510}, {512, all - 512}}) {
        part.assign(count, QuartetLklhds{});
        computequartetrange(first, count, 1, 0, true, part);
        for (std::size_t k : {std::size_t{0}, count - 1}) {
            int a, b, c, d;
            num2quart(first + static_cast<uli>(k), a, b, c, d);
            double l[3];
            compute_quartlklhds(a, b, c, d, l[0], l[1], l[2], 1);
            for (int t = 0; t < 3; t++) {
                EXPECT_EQ(part[k].l[t], l[t]) << first + k;
                EXPECT_EQ(part[k].l[t], lklhds[first + k].l[t]) << first + k;
            }
        }
    }
    EXPECT_TRUE(std::equal(whole.begin(), whole.end(), quartetinfo.data()));
}

}  // namespace
}  // namespace zandel
