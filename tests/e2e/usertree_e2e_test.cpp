// Evaluation of user trees through the menu: the log-likelihood written to the tree file against
// values computed with independent tools for the same alignment, tree and fixed model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <string>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string fixtures = ZANDEL_FIXTURES;

struct Case {
    const char* id;
    const char* alignment;
    const char* tree;
    const char* answers;  // menu keys fixing the model of the case
    double lnlfixed;      // with the tree's own branch lengths
    double lnloptimised;  // with all branch lengths optimised; 0 when not known
    double boundgap = 0;  // what the reference optimum gains from branches shorter than the
                          // program's lower bound of 0.001 substitutions per 100 sites
};

// Amino acids: "m" steps from the guessed model to Dayhoff, JTT, mtREV24, BLOSUM62, VT, WAG.
// Rate heterogeneity: "w" steps through Gamma, two rates, mixed.
const Case cases[] = {
    {"primates_hky", "primates.phy", "primates.tre", "t\n2.0\n", -3737.827085, -2688.6756},
    // Rooted: the two root edges are summed into one branch (reference in trees/README.md).
    {"primates_hky_rooted", "primates.phy", "primates_rooted.tre", "t\n2.0\n", -3904.2127, -2688.6756},
    {"primates_hky_inv", "primates.phy", "primates.tre", "t\n2.0\nw\nw\ni\n0.3\n", -2966.366798, -2671.6408},
    {"woodmouse_hky_g4", "woodmouse.phy", "woodmouse.tre", "t\n2.0\nw\nc\n4\na\n0.5\n", -1762.981587, -1762.8864, 0.02},
    {"lungfish_tn", "lungfish.phy", "lungfish.tre", "m\nt\n3.0\nr\n2.0\n", -23665.838978, -23344.2402},
    {"laurasiatherian_gtr_g8", "laurasiatherian.phy", "laurasiatherian.tre",
     "m\nm\n1\n1.2\n2\n4.5\n3\n0.8\n4\n1.1\n5\n6\n6\n1\nw\na\n0.8\n", -45556.130856, -45530.5426},
    {"laurasiatherian_hky_inv_g4", "laurasiatherian.phy", "laurasiatherian.tre",
     "t\n3.0\nw\nw\nw\nc\n4\na\n0.6\ni\n0.25\n", -44987.782615, -44986.4606},
    {"chloroplast_jtt", "chloroplast.phy", "chloroplast.tre", "m\nm\n", -77032.521773, -76789.3030},
    {"chloroplast_wag_g4", "chloroplast.phy", "chloroplast.tre", "m\nm\nm\nm\nm\nm\nw\nc\n4\na\n1.0\n", -72696.159430,
     -72692.3423},
    {"chloroplast_dayhoff", "chloroplast.phy", "chloroplast.tre", "m\n", -77113.438383, 0},
    {"chloroplast_mtrev24", "chloroplast.phy", "chloroplast.tre", "m\nm\nm\n", -77776.010126, 0},
    {"chloroplast_blosum62", "chloroplast.phy", "chloroplast.tre", "m\nm\nm\nm\n", -76941.011752, 0},
    {"chloroplast_vt", "chloroplast.phy", "chloroplast.tre", "m\nm\nm\nm\nm\n", -76718.978317, 0},
    {"laurasiatherian_ry_twostate", "laurasiatherian_ry.phy", "laurasiatherian_ry.tre", "", -16998.124042, -16998.0972, 0.02},
};

// The log-likelihoods of the "[ lh=... ]" headers of a tree file, in file order.
std::vector<double> treelikelihoods(const std::string& treefile) {
    std::vector<double> lh;
    for (std::size_t at = treefile.find("[ lh="); at != std::string::npos; at = treefile.find("[ lh=", at + 1)) {
        double value = 0.0;
        if (std::sscanf(treefile.c_str() + at, "[ lh=%lf ]", &value) == 1) lh.push_back(value);
    }
    return lh;
}

double evaluate(const Case& c, bool usebranch) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/" + c.alignment, "data.phy");
    dir.copyfile(fixtures + "/trees/" + c.tree, "trees.tre");
    std::vector<std::string> args = {"data.phy", "trees.tre"};
    if (usebranch) args.insert(args.begin(), "-usebranch");
    const RunResult r = runzandel(dir, args, std::string(c.answers) + "y\n");
    EXPECT_EQ(r.status, 0) << c.id << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Evaluate user defined trees")) << c.id;
    EXPECT_THAT(r.out, HasSubstr("Computing maximum likelihood branch lengths (without clock) for tree # 1\n"));
    const std::vector<double> lh = treelikelihoods(dir.readfile("trees.tre.tree"));
    EXPECT_EQ(lh.size(), 1u) << c.id;
    return lh.empty() ? 0.0 : lh[0];
}

