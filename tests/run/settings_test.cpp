/*
 * Checks quartet counting against worked values, and the defaults that menustart derives from
 * program-wide variables, which each test sets before the call and reads back after it.
 */
#include <gtest/gtest.h>

#include "data/alignment.h"
#include "run/settings.h"

namespace zandel {
namespace {

TEST(Quartets, CountsAreExactBeyondThirtyTwoBits) {
    struct Case { int clusters; unsigned long long a, b, c, d, n, expected; };
    // With one cluster the count is C(n,4). At n = 258 the result fits 32 bits, but the undivided
    // product 258*257*256*255 = 4328455680 does not. With three clusters the last contributes
    // pairs: 2 * 3 * C(4,2) = 36.
    const Case cases[] = {
        {1, 0, 0, 0, 0, 4, 1},
        {1, 0, 0, 0, 0, 47, 178365},
        {1, 0, 0, 0, 0, 258, 180352320ULL},          // C(258,4)
        {1, 0, 0, 0, 0, 1000, 41417124750ULL},       // C(1000,4), beyond 32 bits
        {1, 0, 0, 0, 0, 3, 0},
        {4, 2, 3, 4, 5, 0, 120},
        {3, 2, 3, 4, 0, 0, 2 * 3 * 6},
        {2, 3, 4, 0, 0, 0, 3 * 6},
    };
    for (const auto& c : cases)
        EXPECT_EQ(countquartets(c.clusters, c.a, c.b, c.c, c.d, c.n), c.expected) << c.n;
}

TEST(MenuStart, DefaultsDependOnTheNumberOfSequences) {
    struct Case { int n; int exactml; uli steps; uli lmqts; };
    const Case cases[] = {{6, 1, 1000, 0}, {7, 0, 1000, 0}, {26, 0, 10000, 10000}, {76, 0, 50000, 10000}};
    for (const auto& c : cases) {
        // Inputs are set again on every pass because menustart can overwrite zandelmode, as the
        // next test shows.
        Maxspc = c.n;
        seqnumcheck = 0;
        zandelmode = 0;
        menustart();
        EXPECT_EQ(quartcrit_optn, c.exactml) << c.n;
        EXPECT_EQ(approxqp_optn, 1 - c.exactml) << c.n;
        EXPECT_EQ(Numtrial, c.steps) << c.n;
        EXPECT_EQ(lmqts, c.lmqts) << c.n;
    }
}

// Three sequences form no quartet, so menustart must replace the requested mode 0 with 1.
TEST(MenuStart, FewSequencesForbidQuartetPuzzlingAndMapping) {
    Maxspc = 3;
    seqnumcheck = 1;
    zandelmode = 0;
    menustart();
    EXPECT_EQ(zandelmode, 1);
    EXPECT_EQ(typ_optn, 0);
}

}  // namespace
}  // namespace zandel
