#include "quartets/numbering.h"

#include <cmath>
#include <cstdio>
#include <limits>

#include "quartets/options.h"
#include "util/errors.h"

namespace zandel {

namespace {

constexpr std::uint64_t ulimax = std::numeric_limits<uli>::max();

// C(n,k) for k = 2, 3 in 64 bits (C(n,4) is choose4); exact for every n the numbering can meet.
std::uint64_t binom2(std::uint64_t n) { return n < 2 ? 0 : n * (n - 1) / 2; }
std::uint64_t binom3(std::uint64_t n) { return n < 3 ? 0 : n * (n - 1) * (n - 2) / 6; }

// C(taxa,4) exactly in 64 bits. Beyond 65535 taxa the products would overflow; such a count is
// far beyond anything a table can hold, so it is reported as the largest value.
std::uint64_t exactquartetcount(int taxa) {
    if (taxa < 4) return 0;
    if (taxa > 65535) return std::numeric_limits<std::uint64_t>::max();
    return choose4(static_cast<std::uint64_t>(taxa));
}

// The largest n with C(n,k) <= r, starting from an estimate and correcting it in integers.
template <class Binom>
int largestbelow(std::uint64_t r, double estimate, int lowest, Binom binom) {
    int n = static_cast<int>(estimate);
    if (n < lowest) n = lowest;
    while (n > lowest && binom(static_cast<std::uint64_t>(n)) > r) n--;
    while (binom(static_cast<std::uint64_t>(n) + 1) <= r) n++;
    return n;
}

}  // namespace

uli numquarts(int maxspc) {
    const std::uint64_t count = exactquartetcount(maxspc);
    return count > ulimax ? static_cast<uli>(ulimax) : static_cast<uli>(count);
}

uli quart2num(int a, int b, int c, int d) {
    // Equal neighbours pass: the test only guards against a reversed order.
    if (a > b || b > c || c > d) {
        std::fprintf(stderr, "Error PP5 not (%d <= %d <= %d <= %d) !!!\n", a, b, c, d);
        endprogram(1);
    }
    return detail::quartetnumber(a, b, c, d);
}

void num2quart(uli qnum, int& a, int& b, int& c, int& d) {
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
    const std::uint64_t count = exactquartetcount(taxa);
    // Quartet numbers are uli: a data set with more quartets cannot be tabulated at all.
    if (count > ulimax) maerror("quartetinfo in callocquartets");
    Numquartets = count;
    return quartettable(static_cast<std::size_t>((count + 1) / 2), "quartetinfo in callocquartets");
}

void freequartets() { free_array(quartetinfo); }

void quartetorderhalt(int a, int b, int c, int d) {
    std::fprintf(stderr, "\n\n\nHALT: PLEASE REPORT ERROR HS2 TO DEVELOPERS! (%d,%d,%d,%d)\n", a, b, c, d);
    endprogram(999);
}

}  // namespace zandel
