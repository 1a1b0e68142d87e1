#include "util/progress.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace zandel {
namespace {

bool running = false;       // a stage has reported progress since the last end
double stagestart = 0.0;    // its first report, in seconds of the clock
double lastdrawn = 0.0;     // when the line was last drawn
std::size_t shownlength = 0;  // characters of the line on the terminal, 0 = none

FILE* teststream = nullptr;          // the stream of a test instead of standard error
double (*testclock)() = nullptr;     // the clock of a test instead of the steady clock

double steadyseconds() {
    return std::chrono::duration<double>(std::chrono::steady_clock::now().time_since_epoch()).count();
}

double now() { return testclock != nullptr ? testclock() : steadyseconds(); }

FILE* linestream() { return teststream != nullptr ? teststream : stderr; }

bool onterminal() {
    static const bool terminal = isatty(STDERR_FILENO) != 0;
    return (teststream != nullptr || terminal) && !progressoff;
}

}  // namespace

void progressdrawfortests(FILE* stream, double (*seconds)()) {
    teststream = stream;
    testclock = seconds;
    running = false;
    shownlength = 0;
}

const char* progresstext(double share, double seconds) {
    static char text[96];
    const double left = share > 0.0 ? seconds * (1.0 - share) / share : 0.0;
    const long rounded = std::lround(left);
    if (share <= 0.0)
        std::snprintf(text, sizeof text, " %5.1f%% done", 100.0 * share);
    else if (rounded >= 3600)
        std::snprintf(text, sizeof text, " %5.1f%% done, about %ld h %ld min left", 100.0 * share, rounded / 3600,
                      rounded % 3600 / 60);
    else if (rounded >= 60)
        std::snprintf(text, sizeof text, " %5.1f%% done, about %ld min %ld s left", 100.0 * share, rounded / 60,
                      rounded % 60);
    else
        std::snprintf(text, sizeof text, " %5.1f%% done, about %ld s left", 100.0 * share, rounded);
    return text;
}

void progressupdate(std::uint64_t done, std::uint64_t total) {
    if (!onterminal() || total == 0) return;
    // The last unit ends the stage: the line goes before the stage's next words on the console.
    if (done >= total) return progressend();
    const double time = now();
    if (!running) {
        running = true;
        stagestart = time;
        lastdrawn = time;
        return;
    }
    // Short stages show nothing; long ones redraw about once a second.
    if (time - stagestart < 1.0 || time - lastdrawn < 1.0) return;
    lastdrawn = time;
    const double share = static_cast<double>(done) / static_cast<double>(total);
    const char* text = progresstext(share, time - stagestart);
    const std::size_t length = std::strlen(text);
    // Blanks cover what is left of a longer line drawn before.
    std::fprintf(linestream(), "\r%s%*s", text, static_cast<int>(shownlength > length ? shownlength - length : 0), "");
    std::fflush(linestream());
    if (length > shownlength) shownlength = length;
}

void progresshide() {
    if (shownlength == 0) return;
    std::fprintf(linestream(), "\r%*s\r", static_cast<int>(shownlength), "");
    std::fflush(linestream());
    shownlength = 0;
}

void progressend() {
    running = false;
    progresshide();
}

}  // namespace zandel
