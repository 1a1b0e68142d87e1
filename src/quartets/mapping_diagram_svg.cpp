#include "quartets/mapping_diagram_svg.h"

#include <cmath>

#include "quartets/likelihood_mapping.h"
#include "quartets/mapping_diagram.h"

namespace zandel {

namespace {

// The geometry of the EPS diagram, in PostScript points (1/72 inch, y upwards).
constexpr double tl = 3 * 72.0;          // triangle side, 3 inch
constexpr double height = 0.8660254038;  // height of a triangle of side 1, as the EPS writes it
constexpr double pageleft = 60, pagetop = 650;       // the EPS bounding box is 60 210 550 650
constexpr double pagewidth = 490, pageheight = 440;

struct point {
    double x, y;
};

// Lower left corners of the three triangles, where the EPS translates to before drawing each.
constexpr point areasorigin = {0.9 * 72, 3 * 72};  // bottom left: the three areas
constexpr point dotsorigin = {areasorigin.x + 0.6 * tl, areasorigin.y + 1.2 * tl * height};  // top
constexpr point regionsorigin = {areasorigin.x + 1.2 * tl, areasorigin.y};  // bottom right: regions

// The page position (SVG units, y downwards) of the point (x, y), given in units of the triangle
// side in the frame of a triangle with lower left corner origin.
point onpage(point origin, double x, double y) {
    return {origin.x + x * tl - pageleft, pagetop - (origin.y + y * tl)};
}

void fprintfsvgline(FILE* fp, point origin, double x1, double y1, double x2, double y2) {
    const point a = onpage(origin, x1, y1), b = onpage(origin, x2, y2);
    std::fprintf(fp, "<line x1=\"%.4f\" y1=\"%.4f\" x2=\"%.4f\" y2=\"%.4f\"/>\n", a.x, a.y, b.x, b.y);
}

void fprintfsvgtriangle(FILE* fp, point origin, const double (&corners)[3][2]) {
    std::fputs("<polygon points=\"", fp);
    for (int k = 0; k < 3; k++) {
        const point p = onpage(origin, corners[k][0], corners[k][1]);
        std::fprintf(fp, "%s%.4f,%.4f", k == 0 ? "" : " ", p.x, p.y);
    }
    std::fputs("\"/>\n", fp);
}

// The outline of a diagram triangle of side 1.
void fprintfsvgoutline(FILE* fp, point origin) {
    fprintfsvgtriangle(fp, origin, {{0.0, 0.0}, {1.0, 0.0}, {0.5, height}});
}

// A text that starts (or, centred, is centred) at (x, y) of the triangle frame; rotation is in
// degrees counter-clockwise, as PostScript turns its frame before the text is placed.
void fprintfsvgtext(FILE* fp, point origin, double x, double y, const char* text, bool centred = false,
                    double rotation = 0) {
    // The text position is rotated together with the frame, around the triangle's corner.
    const double rad = rotation * 3.14159265358979323846 / 180.0;
    const double c = std::cos(rad), s = std::sin(rad);
    const point p = onpage(origin, x * c - y * s, x * s + y * c);
    std::fprintf(fp, "<text x=\"%.4f\" y=\"%.4f\"", p.x, p.y);
    if (centred) std::fputs(" text-anchor=\"middle\"", fp);
    // The page's y axis points down, so a counter-clockwise turn is a negative SVG rotation.
    if (rotation != 0) std::fprintf(fp, " transform=\"rotate(%g %.4f %.4f)\"", -rotation, p.x, p.y);
    std::fprintf(fp, ">%s</text>\n", text);
}

// Corner labels that tell the three corners apart. With three or two clusters the two lower
// corners group the same clusters; the labels name the two members drawn from one cluster (c and
// c', or a, a' and b, b') as the two topologies pair them: topology 2 (bottom right) the first
// with the first, topology 3 (bottom left) the first with the second.
const lmcornerlabels* svgcornerlabels(int nclusters) {
    static const lmcornerlabels three = {"(a,b)-(c,c')", "(a,c')-(b,c)", "(a,c)-(b,c')"};
    static const lmcornerlabels two = {"(a,a')-(b,b')", "(a,b')-(a',b)", "(a,b)-(a',b')"};
    if (nclusters == 3) return &three;
    if (nclusters == 2) return &two;
    return lmlabelsforclusters(nclusters);
}

void fprintfsvgpercentage(FILE* fp, point origin, double x, double y, uli count, double rotation = 0) {
    char text[32];
    std::snprintf(text, sizeof text, "%.1f%%", lmpercentage(count));
    fprintfsvgtext(fp, origin, x, y, text, false, rotation);
}

}  // namespace

void initsvg(FILE* fp, int nclusters) {
    std::fputs("<?xml version=\"1.0\" encoding=\"UTF-8\"?>\n", fp);
    std::fprintf(fp,
                 "<svg xmlns=\"http://www.w3.org/2000/svg\" width=\"%gpt\" height=\"%gpt\" viewBox=\"0 0 %g %g\">\n",
                 pagewidth, pageheight, pagewidth, pageheight);
    std::fputs("<title>Likelihood Mapping Analysis</title>\n", fp);
    // A white page, so the diagram also reads on a dark browser background.
    std::fprintf(fp, "<rect width=\"%g\" height=\"%g\" fill=\"white\"/>\n", pagewidth, pageheight);
    std::fputs("<g fill=\"none\" stroke=\"black\" stroke-width=\"1\">\n", fp);
    fprintfsvgoutline(fp, dotsorigin);
    std::fputs("</g>\n", fp);
    std::fputs("<g font-family=\"Helvetica, Arial, sans-serif\" font-size=\"12\" fill=\"black\">\n", fp);
    if (const lmcornerlabels* labels = svgcornerlabels(nclusters)) {
        fprintfsvgtext(fp, dotsorigin, 0.5, 0.9, labels->top, true);
        fprintfsvgtext(fp, dotsorigin, -0.045, -0.08, labels->left, true);
        fprintfsvgtext(fp, dotsorigin, 1.045, -0.08, labels->right, true);
    }
    std::fputs("</g>\n", fp);
    // The dots are given in units of the triangle side, with the same numbers as in the EPS file.
    const point corner = onpage(dotsorigin, 0, 0);
    std::fprintf(fp, "<g fill=\"black\" transform=\"translate(%.4f %.4f) scale(%g %g)\">\n", corner.x, corner.y, tl,
                 -tl);
}

void plotsvgpoint(FILE* fp, double w1, double w2) {
    // A radius of 0.006 triangle sides (1.3 points): a dot of about 3.5 pixels at a viewer's 96
    // pixels per inch, where the EPS diagram's 0.002 would fade into one grey pixel.
    std::fprintf(fp, "<circle cx=\"%.10f\" cy=\"%.10f\" r=\"0.006\"/>\n", w1 * 0.5 + w2, w1 * height);
}

void finishsvg(FILE* fp) {
    std::fputs("</g>\n", fp);

    std::fputs("<g fill=\"none\" stroke=\"black\" stroke-width=\"1\">\n", fp);
    // Three areas: the best topology of each quartet.
    fprintfsvgoutline(fp, areasorigin);
    fprintfsvgline(fp, areasorigin, 0.50, 0.2886751346, 0.50, 0.0);
    fprintfsvgline(fp, areasorigin, 0.50, 0.2886751346, 0.25, 0.4330127019);
    fprintfsvgline(fp, areasorigin, 0.50, 0.2886751346, 0.75, 0.4330127019);
    // Seven regions: near a corner, near an edge, or in the centre.
    fprintfsvgoutline(fp, regionsorigin);
    fprintfsvgtriangle(fp, regionsorigin, {{0.25, 0.1443375673}, {0.75, 0.1443375673}, {0.50, 0.5773502692}});
    fprintfsvgline(fp, regionsorigin, 0.125, 0.2165063509, 0.250, 0.1443375673);
    fprintfsvgline(fp, regionsorigin, 0.375, 0.6495190528, 0.500, 0.5773502692);
    fprintfsvgline(fp, regionsorigin, 0.625, 0.6495190528, 0.500, 0.5773502692);
    fprintfsvgline(fp, regionsorigin, 0.875, 0.2165063509, 0.750, 0.1443375673);
    fprintfsvgline(fp, regionsorigin, 0.750, 0.0, 0.750, 0.1443375673);
    fprintfsvgline(fp, regionsorigin, 0.250, 0.0, 0.250, 0.1443375673);
    std::fputs("</g>\n", fp);

    std::fputs("<g font-family=\"Helvetica, Arial, sans-serif\" font-size=\"12\" fill=\"black\">\n", fp);
    fprintfsvgpercentage(fp, areasorigin, 0.44, 0.5, ar1);
    fprintfsvgpercentage(fp, areasorigin, 0.25, 0.15, ar3);
    fprintfsvgpercentage(fp, areasorigin, 0.63, 0.15, ar2);
    fprintfsvgpercentage(fp, regionsorigin, 0.42, 0.66, reg1);
    fprintfsvgpercentage(fp, regionsorigin, 0.07, 0.05, reg3);
    fprintfsvgpercentage(fp, regionsorigin, 0.77, 0.05, reg2);
    fprintfsvgpercentage(fp, regionsorigin, 0.43, 0.05, reg5);
    fprintfsvgpercentage(fp, regionsorigin, 0.43, 0.28, reg7);
    // The edge regions are labelled along the slanted sides, as in the EPS diagram.
    fprintfsvgpercentage(fp, regionsorigin, -0.07, 0.77, reg4, -60);
    fprintfsvgpercentage(fp, regionsorigin, 0.4, -0.09, reg6, 60);
    std::fputs("</g>\n", fp);
    std::fputs("</svg>\n", fp);
}

}  // namespace zandel
