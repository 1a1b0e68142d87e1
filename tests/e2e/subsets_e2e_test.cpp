// Whole quartet puzzling runs with a taxon subset matrix: subsets that cover every quartet give
// the tree of a run without them; subsets that leave quartets out give only trees that the
// remaining quartets do not contradict; damaged quartet and subset files stop the run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/nexus_reader.h"
#include "e2e/process.h"
#include "support/sequence_simulator.h"
#include "usertrees/tree_helpers.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using NameSet = std::set<std::string>;

const std::string fixtures = ZANDEL_FIXTURES;

// A subset file: one row per taxon, "1" for a member, "0" otherwise.
std::string subsetfile(const std::vector<std::string>& names, const std::vector<std::set<int>>& subsets) {
    std::string text = std::to_string(names.size()) + " " + std::to_string(subsets.size()) + "\n";
    for (std::size_t t = 0; t < names.size(); t++) {
        std::string row = names[t];
        row.resize(10, ' ');
        for (const std::set<int>& s : subsets) row += s.count(static_cast<int>(t)) ? '1' : '0';
        text += row + "\n";
    }
    return text;
}

// The internal splits of the first tree of a tree file with their support labels, each as the
// names on the side without names[0].
std::map<NameSet, int> consensussplits(const std::string& newick, const std::vector<std::string>& names) {
    std::map<NameSet, int> result;
    for (const auto& [bits, split] : treetest::treesplits(treetest::parsenewick(newick), names)) {
        NameSet side;
        for (std::size_t t = 0; t < bits.size(); t++)
            if (bits[t] == '1') side.insert(names[t]);
        if (side.size() >= 2 && side.size() <= names.size() - 2) result[side] = std::atoi(split.label.c_str());
    }
    return result;
}

// The woodmouse quartets written once, then read back without and with subsets that together
// hold every quartet: one subset of all taxa, or for every taxon the subset of all the others.
TEST(SubsetRun, SubsetsCoveringEveryQuartetGiveTheTreeOfARunWithoutThem) {
    const std::vector<std::string> names = treetest::alignmentnames(fixtures + "/alignments/woodmouse.phy");
    const int n = static_cast<int>(names.size());
    std::set<int> all;
    for (int t = 0; t < n; t++) all.insert(t);
    std::vector<std::set<int>> allbutone;
    for (int t = 0; t < n; t++) {
        std::set<int> s = all;
        s.erase(t);
        allbutone.push_back(s);
    }

    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    ASSERT_EQ(runzandel(dir, {"-randseed=3", "-wqf", "-notreelh", "mice.phy"}, "y\n").status, 0);
    const RunResult plain = runzandel(dir, {"-randseed=11", "-rqf", "-notreelh", "mice.phy"}, "y\n");
    ASSERT_EQ(plain.status, 0) << plain.out;
    const std::map<NameSet, int> expected = consensussplits(dir.readfile("mice.phy.tree"), names);
    ASSERT_EQ(expected.size(), static_cast<std::size_t>(n - 3));

    for (const auto& subsets : {std::vector<std::set<int>>{all}, allbutone}) {
        dir.writefile("mice.phy.subsetmatr", subsetfile(names, subsets));
        const RunResult r = runzandel(dir, {"-randseed=11", "-rssm", "-notreelh", "mice.phy"}, "y\n");
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_THAT(r.out, HasSubstr("Reading taxon subsets: mice.phy.subsetmatr\n"));
        EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Computing quartet maximum likelihood trees")));
        const std::map<NameSet, int> found = consensussplits(dir.readfile("mice.phy.tree"), names);
        ASSERT_EQ(found.size(), expected.size()) << subsets.size() << " subsets";
        for (const auto& [side, support] : expected) {
            ASSERT_TRUE(found.count(side)) << subsets.size() << " subsets";
            // Other insertion orders: the supports of 1000 steps differ by chance only (a few points).
            EXPECT_NEAR(found.at(side), support, 8) << subsets.size() << " subsets";
        }
    }
}

