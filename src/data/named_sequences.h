// An alignment as the FASTA, NEXUS and relaxed PHYLIP readers return it: one full name and one row
// of characters per sequence, and how it becomes the program's alignment.
#pragma once

#include <string>
#include <vector>

namespace zandel {

struct namedsequences {
    std::vector<std::string> names;
    std::vector<std::string> rows;  // characters as read; "." already resolved by the reader
};

// Checks what every format shares (at least 3 sequences, no empty sequence, unique names without
// control characters, rows of one length), then sets the alignment group: sizes, upper-cased characters, full names, the
// identifiers made from them and seqnumcheck with its notices. A fault stops the program with
// status 1 and a message that names it; format names the file kind in these messages.
void storenamedsequences(const namedsequences& seqs, const std::string& format);

}  // namespace zandel
