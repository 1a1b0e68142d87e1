// Truncated and mutated versions of a real alignment: the reader either succeeds or ends the
// program in order with status 1 and an "Unable to proceed" message; it never crashes or hangs.
#include <gtest/gtest.h>

#include <random>
#include <string>

#include "data/alignment.h"
#include "reader_helpers.h"

namespace zandel {
namespace {

using testing_data::readtext;

void expectorderly(const std::string& input, const std::string& what) {
    const auto r = readtext(input);
    if (r.stopped) {
        EXPECT_EQ(r.status, 1) << what;
        EXPECT_NE(r.output.find("Unable to proceed ("), std::string::npos) << what << "\n" << r.output;
    } else {
        ASSERT_GE(Maxspc, 3) << what;
        ASSERT_GE(Maxseqc, 1) << what;
        EXPECT_EQ(Seqchars.rows(), static_cast<std::size_t>(Maxspc)) << what;
        EXPECT_EQ(Seqchars.cols(), static_cast<std::size_t>(Maxseqc)) << what;
        EXPECT_EQ(Identif.rows(), static_cast<std::size_t>(Maxspc)) << what;
        EXPECT_EQ(Namestr.rows(), static_cast<std::size_t>(Maxspc)) << what;
    }
}

class ReaderFuzz : public ::testing::Test {
protected:
    void SetUp() override { testing_data::resetdataoptions(); }
    void TearDown() override { testing_data::resetdataoptions(); }
};

TEST_F(ReaderFuzz, EveryTruncationEndsInOrder) {
    const std::string text = testing_data::fixturefile("alignments/primates.phy");
    ASSERT_GT(text.size(), 100u);
    for (std::size_t n = 0; n < text.size(); n += (n < 40 ? 1 : 13)) expectorderly(text.substr(0, n), "length " + std::to_string(n));
    // The whole file is fine; so is the file without its last line end.
    expectorderly(text, "whole");
    const auto r = readtext(text.substr(0, text.size() - 1));
    EXPECT_FALSE(r.stopped) << r.output;
}

TEST_F(ReaderFuzz, MutatedBytesEndInOrder) {
    const std::string text = testing_data::fixturefile("alignments/primates.phy");
    const char special[] = {'\0', '\n', '\r', '\t', ' ', '.', '-', '9', static_cast<char>(0xff), static_cast<char>(0x80), '\x7f'};
    std::mt19937 rng(20240611u);
    for (int trial = 0; trial < 400; trial++) {
        std::string m = text;
        const int edits = 1 + static_cast<int>(rng() % 4);
        for (int e = 0; e < edits; e++) {
            // The header and the first name are where most structure lives: hit them more often.
            const std::size_t pos = (rng() % 3 == 0) ? rng() % 40 : rng() % m.size();
            switch (rng() % 4) {
                case 0: m[pos] = special[rng() % sizeof special]; break;
                case 1: m[pos] = static_cast<char>(rng() % 256); break;
                case 2: m.erase(pos, 1 + rng() % 20); break;
                default: m.insert(pos, 1 + rng() % 3, special[rng() % sizeof special]); break;
            }
            if (m.empty()) break;
        }
        expectorderly(m, "trial " + std::to_string(trial));
    }
}

}  // namespace
}  // namespace zandel
