// The distances-only analysis through the menu: the written distance file against distances
// computed with independent tools for the same alignment and model.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <fstream>
#include <sstream>
#include <string>
#include <vector>

#include "e2e/process.h"

namespace zandel::e2e {
namespace {

const std::string fixtures = ZANDEL_FIXTURES;

// A PHYLIP square distance matrix: names and values, continuation lines included.
struct DistanceMatrix {
    std::vector<std::string> names;
    std::vector<std::vector<double>> values;
};

DistanceMatrix parsematrix(const std::string& text) {
    std::istringstream in(text);
    int n = 0;
    in >> n;
    DistanceMatrix m;
    for (int i = 0; i < n; i++) {
        std::string name;
        in >> name;
        m.names.push_back(name);
        std::vector<double> row(n);
        for (int j = 0; j < n; j++) in >> row[j];
        m.values.push_back(row);
    }
    return m;
}

std::string readtext(const std::string& path) {
    std::ifstream in(path);
    std::stringstream s;
    s << in.rdbuf();
    return s.str();
}

struct Case {
    const char* alignment;
    const char* answers;  // menu keys after which the analysis is "distances only" with the model fixed
    const char* reference;
};

// zandelmode cycles 0 -> 1 -> 2 -> 3 with "k" when no user tree file is present.
const Case cases[] = {
    {"primates.phy", "k\nk\nk\nt\n2.0\n", "primates_hky.dist"},
    {"primates.phy", "k\nk\nk\nt\n2.0\nw\nw\ni\n0.3\n", "primates_hky_inv.dist"},
    {"woodmouse.phy", "k\nk\nk\nt\n2.0\nw\nc\n4\na\n0.5\n", "woodmouse_hky_g4.dist"},
    {"lungfish.phy", "k\nk\nk\nm\nt\n3.0\nr\n2.0\n", "lungfish_tn.dist"},
    {"chloroplast.phy", "k\nk\nk\nm\nm\n", "chloroplast_jtt.dist"},
    {"laurasiatherian_ry.phy", "k\nk\nk\n", "laurasiatherian_ry_twostate.dist"},
    // GTR with the rates HKY uses for ts/tv 2 (A-G = C-T = 4, transversions 1) is that HKY model.
    {"primates.phy", "k\nk\nk\nm\nm\n2\n4\n5\n4\n", "primates_hky.dist"},
};

TEST(DistancesRun, DistanceFileMatchesIndependentDistances) {
    for (const Case& c : cases) {
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/" + c.alignment, "data.phy");
        const RunResult r = runzandel(dir, {"data.phy"}, std::string(c.answers) + "y\n");
        ASSERT_EQ(r.status, 0) << c.reference << r.out << r.err;
        EXPECT_THAT(r.out, ::testing::HasSubstr("Pairwise distances only (no tree)")) << c.reference;
        EXPECT_THAT(r.out, ::testing::Not(::testing::HasSubstr("Phylip tree file"))) << c.reference;
        EXPECT_FALSE(dir.contains("data.phy.tree")) << c.reference;

        const DistanceMatrix got = parsematrix(dir.readfile("data.phy.dist"));
        const DistanceMatrix want = parsematrix(readtext(fixtures + "/reference/" + c.reference));
        ASSERT_EQ(got.names, want.names) << c.reference;
        double worst = 0.0;
        for (std::size_t i = 0; i < want.values.size(); i++)
            for (std::size_t j = 0; j < want.values.size(); j++) {
                const double w = want.values[i][j], g = got.values[i][j];
                // Five printed decimals, and the minimiser's fractional tolerance of 1e-4.
                EXPECT_NEAR(g, w, 5e-6 + 1e-4 * w) << c.reference << " pair " << i << "," << j;
                worst = std::max(worst, std::fabs(g - w));
            }
        RecordProperty(c.reference, std::to_string(worst));
    }
}

// The distance file of 15 sequences: every row on three lines of 7, 7 and 1 values, the
// continuation lines indented by ten blanks, and nothing after the last row.
TEST(DistancesRun, DistanceFileRowsWrapAfterSevenValues) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "data.phy");
    const RunResult r = runzandel(dir, {"data.phy"}, "k\nk\nk\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    const std::string text = dir.readfile("data.phy.dist");
    ASSERT_FALSE(text.empty());
    EXPECT_EQ(text.back(), '\n');
    std::vector<std::string> lines;
    std::istringstream in(text);
    for (std::string l; std::getline(in, l);) lines.push_back(l);
    ASSERT_EQ(lines.size(), 1u + 15u * 3u);
    EXPECT_EQ(lines[0], "  15");
    const std::size_t values[3] = {7, 7, 1};
    for (int i = 0; i < 15; i++)
        for (int part = 0; part < 3; part++) {
            const std::string& l = lines[1 + 3 * i + part];
            EXPECT_EQ(l.size(), 10 + 9 * values[part]) << "row " << i << " line " << part;
            if (part > 0) {
                EXPECT_EQ(l.substr(0, 10), std::string(10, ' ')) << "row " << i;
            } else {
                EXPECT_NE(l[0], ' ') << "row " << i;
            }
            // the diagonal: value i of the row, "  0.00000"
            if (i / 7 == part) {
                EXPECT_EQ(l.substr(10 + 9 * (i % 7), 9), "  0.00000") << "row " << i;
            }
        }
}

// Every other model the menu offers: the run completes and writes a proper distance matrix.
TEST(DistancesRun, EveryModelWritesASymmetricMatrix) {
    struct Model { const char* alignment; const char* answers; const char* name; };
    const Model models[] = {
        {"sim12.phy", "m\nm\nm\n", "SH (Schoeniger-von Haeseler 1994)"},
        {"primates.phy", "m\np\n3.0\n", "Constrain TN model to F84 model?  Yes"},
        {"chloroplast.phy", "m\n", "Dayhoff (Dayhoff et al. 1978)"},
        {"chloroplast.phy", "m\nm\nm\n", "mtREV24 (Adachi-Hasegawa 1996)"},
        {"chloroplast.phy", "m\nm\nm\nm\n", "BLOSUM62 (Henikoff-Henikoff 92)"},
        {"chloroplast.phy", "m\nm\nm\nm\nm\n", "VT (Mueller-Vingron 2000)"},
        {"chloroplast.phy", "m\nm\nm\nm\nm\nm\nw\n", "WAG (Whelan-Goldman 2000)"},
        {"woodmouse.phy", "w\nw\nw\n", "Mixed (1 invariable + 8 Gamma rates)"},
        {"woodmouse.phy", "d\nd\n", "Amino acids"},
    };
    for (const Model& m : models) {
        RunDirectory dir;
        dir.copyfile(fixtures + "/alignments/" + m.alignment, "data.phy");
        const RunResult r = runzandel(dir, {"data.phy"}, std::string("k\nk\nk\n") + m.answers + "y\n");
        ASSERT_EQ(r.status, 0) << m.name << r.out << r.err;
        EXPECT_THAT(r.out, ::testing::HasSubstr(m.name));
        const DistanceMatrix got = parsematrix(dir.readfile("data.phy.dist"));
        ASSERT_FALSE(got.values.empty()) << m.name;
        for (std::size_t i = 0; i < got.values.size(); i++) {
            EXPECT_EQ(got.values[i][i], 0.0) << m.name;
            for (std::size_t j = 0; j < i; j++) {
                EXPECT_EQ(got.values[i][j], got.values[j][i]) << m.name;
                EXPECT_GE(got.values[i][j], 0.0) << m.name;
                EXPECT_LE(got.values[i][j], 9.0) << m.name;
            }
        }
    }
}

}  // namespace
}  // namespace zandel::e2e
