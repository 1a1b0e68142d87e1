/*
 * Feeds small subset files, in which each taxon's row says which subsets hold it, to the reader
 * and checks the lists, overlaps and random insertion orders that follow. The fixture first reads
 * an alignment of eight taxa, because the rows are matched against its number and names of taxa.
 * read() then fills the program-wide ss_ tables and, when asked, has checkss verify that the
 * subsets hang together through overlaps of more than two taxa. permutetaxa_ss draws from those
 * tables, so it comes after a successful read, and TearDown frees them.
 */
#include "data/subsets.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <set>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "e2e/process.h"
#include "reader_helpers.h"
#include "run/cmdline.h"
#include "run/quartet_files_run.h"
#include "support/settings_snapshot.h"
#include "util/errors.h"
#include "util/random.h"

namespace zandel {
namespace {

// Eight taxa t1 ... t8 as the alignment of the run.
const char* const eighttaxa =
    "8 2\nt1        AC\nt2        AC\nt3        AC\nt4        AC\n"
    "t5        AC\nt6        AC\nt7        AC\nt8        AC\n";

// status means something only when stopped is true; the texts are filled either way.
struct Outcome {
    bool stopped = false;
    int status = 0;
    std::string out, err;
};

class SubsetMatrix : public testing::Test {
protected:
    void SetUp() override {
        const auto r = testing_data::readtext(eighttaxa);
        ASSERT_FALSE(r.stopped) << r.output;
    }
    void TearDown() override {
        freesubsets();
        throw_on_exit = false;
    }

    // Reads (and, when asked, checks) a subset file with the given text into the program-wide
    // results, exits turned into exceptions.
    static Outcome read(const std::string& text, bool check = false) {
        Outcome o;
        FILE* fp = std::tmpfile();
        std::fwrite(text.data(), 1, text.size(), fp);
        std::rewind(fp);
        // Without this a refused file would end the whole test program.
        throw_on_exit = true;
        testing::internal::CaptureStdout();
        testing::internal::CaptureStderr();
        try {
            readsubsetfile(fp, Maxspc, Namestr);
            // Checking is optional because a test may want the tables of subsets that are not all
            // connected, which checkss refuses.
            if (check)
                checkss(Maxsubset, ss_setovlgraph);
        } catch (const ProgramExit& e) {
            o.stopped = true;
            o.status = e.status;
        }
        // Reached on both paths, so the captures are closed and the switch is cleared even after a
        // refusal.
        o.err = testing::internal::GetCapturedStderr();
        o.out = testing::internal::GetCapturedStdout();
        throw_on_exit = false;
        std::fclose(fp);
        return o;
    }

    // ss_list[j] holds taxon numbers counted from 0, and ss_listsize[j] says how many of them
    // belong to subset j.
    static std::vector<int> members(int j) {
        return std::vector<int>(ss_list[j], ss_list[j] + ss_listsize[j]);
    }

