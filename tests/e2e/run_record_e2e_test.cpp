// The run record of -json: every record the runs write is checked against the published schema
// (python3-jsonschema), and its numbers are those of the report, the tree file and the console
// of the same run, printed in their formats; the likelihoods and frequencies also against
// independent references.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdio>
#include <fstream>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/golden.h"
#include "e2e/process.h"
#include "e2e/python_tools.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using nlohmann::json;

// The directory comes from a macro set at build time. RecordRun copies the alignment out of it, so
// the program writes its output files beside the copy and not among the fixtures.
const std::string fixtures = ZANDEL_FIXTURES;

// printf into a string, for the texts the report prints a number with.
template <class... Args>
std::string format(const char* pattern, Args... args) {
    // Text beyond 511 characters would be cut off here, and a HasSubstr check would then compare
    // just the beginning. The arguments pass through C varargs, so each json value must first be
    // fetched with the exact type its pattern names, such as int for %d or unsigned long for %lu.
    char text[512];
    std::snprintf(text, sizeof text, pattern, args...);
    return text;
}

// A run on primates.phy (and a user tree file) in a fresh directory, with -json.
struct RecordRun {
    RunDirectory dir;
    RunResult result;
    json record;
    // The program names its output after the last input file: primates.phy alone gives
    // primates.phy.json, while a run with user trees gives primates.tre.json.
    std::string prefix;
    // The constructor does the whole run, so a test starts with the record already checked against
    // the schema and loaded. The args are taken by value because the switch and the file names are
    // added to them, and each line of answers replies to one menu prompt.
    RecordRun(std::vector<std::string> args, const std::string& answers, const std::string& trees = "") {
        dir.copyfile(fixtures + "/alignments/primates.phy", "primates.phy");
        // The switch goes in front of the caller's options, and expectcommonparts expects it as
        // the second word of the recorded command line. Both places must change together.
        args.insert(args.begin(), "-json");
        args.push_back("primates.phy");
        prefix = "primates.phy";
        if (!trees.empty()) {
            dir.writefile("primates.tre", trees);
            args.push_back("primates.tre");
            prefix = "primates.tre";
        }
        result = runzandel(dir, args, answers);
        // A fatal ASSERT cannot be used in a constructor, so after a failed run the code still
        // goes on to the validation and the reading. The program's output is added to the message
        // because it explains the later failures.
        EXPECT_EQ(result.status, 0) << result.out << result.err;
        expectvalidrecord(dir, prefix + ".json");
        record = readrecord(dir, prefix + ".json");
    }
    // The file is read again at every call, so the tests keep the text in a local variable when
    // they search it many times.
    std::string report() const { return dir.readfile(prefix + ".zandel"); }
    std::string treefile() const { return dir.readfile(prefix + ".tree"); }
};

// Written unrooted, with three branches at the outermost level. Trees 1 and 2 share the split of
// Orangutan and Gibbon from the rest, trees 1 and 3 share the pair Human and Chimpanzee, and trees
// 2 and 3 share no internal split.
const std::string threetrees =
    "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n"
    "(((Human,Gorilla),Chimpanzee),Orangutan,Gibbon);\n"
    "((Human,Chimpanzee),(Gorilla,Orangutan),Gibbon);\n";

