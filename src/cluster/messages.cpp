/*
 * Moves data between process 0 and the other MPI processes, by broadcast or by splitting a table
 * into one contiguous share per process. Every transfer is collective with process 0 as root, so
 * all processes must make matching calls in the same order with the same sizes. The gather and
 * scatter take their byte layout from one share rule, and a failed transfer ends the whole run.
 */
#include "cluster/messages.h"

#include <algorithm>
#include <cstdio>
#include <cstdlib>

namespace zandel {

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
    // Reached only if MPI_Abort returns; _Exit flushes no streams, hence the explicit flushes
    // above.
    std::_Exit(1);
}

void broadcast(void* data, std::size_t bytes) {
    // Large tables go in pieces: a count of MPI is an int.
    constexpr std::size_t piece = std::size_t{1} << 30;
    auto* p = static_cast<char*>(data);
    // Zero bytes make no MPI call at all.
    for (std::size_t at = 0; at < bytes; at += piece) {
        const int n = static_cast<int>(std::min(piece, bytes - at));
        checked(MPI_Bcast(p + at, n, MPI_BYTE, 0, MPI_COMM_WORLD), "broadcast");
    }
}

void sendcommand(std::int64_t what, std::int64_t a, std::int64_t b, std::int64_t c) {
    commandwords words = {what, a, b, c};
    broadcast(words, sizeof words);
}

// Pairs with sendcommand on process 0: both sides enter the same broadcast.
void receivecommand(commandwords& words) { broadcast(words, sizeof words); }

void sharevalues(std::initializer_list<int*> variables) {
    std::vector<int> words;
    for (const int* v : variables) words.push_back(*v);
    // Process 0 keeps its values and the others' are overwritten, so the lists must agree in
    // length and order.
    broadcast(words.data(), words.size() * sizeof(int));
    auto word = words.begin();
    for (int* v : variables) *v = *word++;
}

void share(std::size_t count, int rank, std::size_t& begin, std::size_t& end) {
    // Each end equals the next begin, leaving no gap or overlap: 10 items on 4 processes split at
    // 0, 2, 5, 7, 10.
    begin = count * static_cast<std::size_t>(rank) / static_cast<std::size_t>(processcount);
    end = count * static_cast<std::size_t>(rank + 1) / static_cast<std::size_t>(processcount);
}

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

void gathershares(void* all, std::size_t count, std::size_t size) {
    std::vector<int> counts, offsets;
    sharelayout(count, size, counts, offsets);
    auto* bytes = static_cast<char*>(all);
    const auto me = static_cast<std::size_t>(processrank);
    // Process 0's share already lies in place; the others send from the same offset in their own
    // table, so it is addressed as full-sized everywhere.
    checked(MPI_Gatherv(processrank == 0 ? MPI_IN_PLACE : bytes + offsets[me], counts[me], MPI_BYTE, bytes,
                        counts.data(), offsets.data(), MPI_BYTE, 0, MPI_COMM_WORLD),
            "gather");
}

void scattershares(void* all, std::size_t count, std::size_t size) {
    std::vector<int> counts, offsets;
    sharelayout(count, size, counts, offsets);
    auto* bytes = static_cast<char*>(all);
    const auto me = static_cast<std::size_t>(processrank);
    void* mine = processrank == 0 ? MPI_IN_PLACE : bytes + offsets[me];
    checked(MPI_Scatterv(bytes, counts.data(), offsets.data(), MPI_BYTE, mine, counts[me], MPI_BYTE, 0, MPI_COMM_WORLD),
            "scatter");
}

}  // namespace zandel
