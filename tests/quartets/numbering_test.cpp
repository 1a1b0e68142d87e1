#include "quartets/numbering.h"

#include <gtest/gtest.h>

#include <array>
#include <cstdint>
#include <string>

#include "run/settings.h"
#include "util/available_memory.h"
#include "util/errors.h"

namespace zandel {
namespace {

// Every test starts without a table and with exits turned into exceptions.
class QuartetTable : public ::testing::Test {
protected:
    void SetUp() override {
        throw_on_exit = true;
        freequartets();
    }
    void TearDown() override {
        throw_on_exit = false;
        freequartets();
        Numquartets = 0;
    }
};

using Quartet = std::array<int, 4>;

Quartet taxaof(uli qnum) {
    Quartet q{};
    num2quart(qnum, q[0], q[1], q[2], q[3]);
    return q;
}

// Runs f, which must end the program; returns the exit status and what went to standard error.
template <class F>
std::pair<int, std::string> stopstatus(F f) {
    testing::internal::CaptureStderr();
    int status = -1;
    try {
        f();
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    return {status, testing::internal::GetCapturedStderr()};
}

TEST(QuartetCount, IsTheBinomialCoefficient) {
    // C(n,4) = n(n-1)(n-2)(n-3)/24; 568 is the largest count that still fits into 32 bits.
    const struct { int taxa; uli expected; } cases[] = {
        {-1, 0}, {0, 0}, {3, 0}, {4, 1}, {5, 5}, {6, 15}, {30, 27405},
        {257, 177556160u}, {258, 180352320u}, {568, 4291262010u},
    };
    for (const auto& c : cases) EXPECT_EQ(numquarts(c.taxa), c.expected) << c.taxa << " taxa";
}

TEST(QuartetCount, SaturatesInsteadOfWrappingBeyondThirtyTwoBits) {
    EXPECT_EQ(numquarts(569), 0xFFFFFFFFu);  // C(569,4) = 4321484070 > 2^32 - 1
    EXPECT_EQ(numquarts(100000), 0xFFFFFFFFu);
}

TEST(QuartetNumber, FollowsTheNestedLoopOrder) {
    const struct { Quartet q; uli num; } cases[] = {
        {{0, 1, 2, 3}, 0}, {{0, 1, 2, 4}, 1}, {{0, 1, 3, 4}, 2}, {{0, 2, 3, 4}, 3},
        {{1, 2, 3, 4}, 4}, {{0, 1, 2, 5}, 5}, {{0, 1, 3, 5}, 6}, {{0, 2, 3, 5}, 7},
        {{253, 254, 255, 256}, 177556160u - 1},  // the last quartet of 257 taxa
        {{0, 1, 2, 257}, 177556160u},            // the first quartet of taxon 258
        {{564, 565, 566, 567}, 4291262010u - 1}, // the last quartet of 568 taxa
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quart2num(c.q[0], c.q[1], c.q[2], c.q[3]), c.num);
        EXPECT_EQ(taxaof(c.num), c.q) << "quartet number " << c.num;
    }
}

// Also the successor of each quartet, taken in place, is the next of the loops.
TEST(QuartetNumber, RoundTripOverAllQuartetsOfThirtyTaxa) {
    uli expected = 0;
    Quartet next{0, 1, 2, 3};
    for (int d = 3; d < 30; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; c > b; b++)
                for (int a = 0; a < b; a++) {
                    ASSERT_EQ(quart2num(a, b, c, d), expected);
                    ASSERT_EQ(taxaof(expected), (Quartet{a, b, c, d}));
                    ASSERT_EQ(next, (Quartet{a, b, c, d}));
                    nextquartet(next[0], next[1], next[2], next[3]);
                    expected++;
                }
    EXPECT_EQ(expected, numquarts(30));
}

TEST(QuartetNumber, InverseIsExactAtTheBordersOfEachLevel) {
    // Numbers around C(d,4) and around the inner binomial borders test the integer corrections
    // of the floating-point estimates, also near the top of the 32-bit range.
    for (int n : {4, 5, 30, 257, 258, 568}) {
        const uli last = numquarts(n) - 1;
        EXPECT_EQ(taxaof(last), (Quartet{n - 4, n - 3, n - 2, n - 1})) << n;
        EXPECT_EQ(taxaof(last + 1), (Quartet{0, 1, 2, n})) << n;
    }
    for (uli q : {0xFFFFFFFFu, 0xFFFFFFFEu, 4291262010u + 12345u, 123456789u}) {
        const Quartet t = taxaof(q);
        EXPECT_TRUE(0 <= t[0] && t[0] < t[1] && t[1] < t[2] && t[2] < t[3]) << q;
        EXPECT_EQ(quart2num(t[0], t[1], t[2], t[3]), q);
    }
}

// Past 568 taxa (-qplimit) the table counts and numbers its quartets in 64 bits; the counts are
// those of Python's math.comb.
TEST(QuartetCount, SixtyFourBitCountsAndTableSizesPastThirtyTwoBits) {
    const struct { int taxa; std::uint64_t quartets; } cases[] = {
        {3, 0}, {4, 1}, {258, 180352320u}, {569, 4321642626u}, {1000, 41417124750u}, {2000, 664668499500u},
    };
    for (const auto& c : cases) {
        EXPECT_EQ(quartetcount(c.taxa), c.quartets) << c.taxa;
        EXPECT_EQ(quartettablebytes(c.taxa), (c.quartets + 1) / 2) << c.taxa;
    }
    EXPECT_EQ(quartetcount(65536), UINT64_MAX);
}

TEST(QuartetNumber, SixtyFourBitNumbersAreExactAndInvertible) {
    for (int n : {569, 1000, 2000}) {
        const std::uint64_t last = quartetcount(n) - 1;
        EXPECT_EQ(detail::quartetnumber(n - 4, n - 3, n - 2, n - 1), last) << n;
        Quartet t{};
        num2quart(last, t[0], t[1], t[2], t[3]);
        EXPECT_EQ(t, (Quartet{n - 4, n - 3, n - 2, n - 1})) << n;
        num2quart(last + 1, t[0], t[1], t[2], t[3]);
        EXPECT_EQ(t, (Quartet{0, 1, 2, n})) << n;
    }
    const std::uint64_t numbers[] = {std::uint64_t{1} << 32, (std::uint64_t{1} << 32) + 77777,
                                     41417124749u - 123456789u, 664668499499u};
    for (std::uint64_t q : numbers) {
        Quartet t{};
        num2quart(q, t[0], t[1], t[2], t[3]);
        EXPECT_TRUE(0 <= t[0] && t[0] < t[1] && t[1] < t[2] && t[2] < t[3]) << q;
        EXPECT_EQ(detail::quartetnumber(t[0], t[1], t[2], t[3]), q);
    }
}

TEST_F(QuartetTable, UnorderedTaxaStopTheNumberingWithPP5) {
    const auto [status, err] = stopstatus([] { quart2num(1, 0, 2, 3); });
    EXPECT_EQ(status, 1);
    EXPECT_EQ(err, "Error PP5 not (1 <= 0 <= 2 <= 3) !!!\n");
    // Equal neighbours pass the order test.
    EXPECT_EQ(quart2num(0, 0, 1, 2), 0u);
    EXPECT_EQ(quart2num(0, 1, 1, 4), 1u);
}

TEST_F(QuartetTable, AllocationSizesTheTableAndZeroesIt) {
    const struct { int taxa; std::uint64_t quartets; std::size_t bytes; } cases[] = {
        {3, 0, 0}, {4, 1, 1}, {5, 5, 3}, {6, 15, 8}, {8, 70, 35}, {30, 27405, 13703},
    };
    for (const auto& c : cases) {
        quartetinfo = callocquartets(c.taxa);
        EXPECT_EQ(Numquartets, c.quartets) << c.taxa;
        ASSERT_EQ(quartetinfo.size(), c.bytes) << c.taxa;
        for (unsigned char byte : quartetinfo) ASSERT_EQ(byte, 0);
    }
    freequartets();
    EXPECT_TRUE(quartetinfo.empty());
}

TEST_F(QuartetTable, ATableBeyondTheAddressSpaceIsRefusedBeforeAllocating) {
    // From 65536 taxa on the count is saturated: no table of that size can exist.
    for (int taxa : {65536, 70000}) {
        testing::internal::CaptureStdout();
        int status = -1;
        try {
            callocquartets(taxa);
        } catch (const ProgramExit& e) {
            status = e.status;
        }
        EXPECT_EQ(status, 1) << taxa;
        EXPECT_EQ(testing::internal::GetCapturedStdout(),
                  "\n\n\nUnable to proceed (lack of memory: quartetinfo in callocquartets)\n\n"
                  "Hint for Macintosh users:\n"
                  "Use the <Get Info> command of the Finder to increase the memory partition!\n\n")
            << taxa;
    }
}

// 2000 taxa need 332 GB: more than a machine of this kind has, so the check stops before the
// table is made and says how much it needs.
TEST_F(QuartetTable, ATableLargerThanTheAvailableMemoryStopsWithWhatItNeeds) {
    if (availablememory() >= quartettablebytes(2000)) GTEST_SKIP() << "this machine holds 332 GB";
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        checkquartetmemory(2000);
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    EXPECT_EQ(status, 1);
    EXPECT_NE(out.find("The quartet table of 2000 sequences needs 332.33 GB of memory"), std::string::npos) << out;
    EXPECT_NE(out.find("Unable to proceed (the quartet table of 2000 sequences needs 332.33 GB of memory, only "),
              std::string::npos)
        << out;
    EXPECT_TRUE(quartetinfo.empty());
}

TEST_F(QuartetTable, TwoQuartetsShareOneByteWithoutDisturbingEachOther) {
    quartetinfo = callocquartets(7);
    writequartet(0, 1, 3, 5, 5);  // quartet 6: low nibble of byte 3
    writequartet(0, 2, 3, 5, 6);  // quartet 7: high nibble of byte 3
    EXPECT_EQ(quartetinfo[3], 0x65);
    EXPECT_EQ(readquartet(0, 1, 3, 5), 5);
    EXPECT_EQ(readquartet(0, 2, 3, 5), 6);
    // Rewriting one half keeps the other.
    writequartet(0, 1, 3, 5, 2);
    EXPECT_EQ(quartetinfo[3], 0x62);
    writequartet(0, 2, 3, 5, 0);
    EXPECT_EQ(quartetinfo[3], 0x02);
    for (std::size_t i = 0; i < quartetinfo.size(); i++) {
        if (i != 3) {
            EXPECT_EQ(quartetinfo[i], 0) << "byte " << i;
        }
    }
}

TEST_F(QuartetTable, OnlyTheLowFourBitsOfACodeAreStored) {
    quartetinfo = callocquartets(4);
    writequartet(0, 1, 2, 3, 0xF7);
    EXPECT_EQ(quartetinfo[0], 0x07);  // a single quartet uses the low nibble only
    EXPECT_EQ(readquartet(0, 1, 2, 3), 7);
}

TEST_F(QuartetTable, EveryQuartetKeepsItsCodeWhateverTheWritingOrder) {
    const int taxa = 9;
    quartetinfo = callocquartets(taxa);
    auto codeof = [](int a, int b, int c, int d) { return static_cast<unsigned char>((a + 2 * b + 3 * c + d) % 8); };
    // Write from the highest quartet down, so each byte gets its odd half first.
    for (int d = taxa - 1; d >= 3; d--)
        for (int c = d - 1; c >= 2; c--)
            for (int b = c - 1; b >= 1; b--)
                for (int a = b - 1; a >= 0; a--) writequartet(a, b, c, d, codeof(a, b, c, d));
    for (int d = 3; d < taxa; d++)
        for (int c = 2; c < d; c++)
            for (int b = 1; b < c; b++)
                for (int a = 0; a < b; a++) ASSERT_EQ(readquartet(a, b, c, d), codeof(a, b, c, d));
}

TEST_F(QuartetTable, FiveTaxaLeaveTheLastHighNibbleUnused) {
    quartetinfo = callocquartets(5);
    for (int q = 0; q < 5; q++) {
        const Quartet t = taxaof(static_cast<uli>(q));
        writequartet(t[0], t[1], t[2], t[3], 7);
    }
    EXPECT_EQ(quartetinfo[0], 0x77);
    EXPECT_EQ(quartetinfo[1], 0x77);
    EXPECT_EQ(quartetinfo[2], 0x07);
}

TEST_F(QuartetTable, ReadingOrWritingAnUnorderedQuartetHaltsWithHS2) {
    quartetinfo = callocquartets(6);
    const struct { Quartet q; const char* shown; } cases[] = {
        {{0, 2, 1, 3}, "(0,2,1,3)"},
        {{0, 1, 1, 2}, "(0,1,1,2)"},   // equal taxa are no quartet
        {{-1, 1, 2, 3}, "(-1,1,2,3)"}, // negative taxon numbers neither
        {{0, 1, 2, 7}, "(0,1,2,7)"},   // a quartet beyond the table of 6 taxa
    };
    for (const auto& c : cases) {
        const std::string expected = std::string("\n\n\nHALT: PLEASE REPORT ERROR HS2 TO DEVELOPERS! ") + c.shown + "\n";
        const auto [rstatus, rerr] = stopstatus([&] { readquartet(c.q[0], c.q[1], c.q[2], c.q[3]); });
        EXPECT_EQ(rstatus, 999) << c.shown;
        EXPECT_EQ(rerr, expected);
        const auto [wstatus, werr] = stopstatus([&] { writequartet(c.q[0], c.q[1], c.q[2], c.q[3], 1); });
        EXPECT_EQ(wstatus, 999) << c.shown;
        EXPECT_EQ(werr, expected);
    }
    for (unsigned char byte : quartetinfo) EXPECT_EQ(byte, 0);  // nothing was written
}

}  // namespace
}  // namespace zandel
