// The memory the system can give this program now, for a check before a large table is made.
#pragma once

#include <cstdint>

namespace zandel {

// Bytes of memory available without swapping: the kernel's estimate of available memory where
// the system reports one, else the free physical pages; 0 when neither is known.
std::uint64_t availablememory();

}  // namespace zandel
