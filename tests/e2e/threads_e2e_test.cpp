// The number of threads changes only how fast a run is: the same analysis with one and with four
// threads writes the same console text and the same files, byte for byte, apart from the lines
// that report times and dates.
#include <gtest/gtest.h>

#include <regex>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

const std::string fixtures = ZANDEL_FIXTURES;

// The text without the lines that tell the time of day, the date or how long something took.
std::string withouttimes(const std::string& text) {
    static const std::regex timing("took |including input|CreationDate|[0-9][0-9]:[0-9][0-9]:[0-9][0-9]|seconds");
    std::istringstream in(text);
    std::string line, out;
    while (std::getline(in, line))
        if (!std::regex_search(line, timing)) out += line + "\n";
    return out;
}

const char* const primatetrees =
    "(Human,Chimpanzee,(Gorilla,(Orangutan,Gibbon)));\n"
    "((Human,Gorilla),Chimpanzee,(Orangutan,Gibbon));\n"
    "(Human,(Chimpanzee,Gorilla),(Orangutan,Gibbon));\n";

struct ThreadCase {
    const char* name;
    const char* alignment;  // fixture alignment, copied as data.phy
    bool trees;             // with the three primate trees as trees.tre
    const char* answers;    // menu keys, then "y"
};

const ThreadCase threadcases[] = {
    // "b" likelihood mapping, "n" then "0" all quartets, "w" Gamma rates.
    {"MappingAllQuartets", "woodmouse", false, "b\nn\n0\nw\ny\n"},
    // 400 random quartets: the draws come before the likelihoods are computed.
    {"MappingRandomQuartets", "woodmouse", false, "b\nn\n400\ny\n"},
    // User trees with Gamma rates: branch lengths, the tree tests and the site likelihoods (-wsl).
    {"UserTreesWithTests", "primates", true, "w\ny\n"},
    // Quartet puzzling with "j" twice: the unique trees (.ptorder) and the chronological list (.pstep).
    {"QuartetPuzzlingStepLists", "woodmouse", false, "j\nj\ny\n"},
    // "k" three times: pairwise distances only.
    {"DistancesOnly", "lungfish", false, "k\nk\nk\ny\n"},
    // Quartet puzzling: all quartets evaluated (approximate with 15 sequences), "u" the list of
    // the unresolved ones; with 5 sequences the quartets are evaluated exactly.
    {"QuartetPuzzling", "woodmouse", false, "u\ny\n"},
    {"QuartetPuzzlingExact", "primates", false, "y\n"},
};

class ThreadRun : public ::testing::TestWithParam<ThreadCase> {};

TEST_P(ThreadRun, OneAndFourThreadsWriteTheSameFiles) {
    const ThreadCase& c = GetParam();
    RunDirectory one, four;
    std::vector<std::string> consoles;
    for (RunDirectory* dir : {&one, &four}) {
        dir->copyfile(fixtures + "/alignments/" + c.alignment + ".phy", "data.phy");
        std::vector<std::string> args = {"-randseed=7", dir == &one ? "-threads=1" : "-threads=4", "-wsl", "data.phy"};
        if (c.trees) {
            dir->writefile("trees.tre", primatetrees);
            args.push_back("trees.tre");
        }
        const RunResult r = runzandel(*dir, args, c.answers);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        consoles.push_back(withouttimes(r.out));
    }
    EXPECT_EQ(consoles[0], consoles[1]);
    ASSERT_EQ(one.files(), four.files());
    EXPECT_GT(one.files().size(), 2u);  // the input and at least two results
    for (const std::string& name : one.files())
        EXPECT_EQ(withouttimes(one.readfile(name)), withouttimes(four.readfile(name))) << name;
}

INSTANTIATE_TEST_SUITE_P(Analyses, ThreadRun, ::testing::ValuesIn(threadcases),
                         [](const auto& info) { return std::string(info.param.name); });

}  // namespace
}  // namespace zandel::e2e
