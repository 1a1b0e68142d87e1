// The SVG likelihood mapping diagram as a viewer shows it: rendered by librsvg (rsvg-convert)
// and compared with the EPS diagram rendered by Ghostscript at the same resolution, dot by dot and
// as a whole picture; and the -svg option of a whole run.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <cmath>
#include <cstdint>
#include <cstdio>
#include <string>
#include <utility>
#include <vector>

#include "e2e/process.h"
#include "quartets/likelihood_mapping.h"
#include "run/settings.h"
#include "support/both_diagrams.h"
#include "support/diagram_text.h"
#include "support/gray_image.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using testsupport::GrayImage;

const std::string fixtures = ZANDEL_FIXTURES;

// 288 pixels per inch: 4 pixels per point, a dot (radius 0.432 pt) is about 3.5 pixels wide.
constexpr int dpi = 288;
constexpr double pixelsperpoint = dpi / 72.0;

GrayImage rendersvg(const RunDirectory& dir, const std::string& svg) {
    const std::string png = svg + ".png";
    const RunResult r = runprogram(dir, "rsvg-convert", {"-d", std::to_string(dpi), "-p", std::to_string(dpi), "-o",
                                                         png, svg});
    EXPECT_EQ(r.status, 0) << "rsvg-convert (Debian librsvg2-bin): " << r.err;
    return testsupport::readpng((dir.path() / png).string());
}

GrayImage rendereps(const RunDirectory& dir, const std::string& eps) {
    const std::string png = eps + ".png";
    const RunResult r = runprogram(dir, "gs", {"-q", "-dSAFER", "-dBATCH", "-dNOPAUSE", "-dEPSCrop",
                                               "-r" + std::to_string(dpi), "-sDEVICE=pnggray",
                                               "-sOutputFile=" + png, eps});
    EXPECT_EQ(r.status, 0) << "gs (Debian ghostscript): " << r.err;
    return testsupport::readpng((dir.path() / png).string());
}

// The lower left corner of the dot triangle on the page, in points from the top left: the EPS
// translates by (0.9 inch, 3 inch) and (0.6 tl, 1.2 tl 0.8660254038) inside its bounding box
// 60 210 550 650, with tl = 216 points.
constexpr double dotcornerx = 0.9 * 72 + 0.6 * 216 - 60;
constexpr double dotcornery = 650 - (3 * 72 + 1.2 * 216 * 0.8660254038);

struct Dot {
    double x, y;  // pixels from the top left
};

// Where a quartet with the weights w1, w2 is drawn on the rendered page.
Dot expectedpixel(double w1, double w2) {
    const double x = w1 * 0.5 + w2, y = w1 * 0.8660254038;
    return {(dotcornerx + 216 * x) * pixelsperpoint, (dotcornery - 216 * y) * pixelsperpoint};
}

// The dots inside the dot triangle (keeping clear of its outline): the darkness-weighted centre
// of every connected patch of dark pixels.
std::vector<Dot> finddots(const GrayImage& image) {
    const auto inside = [](int px, int py) {
        const double x = (px / pixelsperpoint - dotcornerx) / 216, y = (dotcornery - py / pixelsperpoint) / 216;
        const double w1 = y / 0.8660254038, w2 = x - 0.5 * w1, w3 = 1 - w1 - w2;
        return w1 > 0.03 && w2 > 0.03 && w3 > 0.03;
    };
    std::vector<char> seen(image.pixels.size(), 0);
    std::vector<Dot> dots;
    for (int y0 = 0; y0 < image.height; y0++) {
        for (int x0 = 0; x0 < image.width; x0++) {
            if (seen[y0 * image.width + x0] || image.at(x0, y0) > 200 || !inside(x0, y0)) continue;
            double sum = 0, sx = 0, sy = 0;
            std::vector<std::pair<int, int>> todo{{x0, y0}};
            seen[y0 * image.width + x0] = 1;
            while (!todo.empty()) {
                const auto [x, y] = todo.back();
                todo.pop_back();
                const double weight = 255.0 - image.at(x, y);
                sum += weight, sx += weight * x, sy += weight * y;
                for (int dy = -1; dy <= 1; dy++)
                    for (int dx = -1; dx <= 1; dx++) {
                        const int nx = x + dx, ny = y + dy;
                        if (nx < 0 || ny < 0 || nx >= image.width || ny >= image.height) continue;
                        if (seen[ny * image.width + nx] || image.at(nx, ny) > 200) continue;
                        seen[ny * image.width + nx] = 1;
                        todo.emplace_back(nx, ny);
                    }
            }
            // Pixel centres lie half a pixel inside the pixel's corner.
            dots.push_back({sx / sum + 0.5, sy / sum + 0.5});
        }
    }
    return dots;
}

