// Whole quartet puzzling runs: the consensus tree against the trees the data were simulated on,
// reproducibility for a seed, the lists of puzzling-step trees, and the consensus of user trees
// against an independent majority-rule consensus.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "puzzling/puzzling_helpers.h"
#include "support/sequence_simulator.h"
#include "usertrees/tree_helpers.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using NameSet = std::set<std::string>;

// Uses of this path add "/alignments/..." or "/trees/..." to it, so ZANDEL_FIXTURES has to name
// the directory without needing a trailing slash.
const std::string fixtures = ZANDEL_FIXTURES;

// The text after the leading "[ ... ]" comment of a tree file.
std::string firsttree(const std::string& text) {
    // The cut is made only at the end: a leading bracket comment stays in the returned text, and
    // whatever follows the first semicolon is dropped. When there is no semicolon, npos + 1 wraps
    // to 0 and the result is empty.
    return text.substr(0, text.find(';') + 1);
}

// The internal splits of a Newick tree, each as the names on the side without names[0], with the
// label of its vertex.
std::map<NameSet, std::string> internalsplits(const std::string& newick, const std::vector<std::string>& names) {
    // The string bits has one character per entry of names, in the same order, so names must be
    // the list the caller uses for every tree it compares. Keying by the set of names makes two
    // results comparable whatever order the trees were written in.
    std::map<NameSet, std::string> result;
    for (const auto& [bits, split] : treetest::treesplits(treetest::parsenewick(newick), names)) {
        NameSet side;
        for (std::size_t t = 0; t < bits.size(); t++)
            if (bits[t] == '1') side.insert(names[t]);
        // A side of one name, or one that leaves a single name on the other side, is just the
        // branch to a leaf and occurs in every tree. With 12 names, sides of 2 to 10 names are
        // kept.
        if (side.size() >= 2 && side.size() <= names.size() - 2) result[side] = split.label;
    }
    return result;
}

// Runs a default quartet puzzling analysis and checks that every split of its tree is a split of
// the true tree; returns how many of the true splits it found.
std::size_t checkagainsttruth(const RunDirectory& dir, const std::string& alignment,
                              const std::vector<std::string>& names, const std::set<NameSet>& truth,
                              const std::string& input) {
    // The checks in this helper are EXPECT and not ASSERT because it returns a value, and a fatal
    // gtest assertion can only be used in a function returning void. After a failed run it
    // therefore goes on to read the tree file.
    const RunResult r = runzandel(dir, {"-randseed=4", alignment}, input);
    EXPECT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Computing quartet puzzling trees\n"));
    const std::string tree = dir.readfile(alignment + ".tree");
    EXPECT_THAT(tree, ::testing::StartsWith("[ lh=-"));
    const auto found = internalsplits(firsttree(tree), names);
    // Only a wrong split fails here. A true split that the consensus leaves unresolved merely
    // lowers the returned count, for which each caller sets its own minimum.
    for (const auto& [side, label] : found) {
        std::string shown;
        for (const std::string& s : side) shown += s + " ";
        EXPECT_TRUE(truth.count(side)) << alignment << ": split not in the true tree: " << shown;
        // The label carries the support of the split, so an empty one means that the consensus was
        // written without it.
        EXPECT_FALSE(label.empty()) << shown;
    }
    return found.size();
}

TEST(PuzzlingRun, Sim12TreeHasNoSplitOutsideTheTrueTree) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/sim12.phy", "sim12.phy");
    const std::vector<std::string> names = treetest::alignmentnames(fixtures + "/alignments/sim12.phy");
    std::set<NameSet> truth;
    for (const auto& [side, label] :
         internalsplits(treetest::readfile(fixtures + "/trees/sim12_true.tre"), names))
        truth.insert(side);
    // A fully resolved unrooted tree of n leaves has n - 3 internal splits, so 9 is what 12
    // sequences give. A smaller number would mean that the true tree was misread, and the check
    // below would then blame the program.
    ASSERT_EQ(truth.size(), 9u);
    EXPECT_GE(checkagainsttruth(dir, "sim12.phy", names, truth, "y\n"), 6u);
}

