/*
 * Exercises what happens to an alignment once it is coded: equal columns collapse into weighted
 * patterns, state frequencies are estimated and conditioned, identical sequences are reported and
 * the composition is tested. These functions talk through globals, so a test fills Seqchar, Maxspc
 * and Maxsite by hand with setcodes or from a fixture with readandcode. Freqtpm is sized before
 * evaluateseqs runs, either by the test itself or by estimatebasefreqs. The patterns then stand in
 * Seqpat, with Weight counting their sites and Alias leading from a site to its pattern.
 */
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <map>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "model/composition.h"
#include "reader_helpers.h"
#include "run/settings.h"

namespace zandel {
namespace {

class Patterns : public ::testing::Test {
protected:
    void SetUp() override { testing_data::resetdataoptions(); }
    void TearDown() override {
        testing_data::resetdataoptions();
        // resetdataoptions does not touch tpmradix, and tests here change it, so it goes back to 4
        // separately.
        tpmradix = 4;
    }
};

// Sets Seqchar, Maxspc and Maxsite from rows of state codes.
void setcodes(const std::vector<std::vector<int>>& rows) {
    Maxspc = static_cast<int>(rows.size());
    // The width comes from rows[0], so at least one row is needed. Entries are stored as small
    // numbers, not as letters.
    Maxsite = static_cast<int>(rows[0].size());
    Seqchar = new_cmatrix(Maxspc, Maxsite);
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxsite; j++) Seqchar[i][j] = static_cast<char>(rows[i][j]);
}

std::vector<int> column(const cmatrix& m, int rows, int j) {
    std::vector<int> c;
    for (int i = 0; i < rows; i++) c.push_back(m[i][j]);
    return c;
}

// Sites 0 ... 7 of three nucleotide sequences (4 = ambiguous):
//   columns (0,0,0) (1,1,3) (0,0,0) (2,2,2) (0,0,1) (4,0,0) (4,4,4) (0,4,0)
TEST_F(Patterns, HandMadeAlignmentCompressesInLexicographicOrder) {
    tpmradix = 4;
    setcodes({{0, 1, 0, 2, 0, 4, 4, 0},
              {0, 1, 0, 2, 0, 0, 4, 4},
              {0, 3, 0, 2, 1, 0, 4, 0}});
    Freqtpm = new_dvector(4);
    Freqtpm[0] = 0.1; Freqtpm[1] = 0.2; Freqtpm[2] = 0.3; Freqtpm[3] = 0.4;

    ivector ali;
    int n = 0;
    // The sort leaves the order of the sites in ali and the number of distinct columns in n: eight
    // sites, of which only 0 and 2 are equal, give 7.
    vx_radixsort(Seqchar, ali, Maxspc, Maxsite, n);
    EXPECT_EQ(n, 7);
    const std::vector<int> sorted = {0, 2, 4, 7, 1, 3, 5, 6};  // equal columns keep their order
    EXPECT_EQ(std::vector<int>(ali.begin(), ali.end()), sorted);

    evaluateseqs();
    ASSERT_EQ(Numptrn, 7);
    const std::vector<std::vector<int>> patterns = {
        {0, 0, 0}, {0, 0, 1}, {0, 4, 0}, {1, 1, 3}, {2, 2, 2}, {4, 0, 0}, {4, 4, 4}};
    for (int k = 0; k < 7; k++) EXPECT_EQ(column(Seqpat, 3, k), patterns[k]) << k;
    EXPECT_EQ(std::vector<int>(Weight.begin(), Weight.end()), (std::vector<int>{2, 1, 1, 1, 1, 1, 1}));
    // Alias goes from site to pattern: site 1 holds (1,1,3), which is pattern 3, and site 7 holds
    // (0,4,0), which is pattern 2.
    EXPECT_EQ(std::vector<int>(Alias.begin(), Alias.end()), (std::vector<int>{0, 3, 0, 4, 1, 5, 6, 2}));
    // Constant: all A and all G; neither the all-ambiguous column nor A mixed with ambiguous.
    EXPECT_EQ(std::vector<int>(constpat.begin(), constpat.end()), (std::vector<int>{1, 0, 0, 0, 1, 0, 0}));
    EXPECT_EQ(Numconstpat, 2);
    // Sites are counted here, not patterns: (0,0,0) stands for two sites and (2,2,2) for one, so 3
    // of 8 sites but 2 of 7 patterns are constant.
    EXPECT_EQ(Numconst, 3);
    EXPECT_DOUBLE_EQ(fracconst, 3.0 / 8.0);
    EXPECT_DOUBLE_EQ(fracconstpat, 2.0 / 7.0);
}

TEST_F(Patterns, EqualColumnsCollapseIntoOnePattern) {
    for (int code : {2, 4}) {
        tpmradix = 4;
        setcodes(std::vector<std::vector<int>>(4, std::vector<int>(50, code)));
        Freqtpm = new_dvector(4);
        evaluateseqs();
        EXPECT_EQ(Numptrn, 1);
        EXPECT_EQ(Weight[0], 50);
        for (int j = 0; j < 50; j++) EXPECT_EQ(Alias[j], 0);
        EXPECT_EQ(constpat[0], code == 4 ? 0 : 1) << code;  // the ambiguous code is never constant
        EXPECT_EQ(Numconst, code == 4 ? 0 : 50);
    }
}

TEST_F(Patterns, EmptyAlignmentHasNoPatterns) {
    tpmradix = 16;
    Maxspc = 3;
    Maxsite = 0;
    Seqchar = new_cmatrix(3, 0);
    Freqtpm = new_dvector(16);
    evaluateseqs();
    EXPECT_EQ(Numptrn, 0);
    // With no sites the fraction would be 0 / 0; the exact comparison with 0 also rules out NaN.
    EXPECT_EQ(fracconst, 0.0);
    EXPECT_EQ(fracconstpat, 0.0);
}

// Reads a fixture alignment and codes it under its guessed data type.
void readandcode(const std::string& name) {
    const auto r = testing_data::readtext(testing_data::fixturefile("alignments/" + name + ".phy"));
    ASSERT_FALSE(r.stopped) << name << r.output;
    // The order matters: the guess needs the raw characters, translatedataset codes under
    // data_optn, and gettpmradix answers for the same option.
    data_optn = guessdatatype(Seqchars, Maxspc, Maxseqc);
    translatedataset(Maxspc, Maxseqc, Maxsite, Seqchars, Seqchar, Seqgapchar, Seqotherchar);
    tpmradix = gettpmradix();
}

TEST_F(Patterns, RealAlignmentPatternsRebuildEveryColumn) {
    for (const char* name : {"woodmouse", "chloroplast", "laurasiatherian_ry"}) {
        readandcode(name);
        estimatebasefreqs();
        evaluateseqs();
        // Each site belongs to one pattern, so the weights have to add up to the number of sites.
        long long total = 0;
        for (int k = 0; k < Numptrn; k++) total += Weight[k];
        EXPECT_EQ(total, Maxsite) << name;
        for (int j = 0; j < Maxsite; j++)
            ASSERT_EQ(column(Seqpat, Maxspc, Alias[j]), column(Seqchar, Maxspc, j)) << name << " site " << j;
        // Strictly increasing neighbours prove two things at once: the patterns are sorted and no
        // two are equal.
        for (int k = 1; k < Numptrn; k++)
            ASSERT_LT(column(Seqpat, Maxspc, k - 1), column(Seqpat, Maxspc, k)) << name << " pattern " << k;
        int constsites = 0;
        for (int k = 0; k < Numptrn; k++) {
            const auto c = column(Seqpat, Maxspc, k);
            // Code tpmradix means ambiguous, so a column of nothing else is not constant;
            // otherwise all Maxspc entries must equal the first.
            const bool constant = c[0] != tpmradix && std::count(c.begin(), c.end(), c[0]) == Maxspc;
            EXPECT_EQ(constpat[k], constant ? 1 : 0) << name << " pattern " << k;
            if (constant) constsites += Weight[k];
        }
        EXPECT_EQ(Numconst, constsites) << name;
    }
}

std::vector<double> splitnumbers(const std::string& s) {
    std::vector<double> v;
    std::stringstream in(s);
    std::string item;
    while (std::getline(in, item, ',')) v.push_back(std::stod(item));
    return v;
}

// One line of the table without its line end (the file has CRLF line ends).
bool tableline(std::istream& in, std::string& line) {
    if (!std::getline(in, line)) return false;
    if (!line.empty() && line.back() == '\r') line.pop_back();
    return true;
}

// alignment name -> the frequencies listed for it in the reference table
std::map<std::string, std::vector<double>> referencefrequencies() {
    std::istringstream in(testing_data::fixturefile("reference/likelihoods.tsv"));
    std::string line;
    tableline(in, line);
    std::vector<std::string> header;
    {
        std::stringstream h(line);
        std::string f;
        while (std::getline(h, f, '\t')) header.push_back(f);
    }
    const auto col = [&](const std::string& n) { return std::find(header.begin(), header.end(), n) - header.begin(); };
    const auto datacol = col("data"), freqcol = col("frequencies");
    std::map<std::string, std::vector<double>> refs;
    while (tableline(in, line)) {
        std::vector<std::string> fields;
        std::stringstream l(line);
        std::string f;
        while (std::getline(l, f, '\t')) fields.push_back(f);
        // getline yields no field after a trailing tab, so a row can be shorter than the header;
        // rows that do not reach the frequencies column are skipped. When an alignment has several
        // rows, the last one read stays.
        if (static_cast<std::size_t>(freqcol) < fields.size()) refs[fields[datacol]] = splitnumbers(fields[freqcol]);
    }
    return refs;
}

TEST_F(Patterns, FrequenciesMatchTheReferenceTable) {
    const auto refs = referencefrequencies();
    for (const char* name : {"primates", "woodmouse", "lungfish", "laurasiatherian", "chloroplast", "laurasiatherian_ry"}) {
        ASSERT_TRUE(refs.count(name)) << name;
        const auto& ref = refs.at(name);
        readandcode(name);
        estimatebasefreqs();
        EXPECT_EQ(Frequ_optn, 1);
        // The table is matched against conditioned frequencies, so convfreq has to run before the
        // comparison.
        convfreq(Freqtpm);
        ASSERT_EQ(Freqtpm.size(), ref.size()) << name;
        for (std::size_t i = 0; i < ref.size(); i++) EXPECT_NEAR(Freqtpm[i], ref[i], 1e-12) << name << " state " << i;
    }
    ASSERT_EQ(refs.count("chloroplast"), 1u);
    EXPECT_EQ(refs.at("chloroplast").size(), 20u);
    EXPECT_EQ(refs.at("laurasiatherian_ry").size(), 2u);
}

TEST_F(Patterns, StateCountsPerSequenceAndAllAmbiguousData) {
    // Nucleotides: codes 0..3, 4 ambiguous.
    setcodes({{0, 0, 1, 4, 3}, {2, 2, 2, 2, 4}, {4, 4, 4, 4, 4}});
    estimatebasefreqs();
    EXPECT_EQ(std::vector<int>(Basecomp[0], Basecomp[0] + 4), (std::vector<int>{2, 1, 0, 1}));
    EXPECT_EQ(std::vector<int>(Basecomp[1], Basecomp[1] + 4), (std::vector<int>{0, 0, 4, 0}));
    EXPECT_EQ(std::vector<int>(Basecomp[2], Basecomp[2] + 4), (std::vector<int>{0, 0, 0, 0}));
    // Sequences 0 and 1 have four unambiguous characters each and sequence 2 has none, so the
    // shares are out of 8.
    const double expected[] = {2.0 / 8, 1.0 / 8, 4.0 / 8, 1.0 / 8};
    for (int i = 0; i < 4; i++) EXPECT_DOUBLE_EQ(Freqtpm[i], expected[i]);

    data_optn = 1;
    // Code 20 is ambiguous for amino acids, so there is nothing to count and the frequencies fall
    // back to 1 / 20 each.
    setcodes({{20, 20}, {20, 20}, {20, 20}});
    // Cleared so that the check at the end shows estimatebasefreqs setting it even without usable
    // data.
    Frequ_optn = 0;
    estimatebasefreqs();
    ASSERT_EQ(Freqtpm.size(), 20u);
    for (int i = 0; i < 20; i++) EXPECT_DOUBLE_EQ(Freqtpm[i], 0.05);
    EXPECT_EQ(Frequ_optn, 1);
}

TEST_F(Patterns, ConditionedFrequencies) {
    struct Case { std::vector<double> in, out; };
    // In the first case the two zeros become 0.0001 each, the sum is 1.0002 and the first 0.5
    // gives up 0.0002, leaving 0.4998. The equal pair then moves apart by 0.00001 each way, to
    // 0.00011 and 0.00009.
    const Case cases[] = {
        // zeros raised, the first largest entry absorbs the excess, the equal pair separated
        {{0.5, 0.5, 0.0, 0.0}, {0.4998, 0.5, 0.00011, 0.00009}},
        {{0.1, 0.2, 0.3, 0.4}, {0.1, 0.2, 0.3, 0.4}},
        // one pass leaves 0.25001, 0.24999, 0.25001, 0.24999: passes repeat until all differ
        {{0.25, 0.25, 0.25, 0.25}, {0.25002, 0.25001, 0.24999, 0.24998}},
        {{0.9999, 0.00005, 0.00005}, {0.9998, 0.00011, 0.00009}},
    };
    for (const auto& c : cases) {
        dvector f = new_dvector(c.in.size());
        for (std::size_t i = 0; i < c.in.size(); i++) f[i] = c.in[i];
        convfreq(f);
        double sum = 0.0;
        for (std::size_t i = 0; i < c.in.size(); i++) {
            EXPECT_NEAR(f[i], c.out[i], 1e-15) << c.in[0] << " state " << i;
            sum += f[i];
        }
        EXPECT_NEAR(sum, 1.0, 1e-15);
        for (std::size_t i = 0; i < c.in.size(); i++)
            for (std::size_t k = i + 1; k < c.in.size(); k++) EXPECT_NE(f[i], f[k]);
    }
}

// What findidenticals writes for a hand-made distance matrix of four sequences A, B, C, D.
std::string identicals(const std::vector<std::pair<int, int>>& zeros) {
    initid(4, Identif, Namestr);
    const char* names[] = {"A", "Bb", "C c", "D"};
    // Only the letters are copied, without a terminator; the rest of each entry keeps what initid
    // put there.
    for (int i = 0; i < 4; i++)
        for (int k = 0; names[i][k]; k++) Identif[i][k] = names[i][k];
    Maxspc = 4;
    dmatrix d = new_dmatrix(4, 4);
    for (int i = 0; i < 4; i++)
        for (int j = 0; j < 4; j++) d[i][j] = (i == j) ? 0.0 : 1.5;
    for (auto [i, j] : zeros) d[i][j] = d[j][i] = 0.0;
    FILE* fp = std::tmpfile();
    findidenticals(fp, d);
    // A stream that was just written must be repositioned before it is read.
    std::rewind(fp);
    std::string out;
    for (int c; (c = std::fgetc(fp)) != EOF;) out += static_cast<char>(c);
    std::fclose(fp);
    return out;
}

TEST_F(Patterns, IdenticalSequencesAreGroupedAroundTheFirstMember) {
    const std::string note =
        "\nNote: Identical sequences are identified by zero distance.\n"
        "Hence, two 'identical' sequences might differ by gaps or\n"
        "ambiguous characters.\n";
    EXPECT_EQ(identicals({}), " All sequences are unique.\n");
    // Bb and C are at distance zero, but A and C are at 1.5. Members are matched against the first
    // of the group only, and Bb, already listed, starts no group of its own.
    EXPECT_EQ(identicals({{0, 1}, {1, 2}}), "A, Bb.\n" + note);        // C is not listed
    EXPECT_EQ(identicals({{0, 1}, {0, 3}}), "A, Bb, D.\n" + note);
    EXPECT_EQ(identicals({{1, 3}, {0, 2}}), "A, C.\nBb, D.\n" + note);  // names print up to the first blank
    EXPECT_EQ(identicals({{2, 3}}), "C, D.\n" + note);
}

TEST_F(Patterns, CompositionTestOfOneSequence) {
    // Four states with frequencies 1/4: chi-square statistics by hand, tail probabilities from the
    // closed form for 3 degrees of freedom, Q = erfc(sqrt(x/2)) + sqrt(2x/pi) exp(-x/2).
    Maxspc = 3;
    Basecomp = new_imatrix(3, 4);
    // Expected counts are the row total times 1/4: 25 for the first two rows and 1 for the last.
    const int rows[3][4] = {{25, 25, 25, 25}, {40, 20, 20, 20}, {1, 1, 1, 1}};
    for (int i = 0; i < 3; i++)
        for (int k = 0; k < 4; k++) Basecomp[i][k] = rows[i][k];
    tpmradix = 4;
    Freqtpm = new_dvector(4);
    for (int k = 0; k < 4; k++) Freqtpm[k] = 0.25;

    // Starts at 1 so that the 0 checked below must come from homogentest.
    chi2fail = 1;
    EXPECT_NEAR(homogentest(0), 1.0, 1e-9);  // statistic 0
    EXPECT_EQ(chi2fail, 0);
    // (40-25)^2/25 + 3 (20-25)^2/25 = 12
    EXPECT_NEAR(homogentest(1), 0.007383160505359771, 1e-7);
    EXPECT_EQ(chi2fail, 0);
    // four expected counts of 1 (below 5) among 4 samples: more than 4/5 of them, so unreliable
    EXPECT_NEAR(homogentest(2), 1.0, 1e-9);
    EXPECT_EQ(chi2fail, 1);
}

}  // namespace
}  // namespace zandel
