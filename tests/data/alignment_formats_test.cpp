// The alignment entry point: the format recognised from the content, the readers of FASTA, NEXUS
// and relaxed PHYLIP, their faults, the identifiers made for long names and the guard of strict
// PHYLIP.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <array>
#include <cstdio>
#include <set>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/alignment_input.h"
#include "data/options.h"
#include "data/sequence_names.h"
#include "reader_helpers.h"
#include "util/errors.h"

namespace zandel {
namespace {

using ::testing::HasSubstr;
using testing_data::readformat;
using testing_data::row;

// The alignment and its names live in globals, so each test starts from reset options and clears
// the names it read. The relaxed option is not among those reset here, because readformat sets it
// for one call and puts it back to 0.
class Formats : public ::testing::Test {
protected:
    void SetUp() override { testing_data::resetdataoptions(); }
    void TearDown() override {
        testing_data::resetdataoptions();
        // The option reset leaves Seqname alone, so without this the full names of one test would
        // still be there in the next.
        Seqname.clear();
    }
};

// Reads the globals of the last read, so it tells something about a text only after a readformat
// that did not stop.
std::vector<std::string> names() {
    std::vector<std::string> v;
    for (int t = 0; t < Maxspc; t++) v.push_back(sequencename(t));
    return v;
}

// A row spans all columns of the matrix, so comparing these strings checks the number of sites as
// well as the characters.
std::vector<std::string> rows() {
    std::vector<std::string> v;
    for (int t = 0; t < Maxspc; t++) v.push_back(row(Seqchars, t));
    return v;
}

// One alignment of four sequences, written by hand in every layout the readers take.
TEST_F(Formats, EveryLayoutOfOneAlignmentGivesTheSameNamesAndCharacters) {
    // Every name fits in 10 characters and holds no blank, so one set of names can be written in
    // strict PHYLIP too and serves as its own identifiers.
    const std::vector<std::string> wantnames = {"alpha", "beta_2", "Gamma", "delta"};
    // The second row ends in a gap and the third has a missing character at site 4, so layouts
    // that write these with other symbols must be translated. Lower case input has to arrive in
    // upper case.
    const std::vector<std::string> wantrows = {"ACGTACGTAA", "ACGTTCGTA-", "ACG?ACGTAA", "TCGTACGAAA"};
    struct Case {
        const char* layout;
        std::string text;
        bool relaxed;
    };
    // Dots repeat the first sequence: "T......A.." against ACGTACGTAA gives TCGTACGAAA. The
    // sequential NEXUS case declares N as missing and * as gap, which must come out as ? and -.
    // The byte-order mark before "4 10" is a literal of its own because a hex escape takes in
    // every hex digit that follows, and 4 is one; the > of FASTA ends the escape by itself.
    const std::vector<Case> cases = {
        {"strict PHYLIP", "4 10\nalpha     ACGTACGTAA\nbeta_2    ACGTTCGTA-\nGamma     ACG?ACGTAA\ndelta     TCGTACGAAA\n", false},
        {"relaxed PHYLIP, interleaved",
         "  4 10\nalpha  ACGTA CG\nbeta_2 ACGTT CG\nGamma ACG?A CG\ndelta\tTCGTA CG\n\n TAA\n TA-\n TAA\n AAA\n", true},
        {"relaxed PHYLIP, dots", "4 10\nalpha ACGTACGTAA\nbeta_2 ....T....-\nGamma ...?......\ndelta T......A..\n", true},
        {"FASTA", ">alpha first sequence\nACGTA\nCGTAA\n\n>beta_2\nacgtt cgta-\n;comment\n>Gamma\nACG?ACGTAA\n>delta\nTCGTACGAAA",
         false},
        {"FASTA after a byte-order mark", "\xEF\xBB\xBF>alpha\nACGTACGTAA\n>beta_2\nACGTTCGTA-\n>Gamma\nACG?ACGTAA\n>delta\nTCGTACGAAA\n", false},
        {"strict PHYLIP after a byte-order mark", "\xEF\xBB\xBF" "4 10\nalpha     ACGTACGTAA\nbeta_2    ACGTTCGTA-\nGamma     ACG?ACGTAA\ndelta     TCGTACGAAA\n", false},
        {"FASTA, CR LF", ">alpha\r\nACGTACGTAA\r\n>beta_2\r\nACGTTCGTA-\r\n>Gamma\r\nACG?ACGTAA\r\n>delta\r\nTCGTACGAAA\r\n", false},
        {"NEXUS, sequential",
         "#NEXUS\n[written by hand]\nbegin taxa; dimensions ntax=4; taxlabels alpha beta_2 Gamma delta; end;\n"
         "BEGIN DATA;\n DIMENSIONS NTAX=4 NCHAR=10;\n FORMAT DATATYPE=DNA MISSING=N GAP=* MATCHCHAR=.;\n"
         " MATRIX\n alpha ACGTA CGTAA\n 'beta_2' ....T\n ....* [a comment [nested]]\n Gamma ...N......\n"
         " delta T......A..\n ;\nEND;\n", false},
        {"NEXUS, interleaved, CHARACTERS",
         "#nexus\nbegin taxa;\n dimensions ntax=4;\nend;\nbegin characters;\n dimensions nchar=10;\n"
         " format missing=? gap=- interleave=yes;\n matrix\n alpha ACGTA\n beta_2 ACGTT\n Gamma ACG?A\n 'delta' TCGTA\n\n"
         " alpha CGTAA\n beta_2 CGTA-\n Gamma CGTAA [comment]\n delta CGAAA\n;\nend;\n", false},
    };
    for (const Case& c : cases) {
        const testing_data::FormatOutcome r = readformat(c.text, c.relaxed);
        // A stopped read leaves no result of this text in the globals, so the comparisons below
        // would be meaningless; the assertion ends the whole test.
        ASSERT_FALSE(r.stopped) << c.layout << r.out;
        EXPECT_EQ(names(), wantnames) << c.layout;
        EXPECT_EQ(rows(), wantrows) << c.layout;
        // Nothing may reach standard error, so a well-formed file in any of these layouts must not
        // set off the strict PHYLIP warning.
        EXPECT_EQ(r.err, "") << c.layout;
        EXPECT_FALSE(identifiersdifferfromnames()) << c.layout;
    }
}

// Each text must end the program through the common error exit, and its message must say what is
// wrong and, where the case asks for it, in which line or sequence.
TEST_F(Formats, FaultsOfEveryFormatStopWithAMessageNamingThem) {
    struct Case {
        const char* fault;
        std::string text;
        bool relaxed;
        std::string message;
    };
    const std::string nexushead = "#NEXUS\nbegin data; dimensions ntax=3 nchar=4; format";
    const std::vector<Case> cases = {
        {"no format", "ACGT ACGT\nACGT\n", false, "none of the formats read: PHYLIP (strict, or relaxed with option -relaxed), FASTA or NEXUS"},
        {"empty", " \n\n", false, "missing number of sequences"},
        {"hash without NEXUS", "#NEXT\n", false, "none of the formats read"},
        {"half a byte-order mark", "\xEF\xBB>a\nACGT\n", false, "none of the formats read"},
        {"FASTA unequal lengths", ">a\nACGT\n>b\nACGT\n>c\nACG\n>d\nAC\n", false,
         "FASTA file: sequence 'c' has 3 sites, the first sequence 'a' has 4"},
        {"FASTA empty sequence", ">a\nACGT\n>b\n\n>c\nACGT\n", false, "FASTA file: sequence 'b' is empty"},
        {"FASTA duplicate names", ">a\nACGT\n>b x\nACGT\n>b y\nACGT\n", false,
         "FASTA file: multiple occurence of sequence name 'b'"},
        {"FASTA control character in a name", ">a\nACGT\n>b\x07\nACGT\n>c\nACGT\n", false,
         "FASTA file: the name of sequence 2 holds control character 7"},
        {"NEXUS line end in a quoted name", nexushead + ";\nmatrix\na ACGT\nb ACGT\n'c\nd' ACGT\n;\nend;\n", false,
         "NEXUS alignment: the name of sequence 3 holds control character 10"},
        {"FASTA name missing", ">a\nACGT\n> \nACGT\n>c\nACGT\n", false, "FASTA file, line 3: no name after '>'"},
        {"FASTA two sequences", ">a\nACGT\n>b\nACGT\n", false, "less than 3 sequences - no tree possible"},
        {"NEXUS without MATRIX", nexushead + ";\nend;\n", false, "NEXUS alignment, line 3: DATA block without MATRIX"},
        {"NEXUS without data block", "#NEXUS\nbegin trees;\n tree a = (a,b,c);\nend;\n", false,
         "no DATA or CHARACTERS block with a MATRIX"},
        {"NEXUS NTAX too large", nexushead + ";\nmatrix\na ACGT\nb ACGT\n;\nend;\n", false,
         "line 6: the MATRIX holds 2 sequences, NTAX is 3"},
        {"NEXUS NTAX too small", nexushead + ";\nmatrix\na ACGT\nb ACGT\nc ACGT\nd ACGT\n;\nend;\n", false,
         "line 7: the MATRIX holds 4 sequences, NTAX is 3 or more"},
        {"NEXUS interleaved NTAX too large", nexushead + " interleave;\nmatrix\na AC\nb AC\n\na GT\nb GT\n;\nend;\n", false,
         "line 7: the MATRIX holds 2 sequences, NTAX is 3"},
        {"NEXUS short sequence", nexushead + ";\nmatrix\na ACGT\nb ACG\n;\nend;\n", false,
         "line 6: sequence 'b' holds 3 characters, NCHAR is 4"},
        {"NEXUS interleaved short sequence", nexushead + " interleave;\nmatrix\na AC\nb AC\nc A\n\na GT\nb GT\nc GT\n;\nend;\n",
         false, "sequence 'c' holds 3 characters, NCHAR is 4"},
        {"NEXUS interleaved long line", nexushead + " interleave;\nmatrix\na ACGTA\n", false,
         "line 4: sequence 'a' holds more than NCHAR=4 characters"},
        {"NEXUS duplicate names", nexushead + ";\nmatrix\na ACGT\na ACGT\nc ACGT\n;\nend;\n", false,
         "line 5: multiple occurence of sequence name 'a'"},
        {"NEXUS empty sequence", nexushead + " interleave;\nmatrix\na ACGT\nb\nc ACGT\n;\nend;\n", false,
         "sequence 'b' holds 0 characters, NCHAR is 4"},
        {"NEXUS no NCHAR", "#NEXUS\nbegin data; dimensions ntax=3;\nmatrix\n", false, "line 3: no NCHAR before the MATRIX"},
        {"NEXUS open comment", "#NEXUS\nbegin data; [ no end\n", false, "line 2: comment in '[' without its closing ']'"},
        {"NEXUS open quote", nexushead + ";\nmatrix\n'a ACGT\n", false, "line 4: quoted name without its closing quote"},
        {"NEXUS match character first", nexushead + " matchchar=.;\nmatrix\na AC.T\n", false,
         "match character '.' in the first sequence"},
        {"relaxed unequal line", "3 4\na ACGT\nb ACG\nc ACGT\n", true,
         "relaxed PHYLIP file, line 3: sequence 'b' holds 3 characters in this block, 'a' holds 4"},
        {"relaxed too long first line", "3 4\na ACGTA\nb ACGT\nc ACGT\n", true,
         "line 2: sequence 'a' holds more than the 4 sites of the header"},
        {"relaxed empty sequence", "3 4\na ACGT\nb\nc ACGT\n", true, "line 3: no characters for sequence 'b'"},
        {"relaxed duplicate names", "3 4\na ACGT\nb ACGT\na ACGT\n", true,
         "relaxed PHYLIP file: multiple occurence of sequence name 'a'"},
        {"relaxed fewer sequences", "3 4\na ACGT\nb ACGT\n", true, "the file ends after 0 of the 4 sites in sequence 3"},
        {"relaxed text after the sites", "3 4\na ACGT\nb ACGT\nc ACGT\nd ACGT\n", true,
         "line 5: text after the last of the 4 sites"},
        {"relaxed header", "3\n", true, "missing number of sites"},
    };
    for (const Case& c : cases) {
        const testing_data::FormatOutcome r = readformat(c.text, c.relaxed);
        // Expectations rather than assertions, so that one failing case does not hide the others.
        EXPECT_TRUE(r.stopped) << c.fault;
        EXPECT_EQ(r.status, 1) << c.fault;
        EXPECT_THAT(r.out, HasSubstr("Unable to proceed (")) << c.fault;
        EXPECT_THAT(r.out, HasSubstr(c.message)) << c.fault << "\n" << r.out;
    }
}

// A strict name is exactly the first 10 columns, whatever follows them.
TEST_F(Formats, StrictPhylipStaysAsItWasForPhylipFiles) {
    // Without -relaxed a PHYLIP file goes to the strict reader, messages included.
    const testing_data::FormatOutcome r = readformat("4 5\nSequence01XACGTA\nSequence01YACGTA\n");
    // The X and Y in column 11 already belong to the data, so both lines carry the name
    // Sequence01. The duplicate is reported although two of the four announced sequences are
    // absent.
    EXPECT_TRUE(r.stopped);
    // Compared whole, line ends included, where the other fault cases only look for a part of the
    // message.
    EXPECT_EQ(r.out, "\n\n\nUnable to proceed (multiple occurence of sequence name 'Sequence01')\n\n\n");
}

// Checks makeidentifiers alone, without a read: the identifiers must be distinct, 10 characters
// wide and padded only on the right.
TEST_F(Formats, IdentifiersAreUniqueAndFullNamesStay) {
    struct Case {
        std::vector<std::string> names;
        std::vector<std::string> ids;
    };
    // A name is cut or padded to 10 characters, with inner blanks turned into underscores. Names
    // that collide keep 9 characters and get a digit: both Pongo_pygmaeus names cut to Pongo_pygm,
    // and since Pongo_pyg1 is a name already there, they become Pongo_pyg2 and Pongo_pyg3. In the
    // last case all three collide on Sequence01, so even the name that fits exactly is renumbered,
    // starting from 02.
    const std::vector<Case> cases = {
        {{"Human", "Chimpanzee", "Gorilla"}, {"Human     ", "Chimpanzee", "Gorilla   "}},
        {{"Homo_sapiens_mitochondrion_dna", "Pan", "Gorilla gorilla"}, {"Homo_sapie", "Pan       ", "Gorilla_go"}},
        {{"Pongo_pygmaeus_A", "Pongo_pygmaeus_B", "Pongo_pyg1", "Pongo"},
         {"Pongo_pyg2", "Pongo_pyg3", "Pongo_pyg1", "Pongo     "}},
        {{"Sequence01X", "Sequence01", "Sequence01Y"}, {"Sequence02", "Sequence03", "Sequence04"}},
    };
    for (const Case& c : cases) {
        const std::vector<std::string> ids = makeidentifiers(c.names);
        EXPECT_EQ(ids, c.ids) << c.names[0];
        // The set drops duplicates, so equal sizes mean that no two identifiers are the same.
        std::set<std::string> distinct(ids.begin(), ids.end());
        EXPECT_EQ(distinct.size(), ids.size()) << c.names[0];
        for (const std::string& id : ids) {
            EXPECT_EQ(id.size(), 10u);
            const std::size_t blank = id.find(' ');
            if (blank != std::string::npos) {
                // After the first blank only blanks may follow; a blank inside an identifier would
                // fail here.
                EXPECT_EQ(id.find_first_not_of(' ', blank), std::string::npos) << id;
            }
        }
    }
}

TEST_F(Formats, LongNamesReadAreKeptBesideTheirIdentifiers) {
    const testing_data::FormatOutcome r = readformat(
        ">Homo_sapiens_mitochondrion_dna\nACGT\n>Pongo_pygmaeus_abelii_A\nACGA\n>Pongo_pygmaeus_abelii_B\nACGG\n");
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(names(), (std::vector<std::string>{"Homo_sapiens_mitochondrion_dna", "Pongo_pygmaeus_abelii_A",
                                                 "Pongo_pygmaeus_abelii_B"}));
    // No other name shares these first 10 characters, so the plain cut stays. The other two both
    // cut to Pongo_pygm and are numbered from 1, which no name in this file occupies.
    EXPECT_EQ(std::string(Namestr[0]), "Homo_sapie");
    EXPECT_EQ(std::string(Namestr[1]), "Pongo_pyg1");
    EXPECT_EQ(std::string(Namestr[2]), "Pongo_pyg2");
    EXPECT_TRUE(identifiersdifferfromnames());

    FILE* fp = std::tmpfile();
    fprintftranslationtable(fp);
    // A stream opened for update needs a repositioning between writing and reading; this also
    // takes the reading back to the start.
    std::rewind(fp);
    char buffer[512] = {};
    // The length read bounds the string compared below, so stray bytes after the table would show
    // up as a difference.
    const std::size_t got = std::fread(buffer, 1, sizeof buffer - 1, fp);
    std::fclose(fp);
    EXPECT_EQ(std::string(buffer, got),
              "Homo_sapie  Homo_sapiens_mitochondrion_dna\nPongo_pyg1  Pongo_pygmaeus_abelii_A\n"
              "Pongo_pyg2  Pongo_pygmaeus_abelii_B\n");
}

TEST_F(Formats, StrictReadingOfARelaxedLookingFileWarnsOnce) {
    // Names longer than 10 characters: the strict reader takes "_cytb" as data and drops 5
    // characters from each of the 4 lines.
    std::string relaxedlooking = "4 8\n";
    // The names have 15 characters. After the 10 of the identifier field, "_cytb" and ACGTACGT
    // make 13 characters of data where 8 sites are expected, so 5 are left over per line and 20 in
    // all.
    for (int t = 0; t < 4; t++) relaxedlooking += "Sample000" + std::to_string(t) + "_cytb ACGTACGT\n";
    testing_data::FormatOutcome r = readformat(relaxedlooking);
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.err,
              "WARNING: strict PHYLIP reading: 20 characters beyond the block width were dropped; if the names are "
              "longer than 10 characters or not padded to 10, read the file as relaxed PHYLIP with -relaxed\n");

