// The one entry point for the alignment file: recognises its format from the content and hands it
// to the reader of that format. Strict PHYLIP is read exactly as by readsequencefile; FASTA (first
// character ">"), NEXUS (first word "#NEXUS") and, with -relaxed, relaxed PHYLIP have readers of
// their own. A file in none of them stops the program with one message naming the formats.
#pragma once

#include <cstdio>

namespace zandel {

// Reads the alignment from ifp into the alignment group (data/alignment.h) and the full names
// (data/sequence_names.h); every fault ends the program with status 1 after its message.
void readalignmentfile(FILE* ifp);

}  // namespace zandel
