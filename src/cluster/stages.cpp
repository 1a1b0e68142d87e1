#include "cluster/stages.h"

#include <mpi.h>

#include <algorithm>
#include <cstdint>
#include <cstdio>
#include <cstring>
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

// Quartet evaluation: a block of quartet numbers, shared out in whole table bytes. Every process
// evaluates its share into its own table, and the table bytes (and the likelihoods, when the
// likelihood list is written) are gathered into process 0's table in place. communication
// collects the seconds of the MPI calls.
void quartetrangeshare(std::uint64_t first, std::size_t count, int approx, int usebestq, bool withlklhds,
                       std::vector<QuartetLklhds>& lklhds, double& communication, const blockside& side) {
    const std::size_t bytes = (count + 1) / 2;
    std::size_t begin = 0, end = 0;
    share(bytes, processrank, begin, end);
    const std::size_t from = 2 * begin, to = std::min(2 * end, count);
    if (processrank != 0) {
        if (quartetinfo.size() != quartettablebytes(Maxspc)) quartetinfo = callocquartets(Maxspc);
        if (withlklhds) lklhds.resize(count);
    }
    std::vector<QuartetLklhds> own(withlklhds ? to - from : 0);
    if (to > from)
        computequartetrange(first + from, to - from, approx, usebestq, withlklhds, own, side);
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

void quartetrangeonprocesses(std::uint64_t first, std::size_t count, int approx, int usebestq, bool withlklhds, bool newstage,
                             std::vector<QuartetLklhds>& lklhds, const blockside& side) {
    const blockwork block(evaluationtimes);
    startstage(newstage, evaluationtimes);
    {
        stopwatch sending(evaluationtimes.communication);
        sendcommand(quartetrangework, static_cast<std::int64_t>(first), static_cast<std::int64_t>(count),
                    approx | (usebestq != 0 ? 2 : 0) | (withlklhds ? 4 : 0));
    }
    quartetrangeshare(first, count, approx, usebestq, withlklhds, lklhds, evaluationtimes.communication, side);
}

// Likelihood mapping: the quartets drawn on process 0, shared out in contiguous parts; their
// likelihoods gathered back in order. communication collects the seconds of the MPI calls.
void quartetlklhdsshare(std::vector<QuartetTaxa>& quartets, int approx, std::vector<QuartetLklhds>& lklhds,
                        double& communication, const blockside& side) {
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
    computequartetlklhds(mine, approx, results, side);
    std::copy(results.begin(), results.end(), lklhds.begin() + static_cast<std::ptrdiff_t>(begin));
    stopwatch receiving(communication);
    gathershares(lklhds.data(), count, sizeof(QuartetLklhds));
}

void quartetlklhdsonprocesses(const std::vector<QuartetTaxa>& quartets, int approx, bool newstage,
                              std::vector<QuartetLklhds>& lklhds, const blockside& side) {
    const blockwork block(mappingtimes);
    startstage(newstage, mappingtimes);
    {
        stopwatch sending(mappingtimes.communication);
        sendcommand(quartetlklhdswork, static_cast<std::int64_t>(quartets.size()), approx);
    }
    std::vector<QuartetTaxa> copy(quartets);
    quartetlklhdsshare(copy, approx, lklhds, mappingtimes.communication, side);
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
        if (quartetinfo.size() != quartettablebytes(maxspc)) quartetinfo = callocquartets(maxspc);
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

// The other processes' buffers, kept from one block to the next.
std::vector<QuartetLklhds> servedlklhds;
std::vector<QuartetTaxa> servedquartets;
std::vector<std::pair<int, int>> servedpairs;
std::vector<double> serveddistances;
double unused = 0;  // only process 0 accounts its time

}  // namespace

void distributestages() {
    pstepblock = pstepblockonprocesses;
    quartetrangeblock = quartetrangeonprocesses;
    quartetlklhdsblock = quartetlklhdsonprocesses;
    pairdistances = pairdistancesonprocesses;
}

bool insideblock() { return blockinprogress; }

void servecommand(const commandwords& words) {
    switch (words[0]) {
        case enginestate: shareenginestate(); break;
        case pstepstart: sharepstepstate(sharedmaxspc, sharedfixedorder); break;
        case pstepblockwork: pstepblockshare(static_cast<uli>(words[1]), static_cast<std::size_t>(words[2])); break;
        case quartetrangework:
            quartetrangeshare(static_cast<std::uint64_t>(words[1]), static_cast<std::size_t>(words[2]),
                              static_cast<int>(words[3] & 1), static_cast<int>(words[3] >> 1 & 1), (words[3] & 4) != 0,
                              servedlklhds, unused, nothingbeside);
            break;
        case quartetlklhdswork:
            servedquartets.resize(static_cast<std::size_t>(words[1]));
            quartetlklhdsshare(servedquartets, static_cast<int>(words[2]), servedlklhds, unused, nothingbeside);
            break;
        case distanceswork: pairdistancesshare(servedpairs, serveddistances, unused); break;
        default: halterror("MPI2");
    }
}

void printstagetimes() {
    for (const stagetimes* t : {&distancetimes, &evaluationtimes, &mappingtimes, &psteptimes})
        if (t->whole > 0)
            std::fprintf(stderr, "MPI: %d processes; %s %.3f s, of which %.3f s in communication and waiting\n",
                         processcount, t->name, t->whole, t->communication);
}

}  // namespace zandel
