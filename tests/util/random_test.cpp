/*
 * Checks seeding, raw draws, random integers, random selections and numbered substreams. The exact
 * tests record the raw draws of a seed, seed again with the same number and run the function under
 * test. Its results, or the raw draw that follows it, then show both the values and how many draws
 * were used up. This works only because the calls share one current stream, so the second seeding
 * must come right before the tested call. The statistical tests use fixed seeds, which makes their
 * outcome repeatable.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <climits>
#include <cmath>
#include <map>
#include <string>
#include <thread>
#include <vector>

#include "model/distributions.h"
#include "support/seeded_stream.h"
#include "util/random.h"

#include <sprng/sprng.h>  // last: it defines macros such as sprng and CHECK

namespace zandel {
namespace {

using testsupport::seedstream;

// The first n draws of a fresh stream with the given seed.
std::vector<double> draws(int seed, int n) {
    // Seeding here moves the shared stream: it is left n draws in, so a caller that wants to
    // replay the same numbers has to seed again.
    seedstream(seed);
    std::vector<double> u(n);
    for (double& x : u) x = randomunitintervall();
    return u;
}

TEST(InitRandom, AnnouncesTheGeneratorAndReturnsTheSeed) {
    testing::internal::CaptureStderr();
    const int used = initrandom(4711);
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "Using SPRNG -- Scalable Parallel Random Number Generator\n");
    EXPECT_EQ(used, 4711);
}

TEST(InitRandom, NegativeSeedChoosesANewOne) {
    testing::internal::CaptureStderr();
    // A negative seed is a request for one to be chosen, so only the range of the returned seed
    // can be checked, not its value.
    const int used = initrandom(-1);
    testing::internal::GetCapturedStderr();
    EXPECT_GE(used, 0);
    const double u = randomunitintervall();
    EXPECT_GE(u, 0.0);
    EXPECT_LT(u, 1.0);
}

TEST(InitRandom, StreamIsTheLinearCongruentialGeneratorStreamZeroOfOne) {
    const std::vector<double> ours = draws(12345, 50);
    // The library is asked directly for stream 0 of 1 with the same seed. Exact equality of the
    // doubles is right here, since both sides have to take the same generator steps.
    int* reference = init_sprng(SPRNG_LCG64, 0, 1, 12345, 0);
    ASSERT_NE(reference, nullptr);
    for (std::size_t i = 0; i < ours.size(); i++) EXPECT_EQ(ours[i], sprng(reference)) << i;
    free_sprng(reference);
}

TEST(RandomStream, SameSeedSameDrawsOtherSeedOtherDraws) {
    const std::vector<double> first = draws(2024, 200);
    EXPECT_EQ(draws(2024, 200), first);
    EXPECT_NE(draws(2025, 200), first);
    for (double u : first) {
        EXPECT_GE(u, 0.0);
        EXPECT_LT(u, 1.0);
    }
}

TEST(RandomInteger, IsTheFloorOfTheScaledDraw) {
    const std::vector<double> u = draws(99, 6);
    const int n[] = {2, 3, 10, 1000, 1, INT_MAX};
    seedstream(99);
    for (int i = 0; i < 6; i++) {
        // For example, u = 0.25 with n = 10 gives 2. The cap at n - 1 on the next line keeps the
        // expectation in range should a product ever reach n.
        const int expected = static_cast<int>(u[i] * n[i]);
        EXPECT_EQ(randominteger(n[i]), std::min(expected, n[i] - 1)) << n[i];
    }
}

TEST(RandomInteger, OneAlwaysGivesZeroAndStillDraws) {
    const std::vector<double> u = draws(7, 4);
    seedstream(7);
    for (int i = 0; i < 3; i++) EXPECT_EQ(randominteger(1), 0);
    // The three calls must have used up u[0] to u[2]. Skipping the draw when only one result is
    // possible would shift all numbers that follow.
    EXPECT_EQ(randomunitintervall(), u[3]);
}

TEST(RandomInteger, StaysInRangeAndIsRoughlyUniform) {
    seedstream(31415);
    const int n = 7, total = 70000;
    int counts[n] = {};
    for (int k = 0; k < total; k++) {
        const int r = randominteger(n);
        ASSERT_GE(r, 0);
        ASSERT_LT(r, n);
        counts[r]++;
    }
    // chi2test is handed shares, not counts: 1/7 for each value, which is about 10000 of the 70000
    // draws.
    double expected[n];
    std::fill(expected, expected + n, 1.0 / n);
    int fail = 0;
    EXPECT_GT(chi2test(expected, counts, n, fail), 0.001);
    EXPECT_EQ(fail, 0);
}

TEST(Chooser, FollowsTheDescribedOrderOfDraws) {
    // Step by step: v = 0..11, slot i = floor(u m) is taken and refilled from the end.
    const std::vector<double> u = draws(555, 8);
    std::vector<int> v = {0, 1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11};
    std::vector<int> expected;
    int m = 12;
    for (double x : u) {
        // With u = 0.5 twice: the first takes slot 6 of 12 and moves 11 into it, the second takes
        // slot 5 of the remaining 11 and moves 10 into it. A later draw that lands on slot 6 then
        // yields 11.
        const int i = static_cast<int>(x * m);
        expected.push_back(v[i]);
        v[i] = v[m - 1];
        m--;
    }
    seedstream(555);
    std::vector<int> slist(8, -1);
    chooser(12, 8, slist.data());
    EXPECT_EQ(slist, expected);
}

TEST(Chooser, FullDrawIsAPermutationUsingOneDrawPerElement) {
    const std::vector<double> u = draws(8, 5);
    seedstream(8);
    int slist[4] = {-1, -1, -1, -1};
    chooser(4, 4, slist);
    std::vector<int> sorted(slist, slist + 4);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2, 3}));
    // Four elements cost four draws, even though the last one has no alternative left, so the next
    // raw draw is u[4].
    EXPECT_EQ(randomunitintervall(), u[4]);
}

TEST(Chooser, EmptyDrawWritesAndDrawsNothing) {
    const std::vector<double> u = draws(9, 1);
    seedstream(9);
    int slist[2] = {-7, -7};
    chooser(5, 0, slist);
    EXPECT_EQ(slist[0], -7);
    // The next draw is still the first of the seed, so choosing nothing used nothing.
    EXPECT_EQ(randomunitintervall(), u[0]);
}

TEST(Chooser, MoreThanAvailableIsLimitedToAll) {
    seedstream(10);
    int slist[5] = {-7, -7, -7, -7, -7};
    chooser(3, 5, slist);
    std::vector<int> sorted(slist, slist + 3);
    std::sort(sorted.begin(), sorted.end());
    EXPECT_EQ(sorted, (std::vector<int>{0, 1, 2}));
    // The two slots beyond the available three keep their marker: the limit applies to writing as
    // well as to choosing.
    EXPECT_EQ(slist[3], -7);
    EXPECT_EQ(slist[4], -7);
}

TEST(Chooser, AllPermutationsAreEquallyLikely) {
    seedstream(271828);
    std::map<std::vector<int>, int> seen;
    const int total = 24000;
    for (int k = 0; k < total; k++) {
        std::vector<int> slist(3);
        chooser(3, 3, slist.data());
        seen[slist]++;
    }
    // All 3! = 6 orders must have turned up before the counts go to chi2test, which is told to
    // expect six. Each should be seen about 4000 times.
    ASSERT_EQ(seen.size(), 6u);
    std::vector<int> counts;
    for (const auto& [order, count] : seen) counts.push_back(count);
    const std::vector<double> expected(6, 1.0 / 6);
    int fail = 0;
    EXPECT_GT(chi2test(expected.data(), counts.data(), 6, fail), 0.001);
}

TEST(FixedChooser, IdentityOrderWithoutDraws) {
    const std::vector<double> u = draws(11, 1);
    seedstream(11);
    int slist[5] = {-1, -1, -1, -1, -1};
    fixedchooser(9, 5, slist);
    EXPECT_EQ(std::vector<int>(slist, slist + 5), (std::vector<int>{0, 1, 2, 3, 4}));
    // The order is fixed, so no random number may be spent on it.
    EXPECT_EQ(randomunitintervall(), u[0]);
}

// The first n draws of substream number after seeding the main stream with seed.
std::vector<double> substreamdraws(int seed, unsigned long number, int n) {
    seedstream(seed);
    // While this object lives, randomunitintervall draws from the substream; when it goes out of
    // scope the previous stream is current again. It therefore needs a name that lasts through the
    // loop.
    substream own(number);
    std::vector<double> u(n);
    for (double& x : u) x = randomunitintervall();
    return u;
}

TEST(Substream, DrawsDependOnlyOnTheSeedAndTheNumberNotOnTheThread) {
    const std::vector<double> here = substreamdraws(77, 40, 100);
    std::vector<double> there;
    // The new thread does no seeding of its own: it relies on seed 77, set by the call above. The
    // join has to come before there is read and before seed 78 replaces 77 below.
    std::thread other([&] {
        substream own(40);
        for (int k = 0; k < 100; k++) there.push_back(randomunitintervall());
    });
    other.join();
    EXPECT_EQ(there, here);
    EXPECT_NE(substreamdraws(78, 40, 100), here);
}

TEST(Substream, DifferentNumbersDrawDifferentNumbers) {
    // Neighbours, and numbers 16 apart, which share the library's stream but not the seed.
    const unsigned long pairs[][2] = {{1, 2}, {1, 17}, {16, 17}, {17, 33}, {1000, 1016}};
    for (const auto& p : pairs) {
        const std::vector<double> a = substreamdraws(5, p[0], 20), b = substreamdraws(5, p[1], 20);
        for (std::size_t i = 0; i < a.size(); i++) EXPECT_NE(a[i], b[i]) << p[0] << " " << p[1] << " draw " << i;
    }
}

TEST(Substream, IsNotTheMainStreamAndLeavesItWhereItWas) {
    const std::vector<double> plain = draws(2024, 6);
    seedstream(2024);
    std::vector<double> interleaved;
    // Each pass takes one main draw and then five from substream k, which ends with the pass.
    // After plain[0] the next main draw must be plain[1]; if the substream used up main draws, it
    // would be a later one.
    for (unsigned long k = 1; k <= 6; k++) {
        interleaved.push_back(randomunitintervall());
        substream own(k);
        for (int d = 0; d < 5; d++) EXPECT_NE(randomunitintervall(), plain[d]);
    }
    EXPECT_EQ(interleaved, plain);
}

TEST(Substream, NestedStreamsRestoreTheOuterOne) {
    const std::vector<double> outer = substreamdraws(9, 3, 4);
    seedstream(9);
    substream three(3);
    EXPECT_EQ(randomunitintervall(), outer[0]);
    {
        substream four(4);
        randomunitintervall();
    }
    // The outer substream goes on with its second draw: it neither starts over at outer[0] nor
    // loses a draw to the inner one.
    EXPECT_EQ(randomunitintervall(), outer[1]);
}

// The first draws of the substreams 1 ... count of one seed: draws[number - 1][k] is draw k.
std::vector<std::vector<double>> firstdrawsofstreams(int seed, unsigned long count, int perstream) {
    // One seeding serves all the streams. Numbers start at 1 and rows at 0, hence the shift by one
    // below.
    seedstream(seed);
    std::vector<std::vector<double>> u(count, std::vector<double>(static_cast<std::size_t>(perstream)));
    for (unsigned long number = 1; number <= count; number++) {
        substream own(number);
        for (double& x : u[number - 1]) x = randomunitintervall();
    }
    return u;
}

// The streams' draws are tested with a fixed seed against bounds of six standard deviations: a
// sound generator stays within them with overwhelming margin (this one within 3.3), seeds on a
// lattice do not (their draws at lag 16 correlate by about 0.06, seven standard deviations).
constexpr unsigned long streamcount = 16000;
constexpr int drawsperstream = 8;
// At lag 1 there are 15999 pairs and one standard deviation is about 0.0079, so a correlation
// beyond about 0.047 fails.
constexpr double bound = 6.0;

TEST(Substream, FirstDrawsOfManyStreamsAreUniform) {
    const auto u = firstdrawsofstreams(123, streamcount, drawsperstream);
    for (int k = 0; k < drawsperstream; k++) {
        // Kolmogorov's statistic sqrt(n) D exceeds 1.95 with probability 0.001.
        std::vector<double> column;
        for (const auto& stream : u) column.push_back(stream[static_cast<std::size_t>(k)]);
        std::sort(column.begin(), column.end());
        double d = 0;
        const double n = static_cast<double>(column.size());
        // The sorted values are compared with the step function just after and just before each
        // step, since the largest gap can lie on either side. For 0.3 and 0.6 the gaps are 0.2 and
        // 0.3, then 0.4 and 0.1, so d is 0.4.
        for (std::size_t i = 0; i < column.size(); i++)
            d = std::max({d, (static_cast<double>(i) + 1) / n - column[i], column[i] - static_cast<double>(i) / n});
        EXPECT_LT(std::sqrt(n) * d, 1.95) << "draw " << k;
    }
}

TEST(Substream, StreamsApartDrawUncorrelatedNumbers) {
    const auto u = firstdrawsofstreams(2718, streamcount, drawsperstream);
    // Neighbours (other addend, same seed), streams of one addend 1, 10 and 100 blocks apart, and
    // far apart in both.
    for (unsigned long lag : {1UL, 16UL, 160UL, 1600UL, 1601UL}) {
        // Stream s is paired with stream s + lag, so the last lag streams have no partner.
        const std::size_t pairs = streamcount - lag;
        const double sd = 1.0 / std::sqrt(static_cast<double>(pairs));
        for (int k = 0; k < drawsperstream; k++) {
            // The correlation of two independent uniform draws has standard deviation 1/sqrt(pairs).
            double sx = 0, sy = 0, sxx = 0, syy = 0, sxy = 0;
            for (std::size_t s = 0; s < pairs; s++) {
                const double x = u[s][static_cast<std::size_t>(k)], y = u[s + lag][static_cast<std::size_t>(k)];
                sx += x, sy += y, sxx += x * x, syy += y * y, sxy += x * y;
            }
            const double n = static_cast<double>(pairs);
            // Pearson's correlation from the running sums: the covariance over the root of both
            // variances, with the common factor n cancelled.
            const double r = (sxy - sx * sy / n) / std::sqrt((sxx - sx * sx / n) * (syy - sy * sy / n));
            EXPECT_LT(std::fabs(r), bound * sd) << "lag " << lag << " draw " << k;
        }
        // A puzzling step of 30 taxa starts with taxon floor(30 u) of its first draw: two steps
        // start alike with probability 1/30.
        const double p = 1.0 / 30;
        std::size_t same = 0;
        // Draws of 0.51 and 0.53 count as the same start, since both give taxon 15. The share of
        // such pairs has standard deviation sqrt(p (1 - p) / pairs), which at lag 1 allows about
        // 0.0085 either way.
        for (std::size_t s = 0; s < pairs; s++) same += static_cast<int>(u[s][0] * 30) == static_cast<int>(u[s + lag][0] * 30);
        EXPECT_NEAR(static_cast<double>(same) / static_cast<double>(pairs), p, bound * std::sqrt(p * (1 - p)) * sd)
            << "lag " << lag;
    }
}

TEST(Substream, NoTwoNumbersShareAStream) {
    // Equal first draws of two streams mean one stream twice (numbers 1 and 16 of one block, say).
    const unsigned long count = 4000;
    const auto u = firstdrawsofstreams(5, count, 1);
    std::map<double, unsigned long> firstdraw;
    for (unsigned long number = 1; number <= count; number++) {
        // If the value is already there, emplace inserts nothing and returns the existing entry,
        // so the message can name both numbers.
        const auto [at, isnew] = firstdraw.emplace(u[number - 1][0], number);
        EXPECT_TRUE(isnew) << "numbers " << at->second << " and " << number;
    }
}

TEST(BlockSeed, NoTwoBlocksOfOneSeedShareASeed) {
    // Both ends of the non-negative 31-bit range are included, where adding to or mixing the seed
    // is most likely to leave the range.
    for (int seed : {0, 1, 123, 0x7FFFFFFF}) {
        std::vector<int> seeds;
        for (unsigned long block = 0; block < 100000; block++) {
            const int s = blockseed(seed, block);
            ASSERT_GE(s, 0);
            seeds.push_back(s);
        }
        std::sort(seeds.begin(), seeds.end());
        // Sorting puts equal seeds next to each other, so one pass over neighbours finds a repeat
        // among the 100000 blocks.
        EXPECT_EQ(std::adjacent_find(seeds.begin(), seeds.end()), seeds.end()) << "seed " << seed;
    }
}

}  // namespace
}  // namespace zandel
