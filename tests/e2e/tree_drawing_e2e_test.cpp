// The drawing of the consensus tree (-svg) as a viewer shows it: rendered to PNG by librsvg
// (rsvg-convert), every name is visible inside the picture, at the row of its leaf; the supports
// are those of the tree file, the outgroup stands at the base, a scale bar is drawn.
#include <gmock/gmock.h>
#include <gtest/gtest.h>

#include <algorithm>
#include <map>
#include <regex>
#include <string>
#include <vector>

#include "e2e/process.h"
#include "support/gray_image.h"

namespace zandel::e2e {
namespace {

using ::testing::HasSubstr;
using testsupport::GrayImage;

const std::string fixtures = ZANDEL_FIXTURES;

GrayImage render(const RunDirectory& dir, const std::string& svgname, const std::string& svg) {
    dir.writefile(svgname, svg);
    const RunResult r = runprogram(dir, "rsvg-convert", {"-o", svgname + ".png", svgname});
    EXPECT_EQ(r.status, 0) << "rsvg-convert (Debian librsvg2-bin): " << r.err;
    return testsupport::readpng((dir.path() / (svgname + ".png")).string());
}

struct TextElement {
    std::string text, cls;
    double x = 0, y = 0;
    std::size_t begin = 0, end = 0;  // the element's place in the file
};

std::vector<TextElement> textelements(const std::string& svg) {
    std::vector<TextElement> out;
    const std::regex element(R"re(<text( class="(\w+)")? x="([-0-9.]+)" y="([-0-9.]+)"[^>]*>([^<]*)</text>\n)re");
    for (auto it = std::sregex_iterator(svg.begin(), svg.end(), element); it != std::sregex_iterator(); ++it) {
        const std::smatch& m = *it;
        out.push_back({m[5], m[2], std::stod(m[3]), std::stod(m[4]), static_cast<std::size_t>(m.position(0)),
                       static_cast<std::size_t>(m.position(0) + m.length(0))});
    }
    return out;
}

// The size the picture declares.
std::pair<int, int> picturesize(const std::string& svg) {
    std::smatch m;
    EXPECT_TRUE(std::regex_search(svg, m, std::regex(R"re(<svg [^>]*width="(\d+)" height="(\d+)" viewBox="0 0 (\d+) (\d+)")re")));
    return {std::stoi(m[1]), std::stoi(m[2])};
}

// The same picture on a canvas larger by margin on the right and below.
std::string enlarged(const std::string& svg, int margin) {
    const auto [w, h] = picturesize(svg);
    const std::string from = "width=\"" + std::to_string(w) + "\" height=\"" + std::to_string(h) + "\" viewBox=\"0 0 " +
                             std::to_string(w) + " " + std::to_string(h) + "\"";
    const std::string to = "width=\"" + std::to_string(w + margin) + "\" height=\"" + std::to_string(h + margin) +
                           "\" viewBox=\"0 0 " + std::to_string(w + margin) + " " + std::to_string(h + margin) + "\"";
    std::string out = svg;
    out.replace(out.find(from), from.size(), to);
    return out;
}

std::vector<std::string> treefilesupports(std::string tree) {
    tree.erase(std::remove(tree.begin(), tree.end(), '\n'), tree.end());
    std::vector<std::string> out;
    const std::regex label(R"re(\)(\d+):)re");
    for (auto it = std::sregex_iterator(tree.begin(), tree.end(), label); it != std::sregex_iterator(); ++it)
        out.push_back((*it)[1]);
    std::sort(out.begin(), out.end());
    return out;
}

void expectdrawing(const RunDirectory& dir, const std::string& svgname, const std::string& treefile,
                   const std::vector<std::string>& names, const std::string& outgroup, const std::string& title) {
    const std::string svg = dir.readfile(svgname);
    EXPECT_THAT(svg, HasSubstr("<title>" + title + "</title>"));
    const std::vector<TextElement> texts = textelements(svg);

    // Every name once, in full; the outgroup at the base, below all others.
    std::map<std::string, TextElement> byname;
    for (const TextElement& t : texts)
        if (t.cls.empty()) byname[t.text] = t;
    ASSERT_EQ(byname.size(), names.size());
    double lowest = 0;
    for (const std::string& name : names) {
        ASSERT_TRUE(byname.count(name)) << name;
        lowest = std::max(lowest, byname[name].y);
    }
    EXPECT_EQ(byname[outgroup].y, lowest);

    // The supports of the tree file, and a scale bar with its length.
    std::vector<std::string> supports;
    int scales = 0;
    for (const TextElement& t : texts) {
        if (t.cls == "support") supports.push_back(t.text);
        if (t.cls == "scale") scales++;
    }
    std::sort(supports.begin(), supports.end());
    EXPECT_EQ(supports, treefilesupports(dir.readfile(treefile)));
    EXPECT_EQ(scales, 1);

    // Rendered: the picture has its declared size and nothing of it lies beyond (a canvas larger by
    // 300 pixels stays white there).
    const GrayImage image = render(dir, "whole.svg", svg);
    ASSERT_FALSE(image.empty());
    const auto [width, height] = picturesize(svg);
    EXPECT_EQ(image.width, width);
    EXPECT_EQ(image.height, height);
    const GrayImage larger = render(dir, "larger.svg", enlarged(svg, 300));
    ASSERT_EQ(larger.width, width + 300);
    int outside = 0;
    for (int y = 0; y < larger.height; y++)
        for (int x = 0; x < larger.width; x++)
            if ((x >= width || y >= height) && larger.at(x, y) < 250) outside++;
    EXPECT_EQ(outside, 0);

    // Each name is visible at its leaf: without its text element the picture loses dark pixels,
    // all of them right of the text's start and within its row.
    for (const std::string& name : names) {
        const TextElement& t = byname[name];
        std::string without = svg;
        without.erase(t.begin, t.end - t.begin);
        const GrayImage rest = render(dir, "without.svg", without);
        ASSERT_EQ(rest.width, image.width);
        int changed = 0, astray = 0;
        for (int y = 0; y < image.height; y++)
            for (int x = 0; x < image.width; x++) {
                if (image.at(x, y) >= 128 || rest.at(x, y) < 128) continue;
                changed++;
                if (x < t.x - 1 || std::abs(y - t.y) > 10) astray++;
            }
        EXPECT_GE(changed, 5 * static_cast<int>(name.size())) << name;
        EXPECT_EQ(astray, 0) << name;
    }
}

// The outgroup chosen in the menu ("o", sequence 12).
TEST(TreeDrawing, QuartetPuzzlingTreeShowsEveryNameItsSupportsAndTheOutgroupAtTheBase) {
    RunDirectory dir;
    dir.copyfile(fixtures + "/alignments/woodmouse.phy", "mice.phy");
    const RunResult r = runzandel(dir, {"-svg", "mice.phy"}, "o\n12\ny\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    EXPECT_THAT(r.out, HasSubstr("       Tree drawing (SVG):         mice.phy.tree.svg\n"));
    const std::vector<std::string> names = {"No305", "No304", "No306", "No0906S", "No0908S", "No0909S", "No0910S", "No0912S",
                                            "No0913S", "No1007S", "No1103S", "No1114S", "No1202S", "No1206S", "No1208S"};
    expectdrawing(dir, "mice.phy.tree.svg", "mice.phy.tree", names, "No1114S", "Quartet puzzling tree");
}

// The consensus of user trees, with names of the full ten characters, two with characters that
// SVG writes as entities; the outgroup is the first sequence.
TEST(TreeDrawing, ConsensusOfUserTreesShowsItsSupports) {
    RunDirectory dir;
    dir.writefile("long.phy",
                  "5 12\n"
                  "Alpha_sp_1ACGTACGTACGT\n"
                  "Beta_sp_22ACGTACGTACGA\n"
                  "Gamma&co_3ACGTACTTACGA\n"
                  "Delta_sp_4ACGAACTTACCA\n"
                  "Eps<il>n_5ACCAACTTTCCA\n");
    dir.writefile("long.tre",
                  "(((Alpha_sp_1,Beta_sp_22),'Gamma&co_3'),'Delta_sp_4','Eps<il>n_5');\n"
                  "(((Alpha_sp_1,Beta_sp_22),'Gamma&co_3'),'Delta_sp_4','Eps<il>n_5');\n"
                  "(((Alpha_sp_1,'Gamma&co_3'),Beta_sp_22),'Delta_sp_4','Eps<il>n_5');\n");
    const RunResult r = runzandel(dir, {"-svg", "-consensus", "long.phy", "long.tre"}, "y\n");
    ASSERT_EQ(r.status, 0) << r.out << r.err;
    expectdrawing(dir, "long.tre.tree.svg", "long.tre.tree",
                  {"Alpha_sp_1", "Beta_sp_22", "Gamma&amp;co_3", "Delta_sp_4", "Eps&lt;il&gt;n_5"}, "Alpha_sp_1",
                  "Consensus tree");
}

}  // namespace
}  // namespace zandel::e2e
