#include "data/alignment.h"

namespace zandel {

void fputid10(FILE* ofp, int t) {
    for (int i = 0; i < 10; i++) std::fputc(Identif[t][i], ofp);
}

int fputid(FILE* ofp, int t) {
    int i = 0;
    while (i < 10 && Identif[t][i] != ' ') {
        std::fputc(Identif[t][i], ofp);
        i++;
    }
    return i;
}

}  // namespace zandel
