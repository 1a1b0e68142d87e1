// Pairwise distances of the sequences.
#pragma once

#include "util/arrays.h"

namespace zandel {

inline dmatrix Distanmat;  // Maxspc x Maxspc pairwise distances, expected substitutions per 100 sites

}  // namespace zandel
