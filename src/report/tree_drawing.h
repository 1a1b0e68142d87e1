// The consensus tree with its maximum-likelihood branch lengths drawn as Scalable Vector Graphics:
// a phylogram rooted at the vertex of the outgroup, which stands at the base below the other
// sequences, every inner branch with its support, the names in full and a scale bar.
#pragma once

#include <cstdio>
#include <string>

namespace zandel {

// Draws the tree under work Ctree (lengths without clock) with the given title.
void drawtreesvg(FILE* fp, const std::string& title);

// A text with the characters XML reserves written as entities.
std::string xmltext(const std::string& text);

}  // namespace zandel
