// Reader of alignments in NEXUS files: the first DATA or CHARACTERS block gives the alignment
// (DIMENSIONS NTAX and NCHAR, the NTAX of a TAXA block when a CHARACTERS block has none; FORMAT
// DATATYPE, MISSING, GAP, MATCHCHAR, INTERLEAVE; MATRIX). Other blocks and commands are skipped,
// comments in square brackets are ignored anywhere, names may be quoted. The missing character is
// stored as "?", the gap character as "-", the match character as the first sequence's character
// and a set of states in braces or parentheses as "?".
#pragma once

#include <string>

#include "data/named_sequences.h"

namespace zandel {

// The sequences of a NEXUS text; every fault (no DATA or CHARACTERS block, no MATRIX, a matrix
// that does not hold NTAX sequences of NCHAR characters, ...) stops the program with status 1.
namedsequences readnexusalignment(const std::string& text);

}  // namespace zandel