// The parts every record has: the program, the run, the data as the report shows it, the model
// frequencies as the reference computed them, the stage times of the console, the files written.
void expectcommonparts(const RecordRun& run, const std::vector<std::string>& args, const std::vector<std::string>& answers) {
    const json& r = run.record;
    const std::string report = run.report();
    EXPECT_EQ(r["schema_version"], "1.3");
    EXPECT_EQ(r["program"]["version"], "5.2.pl3");
    std::vector<std::string> words = {"zandel", "-json"};
    words.insert(words.end(), args.begin(), args.end());
    EXPECT_EQ(r["command_line"].get<std::vector<std::string>>(), words);
    EXPECT_EQ(r["menu_answers"].get<std::vector<std::string>>(), answers);
    EXPECT_THAT(run.result.out, HasSubstr(format("RANDOM SEED: %d\n", r["seed"].get<int>())));
    EXPECT_GE(r["threads"].get<int>(), 1);
    EXPECT_EQ(r["processes"], 1);

    const json& data = r["data"];
    EXPECT_EQ(data["type"], "nucleotide");
    EXPECT_THAT(report, HasSubstr(format("Input data: 5 sequences with %d nucleotide sites\n", data["sites"].get<int>())));
    EXPECT_THAT(report, HasSubstr(format("Number of constant sites: %d (", data["constant_sites"].get<int>())));
    EXPECT_THAT(report, HasSubstr(format("Number of site patterns: %d\n", data["patterns"].get<int>())));
    EXPECT_THAT(report, HasSubstr(format("Number of constant site patterns: %d (", data["constant_patterns"].get<int>())));
    const std::vector<std::string> names = {"Human", "Chimpanzee", "Gorilla", "Orangutan", "Gibbon"};
    ASSERT_EQ(data["sequences"].size(), names.size());
    for (std::size_t t = 0; t < names.size(); t++) {
        const json& s = data["sequences"][t];
        EXPECT_EQ(s["name"], names[t]);
        const double p = s["composition_p"];
        EXPECT_THAT(report, HasSubstr(format(" %-10s        %s         %6.2f%%", names[t].c_str(),
                                             s["composition_passed"].get<bool>() ? "passed" : "failed", 100 * p)));
    }

    // The frequencies of the reference (counted from the alignment by an independent program).
    const double reference[4] = {0.31195530726256981, 0.32893854748603352, 0.1059217877094972, 0.25318435754189944};
    const json& frequencies = r["model"]["frequencies"];
    ASSERT_EQ(frequencies.size(), 4u);
    for (int k = 0; k < 4; k++) {
        EXPECT_NEAR(frequencies[k]["frequency"].get<double>(), reference[k], 1e-12);
        EXPECT_THAT(report, HasSubstr(format(" pi(%s) = %5.1f%%\n", frequencies[k]["state"].get<std::string>().c_str(),
                                             100 * frequencies[k]["frequency"].get<double>())));
    }

    const json& times = r["times"];
    EXPECT_THAT(run.result.out, HasSubstr(format("The parameter estimation took %.2f seconds", times["parameter_estimation"].get<double>())));
    EXPECT_THAT(run.result.out, HasSubstr(format("The computation took %.2f seconds", times["computation"].get<double>())));
    EXPECT_THAT(run.result.out, HasSubstr(format("     including input %.2f seconds", times["whole_run"].get<double>())));

    const std::vector<std::string> files = r["files"].get<std::vector<std::string>>();
    ASSERT_FALSE(files.empty());
    EXPECT_EQ(files.back(), run.prefix + ".json");
    EXPECT_EQ(std::set<std::string>(files.begin(), files.end()).size(), files.size());
    for (const std::string& f : files) EXPECT_TRUE(run.dir.contains(f)) << f;
    for (const char* extension : {".zandel", ".dist"})
        EXPECT_NE(std::find(files.begin(), files.end(), run.prefix + extension), files.end()) << extension;
}

