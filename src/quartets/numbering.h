// Quartet numbering and the packed table of 4-bit quartet codes.
//
// A quartet is four taxa a < b < c < d; its number is a + C(b,2) + C(c,3) + C(d,4), which counts
// the quartets with d outermost and a innermost, so the quartets of the first n taxa are exactly
// the numbers 0 ... C(n,4)-1. The table holds two codes per byte: quartet q lives in byte q/2,
// even q in bits 0-3, odd q in bits 4-7.
//
// Codes: 0 no information, 1/2/4 one topology (ab|cd, ac|bd, ad|bc) supported, 3/5/6 the two
// topologies of the set bits, 7 all three; 8-15 are never written.
#pragma once

#include <cstddef>
#include <cstdint>

#include "util/arrays.h"

namespace zandel {

// The packed table type: one byte per two quartets.
using quartettable = Vector<unsigned char>;

inline quartettable quartetinfo;  // packed codes of all quartets of the data set (two per byte)

// C(n,4), the number of quartets of n taxa, in 64 bits; each division is exact, so the result is
// exact while n(n-1)(n-2)(n-3)/6 fits (beyond 65535 taxa it does not).
constexpr std::uint64_t choose4(std::uint64_t n) { return n < 4 ? 0 : n * (n - 1) / 2 * (n - 2) / 3 * (n - 3) / 4; }

// Number of quartets of maxspc taxa: 0 below 4 taxa, else C(maxspc,4). Saturates at the largest
// uli (from 569 taxa on), so a count that does not fit never looks like a small one.
uli numquarts(int maxspc);

// C(taxa,4) exactly in 64 bits, the count of the table's quartets (beyond 65535 taxa, where the
// products would overflow, the largest value).
std::uint64_t quartetcount(int taxa);

// Bytes of the table of all quartets of taxa, ceil(C(taxa,4)/2).
std::uint64_t quartettablebytes(int taxa);

// Number of quartet a <= b <= c <= d; unordered arguments stop the program (PP5, status 1).
uli quart2num(int a, int b, int c, int d);

// The four taxa of quartet qnum, a < b < c < d (inverse of quart2num; 64-bit, as the table of more
// than 568 taxa numbers its quartets beyond 32 bits).
void num2quart(std::uint64_t qnum, int& a, int& b, int& c, int& d);

// The quartet numbered one more than a < b < c < d, in place.
inline void nextquartet(int& a, int& b, int& c, int& d) {
    if (++a < b) return;
    a = 0;
    if (++b < c) return;
    b = 1;
    if (++c < d) return;
    c = 2;
    d++;
}

// A zero-filled table for all quartets of taxa, ceil(C(taxa,4)/2) bytes; sets Numquartets.
// The caller stores the result in quartetinfo. Stops with the lack-of-memory report when the
// table cannot be allocated.
quartettable callocquartets(int taxa);

// Before the table of a quartet puzzling run above 257 sequences is made: prints how much memory
// the table needs and how much is available, and stops the program (status 1) when it needs more
// than there is.
void checkquartetmemory(int taxa);

// Releases quartetinfo.
void freequartets();

// Stops the program with HALT HS2 (on standard error, status 999) for a quartet that is not
// 0 <= a < b < c < d or whose byte lies outside quartetinfo. (The unused high nibble after an odd
// number of quartets is inside the table's memory and therefore not caught.)
[[noreturn, gnu::cold, gnu::noinline]] void quartetorderhalt(int a, int b, int c, int d);

namespace detail {
// Number of the quartet a < b < c < d in 64 bits, exact for up to 65535 taxa (the 32-bit products
// of the numbering are exact up to 258 taxa and give the same numbers there).
inline std::uint64_t quartetnumber(int a, int b, int c, int d) {
    const std::uint64_t ub = static_cast<std::uint64_t>(b);
    const std::uint64_t uc = static_cast<std::uint64_t>(c);
    return static_cast<std::uint64_t>(a) + ub * (ub - 1) / 2 + uc * (uc - 1) * (uc - 2) / 6 +
           choose4(static_cast<std::uint64_t>(d));
}

// Byte index of a strictly ordered quartet inside quartetinfo; anything else halts with HS2.
inline std::size_t quartetbyte(int a, int b, int c, int d, std::uint64_t& qnum) {
    if (!(0 <= a && a < b && b < c && c < d)) quartetorderhalt(a, b, c, d);
    qnum = quartetnumber(a, b, c, d);
    const std::size_t byte = qnum / 2;
    if (byte >= quartetinfo.size()) quartetorderhalt(a, b, c, d);
    return byte;
}
}  // namespace detail

// The 4-bit code of quartet a < b < c < d.
inline unsigned char readquartet(int a, int b, int c, int d) {
    std::uint64_t qnum;
    const std::size_t byte = detail::quartetbyte(a, b, c, d, qnum);
    const unsigned char packed = quartetinfo[byte];
    return (qnum & 1) ? static_cast<unsigned char>(packed >> 4) : static_cast<unsigned char>(packed & 0x0F);
}

// Stores the low 4 bits of info as the code of quartet a < b < c < d; the other quartet of the
// byte keeps its code.
inline void writequartet(int a, int b, int c, int d, unsigned char info) {
    std::uint64_t qnum;
    const std::size_t byte = detail::quartetbyte(a, b, c, d, qnum);
    unsigned char& packed = quartetinfo[byte];
    const unsigned char code = info & 0x0F;
    packed = (qnum & 1) ? static_cast<unsigned char>((code << 4) | (packed & 0x0F))
                        : static_cast<unsigned char>((packed & 0xF0) | code);
}

}  // namespace zandel
