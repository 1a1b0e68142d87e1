/*
 * Checks the text that putdistance and putdistancenexus write for a distance matrix, and the
 * summary figures of averagedist. Each test first calls setup, which fills the global Maxspc,
 * Identif, Namestr and Distanmat; the two writers take only a FILE* and so depend on that shared
 * state. The helper written runs a writer on a temporary file and returns its text, and lines
 * splits it where a test looks at single rows. Distances are stored per 100 sites but expected per
 * site, so a stored 25.0 is printed as 0.25000.
 */
#include "report/distance_output.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdio>
#include <sstream>
#include <string>
#include <vector>

#include "data/alignment.h"
#include "likelihood/distances.h"

namespace zandel {
namespace {

// Sets up n sequences with the given identifiers (blank-padded to 10) and a distance matrix
// (per 100 sites) d(i, j) = dist(i, j).
template <class F>
void setup(const std::vector<std::string>& names, F dist) {
    Maxspc = static_cast<int>(names.size());
    initid(Maxspc, Identif, Namestr);
    // At most ten characters of a name are copied, which Gorilla_ab just fills. The copy must come
    // before identif2namestr, which is handed the filled Identif.
    for (int i = 0; i < Maxspc; i++)
        for (std::size_t k = 0; k < names[i].size() && k < 10; k++) Identif[i][k] = names[i][k];
    identif2namestr(Maxspc, Identif, Namestr);
    Distanmat = new_dmatrix(Maxspc, Maxspc);
    // The diagonal is forced to zero here, so a dist function may return anything for i == j; the
    // one in the wrapping test would give 1.0 + 2i.
    for (int i = 0; i < Maxspc; i++)
        for (int j = 0; j < Maxspc; j++) Distanmat[i][j] = (i == j) ? 0.0 : dist(i, j);
}

template <class W>
std::string written(W writer) {
    FILE* fp = std::tmpfile();
    // EXPECT rather than ASSERT, because the fatal form returns without a value and compiles only
    // in functions returning void.
    EXPECT_NE(fp, nullptr);
    writer(fp);
    // A stream open for update has to be repositioned between writing and reading.
    std::rewind(fp);
    std::string s;
    for (int c; (c = std::fgetc(fp)) != EOF;) s += static_cast<char>(c);
    std::fclose(fp);
    return s;
}

std::vector<std::string> lines(const std::string& s) {
    std::vector<std::string> out;
    std::istringstream in(s);
    // getline drops the newline and yields no extra empty string after the last one, so the tests
    // can compare the size with the number of lines written.
    for (std::string l; std::getline(in, l);) out.push_back(l);
    return out;
}

std::vector<std::string> numberednames(int n) {
    std::vector<std::string> v;
    for (int i = 0; i < n; i++) v.push_back("seq" + std::to_string(i + 1));
    return v;
}

TEST(PutDistance, ThreeSequencesWithShortNamesAsPhylipSquareMatrix) {
    setup({"Human", "Chimp", "Gorilla_ab"}, [](int i, int j) {
        const double d[3][3] = {{0, 9.334020, 10.990846}, {9.334020, 0, 11.3932164}, {10.990846, 11.3932164, 0}};
        return d[i][j];
    });
    const std::string expected =
        "  3\n"
        "Human       0.00000  0.09334  0.10991\n"
        "Chimp       0.09334  0.00000  0.11393\n"
        "Gorilla_ab  0.10991  0.11393  0.00000\n";
    EXPECT_EQ(written(putdistance), expected);
}

TEST(PutDistance, SevenSequencesFitOnOneLineEightWrapAfterTheSeventhValue) {
    for (int n : {7, 8, 15}) {
        setup(numberednames(n), [](int i, int j) { return 1.0 + i + j; });
        const std::vector<std::string> l = lines(written(putdistance));
        // Division by 7 rounded up: 7 sequences give 1 line per row, 8 give 2 and 15 give 3. With
        // the count line on top, 15 sequences make 1 + 15 * 3 = 46 lines.
        const int linesperrow = (n + 6) / 7;
        ASSERT_EQ(static_cast<int>(l.size()), 1 + n * linesperrow) << n;
        EXPECT_EQ(l[0], "  " + std::to_string(n));
        for (int i = 0; i < n; i++) {
            std::string joined;
            for (int part = 0; part < linesperrow; part++) {
                const std::string& line = l[1 + i * linesperrow + part];
                const int values = (part + 1 < linesperrow) ? 7 : n - 7 * part;
                // ten characters of name or indentation, then the values of 9 characters each
                ASSERT_EQ(line.size(), 10u + 9u * values) << n << " row " << i << " part " << part;
                if (part > 0) {
                    EXPECT_EQ(line.substr(0, 10), std::string(10, ' '));
                }
                // Without the ten leading characters the parts join seamlessly, so the value of
                // column j starts at 9 * j whether or not the row was wrapped.
                joined += line.substr(10);
            }
            EXPECT_EQ(l[1 + i * linesperrow].substr(0, 10), (numberednames(n)[i] + "      ").substr(0, 10));
            // the diagonal value and one off-diagonal value in their places
            EXPECT_EQ(joined.substr(9 * i, 9), "  0.00000");
            // Row 0 looks at the last column, which for 8 and 15 sequences stands on the last
            // continuation line; the other rows look at column 0. For n = 15, row 0 expects (1 + 0
            // + 14) / 100 = 0.15000.
            const int j = (i == 0) ? n - 1 : 0;
            char buf[32];
            std::snprintf(buf, sizeof buf, "  %.5f", (1.0 + i + j) / 100.0);
            EXPECT_EQ(joined.substr(9 * j, 9), buf);
        }
    }
}

TEST(PutDistance, IdenticalSequencesPrintZeroOffTheDiagonal) {
    setup({"a", "b", "c"}, [](int i, int j) { return (i + j == 1) ? 0.0 : 25.0; });
    const std::vector<std::string> l = lines(written(putdistance));
    ASSERT_EQ(l.size(), 4u);
    EXPECT_EQ(l[1], "a           0.00000  0.00000  0.25000");
    EXPECT_EQ(l[2], "b           0.00000  0.00000  0.25000");
}

TEST(PutDistanceNexus, BlockWithNamesUpToTheFirstBlank) {
    // The expected values are (i + j) / 8, such as 0.375 for the pair (1,2), so five decimals show
    // them without rounding.
    setup({"Human", "Chimp", "Gorilla_ab"}, [](int i, int j) { return 100.0 * (i + j) / 8.0; });
    const std::string expected =
        "BEGIN Distances;\n"
        "  DIMENSIONS NTAX=3;\n"
        "  FORMAT TRIANGLE=BOTH DIAGONAL LABELS;\n"
        "  MATRIX\n"
        "\t'Human'\t  0.00000  0.12500  0.25000\n"
        "\t'Chimp'\t  0.12500  0.00000  0.37500\n"
        "\t'Gorilla_ab'\t  0.25000  0.37500  0.00000\n"
        "  ;\n"
        "  END; [Distances]\n";
    EXPECT_EQ(written(putdistancenexus), expected);
}

TEST(PutDistanceNexus, NoWrappingWithEightSequences) {
    setup(numberednames(8), [](int, int) { return 50.0; });
    const std::vector<std::string> l = lines(written(putdistancenexus));
    // Four lines before the matrix, one per sequence and two closing lines; a wrapped row would
    // raise the count.
    ASSERT_EQ(l.size(), 4u + 8u + 2u);
    for (int i = 0; i < 8; i++) {
        const std::string head = "\t'seq" + std::to_string(i + 1) + "'\t";
        EXPECT_EQ(l[4 + i].substr(0, head.size()), head);
        EXPECT_EQ(l[4 + i].size(), head.size() + 8u * 9u);
    }
}

TEST(AverageDist, ThreeSequencesUseDivisorTwoForTheVariance) {
    setup({"a", "b", "c"}, [](int i, int j) {
        const int k = i + j;  // pairs (0,1), (0,2), (1,2)
        return k == 1 ? 10.0 : (k == 2 ? 60.0 : 20.0);
    });
    double mean, least, most, sd, var;
    // The return value keeps the stored unit, (10 + 60 + 20) / 3 = 30, while the output arguments
    // are per site, hence a mean of 0.3.
    const double stored = averagedist(Maxspc, Distanmat, mean, least, most, sd, var);
    EXPECT_NEAR(stored, 30.0, 1e-12);
    EXPECT_NEAR(mean, 0.3, 1e-12);
    EXPECT_NEAR(least, 0.1, 1e-12);
    EXPECT_NEAR(most, 0.6, 1e-12);
    // deviations 0.2, 0.3, 0.1 from the mean: (0.04 + 0.09 + 0.01) / 2
    EXPECT_NEAR(var, 0.07, 1e-12);
    EXPECT_NEAR(sd, std::sqrt(0.07), 1e-12);
}

TEST(AverageDist, UsesTheUpperTriangleAndFindsZeroMinimum) {
    // An asymmetric matrix shows which triangle is read: the lower one holds large values.
    setup({"a", "b", "c", "d"}, [](int i, int j) { return i < j ? 10.0 * (i + j - 1) : 500.0; });
    // upper values: (0,1) 0, (0,2) 10, (0,3) 20, (1,2) 20, (1,3) 30, (2,3) 40
    double mean, least, most, sd, var;
    averagedist(Maxspc, Distanmat, mean, least, most, sd, var);
    EXPECT_NEAR(mean, 0.2, 1e-12);
    EXPECT_EQ(least, 0.0);
    EXPECT_NEAR(most, 0.4, 1e-12);
    // squared deviations 0.04, 0.01, 0, 0, 0.01, 0.04 over 5
    EXPECT_NEAR(var, 0.02, 1e-12);
}

}  // namespace
}  // namespace zandel
