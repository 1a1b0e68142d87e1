// The report file of whole runs: golden reports of the analyses, numbers that agree with the
// other files of the same run, the root of the clock chosen in the menu, and the report left by a
// run that stops with an error.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/golden.h"
#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;

const std::string fixtures = ZANDEL_FIXTURES;

std::string fixturetext(const std::string& relative) {
    std::ifstream in(fixtures + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
}

// The numbers after each occurrence of label in text, read with format.
std::vector<double> valuesafter(const std::string& text, const std::string& label) {
    std::vector<double> out;
    for (std::size_t at = text.find(label); at != std::string::npos; at = text.find(label, at + 1)) {
        double value = 0.0;
        if (std::sscanf(text.c_str() + at + label.size(), "%lf", &value) == 1) out.push_back(value);
    }
    return out;
}

void expectgolden(const std::string& goldenfile, const std::string& report) {
    const std::vector<std::string> differences = goldendifferences(fixturetext("reports/" + goldenfile), report);
    for (const std::string& d : differences) ADD_FAILURE() << goldenfile << " " << d;
}

// "t" fixes the transition/transversion parameter at 2; "z" applies the clock.
struct UserTreeRun {
    RunDirectory dir;
    RunResult result;
    explicit UserTreeRun(const std::string& answers, const std::string& trees = "") {
        dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
        if (trees.empty())
            dir.copyfile(fixtures + "/trees/primates.tre", "primates.tre");
        else
            dir.writefile("primates.tre", trees);
        result = runzandel(dir, {"primates.phy", "primates.tre"}, answers);
    }
    std::string report() const { return dir.readfile("primates.tre.zandel"); }
};

TEST(ReportRun, UserTreeWithClockMatchesItsGoldenReport) {
    UserTreeRun run("t\n2.0\nz\ny\n");
    ASSERT_EQ(run.result.status, 0) << run.result.out << run.result.err;
    const std::string report = run.report();
    expectgolden("primates_usertree_clock.zandel", report);

    // The log-likelihoods of the report are those of the tree file: without, then with clock.
    const std::vector<double> treefile = valuesafter(run.dir.readfile("primates.tre.tree"), "[ lh=");
    ASSERT_EQ(treefile.size(), 2u);
    const std::vector<double> shown = valuesafter(report, "log L: ");
    ASSERT_EQ(shown.size(), 2u);
    EXPECT_NEAR(shown[0], treefile[0], 0.005);
    EXPECT_NEAR(shown[1], treefile[1], 0.005);
    EXPECT_NEAR(valuesafter(report, "log L without clock: ").at(0), treefile[0], 0.005);
    EXPECT_NEAR(valuesafter(report, "log L with clock:    ").at(0), treefile[1], 0.005);
}

// The distance matrix of the report is the distance file of the same run.
TEST(ReportRun, DistancesOnlyMatchesItsGoldenReportAndTheDistanceFile) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
    const RunResult r = runzandel(dir, {"primates.phy"}, "k\nk\nk\nt\n2.0\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string report = dir.readfile("primates.phy.zandel");
    expectgolden("primates_distances.zandel", report);
    const std::string matrix = dir.readfile("primates.phy.dist");
    EXPECT_THAT(report, HasSubstr("substitution and rate heterogeneity.\n\n" + matrix + "\nAverage distance"));
}

// The region counts of the report add up to the quartets analysed.
TEST(ReportRun, LikelihoodMappingMatchesItsGoldenReport) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
    const RunResult r = runzandel(dir, {"-randseed=3", "primates.phy"}, "b\nt\n2.0\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string report = dir.readfile("primates.phy.zandel");
    expectgolden("primates_mapping.zandel", report);
    double areas = 0.0, regions = 0.0;
    for (int k = 1; k <= 7; k++) {
        const std::vector<double> v = valuesafter(report, "Number of quartets in region " + std::to_string(k) + ": ");
        ASSERT_EQ(v.size(), k <= 3 ? 2u : 1u) << k;
        if (k <= 3) areas += v[0];
        regions += v.back();
    }
    EXPECT_EQ(areas, 5.0);
    EXPECT_EQ(regions, 5.0);
}

// The percentages of the areas and regions in the report are those drawn in the diagram.
TEST(ReportRun, MappingPercentagesAreThoseOfTheDiagram) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const RunResult r = runzandel(dir, {"-randseed=7", "mice.phy"}, "b\nn\n0\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    std::vector<double> inreport;
    const std::string report = dir.readfile("mice.phy.zandel");
    const std::size_t from = report.find("LIKELIHOOD MAPPING STATISTICS");
    for (double v : valuesafter(report.substr(from, report.find("TIME STAMP") - from), " (= "))
        inreport.push_back(v);
    std::vector<double> indiagram;
    const std::string eps = dir.readfile("mice.phy.eps");
    for (std::size_t end = eps.find("%) show"); end != std::string::npos; end = eps.find("%) show", end + 1)) {
        const std::size_t open = eps.rfind('(', end);
        indiagram.push_back(std::stod(eps.substr(open + 1, end - open - 1)));
    }
    ASSERT_EQ(inreport.size(), 10u);
    std::sort(inreport.begin(), inreport.end());
    std::sort(indiagram.begin(), indiagram.end());
    EXPECT_EQ(inreport, indiagram);
    EXPECT_THAT(report, HasSubstr("Number of quartets: 1365 (all possible)\n"));
}

// Menu "l": a branch of the tree roots the clock tree there; a number outside the tree means the
// automatic search.
TEST(ReportRun, RootBranchFromTheMenu) {
    struct Case { const char* answer; const char* location; };
    const Case cases[] = {
        {"3", "Root located at branch: 3 \"Gorilla\"  (user specified)\n\n\n"},
        {"6", "Root located at branch: 6 \"internal branch\"  (user specified)\n\n\n"},
        {"99", "Root located at branch: 5 \"Gibbon\"  (automatic search)\n\n"},
        {"0", "Root located at branch: 5 \"Gibbon\"  (automatic search)\n\n"},
    };
    for (const Case& c : cases) {
        UserTreeRun run(std::string("t\n2.0\nz\nl\n") + c.answer + "\ny\n");
        ASSERT_EQ(run.result.status, 0) << c.answer << run.result.out;
        EXPECT_THAT(run.report(), HasSubstr(c.location)) << c.answer;
        EXPECT_THAT(run.report(), HasSubstr("\nTIME STAMP\n"));
    }
}

// A root branch that exists in the first tree but not in a later, less resolved one roots the
// later tree on the outgroup's branch.
TEST(ReportRun, MissingRootBranchFallsBackToTheOutgroup) {
    UserTreeRun run("t\n2.0\nz\nl\n7\ny\n",
                    "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n((Human,Chimpanzee),Gorilla,Orangutan,Gibbon);\n");
    ASSERT_EQ(run.result.status, 0) << run.result.out;
    const std::string report = run.report();
    EXPECT_THAT(report, HasSubstr("Root located at branch: 7 \"internal branch\"  (user specified)"));
    EXPECT_THAT(report, HasSubstr("Root located at branch: 1 \"Human\"  (displayed outgroup)"));
    EXPECT_THAT(report, HasSubstr("MOLECULAR CLOCK LIKELIHOOD RATIO TEST FOR USER TREE # 2"));
    EXPECT_EQ(valuesafter(run.dir.readfile("primates.tre.tree"), "[ lh=").size(), 4u);
}

// A run that stops at a broken second tree keeps what was written before, and nothing makes the
// report look finished.
TEST(ReportRun, StoppedRunLeavesAnUnfinishedReport) {
    UserTreeRun run("t\n2.0\ny\n", "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n(Human,Chimpanzee,Gorilla,Mouse);\n");
    EXPECT_EQ(run.result.status, 1);
    EXPECT_THAT(run.result.out, HasSubstr("Unable to proceed"));
    const std::string report = run.report();
    EXPECT_THAT(report, HasSubstr("MAXIMUM LIKELIHOOD BRANCH LENGTHS OF USER DEFINED TREE # 1 (NO CLOCK)"));
    EXPECT_THAT(report, Not(HasSubstr("USER DEFINED TREE # 2")));
    EXPECT_THAT(report, Not(HasSubstr("TIME STAMP")));
}

}  // namespace
}  // namespace zandel::e2e
