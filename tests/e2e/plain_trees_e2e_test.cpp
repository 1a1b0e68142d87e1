// The plain tree files of -nwk read by three independent tree libraries (dendropy, Biopython and
// ete3, Debian packages), each tree with the splits, support labels and lengths of the same tree
// in the tree file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "e2e/python_tools.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;

const std::string fixtures = ZANDEL_FIXTURES;

std::vector<std::string> lines(const std::string& text) {
    std::vector<std::string> out;
    std::istringstream in(text);
    for (std::string line; std::getline(in, line);) out.push_back(line);
    return out;
}

// Every line one tree with its mark before the semicolon and no other bracket comment.
void expectplainlines(const std::string& text, const std::string& mark, std::size_t trees) {
    const std::vector<std::string> found = lines(text);
    EXPECT_EQ(found.size(), trees) << text;
    for (const std::string& tree : found) {
        EXPECT_EQ(tree.find('['), tree.size() - mark.size() - 1) << tree;
        EXPECT_THAT(tree, ::testing::EndsWith(mark + ";"));
    }
}

struct PlainCase {
    const char* name;
    const char* alignment;
    const char* trees;  // user tree file, or none
    std::vector<std::string> args;
    const char* answers;
    std::size_t numtrees;
    bool clock;
};

class PlainTreeFiles : public ::testing::TestWithParam<PlainCase> {};

TEST_P(PlainTreeFiles, ReadInThreeLibrariesAsTheTreeFile) {
    const PlainCase& c = GetParam();
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/" + c.alignment, c.alignment);
    std::vector<std::string> args = c.args;
    args.insert(args.begin(), "-nwk");
    args.push_back(c.alignment);
    std::string prefix = c.alignment;
    if (c.trees != nullptr) {
        dir.writefile("trees.tre", c.trees);
        args.push_back("trees.tre");
        prefix = "trees.tre";
    }
    const RunResult r = runzandel(dir, args, c.answers);
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("       Plain trees (Newick):       " + prefix + ".nwk\n"));
    expectplainlines(dir.readfile(prefix + ".nwk"), "[&U]", c.numtrees);
    const std::string step = c.clock ? "2" : "1";
    const RunResult plain = runpython(dir, "trees/read_plain_trees.py", {prefix + ".nwk", prefix + ".tree", step, "0"});
    EXPECT_EQ(plain.status, 0) << plain.out << plain.err;
    for (const char* library : {"dendropy", "biopython", "ete3"})
        EXPECT_THAT(plain.out, HasSubstr(std::string(library) + ": " + std::to_string(c.numtrees) + " trees"));
    EXPECT_EQ(dir.contains(prefix + ".clock.nwk"), c.clock);
    if (!c.clock) return;
    expectplainlines(dir.readfile(prefix + ".clock.nwk"), "[&R]", c.numtrees);
    const RunResult rooted =
        runpython(dir, "trees/read_plain_trees.py", {prefix + ".clock.nwk", prefix + ".tree", "2", "1", "0"});
    EXPECT_EQ(rooted.status, 0) << rooted.out << rooted.err;
    EXPECT_THAT(rooted.out, HasSubstr("ete3: " + std::to_string(c.numtrees) + " trees"));
}

// Woodmouse has branches at the lower bound of the lengths (0.00001 in the tree file).
INSTANTIATE_TEST_SUITE_P(
    Runs, PlainTreeFiles,
    ::testing::Values(
        PlainCase{"PuzzlingWithClock", "woodmouse.phy", nullptr, {}, "z\ny\n", 1, true},
        PlainCase{"Puzzling", "primates.phy", nullptr, {}, "y\n", 1, false},
        PlainCase{"UserTreesWithClock", "primates.phy",
                  "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n"
                  "(((Human,Gorilla)95,Chimpanzee)80,Orangutan,Gibbon);\n"
                  "((Human,Chimpanzee),(Gorilla,Orangutan),Gibbon);\n",
                  {}, "z\ny\n", 3, true},
        PlainCase{"ConsensusOfUserTrees", "primates.phy",
                  "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n"
                  "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n"
                  "(((Human,Gorilla),Chimpanzee),Orangutan,Gibbon);\n",
                  {"-consensus"}, "y\n", 1, false}),
    [](const ::testing::TestParamInfo<PlainCase>& info) { return std::string(info.param.name); });

// Without branch lengths (-notreelh) the consensus tree goes into the plain file as it was built:
// the tree of the tree file on one line, with its supports.
TEST(PlainTreeFile, ConsensusWithoutLengthsIsTheTreeFilesTreeOnOneLine) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const RunResult r = runzandel(dir, {"-nwk", "-notreelh", "mice.phy"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::string tree = dir.readfile("mice.phy.tree");
    tree.erase(std::remove(tree.begin(), tree.end(), '\n'), tree.end());
    ASSERT_THAT(tree, ::testing::EndsWith(");"));
    EXPECT_EQ(dir.readfile("mice.phy.nwk"), tree.substr(0, tree.size() - 1) + "[&U];\n");
}

}  // namespace
}  // namespace zandel::e2e
