// Options of the likelihood engine; set by the menu.
#pragma once

namespace zandel {

inline int approxp_optn = 1;     // 1 approximate parameter estimates, 0 exact
inline int qcalg_optn = 0;       // estimation tree: 0 NJ tree, 1 quartet sampling + NJ tree
inline int grate_optim = 0;      // estimate alpha
inline int fracinv_optim = 0;    // estimate the fraction of invariable sites
inline int gtrrate_optim = 0;    // estimate the GTR rates relative to G-T (-gtrrates=estimate)

}  // namespace zandel
