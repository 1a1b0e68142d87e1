/*
 * Builds whole likelihood mapping diagrams as EPS text and compares them with expected text, from
 * complete files down to single header or label lines. The writing code takes its cluster count,
 * quartet total and area and region counts from global variables, so a test sets those first and
 * then calls the fixture's render, which runs the three writing stages on a temporary file and
 * hands back its content. Expected files come from one template whose label, dot and percentage
 * slots are filled per case. A last test passes a dense diagram to Ghostscript, when installed, to
 * see that it renders.
 */
#include "quartets/mapping_diagram.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <cstdlib>
#include <ctime>
#include <filesystem>
#include <fstream>
#include <sstream>
#include <string>
#include <utility>
#include <vector>

#include "e2e/process.h"
#include "quartets/likelihood_mapping.h"
#include "run/settings.h"

namespace zandel {
namespace {

// The counts shown by the two summary triangles, in the order ar1..ar3, reg1..reg7.
struct Counts {
    // Element i holds the global numbered i + 1. In the tests that compare percentages, ar and reg
    // each add up to Numquartets, because both triangles divide the same quartets.
    uli ar[3];
    uli reg[7];
};

// Leaves Numquartets alone, so a test that looks at percentages has to set that total itself.
void setcounts(const Counts& c) {
    ar1 = c.ar[0], ar2 = c.ar[1], ar3 = c.ar[2];
    reg1 = c.reg[0], reg2 = c.reg[1], reg3 = c.reg[2], reg4 = c.reg[3];
    reg5 = c.reg[4], reg6 = c.reg[5], reg7 = c.reg[6];
}

class MappingDiagram : public ::testing::Test {
protected:
    // The counters are process-wide, so values left behind would leak into the next test. It also
    // runs after a failed ASSERT, and Counts{} zeroes all ten counts.
    void TearDown() override {
        numclust = 1;
        Numquartets = 0;
        setcounts(Counts{});
    }

    // Writes a whole diagram through the three stages and returns the file's text.
    static std::string render(const std::vector<std::pair<double, double>>& dots, std::time_t start = 0) {
        FILE* fp = std::tmpfile();
        // EXPECT and not ASSERT, because the ASSERT macros return without a value and so do not
        // compile in a function returning a string.
        EXPECT_NE(fp, nullptr);
        initps(fp, start);
        for (const auto& [w1, w2] : dots) plotlmpoint(fp, w1, w2);
        finishps(fp);
        // A stream opened for update needs a repositioning call between writing and reading; this
        // one also goes back to the first byte.
        std::rewind(fp);
        std::string text;
        // ch is an int so that EOF stays distinct from every byte value.
        for (int ch; (ch = std::fgetc(fp)) != EOF;) text += static_cast<char>(ch);
        std::fclose(fp);
        return text;
    }

    // The text with the creation date, which depends on the clock and time zone, masked.
    static std::string maskdate(const std::string& text) {
        // Only the text between this key and the line's newline is replaced, so the newline itself
        // is still compared. Without the key the text comes back unchanged and then fails against
        // a template that contains <DATE>.
        const std::string key = "%%CreationDate: ";
        const auto from = text.find(key);
        if (from == std::string::npos) return text;
        const auto to = text.find('\n', from);
        return text.substr(0, from + key.size()) + "<DATE>" + text.substr(to);
    }

