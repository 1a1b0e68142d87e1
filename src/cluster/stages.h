// The distributed stages of zandel-mpi: process 0's side of each (set as the hook that the stage's
// own layer calls for a block) and the other processes' side, run for the commands they receive.
// The stages are the pairwise distances, quartet evaluation, the quartets of likelihood mapping
// and the puzzling steps; every share is contiguous and taken up in rank order.
#pragma once

#include "cluster/messages.h"

namespace zandel {

// Points the hooks of the distributed stages at their process-0 sides (on process 0).
void distributestages();

// True while process 0 is inside a distributed block, when the others may be waiting in a call of
// MPI for its part: should the program end meanwhile, the run must be aborted, not released.
bool insideblock();

// On another process: does the work of a command of process 0 other than release.
void servecommand(const commandwords& words);

// With ZANDEL_MPI_TIMES set, the line of each stage that ran: its seconds on process 0 and those
// spent in communication and waiting.
void printstagetimes();

}  // namespace zandel
