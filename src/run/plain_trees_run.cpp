#include "run/plain_trees_run.h"

#include <cstdio>
#include <string>

#include "puzzling/consensus.h"
#include "report/options.h"
#include "run/cmdline.h"
#include "run/puzzling_run.h"
#include "usertrees/plain_trees.h"
#include "util/output_files.h"

namespace zandel {

namespace {

// The consensus tree string on one line, with the mark of an unrooted tree: its writer breaks
// lines only between names, brackets and commas.
std::string consensusononeline() {
    std::string tree;
    for (const char c : consensustreetext())
        if (c != '\n') tree += c;
    if (!tree.empty() && tree.back() == ';') tree.insert(tree.size() - 1, unrootedmark);
    return tree;
}

}  // namespace

void writeplaintreefiles() {
    const bool consensus = zandelmode == treesearch::puzzling || zandelmode == treesearch::consensus;
    FILE* fp = nullptr;
    openfiletowrite(&fp, outnwkname, "plain trees");
    bool anyclock = false;
    for (const evaluatedtree& t : evaluatedtrees) {
        std::fprintf(fp, "%s\n", t.unrooted.c_str());
        anyclock = anyclock || t.clock;
    }
    // With splitfreqs empty the consensus writer is not called, and the file is created without a
    // line.
    if (evaluatedtrees.empty() && consensus && !splitfreqs.empty()) std::fprintf(fp, "%s\n", consensusononeline().c_str());
    closefile(fp);
    if (!anyclock) return;
    openfiletowrite(&fp, outclocknwkname, "plain clock trees");
    for (const evaluatedtree& t : evaluatedtrees)
        if (t.clock) std::fprintf(fp, "%s\n", t.rooted.c_str());
    closefile(fp);
}

}  // namespace zandel