    // The newlines are dropped, and a final newline adds no empty last element; tests that compare
    // a line ending must add it back.
    static std::vector<std::string> lines(const std::string& text) {
        std::vector<std::string> result;
        std::istringstream in(text);
        for (std::string line; std::getline(in, line);) result.push_back(line);
        return result;
    }
};

// The file every diagram writes, the corner labels and dots in place of @MARKS@ and the ten
// percentages of the two summary triangles (the three areas, then the seven) in place of each "@".
const char* const diagramtemplate = R"EPS(%!PS-Adobe-3.0 EPSF-3.0
%%BoundingBox: 60 210 550 650
%%Pages: 1
%%Creator: veldrix (version 5.2.pl3)
%%Title: Likelihood Mapping Analysis
%%CreationDate: <DATE>
%%DocumentFonts: Helvetica
%%DocumentNeededFonts: Helvetica
%%EndComments
% use inch as unit
/inch {72 mul} def
% triangle side length (3 inch)
/tl {3 inch mul} def
% plot one dot (x-y coordinates on stack)
/dot {
newpath
0.002 tl 0 360 arc  % radius is 0.002 of the triangle length
closepath
fill
} def

% flush right show
/centershow {
   dup stringwidth pop  % get length of string
   neg 0 rmoveto        % move width to left
   show
} def

% centered show
/centershow {
   dup stringwidth pop % get length of string
   -2 div              % devide length by -2
   0 rmoveto           % move half width to left
   show
} def
% preamble
/Helvetica findfont
12 scalefont
setfont
% 0/0 for triangle of triangles
0.9 inch 3 inch translate
% first triangle (the one with dots)
0.6 tl 1.2 tl 0.8660254038 mul translate
newpath
 0.0 tl 0.0 tl moveto
 1.0 tl 0.0 tl lineto
 0.5 tl 0.8660254038 tl lineto
closepath
stroke
@MARKS@stroke
% second triangle (the one with 3 basins)
/secondtriangle {
newpath
 0.0 tl 0.0 tl moveto
 1.0 tl 0.0 tl lineto
 0.5 tl 0.8660254038 tl lineto
closepath
stroke
newpath
 0.50 tl 0.2886751346 tl moveto
 0.50 tl 0.0000000000 tl lineto
stroke
newpath
 0.50 tl 0.2886751346 tl moveto
 0.25 tl 0.4330127019 tl lineto
stroke
newpath
 0.50 tl 0.2886751346 tl moveto
 0.75 tl 0.4330127019 tl lineto
stroke
0.44 tl 0.5 tl moveto % up
(@%) show
0.25 tl 0.15 tl moveto % down left
(@%) show
0.63 tl 0.15 tl moveto % down right
(@%) show
} def
% third triangle (the one with 7 basins)
/thirdtriangle {
newpath
 0.0 tl 0.0 tl moveto
 1.0 tl 0.0 tl lineto
 0.5 tl 0.8660254038 tl lineto
closepath
stroke
newpath
 0.25 tl 0.1443375673 tl moveto
 0.75 tl 0.1443375673 tl lineto
 0.50 tl 0.5773502692 tl lineto
closepath
stroke
newpath
 0.125 tl 0.2165063509 tl moveto
 0.250 tl 0.1443375673 tl lineto
stroke
newpath
 0.375 tl 0.6495190528 tl moveto
 0.500 tl 0.5773502692 tl lineto
stroke
newpath
 0.625 tl 0.6495190528 tl moveto
 0.500 tl 0.5773502692 tl lineto
stroke
newpath
 0.875 tl 0.2165063509 tl moveto
 0.750 tl 0.1443375673 tl lineto
stroke
newpath
 0.750 tl 0.00 tl moveto
 0.750 tl 0.1443375673 tl lineto
stroke
newpath
 0.250 tl 0.00 tl moveto
 0.250 tl 0.1443375673 tl lineto
stroke
0.42 tl 0.66 tl moveto % up
(@%) show
0.07 tl 0.05 tl moveto % down left
(@%) show
0.77 tl 0.05 tl moveto % down right
(@%) show
0.43 tl 0.05 tl moveto % down side
(@%) show
0.43 tl 0.28 tl moveto % center
(@%) show
gsave
-60 rotate
-0.07 tl 0.77 tl moveto % right side
(@%) show
grestore
gsave
60 rotate
0.4 tl -0.09 tl moveto % left side
(@%) show
grestore
} def
% print the other two triangles
-0.6 tl -1.2 tl 0.8660254038 mul translate
secondtriangle
1.2 tl 0 translate
thirdtriangle
showpage
%%EOF
)EPS";

// Percentages are given in the order of the slots in the template, which is not the order of the
// counters: the first triangle shows top, bottom left, bottom right, which is ar1, ar3, ar2.
std::string diagramtext(const std::string& marks, const std::vector<std::string>& percentages) {
    std::string text = diagramtemplate;
    // Has to come before the percentages, since the marker itself contains "@" and would be taken
    // for the first percentage slot.
    text.replace(text.find("@MARKS@"), 7, marks);
    // Each replacement removes the first remaining "@", so the next search finds the following
    // slot. One percentage too many makes find return npos and replace throw.
    for (const std::string& p : percentages) text.replace(text.find('@'), 1, p);
    EXPECT_EQ(text.find('@'), std::string::npos) << "a percentage missing";
    return text;
}

// Four clusters, eight quartets: the corners, the edges of the dot triangle and its centre line.
std::string goldenfourclusters() {
    // With ar = 5, 2, 1 of 8 the first three slots read 5/8 = 62.5, 1/8 = 12.5 and 2/8 = 25.0. The
    // only 0.0 is the bottom side region, from reg5 = 0. In the labels the outer parentheses
    // delimit the PostScript string and the inner ones are printed.
    return diagramtext(
        "% label corners\n"
        "0.5 tl 0.9 tl moveto\n"
        "((a,b)-(c,d)) centershow % CHANGE HERE IF NECESSARY\n"
        "-0.045 tl -0.08 tl moveto\n"
        "((a,d)-(b,c)) centershow % CHANGE HERE IF NECESSARY\n"
        "1.045 tl -0.08 tl moveto\n"
        "((a,c)-(b,d)) centershow % CHANGE HERE IF NECESSARY\n"
        "0.5000000000 tl 0.8660254038 tl dot\n"
        "1.0000000000 tl 0.0000000000 tl dot\n"
        "0.0000000000 tl 0.0000000000 tl dot\n"
        "0.5000000000 tl 0.4330127019 tl dot\n",
        {"62.5", "12.5", "25.0", "37.5", "12.5", "12.5", "0.0", "12.5", "12.5", "12.5"});
}

// No clusters, three quartets, one dot; the percentages need rounding.
std::string goldennoclusters() {
    // The dot for weights (0.2, 0.3) lies at x = 0.5 * 0.2 + 0.3 = 0.4 and y = 0.8660254038 * 0.2
    // = 0.1732050808. One and two of three quartets round to 33.3 and 66.7.
    return diagramtext("0.4000000000 tl 0.1732050808 tl dot\n",
                       {"33.3", "0.0", "66.7", "0.0", "33.3", "33.3", "0.0", "0.0", "33.3", "0.0"});
}

TEST_F(MappingDiagram, FourClustersGiveTheExpectedFileByteForByte) {
    numclust = 4;
    Numquartets = 8;
    setcounts(Counts{{5, 2, 1}, {3, 1, 1, 1, 0, 1, 1}});
    // Weights (1,0,0), (0,1,0), (0,0,1) are the three corners; (0.5,0.25,0.25) halfway up.
    const std::string text = render({{1.0, 0.0}, {0.0, 1.0}, {0.0, 0.0}, {0.5, 0.25}});
    EXPECT_EQ(maskdate(text), goldenfourclusters());
}

TEST_F(MappingDiagram, NoClustersGiveTheExpectedFileWithoutCornerLabels) {
    numclust = 1;
    Numquartets = 3;
    setcounts(Counts{{1, 2, 0}, {0, 1, 1, 1, 0, 0, 0}});
    const std::string text = render({{0.2, 0.3}});
    EXPECT_EQ(maskdate(text), goldennoclusters());
    EXPECT_EQ(text.find("% label corners"), std::string::npos);
}

TEST_F(MappingDiagram, CornerLabelsNameTheGroupingOfTheClusters) {
    // The labels follow from the quartet's four members: a,b,c,d, then a,b,c,c, then a,a,b,b. Left
    // pairs the first with the fourth and right the first with the third, so with repeated
    // clusters both bottom corners read the same.
    const struct { int clusters; const char* top; const char* left; const char* right; } cases[] = {
        {4, "((a,b)-(c,d))", "((a,d)-(b,c))", "((a,c)-(b,d))"},
        {3, "((a,b)-(c,c))", "((a,c)-(b,c))", "((a,c)-(b,c))"},
        {2, "((a,a)-(b,b))", "((a,b)-(a,b))", "((a,b)-(a,b))"},
    };
    for (const auto& c : cases) {
        numclust = c.clusters;
        Numquartets = 1;
        // Without dots, the labels are followed directly by the closing "stroke", which lets the
        // expected slice run on into the second triangle. It ends before any percentage, so the
        // counts need no setting.
        const std::vector<std::string> got = lines(render({}));
        const std::vector<std::string> expected = {
            "closepath",
            "stroke",
            "% label corners",
            "0.5 tl 0.9 tl moveto",
            std::string(c.top) + " centershow % CHANGE HERE IF NECESSARY",
            "-0.045 tl -0.08 tl moveto",
            std::string(c.left) + " centershow % CHANGE HERE IF NECESSARY",
            "1.045 tl -0.08 tl moveto",
            std::string(c.right) + " centershow % CHANGE HERE IF NECESSARY",
            "stroke",
            "% second triangle (the one with 3 basins)",
        };
        // The labels follow the end of the first triangle's outline, its first "stroke".
        const auto outlineend = std::find(got.begin(), got.end(), "stroke") - 1;
        // Makes sure the slice fits before its end iterator is formed. It also stops the test if
        // no "stroke" was found, as outlineend is then the last line.
        ASSERT_GT(got.end() - outlineend, static_cast<long>(expected.size()));
        EXPECT_EQ(std::vector<std::string>(outlineend, outlineend + static_cast<long>(expected.size())), expected)
            << c.clusters << " clusters";
    }
}

TEST_F(MappingDiagram, CreationDateIsTheStartTimeInCalendarForm) {
    const std::time_t start = 1000000000;  // a fixed moment; its local form comes from the C library
    // The result is copied into a string at once, because asctime and localtime return static
    // storage that a later call may overwrite during rendering.
    const std::string expected = std::string("%%CreationDate: ") + std::asctime(std::localtime(&start));
    const std::vector<std::string> got = lines(render({}, start));
    // Guards the accesses to elements 5 and 6, the sixth and seventh header lines.
    ASSERT_GT(got.size(), 6u);
    EXPECT_EQ(got[5] + "\n", expected);
    EXPECT_EQ(got[6], "%%DocumentFonts: Helvetica");  // the calendar text's newline ends the line
}

TEST_F(MappingDiagram, WithoutAnyQuartetEveryPercentageIsZero) {
    // A total of zero would make each percentage a division by zero; the diagram has to show 0.0
    // instead.
    Numquartets = 0;
    const std::string text = render({});
    size_t zeros = 0;
    for (const std::string& line : lines(text)) {
        // Picks out the percentage lines only: corner labels end in ") centershow", which does not
        // contain ") show".
        if (line.find(") show") != std::string::npos) {
            EXPECT_EQ(line, "(0.0%) show");
            zeros++;
        }
    }
    // Without this count the test would also pass if no line had matched.
    EXPECT_EQ(zeros, 10u);  // three areas and seven regions
}

TEST_F(MappingDiagram, GhostscriptRendersTheDiagram) {
    if (std::system("command -v gs >/dev/null 2>&1") != 0) GTEST_SKIP() << "gs is not on PATH";
    numclust = 4;
    Numquartets = 2000;
    setcounts(Counts{{1200, 500, 300}, {1000, 400, 200, 150, 50, 100, 100}});
    // Points spread over the whole triangle on a regular pattern: weights (i, j, k)/60 with i+j+k = 60.
    std::vector<std::pair<double, double>> dots;
    // Gives 61 * 62 / 2 = 1891 dots, edges and corners included. The bound i + j <= 60 keeps the
    // third weight from going negative, and 60.0 avoids integer division.
    for (int i = 0; i <= 60; i++)
        for (int j = 0; i + j <= 60; j++) dots.emplace_back(i / 60.0, j / 60.0);

    // A folder of this run's own: the plain and the sanitizer suites may run at the same time.
    const e2e::RunDirectory dir;
    const std::filesystem::path eps = dir.path() / "outlm.eps";
    const std::filesystem::path png = dir.path() / "outlm.png";
    {
        // The temporary stream is destroyed at the end of the statement, which flushes and closes
        // the file before Ghostscript opens it.
        std::ofstream(eps) << render(dots, std::time(nullptr));
    }
    // The batch and no-pause options keep gs from waiting for input and hanging the test; the
    // quotes allow spaces in the paths.
    const std::string command = "gs -q -dSAFER -dBATCH -dNOPAUSE -sDEVICE=png16m -dEPSCrop -sOutputFile='" +
                                png.string() + "' '" + eps.string() + "' >/dev/null 2>&1";
    EXPECT_EQ(std::system(command.c_str()), 0);
    // Fatal, because file_size throws for a file that does not exist.
    ASSERT_TRUE(std::filesystem::exists(png));
    // Checks only that an image of some substance came out; its pixels are not compared.
    EXPECT_GT(std::filesystem::file_size(png), 1000u);
}

}  // namespace
}  // namespace zandel