// The found dot nearest to where a dot is expected.
Dot nearest(const std::vector<Dot>& dots, Dot expected) {
    Dot best{1e9, 1e9};
    for (const Dot& d : dots)
        if (std::hypot(d.x - expected.x, d.y - expected.y) < std::hypot(best.x - expected.x, best.y - expected.y))
            best = d;
    return best;
}

// Fraction of the dark pixels of a that have a dark pixel of b within reach pixels.
double darkcovered(const GrayImage& a, const GrayImage& b, int reach = 2) {
    long dark = 0, covered = 0;
    for (int y = 0; y < a.height; y++)
        for (int x = 0; x < a.width; x++) {
            if (a.at(x, y) >= 128) continue;
            dark++;
            bool found = false;
            for (int dy = -reach; dy <= reach && !found; dy++)
                for (int dx = -reach; dx <= reach && !found; dx++) {
                    const int nx = x + dx, ny = y + dy;
                    found = nx >= 0 && ny >= 0 && nx < b.width && ny < b.height && b.at(nx, ny) < 128;
                }
            covered += found;
        }
    return dark == 0 ? 0.0 : static_cast<double>(covered) / dark;
}

// Quartets spread over the dot triangle, far enough apart to be told apart on the page:
// one near each corner, one near the middle of each edge, the centre, and two in between.
const std::vector<std::pair<double, double>> weights = {
    {0.90, 0.05}, {0.05, 0.90}, {0.05, 0.05}, {0.47, 0.47}, {0.06, 0.47},
    {0.47, 0.06}, {1.0 / 3, 1.0 / 3}, {0.20, 0.60}, {0.65, 0.15},
};

// d.eps and d.svg in dir: both diagrams of the quartets of weights, without clusters.
void writeweightdiagrams(const RunDirectory& dir) {
    const int savedclust = numclust;
    const std::uint64_t savedquartets = Numquartets;
    Numquartets = weights.size();
    FILE* eps = std::fopen((dir.path() / "d.eps").c_str(), "w");
    FILE* svg = std::fopen((dir.path() / "d.svg").c_str(), "w");
    ASSERT_NE(eps, nullptr);
    ASSERT_NE(svg, nullptr);
    testsupport::writebothdiagrams(eps, svg, 1, weights);
    std::fclose(eps);
    std::fclose(svg);
    numclust = savedclust;
    Numquartets = savedquartets;
}

TEST(MappingSvgRender, DotsLieWhereTheEpsDrawsThem) {
    RunDirectory dir;
    ASSERT_NO_FATAL_FAILURE(writeweightdiagrams(dir));

    const GrayImage fromeps = rendereps(dir, "d.eps"), fromsvg = rendersvg(dir, "d.svg");
    ASSERT_FALSE(fromeps.empty());
    ASSERT_FALSE(fromsvg.empty());
    ASSERT_EQ(fromsvg.width, fromeps.width);
    ASSERT_EQ(fromsvg.height, fromeps.height);

    const std::vector<Dot> epsdots = finddots(fromeps), svgdots = finddots(fromsvg);
    EXPECT_EQ(epsdots.size(), weights.size());
    EXPECT_EQ(svgdots.size(), weights.size());
    for (const auto& [w1, w2] : weights) {
        const Dot want = expectedpixel(w1, w2);
        const Dot e = nearest(epsdots, want), s = nearest(svgdots, want);
        EXPECT_NEAR(s.x, e.x, 1.0) << "weights " << w1 << ", " << w2;
        EXPECT_NEAR(s.y, e.y, 1.0) << "weights " << w1 << ", " << w2;
        EXPECT_NEAR(e.x, want.x, 1.5) << "EPS dot of weights " << w1 << ", " << w2;
        EXPECT_NEAR(e.y, want.y, 1.5) << "EPS dot of weights " << w1 << ", " << w2;
    }
}

