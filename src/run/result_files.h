// The result files of a run as a whole: locked against a second run with the same names, written
// under temporary names and put in place together when the run is complete.
#pragma once

namespace zandel {

// From here on the run's output files are staged (util/staged_files.h). Locks the result files of
// the present names (the lock file outlockname) and removes the temporaries that a killed run with
// these names left behind. Called once the names are known and again when they are derived anew;
// a second run with the same names stops here.
void lockresultfiles();

// Renames the temporaries of every result file over their final names and releases the lock.
void commitresultfiles();

}  // namespace zandel
