// The progress line of long stages on standard error: the share done and the time left, shown
// only when standard error is a terminal, redrawn about once a second and erased when the stage
// ends. It never reaches standard output or a file.
#pragma once

#include <cstdint>
#include <cstdio>

namespace zandel {

inline bool progressoff = false;  // -quiet: no progress line even on a terminal

// Reports that done of total units of the running stage are finished. The first call of a stage
// starts its clock; the line appears once the stage has run for a second; done = total ends the
// stage as progressend does.
void progressupdate(std::uint64_t done, std::uint64_t total);

// Erases the line, if one is shown, before other text goes to the terminal; the stage goes on
// and the next update draws the line again.
void progresshide();

// Ends the stage: erases the line if one is shown.
void progressend();

// Tests draw the line on a stream of their own at the times of a clock of their own (seconds);
// null for both restores standard error, when it is a terminal, and the steady clock.
void progressdrawfortests(FILE* stream, double (*seconds)());

// The text of the line for a share done after the given seconds, for example
// " 45.0% done, about 1 min 13 s left".
const char* progresstext(double share, double seconds);

}  // namespace zandel
