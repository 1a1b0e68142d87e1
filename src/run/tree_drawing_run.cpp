/*
 * Writes the consensus tree as an SVG file, opened and closed within the one call, its title
 * chosen by zandelmode.
 */
#include "run/tree_drawing_run.h"

#include <cstdio>

#include "report/options.h"
#include "report/tree_drawing.h"
#include "run/cmdline.h"

namespace zandel {

void writetreedrawing() {
    FILE* fp = nullptr;
    openfiletowrite(&fp, outtreesvgname, "SVG tree drawing");
    drawtreesvg(fp, zandelmode == treesearch::puzzling ? "Quartet puzzling tree" : "Consensus tree");
    closefile(fp);
}

}  // namespace zandel
