/*
 * Runs a likelihood mapping: clusters, quartet count and counters are prepared first, then
 * mapquartets works between the head and the end of each diagram.
 */
#include "run/mapping_run.h"

#include <cstdio>

#include "quartets/likelihood_mapping.h"
#include "quartets/mapping_diagram.h"
#include "quartets/mapping_diagram_svg.h"
#include "quartets/options.h"
#include "run/cmdline.h"
#include "run/driver_state.h"
#include "run/settings.h"

namespace zandel {

void map_lklhd() {
    checklmclusters();
    compnumqts();
    resetlmcounters();

    FILE* fp = nullptr;
    openfiletowrite(&fp, outlmname, "Postscript output");
    initps(fp, Starttime);
    // Stays null without -svg; mapquartets then receives null and the closing steps are skipped.
    FILE* svgfp = nullptr;
    if (savesvg_optn) {
        openfiletowrite(&svgfp, outlmsvgname, "SVG output");
        initsvg(svgfp, numclust);
    }
    mapquartets(fp, svgfp);
    finishps(fp);
    closefile(fp);
    if (svgfp != nullptr) {
        finishsvg(svgfp);
        closefile(svgfp);
    }
}

}  // namespace zandel
