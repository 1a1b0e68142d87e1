// The consensus of the trees of a user tree file, evaluated like the quartet puzzling tree.
#pragma once

#include <cstdio>

namespace zandel {

// Collects the splits of every tree of utfp, builds their majority-rule consensus and writes it
// to the tree file: through a temporary file to the branch-length evaluation with
// dotreelh_optn, else as it is. utfp is closed. A file without trees stops the program.
void usertreeconsensus(FILE* utfp, FILE* outfp, int& oldlocroot);

}  // namespace zandel
