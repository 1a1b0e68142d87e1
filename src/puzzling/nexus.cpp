#include "puzzling/nexus.h"

#include "data/alignment.h"

namespace zandel {

void fprintfnexustaxablock(FILE* nexusfp, int maxspc) {
    std::fprintf(nexusfp, "BEGIN Taxa;\n");
    std::fprintf(nexusfp, "  DIMENSIONS NTAX=%d;\n", maxspc);
    std::fprintf(nexusfp, "  TAXLABELS\n");
    for (int i = 1; i <= maxspc; i++) {
        std::fprintf(nexusfp, "    [%d] ", i);
        fputid(nexusfp, i - 1);
        std::fprintf(nexusfp, "\n");
    }
    std::fprintf(nexusfp, "  ;\n");
    std::fprintf(nexusfp, "END; [Taxa]\n");
}

}  // namespace zandel