// Quartet puzzling with the clock, the transition/transversion parameter fixed at 2.
TEST(RunRecord, QuartetPuzzlingWithClockHoldsTheNumbersOfReportAndTreeFile) {
    // These are the words expected in the record, with the file name, while RecordRun below gets
    // the option alone.
    const std::vector<std::string> args = {"-nwk", "primates.phy"};
    RecordRun run({"-nwk"}, "t\n2.0\nz\ny\n");
    expectcommonparts(run, args, {"t", "2.0", "z", "y"});
    const json& r = run.record;
    const std::string report = run.report();
    EXPECT_EQ(r["analysis"], "quartet puzzling");

    // A fixed parameter has a value but a null standard error. The exact comparison is sound
    // because 2.0 has an exact binary form.
    const json& ts = r["model"]["parameters"]["ts_tv"];
    EXPECT_EQ(ts["value"], 2.0);
    EXPECT_EQ(ts["estimated"], false);
    EXPECT_TRUE(ts["se"].is_null());
    EXPECT_EQ(r["model"]["rate_heterogeneity"]["model"], "uniform");

    // The consensus tree: its two log-likelihoods in the tree file, the one without clock that of
    // the reference for this topology and model, the clock test as the report has it.
    ASSERT_EQ(r["trees"].size(), 1u);
    const json& tree = r["trees"][0];
    EXPECT_EQ(tree["kind"], "consensus");
    // The first value is the likelihood without clock, the second the one with clock. The size
    // check protects both index accesses below.
    const std::vector<double> treefile = valuesafter(run.treefile(), "[ lh=");
    ASSERT_EQ(treefile.size(), 2u);
    // The tree file has six decimals, so both sides are printed that way before they are compared;
    // further digits in the record do not matter.
    EXPECT_EQ(format("%.6f", tree["log_likelihood"].get<double>()), format("%.6f", treefile[0]));
    // This value comes from outside the program, so it also catches an error that the record and
    // the tree file share. The tolerance leaves room for small differences in the optimisation.
    EXPECT_NEAR(tree["log_likelihood"].get<double>(), -2688.6756, 0.01);
    const json& clock = tree["clock"];
    EXPECT_EQ(format("%.6f", clock["log_likelihood"].get<double>()), format("%.6f", treefile[1]));
    EXPECT_THAT(report, HasSubstr(format("Likelihood ratio test statistic delta: %.2f\n", clock["test"]["delta"].get<double>())));
    EXPECT_THAT(report, HasSubstr(format("Degress of freedom of chi-square distribution: %d\n", clock["test"]["df"].get<int>())));
    // The record stores the significance as a fraction, so 0.05 would be looked for as "5.00%".
    EXPECT_THAT(report, HasSubstr(format("Critical significance level: %.2f%%\n", 100 * clock["test"]["p"].get<double>())));
    EXPECT_THAT(report, HasSubstr(format("Root located at branch: %d ", clock["root_branch"].get<int>())));
    // The record holds the tree without a line end and the file closes with one. The whole file is
    // compared, so it may contain nothing but this tree.
    EXPECT_EQ(tree["newick"].get<std::string>() + "\n", run.dir.readfile("primates.phy.nwk"));
    EXPECT_EQ(clock["newick"].get<std::string>() + "\n", run.dir.readfile("primates.phy.clock.nwk"));

    // Puzzling and its consensus: the counts of the report, each split as its bipartition line.
    const json& qp = r["quartet_puzzling"];
    EXPECT_EQ(qp["steps"], 1000);
    EXPECT_THAT(report, HasSubstr(format("Analysed quartets: %lu\n", qp["quartets"].get<unsigned long>())));
    EXPECT_THAT(report, HasSubstr(format("Fully resolved quartets:  %lu (", qp["fully_resolved"].get<unsigned long>())));
    EXPECT_THAT(report, HasSubstr(format("Partly resolved quartets: %lu (", qp["partly_resolved"].get<unsigned long>())));
    EXPECT_THAT(report, HasSubstr(format("Unresolved quartets:      %lu (", qp["unresolved"].get<unsigned long>())));
    const json& consensus = r["consensus"];
    EXPECT_EQ(consensus["trees"], 1000);
    EXPECT_EQ(consensus["outgroup"], "Human");
    const std::vector<std::string> names = {"Human", "Chimpanzee", "Gorilla", "Orangutan", "Gibbon"};
    // A fully resolved unrooted tree of five sequences has 5 - 3 = 2 internal splits.
    ASSERT_EQ(consensus["splits"].size(), 2u);
    for (const json& split : consensus["splits"]) {
        // The report draws a split as one character per sequence in alignment order. The sequences
        // listed in the record become dots and the others stay stars, so a split listing Orangutan
        // and Gibbon is looked for as "***..".
        std::string pattern(names.size(), '*');
        for (const json& name : split["sequences"])
            pattern[std::find(names.begin(), names.end(), name.get<std::string>()) - names.begin()] = '.';
        EXPECT_THAT(report, HasSubstr(format(" %s  :  %lu\n", pattern.c_str(), split["count"].get<unsigned long>())));
        EXPECT_EQ(split["support"], 100);  // every quartet agrees with the reference tree
    }
    // Parts that this analysis does not produce are expected as null, not as empty objects.
    EXPECT_TRUE(r["tree_tests"].is_null());
    EXPECT_TRUE(r["likelihood_mapping"].is_null());
    const std::vector<std::string> files = r["files"].get<std::vector<std::string>>();
    for (const char* name : {"primates.phy.tree", "primates.phy.nwk", "primates.phy.clock.nwk"})
        EXPECT_NE(std::find(files.begin(), files.end(), name), files.end()) << name;
}

