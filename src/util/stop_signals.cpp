/*
 * A stopping signal first has the temporaries and the lock file removed, then is raised again
 * under its default action, so whoever started the program sees it ended by that signal.
 */
#include "util/stop_signals.h"

#include <csignal>

#include "util/result_lock.h"
#include "util/staged_files.h"

namespace zandel {

namespace {

extern "C" void stopbysignal(int signal) {
    cleanuponsignal();
    // Then the signal ends the program as it would have without this handler.
    struct sigaction standard {};
    standard.sa_handler = SIG_DFL;
    sigemptyset(&standard.sa_mask);
    sigaction(signal, &standard, nullptr);
    // The signal is blocked while its own handler runs, so it stays pending here and ends the
    // program as the handler returns.
    raise(signal);
}

}  // namespace

void catchstopsignals() {
    for (const int signal : {SIGINT, SIGTERM, SIGHUP}) {
        struct sigaction present {};
        if (sigaction(signal, nullptr, &present) != 0 || present.sa_handler != SIG_DFL) continue;
        struct sigaction stop {};
        stop.sa_handler = stopbysignal;
        sigemptyset(&stop.sa_mask);
        sigaction(signal, &stop, nullptr);
    }
}

void cleanuponsignal() {
    discardstagedonsignal();
    releaseresultsonsignal();
}

}  // namespace zandel
