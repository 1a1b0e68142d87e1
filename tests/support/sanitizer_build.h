// Whether the suite is built with a sanitizer: the few tests of large inputs (a minute or more
// under the sanitizers) run only in the plain build, where smaller inputs of the same code run in
// both.
#pragma once

namespace testing_support {

#if defined(__SANITIZE_ADDRESS__) || defined(__SANITIZE_THREAD__)
inline constexpr bool sanitizerbuild = true;
#else
inline constexpr bool sanitizerbuild = false;
#endif

}  // namespace testing_support
