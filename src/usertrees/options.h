// Options of the user-tree evaluation; set by the command line and the menu.
#pragma once

namespace zandel {

inline int numutrees = 0;        // number of trees in the user tree file
inline int usebranch_optn = 0;   // take branch lengths from the user tree file
inline int outgroup = 0;         // sequence shown as outgroup, from 0
inline int compclock = 0;        // also compute clock-like branch lengths
inline int locroot = -1;         // clock root branch, from 0; -1 automatic

}  // namespace zandel