// One row of a comparison table of the report, as the record gives it.
std::string comparisonrow(const json& row, bool clock) {
    // The spacing copies the report's columns exactly, because the finished row is searched for as
    // one piece of text. A change to the table layout must be repeated here.
    std::string s = format("%2d %10.2f %8.2f ", row["tree"].get<int>(), row["log_likelihood"].get<double>(),
                           row["difference"].get<double>());
    // In the best row a marker of the same width, 12 characters, stands in place of the standard
    // error, and se is not read at all. The table without clock prints four decimals, the one with
    // clock two.
    s += row["best"].get<bool>() ? " <---- best " : format(clock ? "%11.2f " : "%11.4f ", row["se"].get<double>());
    // The keys are put together from the test name, giving p_1skh with in_1skh and p_sh with
    // in_sh. The flag is shown as a plus or minus sign after the value.
    for (const char* test : {"1skh", "sh"})
        s += format("   %6.4f %c", row[std::string("p_") + test].get<double>(), row[std::string("in_") + test].get<bool>() ? '+' : '-');
    // The weight is stored under elw, without the p_ prefix, so it cannot be handled in the loop
    // above.
    s += format("   %6.4f %c", row["elw"].get<double>(), row["in_elw"].get<bool>() ? '+' : '-');
    // This column has a sign but no p-value, and the best tree shows a word of equal width
    // instead.
    s += row["best"].get<bool>() ? "    best" : (row["in_2skh"].get<bool>() ? "       +" : "       -");
    return s + "\n";
}

