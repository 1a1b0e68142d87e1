// The program's version, from the project version of the build.
#pragma once

namespace zandel {

inline constexpr const char* programversion = ZANDEL_VERSION;  // e.g. "5.2.pl3"

}  // namespace zandel
