// The example analysis of `make run` (scripts/run-example.sh) on an alignment of one's own: with a
// tree file, and without one, when the quartet puzzling tree is evaluated alone.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <fstream>
#include <string>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;

const std::string fixtures = ZANDEL_FIXTURES;
const std::string script = std::string(ZANDEL_SOURCE_DIR) + "/../scripts/run-example.sh";

// The first six chloroplast proteins, their first 300 sites: a small amino-acid alignment.
std::string smallproteins() {
    std::ifstream in(fixtures + "/alignments/chloroplast.phy");
    std::string line, text = " 6 300\n";
    std::getline(in, line);
    for (int i = 0; i < 6 && std::getline(in, line); i++) text += line.substr(0, 310) + "\n";
    return text;
}

TEST(ExampleRun, OwnAlignmentWithAndWithoutATreeFile) {
    struct Case {
        const char* alignment;
        const char* trees;  // empty: none given
        long treesevaluated;
        const char* model;
        const char* results;
    } cases[] = {
        {"primates.phy", "primates.tre", 2, "HKY (Hasegawa et al. 1985)", "The comparison of the trees"},
        {"primates.phy", "", 1, "HKY (Hasegawa et al. 1985)", "The clock test of the tree"},
        {"proteins.phy", "", 1, "WAG (Whelan-Goldman 2000)", "The clock test of the tree"},
    };
    for (const Case& c : cases) {
        SCOPED_TRACE(std::string(c.alignment) + " " + c.trees);
        RunDirectory dir;
        if (std::string(c.alignment) == "proteins.phy") dir.writefile(c.alignment, smallproteins());
        else dir.copyfile(fixtures + "/alignments/" + c.alignment, c.alignment);
        std::vector<std::string> args = {ZANDEL_BINARY, c.alignment};
        if (*c.trees) {
            dir.copyfile(fixtures + "/trees/" + c.trees, c.trees);
            args.push_back(c.trees);
        }
        const RunResult r = runprogram(dir, script, args);
        ASSERT_EQ(r.status, 0) << r.out << r.err;
        EXPECT_THAT(r.out, HasSubstr(std::string("Model of substitution: ") + c.model + ", with Gamma rates\n"));
        EXPECT_THAT(r.out, HasSubstr(c.results));
        const std::string treefile = dir.readfile("example-output/usertrees/trees.tre.tree");
        // Each tree without and with the clock.
        EXPECT_EQ(std::count(treefile.begin(), treefile.end(), ';'), 2 * c.treesevaluated) << treefile;
    }
}

}  // namespace
}  // namespace zandel::e2e
