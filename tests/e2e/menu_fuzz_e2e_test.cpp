// Random menu dialogues on a small alignment: whatever the keys and numbers, the run ends in order
// (status 0 or 1, never a signal or a hang) and every distance file it writes is complete.
#include <gtest/gtest.h>

#include <algorithm>
#include <random>
#include <string>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

const std::string fixtures = ZANDEL_FIXTURES;

std::string randomdialogue(std::mt19937& rng) {
    static const std::string keys = "bkvunjozlgexdhmtrp123456fswiac9qy#";
    static const char* const answers[] = {"0", "1", "2", "3", "4", "5", "0.5", "-1", "99", "1e9", "abc", "", "a", "b",
                                          "x", "25", "30", "200", "0.3", "nan"};
    std::uniform_int_distribution<std::size_t> key(0, keys.size() - 1), answer(0, std::size(answers) - 1);
    std::uniform_int_distribution<int> length(1, 30);
    std::string dialogue;
    for (int i = length(rng); i > 0; i--) {
        dialogue += keys[key(rng)];
        dialogue += '\n';
        // Numbers and cluster letters for whatever prompt the key may have opened.
        for (int k = 0; k < 3; k++) dialogue += std::string(answers[answer(rng)]) + "\n";
    }
    return dialogue + "y\n";
}

// The 60 dialogues of one stream, in batches of 10 that run as separate tests: each stays far
// inside the suite's time limit of a test even on a slow, loaded machine.
constexpr int dialoguesperbatch = 10;
constexpr int batches = 6;

class MenuFuzzRun : public ::testing::TestWithParam<int> {};

TEST_P(MenuFuzzRun, RandomDialoguesEndInOrder) {
    std::mt19937 rng(20261221);
    const int first = GetParam() * dialoguesperbatch;
    for (int run = 0; run < first; run++) randomdialogue(rng);
    for (int run = first; run < first + dialoguesperbatch; run++) {
        const std::string dialogue = randomdialogue(rng);
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
        const RunResult r = runzandel(dir, {"-randseed=1", "p.phy"}, dialogue);
        EXPECT_FALSE(r.timedout) << dialogue;
        EXPECT_TRUE(r.status == 0 || r.status == 1) << "status " << r.status << "\n" << dialogue << r.err;
        if (r.status == 0 && dir.contains("p.phy.dist")) {
            const std::string dist = dir.readfile("p.phy.dist");
            EXPECT_EQ(dist.rfind("  5\n", 0), 0u) << dialogue;
            EXPECT_EQ(std::count(dist.begin(), dist.end(), '\n'), 6) << dialogue;
        }
    }
}

INSTANTIATE_TEST_SUITE_P(Batches, MenuFuzzRun, ::testing::Range(0, batches));

}  // namespace
}  // namespace zandel::e2e
