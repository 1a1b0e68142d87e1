// Fatal stops of the program: input errors, lack of memory and internal consistency halts.
// Every stop goes through endprogram(), so tests can catch the exit instead of losing the process.
#pragma once

#include <cstdio>
#include <string>

namespace zandel {

// Thrown by endprogram() instead of exiting while a test has switched exits to exceptions.
struct ProgramExit {
    int status;
};

// When true, endprogram() throws ProgramExit rather than calling std::exit (set by tests only).
inline bool throw_on_exit = false;

// True once standard output is silenced (-quiet): stops and console warnings then go to standard
// error, so they are still seen.
inline bool consoletostderr = false;

// The stream of the stops and console warnings: standard output, or standard error with -quiet.
std::FILE* messagestream();

// Flushes the standard streams and ends the program with the given status.
[[noreturn]] void endprogram(int status);

// Prints "\n\n\nUnable to proceed (<reason>)\n\n\n" on the message stream and ends with status 1.
[[noreturn]] void unabletoproceed(const std::string& reason);

// Memory-error stop: prints the lack-of-memory report naming the failed step, ends with status 1.
[[noreturn]] void maerror(const char* message);

// Internal consistency stop: "\n\n\nHALT: PLEASE REPORT ERROR <code> TO DEVELOPERS\n\n\n" on
// standard output, then exit with the given status (1 for most codes, 999 for K1 and K2).
[[noreturn]] void halterror(const char* code, int status = 1);

}  // namespace zandel
