// Test support: the program's random stream created with a given seed.
#pragma once

#include <gtest/gtest.h>

#include "util/random.h"

namespace zandel::testsupport {

// Creates the program's stream with the given seed, keeping the announcement off the test log.
inline void seedstream(int seed) {
    testing::internal::CaptureStderr();
    initrandom(seed);
    testing::internal::GetCapturedStderr();
}

}  // namespace zandel::testsupport
