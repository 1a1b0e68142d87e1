// How names and labels are written into Newick (and NEXUS) text: bare when the notation can hold
// them, else between single quotes with every quote inside doubled, so that the program's reader
// and other readers of the notation give back the same characters.
#pragma once

#include <cstdio>
#include <string>
#include <string_view>

namespace zandel {

// Whether text must be quoted: it is empty, or holds white space, a control byte,
// or one of ( ) [ ] { } ' " , : ; = \ (the punctuation of Newick and NEXUS).
bool newickneedsquotes(std::string_view text);

// 'text' with every quote inside doubled.
std::string quotedname(std::string_view text);

// text as written in a tree: unchanged when it needs no quotes, else quotedname(text).
std::string newickname(std::string_view text);

// The identifier of sequence t up to its first blank.
std::string identifiertext(int t);

// Writes the full name of sequence t (data/sequence_names.h) as newickname gives it; returns the
// number of characters written.
int fputnewickid(FILE* fp, int t);

}  // namespace zandel
