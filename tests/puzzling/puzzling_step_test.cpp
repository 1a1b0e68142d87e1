// The puzzling step: trees built from quartet tables, the choice among equal edges, the splits
// and canonical strings of the trees.
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <numeric>
#include <string>
#include <vector>

#include "puzzling/consensus.h"
#include "puzzling/puzzling_step.h"
#include "puzzling/tree_list.h"
#include "puzzling/puzzling_helpers.h"
#include "quartets/evaluation.h"
#include "quartets/numbering.h"
#include "util/random.h"
#include "util/errors.h"

namespace zandel {
namespace {

using namespace psteptest;

std::string canonicalstring(const pstree& tree) {
    ctree ct = initctree();
    copytree(ct, tree);
    sortctree(ct);
    return sprintfctree(ct, 0);
}

std::set<Side> treesides(const pstree& tree, int outgroup) {
    cmatrix bip = new_cmatrix(Maxspc - 3, Maxspc);
    computebiparts(tree, bip, outgroup, Maxspc);
    return rowsides(bip, Maxspc - 3);
}

TEST(PuzzlingStep, FourTaxaTakeTheTopologyOfTheirQuartet) {
    struct Case {
        unsigned char code;
        const char* string;
    };
    const Case cases[] = {{1, "(1,(2,(3,4)));"}, {2, "(1,((2,4),3));"}, {4, "(1,((2,3),4));"}};
    settaxa(numberednames(4));
    seedstream(1);
    // Every insertion order, so the inserted taxon and the root leaf vary.
    std::vector<int> order = {0, 1, 2, 3};
    for (const Case& c : cases) {
        quartetinfo = callocquartets(4);
        writequartet(0, 1, 2, 3, c.code);
        std::sort(order.begin(), order.end());
        do {
            pstree tree;
            onepstep_recur(tree, 4, order.data());
            EXPECT_EQ(canonicalstring(tree), c.string) << int(c.code) << " order " << order[0] << order[1]
                                                       << order[2] << order[3];
        } while (std::next_permutation(order.begin(), order.end()));
    }
}

// The neighbour counts of one insertion, counted quartet by quartet in the order of the draws:
// for tree positions i < j < l the quartet with t, resolved by resolvequartetcode, gives one count
// to the pair of tree taxa on the side without t.
std::vector<uli> directneighbourcounts(const std::vector<int>& permut, int m, int t) {
    const int n = static_cast<int>(permut.size());
    std::vector<uli> counts(static_cast<std::size_t>(n) * n, 0);
    for (int i = 0; i < m - 2; i++)
        for (int j = i + 1; j < m - 1; j++)
            for (int l = j + 1; l < m; l++) {
                int s[4] = {permut[i], permut[j], permut[l], t};
                std::sort(s, s + 4);
                const int topology = resolvequartetcode(readquartet(s[0], s[1], s[2], s[3]), s);
                if (topology < 0) continue;
                // The partner of s[0] in the topology: s[1], s[2] or s[3].
                const int partner = s[topology + 1];
                int side[2], k = 0;
                const bool tonfirst = t == s[0] || t == partner;
                for (int x : s)
                    if ((x == s[0] || x == partner) != tonfirst) side[k++] = x;
                counts[side[0] * n + side[1]]++;
                counts[side[1] * n + side[0]]++;
            }
    return counts;
}

// Random tables with resolved, partly resolved and unresolved codes, every insertion of a random
// order: the counts, summed over both orders of a pair, and the random draws are those of the
// direct count, whichever side of the tree taxa the inserted taxon falls on.
TEST(PuzzlingStep, NeighbourCountsAreThoseOfEveryQuartetInDrawOrder) {
    struct Case {
        int taxa;
        int partlyresolved;  // percent of codes with two or three topologies
    };
    // Past 32 and 64 taxa the codes of a tree pair span several blocks of the table, read from odd
    // and even nibbles.
    const Case cases[] = {{9, 0}, {13, 10}, {17, 40}, {23, 100}, {45, 5}, {71, 10}};
    for (const Case& c : cases) {
        settaxa(numberednames(c.taxa));
        quartetinfo = callocquartets(c.taxa);
        seedstream(5 + c.taxa);
        const unsigned char resolved[3] = {1, 2, 4}, unresolved[4] = {3, 5, 6, 7};
        for (int d = 3; d < c.taxa; d++)
            for (int cc = 2; cc < d; cc++)
                for (int b = 1; b < cc; b++)
                    for (int a = 0; a < b; a++) {
                        const bool partly = randominteger(100) < c.partlyresolved;
                        writequartet(a, b, cc, d, partly ? unresolved[randominteger(4)] : resolved[randominteger(3)]);
                    }
        std::vector<int> permut(c.taxa);
        chooser(c.taxa, c.taxa, permut.data());
        pstepwork work = newpstepwork(c.taxa);
        for (int m = 3; m < c.taxa; m++) {
            const int t = permut[m];
            std::fill(work.neighbormatr.data(), work.neighbormatr.data() + work.neighbormatr.size(), 0);
            seedstream(100 + m);
            countquartetneighbours(permut.data(), m, t, work);
            const int drawafter = randominteger(1 << 30);
            seedstream(100 + m);
            const std::vector<uli> expected = directneighbourcounts(permut, m, t);
            ASSERT_EQ(randominteger(1 << 30), drawafter) << c.taxa << " taxa, insertion " << m;
            for (int x = 0; x < c.taxa; x++)
                for (int y = x + 1; y < c.taxa; y++)
                    EXPECT_EQ(work.neighbormatr[x][y] + work.neighbormatr[y][x], expected[x * c.taxa + y])
                        << c.taxa << " taxa, insertion " << m << ", pair " << x << " " << y;
        }
        freequartets();
    }
}

TEST(PuzzlingStep, UnresolvedQuartetPlacesTheTaxonOnEachEdgeEquallyOften) {
    settaxa(numberednames(4));
    quartetinfo = callocquartets(4);
    writequartet(0, 1, 2, 3, 7);
    seedstream(11);
    std::map<std::string, int> counts;
    const int steps = 3000;
    const int order[4] = {0, 1, 2, 3};
    for (int s = 0; s < steps; s++) {
        pstree tree;
        onepstep_recur(tree, 4, order);
        counts[canonicalstring(tree)]++;
    }
    ASSERT_EQ(counts.size(), 3u);
    // Each 1000 expected; the standard deviation is about 26.
    for (const auto& [string, count] : counts) EXPECT_NEAR(count, 1000, 120) << string;
}

TEST(PuzzlingStep, PartlyResolvedQuartetChoosesOnlyItsTwoTopologies) {
    settaxa(numberednames(4));
    quartetinfo = callocquartets(4);
    writequartet(0, 1, 2, 3, 5);  // ab|cd or ad|bc
    seedstream(12);
    std::map<std::string, int> counts;
    const int order[4] = {2, 0, 3, 1};
    for (int s = 0; s < 2000; s++) {
        pstree tree;
        onepstep_recur(tree, 4, order);
        counts[canonicalstring(tree)]++;
    }
    ASSERT_EQ(counts.size(), 2u);
    EXPECT_NEAR(counts["(1,(2,(3,4)));"], 1000, 120);
    EXPECT_NEAR(counts["(1,((2,3),4));"], 1000, 120);
}

TEST(PuzzlingStep, TiedEdgesAreChosenEquallyOften) {
    // Taxa 0 ... 3 form 01|23 (leaf edges 0, 1, 2 of the start tree and 4 of taxon 3); taxon 4
    // goes with 0 in 0124, with 1 in 0134, with 2 in 0234 and with 3 in 1234. Each of the four
    // leaf edges then contradicts 2 quartets and the inner edge 4: a tie of four edges, the first
    // and the last edge of the tree among them.
    settaxa(numberednames(5));
    quartetinfo = callocquartets(5);
    writequartet(0, 1, 2, 3, 1);  // 01|23
    writequartet(0, 1, 2, 4, 4);  // 04|12
    writequartet(0, 1, 3, 4, 2);  // 03|14
    writequartet(0, 2, 3, 4, 2);  // 03|24
    writequartet(1, 2, 3, 4, 1);  // 12|34
    seedstream(17);
    std::map<int, int> partner;  // the taxon that 4 joins
    const int order[5] = {0, 1, 2, 3, 4};
    const int steps = 4000;
    for (int s = 0; s < steps; s++) {
        pstree tree;
        onepstep_recur(tree, 5, order);
        const std::set<Side> sides = treesides(tree, 0);
        for (int t = 0; t < 4; t++)
            if (sides.count(awayfrom({t, 4}, 0, 5))) partner[t]++;
    }
    // 1000 expected each, with a standard deviation of 27.
    for (int t = 0; t < 4; t++) EXPECT_NEAR(partner[t], steps / 4, 150) << "taxon 4 beside " << t;
}

// A table of compatible, fully resolved quartets is the tree it comes from, whatever the order.
TEST(PuzzlingStep, CompatibleTableGivesItsTreeForEveryOrder) {
    for (int n : {5, 9, 23, 40}) {
        settaxa(numberednames(n));
        const std::vector<Side> truth = randomtreesplits(n, 100 + n);
        filltablefromtree(truth, n);
        seedstream(n);
        std::set<Side> expected;
        const int outgroup = n / 2;
        for (const Side& s : truth) expected.insert(awayfrom(s, outgroup, n));
        std::string firststring;
        std::vector<int> order(n);
        for (int s = 0; s < 20; s++) {
            chooser(n, n, order.data());
            pstree tree;
            onepstep_recur(tree, n, order.data());
            EXPECT_EQ(treesides(tree, outgroup), expected) << n << " taxa, step " << s;
            // Equal topologies give equal strings from any insertion order and root leaf.
            const std::string string = canonicalstring(tree);
            if (s == 0) firststring = string;
            EXPECT_EQ(string, firststring) << n << " taxa, step " << s;
        }
    }
}

TEST(PuzzlingStep, InsertingOnTheRootEdgeMovesTheRootLeafsEdge) {
    settaxa(numberednames(4));
    const int order[4] = {0, 1, 2, 3};
    pstree tree;
    int nextedge = 0, nextleaf = 0;
    inittree_recur(tree, 4, Maxbrnch, nextedge, nextleaf, order);
    addnextleaf_recur(0, tree, 4, Maxbrnch, nextedge, nextleaf, order);
    EXPECT_EQ(tree.edgeofleaf[0], 3);
    EXPECT_EQ(tree.edge[3].up, noedge);
    EXPECT_EQ(tree.edge[0].up, 3);
    EXPECT_EQ(tree.edge[3].clsize, 3);
    // Taxon 3 joins the root leaf: 03|12.
    EXPECT_EQ(canonicalstring(tree), "(1,((2,3),4));");
}

TEST(PuzzlingStep, ClustersHoldTheTaxaBelowEveryEdge) {
    settaxa(numberednames(12));
    const std::vector<Side> truth = randomtreesplits(12, 5);
    filltablefromtree(truth, 12);
    seedstream(3);
    std::vector<int> order(12);
    chooser(12, 12, order.data());
    pstree tree;
    onepstep_recur(tree, 12, order.data());
    for (int e = 0; e < Maxbrnch; e++) {
        // The taxa below an edge, walked through the edge links.
        std::set<int> below;
        std::vector<int> stack = {e};
        while (!stack.empty()) {
            const ONEEDGE& x = tree.edge[stack.back()];
            stack.pop_back();
            if (x.downleft == noedge) below.insert(x.taxon);
            else stack.insert(stack.end(), {x.downleft, x.downright});
        }
        if (e == tree.edgeofleaf[tree.rootleaf]) below.erase(tree.rootleaf);
        const std::set<int> cluster(tree.clusters[e], tree.clusters[e] + tree.edge[e].clsize);
        EXPECT_EQ(cluster, below) << "edge " << e;
    }
}

TEST(PuzzlingStep, InsertionOnAnEdgeNotYetInTheTreeHalts) {
    settaxa(numberednames(5));
    const int order[5] = {0, 1, 2, 3, 4};
    pstree tree;
    int nextedge = 0, nextleaf = 0;
    inittree_recur(tree, 5, Maxbrnch, nextedge, nextleaf, order);
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    int status = 0;
    try {
        addnextleaf_recur(3, tree, 5, Maxbrnch, nextedge, nextleaf, order);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    throw_on_exit = false;
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "\n\n\nHALT: PLEASE REPORT ERROR F TO DEVELOPERS\n\n\n");
    EXPECT_EQ(status, 1);
}

}  // namespace
}  // namespace zandel
