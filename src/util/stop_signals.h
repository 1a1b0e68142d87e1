// A run stopped by a signal (Ctrl-C, a hang-up, kill) removes its temporaries and its lock file
// before it ends as the signal ends it, so it leaves the files of the run before it as they were.
#pragma once

namespace zandel {

// Catches SIGINT, SIGTERM and SIGHUP where they would end the program (a signal that is ignored,
// or handled already, as SIGTERM in zandel-mpi, is left as it is).
void catchstopsignals();

// What a handler of a stopping signal does first: removes the temporaries and the lock file with
// async-signal-safe calls only.
void cleanuponsignal();

}  // namespace zandel