// Seven taxa in two subsets, {t0..t4} and {t2..t6}, sharing three. The quartets within a subset
// come from the trees ((t0,t1),t4,(t2,t3)) and ((t5,t6),t4,(t2,t3)); a quartet with t0 or t1 and
// t5 or t6 lies in no subset and has no information (code 0). Neither subset places t0, t1 with
// respect to t5, t6, so the steps give several trees; their consensus holds only splits that
// some remaining quartet supports and none contradicts.
struct SevenTaxa {
    std::vector<std::string> names;
    std::string alignment, quartets, subsets;
    std::map<std::set<int>, int> codes;  // quartet -> code, for the quartets with information
};

SevenTaxa seventaxa() {
    SevenTaxa s;
    const simulate::SimulatedData data = simulate::simulate(7, 200, "ACGT", 0.1, 0.1, 17);
    s.names = data.names;
    s.alignment = data.phylip();
    const std::set<int> first = {0, 1, 2, 3, 4}, second = {2, 3, 4, 5, 6};
    // The pairs each subset's tree puts together, as sides of its internal splits.
    const std::vector<std::set<int>> firstsplits = {{0, 1}, {2, 3}}, secondsplits = {{5, 6}, {2, 3}};
    s.quartets = "##VDRX-BA (VELDRIX 5.2.pl3)\n7\n";
    for (const std::string& name : s.names) s.quartets += name + "\n";
    s.quartets += "\n";
    for (int d = 3; d < 7; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    const std::set<int> q = {a, b, c, d};
                    int code = 0;
                    for (const auto& [subset, splits] : {std::pair{first, firstsplits}, std::pair{second, secondsplits}}) {
                        bool inside = true;
                        for (int t : q) inside = inside && subset.count(t);
                        if (!inside) continue;
                        for (const std::set<int>& side : splits) {
                            auto in = [&](int t) { return side.count(t) > 0; };
                            if (in(a) == in(b) && in(c) == in(d) && in(a) != in(c)) code = 1;
                            else if (in(a) == in(c) && in(b) == in(d) && in(a) != in(b)) code = 2;
                            else if (in(a) == in(d) && in(b) == in(c) && in(a) != in(b)) code = 4;
                        }
                    }
                    if (code) s.codes[q] = code;
                    char line[64];
                    std::snprintf(line, sizeof line, "(%d,%d,%d,%d)\t%d\n", a, b, c, d, code);
                    s.quartets += line;
                }
    s.subsets = subsetfile(s.names, {first, second});
    return s;
}

// How a quartet with information relates to the split with side `side` (taxon numbers): 1 when
// it lies across the split and agrees with it, -1 when it lies across and disagrees, 0 otherwise.
int across(const std::set<int>& side, const std::set<int>& quartet, int code) {
    const std::vector<int> q(quartet.begin(), quartet.end());
    auto in = [&](int k) { return side.count(q[static_cast<std::size_t>(k)]) > 0; };
    int topology = 0;
    if (in(0) == in(1) && in(2) == in(3) && in(0) != in(2)) topology = 1;
    else if (in(0) == in(2) && in(1) == in(3) && in(0) != in(1)) topology = 2;
    else if (in(0) == in(3) && in(1) == in(2) && in(0) != in(1)) topology = 4;
    if (topology == 0) return 0;
    return topology == code ? 1 : -1;
}

