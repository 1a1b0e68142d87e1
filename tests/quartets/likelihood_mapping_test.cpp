/*
 * Checks likelihood mapping from its single steps up to whole runs: where a point is counted and
 * drawn, how quartets and corners follow from the random stream, which clusters stop the program,
 * and what map_lklhd counts and writes on real alignments. The tested code works on globals such
 * as the cluster lists, Maxspc, lmqts and the region counters, so the fixtures set and restore
 * several of them around a test. Tests of random choices seed the stream, record results, seed it
 * again alike and recompute the choices from uniform draws, which fixes both the order and the
 * number of draws.
 */
#include "quartets/likelihood_mapping.h"
#include "run/mapping_run.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <cstring>
#include <filesystem>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "e2e/process.h"
#include "likelihood/quartet_likelihood.h"
#include "quartet_data.h"
#include "quartets/evaluation.h"
#include "run/cmdline.h"
#include "run/driver_state.h"
#include "run/settings.h"
#include "util/errors.h"
#include "support/seeded_stream.h"
#include "util/random.h"

namespace zandel {
namespace {

using testsupport::seedstream;

// Copies a list into the vector type of the cluster globals. An empty list gives a vector of
// length 0.
ivector members(const std::vector<int>& list) {
    ivector v = new_ivector(list.size());
    for (std::size_t i = 0; i < list.size(); i++) v[i] = list[i];
    return v;
}

// Sets the clustering mode with the given member lists (empty lists for unused clusters).
void setclusters(int n, const std::vector<int>& a, const std::vector<int>& b, const std::vector<int>& c,
                 const std::vector<int>& d) {
    // Each size is taken from its own list, so the two agree. A test that needs them to differ
    // changes clustC or clustD after this call.
    numclust = n;
    clusterA = members(a), clustA = int(a.size());
    clusterB = members(b), clustB = int(b.size());
    clusterC = members(c), clustC = int(c.size());
    clusterD = members(d), clustD = int(d.size());
}

// Fixture for the steps that need no alignment. TearDown also runs after a failed ASSERT, so
// cluster settings, Maxspc and throw_on_exit do not leak into the next test.
class LikelihoodMappingPieces : public testing::Test {
protected:
    void SetUp() override { resetlmcounters(); }
    void TearDown() override {
        setclusters(1, {}, {}, {}, {});
        Maxspc = 0;
        resetlmcounters();
        throw_on_exit = false;
    }
};

// ---------------------------------------------------------------------------------------------
// makelmpoint

// The counters that one point may touch, in a fixed order, and their names for messages.
std::vector<uli> counters() {
    // Position k here must belong to name k in counternames. A counter added to one list has to go
    // to the same place in the other, or checks will read the wrong counter.
    return {ar1,  ar2,   ar3,   reg1,  reg2,  reg3,  reg4,  reg5,  reg6,  reg7,  reg1l,
            reg1r, reg2d, reg2u, reg3d, reg3u, reg4d, reg4u, reg5l, reg5r, reg6d, reg6u};
}
// Besides labelling messages, these names are the keys by which MappingResult::get finds a count.
const char* const counternames[] = {"ar1",   "ar2",   "ar3",   "reg1",  "reg2",  "reg3",  "reg4",  "reg5",
                                    "reg6",  "reg7",  "reg1l", "reg1r", "reg2d", "reg2u", "reg3d", "reg3u",
                                    "reg4d", "reg4u", "reg5l", "reg5r", "reg6d", "reg6u"};

// One point, given as the log likelihoods of the three topologies, with the counters it should
// raise.
struct PointCase {
    double l[3];
    std::set<std::string> counted;  // the counters that must be 1; all others stay 0
};

// The base fixture already derives from testing::Test, so the parameter is added through
// WithParamInterface. The fixture's SetUp clears the counters before each case.
class MakeLmPoint : public LikelihoodMappingPieces, public testing::WithParamInterface<PointCase> {};

TEST_P(MakeLmPoint, CountsTheAreaTheRegionAndItsHalf) {
    const PointCase& c = GetParam();
    // makelmpoint also draws a dot, which this test does not look at, so it goes to a temporary
    // file.
    FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    makelmpoint(fp, c.l[0], c.l[1], c.l[2]);
    std::fclose(fp);
    const std::vector<uli> now = counters();
    for (std::size_t k = 0; k < now.size(); k++) {
        // The whole counter list is compared, so a point that is counted in a second region or
        // half fails just like one that is missed.
        EXPECT_EQ(now[k], c.counted.count(counternames[k]) ? 1u : 0u)
            << counternames[k] << " for " << c.l[0] << " " << c.l[1] << " " << c.l[2];
    }
}

// The weights are the normalised exponentials of the three values. For {-0.1, 0, -50} they are
// about 0.475, 0.525 and 0, which is near the middle of the edge between topologies 1 and 2
// (reg4), with topology 2 ahead (ar2, reg4d). For {0, -10, -5} the third weight exceeds the
// second, which gives the left half of corner 1.
INSTANTIATE_TEST_SUITE_P(
    AllRegionsAndHalves, MakeLmPoint,
    testing::Values(
        // corners: weights near (1,0,0) of one topology; the half by the two small weights
        PointCase{{-100, -200, -200}, {"ar1", "reg1", "reg1r"}},  // w2 = w3 = 0: right half
        PointCase{{0, -10, -5}, {"ar1", "reg1", "reg1l"}}, PointCase{{0, -5, -10}, {"ar1", "reg1", "reg1r"}},
        PointCase{{-10, 0, -5}, {"ar2", "reg2", "reg2d"}}, PointCase{{-5, 0, -10}, {"ar2", "reg2", "reg2u"}},
        PointCase{{-10, -5, 0}, {"ar3", "reg3", "reg3d"}}, PointCase{{-5, -10, 0}, {"ar3", "reg3", "reg3u"}},
        // edges: two weights near 1/2
        PointCase{{-0.1, 0, -50}, {"ar2", "reg4", "reg4d"}}, PointCase{{0, -0.1, -50}, {"ar1", "reg4", "reg4u"}},
        PointCase{{-50, -0.1, 0}, {"ar3", "reg5", "reg5l"}}, PointCase{{-50, 0, -0.1}, {"ar2", "reg5", "reg5r"}},
        PointCase{{-0.1, -50, 0}, {"ar3", "reg6", "reg6d"}}, PointCase{{0, -50, -0.1}, {"ar1", "reg6", "reg6u"}},
        // exact ties: w1 = w2 lies in the upper half of the right edge, the area follows the tie rule
        PointCase{{0, 0, -50}, {"ar2", "reg4", "reg4u"}},
        // three equal values: centre, area of topology 2 (first of the tie order 1, 2, 0)
        PointCase{{-7, -7, -7}, {"ar2", "reg7"}}));

// The expected positions fit x = w2 + w1/2 and y = w1 * sqrt(3)/2. The centre has three weights of
// 1/3, so x = 1/3 + 1/6 = 0.5 and y = 0.2887.
TEST_F(LikelihoodMappingPieces, PointIsDrawnAtItsWeights) {
    FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    makelmpoint(fp, -100, -200, -200);  // (1, 0, 0): top corner
    makelmpoint(fp, -3, -3, -3);        // centre: x = 1/2, y = sqrt(3)/6
    makelmpoint(fp, -90, -10, -90);     // (0, 1, 0): bottom right corner
    std::rewind(fp);
    char buf[256];
    std::string text;
    while (std::fgets(buf, sizeof buf, fp) != nullptr) text += buf;
    std::fclose(fp);
    EXPECT_EQ(text,
              "0.5000000000 tl 0.8660254038 tl dot\n"
              "0.5000000000 tl 0.2886751346 tl dot\n"
              "1.0000000000 tl 0.0000000000 tl dot\n");
}

// ---------------------------------------------------------------------------------------------
// Random quartets

// The next draw of the stream as randominteger(n) makes it, computed from the uniform draw.
int nextinteger(int n) { return static_cast<int>(std::floor(randomunitintervall() * n)); }

// chooser(t, 2) from the uniform draws: the first draw picks from t, the second from the rest,
// where the last element has taken the place of the first pick.
std::pair<int, int> nexttwo(int t) {
    const int i = nextinteger(t);
    int j = nextinteger(t - 1);
    // With t = 3 and a first pick of 1, position 1 now holds element 2, so a second draw of 1
    // stands for 2.
    if (j == i) j = t - 1;
    return {i, j};
}

TEST_F(LikelihoodMappingPieces, FourClusterDrawsTakeOneMemberOfEachClusterInTurn) {
    // The cluster sizes differ and the members are unsorted, so a draw with the wrong size or a
    // position returned in place of a member would show up.
    setclusters(4, {7, 3}, {1, 8, 5}, {0}, {2, 6, 4, 9});
    Maxspc = 10;
    seedstream(55);
    std::vector<std::vector<int>> got;
    for (int n = 0; n < 300; n++) {
        int q[4];
        drawlmquartet(q);
        got.push_back({q[0], q[1], q[2], q[3]});
    }
    // The same seed replays the stream from its start. The loop below must use exactly as many
    // draws per quartet as drawlmquartet did, or all later quartets disagree.
    seedstream(55);
    for (int n = 0; n < 300; n++) {
        std::vector<int> expect(4);
        expect[0] = clusterA[nextinteger(2)];
        expect[1] = clusterB[nextinteger(3)];
        // A cluster with a single member still uses up one draw, although the result can only be
        // 0.
        expect[2] = clusterC[nextinteger(1)];
        expect[3] = clusterD[nextinteger(4)];
        ASSERT_EQ(got[n], expect) << n;
    }
}

TEST_F(LikelihoodMappingPieces, ThreeClusterDrawsTakeTwoDistinctMembersOfTheThird) {
    setclusters(3, {4}, {0, 2}, {1, 3, 5}, {});
    Maxspc = 6;
    seedstream(56);
    std::vector<std::vector<int>> got;
    for (int n = 0; n < 300; n++) {
        int q[4];
        drawlmquartet(q);
        got.push_back({q[0], q[1], q[2], q[3]});
    }
    seedstream(56);
    for (int n = 0; n < 300; n++) {
        const int a = clusterA[nextinteger(1)];
        const int b = clusterB[nextinteger(2)];
        // The two positions in cluster C come from two draws after those for A and B, and their
        // order matters: the first pick becomes the third taxon.
        const auto [i, j] = nexttwo(3);
        ASSERT_EQ(got[n], (std::vector<int>{a, b, clusterC[i], clusterC[j]})) << n;
    }
}

TEST_F(LikelihoodMappingPieces, TwoClusterDrawsTakeTwoDistinctMembersOfEach) {
    setclusters(2, {5, 1, 3}, {0, 4}, {}, {});
    Maxspc = 6;
    seedstream(57);
    std::vector<std::vector<int>> got;
    for (int n = 0; n < 300; n++) {
        int q[4];
        drawlmquartet(q);
        got.push_back({q[0], q[1], q[2], q[3]});
    }
    seedstream(57);
    for (int n = 0; n < 300; n++) {
        // Both members of cluster A are drawn before the first member of cluster B.
        const auto [i, j] = nexttwo(3);
        // With two members the second draw is 0 in any case. A first pick of 0 collides with it
        // and gives 1, a first pick of 1 leaves 0, so both orders occur.
        const auto [k, l] = nexttwo(2);
        ASSERT_EQ(got[n], (std::vector<int>{clusterA[i], clusterA[j], clusterB[k], clusterB[l]})) << n;
    }
}

TEST_F(LikelihoodMappingPieces, DrawsWithoutClustersAreFourDistinctTaxa) {
    // No clusters are set here, so the test counts on numclust being 1, the value that TearDown
    // leaves behind.
    Maxspc = 5;
    seedstream(58);
    std::set<std::vector<int>> seen;
    for (int n = 0; n < 2000; n++) {
        int q[4];
        drawlmquartet(q);
        // Sorting puts a repeated taxon next to its twin, lets the first and last element stand
        // for the range check, and makes quartets in different orders equal in the set.
        std::vector<int> s(q, q + 4);
        std::sort(s.begin(), s.end());
        ASSERT_TRUE(std::adjacent_find(s.begin(), s.end()) == s.end()) << n;
        ASSERT_GE(s.front(), 0);
        ASSERT_LT(s.back(), 5);
        seen.insert(s);
    }
    // There are C(5,4) = 5 quartets, so 2000 draws leave practically no chance of missing one.
    EXPECT_EQ(seen.size(), 5u);  // every quartet of 5 taxa occurs
}

TEST_F(LikelihoodMappingPieces, DrawsWithoutClustersUseFourDrawsEach) {
    Maxspc = 9;
    seedstream(59);
    int q[4];
    drawlmquartet(q);
    // This draw shows how far drawlmquartet moved the stream. It must equal the fifth draw after
    // the same seed.
    const double next = randomunitintervall();
    seedstream(59);
    for (int k = 0; k < 4; k++) randomunitintervall();
    EXPECT_EQ(randomunitintervall(), next);
}

// ---------------------------------------------------------------------------------------------
// Corner assignment of the all-quartets mode

TEST_F(LikelihoodMappingPieces, FourClustersKeepTheTopologiesAndDrawNothing) {
    setclusters(4, {0}, {1}, {2}, {3});
    seedstream(60);
    const double first = randomunitintervall();
    // Reading the first draw advanced the stream, so it is seeded again before the call. If
    // assignlmcorners drew a number, the last check would see the second draw.
    seedstream(60);
    double l[3] = {-1, -2, -3};
    assignlmcorners(l);
    EXPECT_EQ(std::vector<double>(l, l + 3), (std::vector<double>{-1, -2, -3}));
    EXPECT_EQ(randomunitintervall(), first);
}

TEST_F(LikelihoodMappingPieces, TwoAndThreeClustersExchangeTopologiesTwoAndThreeOnADrawOfOne) {
    for (int n : {2, 3}) {
        // Only the number of clusters is set, since this test looks at the exchange of corners and
        // not at the members.
        numclust = n;
        seedstream(61);
        std::vector<std::vector<double>> got;
        for (int k = 0; k < 100; k++) {
            double l[3] = {-1, -2, -3};
            assignlmcorners(l);
            got.push_back({l[0], l[1], l[2]});
        }
        seedstream(61);
        int swapped = 0;
        for (int k = 0; k < 100; k++) {
            // One draw between 0 and 1 is used per quartet: 1 exchanges the last two values, 0
            // leaves them. The first value, that of the grouping given by the clusters, does not
            // move.
            const bool exchange = nextinteger(2) == 1;
            swapped += exchange;
            ASSERT_EQ(got[k], exchange ? (std::vector<double>{-1, -3, -2}) : (std::vector<double>{-1, -2, -3}));
        }
        // Both outcomes must occur, otherwise the comparison above would have tested only one
        // branch.
        EXPECT_GT(swapped, 0);
        EXPECT_LT(swapped, 100);
    }
}

TEST_F(LikelihoodMappingPieces, WithoutClustersARandomPermutationPlacesTheTopologies) {
    seedstream(62);
    std::vector<std::vector<double>> got;
    for (int k = 0; k < 600; k++) {
        double l[3] = {-1, -2, -3};
        assignlmcorners(l);
        got.push_back({l[0], l[1], l[2]});
    }
    seedstream(62);
    std::set<std::vector<double>> seen;
    for (int k = 0; k < 600; k++) {
        // chooser(3, 3): pick from 3, the last fills the gap, pick from 2, the last one remains
        std::vector<int> v = {0, 1, 2};
        std::vector<int> p;
        // Draws of 0, 0, 0 show the steps: pick 0 and v becomes {2, 1, 2}, pick 2 and v[0] becomes
        // 1, pick 1. So p is {0, 2, 1}. The last round has no choice left but still uses a draw.
        for (int m = 3; m > 0; m--) {
            const int i = nextinteger(m);
            p.push_back(v[i]);
            v[i] = v[m - 1];
        }
        const double value[3] = {-1, -2, -3};
        // p[k] names the topology that moves to corner k, so p = {0, 2, 1} gives {-1, -3, -2}.
        const std::vector<double> expect = {value[p[0]], value[p[1]], value[p[2]]};
        ASSERT_EQ(got[k], expect) << k;
        seen.insert(expect);
    }
    // All 3! = 6 arrangements have to turn up within the 600 calls.
    EXPECT_EQ(seen.size(), 6u);
}

// ---------------------------------------------------------------------------------------------
// Admissible clusters

TEST_F(LikelihoodMappingPieces, ClustersThatCannotFormQuartetsStopTheRun) {
    struct Case {
        int n;
        std::vector<int> a, b, c, d;
        int maxspc;
        std::string reason;
    };
    // Each row breaks one rule. In the fourth, member 7 is out of range because with Maxspc 4 the
    // sequences are numbered 0 to 3. The last row has no clusters but too few sequences for a
    // single quartet.
    const Case cases[] = {
        {4, {0}, {1}, {}, {3}, 4, "likelihood mapping needs at least one sequence in cluster c"},
        {3, {0}, {1}, {2}, {}, 4, "likelihood mapping needs at least two sequences in cluster c"},
        {2, {0, 1}, {2}, {}, {}, 4, "likelihood mapping needs at least two sequences in cluster b"},
        {2, {0, 1}, {2, 7}, {}, {}, 4, "cluster b of likelihood mapping holds a member that is no sequence"},
        {1, {}, {}, {}, {}, 3, "likelihood mapping needs at least 4 sequences"},
    };
    // With this flag a stop arrives as a ProgramExit exception, so the test process survives and
    // can check the status and the message.
    throw_on_exit = true;
    for (const Case& c : cases) {
        setclusters(c.n, c.a, c.b, c.c, c.d);
        Maxspc = c.maxspc;
        // The capture is started anew for each case, so every message is compared on its own.
        testing::internal::CaptureStdout();
        try {
            checklmclusters();
            ADD_FAILURE() << "no stop: " << c.reason;
        } catch (const ProgramExit& e) {
            EXPECT_EQ(e.status, 1);
        }
        EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\nUnable to proceed (" + c.reason + ")\n\n\n");
    }
}

TEST_F(LikelihoodMappingPieces, ClusterSizeBeyondItsListStopsTheRun) {
    setclusters(4, {0}, {1}, {2}, {3});
    // setclusters made the sizes match the lists. Raising this one claims a second member that the
    // list of cluster D does not have.
    clustD = 2;
    Maxspc = 4;
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    EXPECT_THROW(checklmclusters(), ProgramExit);
    EXPECT_EQ(testing::internal::GetCapturedStdout(),
              "\n\n\nUnable to proceed (cluster d of likelihood mapping lists fewer members than its size)\n\n\n");
}

TEST_F(LikelihoodMappingPieces, AdmissibleClustersPass) {
    Maxspc = 6;
    throw_on_exit = true;
    for (int n : {1, 2, 3, 4}) {
        // For fewer than four clusters the unused lists may hold members too, since
        // checklmclusters must accept them in these cases.
        setclusters(n, {0, 1}, {2, 3}, {4, 5}, n == 4 ? std::vector<int>{5} : std::vector<int>{});
        // Taxon 5 is the only member of D, so C is shortened to its first member, 4. A list longer
        // than its size is admissible, unlike the reverse.
        if (n == 4) clustC = 1;
        EXPECT_NO_THROW(checklmclusters()) << n;
    }
}

// ---------------------------------------------------------------------------------------------
// The whole analysis on real data

using testing_quartets::fixturemodel;

// All counters of one run.
struct MappingResult {
    std::vector<uli> count;  // as counters()
    std::string diagram;     // the text of the diagram file
    std::string console;     // standard output

