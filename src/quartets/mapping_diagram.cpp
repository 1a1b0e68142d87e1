/*
 * Turns the mapping result into PostScript text on a stream, in three stages that must run in
 * order: initps once, plotlmpoint for each quartet, finishps once. The first stage defines the
 * units, procedures and shifted coordinate frame on which the other two rely. Dots are written
 * from the weights passed in and nothing about them is kept, whereas the summary triangles read
 * the global area and region counters and Numquartets. So finishps has to wait until the last
 * quartet is counted. The SVG writer shares the percentage and corner label functions, which keeps
 * the figures of both formats equal.
 */
#include "quartets/mapping_diagram.h"

#include "quartets/likelihood_mapping.h"
#include "quartets/options.h"
#include "util/version.h"

namespace zandel {

namespace {

// The start time in the standard library's calendar text form, "Www Mmm dd hh:mm:ss yyyy\n".
// Formatted here from localtime_r, so an unrepresentable time cannot crash the writer the way a
// null result of localtime handed to asctime would; such a time is written as the epoch.
void fprintfasctime(FILE* ofp, std::time_t when) {
    // Both tables are indexed directly by the tm fields: tm_wday counts from Sunday = 0 and tm_mon
    // from January = 0.
    static const char weekday[7][4] = {"Sun", "Mon", "Tue", "Wed", "Thu", "Fri", "Sat"};
    static const char month[12][4] = {"Jan", "Feb", "Mar", "Apr", "May", "Jun",
                                      "Jul", "Aug", "Sep", "Oct", "Nov", "Dec"};
    std::tm t{};
    if (localtime_r(&when, &t) == nullptr) {
        const std::time_t epoch = 0;
        localtime_r(&epoch, &t);
    }
    // The width 3 of the day supplies the separating blank too, so day 5 comes out as two blanks
    // and a 5. tm_year counts from 1900.
    std::fprintf(ofp, "%.3s %.3s%3d %.2d:%.2d:%.2d %d\n", weekday[t.tm_wday], month[t.tm_mon], t.tm_mday,
                 t.tm_hour, t.tm_min, t.tm_sec, 1900 + t.tm_year);
}

// One "(p%) show" line with the percentage of count.
void fprintfpercentage(FILE* ofp, uli count) {
    // The parentheses delimit a PostScript string, in which a percent sign starts no comment. show
    // writes at the current point, so a moveto must come before each call.
    std::fprintf(ofp, "(%.1f%%) show\n", lmpercentage(count));
}

// Outline of a triangle of side tl with its lower left corner at the origin.
const char* const triangleoutline =
    "newpath\n"
    " 0.0 tl 0.0 tl moveto\n"
    " 1.0 tl 0.0 tl lineto\n"
    " 0.5 tl 0.8660254038 tl lineto\n"
    "closepath\n"
    "stroke\n";

}  // namespace

// The division is done in double, so small shares survive: 1 of 8 gives 12.5. Each figure is
// rounded separately when printed, so three equal areas show 33.3 each and add up to 99.9.
double lmpercentage(uli count) {
    // Without any quartet there is nothing to divide by; every percentage is then 0.0.
    return Numquartets == 0 ? 0.0 : static_cast<double>(count) * 100.0 / static_cast<double>(Numquartets);
}

// The initializers follow the field order top, left, right, which means topologies 1, 3, 2. The
// tables are static, so the returned pointer stays valid and must not be freed.
const lmcornerlabels* lmlabelsforclusters(int nclusters) {
    static const lmcornerlabels four = {"(a,b)-(c,d)", "(a,d)-(b,c)", "(a,c)-(b,d)"};
    static const lmcornerlabels three = {"(a,b)-(c,c)", "(a,c)-(b,c)", "(a,c)-(b,c)"};
    static const lmcornerlabels two = {"(a,a)-(b,b)", "(a,b)-(a,b)", "(a,b)-(a,b)"};
    switch (nclusters) {
        case 4: return &four;
        case 3: return &three;
        case 2: return &two;
        default: return nullptr;
    }
}

void initps(FILE* ofp, std::time_t starttime) {
    std::fputs("%!PS-Adobe-3.0 EPSF-3.0\n"
               "%%BoundingBox: 60 210 550 650\n"
               "%%Pages: 1\n",
               ofp);
    // Unlike the fputs lines around it, this one is a format string, so four percent signs are
    // needed to write two.
    std::fprintf(ofp, "%%%%Creator: veldrix (version %s)\n", programversion);
    std::fputs("%%Title: Likelihood Mapping Analysis\n", ofp);
    // The calendar text ends in its own newline, which closes the line.
    std::fputs("%%CreationDate: ", ofp);
    fprintfasctime(ofp, starttime);
    std::fputs("%%DocumentFonts: Helvetica\n"
               "%%DocumentNeededFonts: Helvetica\n"
               "%%EndComments\n",
               ofp);

    // tl multiplies the number before it by 216 points, so 0.5 tl is 108. The two translate
    // commands put the dot triangle's lower left corner at about (194.4, 440.5) points; this frame
    // stays in force for the labels and all dots.
    std::fputs("% use inch as unit\n"
               "/inch {72 mul} def\n"
               "% triangle side length (3 inch)\n"
               "/tl {3 inch mul} def\n"
               "% plot one dot (x-y coordinates on stack)\n"
               "/dot {\n"
               "newpath\n"
               "0.002 tl 0 360 arc  % radius is 0.002 of the triangle length\n"
               "closepath\n"
               "fill\n"
               "} def\n"
               "\n"
               "% flush right show\n"
               "/centershow {\n"
               "   dup stringwidth pop  % get length of string\n"
               "   neg 0 rmoveto        % move width to left\n"
               "   show\n"
               "} def\n"
               "\n"
               // This second definition of centershow replaces the first: labels are centred.
               "% centered show\n"
               "/centershow {\n"
               "   dup stringwidth pop % get length of string\n"
               "   -2 div              % devide length by -2\n"
               "   0 rmoveto           % move half width to left\n"
               "   show\n"
               "} def\n"
               "% preamble\n"
               "/Helvetica findfont\n"
               "12 scalefont\n"
               "setfont\n"
               "% 0/0 for triangle of triangles\n"
               "0.9 inch 3 inch translate\n"
               "% first triangle (the one with dots)\n"
               "0.6 tl 1.2 tl 0.8660254038 mul translate\n",
               ofp);
    std::fputs(triangleoutline, ofp);

    if (const lmcornerlabels* labels = lmlabelsforclusters(numclust)) {
        std::fputs("% label corners\n", ofp);
        std::fputs("0.5 tl 0.9 tl moveto\n", ofp);
        // The label brings its own parentheses into the PostScript string; that works unescaped
        // only because they are balanced.
        std::fprintf(ofp, "(%s) centershow %% CHANGE HERE IF NECESSARY\n", labels->top);
        std::fputs("-0.045 tl -0.08 tl moveto\n", ofp);
        std::fprintf(ofp, "(%s) centershow %% CHANGE HERE IF NECESSARY\n", labels->left);
        std::fputs("1.045 tl -0.08 tl moveto\n", ofp);
        std::fprintf(ofp, "(%s) centershow %% CHANGE HERE IF NECESSARY\n", labels->right);
    }
}

// The point is the weighted mean of the corners (0.5, 0.866) for w1, (1, 0) for w2 and (0, 0) for
// the third weight, which therefore drops out. Weights of 1/3 each give (0.5, 0.2887), the centre.
void plotlmpoint(FILE* ofp, double w1, double w2) {
    std::fprintf(ofp, "%.10f tl %.10f tl dot\n", w1 * 0.5 + w2, w1 * 0.8660254038);
}

void finishps(FILE* ofp) {
    std::fputs("stroke\n"
               "% second triangle (the one with 3 basins)\n"
               "/secondtriangle {\n",
               ofp);
    std::fputs(triangleoutline, ofp);
    // Three lines run from the centre to the midpoints of the sides. On each of them two weights
    // are equal: the vertical one has x = 0.5, where w2 equals w3.
    std::fputs("newpath\n"
               " 0.50 tl 0.2886751346 tl moveto\n"
               " 0.50 tl 0.0000000000 tl lineto\n"
               "stroke\n"
               "newpath\n"
               " 0.50 tl 0.2886751346 tl moveto\n"
               " 0.25 tl 0.4330127019 tl lineto\n"
               "stroke\n"
               "newpath\n"
               " 0.50 tl 0.2886751346 tl moveto\n"
               " 0.75 tl 0.4330127019 tl lineto\n"
               "stroke\n",
               ofp);
    // The newline must stay: it ends the PostScript comment, which would otherwise swallow the
    // show that follows.
    std::fputs("0.44 tl 0.5 tl moveto % up\n", ofp);
    fprintfpercentage(ofp, ar1);
    std::fputs("0.25 tl 0.15 tl moveto % down left\n", ofp);
    fprintfpercentage(ofp, ar3);
    std::fputs("0.63 tl 0.15 tl moveto % down right\n", ofp);
    fprintfpercentage(ofp, ar2);
    std::fputs("} def\n", ofp);

    std::fputs("% third triangle (the one with 7 basins)\n"
               "/thirdtriangle {\n",
               ofp);
    std::fputs(triangleoutline, ofp);
    // The inner triangle bounds the centre region, where each weight exceeds 1/6: its base height
    // 0.1443 is 0.8660 / 6. The short lines separate corner from edge regions halfway between a
    // corner and the midpoint of a side, such as x = 0.75 between 1 and 0.5.
    std::fputs("newpath\n"
               " 0.25 tl 0.1443375673 tl moveto\n"
               " 0.75 tl 0.1443375673 tl lineto\n"
               " 0.50 tl 0.5773502692 tl lineto\n"
               "closepath\n"
               "stroke\n"
               "newpath\n"
               " 0.125 tl 0.2165063509 tl moveto\n"
               " 0.250 tl 0.1443375673 tl lineto\n"
               "stroke\n"
               "newpath\n"
               " 0.375 tl 0.6495190528 tl moveto\n"
               " 0.500 tl 0.5773502692 tl lineto\n"
               "stroke\n"
               "newpath\n"
               " 0.625 tl 0.6495190528 tl moveto\n"
               " 0.500 tl 0.5773502692 tl lineto\n"
               "stroke\n"
               "newpath\n"
               " 0.875 tl 0.2165063509 tl moveto\n"
               " 0.750 tl 0.1443375673 tl lineto\n"
               "stroke\n"
               "newpath\n"
               " 0.750 tl 0.00 tl moveto\n"
               " 0.750 tl 0.1443375673 tl lineto\n"
               "stroke\n"
               "newpath\n"
               " 0.250 tl 0.00 tl moveto\n"
               " 0.250 tl 0.1443375673 tl lineto\n"
               "stroke\n",
               ofp);
    std::fputs("0.42 tl 0.66 tl moveto % up\n", ofp);
    fprintfpercentage(ofp, reg1);
    std::fputs("0.07 tl 0.05 tl moveto % down left\n", ofp);
    fprintfpercentage(ofp, reg3);
    std::fputs("0.77 tl 0.05 tl moveto % down right\n", ofp);
    fprintfpercentage(ofp, reg2);
    std::fputs("0.43 tl 0.05 tl moveto % down side\n", ofp);
    fprintfpercentage(ofp, reg5);
    std::fputs("0.43 tl 0.28 tl moveto % center\n", ofp);
    fprintfpercentage(ofp, reg7);
    // The edge labels are written along the slanted sides of the triangle.
    std::fputs("gsave\n"
               "-60 rotate\n"
               "-0.07 tl 0.77 tl moveto % right side\n",
               ofp);
    // After the turn, (-0.07, 0.77) lies near (0.63, 0.45), just inside the right side.
    fprintfpercentage(ofp, reg4);
    // Without this grestore the next turn of 60 degrees would cancel the -60 and leave the left
    // label level.
    std::fputs("grestore\n"
               "gsave\n"
               "60 rotate\n"
               "0.4 tl -0.09 tl moveto % left side\n",
               ofp);
    fprintfpercentage(ofp, reg6);
    std::fputs("grestore\n"
               "} def\n",
               ofp);

    // The first translate undoes the shift made by initps, so the areas triangle starts at (64.8,
    // 216) points. The second moves 259.2 points right, which leaves a gap of 0.2 sides between
    // the two triangles.
    std::fputs("% print the other two triangles\n"
               "-0.6 tl -1.2 tl 0.8660254038 mul translate\n"
               "secondtriangle\n"
               "1.2 tl 0 translate\n"
               "thirdtriangle\n"
               "showpage\n"
               "%%EOF\n",
               ofp);
}

}  // namespace zandel