    // Short names followed by one blank: the identifier fields end in data.
    r = readformat("3 5\nSeq1 ACGTACGTAC\nSeq2 ACGTACGTAC\nSeq3 ACGTACGTAC\n");
    ASSERT_FALSE(r.stopped) << r.out;
    // The field of the first line is "Seq1 ACGTA", which leaves exactly the 5 sites CGTAC. No
    // character is dropped, so only the look of the field can reveal the mistake.
    EXPECT_THAT(r.err, HasSubstr("3 identifier fields end in a blank followed by letters"));
    // One line end means one warning for the file, not one per suspicious field.
    EXPECT_EQ(std::count(r.err.begin(), r.err.end(), '\n'), 1);

    // The same file read as relaxed PHYLIP: no warning, full names.
    r = readformat(relaxedlooking, true);
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.err, "");
    EXPECT_EQ(sequencename(3), "Sample0003_cytb");
    EXPECT_EQ(row(Seqchars, 3), "ACGTACGT");

    // Correct strict files, interleaved and with trailing blanks: no warning.
    for (const char* strict : {"4 8\nAlpha     ACGT\nBeta      ACGT  \nGamma     ACGT\nDelta     ACGT\n\nACGT\nACGT\nACGT\nACGT\n",
                               "3 4\nA         ACGT\nB         AC GT\nC         ACGT   \n"}) {
        // Blanks within or after the data must not count as dropped characters, and a padded
        // one-letter name must not look like a field ending in data.
        r = readformat(strict);
        ASSERT_FALSE(r.stopped) << r.out;
        EXPECT_EQ(r.err, "") << strict;
    }
    r = readformat(testing_data::fixturefile("formats/primates.phy"));
    ASSERT_FALSE(r.stopped) << r.out;
    EXPECT_EQ(r.err, "");
}

TEST_F(Formats, FieldEndingInBlankAndLetters) {
    struct Case {
        const char* field;
        bool warned;
    };
    // Gap characters count like letters, as "Seq12 --AC" shows, and so do two blanks before the
    // data. A digit at the end, a field of nothing but padding after the name, or a blank with no
    // name before it gives no warning.
    const Case cases[] = {{"Seq1 ACGTA", true}, {"Seq12 --AC", true}, {"Homo_sapie", false},
                          {"AB        ", false}, {" ABCDEFGHI", false}, {"Seq1 ACGT1", false}, {"Seq1  ACGT", true}};
    for (const Case& c : cases) {
        std::array<char, idwidth> id;
        // The field has a fixed width and no terminating zero, so each literal above must supply
        // at least idwidth characters.
        for (int k = 0; k < idwidth; k++) id[k] = c.field[k];
        EXPECT_EQ(endsinblankandletters(id), c.warned) << c.field;
    }
}

}  // namespace
}  // namespace zandel
