/*
 * Prints the message of a fatal stop and ends the program; the stops with a message all finish in
 * endprogram, which either throws or exits.
 */
#include "util/errors.h"

#include <cstdio>
#include <cstdlib>

namespace zandel {

std::FILE* messagestream() { return consoletostderr ? stderr : stdout; }

void endprogram(int status) {
    // Flushing comes before the branch because a thrown ProgramExit, unlike std::exit, does not
    // flush the streams, and pending output would appear late.
    std::fflush(stdout);
    std::fflush(stderr);
    if (throw_on_exit) throw ProgramExit{status};
    std::exit(status);
}

void unabletoproceed(const std::string& reason) {
    std::fprintf(messagestream(), "\n\n\nUnable to proceed (%s)\n\n\n", reason.c_str());
    endprogram(1);
}

void maerror(const char* message) {
    std::fprintf(messagestream(), "\n\n\nUnable to proceed (lack of memory: %s)\n\n", message);
    std::fprintf(messagestream(), "Hint for Macintosh users:\n");
    std::fprintf(messagestream(), "Use the <Get Info> command of the Finder to increase the memory partition!\n\n");
    endprogram(1);
}

void halterror(const char* code, int status) {
    std::fprintf(messagestream(), "\n\n\nHALT: PLEASE REPORT ERROR %s TO DEVELOPERS\n\n\n", code);
    endprogram(status);
}

}  // namespace zandel
