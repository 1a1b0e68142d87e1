/*
 * Feeds hand-written, generated and real alignments through readtext and checks what the strict
 * PHYLIP reader makes of them. The record returned tells whether the read stopped, with which
 * status and what was printed, while the alignment itself lands in program-wide variables such as
 * Maxspc, Seqchars and Namestr. The next read overwrites those, so they have to be compared before
 * it. The reader only notes an unusual number of sequences in seqnumcheck; applyseqnumcheck,
 * called afterwards, turns that note into changed run settings.
 */
#include <gtest/gtest.h>

#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "reader_helpers.h"
#include "run/settings.h"

namespace zandel {
namespace {

using testing_data::readtext;
using testing_data::row;

// Options are reset on both sides of a test, because some tests set typ_optn or let
// applyseqnumcheck change the mode.
class Reader : public ::testing::Test {
protected:
    void SetUp() override { testing_data::resetdataoptions(); }
    void TearDown() override { testing_data::resetdataoptions(); }
};

// Builds the complete output of a stop, blank lines included, so that comparing with it also
// proves that nothing else was printed.
std::string stop(const std::string& reason) { return "\n\n\nUnable to proceed (" + reason + ")\n\n\n"; }

TEST_F(Reader, MalformedInputsStopWithTheirMessageOnly) {
    struct Case {
        const char* name;
        std::string input;
        std::string output;
    };
    // Kept as an array because a string made from a plain literal would end at the NUL inside the
    // name. The length is passed explicitly, less the terminator that the compiler adds.
    static const char nulbytes[] = "4 5\nAl\0ha     ACGTA\n";
    const std::string nul(nulbytes, sizeof nulbytes - 1);
    // Positions count sites from 1 over the whole sequence. In the second block case the first
    // block gave 3 sites and B adds 2 where A adds 3, so position 6 is the one missing. When a
    // whole sequence is absent its name has not been read yet, hence the empty quotes in the last
    // case. The sequence count is judged before the site count, and both before any sequence is
    // read.
    const std::vector<Case> cases = {
        {"empty file", "", stop("missing number of sequences")},
        {"no number", "abc 5\n", stop("missing number of sequences")},
        {"binary bytes", "\x89PNG\r\n\x1a\n\0\0", stop("missing number of sequences")},
        {"lone sign", "-x 5\n", stop("missing number of sequences")},
        {"one number", "4", stop("missing number of sites")},
        {"sites not a number", "4 x\n", stop("missing number of sites")},
        {"two sequences", "2 5\nA         ACGTA\nB         ACGTA\n", stop("less than 3 sequences - no tree possible")},
        {"negative sequences", "-4 5\n", stop("less than 3 sequences - no tree possible")},
        {"no sites", "4 0\n", stop("no sequence sites")},
        {"negative sites", "4 -3\n", stop("no sequence sites")},
        {"short first name", "4 5\nAlpha\nACGTA\n", stop("no name for sequence 1")},
        {"short later name", "4 5\nAlpha     ACGTA\nBeta\n", stop("no name for sequence 2")},
        {"tab in name", "4 5\nAlpha\t    ACGTA\n", stop("no name for sequence 1")},
        {"NUL in name", nul, stop("no name for sequence 1")},
        {"name at end of file", "4 5\nAlpha     ACGTA\nBet", stop("no name for sequence 2")},
        {"duplicate name", "4 5\nAlpha     ACGTA\nBeta      ACGTA\nAlpha     ACGTA\n",
         stop("multiple occurence of sequence name 'Alpha'")},
        {"names equal in 10 characters", "4 5\nSequence01XACGTA\nSequence01YACGTA\n",
         stop("multiple occurence of sequence name 'Sequence01'")},
        {"dot in first sequence", "4 5\nAlpha     AC.TA\n", stop("invalid character '.' at position 3 in first sequence")},
        {"empty first line", "4 5\nAlpha     \nBeta      ACGTA\n", stop("line with length 0 at position 1 in sequence 'Alpha'")},
        {"later line too short", "4 5\nAlpha     ACGTA\nBeta      ACG\nGamma     ACGTA\n",
         stop("line to short at position 4 in sequence 'Beta'")},
        {"too short in second block", "4 6\nA         ACG\nB         ACG\nC         ACG\nD         ACG\n\nACG\nAC\n",
         stop("line to short at position 6 in sequence 'B'")},
        {"more sites than data", "4 6\nA         ACG\nB         ACG\nC         ACG\nD         ACG\n",
         stop("missing character at position 4 in sequence 'A'")},
        {"first line ends at end of file", "4 5\nAlpha     ACG", stop("missing character at position 4 in sequence 'Alpha'")},
        {"last sequence cut", "4 5\nA         ACGTA\nB         ACGTA\nC         ACGTA\nD         AC",
         stop("missing character at position 3 in sequence 'D'")},
        {"missing sequences", "4 5\nA         ACGTA\nB         ACGTA\n", stop("missing character at position 1 in sequence ''")},
    };
    for (const auto& c : cases) {
        const auto r = readtext(c.input);
        EXPECT_TRUE(r.stopped) << c.name;
        EXPECT_EQ(r.status, 1) << c.name;
        EXPECT_EQ(r.output, c.output) << c.name;
    }
}

// Does not use stop(), since this message comes without the three line ends in front.
TEST_F(Reader, HeaderWithoutLineEndStopsWithoutLeadingBlankLines) {
    const auto r = readtext("4 5");
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.status, 1);
    EXPECT_EQ(r.output, "Unable to proceed (missing newline at position 1 in sequence '')\n\n\n");
}

TEST_F(Reader, HugeHeaderOnATinyFileEndsInOrder) {
    // Neither number may be trusted for an allocation before the data are there.
    for (const char* header : {"2000000000 2000000000\n", "99999999999999999999 5\n", "5 99999999999999999999\n"}) {
        // Only two sequences follow, fewer than any of these headers asks for. The number with 20
        // digits does not fit 64 bits either. The check accepts any reason that begins with
        // "missing", as the headers need not fail at the same point.
        const auto r = readtext(std::string(header) + "Alpha     ACGTA\nBeta      ACGTA\n");
        EXPECT_TRUE(r.stopped) << header;
        EXPECT_EQ(r.status, 1) << header;
        EXPECT_NE(r.output.find("Unable to proceed (missing "), std::string::npos) << header << r.output;
    }
}

// Covers lower case, a gap and dots in one text. Gamma's ..GTAC.TACCC takes A, C and G from Alpha
// at sites 1, 2 and 7, which gives ACGTACGTACCC.
const char* const sequential =
    "4 12  trailing words are ignored\n"
    "Alpha     ACGTACGTACGT\n"
    "Beta      acgtacgtaagt\n"
    "Gamma     ..GTAC.TACCC\n"
    "Delta     TTTTACGTACG-\n";

const char* const expectedrows[] = {"ACGTACGTACGT", "ACGTACGTAAGT", "ACGTACGTACCC", "TTTTACGTACG-"};

// Shared by the sequential and the interleaved test, so both layouts have to give the same rows.
// The sizes are asserted first because the loop indexes four rows; a failed ASSERT leaves this
// helper only.
void expectfourrows() {
    ASSERT_EQ(Maxspc, 4);
    ASSERT_EQ(Maxseqc, 12);
    ASSERT_EQ(Seqchars.rows(), 4u);
    ASSERT_EQ(Seqchars.cols(), 12u);
    for (int i = 0; i < 4; i++) EXPECT_EQ(row(Seqchars, i), expectedrows[i]) << i;
    EXPECT_STREQ(Namestr[0], "Alpha");
    EXPECT_STREQ(Namestr[3], "Delta");
}

TEST_F(Reader, SequentialFileIsUpperCasedAndDotsCopyTheFirstSequence) {
    const auto r = readtext(sequential);
    ASSERT_FALSE(r.stopped) << r.output;
    EXPECT_EQ(r.output, "");
    expectfourrows();
    // Four sequences are enough for quartets, so the count needs no notice.
    EXPECT_EQ(seqnumcheck, 0);
}

// Blanks and tabs inside the lines do not count: 7 sites in the first block and 5 in the second
// make the 12 of the header. Gamma's .A.CC is resolved against Alpha's TACGT of the same block and
// gives TACCC.
TEST_F(Reader, InterleavedBlocksWithAnyLineEndGiveTheSameAlignment) {
    const std::string interleaved =
        "4 12\n"
        "Alpha     ACGT ACG\n"
        "Beta      acgt\tacg\n"
        "Gamma     ..GT AC.\n"
        "Delta     TTTT ACG\n"
        "\n"
        "   TACGT\n"
        "TAAGT\n"
        ".A.CC\n"  // dots in a later block copy the first sequence's character of the same column
        "TACG-\n";
    // Writes the same text with the line ends of Unix, Windows and a lone carriage return; each
    // must give the four expected rows.
    for (const std::string eol : {"\n", "\r\n", "\r"}) {
        std::string text;
        for (char c : interleaved) {
            if (c == '\n')
                text += eol;
            else
                text += c;
        }
        const auto r = readtext(text);
        ASSERT_FALSE(r.stopped) << r.output;
        expectfourrows();
    }
}

TEST_F(Reader, LongLinesAreCutAtTheSitesAndAtTheBlockWidth) {
    // The first line is longer than the 5 sites; later lines of block 1 are longer than its width 3.
    const auto one = readtext(
        "3 5\n"
        "A         ACGTAGGGG\n"
        "B         CCGTATT\n"
        "C         GGGTA\n");
    ASSERT_FALSE(one.stopped) << one.output;
    // The header caps the row at 5 sites, so GGGG is dropped. The first line then sets the width
    // for B, whose CCGTATT is cut to CCGTA.
    EXPECT_EQ(row(Seqchars, 0), "ACGTA");
    EXPECT_EQ(row(Seqchars, 1), "CCGTA");
    EXPECT_EQ(row(Seqchars, 2), "GGGTA");

    const auto two = readtext(
        "3 5\n"
        "A         ACG\n"
        "B         CCGTT\n"
        "C         GGGAAAA\n"
        "TA\n"
        "TT\n"
        "CC\n"
        "whatever follows is never read \x01\x02");
    ASSERT_FALSE(two.stopped) << two.output;
    EXPECT_EQ(row(Seqchars, 0), "ACGTA");
    EXPECT_EQ(row(Seqchars, 1), "CCGTT");
    // This row proves the cut at the block width: GGGAAAA keeps GGG, and CC comes from the second
    // block. B would look the same either way, since the TT cut off equals the TT that follows.
    EXPECT_EQ(row(Seqchars, 2), "GGGCC");
}

TEST_F(Reader, IdentifiersKeepTrailingBlanksAndJoinWordsWithUnderscores) {
    const auto r = readtext(
        "3 4\n"
        "Homo sapieACGT\n"
        "AB        ACGT\n"
        "a b  c    ACGT\n");
    ASSERT_FALSE(r.stopped) << r.output;
    // Identif rows are built into a string with an explicit length of 10, padding included, while
    // Namestr holds the same name ended after its last letter. Blanks between words become one
    // underscore each, so "a b  c" turns into a_b__c.
    EXPECT_EQ(std::string(Identif[0], 10), "Homo_sapie");
    EXPECT_EQ(std::string(Identif[1], 10), "AB        ");
    EXPECT_EQ(std::string(Identif[2], 10), "a_b__c    ");
    EXPECT_STREQ(Namestr[0], "Homo_sapie");
    EXPECT_STREQ(Namestr[1], "AB");
    EXPECT_STREQ(Namestr[2], "a_b__c");

    FILE* fp = std::tmpfile();
    ASSERT_NE(fp, nullptr);
    // fputid writes the name without padding and returns its length, 2 for AB; fputid10 fills it
    // up to 10. The three calls write one after another, which gives the joined text expected
    // below.
    EXPECT_EQ(fputid(fp, 1), 2);
    fputid10(fp, 1);
    EXPECT_EQ(fputid(fp, 0), 10);
    std::rewind(fp);
    char buf[64] = {};
    const std::size_t n = std::fread(buf, 1, sizeof buf - 1, fp);
    std::fclose(fp);
    EXPECT_EQ(std::string(buf, n), "ABAB        Homo_sapie");
}

TEST_F(Reader, ThreeSequencesAreAcceptedWithTheNotice) {
    // Set to a value other than 0 so that the reset made by applyseqnumcheck can be seen at the
    // end.
    typ_optn = 1;
    const auto r = readtext("3 4\nA         ACGT\nB         ACGT\nC         ACGT\n");
    ASSERT_FALSE(r.stopped);
    EXPECT_EQ(r.output,
              "\n\n\nLess than 4 sequences: No quartet methods possible!!!\n\n\n"
              "Parameter estimation and tree testing is still possible.\n\n\n");
    EXPECT_EQ(seqnumcheck, 1);
    EXPECT_EQ(zandelmode, 0);  // the reader only reports the count; the run's settings decide
    applyseqnumcheck();
    EXPECT_EQ(zandelmode, 1);
    EXPECT_EQ(typ_optn, 0);
}

TEST_F(Reader, ManySequencesAreAcceptedWithTheNotice) {
    struct Case { int sequences; const char* notice; int check, mode; };
    // The two cases sit on both sides of the limit: 257 passes without a notice, 258 sets
    // seqnumcheck to 2 and then the mode to 1.
    const Case cases[] = {
        {257, "", 0, 0},  // the largest number for quartet puzzling: no notice
        {258,
         "\n\n\nMore than 257 sequences: No quartet puzzling available!!!\n"
         "Parameter estimation, likelihood mapping, and tree testing is still possible.\n\n\n",
         2, 1},
    };
    for (const Case& c : cases) {
        // Called by hand because both cases run inside one test and the second must not start with
        // the settings left by the first.
        SetUp();
        std::ostringstream text;
        text << c.sequences << " 2\n";
        for (int i = 0; i < c.sequences; i++) {
            char name[16];
            // The letter and a number padded to 9 give exactly the 10 characters of the name
            // field, so the sites can follow directly.
            std::snprintf(name, sizeof name, "S%-9d", i + 1);
            text << name << (i % 2 ? "AC" : "GT") << "\n";
        }
        typ_optn = 1;
        const auto r = readtext(text.str());
        ASSERT_FALSE(r.stopped) << r.output;
        EXPECT_EQ(r.output, c.notice) << c.sequences;
        EXPECT_EQ(seqnumcheck, c.check) << c.sequences;
        EXPECT_EQ(zandelmode, 0) << c.sequences;  // the reader only reports the count
        applyseqnumcheck();
        EXPECT_EQ(zandelmode, c.mode) << c.sequences;
        EXPECT_EQ(typ_optn, 1);  // likelihood mapping stays possible
        EXPECT_EQ(Maxspc, c.sequences);
        char lastname[16];
        std::snprintf(lastname, sizeof lastname, "S%d", c.sequences);
        EXPECT_STREQ(Namestr[c.sequences - 1], lastname);
        // Rows with an even index hold GT. The last index is one less than the count, so 257
        // sequences end with index 256 and GT, 258 with index 257 and AC.
        EXPECT_EQ(row(Seqchars, c.sequences - 1), c.sequences % 2 ? "GT" : "AC");
    }
}

// The notice about the count is printed before the sites are checked, so it stays in the output
// ahead of the message that ends the read.
TEST_F(Reader, NoticeBeforeAStopForThreeSequencesWithoutSites) {
    const auto r = readtext("3 0\n");
    EXPECT_TRUE(r.stopped);
    EXPECT_EQ(r.output,
              "\n\n\nLess than 4 sequences: No quartet methods possible!!!\n\n\n"
              "Parameter estimation and tree testing is still possible.\n\n\n" +
                  stop("no sequence sites"));
}

// Every real alignment agrees with a plain line-by-line reading of the strict sequential layout.
TEST_F(Reader, RealAlignmentsMatchTheirLines) {
    for (const char* name : {"primates", "woodmouse", "lungfish", "laurasiatherian", "laurasiatherian_ry",
                             "chloroplast", "sim12", "yeast"}) {
        const std::string text = testing_data::fixturefile(std::string("alignments/") + name + ".phy");
        std::istringstream lines(text);
        int n = 0, sites = 0;
        lines >> n >> sites;
        std::string line;
        // Takes the rest of the header line, which the two extractions leave behind; without it
        // the first sequence would be compared with an empty line.
        std::getline(lines, line);
        const auto r = readtext(text);
        ASSERT_FALSE(r.stopped) << name << r.output;
        ASSERT_EQ(Maxspc, n) << name;
        ASSERT_EQ(Maxseqc, sites) << name;
        for (int i = 0; i < n; i++) {
            std::getline(lines, line);
            std::string name10 = line.substr(0, 10);
            std::string chars;
            // Leaves out blanks and control characters and raises lower case, but does not resolve
            // dots or put underscores into names. A file added to the list must have neither dots
            // nor blanks inside its names, one line per sequence and at least 10 characters in
            // each.
            for (char c : line.substr(10))
                if (c > ' ') chars += static_cast<char>(c >= 'a' && c <= 'z' ? c - 32 : c);
            EXPECT_EQ(row(Seqchars, i), chars.substr(0, sites)) << name << " " << i;
            EXPECT_EQ(std::string(Identif[i], 10), name10) << name << " " << i;
        }
    }
}

}  // namespace
}  // namespace zandel
