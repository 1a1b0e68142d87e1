// Start and stop of the likelihood engine: site patterns, eigen system, category rates,
// transition matrices, the distance matrix and the quartet tree.
#pragma once

#include "util/arrays.h"

namespace zandel {

inline ivector bestrate;  // Numptrn: the most probable rate category of each pattern

// Starts the engine after the alignment has been coded and the model chosen: tpmradix and the
// eigen storage, the site patterns, bestrate, the eigen system, the category rates, the
// transition matrices, Distanmat with the quick distances, and the quartet tree as Ctree.
void mlstart();

// Frees everything mlstart created, the current tree and the pattern arrays.
void mlfinish();

}  // namespace zandel
