#include "run/mapping_run.h"

#include <cstdio>

#include "quartets/likelihood_mapping.h"
#include "quartets/mapping_diagram.h"
#include "quartets/options.h"
#include "run/cmdline.h"
#include "run/driver_state.h"

namespace zandel {

void map_lklhd() {
    checklmclusters();
    compnumqts();
    resetlmcounters();

    FILE* fp = nullptr;
    openfiletowrite(&fp, outlmname, "Postscript output");
    initps(fp, Starttime);
    mapquartets(fp);
    finishps(fp);
    closefile(fp);
}

}  // namespace zandel
