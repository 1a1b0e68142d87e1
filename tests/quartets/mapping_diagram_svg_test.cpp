#include "quartets/mapping_diagram_svg.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <map>
#include <string>
#include <utility>
#include <vector>

#include "quartets/likelihood_mapping.h"
#include "quartets/mapping_diagram.h"
#include "run/settings.h"
#include "support/both_diagrams.h"
#include "support/diagram_text.h"

namespace zandel {
namespace {

std::string readall(FILE* fp) {
    std::rewind(fp);
    std::string text;
    for (int ch; (ch = std::fgetc(fp)) != EOF;) text += static_cast<char>(ch);
    std::fclose(fp);
    return text;
}

// One diagram in both formats, from the same counts, clusters and dots.
class SvgDiagram : public ::testing::Test {
protected:
    void TearDown() override {
        numclust = savedclust_;
        Numquartets = savedquartets_;
        resetlmcounters();
    }

    void render(int nclusters, const std::vector<std::pair<double, double>>& dots = {}) {
        FILE* e = std::tmpfile();
        FILE* s = std::tmpfile();
        ASSERT_NE(e, nullptr);
        ASSERT_NE(s, nullptr);
        testsupport::writebothdiagrams(e, s, nclusters, dots);
        eps = readall(e);
        svg = readall(s);
    }