// Three user trees with Gamma rates and the clock, every parameter estimated: the estimates with
// their standard errors, the log-likelihood of every tree and every row of both comparisons.
TEST(RunRecord, UserTreesHoldTheEstimatesLikelihoodsAndTreeTestsOfTheReport) {
    // No answer sets the transition/transversion parameter here, unlike in the other menu runs, so
    // the program estimates it and the record must hold a standard error.
    RecordRun run({}, "w\nz\ny\n", threetrees);
    expectcommonparts(run, {"primates.phy", "primates.tre"}, {"w", "z", "y"});
    const json& r = run.record;
    const std::string report = run.report();
    EXPECT_EQ(r["analysis"], "user trees");

    const json& ts = r["model"]["parameters"]["ts_tv"];
    EXPECT_EQ(ts["estimated"], true);
    EXPECT_THAT(report, HasSubstr(format("Transition/transversion parameter (estimated from data set): %.2f (S.E. %.2f)\n",
                                         ts["value"].get<double>(), ts["se"].get<double>())));
    const json& rates = r["model"]["rate_heterogeneity"];
    EXPECT_EQ(rates["model"], "gamma");
    EXPECT_THAT(report, HasSubstr(format("Gamma distribution parameter alpha (estimated from data set): %.2f (S.E. %.2f)\n",
                                         rates["alpha"]["value"].get<double>(), rates["alpha"]["se"].get<double>())));
    EXPECT_THAT(report, HasSubstr(format("Number of Gamma rate categories: %d\n", rates["gamma_categories"].get<int>())));
    ASSERT_EQ(rates["categories"].size(), rates["gamma_categories"].get<std::size_t>());
    // The report counts categories from 1 and the record's array from 0. The cast is needed
    // because %d expects an int and k is a size_t.
    for (std::size_t k = 0; k < rates["categories"].size(); k++)
        EXPECT_THAT(report, HasSubstr(format("  %d         %.4f         %.4f\n", static_cast<int>(k + 1),
                                             rates["categories"][k]["rate"].get<double>(),
                                             rates["categories"][k]["probability"].get<double>())));

    // The tree file holds each tree without, then with clock.
    const std::vector<double> treefile = valuesafter(run.treefile(), "[ lh=");
    ASSERT_EQ(treefile.size(), 6u);
    ASSERT_EQ(r["trees"].size(), 3u);
    for (int t = 0; t < 3; t++) {
        const json& tree = r["trees"][t];
        EXPECT_EQ(tree["kind"], "user");
        EXPECT_EQ(tree["number"], t + 1);
        // Tree t has its values at 2t and 2t + 1, so the third tree (t = 2) uses entries 4 and 5
        // of the six.
        EXPECT_EQ(format("%.6f", tree["log_likelihood"].get<double>()), format("%.6f", treefile[2 * t]));
        EXPECT_EQ(format("%.6f", tree["clock"]["log_likelihood"].get<double>()), format("%.6f", treefile[2 * t + 1]));
        // The heading and the likelihood are searched for as one text, which ties the value to the
        // tree with this number.
        EXPECT_THAT(report, HasSubstr(format("MOLECULAR CLOCK LIKELIHOOD RATIO TEST FOR USER TREE # %d\n\n"
                                             "log L without clock: %.2f", t + 1, tree["log_likelihood"].get<double>())));
    }
    const json& tests = r["tree_tests"];
    ASSERT_EQ(tests["no_clock"].size(), 3u);
    ASSERT_EQ(tests["clock"].size(), 3u);
    // The two headings cut the report into sections, so a row of one table cannot be satisfied by
    // the other. The table without clock has to come first for the length withclock - noclock to
    // be right.
    const std::size_t noclock = report.find("COMPARISON OF USER TREES (NO CLOCK)");
    const std::size_t withclock = report.find("COMPARISON OF USER TREES (WITH CLOCK)");
    // Both positions must be found before substr uses them, since a start of npos would throw.
    ASSERT_NE(noclock, std::string::npos);
    ASSERT_NE(withclock, std::string::npos);
    for (int t = 0; t < 3; t++) {
        EXPECT_THAT(report.substr(noclock, withclock - noclock), HasSubstr(comparisonrow(tests["no_clock"][t], false)));
        EXPECT_THAT(report.substr(withclock), HasSubstr(comparisonrow(tests["clock"][t], true)));
        // Both places hold the same unrounded number, so they are compared directly and not
        // through a printed format.
        EXPECT_EQ(tests["no_clock"][t]["log_likelihood"], r["trees"][t]["log_likelihood"]);
    }
    // The expected likelihood weights share out a total of 1 among the compared trees; the
    // tolerance covers rounding in the sum.
    double weights = 0;
    for (const json& row : tests["no_clock"]) weights += row["elw"].get<double>();
    EXPECT_NEAR(weights, 1.0, 1e-9);
    EXPECT_TRUE(r["consensus"].is_null());
    EXPECT_TRUE(r["quartet_puzzling"].is_null());
}

