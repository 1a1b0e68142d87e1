// Output of the consensus tree: the bracketed tree string with the support of every split as the
// label of its vertex (tree file, report, input of the branch-length stage), and the text
// drawing of the report.
#pragma once

#include <cstdio>
#include <vector>

#include "puzzling/consensus.h"

namespace zandel {

// Work data of the drawing (allocated per drawing).
inline ivector xcor, ycor, ycormax, ycormin;  // per accepted split: column, line, line range of its children
inline ivector ycortax;                       // Maxspc: line of each taxon
inline int ytaxcounter = 0;                   // next free taxon line
inline int xsize = 0;                         // width of the picture
inline cmatrix treepict;                      // 2 Maxspc - 1 lines x xsize columns

// Writes the consensus tree string rooted at the outgroup, "(outgroup,...);" and a newline, with
// line breaks after column 60 between items. qsupp_optn and qsupparr add nothing to the string.
void writeconsensustree(FILE* treefile, int qsupp_optn, const std::vector<qsupport>& qsupparr);

// Writes the contents of node row node (its child nodes with their support, then its direct
// leaves); column is the running output column.
void writenode(FILE* treefile, int node, int qsupp_optn, const std::vector<qsupport>& qsupparr, int& column);

// The text drawing of the consensus tree, outgroup on the bottom line.
void plotconsensustree(FILE* plotfp);

// Helpers of the drawing: lines and columns of node row node and its subtree; the subtree drawn
// with its connection to column xold.
void nodecoordinates(int node);
void drawnode(int node, int xold);

}  // namespace zandel