    // Finds a count by its name in counternames. An unknown name is reported as a failure, so a
    // misspelt one cannot pass as a count of 0.
    uli get(const char* name) const {
        for (std::size_t k = 0; k < count.size(); k++)
            if (std::strcmp(counternames[k], name) == 0) return count[k];
        ADD_FAILURE() << name;
        return 0;
    }
    std::size_t dots() const {
        std::size_t n = 0;
        std::istringstream in(diagram);
        // The suffix is 7 characters long, so a line counts only if coordinates or other text
        // stand before it.
        for (std::string line; std::getline(in, line);) n += line.size() > 7 && line.ends_with(" tl dot");
        return n;
    }
    // The percentages of the diagram in file order: ar1, ar3, ar2, reg1, reg3, reg2, reg5, reg7, reg4, reg6.
    std::vector<double> percentages() const {
        // A line such as "(12.5%) show" gives 12.5: the bracket is skipped and stod stops at the
        // percent sign.
        std::vector<double> p;
        std::istringstream in(diagram);
        for (std::string line; std::getline(in, line);)
            if (line.starts_with("(") && line.ends_with("%) show")) p.push_back(std::stod(line.substr(1)));
        return p;
    }
};

// Fixture for complete runs of map_lklhd. It starts without clusters and with lmqts 0, which maps
// all quartets, and sends the diagram to a folder of its own.
class LikelihoodMappingRun : public testing_quartets::QuartetData {
protected:
    void SetUp() override {
        QuartetData::SetUp();
        // The output name is a global buffer, so it is kept here and written back in TearDown.
        std::memcpy(savedname_, outlmname, sizeof savedname_);
        setname((dir_.path() / "outlm.eps").string());
        numclust = 1;
        lmqts = 0;
    }
    void TearDown() override {
        std::memcpy(outlmname, savedname_, sizeof savedname_);
        // The test that answers the prompt closes its input file, so the pointer must not outlive
        // that test.
        promptinput = nullptr;
        QuartetData::TearDown();
    }
    // A name that does not fit into FILENAMELENGTH is cut, with the terminating null kept.
    static void setname(const std::string& name) {
        std::snprintf(outlmname, FILENAMELENGTH, "%s", name.c_str());
    }
    static std::string readfile(const std::string& name) {
        std::ifstream in(name);
        std::ostringstream s;
        s << in.rdbuf();
        return s.str();
    }
    // One likelihood mapping run with the given seed.
    static MappingResult run(int seed) {
        seedstream(seed);
        Starttime = 0;
        testing::internal::CaptureStdout();
        map_lklhd();
        MappingResult r;
        r.console = testing::internal::GetCapturedStdout();
        // The counters are not cleared between two runs of a test. The sums checked on a second
        // run therefore hold only if map_lklhd starts them from zero.
        r.count = counters();
        // The name is read after the run because the prompt for another file may have changed it.
        r.diagram = readfile(outlmname);
        return r;
    }
    // Every counter sums as it must: areas and regions to all quartets, halves to their region.
    static void expectconsistent(const MappingResult& r, uli quartets) {
        // Each quartet leaves one dot, raises one area and one region, and outside the centre also
        // one half of its region.
        EXPECT_EQ(r.dots(), quartets);
        EXPECT_EQ(r.get("ar1") + r.get("ar2") + r.get("ar3"), quartets);
        uli regions = 0;
        for (const char* reg : {"reg1", "reg2", "reg3", "reg4", "reg5", "reg6", "reg7"}) regions += r.get(reg);
        EXPECT_EQ(regions, quartets);
        EXPECT_EQ(r.get("reg1l") + r.get("reg1r"), r.get("reg1"));
        EXPECT_EQ(r.get("reg2d") + r.get("reg2u"), r.get("reg2"));
        EXPECT_EQ(r.get("reg3d") + r.get("reg3u"), r.get("reg3"));
        EXPECT_EQ(r.get("reg4d") + r.get("reg4u"), r.get("reg4"));
        EXPECT_EQ(r.get("reg5l") + r.get("reg5r"), r.get("reg5"));
        EXPECT_EQ(r.get("reg6d") + r.get("reg6u"), r.get("reg6"));
        // each percentage is rounded to 0.05 at most: three areas, seven regions
        const std::vector<double> p = r.percentages();
        // The indexing below needs all ten values. A failed ASSERT leaves only this helper, and
        // the calling test goes on.
        ASSERT_EQ(p.size(), 10u);
        EXPECT_NEAR(p[0] + p[1] + p[2], 100.0, 3 * 0.05 + 1e-9);
        double sum = 0.0;
        for (int k = 3; k < 10; k++) sum += p[k];
        EXPECT_NEAR(sum, 100.0, 7 * 0.05 + 1e-9);
        EXPECT_NE(r.console.find("Performing likelihood mapping analysis\n"), std::string::npos);
    }

private:
    char savedname_[FILENAMELENGTH];
    e2e::RunDirectory dir_;  // a folder of this test's own, removed afterwards
};

// One alignment with its model and the number of quartets it must yield. 1365 is C(15,4) and 3876
// is C(19,4).
struct DataCase {
    const char* alignment;
    fixturemodel model;
    uli quartets;
    bool compareclasses;  // also evaluate all quartets and compare the code classes (one more pass)
};

class AllQuartetsMapping : public LikelihoodMappingRun, public testing::WithParamInterface<DataCase> {};

TEST_P(AllQuartetsMapping, SameSeedSameCountsOtherSeedOnlyMovesTheCorners) {
    const DataCase& c = GetParam();
    load(c.alignment, c.model);
    const MappingResult first = run(101);
    EXPECT_EQ(Numquartets, c.quartets);
    expectconsistent(first, c.quartets);

    // Repeating the seed must reproduce the counts and also the diagram text, character by
    // character.
    const MappingResult again = run(101);
    EXPECT_EQ(again.count, first.count);
    EXPECT_EQ(again.diagram, first.diagram);

    // Another seed assigns the topologies to other corners; the distance of each point to the
    // corners, the edges and the centre stays.
    const MappingResult other = run(202);
    expectconsistent(other, c.quartets);
    // The seed decides only which corner each topology gets, yet over this many quartets the
    // single counts are expected to differ.
    EXPECT_NE(other.count, first.count);
    EXPECT_EQ(other.get("reg7"), first.get("reg7"));
    EXPECT_EQ(other.get("reg1") + other.get("reg2") + other.get("reg3"),
              first.get("reg1") + first.get("reg2") + first.get("reg3"));
    EXPECT_EQ(other.get("reg4") + other.get("reg5") + other.get("reg6"),
              first.get("reg4") + first.get("reg5") + first.get("reg6"));

    if (!c.compareclasses) return;
    // The regions are the classes of the quartet codes: corner = fully, edge = partly resolved.
    approxqp_optn = 1;
    // Near ties must be coded as partly resolved or unresolved here. With the best topology alone
    // they would count as fully resolved and no longer match the edges and the centre.
    usebestq_optn = 0;
    // The code table must be allocated for the current number of sequences before
    // computeallquartets fills it.
    quartetinfo = callocquartets(Maxspc);
    computeallquartets();
    EXPECT_EQ(first.get("reg1") + first.get("reg2") + first.get("reg3"), fullresqs);
    EXPECT_EQ(first.get("reg4") + first.get("reg5") + first.get("reg6"), partresqs);
    EXPECT_EQ(first.get("reg7"), unresqs);
}

INSTANTIATE_TEST_SUITE_P(Fixtures, AllQuartetsMapping,
                         testing::Values(DataCase{"woodmouse", fixturemodel::hky_gamma4, 1365, true},
                                         DataCase{"chloroplast", fixturemodel::jtt, 3876, false}),
                         [](const testing::TestParamInfo<DataCase>& info) {
                             // Names each case after its alignment, so a failing or filtered test
                             // can be recognised without its index.
                             return std::string(info.param.alignment);
                         });

TEST_F(LikelihoodMappingRun, MoreRandomQuartetsThanExistAreDrawnAsRequested) {
    load("primates", fixturemodel::hky_gamma4);  // 5 quartets
    // A number other than 0 asks for that many random quartets. With 40 draws from 5 quartets
    // repeats are unavoidable, and each repeat is counted and drawn again.
    lmqts = 40;
    const MappingResult r = run(7);
    EXPECT_EQ(Numquartets, 40u);
    expectconsistent(r, 40);
}

TEST_F(LikelihoodMappingRun, FourClustersOfOneSequenceMapExactlyOneQuartet) {
    load("woodmouse", fixturemodel::hky_gamma4);
    // One member per cluster leaves 1 * 1 * 1 * 1 = 1 quartet, and the unsorted members show
    // whether the cluster order is kept.
    setclusters(4, {3}, {11}, {0}, {7});
    const MappingResult r = run(5);
    EXPECT_EQ(Numquartets, 1u);
    expectconsistent(r, 1);
    // its topology 1 groups the clusters as (A,B | C,D): the point of the quartet (3, 11, 0, 7)
    double l[3];
    compute_quartlklhds(3, 11, 0, 7, l[0], l[1], l[2], 1);
    FILE* fp = std::tmpfile();
    // This call raises the global counters once more, which does no harm because r already holds a
    // copy of the counts.
    makelmpoint(fp, l[0], l[1], l[2]);
    std::rewind(fp);
    char line[128] = {};
    ASSERT_NE(std::fgets(line, sizeof line, fp), nullptr);
    std::fclose(fp);
    // fgets keeps the newline, so the dot has to match a line of the diagram up to its end.
    EXPECT_NE(r.diagram.find(line), std::string::npos) << line;
    EXPECT_NE(r.diagram.find("\n% label corners\n"), std::string::npos);
}

// Counts of the quartets of clusters whose first topology (the grouping of the clusters) is
// strictly best, and whose first topology is at least as good as the others.
struct TopologyOneCount {
    // Values {-5, -5, -9} raise only weak, {-4, -5, -9} raise both, so strict is at most weak.
    uli strict = 0, weak = 0;
};
// Expects each quartet in cluster order, because the first two taxa against the last two make up
// topology 1.
TopologyOneCount topologyonebest(const std::vector<std::vector<int>>& quartets) {
    TopologyOneCount n;
    for (const auto& q : quartets) {
        double l[3];
        compute_quartlklhds(q[0], q[1], q[2], q[3], l[0], l[1], l[2], 1);
        n.strict += l[0] > l[1] && l[0] > l[2];
        n.weak += l[0] >= l[1] && l[0] >= l[2];
    }
    return n;
}

TEST_F(LikelihoodMappingRun, ClustersFixTheGroupingOfTopologyOneAndShareTheOtherCorners) {
    load("woodmouse", fixturemodel::hky_gamma4);
    struct Case {
        int n;
        std::vector<int> a, b, c, d;
        uli quartets;
    };
    const Case cases[] = {
        {2, {0, 1, 2, 3, 4}, {5, 6, 7, 8, 9}, {}, {}, 100},   // C(5,2) C(5,2)
        {3, {0, 1}, {2, 3, 4}, {5, 6, 7, 8}, {}, 36},         // 2 * 3 * C(4,2)
        {4, {0, 1}, {2, 3}, {4, 5}, {6, 7, 14}, 24},          // 2 * 2 * 2 * 3
    };
    for (const Case& c : cases) {
        // The lists are set again for each case, and both runs then use them with different seeds.
        setclusters(c.n, c.a, c.b, c.c, c.d);
        const MappingResult first = run(31);
        EXPECT_EQ(Numquartets, c.quartets) << c.n;
        expectconsistent(first, c.quartets);
        const MappingResult other = run(32);

        // The admissible quartets in the grouping order of topology 1.
        std::vector<std::vector<int>> quartets;
        // Inner loops start behind the outer index, so a pair from one cluster is listed once.
        // Five members give 10 pairs, and two such clusters give 10 * 10 = 100 quartets.
        if (c.n == 2) {
            for (std::size_t i = 0; i < c.a.size(); i++)
                for (std::size_t j = i + 1; j < c.a.size(); j++)
                    for (std::size_t k = 0; k < c.b.size(); k++)
                        for (std::size_t l = k + 1; l < c.b.size(); l++)
                            quartets.push_back({c.a[i], c.a[j], c.b[k], c.b[l]});
        } else if (c.n == 3) {
            for (int x : c.a)
                for (int y : c.b)
                    for (std::size_t k = 0; k < c.c.size(); k++)
                        for (std::size_t l = k + 1; l < c.c.size(); l++) quartets.push_back({x, y, c.c[k], c.c[l]});
        } else {
            for (int x : c.a)
                for (int y : c.b)
                    for (int z : c.c)
                        for (int w : c.d) quartets.push_back({x, y, z, w});
        }
        ASSERT_EQ(quartets.size(), c.quartets);
        const TopologyOneCount best = topologyonebest(quartets);
        // A tie for the best value may be counted in the area of another topology, as {0, 0, -50}
        // is counted in ar2. So ar1 is only known to lie between the strict and the weak count.
        for (const MappingResult* r : {&first, &other}) {
            EXPECT_GE(r->get("ar1"), best.strict) << c.n;
            EXPECT_LE(r->get("ar1"), best.weak) << c.n;
        }

        if (c.n == 4) {
            EXPECT_EQ(other.count, first.count);  // nothing is random
        } else {
            // only topologies 2 and 3 may change places: corners 2 and 3, edges 1-2 and 1-3
            EXPECT_EQ(other.get("reg1"), first.get("reg1")) << c.n;
            // This is the edge between corners 2 and 3. Exchanging the two mirrors a point along
            // the edge but keeps it in the region.
            EXPECT_EQ(other.get("reg5"), first.get("reg5")) << c.n;
            EXPECT_EQ(other.get("reg7"), first.get("reg7")) << c.n;
            EXPECT_EQ(other.get("reg2") + other.get("reg3"), first.get("reg2") + first.get("reg3")) << c.n;
            EXPECT_EQ(other.get("reg4") + other.get("reg6"), first.get("reg4") + first.get("reg6")) << c.n;
        }
    }
}

TEST_F(LikelihoodMappingRun, DiagramThatCannotBeCreatedAsksForAnotherName) {
    load("primates", fixturemodel::hky_gamma4);
    // The answer is built from the usable name in the test folder, so this must come before
    // setname replaces that name.
    const std::string typed = std::string(outlmname) + ".typed";
    // The folder does not exist, so the diagram cannot be created and the run has to prompt.
    setname("/nonexistent-folder-of-zandel/outlm.eps");
    FILE* answers = std::tmpfile();
    std::fprintf(answers, "%s\n", typed.c_str());
    std::rewind(answers);
    // The prompt reads from this file in place of a user at the keyboard.
    promptinput = answers;
    const MappingResult r = run(3);
    std::fclose(answers);
    EXPECT_NE(r.console.find("Please enter a file name for the Postscript output: "), std::string::npos);
    // The typed name replaces the global one, which is also how run found the diagram.
    EXPECT_EQ(std::string(outlmname), typed);
    expectconsistent(r, 5);
    // The closing mark shows that the diagram was written to its end after the second attempt.
    EXPECT_TRUE(r.diagram.ends_with("%%EOF\n"));
}

}  // namespace
}  // namespace zandel
