#include <gtest/gtest.h>

#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "puzzling/nexus.h"
#include "usertrees/tree_helpers.h"

namespace zandel {
namespace {

// What fill writes into a temporary file.
template <class Fill>
std::string written(Fill fill) {
    FILE* f = std::tmpfile();
    EXPECT_NE(f, nullptr);
    fill(f);
    std::string text = treetest::filetext(f);
    std::fclose(f);
    return text;
}

TEST(NexusTaxaBlock, ListsTheNamesUpToTheirFirstBlank) {
    const char* names[] = {"Homo sapie", "Pan       ", "Gorilla_go"};
    Maxspc = 3;
    Identif = new_cmatrix(3, 10);
    for (int i = 0; i < 3; i++) std::memcpy(Identif[i], names[i], 10);

    const std::string text = written([](FILE* f) { fprintfnexustaxablock(f, 3); });

    EXPECT_EQ(text,
              "BEGIN Taxa;\n"
              "  DIMENSIONS NTAX=3;\n"
              "  TAXLABELS\n"
              "    [1] Homo\n"
              "    [2] Pan\n"
              "    [3] Gorilla_go\n"
              "  ;\n"
              "END; [Taxa]\n");
    Identif = cmatrix();
    Maxspc = 0;
}


// One-word patterns of the side without the outgroup, from taxa counted from 1.
uli sidepattern(std::initializer_list<int> taxa) {
    uli p = 0;
    for (int t : taxa) p |= 1u << (t - 1);
    return p;
}

// Five taxa, 1000 trees, three splits seen in 1000, 900 and 100 of them. The frequency table
// points to the patterns out of their stored order, and the three end marks fall on the second
// and third split.
TEST(NexusSplitsBlock, TrivialSplitsThenTheSplitsByFrequencyWithTheirMarks) {
    const std::vector<uli> patterns = {sidepattern({4, 5}), sidepattern({2, 3, 4}), sidepattern({3, 4})};
    const std::vector<uli> freqs = {1000, 1, 900, 0, 100, 2};
    const std::string text = written([&](FILE* f) {
        fprintfsplitblocknexus(f, 3, 1000, 0.0f, freqs, patterns, 1, /*consfifty*/ 1, /*conscongruent*/ 2,
                               /*consincluded*/ 1, 5);
    });
    EXPECT_EQ(text,
              "BEGIN Splits;\n"
              "   DIMENSIONS ntax=5 nsplits=8;\n"
              "   FORMAT no labels weights no confidences;\n"
              "   MATRIX\n"
              "\t[size=1]\t1.0\t1,\n"
              "\t[size=1]\t1.0\t2,\n"
              "\t[size=1]\t1.0\t3,\n"
              "\t[size=1]\t1.0\t4,\n"
              "\t[size=1]\t1.0\t5,\n"
              "\t[6, size=2]\t1.0000 1 5,\n"
              "\t[end of M_50 splits]\n"
              "\t[end of splits included in zandel tree]\n"
              "\t[7, size=2]\t0.9000 4 5,\n"
              "\t[end of congruent splits]\n"
              "\t[8, size=2]\t0.1000 3 4,\n"
              ";\n"
              "END; [Splits]\n");
}

// One split line: the smaller side, the outgroup's (taxon 1's) side only when strictly smaller;
// patterns of more than 32 taxa continue in the next word.
TEST(NexusSplitsBlock, SplitLineListsTheSmallerSide) {
    struct Case {
        int maxspc;
        std::vector<int> side;  // taxa without the outgroup, counted from 1
        std::string expected;
    };
    const std::vector<Case> cases = {
        {4, {3, 4}, "\t[5, size=2]\t0.2500 3 4"},              // equal sides: the side without the outgroup
        {6, {2, 3, 4, 5}, "\t[7, size=2]\t0.2500 1 6"},        // the outgroup's side is smaller
        {6, {2, 3, 4}, "\t[7, size=3]\t0.2500 2 3 4"},         // equal sides of three
        {40, {33, 40}, "\t[41, size=2]\t0.2500 33 40"},        // taxa in the second word
        {34, {2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12, 13, 14, 15, 16, 17, 18, 19, 20, 21, 22, 23, 24, 25, 26, 27, 28,
              29, 30, 31, 32, 33},
         "\t[35, size=2]\t0.2500 1 34"},
    };
    for (const Case& c : cases) {
        const int words = (c.maxspc + 31) / 32;
        std::vector<uli> patterns(static_cast<std::size_t>(words), 0);
        for (int t : c.side) patterns[static_cast<std::size_t>((t - 1) / 32)] |= 1u << ((t - 1) % 32);
        const std::vector<uli> freqs = {1, 0};
        ulivector work(static_cast<std::size_t>(words), "work");
        const std::string line = written([&](FILE* f) {
            fprintfonesplitnexus(f, 1, 4, 0, freqs, patterns, words, work, c.maxspc);
        });
        EXPECT_EQ(line, c.expected) << c.maxspc << " taxa";
    }
}

}  // namespace
}  // namespace zandel
