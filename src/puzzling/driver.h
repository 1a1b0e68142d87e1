// The quartet puzzling analysis: quartet evaluation, puzzling steps and their consensus. Not built
// yet; until it is, a quartet puzzling run computes the distances and writes no tree.
#pragma once

namespace zandel {

void recon_tree();

}  // namespace zandel
