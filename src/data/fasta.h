// Reader of alignments in FASTA format: a line beginning with ">" names a sequence (its first
// word is the name, the rest of the line is a description), the following lines up to the next
// name hold its characters. Blank lines, white space inside the sequences and lines beginning with
// ";" (comments) are ignored; "." stands for a gap.
#pragma once

#include <string>

#include "data/named_sequences.h"

namespace zandel {

// The sequences of a FASTA text; a name line without a name stops the program. Lengths and names
// are checked when the sequences are stored.
namedsequences readfasta(const std::string& text);

}  // namespace zandel
