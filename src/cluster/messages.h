// The messages of zandel-mpi: process 0's commands to the others, broadcasts of values and arrays,
// and the contiguous shares of a block of items that every process computes and process 0
// scatters or gathers in rank order. Every failed call of MPI ends the run.
#pragma once

#include <mpi.h>

#include <cstddef>
#include <cstdint>
#include <initializer_list>
#include <vector>

#include "cluster/processes.h"
#include "util/arrays.h"

namespace zandel {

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
void checked(int code, const char* what);

// Process 0's bytes at data to the others (in pieces: a count of MPI is an int).
void broadcast(void* data, std::size_t bytes);

// Process 0 sends a command with its arguments; the others receive it into words.
void sendcommand(std::int64_t what, std::int64_t a = 0, std::int64_t b = 0, std::int64_t c = 0);
void receivecommand(commandwords& words);

template <class Array>
void broadcastarray(Array& a) {
    broadcast(a.data(), a.size() * sizeof(*a.data()));
}

// Process 0's values of the variables to the others.
void sharevalues(std::initializer_list<int*> variables);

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

// The part [begin, end) of count items that process rank computes: a contiguous share, in rank
// order.
void share(std::size_t count, int rank, std::size_t& begin, std::size_t& end);

// The byte counts and offsets of every process's share of count items of size bytes each, for
// a gather or scatter by process 0.
void sharelayout(std::size_t count, std::size_t size, std::vector<int>& counts, std::vector<int>& offsets);

// Gathers the shares of count items of size bytes each (every process's share at its place in
// all) into all on process 0; there its own share is already in place.
void gathershares(void* all, std::size_t count, std::size_t size);

// Hands every process its share of count items of size bytes each from all on process 0; each
// process receives its share at its place in all.
void scattershares(void* all, std::size_t count, std::size_t size);

}  // namespace zandel
