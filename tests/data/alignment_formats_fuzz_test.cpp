// Truncated and mutated FASTA, NEXUS and relaxed PHYLIP files: the entry point either reads them
// or ends the program in order with status 1 and an "Unable to proceed" message; it never
// crashes, hangs or leaves an alignment of the wrong shape.
#include <gtest/gtest.h>

#include <cstdio>
#include <random>
#include <string>

#include "data/alignment.h"
#include "data/alignment_input.h"
#include "data/options.h"
#include "data/sequence_names.h"
#include "reader_helpers.h"
#include "util/errors.h"

namespace zandel {
namespace {

// Reads one damaged input and checks whichever of the two endings it reached. A successful read
// fills program-wide variables, so their shapes are compared here, before the next call overwrites
// them. The text in what tells which cut or trial a failure belongs to.
void expectorderly(const std::string& input, bool relaxed, const std::string& what) {
    const testing_data::FormatOutcome o = testing_data::readformat(input, relaxed);
    if (o.stopped) {
        EXPECT_EQ(o.status, 1) << what;
        EXPECT_NE(o.out.find("Unable to proceed ("), std::string::npos) << what << "\n" << o.out;
        return;
    }
    // Checked before the casts below, which would turn a negative Maxspc into a huge count. ASSERT
    // leaves this helper only; the caller goes on with its next input.
    ASSERT_GE(Maxspc, 3) << what;
    EXPECT_EQ(Seqchars.rows(), static_cast<std::size_t>(Maxspc)) << what;
    EXPECT_EQ(Seqchars.cols(), static_cast<std::size_t>(Maxseqc)) << what;
    EXPECT_EQ(Identif.rows(), static_cast<std::size_t>(Maxspc)) << what;
    EXPECT_EQ(Seqname.size(), static_cast<std::size_t>(Maxspc)) << what;
}

class FormatsFuzz : public ::testing::Test {
protected:
    void SetUp() override { testing_data::resetdataoptions(); }
    void TearDown() override {
        testing_data::resetdataoptions();
        Seqname.clear();
    }
};

struct Fixture {
    const char* file;
    bool relaxed;
};
const Fixture fixtures[] = {{"formats/longnames.fasta", false},
                            {"formats/longnames.nex", false},
                            {"formats/longnames_inter.nex", false},
                            {"formats/longnames.relaxed", true}};

TEST_F(FormatsFuzz, TruncationsAndMutationsEndInOrder) {
    const char special[] = {'\0', '\n', '\r', '\t', ' ', '.', '-', ';', '[', ']', '\'', '"', '>', '{', '=', '9'};
    // The seed is fixed and one generator runs on through all fixtures, so an added draw or a
    // moved fixture changes the inputs of the trials after it.
    std::mt19937 rng(20261221u);
    for (const Fixture& f : fixtures) {
        const std::string text = testing_data::fixturefile(f.file);
        ASSERT_GT(text.size(), 100u) << f.file;
        // Cuts every 7 bytes up to 203 and every 211 after that (196, 203, 414), so the start is
        // covered finely. The first cut, n = 0, is the empty file.
        for (std::size_t n = 0; n < text.size(); n += (n < 200 ? 7 : 211))
            expectorderly(text.substr(0, n), f.relaxed, std::string(f.file) + " cut at " + std::to_string(n));
        for (int trial = 0; trial < 150; trial++) {
            std::string m = text;
            const int edits = 1 + static_cast<int>(rng() % 3);
            for (int e = 0; e < edits; e++) {
                // One edit in three is aimed at the first 200 bytes; the others fall anywhere in
                // the text as the earlier edits left it.
                const std::size_t pos = (rng() % 3 == 0) ? rng() % 200 : rng() % m.size();
                switch (rng() % 3) {
                    case 0: m[pos] = special[rng() % sizeof special]; break;
                    case 1: m[pos] = static_cast<char>(rng() % 256); break;
                    default: m.erase(pos, 1 + rng() % 40); break;
                }
            }
            expectorderly(m, f.relaxed, std::string(f.file) + " trial " + std::to_string(trial));
        }
    }
}

}  // namespace
}  // namespace zandel
