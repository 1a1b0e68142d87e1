// Output files whose every write is checked: a write that failed (a full disk, a broken device)
// stops the run with the file's name and the system's reason instead of ending as a success.
#pragma once

#include <cstdio>
#include <string>
#include <vector>

namespace zandel {

// Remembers the name under which an output stream was opened, for the message of a failed write;
// a result file (not a temporary one) also joins the list of files the run has written.
void rememberoutputname(FILE* fp, const char* name, bool resultfile = true);

// The names of the result files opened so far, each once, in the order they were first opened.
const std::vector<std::string>& resultfilenames();

// Flushes fp; when that or an earlier write to it failed, prints "\n\n\nUnable to proceed (error
// writing file '<name>': <reason>)\n\n\n" on standard output and ends with status 1.
void checkedflush(FILE* fp);

// Stops the run for a write to fp that failed with the system's error code error.
[[noreturn]] void failedwrite(FILE* fp, int error);

// Closes fp (null is ignored); an output stream remembered by name gets the same check as
// checkedflush, the close itself included.
void checkedclose(FILE* fp);

}  // namespace zandel