// "b" selects likelihood mapping, "n" then "0" all quartets.
RunResult mapwithsvg(RunDirectory& dir, const std::vector<std::string>& options) {
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    std::vector<std::string> args = options;
    args.insert(args.end(), {"-randseed=7", "mice.phy"});
    return runzandel(dir, args, "b\nn\n0\ny\n");
}

TEST(MappingSvgRun, WritesTheSvgBesideTheEpsWithTheSameDotsAndPercentages) {
    RunDirectory dir;
    const RunResult r = mapwithsvg(dir, {"-svg"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.err, ::testing::Not(HasSubstr("not recognized")));
    EXPECT_THAT(r.out, HasSubstr("       Likelihood mapping diagram: mice.phy.eps\n"
                                 "       Likelihood mapping SVG:     mice.phy.svg\n"));
    const std::string eps = dir.readfile("mice.phy.eps"), svg = dir.readfile("mice.phy.svg");

    // Every quartet of 15 sequences, in the same order and at the same triangle coordinates.
    const auto dots = testsupport::epsdots(eps);
    EXPECT_EQ(dots.size(), 1365u);
    EXPECT_EQ(testsupport::svgdots(svg), dots);

    // The ten percentages, in the order the EPS writes them.
    const std::vector<std::string> percentages = testsupport::epspercentages(eps);
    EXPECT_EQ(percentages.size(), 10u);
    EXPECT_EQ(testsupport::svgpercentages(svg), percentages);

    // As pictures: triangles, dots and texts cover the same pixels, up to two pixels of rendering;
    // the SVG's dots are larger by 0.004 triangle sides (3.5 pixels here) all round.
    const GrayImage fromeps = rendereps(dir, "mice.phy.eps"), fromsvg = rendersvg(dir, "mice.phy.svg");
    ASSERT_FALSE(fromeps.empty());
    ASSERT_FALSE(fromsvg.empty());
    ASSERT_EQ(fromsvg.width, fromeps.width);
    ASSERT_EQ(fromsvg.height, fromeps.height);
    EXPECT_GT(darkcovered(fromeps, fromsvg), 0.97);
    EXPECT_GT(darkcovered(fromsvg, fromeps, 6), 0.97);
}

// At the size a viewer shows the SVG (librsvg's default of 96 pixels per inch), every dot is a
// solid patch of several dark pixels, not a faint grey pixel.
TEST(MappingSvgRender, DotsAreSeenAtTheDefaultSize) {
    RunDirectory dir;
    ASSERT_NO_FATAL_FAILURE(writeweightdiagrams(dir));
    const RunResult r = runprogram(dir, "rsvg-convert", {"-o", "d.png", "d.svg"});
    ASSERT_EQ(r.status, 0) << "rsvg-convert (Debian librsvg2-bin): " << r.err;
    const GrayImage image = testsupport::readpng((dir.path() / "d.png").string());
    ASSERT_NEAR(image.width, 490 * 96 / 72.0, 1.0);
    const double scale = 96.0 / 288;  // from the pixels of expectedpixel
    for (const auto& [w1, w2] : weights) {
        const Dot at = expectedpixel(w1, w2);
        const int cx = static_cast<int>(at.x * scale), cy = static_cast<int>(at.y * scale);
        int dark = 0;
        for (int y = cy - 4; y <= cy + 4; y++)
            for (int x = cx - 4; x <= cx + 4; x++)
                if (image.at(x, y) < 100) dark++;
        EXPECT_GE(dark, 6) << "weights " << w1 << ", " << w2;
    }
}

TEST(MappingSvgRun, NoSvgWithoutTheOption) {
    RunDirectory dir;
    const RunResult r = mapwithsvg(dir, {});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(dir.contains("mice.phy.eps"));
    EXPECT_FALSE(dir.contains("mice.phy.svg"));
    EXPECT_THAT(r.out, ::testing::Not(HasSubstr("SVG")));
}

TEST(MappingSvgRun, PrefixNamesTheSvg) {
    RunDirectory dir;
    const RunResult r = mapwithsvg(dir, {"-svg", "-prefix=run1"});
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_TRUE(dir.contains("run1.eps"));
    EXPECT_TRUE(dir.contains("run1.svg"));
}

}  // namespace
}  // namespace zandel::e2e
