#include "util/parallel.h"

namespace zandel {

int threadcount() {
    if (Numthreads > 0) return Numthreads;
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? static_cast<int>(hardware) : 1;
}

}  // namespace zandel
