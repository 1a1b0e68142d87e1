// The lock that keeps two runs from writing the same result files at once: a lock file beside
// them, locked by the run for as long as it lives.
#pragma once

namespace zandel {

// Takes the lock of the file lockname, creating it, and writes this process's id into it; a lock
// this run holds under another name is given up once the new one is held. True when the lock is
// held. When another process holds it, prints "Unable to proceed (process <id> is writing the
// result files of this prefix; lock file '<lockname>')" and ends with status 1. When the file
// cannot be created or locked (a folder that may not be written), the run goes on without a lock
// after a warning on standard error, and the result is false.
bool lockresults(const char* lockname);

// Removes the lock file and releases the lock. Runs at every exit of the program; the lock of a
// killed run is released by the system and its file is taken over by the next run.
void releaseresults();

// The same from a signal handler: removes the lock file (the system releases the lock when the
// process ends), with async-signal-safe calls only.
void releaseresultsonsignal();

}  // namespace zandel