TEST(UserTreeRun, OwnBranchLengthsGiveTheIndependentLikelihood) {
    for (const Case& c : cases) EXPECT_NEAR(evaluate(c, true), c.lnlfixed, 1e-3) << c.id;
}

TEST(UserTreeRun, OptimisedBranchLengthsReachTheIndependentMaximum) {
    for (const Case& c : cases) {
        if (c.lnloptimised == 0) continue;
        const double lh = evaluate(c, false);
        EXPECT_NEAR(lh, c.lnloptimised, 0.01 + c.boundgap) << c.id;
        EXPECT_LE(lh, c.lnloptimised + 0.001) << c.id;
    }
}

}  // namespace
}  // namespace zandel::e2e

namespace zandel::e2e {
namespace {

TEST(UserTreeRun, BrokenTreeFilesStopWithTheirMessage) {
    using namespace std::string_literals;
    const std::string primates = "Human,Chimpanzee,Gorilla,Orangutan,Gibbon";
    struct Case { std::string tree; const char* message; };
    const Case cases[] = {
        {"(Human,Chimpanzee,Gorilla,Orangutan,Gibbon)", "Unable to proceed (no tree in input tree file)"},
        {"(Human,Chimpanzee,(Gorilla,Orangutan);", "Unable to proceed ("},
        {"(Human,Chimpanzee,Gorilla,Orangutan,Mouse);", "Unable to proceed (unknown sequence 'Mouse' in tree)"},
        {"(Human,Chimpanzee,Gorilla,Orangutan);", "Unable to proceed (sequences missing in tree)"},
        {"(Human,Human,Gorilla,Orangutan,Gibbon);", "Unable to proceed (multiple occurence of sequence 'Human' in tree)"},
        {"(Human,Chimpanzee,Go\0rilla,Orangutan,Gibbon);"s, "Unable to proceed (NUL character in tree)"},
        {"(Human,Chimpanzee,[unterminated Gorilla,Orangutan,Gibbon);", "Unable to proceed ("},
        {std::string(10000, '(') + primates + std::string(10000, ')') + ";", "Unable to proceed ("},
        {"(Human,Chimpanzee,Gorilla,Orangutan," + std::string(5000, 'G') + ");", "Unable to proceed ("},
        {"no tree here\n", "Unable to proceed (no tree in input tree file)"},
    };
    for (const Case& c : cases) {
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "data.phy");
        dir.writefile("trees.tre", c.tree);
        const RunResult r = runzandel(dir, {"data.phy", "trees.tre"}, "y\n");
        EXPECT_FALSE(r.timedout) << c.message;
        EXPECT_EQ(r.status, 1) << c.message << r.out.substr(r.out.size() > 400 ? r.out.size() - 400 : 0);
        EXPECT_THAT(r.out, HasSubstr(c.message));
        // The tree file is created before the first tree is read; it must hold no evaluated tree.
        if (dir.contains("trees.tre.tree")) {
            EXPECT_EQ(dir.readfile("trees.tre.tree"), "") << c.message;
        }
    }
}

// Only a readable file selects user-tree evaluation as the default: a directory of the tree file's
// name (the default "intree" or the name given on the command line) leaves quartet puzzling, which
// then runs without asking for a tree file.
TEST(UserTreeRun, ADirectoryNamedLikeTheTreeFileLeavesQuartetPuzzling) {
    struct Case {
        const char* id;
        std::vector<std::string> args;
        const char* treename;
        bool directory;
        const char* mode;
    };
    const Case cases[] = {
        {"intree file", {"data.phy"}, "intree", false, "Evaluate user defined trees"},
        {"intree directory", {"data.phy"}, "intree", true, "Quartet puzzling"},
        {"named directory", {"data.phy", "trees.tre"}, "trees.tre", true, "Quartet puzzling"},
        {"named directory, consensus", {"-consensus", "data.phy", "trees.tre"}, "trees.tre", true, "Quartet puzzling"},
    };
    for (const Case& c : cases) {
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "data.phy");
        if (c.directory)
            std::filesystem::create_directory(dir.path() / c.treename);
        else
            dir.copyfile(fixtures + "/trees/primates.tre", c.treename);
        const RunResult r = runzandel(dir, c.args, "y\n");
        EXPECT_FALSE(r.timedout) << c.id;
        EXPECT_EQ(r.status, 0) << c.id << r.out;
        EXPECT_THAT(r.out, HasSubstr(std::string("Tree search procedure?  ") + c.mode + "\n")) << c.id;
        EXPECT_THAT(r.out, Not(HasSubstr("Please enter a file name for the user trees"))) << c.id;
    }
}

}  // namespace
}  // namespace zandel::e2e
