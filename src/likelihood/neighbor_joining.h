// Neighbor-joining trees (Saitou and Nei 1987, as formulated by Studier and Keppler 1988) from the
// pairwise ML distances, built directly in the ring-of-nodes records of the tree under work.
#pragma once

#include "likelihood/tree.h"

namespace zandel {

// Builds the NJ topology and branch lengths of Distanmat into tr, a full tree whose branches are
// not yet linked (as new_tree leaves it). Ties between pairs go to the first pair in scan order
// (i ascending, then j ascending); internal branches are numbered in the order of the joins;
// lengths are not clamped and may be negative. The paths vectors of the internal branches stay
// as new_tree made them, so the tree is complete only after being written and read back.
void njdistantree(Tree& tr);

// Makes Ctree a full tree on all sequences (mlmode 3) and builds the NJ tree of Distanmat into it.
void njctree();

}  // namespace zandel