// The consensus of three user trees: the splits in all three (100) and in two (67).
TEST(RunRecord, ConsensusOfUserTreesHoldsItsSplitsAndSupports) {
    // Trees 1 and 2 are the same and the third pairs Human with Gorilla instead. That pair occurs
    // in one tree of three and is not among the two splits expected below.
    RecordRun run({"-consensus"}, "t\n2.0\ny\n",
                  "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n"
                  "(((Human,Chimpanzee),Gorilla),Orangutan,Gibbon);\n"
                  "(((Human,Gorilla),Chimpanzee),Orangutan,Gibbon);\n");
    expectcommonparts(run, {"-consensus", "primates.phy", "primates.tre"}, {"t", "2.0", "y"});
    const json& r = run.record;
    EXPECT_EQ(r["analysis"], "consensus");
    const json& consensus = r["consensus"];
    EXPECT_EQ(consensus["trees"], 3);
    ASSERT_EQ(consensus["splits"].size(), 2u);
    // The splits are expected with the most frequent first. Found in 3 of 3 trees gives a support
    // of 100, and 2 of 3 gives 66.7, rounded to 67.
    EXPECT_EQ(consensus["splits"][0]["count"], 3);
    EXPECT_EQ(consensus["splits"][0]["support"], 100);
    EXPECT_EQ(consensus["splits"][1]["count"], 2);
    EXPECT_EQ(consensus["splits"][1]["support"], 67);
    using names = std::vector<std::string>;
    // Sets are compared so that the order of the names within a split does not matter.
    EXPECT_EQ(std::set<std::string>(consensus["splits"][0]["sequences"].begin(), consensus["splits"][0]["sequences"].end()),
              (std::set<std::string>{"Orangutan", "Gibbon"}));
    // Human and Chimpanzee stand against the other three, and the record lists the side without
    // the outgroup Human, hence three names.
    EXPECT_EQ(consensus["splits"][1]["sequences"].get<names>().size(), 3u);
    ASSERT_EQ(r["trees"].size(), 1u);
    EXPECT_EQ(format("%.6f", r["trees"][0]["log_likelihood"].get<double>()),
              format("%.6f", valuesafter(run.treefile(), "[ lh=").at(0)));
    // The consensus has the topology of the quartet puzzling tree, and the parameter is again
    // fixed at 2, so the same reference value applies.
    EXPECT_NEAR(r["trees"][0]["log_likelihood"].get<double>(), -2688.6756, 0.01);
}

