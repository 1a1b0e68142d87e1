// Quartet puzzling past 257 sequences with -qplimit=N: without the option the limit and its
// notice stay, below the limit the option changes nothing, and above it the puzzling steps give
// the tree of its quartets.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cstdint>
#include <map>
#include <regex>
#include <set>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "support/sanitizer_build.h"
#include "support/sequence_simulator.h"
#include "usertrees/tree_helpers.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::Not;
using NameSet = std::set<std::string>;

const std::string fixtures = ZANDEL_FIXTURES;
const char* const limitnotice = "More than 257 sequences: No quartet puzzling available!!!\n";

// The text without the lines that tell the time of day, the date, how long something took or
// the command line (which names the option).
std::string withouttimes(const std::string& text) {
    static const std::regex varying(
        "took |including input|CreationDate|[0-9][0-9]:[0-9][0-9]:[0-9][0-9]|seconds|qplimit");
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (!std::regex_search(line, varying)) out += line + "\n";
    return out;
}

// Sizes just above the limit are refused or allowed by the option; nothing is computed.
TEST(QuartetPuzzlingLimit, TheOptionMovesTheLimitOfTheSequences) {
    const simulate::SimulatedData data = simulate::simulate(259, 12, "ACGT", 0.05, 0.05, 3);
    struct Case {
        std::vector<std::string> options;
        const char* notice;  // nullptr: no notice, quartet puzzling allowed
    };
    const Case cases[] = {
        {{}, limitnotice},
        {{"-qplimit=258"}, "More than 258 sequences: No quartet puzzling available!!!\n"},
        {{"-qplimit=259"}, nullptr},
        {{"-qplimit=2000"}, nullptr},
    };
    for (const Case& c : cases) {
        RunDirectory dir;
        dir.writefile("data.phy", data.phylip());
        std::vector<std::string> args = c.options;
        // -analysis=puzzling is refused where the limit holds; "q" ends the menu there.
        for (const char* a : {"-analysis=puzzling", "-notreelh", "data.phy"}) args.push_back(a);
        const RunResult r = runzandel(dir, args, "q\n");
        const std::string shown = c.options.empty() ? "no option" : c.options[0];
        if (c.notice != nullptr) {
            EXPECT_THAT(r.out, HasSubstr(c.notice)) << shown;
            EXPECT_EQ(r.status, 1) << shown;
            EXPECT_THAT(r.err, HasSubstr("quartet puzzling needs 4 to " +
                                         std::string(c.options.empty() ? "257" : "258") + " sequences")) << shown;
        } else {
            EXPECT_THAT(r.out, Not(HasSubstr("No quartet puzzling available"))) << shown;
            EXPECT_THAT(r.err, Not(HasSubstr("quartet puzzling needs"))) << shown;
            EXPECT_THAT(r.out, HasSubstr("Tree search procedure?  Quartet puzzling\n")) << shown;
        }
    }
}

TEST(QuartetPuzzlingLimit, ValuesOutsideTheRangeStopWithTheirReason) {
    for (const char* option : {"-qplimit", "-qplimit=", "-qplimit=256", "-qplimit=2001", "-qplimit=300x",
                               "-qplimit=-300", "-qplimit=99999999999"}) {
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "data.phy");
        const RunResult r = runzandel(dir, {option, "data.phy"}, "y\n");
        EXPECT_EQ(r.status, 1) << option;
        EXPECT_THAT(r.err, HasSubstr("ERROR: -qplimit: ")) << option;
        EXPECT_THAT(r.err, HasSubstr("a number of sequences from 257 to 2000")) << option;
        EXPECT_TRUE(dir.files() == std::vector<std::string>{"data.phy"}) << option;
    }
}

// A run the option does not concern writes what it writes without the option.
TEST(QuartetPuzzlingLimit, BelowTheLimitTheOptionChangesNothing) {
    std::vector<std::string> consoles;
    RunDirectory plain, limited;
    for (RunDirectory* dir : {&plain, &limited}) {
        dir->copyfile(fixtures + "/alignments/woodmouse.phy", "data.phy");
        std::vector<std::string> args = {"-randseed=11", "-wqf", "data.phy"};
        if (dir == &limited) args.insert(args.begin(), "-qplimit=1000");
        const RunResult r = runzandel(*dir, args, "j\nj\ny\n");
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        consoles.push_back(withouttimes(r.out));
    }
    EXPECT_EQ(consoles[0], consoles[1]);
    EXPECT_THAT(consoles[0], Not(HasSubstr("The quartet table of")));
    ASSERT_EQ(plain.files(), limited.files());
    EXPECT_GT(plain.files().size(), 5u);
    for (const std::string& name : plain.files())
        EXPECT_EQ(withouttimes(plain.readfile(name)), withouttimes(limited.readfile(name))) << name;
}

