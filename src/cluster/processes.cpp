#include "cluster/processes.h"

#include <mpi.h>

#include <unistd.h>

#include <algorithm>
#include <csignal>
#include <cstdint>
#include <cstdio>
#include <cstdlib>
#include <cstring>
#include <initializer_list>
#include <utility>
#include <vector>

#include "data/alignment.h"
#include "data/coding.h"
#include "data/patterns.h"
#include "data/subsets.h"
#include "likelihood/distances.h"
#include "model/eigen.h"
#include "model/options.h"
#include "model/rates.h"
#include "puzzling/driver.h"
#include "puzzling/tree_list.h"
#include "quartets/evaluation.h"
#include "quartets/numbering.h"
#include "quartets/options.h"
#include "usertrees/options.h"
#include "util/errors.h"
#include "util/parallel.h"
#include "util/random.h"

namespace zandel {
namespace {

// Seconds process 0 spent in each distributed stage as a whole and, of these, in the calls of MPI
// (sending, and waiting for the results of the others), for the lines that ZANDEL_MPI_TIMES asks
// for.
struct stagetimes {
    const char* name;
    double whole = 0, communication = 0;
};
stagetimes evaluationtimes{"quartet evaluation"}, mappingtimes{"likelihood mapping"}, distancetimes{"distances"},
    psteptimes{"puzzling steps"};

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

// True while process 0 is inside a distributed block, when the others may be waiting in a call of
// MPI for its part: should the program end meanwhile, the run is aborted rather than released.
bool blockinprogress = false;

// Process 0's account of one distributed block: its time, and blockinprogress while it lasts.
class blockwork {
public:
    explicit blockwork(stagetimes& times) : whole_(times.whole) { blockinprogress = true; }
    ~blockwork() { blockinprogress = false; }
    blockwork(const blockwork&) = delete;
    blockwork& operator=(const blockwork&) = delete;

private:
    stopwatch whole_;
};

// What process 0 broadcasts to the others: a command and its three arguments.
enum command : std::int64_t {
    release = 0,
    enginestate = 1,
    pstepstart = 2,
    pstepblockwork = 3,
    quartetrangework = 4,
    quartetlklhdswork = 5,
    distanceswork = 6
};
using commandwords = std::int64_t[4];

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

void broadcastcommand(commandwords& words) { broadcast(words, sizeof words); }

void sendcommand(std::int64_t what, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0) {
    commandwords words = {what, a, b, c};
    broadcastcommand(words);
}

template <class Array>
void broadcastarray(Array& a) {
    broadcast(a.data(), a.size() * sizeof(*a.data()));
}

// Process 0's values of the variables to the others.
void sharevalues(std::initializer_list<int*> variables) {
    std::vector<int> words;
    for (const int* v : variables) words.push_back(*v);
    broadcast(words.data(), words.size() * sizeof(int));
    auto word = words.begin();
    for (int* v : variables) *v = *word++;
}

// An array of process 0 to the others, sized there as on process 0.
template <class T>
void sharearray(Vector<T>& v) {
    std::uint64_t n = v.size();
    broadcast(&n, sizeof n);
    if (processrank != 0) ensuresize(v, n);
    broadcastarray(v);
}
template <class T>
void sharearray(Matrix<T>& m) {
    std::uint64_t d[2] = {m.rows(), m.cols()};
    broadcast(d, sizeof d);
    if (processrank != 0) ensuresize(m, d[0], d[1]);
    broadcastarray(m);
}

// What the quartet likelihoods and the pair distances read: the site patterns, the model (its
// eigen system, frequencies, category rates and invariable sites) and the distances the
// optimisations start from. Sent by process 0 before the first block of every distributed stage,
// as the model may have been estimated anew in between; an array keeps its memory while its size
// stays, so the trees of the threads may go on pointing into the patterns.
void shareenginestate() {
    sharevalues({&Maxspc, &Maxsite, &tpmradix, &Numptrn, &numcats, &Numthreads});
    broadcast(&fracinv, sizeof fracinv);
    sharearray(Seqpat);
    sharearray(Weight);
    sharearray(constpat);
    sharearray(Freqtpm);
    sharearray(Eval);
    sharearray(Evec);
    sharearray(Ievc);
    sharearray(Rates);
    sharearray(Distanmat);
}

void startstage(bool newstage, stagetimes& times) {
    if (!newstage) return;
    stopwatch sending(times.communication);
    sendcommand(enginestate);
    shareenginestate();
}

// The part [begin, end) of count items that process rank computes: a contiguous share, in rank
// order.
void share(std::size_t count, int rank, std::size_t& begin, std::size_t& end) {
    begin = count * static_cast<std::size_t>(rank) / static_cast<std::size_t>(processcount);
    end = count * static_cast<std::size_t>(rank + 1) / static_cast<std::size_t>(processcount);
}

// The byte counts and offsets of every process's share of count items of size bytes each, for
// a gather or scatter by process 0.
void sharelayout(std::size_t count, std::size_t size, std::vector<int>& counts, std::vector<int>& offsets) {
    counts.assign(static_cast<std::size_t>(processcount), 0);
    offsets.assign(static_cast<std::size_t>(processcount), 0);
    for (int rank = 0; rank < processcount; rank++) {
        std::size_t begin = 0, end = 0;
        share(count, rank, begin, end);
        counts[static_cast<std::size_t>(rank)] = static_cast<int>((end - begin) * size);
        offsets[static_cast<std::size_t>(rank)] = static_cast<int>(begin * size);
    }
}

// Gathers the shares of count items of size bytes each (every process's share at its place in
// all) into all on process 0; there its own share is already in place.
void gathershares(void* all, std::size_t count, std::size_t size) {
    std::vector<int> counts, offsets;
    sharelayout(count, size, counts, offsets);
    auto* bytes = static_cast<char*>(all);
    const auto me = static_cast<std::size_t>(processrank);
    checked(MPI_Gatherv(processrank == 0 ? MPI_IN_PLACE : bytes + offsets[me], counts[me], MPI_BYTE, bytes,
                        counts.data(), offsets.data(), MPI_BYTE, 0, MPI_COMM_WORLD),
            "gather");
}

// Hands every process its share of count items of size bytes each from all on process 0; each
// process receives its share at its place in all.
void scattershares(void* all, std::size_t count, std::size_t size) {
    std::vector<int> counts, offsets;
    sharelayout(count, size, counts, offsets);
    auto* bytes = static_cast<char*>(all);
    const auto me = static_cast<std::size_t>(processrank);
    void* mine = processrank == 0 ? MPI_IN_PLACE : bytes + offsets[me];
    checked(MPI_Scatterv(bytes, counts.data(), offsets.data(), MPI_BYTE, mine, counts[me], MPI_BYTE, 0, MPI_COMM_WORLD),
            "scatter");
}

// Quartet evaluation: a block of quartet numbers, shared out in whole table bytes. Every process
// evaluates its share into its own table, and the table bytes (and the likelihoods, when the
// likelihood list is written) are gathered into process 0's table in place. communication
// collects the seconds of the MPI calls.
void quartetrangeshare(uli first, std::size_t count, int approx, int usebestq, bool withlklhds,
                       std::vector<QuartetLklhds>& lklhds, double& communication) {
    const std::size_t bytes = (count + 1) / 2;
    std::size_t begin = 0, end = 0;
    share(bytes, processrank, begin, end);
    const std::size_t from = 2 * begin, to = std::min(2 * end, count);
    if (processrank != 0) {
        if (quartetinfo.size() != (numquarts(Maxspc) + std::size_t{1}) / 2) quartetinfo = callocquartets(Maxspc);
        if (withlklhds) lklhds.resize(count);
    }
    std::vector<QuartetLklhds> own(withlklhds ? to - from : 0);
    if (to > from) computequartetrange(first + static_cast<uli>(from), to - from, approx, usebestq, withlklhds, own);
    if (withlklhds) std::copy(own.begin(), own.end(), lklhds.begin() + static_cast<std::ptrdiff_t>(from));
    stopwatch receiving(communication);
    gathershares(quartetinfo.data() + first / 2, bytes, 1);
    if (!withlklhds) return;
    // The shares of likelihoods follow those of the bytes: two quartets a byte, but for the last.
    std::vector<int> counts, offsets;
    sharelayout(bytes, 1, counts, offsets);
    for (std::size_t r = 0; r < counts.size(); r++) {
        const std::size_t b0 = static_cast<std::size_t>(offsets[r]), b1 = b0 + static_cast<std::size_t>(counts[r]);
        offsets[r] = static_cast<int>(2 * b0 * sizeof(QuartetLklhds));
        counts[r] = static_cast<int>((std::min(2 * b1, count) - std::min(2 * b0, count)) * sizeof(QuartetLklhds));
    }
    auto* all = reinterpret_cast<char*>(lklhds.data());
    const auto me = static_cast<std::size_t>(processrank);
    checked(MPI_Gatherv(processrank == 0 ? MPI_IN_PLACE : all + offsets[me], counts[me], MPI_BYTE, all, counts.data(),
                        offsets.data(), MPI_BYTE, 0, MPI_COMM_WORLD),
            "gather");
}

void quartetrangeonprocesses(uli first, std::size_t count, int approx, int usebestq, bool withlklhds, bool newstage,
                             std::vector<QuartetLklhds>& lklhds) {
    const blockwork block(evaluationtimes);
    startstage(newstage, evaluationtimes);
    {
        stopwatch sending(evaluationtimes.communication);
        sendcommand(quartetrangework, static_cast<std::int64_t>(first), static_cast<std::int64_t>(count),
                    approx | (usebestq != 0 ? 2 : 0) | (withlklhds ? 4 : 0));
    }
    quartetrangeshare(first, count, approx, usebestq, withlklhds, lklhds, evaluationtimes.communication);
}

// Likelihood mapping: the quartets drawn on process 0, shared out in contiguous parts; their
// likelihoods gathered back in order. communication collects the seconds of the MPI calls.
void quartetlklhdsshare(std::vector<QuartetTaxa>& quartets, int approx, std::vector<QuartetLklhds>& lklhds,
                        double& communication) {
    const std::size_t count = quartets.size();
    lklhds.resize(count);
    {
        stopwatch sending(communication);
        scattershares(quartets.data(), count, sizeof(QuartetTaxa));
    }
    std::size_t begin = 0, end = 0;
    share(count, processrank, begin, end);
    const std::vector<QuartetTaxa> mine(quartets.begin() + static_cast<std::ptrdiff_t>(begin),
                                        quartets.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<QuartetLklhds> results(mine.size());
    computequartetlklhds(mine, approx, results);
    std::copy(results.begin(), results.end(), lklhds.begin() + static_cast<std::ptrdiff_t>(begin));
    stopwatch receiving(communication);
    gathershares(lklhds.data(), count, sizeof(QuartetLklhds));
}

void quartetlklhdsonprocesses(const std::vector<QuartetTaxa>& quartets, int approx, bool newstage,
                              std::vector<QuartetLklhds>& lklhds) {
    const blockwork block(mappingtimes);
    startstage(newstage, mappingtimes);
    {
        stopwatch sending(mappingtimes.communication);
        sendcommand(quartetlklhdswork, static_cast<std::int64_t>(quartets.size()), approx);
    }
    std::vector<QuartetTaxa> copy(quartets);
    quartetlklhdsshare(copy, approx, lklhds, mappingtimes.communication);
}

// All pairwise distances: the pairs sent to every process, the distances of the contiguous
// shares gathered back. communication collects the seconds of the MPI calls.
void pairdistancesshare(std::vector<std::pair<int, int>>& pairs, std::vector<double>& result, double& communication) {
    std::uint64_t count = pairs.size();
    {
        stopwatch sending(communication);
        broadcast(&count, sizeof count);
        pairs.resize(count);
        broadcast(pairs.data(), count * sizeof pairs[0]);
    }
    result.resize(count);
    std::size_t begin = 0, end = 0;
    share(count, processrank, begin, end);
    const std::vector<std::pair<int, int>> mine(pairs.begin() + static_cast<std::ptrdiff_t>(begin),
                                                pairs.begin() + static_cast<std::ptrdiff_t>(end));
    std::vector<double> distances(mine.size());
    computepairdistances(mine, distances);
    std::copy(distances.begin(), distances.end(), result.begin() + static_cast<std::ptrdiff_t>(begin));
    stopwatch receiving(communication);
    gathershares(result.data(), count, sizeof(double));
}

void pairdistancesonprocesses(const std::vector<std::pair<int, int>>& pairs, std::vector<double>& result) {
    const blockwork block(distancetimes);
    startstage(true, distancetimes);
    {
        stopwatch sending(distancetimes.communication);
        sendcommand(distanceswork);
    }
    std::vector<std::pair<int, int>> copy(pairs);
    pairdistancesshare(copy, result, distancetimes.communication);
}

// The state a puzzling step reads, sent by process 0 once before the first block of steps.
void sharepstepstate(int& maxspc, int& fixedorder) {
    sharevalues({&maxspc, &fixedorder, &readsubset_optn, &outgroup, &psteptreestrlen, &streamseed, &Numthreads,
                 &Maxsubset});
    if (processrank != 0) {
        Maxspc = maxspc;
        if (quartetinfo.size() != (numquarts(maxspc) + std::size_t{1}) / 2) quartetinfo = callocquartets(maxspc);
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
    ensuresize(r.splits, n - 3, n, "step 2 in new_cmatrix");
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
void pstepblockonprocesses(uli first, std::size_t count, int maxspc, int fixedorder,
                           std::vector<pstepresult>& results) {
    const blockwork block(psteptimes);
    if (first == 1) {
        stopwatch sending(psteptimes.communication);
        sendcommand(pstepstart);
        sharepstepstate(maxspc, fixedorder);
    }
    {
        stopwatch sending(psteptimes.communication);
        sendcommand(pstepblockwork, static_cast<std::int64_t>(first), static_cast<std::int64_t>(count));
    }
    std::size_t begin = 0, end = 0;
    share(count, 0, begin, end);
    std::vector<pstepresult> own(end - begin);
    computepstepblock(first, own.size(), maxspc, fixedorder, own);
    for (std::size_t k = 0; k < own.size(); k++) std::swap(results[k], own[k]);
    std::vector<char> bytes;
    stopwatch receiving(psteptimes.communication);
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

// Another process's share of a block of puzzling steps, sent to process 0 as bytes.
void pstepblockshare(uli first, std::size_t count) {
    std::size_t begin = 0, end = 0;
    share(count, processrank, begin, end);
    if (begin == end) return;
    std::vector<pstepresult> results(end - begin);
    computepstepblock(first + begin, results.size(), sharedmaxspc, sharedfixedorder, results);
    std::vector<char> bytes;
    for (const pstepresult& r : results) packstep(r, bytes);
    checked(MPI_Send(bytes.data(), static_cast<int>(bytes.size()), MPI_BYTE, 0, resulttag, MPI_COMM_WORLD), "send");
}

// The other processes: serve the broadcast commands until released.
void serve() {
    std::vector<QuartetLklhds> lklhds;
    std::vector<QuartetTaxa> quartets;
    std::vector<std::pair<int, int>> pairs;
    std::vector<double> distances;
    double unused = 0;  // only process 0 accounts its time
    for (;;) {
        commandwords words = {release, 0, 0, 0};
        broadcastcommand(words);
        switch (words[0]) {
            case release: return;
            case enginestate: shareenginestate(); break;
            case pstepstart: sharepstepstate(sharedmaxspc, sharedfixedorder); break;
            case pstepblockwork: pstepblockshare(static_cast<uli>(words[1]), static_cast<std::size_t>(words[2])); break;
            case quartetrangework:
                quartetrangeshare(static_cast<uli>(words[1]), static_cast<std::size_t>(words[2]),
                                  static_cast<int>(words[3] & 1), static_cast<int>(words[3] >> 1 & 1),
                                  (words[3] & 4) != 0, lklhds, unused);
                break;
            case quartetlklhdswork:
                quartets.resize(static_cast<std::size_t>(words[1]));
                quartetlklhdsshare(quartets, static_cast<int>(words[2]), lklhds, unused);
                break;
            case distanceswork: pairdistancesshare(pairs, distances, unused); break;
            default: halterror("MPI2");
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
    if (blockinprogress) {
        // The program stopped inside a block (its message is out): the others cannot be released.
        std::fflush(stdout);
        std::fflush(stderr);
        MPI_Abort(MPI_COMM_WORLD, 1);
    }
    sendcommand(release);
    if (std::getenv("ZANDEL_MPI_TIMES") != nullptr)
        for (const stagetimes* t : {&distancetimes, &evaluationtimes, &mappingtimes, &psteptimes})
            if (t->whole > 0)
                std::fprintf(stderr, "MPI: %d processes; %s %.3f s, of which %.3f s in communication and waiting\n",
                             processcount, t->name, t->whole, t->communication);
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
    pstepblock = pstepblockonprocesses;
    quartetrangeblock = quartetrangeonprocesses;
    quartetlklhdsblock = quartetlklhdsonprocesses;
    pairdistances = pairdistancesonprocesses;
    blockprocesses = processcount;
    std::atexit(releaseprocesses);
    std::signal(SIGTERM, stoppedbysignal);
    return true;
}

}  // namespace zandel
