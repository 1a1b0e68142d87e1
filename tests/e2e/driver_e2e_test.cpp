// Whole runs of the program: the console of a complete run, the menu's stops, and broken inputs.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using ::testing::StartsWith;
using namespace std::string_literals;

// No slash at the end: the paths appended to it begin with one.
const std::string fixtures = ZANDEL_FIXTURES;

TEST(DriverRun, ConsoleOfACompleteRun) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const RunResult r = runzandel(dir, {"-randseed=7", "mice.phy"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    // Fixes the order at the start of the console: banner, input file, then seed. The warning
    // about the fixed seed is expected on the error stream.
    EXPECT_THAT(r.out, StartsWith("\n\n\nWELCOME TO VELDRIX 5.2.pl3!\n\n\n\nInput file: mice.phy\nRANDOM SEED: 7\n"));
    EXPECT_THAT(r.err, HasSubstr("WARNING: random seed set to 7 for debugging!\n"));
    // Sequence numbers are right-aligned in four columns, so 1 has three blanks before it and 15
    // has two.
    EXPECT_THAT(r.out, HasSubstr("\nInput data set (mice.phy) contains 15 sequences of length 965\n"
                                 "   1. No305\n   2. No304\n   3. No306\n   4. No0906S\n"));
    EXPECT_THAT(r.out, HasSubstr("  15. No1208S\n"));
    EXPECT_THAT(r.out, HasSubstr("Quit [q], confirm [y], or change [menu] settings: "));
    // Each label must begin a line; the times after it vary and are not compared.
    for (const char* line : {"The parameter estimation took ", "The ML step took              ",
                             "The puzzling step took        ", "The computation took ", "     including input "})
        EXPECT_THAT(r.out, HasSubstr(std::string("\n") + line)) << line;
}

TEST(DriverRun, WithoutASeedOptionASeedIsChosenSilently) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    const RunResult r = runzandel(dir, {"p.phy"}, "y\n");
    ASSERT_EQ(r.status, 0);
    // The chosen number is not known in advance, so only its label is checked.
    EXPECT_THAT(r.out, HasSubstr("RANDOM SEED: "));
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("WARNING: random seed")));
}

TEST(DriverRun, QuitAtTheMenuWritesNothing) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    // The prompt shows a small q; the capital must work as well.
    const RunResult r = runzandel(dir, {"p.phy"}, "Q\n");
    EXPECT_EQ(r.status, 0) << r.out;
    // The copied alignment must be the only file left, which rules out results under any name.
    EXPECT_EQ(dir.files(), std::vector<std::string>{"p.phy"});
}

TEST(DriverRun, EndOfInputAtTheMenuStopsCleanly) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "p.phy");
    // Empty input means the menu's first read meets the end of input. Unlike quitting this is an
    // error, with status 1, and the timeout check catches a menu that keeps asking.
    const RunResult r = runzandel(dir, {"p.phy"}, "");
    EXPECT_FALSE(r.timedout);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("Unable to proceed ("));
    EXPECT_EQ(dir.files(), std::vector<std::string>{"p.phy"});
}

TEST(DriverRun, MissingAlignmentIsAskedForElevenTimesThenTheRunEnds) {
    RunDirectory dir;
    std::string names;
    // The name on the command line fails first and brings up the prompt. Typed names 1 to 10 are
    // each answered by a request for another, and the eleventh ends the run.
    for (int k = 1; k <= 11; ++k) names += "none" + std::to_string(k) + ".phy\n";
    const RunResult r = runzandel(dir, {"nothere.phy"}, names);
    EXPECT_EQ(r.status, 1);
    EXPECT_THAT(r.out, HasSubstr("\n\n\nPlease enter a file name for the sequence data: "));
    EXPECT_THAT(r.out, HasSubstr("File 'none10.phy' not found, please enter alternative name: "));
    EXPECT_THAT(r.out, HasSubstr("\n\n\nToo many trials - quitting ...\n"));
    EXPECT_TRUE(dir.files().empty());
}

TEST(DriverRun, NameTypedAtThePromptGivesTheOutputNames) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/primates.phy", "typed.phy");
    // The first line answers the file name prompt, the second the menu. Results are named after
    // typed.phy, not after the argument that was not found.
    const RunResult r = runzandel(dir, {"nothere.phy"}, "typed.phy\ny\n");
    ASSERT_EQ(r.status, 0) << r.out;
    EXPECT_THAT(r.out, HasSubstr("Input data set (typed.phy) contains 5 sequences of length 895\n"));
    EXPECT_THAT(r.out, HasSubstr("       Likelihood distances:       typed.phy.dist\n"));
}

// content is a std::string because one case holds a NUL byte; with the s suffix the text after it
// is kept, where a plain literal would end at "al".
TEST(DriverRun, BrokenAlignmentsStopWithTheirMessageAndWriteNothing) {
    struct Case { std::string content; const char* message; };
    // Where the expected message stops at the bracket, any stated reason will do. The duplicate
    // name is matched without its closing quote, so nothing is assumed about what follows alpha.
    // The case of 4000000 by 9000000 announces 3.6e13 characters but supplies four, and must end
    // with a message too.
    const Case cases[] = {
        {"", "Unable to proceed (missing number of sequences)"},
        {"2 5\nalpha     ACGTA\nbeta      ACGTA\n", "Unable to proceed (less than 3 sequences - no tree possible)"},
        {"3 0\n", "Unable to proceed (no sequence sites)"},
        {"3 4\nalpha     ACGT\nalpha     ACGT\ngamma     ACGT\n", "Unable to proceed (multiple occurence of sequence name 'alpha"},
        {"3 4\nalpha     ACGT\nbeta      ACGT\ngamma     AC", "Unable to proceed ("},
        {"4000000 9000000\nalpha     ACGT\n", "Unable to proceed ("},
        {"3 4\n\x7f\x45LF\x01\x02\x03\x04\x05\x06\x07\x08\x09\x0a", "Unable to proceed ("},
        {"3 4\nal\0pha     ACGT\nbeta      ACGT\ngamma     ACGT\n"s, "Unable to proceed ("},
    };
    for (const auto& c : cases) {
        RunDirectory dir;
        dir.writefile("bad.phy", c.content);
        // The y is there so that a file accepted by mistake would be analysed and leave files for
        // the last check to find.
        const RunResult r = runzandel(dir, {"bad.phy"}, "y\n");
        EXPECT_FALSE(r.timedout) << c.content;
        EXPECT_EQ(r.status, 1) << c.content << r.out;
        EXPECT_THAT(r.out, HasSubstr(c.message)) << c.content;
        EXPECT_EQ(dir.files(), std::vector<std::string>{"bad.phy"}) << c.content;
    }
}

TEST(DriverRun, SequenceOfOnlyGapsStopsAfterConfirmation) {
    RunDirectory dir;
    // The file is well formed, with four sequences of six sites, but gamma consists of gaps alone
    // and so offers nothing to compare.
    dir.writefile("gaps.phy", "4 6\nalpha     ACGTAC\nbeta      ACGTTC\ngamma     ------\ndelta     ACGAAC\n");
    const RunResult r = runzandel(dir, {"gaps.phy"}, "y\n");
    EXPECT_EQ(r.status, 1);
    // The message spans two lines and names the sequence concerned.
    EXPECT_THAT(r.out, HasSubstr("Unable to proceed (only ambiguous characters ('-', '?', 'X', ...) \n"
                                 "in sequence(s) 'gamma')\n\n\n"));
    EXPECT_EQ(dir.files(), std::vector<std::string>{"gaps.phy"});
}

}  // namespace
}  // namespace zandel::e2e
