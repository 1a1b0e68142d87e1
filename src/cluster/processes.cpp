#include "cluster/processes.h"

#include <mpi.h>

#include <unistd.h>

#include <csignal>
#include <cstdio>
#include <cstdlib>

#include "cluster/messages.h"
#include "cluster/stages.h"
#include "util/parallel.h"
#include "util/stop_signals.h"

namespace zandel {
namespace {

// The other processes: serve the broadcast commands until released.
void serve() {
    for (;;) {
        commandwords words = {release, 0, 0, 0};
        receivecommand(words);
        if (words[0] == release) return;
        servecommand(words);
    }
}

// mpirun stops the others with SIGTERM when a process has died: process 0 says so before it ends.
extern "C" void stoppedbysignal(int) {
    cleanuponsignal();
    static const char text[] =
        "\n\n\nUnable to proceed (the run was stopped; a process of the MPI run may have ended)\n\n\n";
    const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    (void)written;
    _exit(1);
}

// At the end of the program on process 0, whatever its status: the others are released.
void releaseprocesses() {
    if (insideblock()) {
        // The program stopped inside a block (its message is out): the others cannot be released.
        std::fflush(stdout);
        std::fflush(stderr);
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    sendcommand(release);
    if (std::getenv("ZANDEL_MPI_TIMES") != nullptr) printstagetimes();
    MPI_Finalize();
}

}  // namespace

bool startprocesses(int& argc, char**& argv) {
    int provided = 0;
    checked(MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided), "start");
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &processrank);
    MPI_Comm_size(MPI_COMM_WORLD, &processcount);
    // The processes on one machine share its hardware threads unless -threads=N is given.
    MPI_Comm machine;
    checked(MPI_Comm_split_type(MPI_COMM_WORLD, MPI_COMM_TYPE_SHARED, 0, MPI_INFO_NULL, &machine), "split");
    MPI_Comm_size(machine, &processesonmachine);
    MPI_Comm_free(&machine);
    if (processrank != 0) {
        serve();
        MPI_Finalize();
        return false;
    }
    distributestages();
    blockprocesses = processcount;
    std::atexit(releaseprocesses);
    std::signal(SIGTERM, stoppedbysignal);
    return true;
}

}  // namespace zandel