    std::string eps, svg;

private:
    int savedclust_ = numclust;
    std::uint64_t savedquartets_ = Numquartets;
};

// A text as it stands on the page: points from the top left, rotation in SVG degrees.
struct Placed {
    double x = 0, y = 0, rotation = 0;
    bool centred = false;
};

// Where the EPS file puts each text, read from its own moveto and rotate lines. Each triangle is
// drawn in its own frame: the dot triangle after the two translations at the start, the summary
// triangles inside their procedures after the translations at the end (bounding box
// 60 210 550 650, tl = 216 points).
std::map<std::string, Placed> epstexts(const std::string& eps) {
    struct Frame {
        double x, y;
    };
    const Frame dots{0.9 * 72 + 0.6 * 216 - 60, 650 - (3 * 72 + 1.2 * 216 * 0.8660254038)};
    const Frame areas{0.9 * 72 - 60, 650 - 3 * 72};
    const Frame regions{areas.x + 1.2 * 216, areas.y};
    Frame frame = dots;
    double rotation = 0, x = 0, y = 0;
    std::map<std::string, Placed> texts;
    for (const std::string& line : testsupport::lines(eps)) {
        if (line == "/secondtriangle {") frame = areas;
        if (line == "/thirdtriangle {") frame = regions;
        if (line == "grestore") rotation = 0;
        const std::vector<std::string> w = testsupport::words(line);
        if (w.size() == 2 && w[1] == "rotate") rotation = std::stod(w[0]);
        if (w.size() >= 5 && w[1] == "tl" && w[3] == "tl" && w[4] == "moveto") x = std::stod(w[0]), y = std::stod(w[2]);
        std::string text;
        bool centred = false;
        if (testsupport::epsshown(line, text, centred)) {
            const double r = rotation * M_PI / 180, c = std::cos(r), s = std::sin(r);
            texts[text] = {frame.x + 216 * (x * c - y * s), frame.y - 216 * (x * s + y * c), -rotation, centred};
        }
    }
    return texts;
}

std::map<std::string, Placed> svgtexts(const std::string& svg) {
    std::map<std::string, Placed> texts;
    for (const std::string& element : testsupport::elements(svg, "<text")) {
        const std::string transform = testsupport::attribute(element, "transform");
        const double rotation = transform.rfind("rotate(", 0) == 0 ? std::stod(transform.substr(7)) : 0.0;
        texts[testsupport::svgcontent(element)] = {std::stod(testsupport::attribute(element, "x")),
                                                   std::stod(testsupport::attribute(element, "y")), rotation,
                                                   testsupport::attribute(element, "text-anchor") == "middle"};
    }
    return texts;
}

TEST_F(SvgDiagram, EveryLabelAndPercentageStandsWhereTheEpsPutsIt) {
    // Counts that give ten different percentages, so every text is found by its content.
    Numquartets = 1000;
    ar1 = 100, ar2 = 300, ar3 = 600;
    reg1 = 10, reg2 = 20, reg3 = 30, reg4 = 40, reg5 = 50, reg6 = 60, reg7 = 790;
    for (int clusters : {4, 3, 2, 1}) {
        render(clusters);
        const std::map<std::string, Placed> want = epstexts(eps), got = svgtexts(svg);
        // 3 distinct labels for 4 clusters, 2 for 3 or 2 clusters (two corners share one), none without.
        const std::size_t labels = clusters == 4 ? 3 : clusters == 1 ? 0 : 2;
        EXPECT_EQ(want.size(), 10 + labels) << clusters << " clusters";
        // The SVG tells every corner apart (see SvgCornerLabels).
        EXPECT_EQ(got.size(), 10 + (clusters == 1 ? 0 : 3)) << clusters << " clusters";
        for (const auto& [content, place] : want) {
            if (clusters != 4 && content[0] == '(') continue;
            SCOPED_TRACE(content + " with " + std::to_string(clusters) + " clusters");
            ASSERT_EQ(got.count(content), 1u);
            const Placed& p = got.at(content);
            EXPECT_NEAR(p.x, place.x, 1e-3);
            EXPECT_NEAR(p.y, place.y, 1e-3);
            EXPECT_DOUBLE_EQ(p.rotation, place.rotation);
            EXPECT_EQ(p.centred, place.centred);
        }
    }
}

// The corner labels name the grouping of the topology at each corner (1 top: the first two of
// the quartet with the last two; 2 bottom right: first with third; 3 bottom left: first with
// fourth), the members of one cluster told apart by a prime, so no two corners read alike. They
// stand where the EPS puts its labels.
TEST_F(SvgDiagram, SvgCornerLabelsTellTheThreeCornersApart) {
    struct Case {
        int clusters;
        const char* top;
        const char* left;
        const char* right;
    };
    const Case cases[] = {{4, "(a,b)-(c,d)", "(a,d)-(b,c)", "(a,c)-(b,d)"},
                          {3, "(a,b)-(c,c')", "(a,c')-(b,c)", "(a,c)-(b,c')"},
                          {2, "(a,a')-(b,b')", "(a,b')-(a',b)", "(a,b)-(a',b')"}};
    render(4);
    const std::map<std::string, Placed> eps4 = epstexts(eps);
    for (const Case& c : cases) {
        render(c.clusters);
        const std::map<std::string, Placed> got = svgtexts(svg);
        const std::string texts[3] = {c.top, c.left, c.right};
        const std::string places[3] = {"(a,b)-(c,d)", "(a,d)-(b,c)", "(a,c)-(b,d)"};
        for (int k = 0; k < 3; k++) {
            SCOPED_TRACE(texts[k]);
            ASSERT_EQ(got.count(texts[k]), 1u);
            EXPECT_NEAR(got.at(texts[k]).x, eps4.at(places[k]).x, 1e-3);
            EXPECT_NEAR(got.at(texts[k]).y, eps4.at(places[k]).y, 1e-3);
        }
    }
}

TEST_F(SvgDiagram, DotsHaveTheCoordinatesOfTheEpsDots) {
    // The corners, the middle of an edge, the centre and an arbitrary point.
    render(1, {{1, 0}, {0, 1}, {0, 0}, {0.5, 0.5}, {1.0 / 3, 1.0 / 3}, {0.123456789, 0.7}});
    const auto fromeps = testsupport::epsdots(eps), fromsvg = testsupport::svgdots(svg);
    ASSERT_EQ(fromeps.size(), 6u);
    EXPECT_EQ(fromsvg, fromeps);
    // Topology 1 at the top corner, as in the EPS diagram.
    EXPECT_EQ(fromsvg[0], std::make_pair(std::string("0.5000000000"), std::string("0.8660254038")));
    // The dot group maps triangle units onto the page: its corner, 216 points a side, y upwards.
    EXPECT_NE(svg.find("<g fill=\"black\" transform=\"translate(134.4000 209.5262) scale(216 -216)\">"),
              std::string::npos);
}

TEST_F(SvgDiagram, WithoutAnyQuartetEveryPercentageIsZero) {
    Numquartets = 0;
    render(1);
    const std::map<std::string, Placed> got = svgtexts(svg);
    ASSERT_EQ(got.size(), 1u);  // ten texts, all the same
    EXPECT_EQ(got.begin()->first, "0.0%");
}

TEST_F(SvgDiagram, IsOneSvgDocumentOfTheEpsPageSize) {
    render(4, {{0.2, 0.3}});
    EXPECT_EQ(svg.rfind("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n<svg xmlns=\"http://www.w3.org/2000/svg\" "
                        "width=\"490pt\" height=\"440pt\" viewBox=\"0 0 490 440\">\n",
                        0),
              0u);
    EXPECT_EQ(svg.substr(svg.size() - 7), "</svg>\n");
    // Every group opened is closed.
    std::size_t open = 0, close = 0;
    for (std::size_t at = 0; (at = svg.find("<g ", at)) != std::string::npos; at++) open++;
    for (std::size_t at = 0; (at = svg.find("</g>", at)) != std::string::npos; at++) close++;
    EXPECT_EQ(open, close);
}

}  // namespace
}  // namespace zandel
