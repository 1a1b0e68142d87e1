// Output files whose every write is checked: a write that failed (a full disk, a broken device)
// stops the run with the file's name and the system's reason instead of ending as a success.
#pragma once

#include <cstdio>

namespace zandel {

// Remembers the name under which an output stream was opened, for the message of a failed write.
void rememberoutputname(FILE* fp, const char* name);

// Flushes fp; when that or an earlier write to it failed, prints "\n\n\nUnable to proceed (error
// writing file '<name>': <reason>)\n\n\n" on standard output and ends with status 1.
void checkedflush(FILE* fp);

// Closes fp (null is ignored); an output stream remembered by name gets the same check as
// checkedflush, the close itself included.
void checkedclose(FILE* fp);

}  // namespace zandel
