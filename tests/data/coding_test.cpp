/*
 * Pins down how raw alignment characters become state codes, how codes turn back into text, and
 * how the data type is guessed from a character matrix. The functions called take their mode from
 * program-wide options, so a test sets those first and codes afterwards. translatedataset leaves
 * its results in Maxsite, Seqchar, Seqgapchar and Seqotherchar, which the tests compare with
 * numbers worked out from generated alignments. The fixture resets the options before and after
 * each test, so no mode carries over.
 */
#include <gtest/gtest.h>

#include <string>
#include <vector>

#include "data/coding.h"
#include "reader_helpers.h"
#include "run/settings.h"

namespace zandel {
namespace {

class Coding : public ::testing::Test {
protected:
    void SetUp() override { testing_data::resetdataoptions(); }
    void TearDown() override { testing_data::resetdataoptions(); }

    // Sets only the three options that choose the kind of coding. codon_optn and SHcodon keep
    // their values, so a test that needs them sets them itself.
    static void select(int data, int nuc, int sh) {
        data_optn = data;
        nuc_optn = nuc;
        SH_optn = sh;
    }
};

// A character matrix from rows of equal length.
cmatrix matrixof(const std::vector<std::string>& rows) {
    // The width comes from the first row, and the empty list is handled apart because rows[0]
    // would not exist.
    cmatrix m = new_cmatrix(rows.size(), rows.empty() ? 0 : rows[0].size());
    for (std::size_t i = 0; i < rows.size(); i++)
        for (std::size_t j = 0; j < rows[i].size(); j++) m[i][j] = rows[i][j];
    return m;
}

struct SingleCase {
    char c;
    int code, gaps, others;
};

void expectsingles(const std::vector<SingleCase>& cases, const char* kind) {
    for (const auto& k : cases) {
        int gaps = 0, others = 0;
        // code2int gets the address of a lone character with no terminator after it, so this
        // helper suits only the kinds coded from one character, not doublets.
        EXPECT_EQ(code2int(&k.c, gaps, others), k.code) << kind << " " << k.c;
        EXPECT_EQ(gaps, k.gaps) << kind << " " << k.c;
        EXPECT_EQ(others, k.others) << kind << " " << k.c;
    }
}

TEST_F(Coding, NucleotideTable) {
    select(0, 1, 0);
    // Code 4, one past the last state, takes whatever is not a state: '-' raises gaps, the rest
    // raise others. Lower case 'a' is not a base here, and 0xe9 is negative where char is signed,
    // so a table lookup by plain char would index below zero.
    expectsingles({{'A', 0, 0, 0}, {'C', 1, 0, 0}, {'G', 2, 0, 0}, {'T', 3, 0, 0}, {'U', 3, 0, 0},
                   {'-', 4, 1, 0}, {'N', 4, 0, 1}, {'?', 4, 0, 1}, {'R', 4, 0, 1}, {'Y', 4, 0, 1},
                   {'K', 4, 0, 1}, {'M', 4, 0, 1}, {'S', 4, 0, 1}, {'W', 4, 0, 1}, {'B', 4, 0, 1}, {'D', 4, 0, 1},
                   {'H', 4, 0, 1}, {'V', 4, 0, 1}, {'a', 4, 0, 1},
                   {static_cast<char>(0xe9), 4, 0, 1}},
                  "nucleotide");
}

TEST_F(Coding, AminoAcidTable) {
    select(1, 1, 0);
    // The position in this string is the expected code, A = 0 up to V = 19, and 20 takes
    // everything else. U, a base in the nucleotide table, counts as other here.
    const std::string order = "ARNDCQEGHILKMFPSTWYV";
    std::vector<SingleCase> cases;
    for (int i = 0; i < 20; i++) cases.push_back({order[i], i, 0, 0});
    for (char c : std::string("BZXJOU?*.")) cases.push_back({c, 20, 0, 1});
    cases.push_back({'-', 20, 1, 0});
    expectsingles(cases, "amino acid");
}

TEST_F(Coding, BinaryTable) {
    select(2, 1, 0);
    expectsingles({{'0', 0, 0, 0}, {'1', 1, 0, 0}, {'-', 2, 1, 0}, {'2', 2, 0, 1}, {'A', 2, 0, 1}}, "binary");
}

TEST_F(Coding, DoubletsAndTheirCounters) {
    select(0, 0, 1);
    struct Case {
        const char* pair;
        int code, gaps, others;
    };
    // A pair codes as 4 * first + second, so GT is 4 * 2 + 3 = 11 and UA is 4 * 3 + 0 = 12. One
    // unusable half makes the pair 16, yet both characters are still counted: -N adds one gap and
    // one other.
    const Case cases[] = {{"AA", 0, 0, 0}, {"AC", 1, 0, 0}, {"CA", 4, 0, 0}, {"GT", 11, 0, 0},
                          {"TT", 15, 0, 0}, {"UA", 12, 0, 0}, {"TU", 15, 0, 0},
                          {"A-", 16, 1, 0}, {"-N", 16, 1, 1}, {"--", 16, 2, 0}, {"NN", 16, 0, 2},
                          {"?C", 16, 0, 1}};
    for (const auto& k : cases) {
        int gaps = 0, others = 0;
        EXPECT_EQ(code2int(k.pair, gaps, others), k.code) << k.pair;
        EXPECT_EQ(gaps, k.gaps) << k.pair;
        EXPECT_EQ(others, k.others) << k.pair;
    }
}

TEST_F(Coding, NucleotidesCodedNeitherWayGiveZeroAndCountNothing) {
    // With neither nuc_optn nor SH_optn set there is a single state, so even a gap codes as 0 and
    // leaves the counters alone.
    select(0, 0, 0);
    int gaps = 0, others = 0;
    EXPECT_EQ(code2int("-", gaps, others), 0);
    EXPECT_EQ(code2int("N", gaps, others), 0);
    EXPECT_EQ(gaps + others, 0);
    EXPECT_EQ(gettpmradix(), 1);
    EXPECT_STREQ(int2code(0), "?");
}

TEST_F(Coding, NumberOfStates) {
    struct Case { int data, nuc, sh, states; };
    // nuc_optn wins when both nucleotide options are set (0, 1, 1 gives 4, not 16), and amino acid
    // and binary data ignore both.
    const Case cases[] = {{0, 1, 0, 4}, {0, 1, 1, 4}, {0, 0, 1, 16}, {0, 0, 0, 1},
                          {1, 0, 1, 20}, {1, 1, 0, 20}, {2, 1, 0, 2}, {2, 0, 1, 2}};
    for (const auto& c : cases) {
        select(c.data, c.nuc, c.sh);
        EXPECT_EQ(gettpmradix(), c.states) << c.data << c.nuc << c.sh;
    }
}

TEST_F(Coding, CodesToTextAndBack) {
    struct Kind { int data, nuc, sh; std::vector<std::string> texts; const char* beyond; };
    const Kind kinds[] = {
        {0, 1, 0, {"A", "C", "G", "T"}, "?"},
        {1, 1, 0, {"A", "R", "N", "D", "C", "Q", "E", "G", "H", "I", "L", "K", "M", "F", "P", "S", "T", "W", "Y", "V"}, "?"},
        {2, 1, 0, {"0", "1"}, "?"},
        {0, 0, 1, {"AA", "AC", "AG", "AT", "CA", "CC", "CG", "CT", "GA", "GC", "GG", "GT", "TA", "TC", "TG", "TT"}, "??"},
    };
    for (const auto& k : kinds) {
        select(k.data, k.nuc, k.sh);
        const int n = static_cast<int>(k.texts.size());
        ASSERT_EQ(gettpmradix(), n);
        for (int s = 0; s < n; s++) {
            EXPECT_EQ(std::string(int2code(s)), k.texts[s]) << k.data << " " << s;
            int gaps = 0, others = 0;
            EXPECT_EQ(code2int(int2code(s), gaps, others), s) << k.texts[s];
        }
        // n is the code for ambiguous characters and -1 lies below the range; both must give the
        // unknown text, which is two characters wide for doublets.
        EXPECT_STREQ(int2code(n), k.beyond);
        EXPECT_STREQ(int2code(-1), k.beyond);
    }
}

TEST_F(Coding, DataTypeGuess) {
    struct Case {
        const char* name;
        std::vector<std::string> rows;
        int guess;
    };
    // Guesses are 0 for nucleotides, 1 for amino acids and 2 for binary data. The last case has no
    // valid character to take a share of and still has to give 1.
    const Case cases[] = {
        // 10 % gaps among A, C, G, T
        {"nucleotides with gaps", {"ACGTACGTA-", "ACGTTCGTA-", "ACGAACGTA-"}, 0},
        // 18 of 20 valid characters from A, C, G, T, U, N = 90 %: protein letters, yet nucleotides
        {"protein rich in A, G, T", {"AGTAGTAGTLAGTAGTAGTK"}, 0},
        // exactly 85 %: the comparison is strict
        {"85 percent nucleotide letters", {"AAAAAAAAAAAAAAAAALLL"}, 1},
        {"binary", {"0101100111", "0111100101", "1101100110"}, 2},
        // 21 of 100 valid characters are 0 or 1, few nucleotide letters; gaps and ? do not count
        {"21 percent binary", {std::string(21, '1') + std::string(79, 'L') + "---??"}, 2},
        // exactly 20 %: amino acids
        {"20 percent binary", {std::string(20, '0') + std::string(80, 'L')}, 1},
        {"protein", {"MKVLAAGIVGLLLA", "MKVLSAGIVGWLLA"}, 1},
        {"only gaps and unknowns", {"-?-?-", "?????", "-----"}, 1},
    };
    for (const auto& c : cases) {
        const cmatrix m = matrixof(c.rows);
        EXPECT_EQ(guessdatatype(m, static_cast<int>(m.rows()), static_cast<int>(m.cols())), c.guess) << c.name;
    }
}

// Three sequences of 300 sites in which the position in the codon can be read off the character.
cmatrix codonalignment(int sites) {
    std::vector<std::string> rows(3);
    for (int j = 0; j < sites; j++) {
        rows[0] += "ACG"[j % 3];                // position 1 A, 2 C, 3 G
        rows[1] += (j % 3 == 2) ? '-' : 'T';    // gaps only in 3rd positions
        // N fills the 1st positions; the other two alternate A and T from codon to codon, so a
        // coding that slips by one codon shows up in the codes.
        rows[2] += (j % 3 == 0) ? 'N' : "AT"[(j / 3) % 2];
    }
    return matrixof(rows);
}

TEST_F(Coding, CodonPositionsSelectSitesAndCountOnlyThem) {
    const cmatrix raw = codonalignment(300);
    // firstcodes contains zero bytes, so it is read by index and not as a string. codon 4 keeps
    // positions 1 and 2, giving 200 of 300 sites and the codes 0, 1, 0, 1 for sequence 0.
    struct Case { int codon, maxsite; const char* firstcodes; int gaps1, others2; };
    // firstcodes: the codes of sequence 0 at coded sites 0, 1, 2, 3
    const Case cases[] = {
        {0, 300, "\0\1\2\0", 100, 100},
        {1, 100, "\0\0\0\0", 0, 100},
        {2, 100, "\1\1\1\1", 0, 0},
        {3, 100, "\2\2\2\2", 100, 0},
        {4, 200, "\0\1\0\1", 0, 100},
    };
    for (const auto& c : cases) {
        codon_optn = c.codon;
        translatedataset(3, 300, Maxsite, raw, Seqchar, Seqgapchar, Seqotherchar);
        ASSERT_EQ(Maxsite, c.maxsite) << c.codon;
        ASSERT_EQ(Seqchar.cols(), static_cast<std::size_t>(c.maxsite));
        for (int j = 0; j < 4; j++) EXPECT_EQ(Seqchar[0][j], c.firstcodes[j]) << c.codon << " " << j;
        EXPECT_EQ(Seqgapchar[1], c.gaps1) << c.codon;
        EXPECT_EQ(Seqotherchar[2], c.others2) << c.codon;
        EXPECT_EQ(Seqgapchar[0] + Seqotherchar[0], 0);
    }
    // Second positions: coded site j is raw site 3j + 1, everywhere.
    codon_optn = 2;
    translatedataset(3, 300, Maxsite, raw, Seqchar, Seqgapchar, Seqotherchar);
    int g = 0, o = 0;
    for (int j = 0; j < 100; j++) EXPECT_EQ(Seqchar[2][j], code2int(&raw[2][3 * j + 1], g, o)) << j;
}

TEST_F(Coding, CodonPositionsNeedWholeCodons) {
    const cmatrix raw = codonalignment(301);
    codon_optn = 2;
    translatedataset(3, 301, Maxsite, raw, Seqchar, Seqgapchar, Seqotherchar);
    // 301 is not a multiple of 3, so codon_optn has no effect and all sites are coded. The 100
    // gaps confirm it, since 2nd positions alone would hold none.
    EXPECT_EQ(Maxsite, 301);
    EXPECT_EQ(Seqgapchar[1], 100);
    select(1, 1, 0);  // amino acids ignore codon positions
    translatedataset(3, 300, Maxsite, codonalignment(300), Seqchar, Seqgapchar, Seqotherchar);
    EXPECT_EQ(Maxsite, 300);
}

TEST_F(Coding, DoubletsFromPairsOrFromCodonPositions) {
    select(0, 0, 1);
    {
        // 301 sites: pairs (1,2), (3,4), ...; the last site is never read.
        std::string s0, s1, s2;
        for (int j = 0; j < 300; j++) {
            s0 += "AC"[j % 2];   // every pair AC = 1
            s1 += "GT"[j % 2];   // GT = 11
            s2 += (j % 2) ? '-' : 'T';  // T- : one gap per pair
        }
        // The odd last characters are gaps or N, so reading them would raise a counter: sequence 2
        // would show 151 gaps instead of 150.
        const cmatrix raw = matrixof({s0 + "-", s1 + "N", s2 + "-"});
        SHcodon = 0;
        translatedataset(3, 301, Maxsite, raw, Seqchar, Seqgapchar, Seqotherchar);
        ASSERT_EQ(Maxsite, 150);
        for (int j = 0; j < 150; j++) {
            EXPECT_EQ(Seqchar[0][j], 1);
            EXPECT_EQ(Seqchar[1][j], 11);
            EXPECT_EQ(Seqchar[2][j], 16);
        }
        EXPECT_EQ(Seqgapchar[0] + Seqotherchar[0] + Seqotherchar[1], 0);  // trailing site unread
        EXPECT_EQ(Seqgapchar[2], 150);
    }
    {
        // 300 sites with SHcodon: the first two positions of each codon, the third dropped.
        const cmatrix raw = codonalignment(300);
        SHcodon = 1;
        translatedataset(3, 300, Maxsite, raw, Seqchar, Seqgapchar, Seqotherchar);
        ASSERT_EQ(Maxsite, 100);
        for (int j = 0; j < 100; j++) {
            EXPECT_EQ(Seqchar[0][j], 1);   // AC
            EXPECT_EQ(Seqchar[1][j], 15);  // TT
        }
        EXPECT_EQ(Seqgapchar[1], 0);      // the gaps sit in the dropped 3rd positions
        EXPECT_EQ(Seqotherchar[2], 100);  // N at every 1st position
    }
}

TEST_F(Coding, CountersStartAfreshOnEveryCoding) {
    const cmatrix raw = matrixof({"AC-GN", "UU?A-", "ACGTT"});
    // The second pass codes the same data into the same globals; counters that were added to
    // rather than restarted would then read 2.
    for (int pass = 0; pass < 2; pass++) {
        translatedataset(3, 5, Maxsite, raw, Seqchar, Seqgapchar, Seqotherchar);
        EXPECT_EQ(Seqgapchar[0], 1);
        EXPECT_EQ(Seqotherchar[0], 1);
        EXPECT_EQ(Seqgapchar[1], 1);
        EXPECT_EQ(Seqotherchar[1], 1);
        EXPECT_EQ(Seqgapchar[2] + Seqotherchar[2], 0);
        EXPECT_EQ(Seqchar[1][0], 3);  // U codes as T
        EXPECT_EQ(Seqchar[0][4], 4);  // N is ambiguous
    }
}

}  // namespace
}  // namespace zandel
