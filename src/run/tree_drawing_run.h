// The drawing of the consensus tree of -svg, PREFIX.tree.svg.
#pragma once

namespace zandel {

// Writes outtreesvgname: the evaluated consensus tree (quartet puzzling or user trees) as a
// phylogram with its supports.
void writetreedrawing();

}  // namespace zandel
