#include "report/tree_drawing.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "data/sequence_names.h"
#include "likelihood/tree.h"
#include "usertrees/options.h"

namespace zandel {

namespace {

constexpr double margin = 20;       // around the picture
constexpr double treewidth = 480;   // the longest path from the root to a leaf
constexpr double rowheight = 20;    // one leaf per row
constexpr double fontsize = 12;     // names
constexpr double labelsize = 10;    // supports and the scale
constexpr double namegap = 5;       // between a leaf's branch and its name
// Width of a name in units of the font size, generous for wide letters, so no name is cut off.
constexpr double charwidth = 0.72;

// One node of the drawing: where it stands and what it shows.
struct drawnnode {
    double depth = 0;     // distance from the root, per site
    double row = 0;       // leaf row, or the middle of its children's rows
    int taxon = -1;       // leaf: its sequence
    std::string support;  // inner node: the support label of its branch
    std::vector<int> children;
};

class treelayout {
public:
    std::vector<drawnnode> nodes;
    int leaves = 0;

    // The clade entered through node x at the given depth; returns its index.
    int addclade(const Node* x, double depth) {
        const int k = static_cast<int>(nodes.size());
        nodes.push_back({});
        nodes[k].depth = depth;
        if (x->isop == nullptr) {
            nodes[k].taxon = x->number;
            nodes[k].row = leaves++;
            return k;
        }
        nodes[k].support = (x->descen ? x : x->kinp)->label;
        for (const Node* c = x->isop; c != x; c = c->isop) {
            const int child = addclade(c->kinp, depth + c->length / 100.0);
            nodes[k].children.push_back(child);
        }
        centre(k);
        return k;
    }

    // The root: the vertex the outgroup hangs from, its other clades first, the outgroup last.
    int addroot(const Node* outgroupleaf) {
        const Node* base = outgroupleaf->kinp;
        const int k = static_cast<int>(nodes.size());
        nodes.push_back({});
        for (const Node* c = base->isop; c != base; c = c->isop) {
            const int child = addclade(c->kinp, c->length / 100.0);
            nodes[k].children.push_back(child);
        }
        const int out = addclade(outgroupleaf, base->length / 100.0);
        nodes[k].children.push_back(out);
        centre(k);
        return k;
    }

private:
    void centre(int k) {
        const std::vector<int>& c = nodes[k].children;
        nodes[k].row = (nodes[c.front()].row + nodes[c.back()].row) / 2;
    }
};

// A round length for the scale bar: 1, 2 or 5 times a power of ten, at most a fifth of the tree.
double scalelength(double deepest) {
    const double target = deepest / 5;
    const double power = std::pow(10.0, std::floor(std::log10(target)));
    for (double step : {5.0, 2.0, 1.0})
        if (step * power <= target) return step * power;
    return power;
}

}  // namespace

std::string xmltext(const std::string& text) {
    std::string s;
    for (char c : text) {
        switch (c) {
            case '&': s += "&amp;"; break;
            case '<': s += "&lt;"; break;
            case '>': s += "&gt;"; break;
            case '"': s += "&quot;"; break;
            case '\'': s += "&apos;"; break;
            default: s += c;
        }
    }
    return s;
}

void drawtreesvg(FILE* fp, const std::string& title) {
    treelayout layout;
    const int root = layout.addroot(Ctree->ebrnchp[static_cast<std::size_t>(outgroup)]);
    double deepest = 0;
    std::size_t longestname = 0;
    for (const drawnnode& n : layout.nodes) {
        deepest = std::max(deepest, n.depth);
        if (n.taxon >= 0) longestname = std::max(longestname, sequencename(n.taxon).size());
    }
    if (deepest <= 0) deepest = 1;
    const double scale = treewidth / deepest;  // pixels per substitution per site
    const auto x = [&](const drawnnode& n) { return margin + n.depth * scale; };
    const auto y = [&](const drawnnode& n) { return margin + n.row * rowheight; };

    const double width = margin + treewidth + namegap + charwidth * fontsize * longestname + margin;
    const double scaley = margin + layout.leaves * rowheight + 10;
    const double height = scaley + labelsize + 2 * margin;
    std::fprintf(fp, "<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n");
    std::fprintf(fp, "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%.0f\" height=\"%.0f\" viewBox=\"0 0 %.0f %.0f\">\n",
                 std::ceil(width), std::ceil(height), std::ceil(width), std::ceil(height));
    std::fprintf(fp, "<title>%s</title>\n", xmltext(title).c_str());
    std::fprintf(fp, "<rect width=\"100%%\" height=\"100%%\" fill=\"white\"/>\n");

    // Branches: a horizontal line to every node, a vertical line joining the children of a vertex.
    std::fprintf(fp, "<g stroke=\"black\" stroke-width=\"1.5\" stroke-linecap=\"square\" fill=\"none\">\n");
    for (const drawnnode& n : layout.nodes) {
        if (n.children.empty()) continue;
        const drawnnode& first = layout.nodes[static_cast<std::size_t>(n.children.front())];
        const drawnnode& last = layout.nodes[static_cast<std::size_t>(n.children.back())];
        std::fprintf(fp, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", x(n), y(first), x(n), y(last));
        for (int c : n.children) {
            const drawnnode& child = layout.nodes[static_cast<std::size_t>(c)];
            std::fprintf(fp, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", x(n), y(child), x(child), y(child));
        }
    }
    std::fprintf(fp, "</g>\n");

    // Names behind the leaves, supports just above the branch, left of its vertex.
    std::fprintf(fp, "<g font-family=\"Helvetica, Arial, sans-serif\" font-size=\"%g\" fill=\"black\">\n", fontsize);
    for (const drawnnode& n : layout.nodes)
        if (n.taxon >= 0)
            std::fprintf(fp, "<text x=\"%.2f\" y=\"%.2f\" dominant-baseline=\"central\">%s</text>\n", x(n) + namegap, y(n),
                         xmltext(sequencename(n.taxon)).c_str());
    std::fprintf(fp, "</g>\n");
    std::fprintf(fp, "<g font-family=\"Helvetica, Arial, sans-serif\" font-size=\"%g\" fill=\"#444444\" text-anchor=\"end\">\n",
                 labelsize);
    for (std::size_t k = 0; k < layout.nodes.size(); k++) {
        const drawnnode& n = layout.nodes[k];
        if (static_cast<int>(k) == root || n.support.empty()) continue;
        std::fprintf(fp, "<text class=\"support\" x=\"%.2f\" y=\"%.2f\">%s</text>\n", x(n) - 3, y(n) - 3,
                     xmltext(n.support).c_str());
    }
    std::fprintf(fp, "</g>\n");

    // The scale bar.
    const double bar = scalelength(deepest);
    std::fprintf(fp, "<g stroke=\"black\" stroke-width=\"1.5\">\n");
    std::fprintf(fp, "<line x1=\"%.2f\" y1=\"%.2f\" x2=\"%.2f\" y2=\"%.2f\"/>\n", margin, scaley, margin + bar * scale, scaley);
    std::fprintf(fp, "</g>\n");
    std::fprintf(fp, "<text class=\"scale\" x=\"%.2f\" y=\"%.2f\" font-family=\"Helvetica, Arial, sans-serif\" "
                     "font-size=\"%g\" text-anchor=\"middle\">%g</text>\n",
                 margin + bar * scale / 2, scaley + labelsize + 4, labelsize, bar);
    std::fprintf(fp, "</svg>\n");
}

}  // namespace zandel
