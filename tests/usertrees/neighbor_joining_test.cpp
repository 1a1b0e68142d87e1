// Neighbor-joining trees of the reference distance matrices against the trees an independent
// implementation builds from the same files (tests/fixtures/reference/*.nj.tre, see the README
// there), and the tie rule of the joins.
#include "likelihood/neighbor_joining.h"

#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "likelihood/distances.h"
#include "likelihood/tree.h"
#include "usertrees/estimation_cycles.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

using namespace treetest;

class NeighborJoining : public ::testing::Test {
protected:
    void TearDown() override {
        releasetreestate();
        Distanmat = dmatrix();
    }
    // Distanmat and the names from a PHYLIP distance matrix in substitutions per site.
    static std::vector<std::string> loaddistances(const std::string& path) {
        std::ifstream in(path);
        int n = 0;
        in >> n;
        std::vector<std::string> names(n);
        std::vector<std::vector<double>> d(n, std::vector<double>(n));
        for (int i = 0; i < n; i++) {
            in >> names[i];
            for (int j = 0; j < n; j++) in >> d[i][j];
        }
        EXPECT_TRUE(in.good()) << path;
        setnames(names);
        setdistances(d, 100.0);
        return names;
    }
    static void setdistances(const std::vector<std::vector<double>>& d, double scale) {
        const int n = static_cast<int>(d.size());
        Distanmat = new_dmatrix(n, n);
        for (int i = 0; i < n; i++)
            for (int j = 0; j < n; j++) Distanmat[i][j] = scale * d[i][j];
    }
    static std::string njnewick() {
        FILE* f = std::tmpfile();
        njtree(f, 0);
        const std::string text = filetext(f);
        std::fclose(f);
        return text;
    }
    // The taxa of the two cluster nodes joined at internal branch k: the ring of its lower node.
    static std::vector<int> joined(int k) {
        std::vector<int> out;
        const Node* lower = Ctree->ibrnchp[k];
        for (const Node* p = lower->isop; p != lower; p = p->isop) out.push_back(p->kinp->number);
        return out;
    }
};

// Every split and every branch length of the independent NJ tree (lengths as printed there, five
// decimals).
TEST_F(NeighborJoining, SameSplitsAndLengthsAsAnIndependentImplementation) {
    for (const char* name : {"woodmouse_hky_g4", "lungfish_tn", "chloroplast_jtt"}) {
        SCOPED_TRACE(name);
        const auto names = loaddistances(fixture(std::string("reference/") + name + ".dist"));
        const auto expected = treesplits(parsenewick(readfile(fixture(std::string("reference/") + name + ".nj.tre"))), names);
        const auto got = treesplits(parsenewick(njnewick()), names);
        ASSERT_EQ(got.size(), expected.size());
        for (const auto& [split, edge] : expected) {
            ASSERT_TRUE(got.count(split)) << split;
            EXPECT_NEAR(got.at(split).length, edge.length, 1.1e-5) << split;
        }
        releasetreestate();
    }
}

// Exactly additive distances on ab|cd: (a, b) and (c, d) score the same and the earlier pair is
// joined; the lengths are those of the tree.
TEST_F(NeighborJoining, AdditiveQuartetJoinsTheFirstPair) {
    setnames({"a", "b", "c", "d"});
    const double ea = 10, eb = 20, ec = 30, ed = 40, in = 5;
    setdistances({{0, ea + eb, ea + in + ec, ea + in + ed},
                  {ea + eb, 0, eb + in + ec, eb + in + ed},
                  {ea + in + ec, eb + in + ec, 0, ec + ed},
                  {ea + in + ed, eb + in + ed, ec + ed, 0}},
                 1.0);
    njctree();
    EXPECT_EQ(joined(0), (std::vector<int>{0, 1}));
    EXPECT_NEAR(Ctree->ebrnchp[0]->length, ea, 1e-12);
    EXPECT_NEAR(Ctree->ebrnchp[1]->length, eb, 1e-12);
    EXPECT_NEAR(Ctree->ebrnchp[2]->length, ec, 1e-12);
    EXPECT_NEAR(Ctree->ebrnchp[3]->length, ed, 1e-12);
    EXPECT_NEAR(Ctree->ibrnchp[0]->length, in, 1e-12);
}

// All distances equal: every pair ties, so (0, 1) is joined first, then the new cluster in slot
// 0 with sequence 2, and so on.
TEST_F(NeighborJoining, EqualDistancesJoinInScanOrder) {
    setnames({"a", "b", "c", "d", "e", "f"});
    std::vector<std::vector<double>> d(6, std::vector<double>(6, 7.0));
    for (int i = 0; i < 6; i++) d[i][i] = 0.0;
    setdistances(d, 1.0);
    njctree();
    EXPECT_EQ(joined(0), (std::vector<int>{0, 1}));
    EXPECT_EQ(joined(1), (std::vector<int>{0, 2}));  // internal branch 0 now stands in slot 0
    EXPECT_EQ(Ctree->ibrnchp[1]->isop->kinp, Ctree->ibrnchp[0]);
    EXPECT_EQ(joined(2), (std::vector<int>{1, 3}));
    EXPECT_EQ(Ctree->rootp, Ctree->ebrnchp[5]->kinp);
}

// Distances that violate the tree metric give negative lengths, kept as they are.
TEST_F(NeighborJoining, NegativeLengthsAreKept) {
    setnames({"a", "b", "c", "d"});
    setdistances({{0, 1, 10, 10}, {1, 0, 10, 10}, {10, 10, 0, 30}, {10, 10, 30, 0}}, 1.0);
    njctree();
    double smallest = 0.0;
    for (int b = 0; b < Numspc; b++) smallest = std::min(smallest, Ctree->ebrnchp[b]->length);
    smallest = std::min(smallest, Ctree->ibrnchp[0]->length);
    EXPECT_LT(smallest, 0.0);
}

}  // namespace
}  // namespace zandel