TEST(PuzzlingRun, SimulatedDataGiveNoSplitOutsideTheirTrees) {
    struct Case {
        const char* file;
        int taxa, sites;
        const char* alphabet;
        double internal, external;
        const char* input;  // more than 25 sequences: 1000 steps instead of the default
    };
    const Case cases[] = {
        {"nuc24.phy", 24, 800, "ACGT", 0.06, 0.08, "y\n"},
        {"nuc33.phy", 33, 600, "ACGT", 0.08, 0.08, "n\n1000\ny\n"},
        {"aa22.phy", 22, 300, "ARNDCQEGHILKMFPSTWYV", 0.08, 0.1, "y\n"},
    };
    for (const Case& c : cases) {
        // The last argument is a fixed seed, so each case runs on the same alignment every time
        // and a failure can be repeated.
        const simulate::SimulatedData data = simulate::simulate(c.taxa, c.sites, c.alphabet, c.internal, c.external, 7);
        ASSERT_EQ(data.splits.size(), static_cast<std::size_t>(c.taxa - 3)) << c.file;
        RunDirectory dir;
        dir.writefile(c.file, data.phylip());
        const std::size_t found = checkagainsttruth(dir, c.file, data.names, data.splits, c.input);
        // The minimum is two thirds of the true splits, multiplied before the integer division: 21
        // * 2 / 3 = 14 for 24 taxa, 30 * 2 / 3 = 20 for 33, and 19 * 2 / 3 = 12 for 22.
        EXPECT_GE(found, static_cast<std::size_t>(c.taxa - 3) * 2 / 3) << c.file;
    }
}

TEST(PuzzlingRun, SimulatorGivesTheSameFilesForTheSameSeed) {
    const auto a = simulate::simulate(20, 50, "ACGT", 0.1, 0.1, 3).phylip();
    EXPECT_EQ(simulate::simulate(20, 50, "ACGT", 0.1, 0.1, 3).phylip(), a);
    // Only the seed differs here, so a simulator that ignored its seed would pass the check above
    // but fail this one.
    EXPECT_NE(simulate::simulate(20, 50, "ACGT", 0.1, 0.1, 4).phylip(), a);
}

TEST(PuzzlingRun, SameSeedGivesIdenticalTreeFileAndLists) {
    std::vector<std::string> outputs;
    for (int run = 0; run < 2; run++) {
        // Each run gets its own directory, so the second cannot pick up files of the first.
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
        // "j" twice: unique topologies and the chronological list.
        const RunResult r = runzandel(dir, {"-randseed=21", "mice.phy"}, "j\nj\ny\n");
        // A fatal failure leaves the test, so the comparison after the loop is reached only when
        // outputs holds both entries.
        ASSERT_EQ(r.status, 0) << r.out;
        EXPECT_THAT(r.out, HasSubstr("       Unique puzzling step trees: mice.phy.ptorder\n"
                                     "       Puzzling step tree list:    mice.phy.pstep\n"));
        const std::string pstep = dir.readfile("mice.phy.pstep");
        EXPECT_THAT(pstep, ::testing::StartsWith("1.\t1\t1\t0\t1\t1\n"));
        // The newline in front ties the number to the start of a line; without it the text could
        // match inside a longer number.
        EXPECT_THAT(pstep, HasSubstr("\n1000.\t1\t"));
        const std::string ptorder = dir.readfile("mice.phy.ptorder");
        EXPECT_THAT(ptorder, ::testing::StartsWith("[ 1. "));
        EXPECT_THAT(ptorder, HasSubstr(" 1000 ](No305,"));
        outputs.push_back(dir.readfile("mice.phy.tree") + pstep + ptorder);
    }
    EXPECT_EQ(outputs[0], outputs[1]);
}

TEST(PuzzlingRun, WithoutTreeLikelihoodTheConsensusIsWrittenWithSupportOnly) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const RunResult r = runzandel(dir, {"-randseed=2", "-notreelh", "mice.phy"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("Computing maximum likelihood branch lengths")));
    const std::string tree = dir.readfile("mice.phy.tree");
    // The file opens with the tree itself, without the "[ lh=" comment that a run with tree
    // likelihood puts first.
    EXPECT_THAT(tree, ::testing::StartsWith("(No305,"));
    // In Newick a colon introduces a branch length, so its absence from the whole file shows that
    // no lengths were written.
    EXPECT_EQ(tree.find(':'), std::string::npos) << tree;
    EXPECT_EQ(tree.substr(tree.size() - 3), ");\n");
}

