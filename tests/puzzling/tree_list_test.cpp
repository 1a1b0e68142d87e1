// The list of distinct puzzling-step trees and its two output forms.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "puzzling/puzzling_helpers.h"
#include "puzzling/tree_list.h"

namespace zandel {
namespace {

using namespace psteptest;

// Checks that equal tree strings are merged into one counted item, that the items can be ordered
// by frequency, and that they print either as a plain list or as a Trees block. ListTest holds the
// list and its two totals, and add hands all three to addtree2list so that they change together.
// written runs a printing callback on a temporary file and returns the text for an exact
// comparison.
template <class F>
std::string written(F&& write) {
    FILE* f = std::tmpfile();
    write(f);
    std::fflush(f);
    std::rewind(f);
    std::string text;
    // c stays an int until after the comparison, so a byte of value 255 is not taken for EOF.
    for (int c = std::fgetc(f); c != EOF; c = std::fgetc(f)) text.push_back(static_cast<char>(c));
    std::fclose(f);
    return text;
}

struct ListTest : ::testing::Test {
    treelist list;
    int numitems = 0, numsum = 0;
    // A new string raises numitems by one, while m is added to the item's count and to numsum in
    // either case.
    const treelistitemtype* add(std::string s, int m = 1) { return addtree2list(s, m, list, numitems, numsum); }
};

TEST_F(ListTest, SameStringTwiceIsOneItemWithCountTwo) {
    const treelistitemtype* first = add("(1,(2,(3,4)));");
    const treelistitemtype* second = add("(1,(2,(3,4)));");
    EXPECT_EQ(first, second);
    EXPECT_EQ(second->count, 2);
    EXPECT_EQ(second->id, 0);
    EXPECT_EQ(numitems, 1);
    EXPECT_EQ(numsum, 2);
    const treelistitemtype* other = add("(1,((2,4),3));", 3);
    EXPECT_EQ(other->id, 1);
    EXPECT_EQ(numitems, 2);
    EXPECT_EQ(numsum, 5);
}

TEST_F(ListTest, FrequencyOrderKeepsStringOrderAmongEqualCounts) {
    add("(1,((2,4),3));", 2);
    add("(1,(2,(3,4)));", 5);  // "(1,((" sorts before "(1,(2"
    add("(1,((2,3),4));", 5);
    // The counts are 5, 5 and 2. The tie is decided at the fifth character, where '(' sorts before
    // '2'.
    const auto order = sortbynum(list);
    ASSERT_EQ(order.size(), 3u);
    EXPECT_EQ(order[0]->tree, "(1,((2,3),4));");
    EXPECT_EQ(order[1]->tree, "(1,(2,(3,4)));");
    EXPECT_EQ(order[2]->tree, "(1,((2,4),3));");
    freetreelist(list, numitems, numsum);
    EXPECT_TRUE(list.empty());
    EXPECT_EQ(numitems + numsum, 0);
}

TEST_F(ListTest, UniqueTreeListAndNexusTreesBlock) {
    settaxa({"alpha", "b", "gamma dog", "d"});
    add("(1,(2,(3,4)));", 3);
    add("(1,((2,3),4));", 1);
    // The shares are 3/4 and 1/4 of the total of 4, and the name "gamma dog" is cut at its blank.
    EXPECT_EQ(written([&](FILE* f) { fprintfsortedpstrees(f, list, numitems, numsum, 3, 0.0f); }),
              "[ 1. 3 75.00 0 2 4 ](alpha,(b,(gamma,d)));\n"
              "[ 2. 1 25.00 1 2 4 ](alpha,((b,gamma),d));\n");
    EXPECT_EQ(written([&](FILE* f) { fprintfsortedpstrees(f, list, numitems, numsum, 4, 0.0f); }),
              "BEGIN Trees;\n  TRANSLATE\n    [1] 1  alpha,\n    [2] 2  b,\n    [3] 3  gamma,\n    [4] 4  d\n  ;\n"
              "  TREE t_1 = [&W 0.75000] (1,(2,(3,4)));\n"
              "  TREE t_2 = [&W 0.25000] (1,((2,3),4));\n"
              "END; [Trees]\n");
    // A cutoff leaves out the rarer tree.
    EXPECT_EQ(written([&](FILE* f) { fprintfsortedpstrees(f, list, numitems, numsum, 3, 50.0f); }),
              "[ 1. 3 75.00 0 2 4 ](alpha,(b,(gamma,d)));\n");
}

TEST_F(ListTest, EmptyListWarnsAndWritesOnlyTheFixedParts) {
    settaxa({"a", "b", "c", "d"});
    testing::internal::CaptureStderr();
    const std::string text = written([&](FILE* f) { fprintfsortedpstrees(f, list, 0, 0, 3, 0.0f); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "Grrrrrrrrr>>>>\nGrrrrrrrrr>>>>\n");
    EXPECT_EQ(text, "");
}

TEST(TreeNames, NumbersOfSeveralDigitsAreOneTaxon) {
    // Twelve names t0 to t11 make the valid numbers 1 to 12, so number 10 prints as t9.
    settaxa(numberednames(12));
    EXPECT_EQ(written([](FILE* f) { fprintffullpstree(f, "(1,((10,12),(2,11)));"); }),
              "(t0,((t9,t11),(t1,t10)));");
    testing::internal::CaptureStderr();
    // 0 and 13 lie just outside the range at either end. Each is reported and left blank, while
    // brackets and commas are still copied.
    const std::string bad = written([](FILE* f) { fprintffullpstree(f, "(0,13);"); });
    EXPECT_EQ(testing::internal::GetCapturedStderr(),
              "ERROR: taxon 0 in conversion!!!\nERROR: taxon 13 in conversion!!!\n");
    EXPECT_EQ(bad, "(,);");
}

}  // namespace
}  // namespace zandel
