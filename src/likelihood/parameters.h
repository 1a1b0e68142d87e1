// Estimation of the model parameters from the data: on the first user tree, or on a tree built
// from the data. The estimation is not built yet: until it is, the run keeps the parameters as
// set (the defaults, or the values given in the menu).
#pragma once

namespace zandel {

inline double tserr = 0.0;  // standard error of the estimate of TSparam
inline double yrerr = 0.0;  // standard error of the estimate of YRparam

// Estimation on the user tree already loaded in Ctree.
void estimateparameterstree();

// Estimation without a user tree (neighbor-joining trees or quartet sampling).
void estimateparametersnotree(int clocklengths);

}  // namespace zandel