TEST(PuzzlingRun, QuartetFileGivesTheTreesOfTheRunThatWroteIt) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const RunResult first = runzandel(dir, {"-randseed=5", "-wqf", "mice.phy"}, "j\nj\ny\n");
    ASSERT_EQ(first.status, 0) << first.out;
    ASSERT_TRUE(dir.contains("mice.phy.allquart"));
    // Both runs share one directory and write the same file names, so the results of the first
    // have to be read before the second replaces them.
    const std::string trees = dir.readfile("mice.phy.tree") + dir.readfile("mice.phy.pstep");
    // The seed must be repeated: the quartets come from the file, but the puzzling steps still
    // depend on random choices.
    const RunResult second = runzandel(dir, {"-randseed=5", "-rqf", "mice.phy"}, "j\nj\ny\n");
    ASSERT_EQ(second.status, 0) << second.out;
    // Equal trees alone would not show that the file was used, since computing the quartets again
    // could give them too; the missing progress line does.
    EXPECT_THAT(second.out, ::testing::Not(HasSubstr("Computing quartet maximum likelihood trees")));
    EXPECT_EQ(dir.readfile("mice.phy.tree") + dir.readfile("mice.phy.pstep"), trees);
}

// -achim: the quartet file, the fixed insertion order and no branch lengths. A file of the fully
// resolved quartets of one tree gives that tree in every step.
TEST(PuzzlingRun, FixedOrderOnACompatibleQuartetFileGivesOneTree) {
    const std::vector<std::string> names = treetest::alignmentnames(fixtures + "/alignments/woodmouse.phy");
    const int n = static_cast<int>(names.size());
    const std::vector<psteptest::Side> truth = psteptest::randomtreesplits(n, 8);
    std::string text = "##VDRX-BA (VELDRIX 5.2.pl3)\n";
    text += std::to_string(n);
    text += "\n";
    for (const std::string& name : names) text += name + "\n";
    text += "\n";
    // The loops visit each a < b < c < d once, with a running fastest and d slowest: (0,1,2,3),
    // (0,1,2,4), (0,1,3,4), (0,2,3,4), (1,2,3,4) and so on. For 15 names that makes 1365 lines.
    for (int d = 3; d < n; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) {
                    // The code has one bit per topology: 1 pairs a with b, 2 pairs a with c, 4
                    // pairs a with d. Splits of one tree never contradict each other on a quartet,
                    // so the first split that separates it settles the code and the search can
                    // stop. A quartet that no split separates would keep 0.
                    int code = 0;
                    for (const psteptest::Side& s : truth) {
                        if (psteptest::separates(s, a, b, c, d)) code = 1;
                        else if (psteptest::separates(s, a, c, b, d)) code = 2;
                        else if (psteptest::separates(s, a, d, b, c)) code = 4;
                        if (code) break;
                    }
                    char line[64];
                    // Five ints of at most 11 characters, 7 fixed characters and the terminator
                    // need 63 bytes, so the line is not cut and keeps its newline.
                    std::snprintf(line, sizeof line, "(%d,%d,%d,%d)\t%d\n", a, b, c, d, code);
                    text += line;
                }
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    dir.writefile("mice.phy.allquart", text);
    const RunResult r = runzandel(dir, {"-achim", "mice.phy"}, "j\ny\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string ptorder = dir.readfile("mice.phy.ptorder");
    EXPECT_THAT(ptorder, ::testing::StartsWith("[ 1. 1000 100.00 0 1 1000 ]"));
    // One newline means one listed topology; a second one found in even a single step would add a
    // line.
    EXPECT_EQ(std::count(ptorder.begin(), ptorder.end(), '\n'), 1) << ptorder;
    // The splits come as taxon numbers and are turned into names to match internalsplits. The sets
    // can only be equal if both sources give the side without names[0].
    std::set<NameSet> expected;
    for (const psteptest::Side& s : truth) {
        NameSet side;
        for (int t : s) side.insert(names[t]);
        expected.insert(side);
    }
    std::set<NameSet> found;
    for (const auto& [side, label] : internalsplits(dir.readfile("mice.phy.tree"), names)) {
        found.insert(side);
        EXPECT_EQ(label, "100");
    }
    EXPECT_EQ(found, expected);
}

// The consensus of user trees against dendropy's majority-rule consensus, split by split with the
// same counts: 41 trees made from the example tree by swapping a few leaves at random.
TEST(UserTreeConsensus, AgreesWithAnIndependentMajorityRuleConsensus) {
    const std::string base = treetest::readfile(fixtures + "/trees/woodmouse.tre");
    const std::vector<std::string> names = treetest::alignmentnames(fixtures + "/alignments/woodmouse.phy");
    simulate::Generator rnd(5);
    std::string trees;
    // An odd number of trees rules out a split found in exactly half of them, where two majority
    // rules could differ: 20 of 41 is below one half and 21 is above.
    const int numtrees = 41;
    for (int k = 0; k < numtrees; k++) {
        std::vector<std::string> shuffled = names;
        const int swaps = rnd.below(3);
        // The two picks may be the same leaf, which leaves the names as they are. The order in
        // which the two arguments are evaluated is unspecified but has no effect, as a swap is
        // symmetric.
        for (int s = 0; s < swaps; s++) std::swap(shuffled[rnd.below(15)], shuffled[rnd.below(15)]);
        // Every name of the tree replaced by its partner.
        std::string tree;
        // Names are replaced in one pass over the base tree, because replacing them one after
        // another would rename a leaf twice: after A became B, the step from B to A would undo it.
        for (std::size_t i = 0; i < base.size() && base[i] != ';';) {
            // The character after a name must be ':' or ',', so that a name which is only the
            // beginning of a longer one does not match there. A matched length of 0 means that no
            // name starts here, and the character is copied as it is.
            std::size_t matched = 0, which = 0;
            for (std::size_t t = 0; t < names.size(); t++)
                if (base.compare(i, names[t].size(), names[t]) == 0 && names[t].size() > matched &&
                    (base[i + names[t].size()] == ':' || base[i + names[t].size()] == ','))
                    matched = names[t].size(), which = t;
            if (matched) {
                tree += shuffled[which];
                i += matched;
            } else {
                tree += base[i++];
            }
        }
        trees += tree + ";\n";
    }
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    dir.writefile("many.tre", trees);
    // The script prints one line per internal split of the consensus: its count, then the sorted
    // names of one side. A side holding the name given as second argument is replaced by its
    // complement, so that name has to be names[0] for the sides to agree with internalsplits.
    dir.writefile("majority.py",
                  "import sys\n"
                  "import dendropy\n"
                  "trees = dendropy.TreeList.get(path=sys.argv[1], schema='newick', preserve_underscores=True)\n"
                  "splits = dendropy.SplitDistribution(taxon_namespace=trees.taxon_namespace)\n"
                  "for tree in trees:\n"
                  "    splits.count_splits_on_tree(tree)\n"
                  "consensus = trees.consensus(min_freq=0.5)\n"
                  "consensus.encode_bipartitions()\n"
                  "names = [t.label for t in trees.taxon_namespace]\n"
                  "for edge in consensus.postorder_edge_iter():\n"
                  "    if edge.is_leaf() or edge.tail_node is None:\n"
                  "        continue\n"
                  "    mask = edge.bipartition.split_bitmask\n"
                  "    side = [names[i] for i in range(len(names)) if mask & (1 << i)]\n"
                  "    if sys.argv[2] in side:\n"
                  "        side = [n for n in names if n not in side]\n"
                  "    if 2 <= len(side) <= len(names) - 2:\n"
                  "        print(int(splits.split_counts[mask]), ' '.join(sorted(side)))\n");
    const std::string python = std::ifstream("/usr/bin/python3").good() ? "/usr/bin/python3" : "python3";
    // The errors go to a file of their own, so that a warning cannot mix with the lines parsed
    // below and the text can be shown when the command fails.
    const std::string command = "cd '" + dir.path().string() + "' && " + python +
                                " majority.py many.tre No305 > majority.txt 2> majority.err";
    ASSERT_EQ(std::system(command.c_str()), 0)
        << "dendropy (Debian package python3-dendropy) is needed: " << dir.readfile("majority.err");
    std::map<NameSet, int> expected;
    std::istringstream lines(dir.readfile("majority.txt"));
    for (std::string line; std::getline(lines, line);) {
        // A line such as "27 A B C" gives the count 27 and the side {A, B, C}.
        std::istringstream fields(line);
        int count = 0;
        fields >> count;
        NameSet side;
        for (std::string name; fields >> name;) side.insert(name);
        expected[side] = count;
    }
    // Guards against a comparison that holds only because hardly any split was there to compare.
    ASSERT_GE(expected.size(), 5u);

    const RunResult r = runzandel(dir, {"-consensus", "-notreelh", "mice.phy", "many.tre"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Performing consensus construction\n"));
    std::map<NameSet, int> found;
    for (const auto& [side, label] : internalsplits(dir.readfile("many.tre.tree"), names)) {
        // With 41 trees every count has its own rounded percentage.
        int count = -1;
        // The label is turned back into a count by trying each one: "66" gives 27, as 100 * 27 /
        // 41 = 65.85 rounds to 66, while 26 gives 63 and 28 gives 68. This works because
        // neighbouring counts lie 2.44 percent apart; with more than 100 trees some would share a
        // label. A label that fits no count leaves -1, which equals no expected count.
        for (int c = 0; c <= numtrees; c++)
            if (std::to_string(static_cast<int>(100.0 * c / numtrees + 0.5)) == label) count = c;
        found[side] = count;
    }
    EXPECT_EQ(found, expected);
}

TEST(UserTreeConsensus, EvaluatedConsensusKeepsItsSupportLabels) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const std::string tree = treetest::readfile(fixtures + "/trees/woodmouse.tre");
    // Two copies of one tree agree on every split, so the consensus has to be that tree with a
    // support of 100 throughout.
    dir.writefile("two.tre", tree + tree);
    const RunResult r = runzandel(dir, {"-consensus", "mice.phy", "two.tre"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out;
    const std::string out = dir.readfile("two.tre.tree");
    EXPECT_THAT(out, ::testing::StartsWith("[ lh=-"));
    const std::vector<std::string> names = treetest::alignmentnames(fixtures + "/alignments/woodmouse.phy");
    const auto consensus = internalsplits(firsttree(out), names);
    const auto original = internalsplits(tree, names);
    // Equal sizes, together with each consensus split being found in the original, make the two
    // sets of splits equal; the loop alone would accept a consensus that lost some.
    ASSERT_EQ(consensus.size(), original.size());
    for (const auto& [side, label] : consensus) {
        EXPECT_TRUE(original.count(side));
        EXPECT_EQ(label, "100");
    }
}

TEST(UserTreeConsensus, BadTreeFilesStopWithTheirMessageAndNoTreeFile) {
    struct Case {
        const char* trees;
        const char* message;
    };
    // The three cases are an empty file, a name that is not in the alignment, and a name used
    // twice. The expected texts include their blank lines, so the spacing around the message is
    // checked as well.
    const Case cases[] = {
        {"", "Unable to proceed (no tree in input tree file)\n\n\n"},
        {"(No305,No304,nobody);\n", "\n\n\nUnable to proceed (unknown sequence 'nobody' in tree)\n\n\n"},
        {"(No305,No304,No305);\n", "\n\n\nUnable to proceed (multiple occurence of sequence 'No305' in tree)\n\n\n"},
    };
    for (const Case& c : cases) {
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
        dir.writefile("bad.tre", c.trees);
        const RunResult r = runzandel(dir, {"-consensus", "mice.phy", "bad.tre"}, "y\n");
        EXPECT_EQ(r.status, 1) << c.trees;
        EXPECT_THAT(r.out, HasSubstr(c.message)) << c.trees;
        // The run has to stop before it creates its output, so that no empty or partial tree file
        // is taken for a result.
        EXPECT_FALSE(dir.contains("bad.tre.tree")) << c.trees;
    }
}

}  // namespace
}  // namespace zandel::e2e