// Likelihood mapping of all quartets: the counts of the areas and regions of the report.
TEST(RunRecord, LikelihoodMappingHoldsTheCountsOfTheReport) {
    RecordRun run({"-randseed=3"}, "b\nt\n2.0\ny\n");
    expectcommonparts(run, {"-randseed=3", "primates.phy"}, {"b", "t", "2.0", "y"});
    const json& r = run.record;
    EXPECT_EQ(r["seed"], 3);
    EXPECT_EQ(r["analysis"], "likelihood mapping");
    const std::string report = run.report();
    const json& lm = r["likelihood_mapping"];
    EXPECT_EQ(lm["random"], false);
    EXPECT_THAT(report, HasSubstr(format("Number of quartets: %llu (all possible)\n", lm["quartets"].get<unsigned long long>())));
    unsigned long sum = 0;
    for (int k = 0; k < 3; k++) {
        EXPECT_THAT(report, HasSubstr(format("Number of quartets in region %d: %lu (", k + 1, lm["areas"][k].get<unsigned long>())));
        sum += lm["areas"][k].get<unsigned long>();
    }
    EXPECT_EQ(sum, lm["quartets"].get<unsigned long>());
    EXPECT_THAT(report, HasSubstr(format("Number of quartets in region 7: %lu (", lm["regions"][6].get<unsigned long>())));
    for (int k = 0; k < 6; k++) {
        const json& halves = lm["region_halves"][k];
        std::vector<unsigned long> counts;
        for (const auto& item : halves.items()) counts.push_back(item.value().get<unsigned long>());
        ASSERT_EQ(counts.size(), 2u);
        EXPECT_THAT(report, HasSubstr(format("Number of quartets in region %d: %lu (", k + 1, lm["regions"][k].get<unsigned long>())));
        EXPECT_EQ(counts[0] + counts[1], lm["regions"][k].get<unsigned long>()) << k + 1;
    }
    EXPECT_TRUE(r["trees"].empty());
    EXPECT_TRUE(r["consensus"].is_null());

    // The distances: those of the distance file to its five decimals, and the independent
    // reference for HKY with ts 2 within the minimiser's tolerance.
    const json& distances = r["distances"];
    const auto rows = [](const std::string& text) {
        std::vector<std::vector<std::string>> out;
        std::istringstream in(text);
        std::string line;
        std::getline(in, line);  // the number of sequences
        while (std::getline(in, line)) {
            std::istringstream words(line);
            std::vector<std::string> row;
            for (std::string w; words >> w;) row.push_back(w);
            out.push_back(std::vector<std::string>(row.begin() + 1, row.end()));
        }
        return out;
    };
    const auto file = rows(run.dir.readfile("primates.phy.dist"));
    std::ifstream referencefile(fixtures + "/reference/primates_hky.dist");
    std::stringstream referencetext;
    referencetext << referencefile.rdbuf();
    const auto reference = rows(referencetext.str());
    ASSERT_EQ(distances.size(), 5u);
    ASSERT_EQ(file.size(), 5u);
    ASSERT_EQ(reference.size(), 5u);
    for (std::size_t i = 0; i < 5; i++) {
        ASSERT_EQ(distances[i].size(), 5u);
        for (std::size_t j = 0; j < 5; j++) {
            const double d = distances[i][j];
            EXPECT_EQ(format("%.5f", d), file[i][j]) << i << "," << j;
            const double w = std::stod(reference[i][j]);
            EXPECT_NEAR(d, w, 1e-6 + 1e-4 * w) << i << "," << j;
        }
    }
}

// Distances only, with two rates: no tree, no test, no analysis result, still a valid record of
// the data and the model, with the fraction of invariable sites and its S.E. of the report.
TEST(RunRecord, DistancesOnlyHoldsDataAndModel) {
    RecordRun run({}, "k\nk\nk\nt\n2.0\nw\nw\ny\n");
    expectcommonparts(run, {"primates.phy"}, {"k", "k", "k", "t", "2.0", "w", "w", "y"});
    const json& r = run.record;
    EXPECT_EQ(r["analysis"], "distances");
    const json& rates = r["model"]["rate_heterogeneity"];
    EXPECT_EQ(rates["model"], "two rates");
    const json& pinv = rates["invariable_sites"];
    EXPECT_EQ(pinv["estimated"], true);
    EXPECT_THAT(run.report(), HasSubstr(format("Fraction of invariable sites (estimated from data set): %.2f (S.E. %.2f)\n",
                                               pinv["value"].get<double>(), pinv["se"].get<double>())));
    EXPECT_GT(pinv["se"].get<double>(), 0.0);
    EXPECT_TRUE(r["trees"].empty());
    for (const char* part : {"tree_tests", "quartet_puzzling", "consensus", "likelihood_mapping"}) EXPECT_TRUE(r[part].is_null()) << part;
}

