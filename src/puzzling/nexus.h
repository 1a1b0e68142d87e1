// NEXUS output: the blocks other phylogenetic tools read.
#pragma once

#include <cstdio>

namespace zandel {

// The taxa block: the number of taxa and their names (identifiers up to the first blank).
void fprintfnexustaxablock(FILE* nexusfp, int maxspc);

}  // namespace zandel
