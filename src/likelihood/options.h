// Options of the likelihood engine; set by the menu.
#pragma once

namespace zandel {

inline int approxp_optn = 1;     // 1 approximate parameter estimates, 0 exact

}  // namespace zandel
