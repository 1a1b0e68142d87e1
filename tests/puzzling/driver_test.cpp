// The puzzling steps of a run: the distinct-tree list, the chronological list and the splits.
#include <gtest/gtest.h>

#include <string>

#include "puzzling/consensus.h"
#include "puzzling/driver.h"
#include "puzzling/puzzling_helpers.h"
#include "puzzling/tree_list.h"
#include "usertrees/options.h"
#include "util/parallel.h"

namespace zandel {
namespace {

using namespace psteptest;

struct PuzzlingSteps : ::testing::Test {
    int savedoutgroup = outgroup;
    void SetUp() override {
        freetreelist(psteptreelist, psteptreenum, psteptreesum);
        outgroup = 0;
    }
    void TearDown() override {
        freetreelist(psteptreelist, psteptreenum, psteptreesum);
        outgroup = savedoutgroup;
    }
    void start(int n, std::uint64_t treeseed) {
        settaxa(numberednames(n));
        filltablefromtree(randomtreesplits(n, treeseed), n);
        psteptreestrlen = n * 5;
        initconsensus();
    }
};

// The fixed insertion order on a table of compatible, fully resolved quartets.
TEST_F(PuzzlingSteps, FixedOrderOnACompatibleTableGivesOneTreeNumtrialTimes) {
    start(17, 3);
    seedstream(1);
    allpstep(250, 17, 1, nullptr);
    EXPECT_EQ(psteptreenum, 1);
    EXPECT_EQ(psteptreesum, 250);
    ASSERT_EQ(psteptreelist.size(), 1u);
    EXPECT_EQ(psteptreelist.begin()->second.count, 250);
    // Every internal split in every tree.
    EXPECT_EQ(numbiparts, 14u);
    for (uli k = 0; k < numbiparts; k++) EXPECT_EQ(splitfreqs[2 * k], 250u);
}

TEST_F(PuzzlingSteps, ChronologicalListLines) {
    start(8, 9);
    quartetinfo[0] = 0x77;  // two quartets unresolved, so the trees vary
    quartetinfo[5] = 0x37;
    seedstream(2);
    FILE* f = std::tmpfile();
    allpstep(40, 8, 0, f);
    const std::string text = treetest::filetext(f);
    std::fclose(f);
    EXPECT_EQ(text.substr(0, text.find('\n') + 1), "1.\t1\t1\t0\t1\t1\n");
    // The last line counts all 40 trees and the distinct ones.
    const std::string last = text.substr(text.rfind('\n', text.size() - 2) + 1);
    EXPECT_EQ(last.substr(0, 6), "40.\t1\t");
    std::string tail = "\t";
    tail += std::to_string(psteptreenum);
    tail += "\t40\n";
    EXPECT_NE(last.find(tail), std::string::npos) << last;
    EXPECT_GT(psteptreenum, 1);
}

TEST_F(PuzzlingSteps, SameSeedGivesTheSameTreesAndSplits) {
    auto run = [this](int seed) {
        freetreelist(psteptreelist, psteptreenum, psteptreesum);
        start(12, 4);
        for (uli q = 0; q < 495; q += 7) quartetinfo[q / 2] |= (q & 1) ? 0x70 : 0x07;  // some unresolved
        seedstream(seed);
        allpstep(60, 12, 0, nullptr);
        std::string summary;
        for (const auto& [tree, item] : psteptreelist) summary += tree + ":" + std::to_string(item.count) + " ";
        for (uli k = 0; k < numbiparts; k++) summary += std::to_string(splitfreqs[2 * k]) + ",";
        return summary;
    };
    const std::string first = run(31);
    EXPECT_EQ(run(31), first);
    EXPECT_NE(run(32), first);
}

// The steps draw from streams of their own: any number of threads, and a step computed alone,
// give the trees of the run on one thread.
TEST_F(PuzzlingSteps, StepsGiveTheSameTreesOnAnyNumberOfThreadsAndAlone) {
    const int saved = Numthreads;
    auto run = [this](int threads) {
        Numthreads = threads;
        freetreelist(psteptreelist, psteptreenum, psteptreesum);
        start(11, 8);
        for (uli q = 0; q < 330; q += 5) quartetinfo[q / 2] |= (q & 1) ? 0x70 : 0x07;  // some unresolved
        seedstream(44);
        FILE* f = std::tmpfile();
        allpstep(150, 11, 0, f);
        std::string text = treetest::filetext(f);
        std::fclose(f);
        for (uli k = 0; k < numbiparts; k++) text += std::to_string(splitfreqs[2 * k]) + ",";
        return text;
    };
    const std::string one = run(1);
    EXPECT_EQ(run(4), one);
    EXPECT_EQ(run(3), one);
    Numthreads = saved;

    // Step 97 computed alone, or after the 96 before it, is the same step.
    seedstream(44);
    pstepresult alone, inorder;
    computepstep(97, 11, 0, alone);
    for (uli s = 1; s <= 97; s++) computepstep(s, 11, 0, inorder);
    EXPECT_EQ(alone.tree, inorder.tree);
    for (int k = 0; k < 11; k++) EXPECT_EQ(alone.permut[k], inorder.permut[k]) << k;
}

}  // namespace
}  // namespace zandel
