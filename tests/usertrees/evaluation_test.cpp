#include <gtest/gtest.h>

#include <set>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "likelihood/tree.h"
#include "run/settings.h"
#include "usertrees/evaluation.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

using namespace treetest;

class Bipartitions : public ::testing::Test {
protected:
    void TearDown() override {
        free_tree(Ctree, Numspc);
        mlmode = 0;
        Numspc = Numbrnch = Numibrnch = 0;
        Maxspc = 0;
        outgroup = 0;
        Identif = cmatrix();
        Namestr = cmatrix();
    }

    // Reads the tree and returns its bipartition rows as strings.
    std::vector<std::string> rows(const std::string& tree) {
        FILE* f = textfile(tree);
        readusertree(f, 0);
        std::fclose(f);
        cmatrix bip = new_cmatrix(std::max(Maxspc - 3, 1), Maxspc);
        int numsp = -1;
        tree2bipart(bip, numsp);
        std::vector<std::string> out;
        for (int r = 0; r < numsp; r++) out.emplace_back(bip[r], Maxspc);
        return out;
    }
};

TEST_F(Bipartitions, StarTreeGivesNoRows) {
    setnames({"a", "b", "c", "d", "e", "f"});
    EXPECT_TRUE(rows("(a,b,c,d,e,f);").empty());
    setnames({"a", "b", "c"});
    EXPECT_TRUE(rows("((a,b),c);").empty());
}

// One row per internal branch, marking with '.' the side away from the outgroup: compared with
// the splits of an independent parse of the fixture trees, for several outgroups.
TEST_F(Bipartitions, ResolvedTreesGiveOneRowPerInternalBranch) {
    struct Case { const char* tree; const char* alignment; } cases[] = {
        {"woodmouse.tre", "woodmouse.phy"},
        {"laurasiatherian.tre", "laurasiatherian.phy"},
        {"sim12_true.tre", "sim12.phy"},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> names = alignmentnames(fixture(std::string("alignments/") + c.alignment));
        const std::string text = readfile(fixture(std::string("trees/") + c.tree));
        const int n = static_cast<int>(names.size());
        for (int og : {0, n / 2, n - 1}) {
            setnames(names);
            outgroup = og;
            const std::vector<std::string> got = rows(text);
            ASSERT_EQ(static_cast<int>(got.size()), n - 3) << c.tree;

            // The expected rows: every split with at least two sequences on each side, written
            // from the side without the outgroup.
            std::set<std::string> expected;
            for (const auto& [split, edge] : treesplits(parsenewick(text), names)) {
                int ones = 0;
                for (char s : split) ones += s == '1';
                if (ones < 2 || ones > n - 2) continue;
                std::string row;
                const bool flip = split[og] == '1';
                for (char s : split) row.push_back((s == '1') != flip ? '.' : '*');
                expected.insert(row);
            }
            EXPECT_EQ(std::set<std::string>(got.begin(), got.end()), expected) << c.tree << " outgroup " << og;
        }
    }
}

TEST_F(Bipartitions, MultifurcatingTreeGivesItsInternalBranches) {
    setnames({"a", "b", "c", "d", "e", "f", "g"});
    outgroup = 3;  // d
    const std::vector<std::string> got = rows("(a,b,(c,d,(e,f,g)));");
    // Branches {c,d,e,f,g}|{a,b} and {e,f,g}|rest; the side away from d.
    EXPECT_EQ(std::set<std::string>(got.begin(), got.end()),
              (std::set<std::string>{"..*****", "****..."}));
    EXPECT_EQ(got.size(), 2u);
}

}  // namespace
}  // namespace zandel
