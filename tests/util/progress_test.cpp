// The text of the terminal progress line: share done and the time left from the time so far.
#include <gtest/gtest.h>

#include <cstdio>
#include <string>

#include "util/progress.h"

namespace zandel {
namespace {

TEST(ProgressLine, ShareDoneAndTimeLeft) {
    struct Case { double share, seconds; std::string text; };
    const Case cases[] = {
        {0.25, 10.0, "  25.0% done, about 30 s left"},       // three times as long again
        {0.5, 73.0, "  50.0% done, about 1 min 13 s left"},
        {0.1, 800.0, "  10.0% done, about 2 h 0 min left"},   // 7200 s
        {1.0, 5.0, " 100.0% done, about 0 s left"},
        {0.0, 3.0, "   0.0% done"},                           // nothing to estimate from
    };
    for (const Case& c : cases) EXPECT_EQ(progresstext(c.share, c.seconds), c.text) << c.share;
}

// Where standard error is no terminal (as under the test runner) nothing is ever drawn.
TEST(ProgressLine, NothingWithoutATerminal) {
    testing::internal::CaptureStderr();
    for (std::uint64_t done = 0; done <= 1000; done++) progressupdate(done, 1000);
    progressend();
    EXPECT_EQ(testing::internal::GetCapturedStderr(), "");
}

// The line on a terminal, at the times of a clock set by the test: nothing in a stage's first
// second, then at most one line a second, each over the one before, and erased when the stage
// ends or other text needs the terminal; a new stage starts its own clock; -quiet draws nothing.
double testseconds = 0.0;

// What the line drew on the test's stream; the line goes back to standard error.
std::string drawn(std::FILE* terminal) {
    std::rewind(terminal);
    std::string received;
    for (int c = std::fgetc(terminal); c != EOF; c = std::fgetc(terminal)) received += static_cast<char>(c);
    std::fclose(terminal);
    progressdrawfortests(nullptr, nullptr);
    return received;
}

TEST(ProgressLine, DrawnOnceASecondAfterTheFirstAndErasedAtTheEnd) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    progressdrawfortests(terminal, [] { return testseconds; });
    struct Step { double time; std::uint64_t done; const char* drawn; };
    const std::string erase = "\r" + std::string(28, ' ') + "\r";  // as long as the lines
    const Step steps[] = {
        {100.0, 0, ""},                                     // the stage's clock starts
        {100.9, 30, ""},                                    // its first second
        {101.0, 20, "\r  20.0% done, about 4 s left"},
        {101.5, 30, ""},                                    // less than a second since the last line
        {102.0, 50, "\r  50.0% done, about 2 s left"},
        {112.0, 99, "\r  99.0% done, about 0 s left"},
    };
    for (const Step& s : steps) {
        testseconds = s.time;
        progressupdate(s.done, 100);
    }
    progressend();
    testseconds = 113.0;
    progressupdate(0, 10);  // a new stage, with a clock of its own
    testseconds = 113.5;
    progressupdate(5, 10);
    progressend();
    progressoff = true;  // -quiet
    for (double t = 120.0; t < 125.0; t += 1.0) {
        testseconds = t;
        progressupdate(1, 2);
    }
    progressoff = false;
    progressend();

    std::string expected;
    for (const Step& s : steps) expected += s.drawn;
    expected += erase;
    const std::string received = drawn(terminal);
    EXPECT_EQ(received, expected);
}

// A line drawn over a longer one is padded with blanks; hiding it for other text erases it, and
// the stage goes on with its clock.
TEST(ProgressLine, ShorterLineCoversTheLongerAndHidingErases) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    progressdrawfortests(terminal, [] { return testseconds; });
    const auto at = [](double t, std::uint64_t done) {
        testseconds = t;
        progressupdate(done, 1000);
    };
    at(0.0, 0);
    at(100.0, 10);
    at(101.0, 999);
    progresshide();
    at(102.0, 999);
    progressend();
    const std::string received = drawn(terminal);
    EXPECT_EQ(received, "\r   1.0% done, about 2 h 45 min left"
                        "\r  99.9% done, about 0 s left       "
                        "\r                                   \r"
                        "\r  99.9% done, about 0 s left"
                        "\r                            \r");
}

// The last unit of a stage erases the line at once, before the stage's next words on the
// console; what follows is a stage of its own.
TEST(ProgressLine, LastUnitErasesTheLineAtOnce) {
    std::FILE* terminal = std::tmpfile();
    ASSERT_NE(terminal, nullptr);
    progressdrawfortests(terminal, [] { return testseconds; });
    const auto at = [](double t, std::uint64_t done) {
        testseconds = t;
        progressupdate(done, 4);
    };
    at(0.0, 0);
    at(2.0, 2);
    at(2.5, 4);
    at(3.0, 1);
    at(3.5, 2);
    const std::string received = drawn(terminal);
    EXPECT_EQ(received, "\r  50.0% done, about 2 s left\r                            \r");
}

}  // namespace
}  // namespace zandel
