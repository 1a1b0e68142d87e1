// User trees from a NEXUS file: the TREE commands of its TREES blocks, with the names of a
// TRANSLATE table replaced by the labels they stand for, become plain Newick text for the tree
// reader (usertrees/newick.h).
#pragma once

#include <cstdio>
#include <string>

namespace zandel {

// The trees of a NEXUS text in Newick notation, one per line ending in ";"; empty when the text
// holds none. Faults of the NEXUS text stop the program with status 1.
std::string newicktreesofnexus(const std::string& text);

// When the file fp begins with #NEXUS, closes it and returns a stream that reads
// newicktreesofnexus of its content from memory (one such stream at a time: the next call
// replaces its text); otherwise returns fp rewound.
FILE* newickfromnexustrees(FILE* fp);

}  // namespace zandel
