// The quartet puzzling analysis of a run and the consensus of its user trees, as the driver
// starts them: their files and options around the puzzling and consensus machinery.
#pragma once

#include <cstdio>
#include <string>

namespace zandel {

// The whole quartet puzzling analysis: all quartets evaluated, the puzzling steps (the
// chronological list outpstepname when asked for), and their majority-rule consensus. With
// dotreelh_optn the consensus tree is left in tmpfp, a stream that reads it from memory, for its
// branch lengths; otherwise it is written to the tree file.
void recon_tree();

// Collects the splits of every tree of utfp, builds their majority-rule consensus and writes it
// to the tree file: read from memory by the branch-length evaluation with dotreelh_optn, else as
// it is. utfp is closed. A file without trees stops the program.
void usertreeconsensus(FILE* utfp, FILE* outfp, int& oldlocroot);

// The consensus tree as the tree file receives it from writeconsensustree, as text.
std::string consensustreetext();

}  // namespace zandel
