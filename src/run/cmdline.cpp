#include "run/cmdline.h"

#include <cstring>

namespace zandel {

namespace {
void setname(char* name, const char* value) {
    std::strncpy(name, value, FILENAMELENGTH - 1);
    name[FILENAMELENGTH - 1] = '\0';
}
}  // namespace

void setdefaultfilenames() {
    setname(fileprefixname, "");
    setname(infilename, "infile");
    setname(intreename, "intree");
    setname(outfilename, "outfile");
    setname(outtreename, "outtree");
    setname(outdistname, "outdist");
    setname(outlmname, "outlm.eps");
    setname(outqlistname, "outqlist");
    setname(outallquartname, "outallquart");
    setname(outallquartlhname, "outallquartlh");
    setname(outsitelhname, "outsitelh");
    setname(outsiteratename, "outsiterate");
    setname(insubsetmatrname, "insubsetmatr");
    setname(outpstepname, "outpstep");
    setname(outptordername, "outptorder");
    setname(nexallname, "outall.nex");
    setname(nexptordername, "outptorder.nex");
    setname(nexptsplitsname, "outptsplits.nex");
}

}  // namespace zandel
