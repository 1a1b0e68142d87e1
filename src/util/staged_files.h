// Output files written under a temporary name beside their final name and renamed over it only
// when the run is complete: a folder then holds the complete files of one run, never a
// half-written file or the files of two runs mixed.
#pragma once

#include <cstdio>
#include <string>

namespace zandel {

// Whether output files are staged: set by the driver for the run; left clear, output files are
// written directly (the pieces of the program used on their own, as in the unit tests).
inline bool stageoutputs = false;

// The temporary name under which the output file name is written: the file that name stands for
// (a symbolic link followed) with ".tmp" appended. Empty when name exists and is no regular file
// (a device such as /dev/null, a directory, a pipe): such a name is written directly.
std::string temporaryname(const char* name);

// Opens the output file name in mode "w" or "a" under its temporary name (directly while
// stageoutputs is clear); the first opening of a
// name for appending starts its temporary with the present content of name. A name without a
// temporary, or whose temporary cannot be created, is opened directly. An existing file that may
// not be written is refused as the direct opening would refuse it. Null with errno set on failure.
FILE* openstaged(const char* name, const char* mode);

// The file to read for name: its temporary while this run writes name, else name itself.
std::string currentname(const char* name);

// Renames every temporary of the run over its final name, in the order they were started; a
// failed rename prints "Unable to proceed (cannot rename '<temporary>' to '<name>': <reason>)"
// and ends the run with status 1.
void commitstaged();

// Removes every temporary of the run that was not renamed. Runs at every exit of the program, so
// a run that stops leaves the files of the run before it as they were.
void discardstaged();

// The same from a signal handler: removes the temporaries with async-signal-safe calls only.
void discardstagedonsignal();

}  // namespace zandel
