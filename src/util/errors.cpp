#include "util/errors.h"

#include <cstdio>
#include <cstdlib>

namespace zandel {

void endprogram(int status) {
    std::fflush(stdout);
    std::fflush(stderr);
    if (throw_on_exit) throw ProgramExit{status};
    std::exit(status);
}

void unabletoproceed(const std::string& reason) {
    std::printf("\n\n\nUnable to proceed (%s)\n\n\n", reason.c_str());
    endprogram(1);
}

void maerror(const char* message) {
    std::printf("\n\n\nUnable to proceed (lack of memory: %s)\n\n", message);
    std::printf("Hint for Macintosh users:\n");
    std::printf("Use the <Get Info> command of the Finder to increase the memory partition!\n\n");
    endprogram(1);
}

void halterror(const char* code, int status) {
    std::printf("\n\n\nHALT: PLEASE REPORT ERROR %s TO DEVELOPERS\n\n\n", code);
    endprogram(status);
}

}  // namespace zandel