    // Starts the random numbers from a given seed; what initrandom writes to standard error is
    // caught and dropped.
    static void seedstream(int seed) {
        testing::internal::CaptureStderr();
        initrandom(seed);
        testing::internal::GetCapturedStderr();
    }

private:
    // As a member it is built before SetUp and destroyed after TearDown, so it spans the reading
    // of the alignment too.
    testsupport::SettingsSnapshot snapshot_;
};

TEST_F(SubsetMatrix, MembershipListsAndOverlaps) {
    // Subsets A = t1-t5, B = t3-t8 (overlap 3: joined), C = t7, t8, t1 (overlap 2 with both: alone).
    // Member signs in every spelling; "." copies the first row; the second block is interleaved.
    const Outcome o = read(
        "8 3\n"
        "t1        1-\n"
        "t2        X0\n"
        "t3        x1\n"
        "t4        .x\n"
        "t5        1X\n"
        "t6        0X\n"
        "t7        -1\n"
        "t8        01\n"
        "\n"
        "X\n-\n0\n-\n0\n-\nx\n1\n");
    ASSERT_FALSE(o.stopped) << o.out << o.err;
    ASSERT_EQ(Maxsubset, 3);
    EXPECT_EQ(members(0), (std::vector<int>{0, 1, 2, 3, 4}));
    EXPECT_EQ(members(1), (std::vector<int>{2, 3, 4, 5, 6, 7}));
    EXPECT_EQ(members(2), (std::vector<int>{0, 6, 7}));
    // The subset comes first and the taxon second: t6 belongs to B but not to A.
    EXPECT_EQ(ss_matrix[1][5], 1);
    EXPECT_EQ(ss_matrix[0][5], 0);
    // A and B share t3, t4 and t5, A and C only t1, B and C t7 and t8. The diagonal is 0, not the
    // subset's own size.
    const int overlaps[3][3] = {{0, 3, 1}, {3, 0, 2}, {1, 2, 0}};
    for (int f = 0; f < 3; f++)
        for (int j = 0; j < 3; j++) {
            EXPECT_EQ(ss_setoverlaps[f][j], overlaps[f][j]) << f << "," << j;
            EXPECT_EQ(ss_setovlgraph[f][j], overlaps[f][j] > 2 ? overlaps[f][j] : 0) << f << "," << j;
        }
    // The lists name the joined subsets: only A and B share more than 2 taxa, so each names the
    // other and C has no neighbour.
    EXPECT_EQ(ss_setovllistsize[0], 1);
    EXPECT_EQ(ss_setovllist[0][0], 1);
    EXPECT_EQ(ss_setovllistsize[1], 1);
    EXPECT_EQ(ss_setovllist[1][0], 0);
    EXPECT_EQ(ss_setovllistsize[2], 0);
}

TEST_F(SubsetMatrix, SubsetsSharingTwoTaxaAreNotConnected) {
    const Outcome o = read(
        "8 3\nt1        1-1\nt2        1--\nt3        11-\nt4        11-\nt5        1-1\nt6        -1-\n"
        "t7        -1-\nt8        --1\n",
        true);
    ASSERT_TRUE(o.stopped);
    // The search starts from subset 0 and finds no neighbour, so subsets 1 and 2 are reported as
    // lost.
    EXPECT_EQ(o.status, 1);
    // A (t1-t5) and B (t3, t4, t6, t7) share 2; A and C (t1, t5, t8) share 2: three components.
    EXPECT_EQ(o.err,
              "Unable to proceed. More than one connected component! (3 != 1)\n"
              "visited: \n  0, \nseen: \n  \nlost: \n  1, 2, \n");
}

TEST_F(SubsetMatrix, SubsetsChainedByOverlapsOfThreeAreConnected) {
    // A = t1-t4, B = t2-t6, C = t4-t8: A-B share 3, B-C share 3, A-C only t4.
    const Outcome o = read(
        "8 3\nt1        1--\nt2        11-\nt3        11-\nt4        111\nt5        -11\nt6        -11\n"
        "t7        --1\nt8        --1\n",
        true);
    // The connection passes through B, so A and C need no large overlap of their own.
    EXPECT_FALSE(o.stopped) << o.out << o.err;
    EXPECT_EQ(o.err, "");
}

struct BadSubsetFile {
    const char* what;
    std::string text;
    std::string message;  // the whole end of standard output
};

// Deriving from SubsetMatrix gives each faulty file a freshly read alignment to be checked
// against.
class BadSubsets : public SubsetMatrix, public testing::WithParamInterface<BadSubsetFile> {};

TEST_P(BadSubsets, AreRefusedWithTheirMessage) {
    const BadSubsetFile& c = GetParam();
    const Outcome o = read(c.text, true);
    ASSERT_TRUE(o.stopped) << c.what;
    EXPECT_EQ(o.status, 1) << c.what;
    // Tested first, because the subtraction below is unsigned and would wrap around for a shorter
    // output.
    ASSERT_GE(o.out.size(), c.message.size()) << c.what << ": " << o.out;
    EXPECT_EQ(o.out.substr(o.out.size() - c.message.size()), c.message) << c.what << ": " << o.out;
}

// Rows t3 to t8 for files with one subset, appended after two rows that vary.
const std::string rowsafter2 = "t3        1\nt4        1\nt5        1\nt6        1\nt7        1\nt8        1\n";

// Messages count taxa and sites from 1. Names must match in order as well: with t1 and t2 swapped,
// the first row already differs and is the one reported.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadSubsets,
    testing::Values(
        BadSubsetFile{"one taxon less", "7 1\nt1        1\nt2        1\nt3        1\nt4        1\nt5        1\n"
                                        "t6        1\nt7        1\n",
                      "ERROR: Number of taxa in subsetfile does not match!!! (7 != 8)\n"},
        BadSubsetFile{"unknown taxon", "8 1\nt1        1\nt9        1\n" + rowsafter2,
                      "ERROR: Taxon names or order in subset file do not match!!!\n       (2 \"t2\" != \"t9\")\n"},
        BadSubsetFile{"taxa swapped", "8 1\nt2        1\nt1        1\n" + rowsafter2,
                      "ERROR: Taxon names or order in subset file do not match!!!\n       (1 \"t1\" != \"t2\")\n"},
        BadSubsetFile{"unknown character", "8 2\nt1        11\nt2        1?\n" + std::string(
                      "t3        11\nt4        11\nt5        11\nt6        11\nt7        11\nt8        11\n"),
                      "ERROR: Unknown character in subset file!!! (\"?\", taxon 2, site 2)\n"},
        BadSubsetFile{"taxon in no subset", "8 2\nt1        11\nt2        11\nt3        11\nt4        11\n"
                                            "t5        --\nt6        11\nt7        11\nt8        11\n",
                      "\n\n\nUnable to proceed (taxon 5 't5' belongs to no subset of the subset file)\n\n\n"},
        BadSubsetFile{"no subsets", "8 0\n", "\n\n\nUnable to proceed (no sequence sites)\n\n\n"}));

// Draws many insertion orders and returns how often each occurred.
std::map<std::vector<int>, int> drawnorders(int n, int draws) {
    std::map<std::vector<int>, int> seen;
    std::vector<int> permutation(static_cast<std::size_t>(n));
    for (int k = 0; k < draws; k++) {
        // The call gets no length, so n must equal the number of taxa of the current alignment and
        // subsets.
        permutetaxa_ss(permutation.data());
        seen[permutation]++;
    }
    return seen;
}

TEST_F(SubsetMatrix, TaxaComeOnlyAfterASubsetThatHoldsThemWasReached) {
    // A = t1-t5, B = t3-t8 (overlap 3). Starting in A, its 5 members come first and t6-t8 after
    // them; starting in B, its 6 members come first and t1, t2 last.
    const Outcome o = read(
        "8 2\nt1        1-\nt2        1-\nt3        11\nt4        11\nt5        11\nt6        -1\n"
        "t7        -1\nt8        -1\n",
        true);
    ASSERT_FALSE(o.stopped) << o.out << o.err;
    seedstream(4711);
    int froma = 0, fromb = 0;
    for (const auto& [order, count] : drawnorders(Maxspc, 2000)) {
        ASSERT_EQ(std::set<int>(order.begin(), order.end()).size(), 8u);
        const std::set<int> lasttwo(order.begin() + 6, order.end());
        const std::set<int> lastthree(order.begin() + 5, order.end());
        // The tail tells where an order started: B has six members, which leaves {0, 1} for the
        // last two places; A has five, which leaves {5, 6, 7} for the last three.
        if (lasttwo == std::set<int>{0, 1}) fromb += count;
        else if (lastthree == std::set<int>{5, 6, 7}) froma += count;
        else ADD_FAILURE() << "order against the overlaps";
    }
    // The start subset is drawn uniformly.
    EXPECT_NEAR(froma, 1000, 120);
    // Each count has a standard deviation of sqrt(2000 / 4), about 22, so a margin of 120 is more
    // than five of them.
    EXPECT_NEAR(fromb, 1000, 120);
}

TEST_F(SubsetMatrix, OneSubsetOfAllTaxaGivesUniformlyRandomOrders) {
    // Replaces the eight taxa from SetUp; it has to come before the subset file, which is checked
    // against the alignment.
    const auto r = testing_data::readtext("4 2\nt1        AC\nt2        AC\nt3        AC\nt4        AC\n");
    ASSERT_FALSE(r.stopped) << r.output;
    const Outcome o = read("4 1\nt1        1\nt2        1\nt3        1\nt4        1\n", true);
    ASSERT_FALSE(o.stopped) << o.out << o.err;
    seedstream(99);
    const auto seen = drawnorders(4, 24000);
    ASSERT_EQ(seen.size(), 24u);  // every permutation of 4 occurs
    double chisquare = 0.0;
    // 24000 draws over 4! = 24 orders give 1000 expected for each.
    for (const auto& [order, count] : seen) chisquare += (count - 1000.0) * (count - 1000.0) / 1000.0;
    EXPECT_LT(chisquare, 49.7);  // the 0.999 quantile of chi-square with 23 degrees of freedom
}

TEST_F(SubsetMatrix, TheRunReadsTheSubsetFileUnderItsNameAndChecksIt) {
    e2e::RunDirectory dir;
    dir.writefile("subsets", "8 1\nt1        1\nt2        1\n" + rowsafter2);
    // The file name is a global, so it is kept here and put back after the run.
    const std::string saved = insubsetmatrname;
    const std::string name = (dir.path() / "subsets").string();
    std::snprintf(insubsetmatrname, FILENAMELENGTH, "%s", name.c_str());
    testing::internal::CaptureStdout();
    readtaxonsubsets();
    const std::string out = testing::internal::GetCapturedStdout();
    std::snprintf(insubsetmatrname, FILENAMELENGTH, "%s", saved.c_str());
    EXPECT_EQ(out, "Reading taxon subsets: " + name + "\n");
    EXPECT_EQ(Maxsubset, 1);
    EXPECT_EQ(members(0), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7}));
}

}  // namespace
}  // namespace zandel
