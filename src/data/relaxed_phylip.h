// Reader of relaxed PHYLIP alignments (option -relaxed): the header line as in strict PHYLIP, then
// blocks of one line per sequence. In the first block a line holds the name (any characters but
// white space, of any length), white space, then the characters; the lines of later blocks hold
// characters only. Blanks inside the data are ignored, "." takes the first sequence's character.
// Unlike strict PHYLIP, every line of a block must hold as many characters as the first one, and
// text after the last site is a fault: nothing is dropped without a message.
#pragma once

#include <string>

#include "data/named_sequences.h"

namespace zandel {

// The sequences of a relaxed PHYLIP text. The header's faults have the strict reader's messages;
// every fault stops the program with status 1.
namedsequences readrelaxedphylip(const std::string& text);

}  // namespace zandel
