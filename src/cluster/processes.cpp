#include "cluster/processes.h"

#include <mpi.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <vector>

#include "data/alignment.h"
#include "data/subsets.h"
#include "puzzling/driver.h"
#include "puzzling/tree_list.h"
#include "quartets/numbering.h"
#include "quartets/options.h"
#include "usertrees/options.h"
#include "util/errors.h"
#include "util/parallel.h"
#include "util/random.h"

namespace zandel {
namespace {

// Seconds process 0 spent in the calls of MPI (sending, and waiting for the results of the
// others) and in the puzzling steps as a whole, for the line that ZANDEL_MPI_TIMES asks for.
double communicationseconds = 0, pstepseconds = 0;

// Adds the seconds since it was made to total when it ends.
class stopwatch {
public:
    explicit stopwatch(double& total) : total_(total), start_(MPI_Wtime()) {}
    ~stopwatch() { total_ += MPI_Wtime() - start_; }
    stopwatch(const stopwatch&) = delete;
    stopwatch& operator=(const stopwatch&) = delete;

private:
    double& total_;
    double start_;
};

// What process 0 broadcasts to the others.
enum command : std::int64_t { release = 0, pstepstart = 1, pstepblockwork = 2 };

constexpr int resulttag = 1;

// Any failed call of MPI (a process that died) ends the whole run with a message and status 1,
// before the program could finish a file.
void checked(int code, const char* what) {
    if (code == MPI_SUCCESS) return;
    char text[MPI_MAX_ERROR_STRING];
    int length = 0;
    MPI_Error_string(code, text, &length);
    std::fflush(stdout);
    std::fprintf(stderr, "\n\n\nUnable to proceed (MPI %s failed on process %d: %.*s)\n\n\n", what, processrank,
                 length, text);
    std::fflush(stderr);
    MPI_Abort(MPI_COMM_WORLD, 1);
    std::_Exit(1);
}

void broadcast(void* data, std::size_t bytes) {
    // Large tables go in pieces: a count of MPI is an int.
    constexpr std::size_t piece = std::size_t{1} << 30;
    auto* p = static_cast<char*>(data);
    for (std::size_t at = 0; at < bytes; at += piece) {
        const int n = static_cast<int>(std::min(piece, bytes - at));
        checked(MPI_Bcast(p + at, n, MPI_BYTE, 0, MPI_COMM_WORLD), "broadcast");
    }
}

void broadcastcommand(std::int64_t (&words)[3]) { broadcast(words, sizeof words); }

template <class Array>
void broadcastarray(Array& a) {
    broadcast(a.data(), a.size() * sizeof(*a.data()));
}

// The state a puzzling step reads, sent by process 0 once before the first block of steps.
void sharepstepstate(int& maxspc, int& fixedorder) {
    int words[8] = {maxspc, fixedorder, readsubset_optn, outgroup, psteptreestrlen, streamseed, Numthreads, Maxsubset};
    broadcast(words, sizeof words);
    if (processrank != 0) {
        maxspc = Maxspc = words[0];
        fixedorder = words[1];
        readsubset_optn = words[2];
        outgroup = words[3];
        psteptreestrlen = words[4];
        streamseed = words[5];
        Numthreads = words[6];
        Maxsubset = words[7];
        quartetinfo = callocquartets(maxspc);
        if (readsubset_optn) {
            const auto n = static_cast<std::size_t>(maxspc), m = static_cast<std::size_t>(Maxsubset);
            ss_setovllist = new_imatrix(m, m);
            ss_setovllistsize = new_ivector(m);
            ss_list = new_imatrix(m, n);
            ss_listsize = new_ivector(m);
        }
    }
    broadcastarray(quartetinfo);
    if (readsubset_optn) {
        broadcastarray(ss_setovllist);
        broadcastarray(ss_setovllistsize);
        broadcastarray(ss_list);
        broadcastarray(ss_listsize);
    }
}

// The steps of a block that process rank computes: a contiguous share, in rank order.
void share(std::size_t count, int rank, std::size_t& begin, std::size_t& end) {
    begin = count * static_cast<std::size_t>(rank) / static_cast<std::size_t>(processcount);
    end = count * static_cast<std::size_t>(rank + 1) / static_cast<std::size_t>(processcount);
}

// A step's splits and canonical string, as bytes.
void packstep(const pstepresult& r, std::vector<char>& out) {
    out.insert(out.end(), r.splits.data(), r.splits.data() + r.splits.size());
    const auto length = static_cast<std::uint32_t>(r.tree.size());
    const char* l = reinterpret_cast<const char*>(&length);
    out.insert(out.end(), l, l + sizeof length);
    out.insert(out.end(), r.tree.begin(), r.tree.end());
}

// The step at in ... end into r; returns where the next step begins. Halts on a share shorter
// than its steps.
const char* unpackstep(const char* in, const char* end, int maxspc, pstepresult& r) {
    const auto n = static_cast<std::size_t>(maxspc);
    if (r.splits.rows() != n - 3 || r.splits.cols() != n) r.splits = new_cmatrix(n - 3, n);
    std::uint32_t length = 0;
    if (static_cast<std::size_t>(end - in) < r.splits.size() + sizeof length) halterror("MPI1");
    std::memcpy(r.splits.data(), in, r.splits.size());
    in += r.splits.size();
    std::memcpy(&length, in, sizeof length);
    in += sizeof length;
    if (static_cast<std::size_t>(end - in) < length) halterror("MPI1");
    r.tree.assign(in, length);
    return in + length;
}

int sharedmaxspc = 0, sharedfixedorder = 0;

// Process 0's side of allpstep: the other processes compute their shares of the block while this
// one computes its own; their results arrive in rank order.
void pstepblockonprocesses(uli first, std::size_t count, int maxspc, int fixedorder, std::vector<pstepresult>& results) {
    stopwatch whole(pstepseconds);
    if (first == 1) {
        stopwatch sending(communicationseconds);
        std::int64_t start[3] = {pstepstart, 0, 0};
        broadcastcommand(start);
        sharepstepstate(maxspc, fixedorder);
    }
    std::int64_t block[3] = {pstepblockwork, static_cast<std::int64_t>(first), static_cast<std::int64_t>(count)};
    {
        stopwatch sending(communicationseconds);
        broadcastcommand(block);
    }
    std::size_t begin = 0, end = 0;
    share(count, 0, begin, end);
    std::vector<pstepresult> own(end - begin);
    computepstepblock(first, own.size(), maxspc, fixedorder, own);
    for (std::size_t k = 0; k < own.size(); k++) std::swap(results[k], own[k]);
    std::vector<char> bytes;
    stopwatch receiving(communicationseconds);
    for (int rank = 1; rank < processcount; rank++) {
        share(count, rank, begin, end);
        if (begin == end) continue;
        MPI_Status status;
        checked(MPI_Probe(rank, resulttag, MPI_COMM_WORLD, &status), "probe");
        int size = 0;
        checked(MPI_Get_count(&status, MPI_BYTE, &size), "count");
        bytes.resize(static_cast<std::size_t>(size));
        checked(MPI_Recv(bytes.data(), size, MPI_BYTE, rank, resulttag, MPI_COMM_WORLD, MPI_STATUS_IGNORE), "receive");
        const char* at = bytes.data();
        const char* last = bytes.data() + bytes.size();
        for (std::size_t k = begin; k < end; k++) at = unpackstep(at, last, maxspc, results[k]);
        if (at != last) halterror("MPI1");  // a share of another length than its steps
    }
}

// The other processes: serve the broadcast commands until released.
void serve() {
    std::vector<pstepresult> results;
    std::vector<char> bytes;
    for (;;) {
        std::int64_t words[3] = {release, 0, 0};
        broadcastcommand(words);
        if (words[0] == release) return;
        if (words[0] == pstepstart) {
            sharepstepstate(sharedmaxspc, sharedfixedorder);
        } else if (words[0] == pstepblockwork) {
            std::size_t begin = 0, end = 0;
            share(static_cast<std::size_t>(words[2]), processrank, begin, end);
            if (begin == end) continue;
            results.resize(end - begin);
            computepstepblock(static_cast<uli>(words[1]) + begin, results.size(), sharedmaxspc, sharedfixedorder,
                              results);
            bytes.clear();
            for (const pstepresult& r : results) packstep(r, bytes);
            checked(MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, 0, resulttag, MPI_COMM_WORLD),
                    "send");
        }
    }
}

// mpirun stops the others with SIGTERM when a process has died: process 0 says so before it ends.
extern "C" void stoppedbysignal(int) {
    static const char text[] =
        "\n\n\nUnable to proceed (the run was stopped; a process of the MPI run may have ended)\n\n\n";
    const ssize_t written = write(STDERR_FILENO, text, sizeof text - 1);
    (void)written;
    _exit(1);
}

// At the end of the program on process 0, whatever its status: the others are released.
void releaseprocesses() {
    std::int64_t words[3] = {release, 0, 0};
    broadcastcommand(words);
    if (std::getenv("ZANDEL_MPI_TIMES") != nullptr)
        std::fprintf(stderr, "MPI: %d processes; puzzling steps %.3f s, of which %.3f s in communication and waiting\n",
                     processcount, pstepseconds, communicationseconds);
    MPI_Finalize();
}

}  // namespace

bool startprocesses(int& argc, char**& argv) {
    int provided = 0;
    checked(MPI_Init_thread(&argc, &argv, MPI_THREAD_FUNNELED, &provided), "start");
    MPI_Comm_set_errhandler(MPI_COMM_WORLD, MPI_ERRORS_RETURN);
    MPI_Comm_rank(MPI_COMM_WORLD, &processrank);
    MPI_Comm_size(MPI_COMM_WORLD, &processcount);
    if (processrank != 0) {
        serve();
        MPI_Finalize();
        return false;
    }
    pstepblock = pstepblockonprocesses;
    pstepprocesses = processcount;
    std::atexit(releaseprocesses);
    std::signal(SIGTERM, stoppedbysignal);
    return true;
}

}  // namespace zandel
