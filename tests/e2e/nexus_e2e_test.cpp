// Whole runs with NEXUS output, read back by an independent NEXUS reader (dendropy): the taxa,
// the distances against the distance file, the trees, and the splits against the splits of those
// trees; the files of joint and separate mode and the order of their blocks.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdlib>
#include <fstream>
#include <map>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/nexus_reader.h"
#include "e2e/process.h"
#include "usertrees/tree_helpers.h"

namespace zandel::e2e {
namespace {

const std::string fixtures = ZANDEL_FIXTURES;

// The PHYLIP square matrix of the distance file, entry by entry as printed.
std::map<std::pair<std::string, std::string>, std::string> distancefile(const std::string& text) {
    std::istringstream in(text);
    int n = 0;
    in >> n;
    std::vector<std::string> names(static_cast<std::size_t>(n));
    std::vector<std::vector<std::string>> rows(static_cast<std::size_t>(n));
    for (int i = 0; i < n; i++) {
        in >> names[i];
        rows[i].resize(static_cast<std::size_t>(n));
        for (int j = 0; j < n; j++) in >> rows[i][j];
    }
    std::map<std::pair<std::string, std::string>, std::string> result;
    for (int i = 0; i < n; i++)
        for (int j = 0; j < n; j++) result[{names[i], names[j]}] = rows[i][j];
    return result;
}

// A split as the sorted names on the side without the first taxon, joined by commas.
std::string splitnames(const std::vector<int>& side, const std::vector<std::string>& names) {
    std::set<int> members(side.begin(), side.end());
    if (members.count(1)) {
        std::set<int> other;
        for (int t = 1; t <= static_cast<int>(names.size()); t++)
            if (!members.count(t)) other.insert(t);
        members = other;
    }
    std::set<std::string> sorted;
    for (int t : members) sorted.insert(names[static_cast<std::size_t>(t - 1)]);
    std::string joined;
    for (const std::string& s : sorted) joined += (joined.empty() ? "" : ",") + s;
    return joined;
}

// The internal splits of the splits block with their counts among numtrees trees; the trivial
// splits are checked to be the n single taxa with weight 1.
std::map<std::string, long> splitcounts(const NexusContent& c, long numtrees) {
    std::map<std::string, long> counts;
    int trivial = 0;
    for (const auto& [weight, side] : c.splits) {
        if (side.size() == 1) {
            EXPECT_EQ(weight, "1.0");
            EXPECT_EQ(side[0], ++trivial);
            continue;
        }
        const std::string key = splitnames(side, c.taxa);
        EXPECT_EQ(counts.count(key), 0u) << "split listed twice: " << key;
        counts[key] = std::lround(std::stod(weight) * static_cast<double>(numtrees));
    }
    EXPECT_EQ(trivial, static_cast<int>(c.taxa.size()));
    return counts;
}

// How many of numtrees trees hold each split, from the trees block and its weights.
std::map<std::string, long> treesplitcounts(const NexusContent& c, long numtrees) {
    std::map<std::string, long> counts;
    long total = 0;
    for (const auto& [weight, sides] : c.trees) {
        const long count = std::lround(weight * static_cast<double>(numtrees));
        total += count;
        std::istringstream in(sides);
        for (std::string side; std::getline(in, side, ';');) counts[side] += count;
    }
    EXPECT_EQ(total, numtrees);
    return counts;
}

TEST(NexusRun, JointFileHoldsTaxaDistancesTreesAndSplitsThatAgreeWithTheRun) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const RunResult r = runzandel(dir, {"-randseed=3", "-wallnex", "mice.phy"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_FALSE(dir.contains("mice.phy.ptorder.nex"));
    EXPECT_FALSE(dir.contains("mice.phy.ptsplits.nex"));
    const NexusContent c = readnexus(dir, "mice.phy.nex");

    EXPECT_EQ(c.taxa, treetest::alignmentnames(fixtures + "/alignments/woodmouse.phy"));
    EXPECT_EQ(c.blocks, (std::vector<std::string>{"TAXA", "DISTANCES", "TREES", "SPLITS"}));
    EXPECT_EQ(c.distances, distancefile(dir.readfile("mice.phy.dist")));
    ASSERT_GE(c.trees.size(), 2u);
    const std::map<std::string, long> fromtrees = treesplitcounts(c, 1000);
    EXPECT_EQ(splitcounts(c, 1000), fromtrees);
    // The splits come by decreasing frequency.
    for (std::size_t k = 1; k < c.splits.size(); k++)
        EXPECT_GE(std::stod(c.splits[k - 1].first), std::stod(c.splits[k].first)) << k;
}

// Separate mode writes only the files asked for, each a NEXUS file of its own; joint mode
// without a prefix (the default file names) still puts every block into the joint file.
TEST(NexusRun, EachModeWritesItsFilesWithTheirBlocks) {
    struct Case {
        std::vector<std::string> args;
        std::map<std::string, std::vector<std::string>> files;  // NEXUS file -> its blocks
        std::string input = "y\n";                             // the answers at the menu
    };
    const std::vector<std::string> start = {"TAXA", "DISTANCES"};
    const std::vector<Case> cases = {
        {{"-witnex", "-nexsep", "mice.phy"}, {{"mice.phy.ptorder.nex", {"TAXA", "DISTANCES", "TREES"}}}},
        {{"-wsnex", "-nexsep", "mice.phy"}, {{"mice.phy.ptsplits.nex", {"TAXA", "DISTANCES", "SPLITS"}}}},
        {{"-wallnex", "-nexsep", "mice.phy"},
         {{"mice.phy.ptorder.nex", {"TAXA", "DISTANCES", "TREES"}},
          {"mice.phy.ptsplits.nex", {"TAXA", "DISTANCES", "SPLITS"}}}},
        {{"-witnex", "mice.phy"}, {{"mice.phy.nex", {"TAXA", "DISTANCES", "TREES"}}}},
        {{"-nexus", "mice.phy"}, {{"mice.phy.nex", start}}},
        {{"-wallnex"}, {{"outall.nex", {"TAXA", "DISTANCES", "TREES", "SPLITS"}}}},
        // Menu option 9 switches on both blocks in one joint file; after -nexsep (NEXUS on) it
        // first switches off, then on again, joint although the names were made for separate files.
        {{"mice.phy"}, {{"mice.phy.nex", {"TAXA", "DISTANCES", "TREES", "SPLITS"}}}, "9\ny\n"},
        {{"-nexsep", "mice.phy"}, {}, "9\ny\n"},
        {{"-nexsep", "mice.phy"}, {{"mice.phy.nex", {"TAXA", "DISTANCES", "TREES", "SPLITS"}}}, "9\n9\ny\n"},
    };
    for (const Case& c : cases) {
        std::string shown;
        for (const std::string& a : c.args) shown += a + " ";
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/woodmouse.phy", c.args.back() == "mice.phy" ? "mice.phy" : "infile");
        std::vector<std::string> args = {"-randseed=8"};
        args.insert(args.end(), c.args.begin(), c.args.end());
        const RunResult r = runzandel(dir, args, c.input);
        ASSERT_EQ(r.status, 0) << shown << r.out << r.err;
        std::map<std::string, std::vector<std::string>> found;
        for (const std::string& f : dir.files())
            if (f.size() > 4 && f.substr(f.size() - 4) == ".nex") found[f] = readnexus(dir, f).blocks;
        EXPECT_EQ(found, c.files) << shown;
    }
}

// The splits of a consensus of user trees are weighted by the number of user trees.
TEST(NexusRun, ConsensusOfUserTreesWritesTheSplitsOfItsTrees) {
    const std::string tree = treetest::readfile(fixtures + "/trees/woodmouse.tre");
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    dir.writefile("two.tre", tree.substr(0, tree.find(';') + 1) + "\n" + tree.substr(0, tree.find(';') + 1) + "\n");
    const RunResult r = runzandel(dir, {"-consensus", "-notreelh", "-wsnex", "-nexsep", "mice.phy", "two.tre"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const NexusContent c = readnexus(dir, "two.tre.ptsplits.nex");
    EXPECT_EQ(c.blocks, (std::vector<std::string>{"TAXA", "DISTANCES", "SPLITS"}));
    const std::map<std::string, long> counts = splitcounts(c, 2);
    EXPECT_EQ(counts.size(), c.taxa.size() - 3);
    for (const auto& [side, count] : counts) EXPECT_EQ(count, 2) << side;
}

}  // namespace
}  // namespace zandel::e2e