// GTR with its rates estimated (-gtrrates=estimate) on the first user tree: the record holds each
// estimated rate and its S.E. as the report prints them, G-T is 1, and the settings name the option.
TEST(RunRecord, EstimatedGtrRatesAreThoseOfTheReport) {
    // In batch mode the options make all the choices, so the answers are empty.
    RecordRun run({"-batch", "-analysis=usertrees", "-model=GTR", "-gtrrates=estimate", "-estimationtree=usertree"}, "",
                  threetrees);
    const json& r = run.record;
    const std::string report = run.report();
    EXPECT_THAT(report, HasSubstr("Rate matrix R (parameters estimated from data set, relative to G-T):\n\n"));
    // The sixth pair, G-T, is left out because it is the unit of the other rates and is not
    // estimated. It is checked after the loop.
    const char* const pairs[5] = {"AC", "AG", "AT", "CG", "CT"};
    for (int k = 0; k < 5; k++) {
        // The pair is added to every failure message of this round, which would otherwise not show
        // which rate was wrong.
        SCOPED_TRACE(pairs[k]);
        const json& p = r["model"]["parameters"][std::string("rate_") + pairs[k]];
        EXPECT_EQ(p["estimated"], true);
        const double value = p["value"], se = p["se"];
        // The rate is stored twice, under parameters with its error and under gtr_rates alone, and
        // both must be the identical number.
        EXPECT_EQ(r["model"]["gtr_rates"][pairs[k]], value);
        const std::string line = format(" %c-%c rate: %.5f (S.E. %.5f)\n", pairs[k][0], pairs[k][1], value, se);
        EXPECT_THAT(report, HasSubstr(line));
        // The report line would also match if both sides held a zero error, so a real estimate is
        // asked for separately.
        EXPECT_GT(se, 0.0);
    }
    EXPECT_THAT(report, HasSubstr(" G-T rate: 1.00000\n"));
    EXPECT_EQ(r["model"]["gtr_rates"]["GT"], 1.0);
    const std::vector<std::string> settings = r["settings"];
    EXPECT_THAT(settings, ::testing::Contains("-gtrrates=estimate"));
}

// The three result options add their files and change none of the others: the report, the tree
// file and the distances are those of the same run without them.
TEST(RunRecord, ResultOptionsLeaveTheOtherFilesAsTheyAre) {
    RunDirectory plain, with;
    for (const RunDirectory* dir : {&plain, &with}) dir->copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    ASSERT_EQ(runzandel(plain, {"-batch", "-randseed=5", "-clock", "p.phy"}).status, 0);
    const RunResult r = runzandel(with, {"-batch", "-randseed=5", "-clock", "-json", "-nwk", "-svg", "p.phy"});
    ASSERT_EQ(r.status, 0) << r.err;
    std::vector<std::string> added;
    for (const std::string& name : with.files())
        if (!plain.contains(name)) added.push_back(name);
    EXPECT_EQ(added, (std::vector<std::string>{"p.phy.clock.nwk", "p.phy.json", "p.phy.nwk", "p.phy.tree.svg"}));
    const auto withouttimes = [](const std::string& text) {
        std::istringstream in(text);
        std::string out;
        for (std::string line; std::getline(in, line);)
            if (line.rfind("Date and time", 0) != 0 && line.rfind("Runtime", 0) != 0) out += line + "\n";
        return out;
    };
    for (const std::string& name : plain.files())
        EXPECT_EQ(withouttimes(with.readfile(name)), withouttimes(plain.readfile(name))) << name;
}

// The check of the records is able to refuse one: a record without its seed, and one whose
// p-value lies outside [0, 1], are not valid.
TEST(RunRecord, TheSchemaCheckRefusesABrokenRecord) {
    // RecordRun has already found this record valid, so a refusal below can be put down to the one
    // change made to each copy.
    RecordRun run({}, "k\nk\nk\nt\n2.0\ny\n");
    json noseed = run.record;
    noseed.erase("seed");
    run.dir.writefile("noseed.json", noseed.dump());
    // A fresh copy of the valid record is taken, so this one still has its seed and the p-value is
    // its single error.
    json badp = run.record;
    badp["data"]["sequences"][0]["composition_p"] = 1.5;
    run.dir.writefile("badp.json", badp.dump());
    for (const char* name : {"noseed.json", "badp.json"}) {
        // The script's exit status carries the verdict, and 1 is expected for both broken records.
        // The file name in the message tells which one was not refused.
        const RunResult check = runpython(run.dir, "records/validate_record.py", {ZANDEL_RECORD_SCHEMA, name});
        EXPECT_EQ(check.status, 1) << name << check.out << check.err;
    }
}

}  // namespace
}  // namespace zandel::e2e
