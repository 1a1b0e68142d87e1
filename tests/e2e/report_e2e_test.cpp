// The report file of whole runs: golden reports of the analyses, numbers that agree with the
// other files of the same run and the root of the clock chosen in the menu.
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

const std::string fixtures = ZANDEL_FIXTURES;

std::string fixturetext(const std::string& relative) {
    std::ifstream in(fixtures + "/" + relative, std::ios::binary);
    EXPECT_TRUE(in.good()) << relative;
    std::stringstream text;
    text << in.rdbuf();
    return text.str();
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

// The per-sequence rows of the quartet statistics as (resolved, partly, unresolved, sum).
std::vector<std::vector<long>> quartetrows(const std::string& report) {
    std::vector<std::vector<long>> rows;
    std::istringstream in(report.substr(report.find("QUARTET STATISTICS")));
    std::string line;
    while (std::getline(in, line) && line.rfind("The table shows", 0) != 0) {
        char name[32];
        long r = 0, p = 0, u = 0, sum = 0;
        double pr = 0, pp = 0, pu = 0;
        const char* const format = "%ld [%lf%%] %ld [%lf%%] %ld [%lf%%] %ld";
        const std::string total = "  #quartets :";
        const bool counted = line.rfind(total, 0) == 0
                                 ? std::sscanf(line.c_str() + total.size(), format, &r, &pr, &p, &pp, &u, &pu, &sum) == 7
                                 : std::sscanf(line.c_str(), " %31s", name) == 1 &&
                                       std::sscanf(line.c_str() + 12, format, &r, &pr, &p, &pp, &u, &pu, &sum) == 7;
        if (counted) rows.push_back({r, p, u, sum});
    }
    return rows;
}

// Quartet puzzling with the clock ("z", automatic root) and the list of distinct puzzling-step
// trees ("j"). The consensus tree has the topology of primates.tre, so its likelihoods and clock
// heights are the independent ones of the user tree run.
TEST(ReportRun, QuartetPuzzlingWithClockMatchesItsGoldenReportAndItsOtherFiles) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
    const RunResult r = runzandel(dir, {"-randseed=3", "primates.phy"}, "j\nt\n2.0\nz\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string report = dir.readfile("primates.phy.zandel");
    expectgolden("primates_puzzling_clock.zandel", report);

    // Each of the 5 sequences lies in 4 of the 5 quartets; each row and the last row add up, and
    // the overall counts are those of the tree search summary.
    const std::vector<std::vector<long>> rows = quartetrows(report);
    ASSERT_EQ(rows.size(), 6u);
    std::vector<long> columns(3, 0);
    for (std::size_t i = 0; i < 5; i++) {
        EXPECT_EQ(rows[i][0] + rows[i][1] + rows[i][2], 4) << i;
        EXPECT_EQ(rows[i][3], 4) << i;
        for (std::size_t k = 0; k < 3; k++) columns[k] += rows[i][k];
    }
    EXPECT_EQ(rows[5][3], 5);
    const char* const summary[] = {"Fully resolved quartets:  ", "Partly resolved quartets: ", "Unresolved quartets:      "};
    for (std::size_t k = 0; k < 3; k++) {
        EXPECT_EQ(columns[k], 4 * rows[5][k]) << k;
        EXPECT_EQ(valuesafter(report, summary[k]).at(0), rows[5][k]) << k;
    }

    // The support values are those of the tree file, and the split counts those of the list of
    // distinct trees: one topology seen in all 1000 steps.
    std::string treefile = dir.readfile("primates.phy.tree");
    treefile.erase(std::remove(treefile.begin(), treefile.end(), '\n'), treefile.end());
    EXPECT_THAT(treefile, HasSubstr("(Orangutan:"));
    EXPECT_EQ(valuesafter(treefile, ")100:").size(), 2u);
    const std::string ptorder = dir.readfile("primates.phy.ptorder");
    ASSERT_EQ(valuesafter(ptorder, "[ ").size(), 1u);
    const double seen = valuesafter(ptorder, "[ 1. ").at(0);
    EXPECT_EQ(valuesafter(report, "  :  "), std::vector<double>(2, seen));
    const std::vector<double> lh = valuesafter(treefile, "[ lh=");
    ASSERT_EQ(lh.size(), 2u);
    EXPECT_NEAR(valuesafter(report, "log L without clock: ").at(0), lh[0], 0.005);
    EXPECT_NEAR(valuesafter(report, "log L with clock:    ").at(0), lh[1], 0.005);
}

// The lines of text from the one starting with first to the one starting with last.
std::string section(const std::string& text, const std::string& first, const std::string& last) {
    const std::size_t from = text.find(first);
    if (from == std::string::npos) return "";
    const std::size_t to = text.find(last, from);
    return text.substr(from, to == std::string::npos ? std::string::npos : text.find('\n', to) + 1 - from);
}

// A single puzzling step: the quartet statistics and the summary of the tree search are those of
// the golden report of 1000 steps (they come from the quartets alone), its one tree gives both
// splits with support 100, each seen once.
TEST(ReportRun, OnePuzzlingStepHasTheQuartetStatisticsOfMany) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
    const RunResult r = runzandel(dir, {"-randseed=3", "primates.phy"}, "n\n1\nt\n2.0\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string report = dir.readfile("primates.phy.zandel");
    std::string golden = section(fixturetext("reports/primates_puzzling_clock.zandel"), "QUARTET STATISTICS",
                                 "Unresolved quartets:");
    const std::string steps = "Number of puzzling steps: 1000\n";
    ASSERT_NE(golden.find(steps), std::string::npos);
    golden.replace(golden.find(steps), steps.size(), "Number of puzzling steps: 1\n");
    for (const std::string& d : goldendifferences(golden, section(report, "QUARTET STATISTICS", "Unresolved quartets:")))
        ADD_FAILURE() << d;
    EXPECT_THAT(report, HasSubstr("trees that have been generated in the 1 puzzling steps.\n"));
    EXPECT_EQ(valuesafter(report, "  :  "), std::vector<double>(2, 1.0));
    std::string treefile = dir.readfile("primates.phy.tree");
    treefile.erase(std::remove(treefile.begin(), treefile.end(), '\n'), treefile.end());
    EXPECT_EQ(valuesafter(treefile, ")100:").size(), 2u);
}

// -qsupport: each split of the primates tree has 3 quartets across it, all fully resolved in its
// favour (reports/primates_quartets.tsv), and the tree string is shown a second time.
TEST(ReportRun, QuartetSupportOfThePuzzlingTree) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
    const RunResult r = runzandel(dir, {"-randseed=3", "-qsupport", "primates.phy"}, "t\n2.0\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(dir.readfile("primates.phy.zandel"),
                HasSubstr("Quartet puzzling tree (in CLUSTAL W notation):\n\n"
                          "(Human,((Orangutan,Gibbon)100,Gorilla)100,Chimpanzee);\n"
                          "(Human,((Orangutan,Gibbon)100,Gorilla)100,Chimpanzee);\n"));
    EXPECT_THAT(dir.readfile("primates.phy.zandel"),
                HasSubstr(" **...  :  1000   f+=100|p+=0|f-=0|p-=0|ur=0/3\n"
                          " ***..  :  1000   f+=100|p+=0|f-=0|p-=0|ur=0/3\n"));
}

// Three user trees, two of them alike: one split in all three (100), one in two (67), one in a
// single tree, which conflicts with the second and is listed as incongruent.
TEST(ReportRun, ConsensusOfUserTreesMatchesItsGoldenReportAndTheTreeFile) {
    const std::string trees =
        "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n"
        "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n"
        "(((Human,Gorilla),Chimpanzee),Orangutan,Gibbon);\n";
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
    dir.writefile("primates.tre", trees);
    const RunResult r = runzandel(dir, {"-consensus", "primates.phy", "primates.tre"}, "t\n2.0\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string report = dir.readfile("primates.tre.zandel");
    expectgolden("primates_consensus.zandel", report);
    std::string treefile = dir.readfile("primates.tre.tree");
    treefile.erase(std::remove(treefile.begin(), treefile.end(), '\n'), treefile.end());
    EXPECT_EQ(valuesafter(treefile, ")100:").size(), 1u);
    EXPECT_EQ(valuesafter(treefile, ")67:").size(), 1u);
    EXPECT_NEAR(valuesafter(report, "log L: ").at(0), valuesafter(treefile, "[ lh=").at(0), 0.005);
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

}  // namespace
}  // namespace zandel::e2e
