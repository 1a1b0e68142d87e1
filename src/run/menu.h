// The interactive settings menu shown on the terminal before the computation starts.
#pragma once

#include <string>
#include <vector>

namespace zandel {

inline std::vector<std::string> menuanswers;  // every answer line read by the menu, in order

// Applies the menu start and the named options of the command line, then shows the menu and
// changes one setting per key read from standard input until the user confirms with "y" (or
// quits with "q", status 0); with -batch the menu is left out and nothing is read. Then checks
// that every sequence holds at least one proper state, and shows the effective settings when
// named options were given. End of input while an answer is awaited stops the program with a
// message and status 1.
void setoptions();

}  // namespace zandel
