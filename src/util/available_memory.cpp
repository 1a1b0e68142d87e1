/*
 * Asks the system how much memory is free, taking the /proc/meminfo estimate first and the count
 * of free physical pages second.
 */
#include "util/available_memory.h"

#include <unistd.h>

#include <cstdio>

namespace zandel {

namespace {

// "MemAvailable:" of /proc/meminfo in bytes (Linux), 0 when there is no such line.
std::uint64_t meminfoavailable() {
    FILE* fp = std::fopen("/proc/meminfo", "r");
    if (fp == nullptr) return 0;
    char line[256];
    std::uint64_t bytes = 0;
    while (std::fgets(line, sizeof line, fp) != nullptr) {
        unsigned long long kib = 0;
        // sscanf returns 1 only if the line's label matches and a number follows, so other lines
        // are skipped.
        if (std::sscanf(line, "MemAvailable: %llu kB", &kib) == 1) {
            bytes = static_cast<std::uint64_t>(kib) * 1024;
            break;
        }
    }
    std::fclose(fp);
    return bytes;
}

}  // namespace

std::uint64_t availablememory() {
    if (const std::uint64_t bytes = meminfoavailable(); bytes > 0) return bytes;
#if defined(_SC_AVPHYS_PAGES) && defined(_SC_PAGESIZE)
    const long pages = sysconf(_SC_AVPHYS_PAGES), pagesize = sysconf(_SC_PAGESIZE);
    // sysconf returns -1 for an unknown value, so the signs are checked before the unsigned casts.
    if (pages > 0 && pagesize > 0) return static_cast<std::uint64_t>(pages) * static_cast<std::uint64_t>(pagesize);
#endif
    return 0;
}

}  // namespace zandel
