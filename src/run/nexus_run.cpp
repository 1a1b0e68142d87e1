#include "run/nexus_run.h"

#include <cstdio>

#include "data/alignment.h"
#include "puzzling/consensus.h"
#include "puzzling/nexus.h"
#include "puzzling/tree_list.h"
#include "report/distance_output.h"
#include "report/options.h"
#include "run/cmdline.h"
#include "run/settings.h"
#include "util/output_files.h"

namespace zandel {

namespace {

// One NEXUS file started with its taxa and distances blocks.
void startnexusfile(char* name, const char* descr) {
    FILE* fp = nullptr;
    openfiletowrite(&fp, name, descr);
    std::fprintf(fp, "#NEXUS\n\n");
    checkedflush(fp);
    fprintfnexustaxablock(fp, Maxspc);
    std::fprintf(fp, "\n");
    putdistancenexus(fp);
    std::fprintf(fp, "\n");
    closefile(fp);
}

// In joint mode every block goes to the joint file, also when no prefix made the three names
// equal: a trees or splits file of its own would lack the "#NEXUS" start and the taxa block.
char* treesfilename() { return savenexusjoin_optn ? nexallname : nexptordername; }
char* splitsfilename() { return savenexusjoin_optn ? nexallname : nexptsplitsname; }

}  // namespace

void writenexuspreamble() {
    if (!savenexus_optn) return;
    if (savenexusjoin_optn) {
        startnexusfile(nexallname, "joint nexus file");
    } else if (zandelmode == treesearch::puzzling || zandelmode == treesearch::consensus) {
        if (savenexusptsplits_optn) startnexusfile(nexptsplitsname, "joint nexus file");
        if (savenexusptorder_optn) startnexusfile(nexptordername, "nexus trees file");
    }
}

void appendnexustrees() {
    if (!savenexusptorder_optn) return;
    FILE* fp = nullptr;
    openfiletoappend(&fp, treesfilename(), "nexus trees file");
    fprintfsortedpstrees(fp, psteptreelist, psteptreenum, psteptreesum, 4, 0.0f);
    std::fprintf(fp, "\n");
    closefile(fp);
}

void appendnexussplits(unsigned long numtrees) {
    if (!savenexusptsplits_optn) return;
    FILE* fp = nullptr;
    openfiletoappend(&fp, splitsfilename(), "nexus splits file");
    fprintfsplitblocknexus(fp, numbiparts, numtrees, 0.0f, splitfreqs, splitpatterns, splitlength, consfifty,
                           conscongruent, consincluded, Maxspc);
    closefile(fp);
}

}  // namespace zandel
