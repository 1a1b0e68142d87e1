#include "util/progress.h"

#include <chrono>
#include <cmath>
#include <cstdio>
#include <cstring>

#include <unistd.h>

namespace zandel {
namespace {

using progressclock = std::chrono::steady_clock;

bool running = false;                  // a stage has reported progress since the last end
progressclock::time_point stagestart;  // its first report
progressclock::time_point lastdrawn;   // when the line was last drawn
std::size_t shownlength = 0;           // characters of the line on the terminal, 0 = none

bool onterminal() {
    static const bool terminal = isatty(STDERR_FILENO) != 0;
    return terminal && !progressoff;
}

double secondssince(progressclock::time_point from, progressclock::time_point now) {
    return std::chrono::duration<double>(now - from).count();
}

}  // namespace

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
    const progressclock::time_point now = progressclock::now();
    if (!running) {
        running = true;
        stagestart = now;
        lastdrawn = now;
        return;
    }
    // Short stages show nothing; long ones redraw about once a second.
    if (secondssince(stagestart, now) < 1.0 || secondssince(lastdrawn, now) < 1.0) return;
    lastdrawn = now;
    const double share = static_cast<double>(done > total ? total : done) / static_cast<double>(total);
    const char* text = progresstext(share, secondssince(stagestart, now));
    const std::size_t length = std::strlen(text);
    // Blanks cover what is left of a longer line drawn before.
    std::fprintf(stderr, "\r%s%*s", text, static_cast<int>(shownlength > length ? shownlength - length : 0), "");
    std::fflush(stderr);
    if (length > shownlength) shownlength = length;
}

void progresshide() {
    if (shownlength == 0) return;
    std::fprintf(stderr, "\r%*s\r", static_cast<int>(shownlength), "");
    std::fflush(stderr);
    shownlength = 0;
}

void progressend() {
    running = false;
    progresshide();
}

}  // namespace zandel
