// Test support: one likelihood mapping diagram written in both formats, EPS and SVG, through
// their three stages from the same clusters and dots (the counts are the program-wide ones).
#pragma once

#include <cstdio>
#include <utility>
#include <vector>

#include "quartets/mapping_diagram.h"
#include "quartets/mapping_diagram_svg.h"
#include "run/settings.h"

namespace zandel::testsupport {

inline void writebothdiagrams(FILE* eps, FILE* svg, int nclusters, const std::vector<std::pair<double, double>>& dots) {
    numclust = nclusters;
    initps(eps, 0);
    initsvg(svg, nclusters);
    for (const auto& [w1, w2] : dots) {
        plotlmpoint(eps, w1, w2);
        plotsvgpoint(svg, w1, w2);
    }
    finishps(eps);
    finishsvg(svg);
}

}  // namespace zandel::testsupport
