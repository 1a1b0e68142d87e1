// The text of the terminal progress line: share done and the time left from the time so far.
#include <gtest/gtest.h>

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

}  // namespace
}  // namespace zandel