// The quartet file (kind 0) of a tree: every quartet gets the topology of the tree, found with
// the four-point condition on the numbers of splits between the taxa.
std::string quartetfileoftree(const std::vector<std::string>& names, const std::set<NameSet>& splits) {
    const int n = static_cast<int>(names.size());
    std::map<std::string, int> index;
    for (int t = 0; t < n; t++) index[names[t]] = t;
    std::vector<int> apart(static_cast<std::size_t>(n) * n, 0);
    for (const NameSet& side : splits) {
        std::vector<char> in(n, 0);
        for (const std::string& name : side) in[index.at(name)] = 1;
        for (int x = 0; x < n; x++)
            for (int y = 0; y < n; y++) apart[x * n + y] += in[x] != in[y];
    }
    auto d = [&](int x, int y) { return apart[x * n + y]; };
    const std::uint64_t quartets = static_cast<std::uint64_t>(n) * (n - 1) / 2 * (n - 2) / 3 * (n - 3) / 4;
    std::string text = "VELDRIX\n0.0\n\nspecies: " + std::to_string(n) + "\nquartets: " + std::to_string(quartets) +
                       "\nbytes: " + std::to_string((quartets + 1) / 2) + "\n\n";
    for (const std::string& name : names) text += name + "\n";
    text += "\n";
    const std::size_t start = text.size();
    text.resize(start + (quartets + 1) / 2, '\0');
    std::uint64_t q = 0;
    for (int dd = 3; dd < n; dd++)
        for (int c = 2; c < dd; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++, q++) {
                    const int ab = d(a, b) + d(c, dd), ac = d(a, c) + d(b, dd), ad = d(a, dd) + d(b, c);
                    const int code = ab < ac && ab < ad ? 1 : ac < ad ? 2 : 4;
                    text[start + q / 2] = static_cast<char>(text[start + q / 2] | code << (4 * (q % 2)));
                }
    return text;
}

// Above 257 sequences the table holds quartet numbers beyond those of the default limit; a
// quartet file of the true tree gives that tree in every step. (About a minute in a Release
// build; the sanitizer builds skip it.)
TEST(QuartetPuzzlingLimit, AboveTheDefaultLimitTheStepsRecoverTheTreeOfTheQuartets) {
    if (testing_support::sanitizerbuild) GTEST_SKIP() << "too slow in a sanitizer build";
    const int n = 262;
    const simulate::SimulatedData data = simulate::simulate(n, 12, "ACGT", 0.05, 0.05, 5);
    ASSERT_EQ(data.splits.size(), static_cast<std::size_t>(n - 3));
    RunDirectory dir;
    dir.writefile("data.phy", data.phylip());
    dir.writefile("data.phy.allquart", quartetfileoftree(data.names, data.splits));
    const RunResult r =
        runzandel(dir, {"-qplimit=300", "-rqf", "-steps=3", "-notreelh", "-randseed=9", "data.phy"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, Not(HasSubstr("No quartet puzzling available")));
    EXPECT_THAT(r.out, HasSubstr("The quartet table of 262 sequences needs 95.9 MB of memory"));
    EXPECT_THAT(r.out, HasSubstr("   262 species, 191868495 quartets, 95934248 bytes\n"));
    const std::string report = dir.readfile("data.phy.zandel");
    EXPECT_THAT(report, HasSubstr("Fully resolved quartets:  191868495 (= 100.0%)"));

    std::set<NameSet> found;
    for (const auto& [bits, split] :
         treetest::treesplits(treetest::parsenewick(dir.readfile("data.phy.tree")), data.names)) {
        NameSet side;
        for (std::size_t t = 0; t < bits.size(); t++)
            if (bits[t] == '1') side.insert(data.names[t]);
        if (side.size() < 2 || side.size() > data.names.size() - 2) continue;
        if (side.count(data.names[0])) {  // the side without the first name, as the simulator gives it
            NameSet other;
            for (const std::string& name : data.names)
                if (!side.count(name)) other.insert(name);
            side = other;
        }
        found.insert(side);
        EXPECT_EQ(split.label, "100");
    }
    EXPECT_EQ(found, data.splits);
}

}  // namespace
}  // namespace zandel::e2e
