/*
 * Checks that ensuresize leaves a vector or matrix alone when its shape already fits, swaps it for
 * a zeroed one when it does not, and stops the run with a labelled message when the memory cannot
 * be had. With throw_on_exit set, that stop arrives as a ProgramExit, so the last test can compare
 * its status and printed text.
 */
#include <gtest/gtest.h>

#include <cstddef>
#include <limits>
#include <string>

#include "util/arrays.h"
#include "util/errors.h"

namespace zandel {
namespace {

TEST(EnsureSize, KeepsTheContentsWhenTheSizeIsAlreadyRight) {
    dvector v = new_dvector(3);
    v[2] = 7.5;
    ensuresize(v, 3);
    ASSERT_EQ(v.size(), 3u);
    EXPECT_EQ(v[2], 7.5);

    imatrix m = new_imatrix(2, 3);
    m[1][2] = 9;
    ensuresize(m, 2, 3);
    EXPECT_EQ(m[1][2], 9);
}

TEST(EnsureSize, AnotherSizeGivesAFreshZeroFilledBlock) {
    dvector v = new_dvector(3);
    v[0] = 1.0;
    // The sizes run 3, 0, 2, 4, and each non-empty vector gets a 1.0 before the next change, so
    // contents carried over from 2 to 4 elements would show.
    for (std::size_t n : {0u, 2u, 4u}) {
        ensuresize(v, n);
        ASSERT_EQ(v.size(), n);
        for (double x : v) EXPECT_EQ(x, 0.0) << n;
        if (n > 0) v[0] = 1.0;
    }

    // Same number of elements, other shape: rows and columns both count.
    imatrix m = new_imatrix(2, 3);
    m[0][0] = 5;
    ensuresize(m, 3, 2);
    EXPECT_EQ(m.rows(), 3u);
    EXPECT_EQ(m.cols(), 2u);
    EXPECT_EQ(m[0][0], 0);
}

// The text of the memory-error stop when ensuresize cannot allocate, with or without a label.
template <class Resize>
std::string memoryerror(Resize resize) {
    // Without this flag the stop would not come back as an exception. The status starts at -1, so
    // a resize that simply returns fails the check for 1.
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        resize();
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    throw_on_exit = false;
    EXPECT_EQ(status, 1);
    return out;
}

std::string memoryerrortext(const std::string& what) {
    return "\n\n\nUnable to proceed (lack of memory: " + what +
           ")\n\n"
           "Hint for Macintosh users:\n"
           "Use the <Get Info> command of the Finder to increase the memory partition!\n\n";
}

TEST(EnsureSize, AFailedAllocationStopsWithTheGivenLabel) {
    // More elements than a vector can hold: refused before anything is allocated.
    const std::size_t toomany = std::numeric_limits<std::size_t>::max() / 2;
    dvector v;
    EXPECT_EQ(memoryerror([&] { ensuresize(v, toomany, "step 1 in new_dvector"); }),
              memoryerrortext("step 1 in new_dvector"));
    // Without a label the message falls back to new_vector, whatever the element type.
    EXPECT_EQ(memoryerror([&] { ensuresize(v, toomany); }), memoryerrortext("step 1 in new_vector"));
    imatrix m;
    // One column keeps rows times columns at toomany, so the product itself does not overflow.
    EXPECT_EQ(memoryerror([&] { ensuresize(m, toomany, 1, "step 2 in new_imatrix"); }),
              memoryerrortext("step 2 in new_imatrix"));
}

}  // namespace
}  // namespace zandel