TEST(SubsetRun, QuartetsLeftOutGiveATreeOfOnlySplitsTheRemainingQuartetsSupport) {
    const SevenTaxa s = seventaxa();
    ASSERT_EQ(s.codes.size(), 10u);  // the 5 + 5 quartets of the two subsets
    RunDirectory dir;
    dir.writefile("seven.phy", s.alignment);
    dir.writefile("seven.phy.allquart", s.quartets);
    dir.writefile("seven.phy.subsetmatr", s.subsets);
    const RunResult r = runzandel(dir, {"-randseed=5", "-rssm", "-notreelh", "-witnex", "seven.phy"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_GE(readnexus(dir, "seven.phy.nex").trees.size(), 2u) << "the missing quartets leave several trees open";

    std::map<std::string, int> number;
    for (int t = 0; t < 7; t++) number[s.names[static_cast<std::size_t>(t)]] = t;
    const std::map<NameSet, int> tree = consensussplits(dir.readfile("seven.phy.tree"), s.names);
    ASSERT_FALSE(tree.empty());
    for (const auto& [names, support] : tree) {
        std::set<int> side;
        for (const std::string& name : names) side.insert(number.at(name));
        int agreeing = 0;
        for (const auto& [quartet, code] : s.codes) {
            const int relation = across(side, quartet, code);
            EXPECT_NE(relation, -1) << "a quartet contradicts a split of the tree";
            if (relation == 1) agreeing++;
        }
        EXPECT_GE(agreeing, 1) << "no quartet supports a split of the tree";
    }
    // The pair that both subsets place alike.
    EXPECT_EQ(tree.at(NameSet{s.names[2], s.names[3]}), 100);
}

// Bad quartet and subset files through the whole program: each its own message at the very end
// of the output, status 1, and neither a tree file nor a list of the analysis.
TEST(SubsetRun, BadQuartetAndSubsetFilesStopTheRunWithTheirMessage) {
    const SevenTaxa s = seventaxa();
    struct Case {
        const char* what;
        std::string quartets, subsets;
        std::string message;
    };
    std::string unknown = s.subsets, nosubset = s.subsets;
    unknown.replace(unknown.find(s.names[3]), s.names[3].size(), "other");
    nosubset.replace(nosubset.find(s.names[4] + "     11"), s.names[4].size() + 7, s.names[4] + "     00");
    std::string codeeight = s.quartets;
    codeeight.replace(codeeight.find("(0,1,2,3)\t1"), 11, "(0,1,2,3)\t8");
    std::string damaged = s.quartets;
    damaged.replace(0, 9, "##VDRX-BX");
    const std::vector<Case> cases = {
        {"damaged quartet file header", damaged, s.subsets,
         "\n\n\nUnable to proceed (quartet file seven.phy.allquart has a damaged header)\n\n\n"},
        {"code outside 0-7", codeeight, s.subsets,
         "\n\n\nUnable to proceed (quartet file seven.phy.allquart holds the code 8 for quartet (0,1,2,3); "
         "quartet codes are 0 to 7)\n\n\n"},
        {"unknown taxon in the subset file", s.quartets, unknown,
         "ERROR: Taxon names or order in subset file do not match!!!\n       (4 \"" + s.names[3] +
             "\" != \"other\")\n"},
        {"wrong count in the subset file", s.quartets, "6" + s.subsets.substr(1),
         "ERROR: Number of taxa in subsetfile does not match!!! (6 != 7)\n"},
        {"taxon in no subset", s.quartets, nosubset,
         "\n\n\nUnable to proceed (taxon 5 '" + s.names[4] + "' belongs to no subset of the subset file)\n\n\n"},
    };
    for (const Case& c : cases) {
        RunDirectory dir;
        dir.writefile("seven.phy", s.alignment);
        dir.writefile("seven.phy.allquart", c.quartets);
        dir.writefile("seven.phy.subsetmatr", c.subsets);
        // "u" and "j" ask for the unresolved list and the unique trees.
        const RunResult r = runzandel(dir, {"-randseed=5", "-rssm", "seven.phy"}, "u\nj\ny\n");
        EXPECT_EQ(r.status, 1) << c.what << r.out;
        ASSERT_GE(r.out.size(), c.message.size()) << c.what;
        EXPECT_EQ(r.out.substr(r.out.size() - c.message.size()), c.message) << c.what << ": " << r.out;
        for (const char* file : {"seven.phy.tree", "seven.phy.qlist", "seven.phy.ptorder"})
            EXPECT_FALSE(dir.contains(file)) << c.what << ": " << file;
        // With -quiet the same message ends standard error, so a script sees why the run stopped.
        const RunResult q = runzandel(dir, {"-quiet", "-randseed=5", "-rssm", "seven.phy"}, "u\nj\ny\n");
        EXPECT_EQ(q.status, 1) << c.what;
        EXPECT_EQ(q.out, "") << c.what;
        ASSERT_GE(q.err.size(), c.message.size()) << c.what;
        EXPECT_EQ(q.err.substr(q.err.size() - c.message.size()), c.message) << c.what << ": " << q.err;
    }
}

}  // namespace
}  // namespace zandel::e2e
