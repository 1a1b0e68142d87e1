/*
 * Checks how the packed table of quartet codes and the lists beside it go to disk and come back.
 * The first fixture fills the global table with hand-chosen codes for five small taxa and compares
 * exact bytes, messages and counters; damaged input goes through its read helper, which turns a
 * program exit into a value. The second fixture gets its codes from the likelihood engine, in the
 * order load, setnames, evaluate. File names, options, table and counters are globals, so both
 * fixtures put them back after a test. Lists are closed before a test reads their files.
 */
#include "quartets/quartet_files.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstring>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/reader_helpers.h"
#include "e2e/process.h"
#include "quartet_data.h"
#include "quartets/evaluation.h"
#include "quartets/numbering.h"
#include "run/cmdline.h"
#include "run/quartet_files_run.h"
#include "run/settings.h"
#include "support/settings_snapshot.h"
#include "util/errors.h"

namespace zandel {
namespace {

// Five taxa; "Homo sapi" has an inner blank (stored as "Homo_sapi"), "AB" is padded with blanks.
const char* const fivetaxa =
    "5 4\n"
    "alpha     ACGT\n"
    "Homo sapi ACGT\n"
    "AB        ACGT\n"
    "delta1234XACGT\n"
    "epsilon   ACGT\n";

// Names as the files hold them: one per line, padding removed, closed by an empty line. The fourth
// name fills its ten columns completely, so its sequence follows without a blank and the name must
// be cut by width.
const std::string fivenames = "alpha\nHomo_sapi\nAB\ndelta1234X\nepsilon\n\n";

// The header the quartet file of the five taxa must start with, as the file format lays it out.
const std::string fiveheader = "VELDRIX\n5.2.pl3\n\nspecies: 5\nquartets: 5\nbytes: 3\n\n" + fivenames;

// What one attempt at reading did. The status means something only if stopped is true; out holds
// the standard output up to the end or the exit, so it also shows how far the reading came.
struct Outcome {
    bool stopped = false;
    int status = 0;
    std::string out;
};

// Holds a five-taxon alignment, a zeroed table for it and output names that point into the test's
// own directory. The taxa must be in place first, because the table is sized from Maxspc and the
// file headers carry the names.
class QuartetFiles : public testing::Test {
protected:
    void SetUp() override {
        const auto r = testing_data::readtext(fivetaxa);
        ASSERT_FALSE(r.stopped) << r.output;
        // The saving order must be that of the names array in TearDown, which restores by index.
        for (char* name : {outallquartname, outallquartlhname, outqlistname}) saved_.emplace_back(name);
        std::snprintf(outallquartname, FILENAMELENGTH, "%s", path("allquart").c_str());
        std::snprintf(outallquartlhname, FILENAMELENGTH, "%s", path("allquartlh").c_str());
        std::snprintf(outqlistname, FILENAMELENGTH, "%s", path("qlist").c_str());
        quartetinfo = callocquartets(Maxspc);
    }
    // Names go back from saved_ by position, then options, lists, table and counters are cleared,
    // since they are globals that the next test in the process would inherit. The snapshot member
    // acts later, when the fixture is destroyed.
    void TearDown() override {
        char* names[] = {outallquartname, outallquartlhname, outqlistname};
        for (int i = 0; i < 3; i++) std::snprintf(names[i], FILENAMELENGTH, "%s", saved_[i].c_str());
        show_optn = savequartlh_optn = saveqlhbin_optn = 0;
        closequartetlists();
        freequartets();
        Numquartets = 0;
        badtaxon = ulivector();
        qinfomatr = ulimatrix();
        fullresqs = partresqs = unresqs = missingqs = badqs = 0;
        throw_on_exit = false;
    }

    std::string path(const std::string& name) const { return (dir_.path() / name).string(); }

    // Fills quartetinfo with the given codes in quartet-number order.
    static void setcodes(const std::vector<int>& codes) {
        // The index in the vector is the quartet number, so codes[3] lands on (0,2,3,4). The table
        // must already be allocated for enough taxa, because writequartet halts on a quartet
        // beyond its end.
        for (uli q = 0; q < codes.size(); q++) {
            int a, b, c, d;
            num2quart(q, a, b, c, d);
            writequartet(a, b, c, d, static_cast<unsigned char>(codes[q]));
        }
    }

