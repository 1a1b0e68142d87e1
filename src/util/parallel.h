// Work spread over several threads with results that do not depend on their number: every item
// is computed on its own, into its own slot, and the results are taken up in item order by the
// calling thread.
#pragma once

#include <algorithm>
#include <cstddef>
#include <functional>
#include <utility>
#include <vector>

namespace zandel {

inline int Numthreads = 0;  // threads of the parallel stages (command line -threads=N); 0 the default
inline constexpr int maxthreads = 256;  // the most threads -threads=N sets

// zandel-mpi: the processes of the run on this machine, which share its hardware threads when
// -threads=N is not given, and the processes of the whole run, which share each block of work
// (the blocks grow with them). Both stay 1 in the plain program.
inline int processesonmachine = 1;
inline int blockprocesses = 1;

// The number of threads the parallel stages use: Numthreads, or when it is 0 the hardware threads
// divided among processesonmachine (at least one).
int threadcount();

namespace detail {
// Runs work(i) for every i in [0, count) on the calling thread and threads - 1 helper threads of
// a pool that lives until the program ends (so their per-thread engine state is kept from one
// call to the next); returns when all items are done, throwing again the first exception of an
// item.
void runonpool(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work);
}  // namespace detail

// True on a thread that is running items of a parallelfor (a helper, or the caller meanwhile).
bool inparallelwork();

// Runs work(i) for every i in [0, count) on up to threadcount() threads, the calling thread being
// one of them, and returns when all are done. Which thread runs an item is left to scheduling,
// so work(i) may write only what belongs to item i. With one thread, or one item, or when called
// from inside the items of another parallelfor, everything runs on the calling thread in order.
// The first exception thrown by an item is thrown again here once every thread has stopped.
template <class Work>
void parallelfor(std::size_t count, Work&& work) {
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(threadcount()), count);
    if (threads <= 1 || inparallelwork()) {
        for (std::size_t i = 0; i < count; i++) work(i);
        return;
    }
    detail::runonpool(count, threads, std::function<void(std::size_t)>(std::ref(work)));
}

// Collects items, computes them in blocks and hands each item with its result to consume in the
// order the items were added, on the calling thread. compute(items, results) fills results
// (already sized) for a block, usually with parallelfor. Whatever must happen in order (random
// draws, files, counts, progress) belongs in the code that adds the items or in consume; compute
// must only read shared state.
template <class Item, class Result, class Compute, class Consume>
class OrderedBatch {
public:
    OrderedBatch(std::size_t blocksize, Compute compute, Consume consume)
        : blocksize_(blocksize), compute_(std::move(compute)), consume_(std::move(consume)) {
        items_.reserve(blocksize_);
        results_.reserve(blocksize_);
    }
    // Adds an item; returns true when that completed a block, which was then computed and consumed.
    bool add(const Item& item) {
        items_.push_back(item);
        if (items_.size() < blocksize_) return false;
        flush();
        return true;
    }
    // Computes and consumes the items added so far.
    void flush() {
        if (items_.empty()) return;
        results_.resize(items_.size());
        compute_(items_, results_);
        for (std::size_t i = 0; i < items_.size(); i++) consume_(items_[i], results_[i]);
        items_.clear();
    }

private:
    std::size_t blocksize_;
    Compute compute_;
    Consume consume_;
    std::vector<Item> items_;
    std::vector<Result> results_;
};

}  // namespace zandel
