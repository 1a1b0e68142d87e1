// Whole runs of user-tree evaluation with parameter estimation: the estimation on the first user
// tree, the tree tests in the report and the site-likelihood file.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string fixtures = ZANDEL_FIXTURES;

// A first tree that cannot be read stops with the reader's message before any estimation, and
// no report is written, even when later trees are fine.
TEST(EstimationRun, UnreadableFirstTreeStopsBeforeTheEstimation) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "data.phy");
    dir.writefile("trees.tre", "(Human,Chimpanzee,Gorilla,Orangutan,Mouse);\n(Human,Chimpanzee,(Gorilla,Orangutan),Gibbon);\n");
    const RunResult r = runzandel(dir, {"data.phy", "trees.tre"}, "y\n");
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("Unable to proceed (unknown sequence 'Mouse' in tree)"));
    EXPECT_THAT(r.out, Not(HasSubstr("Optimizing missing")));
    EXPECT_FALSE(dir.contains("trees.tre.zandel"));
}

// Six trees with the transition/transversion parameter estimated on the first: one estimation
// message, every tree evaluated, the comparison table after the last tree section, and the site
// log-likelihoods of each tree summing to its log-likelihood in the tree file.
TEST(EstimationRun, SeveralTreesGiveTheTestTableAndTheSiteLikelihoodFile) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/lungfish.phy", "data.phy");
    dir.copyfile(fixtures + "/trees/lungfish_nni.tre", "trees.tre");
    const RunResult r = runzandel(dir, {"-wsl", "-wsr", "-randseed=7", "data.phy", "trees.tre"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string estimating = "Optimizing missing substitution process parameters\n";
    EXPECT_EQ(r.out.find(estimating), r.out.rfind(estimating));
    EXPECT_THAT(r.out, HasSubstr(estimating + "Writing parameters to file trees.tre.zandel\n"));
    EXPECT_THAT(r.out, HasSubstr("Performing single sided KH test.\nPerforming ELW test.\nPerforming SH test.\n"));
    EXPECT_THAT(r.out, HasSubstr("       Site likelihoods (PHYLIP):  trees.tre.sitelh\n"));

    const std::string report = dir.readfile("trees.tre.zandel");
    EXPECT_THAT(report, HasSubstr("\n\nCOMPARISON OF USER TREES (NO CLOCK)\n\n"));
    EXPECT_THAT(report, HasSubstr("point of the log-likelihoods.\n"));

    std::vector<double> lh;
    const std::string trees = dir.readfile("trees.tre.tree");
    for (std::size_t at = trees.find("[ lh="); at != std::string::npos; at = trees.find("[ lh=", at + 1)) {
        double value = 0.0;
        if (std::sscanf(trees.c_str() + at, "[ lh=%lf ]", &value) == 1) lh.push_back(value);
    }
    ASSERT_EQ(lh.size(), 6u);

    std::istringstream sites(dir.readfile("trees.tre.sitelh"));
    int rows = 0, numsites = 0;
    sites >> rows >> numsites;
    EXPECT_EQ(rows, 6);
    EXPECT_EQ(numsites, 1998);
    for (int t = 0; t < rows; t++) {
        std::string name;
        sites >> name;
        EXPECT_EQ(name, "tr" + std::to_string(t + 1));
        double sum = 0.0;
        for (int s = 0; s < numsites; s++) {
            double x = 0.0;
            sites >> x;
            sum += x;
        }
        EXPECT_NEAR(sum, lh[t], 0.5e-5 * numsites + 1e-6) << t + 1;  // five decimals per site
    }
    EXPECT_TRUE(sites.good());

    // Uniform rates: every site has rate 1.
    std::string rates = " 1 1998 1 \nuniform   ";
    for (int s = 0; s < 1998; s++) rates += " 1.0";
    EXPECT_EQ(dir.readfile("trees.tre.siterate"), rates + "\n");
}

// Gamma rates estimated on the first of two trees, or on the NJ tree: the site-rate file lists
// the rate of the best category of every site, each one of the four category rates, and the
// report names the tree the categories come from, the first user tree in both cases.
TEST(EstimationRun, SiteRatesOfTheGammaCategories) {
    for (const char* dialogue : {"w\nc\n4\ny\n", "x\nw\nc\n4\ny\n"}) {
        SCOPED_TRACE(dialogue);
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "data.phy");
        dir.writefile("trees.tre", "(Human,Chimpanzee,(Gorilla,(Orangutan,Gibbon)));\n((Human,Gorilla),Chimpanzee,(Orangutan,Gibbon));\n");
        const RunResult r = runzandel(dir, {"-wsr", "data.phy", "trees.tre"}, dialogue);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr("Optimizing missing rate heterogeneity parameters\n"));
        std::istringstream in(dir.readfile("trees.tre.siterate"));
        int one = 0, numsites = 0, cats = 0;
        std::string name;
        in >> one >> numsites >> cats >> name;
        EXPECT_EQ(numsites, 895);
        EXPECT_EQ(cats, 4);
        EXPECT_EQ(name, "4rates");
        std::vector<double> seen;
        for (int s = 0; s < numsites; s++) {
            double rate = 0.0;
            in >> rate;
            EXPECT_GT(rate, 0.0);
            bool known = false;
            for (double x : seen) known = known || std::fabs(x - rate) < 1e-9;
            if (!known) seen.push_back(rate);
        }
        EXPECT_TRUE(in.good());
        EXPECT_GE(seen.size(), 2u);
        EXPECT_LE(seen.size(), 4u);

        // The report lists the category of every site, 30 to a line: 29 full lines and 25 sites.
        const std::string report = dir.readfile("trees.tre.zandel");
        const std::string head = "\nCombination of categories that contributes the most to the likelihood\n"
                                 "(computation done without clock assumption assuming 1st user tree):\n\n";
        const std::size_t at = report.find(head);
        ASSERT_NE(at, std::string::npos) << report;
        std::istringstream listing(report.substr(at + head.size()));
        std::string line;
        int listed = 0;
        for (int l = 0; l < 30 && std::getline(listing, line); l++) {
            std::istringstream values(line);
            for (int c; values >> c; listed++) {
                EXPECT_GE(c, 1);
                EXPECT_LE(c, 4);
            }
        }
        EXPECT_EQ(listed, 895);
    }
}

// Quartet puzzling with the clock switched on and Gamma rates estimated on the NJ tree: the
// consensus tree is evaluated without and with clock, and the best rate categories are those of
// the consensus tree.
TEST(EstimationRun, PuzzlingAfterEstimationOnTheNeighborJoiningTree) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    const RunResult r = runzandel(dir, {"-randseed=1", "p.phy"}, "z\nw\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("Optimizing missing rate heterogeneity parameters\n"));
    const std::string report = dir.readfile("p.phy.zandel");
    EXPECT_THAT(report, HasSubstr("(computation done without clock assumption assuming quartet-puzzling tree):\n"));
    EXPECT_THAT(report, HasSubstr("BRANCH LENGTHS OF CONSENSUS TREE (WITH CLOCK)"));
    EXPECT_THAT(r.out, Not(HasSubstr("ERROR: no rate combination computed before output!!!")));
}

}  // namespace
}  // namespace zandel::e2e