    // Reads the quartet file with the given bytes into a fresh table, exits turned into exceptions.
    Outcome read(const std::string& bytes, quartettable& table) {
        // The bytes replace whatever allquart held, so a test may pass in the content it has just
        // read from that same file. The table gets 3 bytes, the size for five taxa: (5 + 1) / 2.
        dir_.writefile("allquart", bytes);
        table = quartettable(3);
        Outcome o;
        // Without this flag a refused file would end the whole test program. It is set just around
        // the call and cleared again on both paths, since the exception is caught here.
        throw_on_exit = true;
        testing::internal::CaptureStdout();
        try {
            readallquarts(Maxspc, outallquartname, table);
        } catch (const ProgramExit& e) {
            o.stopped = true;
            o.status = e.status;
        }
        // Fetched after the try block so that the capture also ends when the reader stopped, and
        // the refusal message is part of the result.
        o.out = testing::internal::GetCapturedStdout();
        throw_on_exit = false;
        return o;
    }

    e2e::RunDirectory dir_;

private:
    testsupport::SettingsSnapshot snapshot_;
    std::vector<std::string> saved_;
};

// Passes the size explicitly because packed bytes can be zero, which would cut a string built from
// a plain char pointer.
std::string table(const quartettable& t) { return std::string(reinterpret_cast<const char*>(t.data()), t.size()); }

// Pins the byte layout. Codes 1 and 2 pack into 0x21, 4 and 7 into 0x74, and the fifth code leaves
// the high nibble of the last byte zero, giving 0x03.
TEST_F(QuartetFiles, WrittenFileHasTheHeaderTheTaxaAndThePackedTable) {
    setcodes({1, 2, 4, 7, 3});
    testing::internal::CaptureStdout();
    writeallquarts(Maxspc, outallquartname, quartetinfo);
    EXPECT_EQ(testing::internal::GetCapturedStdout(), "Writing quartet file: " + path("allquart") + "\n");
    // quartets 0/1 in byte 0 (low/high nibble), 2/3 in byte 1, 4 alone in the low nibble of byte 2
    EXPECT_EQ(dir_.readfile("allquart"), fiveheader + std::string("\x21\x74\x03", 3));
}

// Smallest possible table. The new alignment replaces the five taxa of SetUp, so the table has to
// be allocated again: one quartet needs (1 + 1) / 2 = 1 byte, and code 6 sits in its low nibble.
TEST_F(QuartetFiles, FourTaxaAnnounceOneQuartetInOneByte) {
    const auto r = testing_data::readtext("4 2\na         AC\nb         AC\nc         AC\nd         AC\n");
    ASSERT_FALSE(r.stopped) << r.output;
    quartetinfo = callocquartets(4);
    writequartet(0, 1, 2, 3, 6);
    testing::internal::CaptureStdout();
    writeallquarts(4, outallquartname, quartetinfo);
    testing::internal::GetCapturedStdout();
    EXPECT_EQ(dir_.readfile("allquart"),
              std::string("VELDRIX\n5.2.pl3\n\nspecies: 4\nquartets: 1\nbytes: 1\n\na\nb\nc\nd\n\n\x06"));
}

// Round trip through the long header. Codes 7, 1, 6, 2, 5 pack into 0x17, 0x26, 0x05; the expected
// output also fixes the report with both program versions and the numbered taxa.
TEST_F(QuartetFiles, ReadingBackGivesTheSameTableAndListsTheTaxa) {
    setcodes({7, 1, 6, 2, 5});
    testing::internal::CaptureStdout();
    writeallquarts(Maxspc, outallquartname, quartetinfo);
    testing::internal::GetCapturedStdout();

    quartettable back;
    const Outcome o = read(dir_.readfile("allquart"), back);
    ASSERT_FALSE(o.stopped) << o.out;
    EXPECT_EQ(table(back), table(quartetinfo));
    EXPECT_EQ(o.out, "Reading quartet file: " + path("allquart") +
                         "\n   generated by: VELDRIX 5.2.pl3\n   current:      VELDRIX 5.2.pl3\n"
                         "   5 species, 5 quartets, 3 bytes\n     1. alpha\n     2. Homo_sapi\n     3. AB\n"
                         "     4. delta1234X\n     5. epsilon\n\n");
}

// The text form names each quartet and its code instead of packing them, yet goes through the same
// reader, which tells the formats apart by the first line. Both forms must end in an identical
// packed table.
TEST_F(QuartetFiles, TextListOfCodesReadsIntoTheSameTable) {
    setcodes({3, 4, 5, 6, 7});
    FILE* fp = std::fopen(path("codes").c_str(), "w");
    ASSERT_NE(fp, nullptr);
    fprintfquartetcodes(fp, Maxspc, quartetinfo);
    std::fclose(fp);
    const std::string text = dir_.readfile("codes");
    EXPECT_EQ(text, "##VDRX-BA (VELDRIX 5.2.pl3)\n5\n" + fivenames +
                        "(0,1,2,3)\t3\n(0,1,2,4)\t4\n(0,1,3,4)\t5\n(0,2,3,4)\t6\n(1,2,3,4)\t7\n");
    quartettable back;
    const Outcome o = read(text, back);
    ASSERT_FALSE(o.stopped) << o.out;
    EXPECT_EQ(table(back), table(quartetinfo));
}

// This header gives the number of taxa but neither quartet nor byte counts, so the table length
// follows from the 5 taxa. A different version number is reported and does not stop the reading.
TEST_F(QuartetFiles, ShortHeaderWithPackedTableReadsToo) {
    quartettable back;
    const Outcome o = read("##VDRX-BB (VELDRIX 5.1)\n5\n" + fivenames + std::string("\x21\x74\x03", 3), back);
    ASSERT_FALSE(o.stopped) << o.out;
    EXPECT_EQ(table(back), std::string("\x21\x74\x03", 3));
    EXPECT_NE(o.out.find("   generated by: VELDRIX 5.1\n"), std::string::npos) << o.out;
}

// Byte 0x04 holds code 4 for quartet 2 and code 0 for quartet 3. The same bytes are read twice, so
// the option alone decides between acceptance and the stop.
TEST_F(QuartetFiles, QuartetsWithoutInformationAreReadOnlyWithASubsetMatrix) {
    const std::string file = fiveheader + std::string("\x21\x04\x03", 3);  // quartet 3 has code 0
    quartettable back;
    readsubset_optn = 1;
    const Outcome with = read(file, back);
    EXPECT_FALSE(with.stopped) << with.out;
    readsubset_optn = 0;
    const Outcome without = read(file, back);
    EXPECT_TRUE(without.stopped);
    EXPECT_EQ(without.status, 1);
    EXPECT_NE(without.out.find("\n\n\nUnable to proceed (quartet file " + path("allquart") +
                               " has no information on quartet (0,2,3,4), which only a taxon subset matrix "
                               "allows)\n\n\n"),
              std::string::npos)
        << without.out;
}

// Every damaged file is refused with its own message, status 1, and nothing after the message.
struct BadFile {
    // Label shown when a check fails, to tell the cases apart; it plays no part in the comparison.
    const char* what;
    std::string bytes;
    std::string message;  // the text inside "Unable to proceed (quartet file <name> ...)"
    // Selects the second message frame, used when a header is well formed but its counts disagree
    // with the alignment or with each other.
    bool parameters = false;  // a header that does not fit the data: message is the detail of its error
};

class BadQuartetFile : public QuartetFiles, public testing::WithParamInterface<BadFile> {};

// Compares just the end of the output: the lines before it depend on how far the reader came, and
// a match at the very end proves that nothing was printed after the refusal.
TEST_P(BadQuartetFile, IsRefusedWhenRead) {
    const BadFile& c = GetParam();
    quartettable back;
    const Outcome o = read(c.bytes, back);
    ASSERT_TRUE(o.stopped) << c.what;
    EXPECT_EQ(o.status, 1) << c.what;
    const std::string expected =
        c.parameters ? "ERROR: Parameters in quartet file " + path("allquart") + " do not match!!!\n       (" + c.message + ")\n"
                     : "\n\n\nUnable to proceed (quartet file " + path("allquart") + " " + c.message + ")\n\n\n";
    // Guards the subtraction below, which is unsigned and would wrap around if the output were
    // shorter than the expected text.
    ASSERT_GE(o.out.size(), expected.size()) << c.what << ": " << o.out;
    EXPECT_EQ(o.out.substr(o.out.size() - expected.size()), expected) << c.what << ": " << o.out;
}

// The codes 1, 2, 4, 7, 3 of the five quartets, packed here and written out as records in
// textbody. Each damaged case changes one of these or a header.
const std::string body = std::string("\x21\x74\x03", 3);
const std::string textbody = "(0,1,2,3)\t1\n(0,1,2,4)\t2\n(0,1,3,4)\t4\n(0,2,3,4)\t7\n(1,2,3,4)\t3\n";
const std::string textheader = "##VDRX-BA (VELDRIX 5.2.pl3)\n5\n" + fivenames;

// The cases follow the file from front to back: header lines, counts against the data, table
// length, then codes and text records. Counts count too: six taxa with 15 quartets in 8 bytes are
// consistent in themselves, so only the comparison with the data refuses them. In the byte 0x49
// the low nibble is 9 and belongs to quartet 2, hence (0,1,3,4) in the message. Leaving out the
// record of that quartet makes record 3 show (0,2,3,4), so the gap is reported at the place where
// it occurs.
INSTANTIATE_TEST_SUITE_P(
    Faults, BadQuartetFile,
    testing::Values(
        BadFile{"wrong first line", "VELDRIZ\n5.2.pl3\n\nspecies: 5\nquartets: 5\nbytes: 3\n\n" + fivenames + body,
                "has a damaged header"},
        BadFile{"number not a number", "VELDRIX\n5.2.pl3\n\nspecies: five\nquartets: 5\nbytes: 3\n\n" + fivenames + body,
                "has a damaged header"},
        BadFile{"bytes line missing", "VELDRIX\n5.2.pl3\n\nspecies: 5\nquartets: 5\n\n" + fivenames + body,
                "has a damaged header"},
        BadFile{"empty file", "", "has a damaged header"},
        BadFile{"no empty line after the taxa", fiveheader.substr(0, fiveheader.size() - 1) + body,
                "has a damaged header"},
        BadFile{"damaged short header", "##VDRX-BX (VELDRIX 5.2.pl3)\n5\n" + fivenames + body,
                "has a damaged header"},
        BadFile{"file ends in the taxon list", "VELDRIX\n5.2.pl3\n\nspecies: 5\nquartets: 5\nbytes: 3\n\nalpha\n",
                "has a damaged header"},
        BadFile{"another number of sequences",
                "VELDRIX\n5.2.pl3\n\nspecies: 6\nquartets: 15\nbytes: 8\n\n" + fivenames + "x\n\n" + body,
                "made for 6 sequences, the data have 5", true},
        BadFile{"another number in a text list", "##VDRX-BA (VELDRIX 5.2.pl3)\n4\nalpha\nHomo_sapi\nAB\ndelta1234X\n\n",
                "made for 4 sequences, the data have 5", true},
        BadFile{"counts that do not fit the taxa",
                "VELDRIX\n5.2.pl3\n\nspecies: 5\nquartets: 6\nbytes: 3\n\n" + fivenames + body,
                "announces 6 quartets in 3 bytes, 5 sequences have 5 in 3", true},
        BadFile{"table shorter than announced", fiveheader + body.substr(0, 2), "ends after 2 of its 3 table bytes"},
        BadFile{"no table at all", fiveheader, "ends after 0 of its 3 table bytes"},
        BadFile{"table longer than announced", fiveheader + body + "\x01", "goes on after its 3 table bytes"},
        BadFile{"code beyond 7 in the table", fiveheader + std::string("\x21\x49\x03", 3),
                "holds the code 9 for quartet (0,1,3,4); quartet codes are 0 to 7"},
        BadFile{"code beyond 7 in a text list",
                textheader + "(0,1,2,3)\t1\n(0,1,2,4)\t8\n(0,1,3,4)\t4\n(0,2,3,4)\t7\n(1,2,3,4)\t3\n",
                "holds the code 8 for quartet (0,1,2,4); quartet codes are 0 to 7"},
        BadFile{"negative code in a text list",
                textheader + "(0,1,2,3)\t-1\n(0,1,2,4)\t2\n(0,1,3,4)\t4\n(0,2,3,4)\t7\n(1,2,3,4)\t3\n",
                "holds the code -1 for quartet (0,1,2,3); quartet codes are 0 to 7"},
        BadFile{"text list with a record missing",
                textheader + "(0,1,2,3)\t1\n(0,1,2,4)\t2\n(0,2,3,4)\t7\n(1,2,3,4)\t3\n",
                "has no valid line for quartet (0,1,3,4) at record 3"},
        BadFile{"text list with a damaged record", textheader + "(0,1,2,3)\t1\n(0,1,2,4)\tx\n",
                "has no valid line for quartet (0,1,2,4) at record 2"},
        BadFile{"text list ending early", textheader + "(0,1,2,3)\t1\n(0,1,2,4)\t2\n",
                "ends after 2 of its 5 quartet records"},
        BadFile{"text list going on", textheader + textbody + "(0,1,2,5)\t1\n", "goes on after its 5 quartet records"},
        BadFile{"code 0 without a subset matrix", textheader + "(0,1,2,3)\t0\n(0,1,2,4)\t2\n(0,1,3,4)\t4\n(0,2,3,4)\t7\n(1,2,3,4)\t3\n",
                "has no information on quartet (0,1,2,3), which only a taxon subset matrix allows"}));

// Counts and the set of names agree here, only two names are swapped. Codes are stored by taxon
// number, so accepting the file would attach them to the wrong taxa. The echoed first name shows
// that the stop comes at the second.
TEST_F(QuartetFiles, TaxaInAnotherOrderAreRefusedAtTheFirstDifferingName) {
    quartettable back;
    const Outcome o = read("VELDRIX\n5.2.pl3\n\nspecies: 5\nquartets: 5\nbytes: 3\n\nalpha\nAB\nHomo_sapi\ndelta1234X\n"
                           "epsilon\n\n" + body, back);
    ASSERT_TRUE(o.stopped);
    EXPECT_EQ(o.status, 1);
    const std::string expected =
        "     1. alpha\n\n\n\nUnable to proceed (species in quartet file does not match: 'AB' != 'Homo_sapi')\n\n";
    ASSERT_GE(o.out.size(), expected.size()) << o.out;
    EXPECT_EQ(o.out.substr(o.out.size() - expected.size()), expected);
}

// Tolerated variations: a blank instead of the tab, a carriage return before the line end, and an
// empty line after the last record. A further record at that place is refused, as the fault cases
// show.
TEST_F(QuartetFiles, TextRecordsAndTrailingLineEndsAreAccepted) {
    quartettable back;
    const Outcome o = read(textheader + "(0,1,2,3) 1\r\n(0,1,2,4)\t2\n(0,1,3,4)\t4\n(0,2,3,4)\t7\n(1,2,3,4)\t3\n\n", back);
    ASSERT_FALSE(o.stopped) << o.out;
    EXPECT_EQ(table(back), body);
}

// ---------------------------------------------------------------------------------------------
// Lists

TEST_F(QuartetFiles, RecountAfterReadingGivesTheStatisticsAndTheUnresolvedList) {
    // One code for each kind: 1 is fully resolved, 5 partly, 7 unresolved and 0 missing. The
    // missing quartet (0,1,3,4) counts neither as unresolved nor as bad and stays out of the list.
    setcodes({7, 1, 0, 7, 5});
    show_optn = 1;
    openquartetlists();
    recountquartets(unresolvedfp);
    closequartetlists();
    EXPECT_EQ(dir_.readfile("qlist"),
              "List of all completely unresolved quartets:\n\n"
              "alpha       Homo_sapi   AB          delta1234X\n"
              "alpha       AB          delta1234X  epsilon\n");
    EXPECT_EQ(fullresqs, 1u);
    EXPECT_EQ(partresqs, 1u);
    EXPECT_EQ(unresqs, 2u);
    EXPECT_EQ(badqs, 2u);
    EXPECT_EQ(missingqs, 1u);
    // taxon 0 (alpha) is in quartets 0-3: codes 7, 1, 0, 7
    EXPECT_EQ(badtaxon[0], 2u);
    // Row 8 holds the number of quartets with that taxon, here 4 of the 5, and the rows below it
    // are indexed by the code. Alpha has code 7 twice, so row 7 gives 2, the same as its badtaxon
    // count.
    EXPECT_EQ(qinfomatr[8][0], 4u);
    EXPECT_EQ(qinfomatr[7][0], 2u);
    EXPECT_EQ(qinfomatr[0][0], 1u);
    // taxon 4 (epsilon) is in quartets 1-4: codes 1, 0, 7, 5
    EXPECT_EQ(qinfomatr[5][4], 1u);
    EXPECT_EQ(badtaxon[4], 1u);
    EXPECT_EQ(qinfomatr[8][4], 4u);
}

// A second count over the same table must give 5 resolved quartets and not 10. The null file
// pointer asks for the statistics without a list, so no qlist appears.
TEST_F(QuartetFiles, RecountStartsFromZero) {
    setcodes({1, 1, 1, 1, 1});
    recountquartets(nullptr);
    recountquartets(nullptr);
    EXPECT_EQ(fullresqs, 5u);
    EXPECT_EQ(qinfomatr[8][2], 4u);
    EXPECT_FALSE(dir_.contains("qlist"));
}

// The values are picked for the six printed decimals: -1234.5678914 is rounded to -1234.567891,
// and -1e-7 becomes zero but keeps its sign. The last argument of fprintfquartlh must suit the
// option under which the list was opened, as the header differs too.
TEST_F(QuartetFiles, LikelihoodListsInTextAndBinary) {
    const double l[3] = {-1234.5678914, -2.25, -1e-7};
    savequartlh_optn = 1, saveqlhbin_optn = 0;
    openquartetlists();
    fprintfquartlh(quartlhfp, 0, 1, 3, 4, l, 0);
    closequartetlists();
    EXPECT_EQ(dir_.readfile("allquartlh"),
              "##VDRX-LA (VELDRIX 5.2.pl3)\n5\n" + fivenames + "(0,1,3,4)\t-1234.567891\t-2.250000\t-0.000000\n");

    saveqlhbin_optn = 1;
    openquartetlists();
    fprintfquartlh(quartlhfp, 0, 1, 3, 4, l, 1);
    closequartetlists();
    const std::string bin = dir_.readfile("allquartlh");
    const std::string head = "##VDRX-LB (VELDRIX 5.2.pl3)\n5\n" + fivenames;
    // A binary record is three doubles of 8 bytes with no taxon numbers, so a quartet is known
    // only by its position in the file.
    ASSERT_EQ(bin.size(), head.size() + 24);
    EXPECT_EQ(bin.substr(0, head.size()), head);
    double back[3];
    // Copied bytewise because the text header has an arbitrary length and the doubles need not be
    // aligned. The values must then be equal exactly, not just closely.
    std::memcpy(back, bin.data() + head.size(), 24);
    for (int k = 0; k < 3; k++) EXPECT_EQ(back[k], l[k]);
}

// ---------------------------------------------------------------------------------------------
// The lists written by the evaluation of all quartets of a real alignment

class EvaluationLists : public testing_quartets::QuartetData {
protected:
    // Writes saved_ back unconditionally, so each test of this fixture has to call setnames. The
    // base class comes last and shuts down the engine, frees the table and clears the counters.
    void TearDown() override {
        for (int i = 0; i < 3; i++) std::snprintf(names_[i], FILENAMELENGTH, "%s", saved_[i].c_str());
        show_optn = savequartlh_optn = saveqlhbin_optn = 0;
        closequartetlists();
        QuartetData::TearDown();
    }
    void setnames() {
        for (int i = 0; i < 3; i++) saved_[i] = names_[i];
        std::snprintf(outallquartname, FILENAMELENGTH, "%s", (dir_.path() / "allquart").string().c_str());
        std::snprintf(outallquartlhname, FILENAMELENGTH, "%s", (dir_.path() / "allquartlh").string().c_str());
        std::snprintf(outqlistname, FILENAMELENGTH, "%s", (dir_.path() / "qlist").string().c_str());
    }
    // Needs load for the engine and taxa and setnames for the target files. Options for the lists
    // must be set before the call, since the files are opened here; closing them at the end makes
    // their contents complete for the test to read. A second call starts again with a zeroed
    // table.
    void evaluate() {
        quartetinfo = callocquartets(Maxspc);
        openquartetlists();
        testing::internal::CaptureStdout();
        computeallquartets();
        testing::internal::GetCapturedStdout();
        closequartetlists();
    }
    e2e::RunDirectory dir_;

private:
    // Pointers to the global name buffers. Saving and restoring both walk this array, so its order
    // is free as long as they share it.
    char* names_[3] = {outallquartlhname, outqlistname, outallquartname};
    std::string saved_[3];
};

// Ties the three results of one evaluation together: the values in the text list must lead to the
// codes in the table, and the binary list of a second run must repeat those values.
TEST_F(EvaluationLists, TextAndBinaryListsHoldEveryQuartetInNumberOrder) {
    load("primates", testing_quartets::fixturemodel::hky_gamma4);
    setnames();
    savequartlh_optn = 1, saveqlhbin_optn = 0, show_optn = 1;
    usebestq_optn = 0;
    evaluate();
    const std::string text = dir_.readfile("allquartlh");
    const std::string head = "##VDRX-LA (VELDRIX 5.2.pl3)\n5\nHuman\nChimpanzee\nGorilla\nOrangutan\nGibbon\n\n";
    ASSERT_EQ(text.substr(0, head.size()), head);

    // Five records, (0,1,2,3) first and (1,2,3,4) last; their values decide the codes of the table.
    const char* expectedquartets[5] = {"(0,1,2,3)", "(0,1,2,4)", "(0,1,3,4)", "(0,2,3,4)", "(1,2,3,4)"};
    std::vector<double> textvalues;
    const char* p = text.c_str() + head.size();
    for (int q = 0; q < 5; q++) {
        char quartet[16];
        double l[3];
        int used = 0;
        // The field width 15 leaves room for the terminator in the 16 characters. The %n stores
        // how far the scan came but is not counted in the result, so a full record gives 4, and
        // used moves p to the next one.
        ASSERT_EQ(std::sscanf(p, "%15[^\t]\t%lf\t%lf\t%lf\n%n", quartet, &l[0], &l[1], &l[2], &used), 4) << q;
        EXPECT_STREQ(quartet, expectedquartets[q]);
        int a, b, c, d;
        num2quart(static_cast<uli>(q), a, b, c, d);
        // Recomputes the code from the printed values, so a list written for the wrong quartet or
        // with its columns exchanged would show up here.
        EXPECT_EQ(int(readquartet(a, b, c, d)), int(loglkl2weight(a, b, c, d, l[0], l[1], l[2], 0))) << q;
        for (double x : l) {
            EXPECT_LT(x, -1000.0);  // 895 sites: far below 0
            textvalues.push_back(x);
        }
        p += used;
    }
    // After five records the text must be used up, which rules out extra ones.
    EXPECT_EQ(*p, '\0');
    // No quartet of these five primates is unresolved: the list is its heading alone.
    EXPECT_EQ(unresqs, 0u);
    EXPECT_EQ(dir_.readfile("qlist"), "List of all completely unresolved quartets:\n\n");

    // The binary list holds the same values at full precision.
    saveqlhbin_optn = 1;
    evaluate();
    const std::string bin = dir_.readfile("allquartlh");
    // The first 9 characters are the format tag; the rest of the header is the same in both forms.
    const std::string binhead = "##VDRX-LB" + head.substr(9);
    ASSERT_EQ(bin.size(), binhead.size() + 5 * 24);
    EXPECT_EQ(bin.substr(0, binhead.size()), binhead);
    for (std::size_t k = 0; k < 15; k++) {
        double x;
        std::memcpy(&x, bin.data() + binhead.size() + 8 * k, 8);
        // Half a unit of the sixth decimal, the most that printing the text value can have changed
        // it.
        EXPECT_NEAR(x, textvalues[k], 5e-7) << k;
    }
}

// Reading a table from a file must leave the program in the state that the evaluation left: same
// codes, same unresolved list, same counters for the whole set and for each taxon.
TEST_F(EvaluationLists, WrittenThenReadTheTableAndItsRecountAreThoseOfTheEvaluation) {
    load("woodmouse", testing_quartets::fixturemodel::hky_gamma4);
    setnames();
    show_optn = 1;
    usebestq_optn = 0;
    evaluate();
    const std::string evaluatedlist = dir_.readfile("qlist");
    const std::uint64_t counts[4] = {fullresqs, partresqs, unresqs, missingqs};
    // Kept before the reading, because the recount writes into the same globals that are compared
    // below.
    const ulimatrix evaluatedinfo = qinfomatr;
    const ulivector evaluatedbad = badtaxon;
    // With no unresolved quartet both lists would be a bare heading and their comparison would
    // prove little.
    ASSERT_GT(unresqs, 0u);  // the list has lines to compare
    ASSERT_EQ(missingqs, 0u);

    const quartettable evaluated = quartetinfo;
    testing::internal::CaptureStdout();
    writeallquarts(Maxspc, outallquartname, quartetinfo);
    quartetinfo = callocquartets(Maxspc);
    // Removes the list of the evaluation. Otherwise a reading that wrote no list would still find
    // the old file and pass the comparison.
    std::remove(outqlistname);
    readquartetsfromfile();
    testing::internal::GetCapturedStdout();
    ASSERT_EQ(quartetinfo.size(), evaluated.size());
    EXPECT_TRUE(std::equal(quartetinfo.begin(), quartetinfo.end(), evaluated.begin()));
    EXPECT_EQ(dir_.readfile("qlist"), evaluatedlist);
    const std::uint64_t recounted[4] = {fullresqs, partresqs, unresqs, missingqs};
    EXPECT_TRUE(std::equal(counts, counts + 4, recounted));
    EXPECT_EQ(badqs, unresqs);
    EXPECT_TRUE(std::equal(evaluatedinfo.data(), evaluatedinfo.data() + evaluatedinfo.size(), qinfomatr.data()));
    EXPECT_TRUE(std::equal(evaluatedbad.begin(), evaluatedbad.end(), badtaxon.begin()));
}

// Fixes an order inside the reading: the subset matrix is checked before the list file is created.
// The quartet file itself is good, and the fault is the question mark in the last row of the
// subsets.
TEST_F(EvaluationLists, ABadSubsetFileStopsTheReadingBeforeTheUnresolvedListIsWritten) {
    load("primates", testing_quartets::fixturemodel::hky_gamma4);
    setnames();
    evaluate();
    testing::internal::CaptureStdout();
    writeallquarts(Maxspc, outallquartname, quartetinfo);
    testing::internal::GetCapturedStdout();
    // This name is not among those the fixture saves, so the test keeps and restores it itself.
    const std::string savedsubsets = insubsetmatrname;
    std::snprintf(insubsetmatrname, FILENAMELENGTH, "%s", (dir_.path() / "subsets").string().c_str());
    dir_.writefile("subsets", "5 1\nHuman     1\nChimpanzee1\nGorilla   1\nOrangutan 1\nGibbon    ?\n");
    // Switched on after the evaluation, so a qlist found at the end could come only from the
    // reading.
    show_optn = 1, readsubset_optn = 1;
    throw_on_exit = true;
    testing::internal::CaptureStdout();
    int status = -1;
    try {
        readquartetsfromfile();
    } catch (const ProgramExit& e) {
        status = e.status;
    }
    const std::string out = testing::internal::GetCapturedStdout();
    throw_on_exit = false;
    std::snprintf(insubsetmatrname, FILENAMELENGTH, "%s", savedsubsets.c_str());
    EXPECT_EQ(status, 1);
    // Shows that the reading got as far as the subset file. Without this check, an earlier stop
    // would also leave no qlist and the test would pass for the wrong reason.
    EXPECT_NE(out.find("Reading taxon subsets: "), std::string::npos) << out;
    EXPECT_FALSE(dir_.contains("qlist"));
}

}  // namespace
}  // namespace zandel
