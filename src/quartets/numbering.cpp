#include "quartets/numbering.h"

#include <algorithm>
#include <cmath>
#include <cstdio>
#include <limits>
#include <string>

#include "quartets/options.h"
#include "util/available_memory.h"
#include "util/errors.h"
#include "util/parallel.h"

namespace zandel {

namespace {

constexpr std::uint64_t ulimax = std::numeric_limits<uli>::max();

// C(n,k) for k = 2, 3 in 64 bits (C(n,4) is choose4); exact for every n the numbering can meet.
std::uint64_t binom2(std::uint64_t n) { return n < 2 ? 0 : n * (n - 1) / 2; }
std::uint64_t binom3(std::uint64_t n) { return n < 3 ? 0 : n * (n - 1) * (n - 2) / 6; }

// The largest n with C(n,k) <= r, starting from an estimate and correcting it in integers.
template <class Binom>
int largestbelow(std::uint64_t r, double estimate, int lowest, Binom binom) {
    int n = static_cast<int>(estimate);
    if (n < lowest) n = lowest;
    while (n > lowest && binom(static_cast<std::uint64_t>(n)) > r) n--;
    while (binom(static_cast<std::uint64_t>(n) + 1) <= r) n++;
    return n;
}

// Memory in bytes in decimal megabytes or gigabytes.
std::string memorytext(std::uint64_t bytes) {
    char text[32];
    const double mb = static_cast<double>(bytes) / 1e6;
    if (mb < 1000.0) std::snprintf(text, sizeof text, "%.1f MB", mb);
    else std::snprintf(text, sizeof text, "%.2f GB", mb / 1000.0);
    return text;
}

}  // namespace

std::uint64_t quartetcount(int taxa) {
    // Beyond 65535 taxa the products would overflow; such a count is far beyond anything a table
    // can hold, so it is reported as the largest value.
    if (taxa < 4) return 0;
    if (taxa > 65535) return std::numeric_limits<std::uint64_t>::max();
    return choose4(static_cast<std::uint64_t>(taxa));
}

std::uint64_t quartettablebytes(int taxa) {
    const std::uint64_t count = quartetcount(taxa);
    return count / 2 + count % 2;
}

uli numquarts(int maxspc) {
    const std::uint64_t count = quartetcount(maxspc);
    return count > ulimax ? static_cast<uli>(ulimax) : static_cast<uli>(count);
}

uli quart2num(int a, int b, int c, int d) {
    // Equal neighbours pass: the test only guards against a reversed order.
    if (a > b || b > c || c > d) {
        std::fprintf(stderr, "Error PP5 not (%d <= %d <= %d <= %d) !!!\n", a, b, c, d);
        endprogram(1);
    }
    return static_cast<uli>(detail::quartetnumber(a, b, c, d));
}

void num2quart(std::uint64_t qnum, int& a, int& b, int& c, int& d) {
    std::uint64_t r = qnum;
    d = largestbelow(r, std::sqrt(std::sqrt(24.0 * static_cast<double>(r))) + 1.0, 3, choose4);
    r -= choose4(static_cast<std::uint64_t>(d));
    if (r == 0) {
        a = 0, b = 1, c = 2;
        return;
    }
    c = largestbelow(r, std::cbrt(6.0 * static_cast<double>(r)), 2, binom3);
    r -= binom3(static_cast<std::uint64_t>(c));
    if (r == 0) {
        a = 0, b = 1;
        return;
    }
    b = largestbelow(r, std::sqrt(2.0 * static_cast<double>(r)), 1, binom2);
    r -= binom2(static_cast<std::uint64_t>(b));
    a = static_cast<int>(r);
}

quartettable callocquartets(int taxa) {
    const std::uint64_t bytes = quartettablebytes(taxa);
    // A size that does not fit the address space cannot be allocated at all.
    if (bytes > std::numeric_limits<std::size_t>::max() / 2) maerror("quartetinfo in callocquartets");
    Numquartets = quartetcount(taxa);
    return quartettable(static_cast<std::size_t>(bytes), "quartetinfo in callocquartets");
}

void checkquartetmemory(int taxa) {
    // Every process of zandel-mpi holds the whole table; those on this machine share its memory.
    const int copies = std::max(processesonmachine, 1);
    const std::uint64_t needed = quartettablebytes(taxa) * static_cast<std::uint64_t>(copies);
    const std::uint64_t available = availablememory();
    std::printf("\nThe quartet table of %d sequences needs %s of memory", taxa, memorytext(needed).c_str());
    if (copies > 1) std::printf(" (one table for each of the %d processes on this machine)", copies);
    if (available == 0) {
        std::printf(" (the available memory is not known).\n");
        return;
    }
    std::printf(", %s are available.\n", memorytext(available).c_str());
    if (needed > available)
        unabletoproceed("the quartet table of " + std::to_string(taxa) + " sequences needs " + memorytext(needed) +
                        " of memory, only " + memorytext(available) + " are available");
}

void freequartets() { free_array(quartetinfo); }

void quartetorderhalt(int a, int b, int c, int d) {
    std::fprintf(stderr, "\n\n\nHALT: PLEASE REPORT ERROR HS2 TO DEVELOPERS! (%d,%d,%d,%d)\n", a, b, c, d);
    endprogram(999);
}

}  // namespace zandel
