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
// Runs work(i) for every i in [0, count) on the calling thread and threads - 1 pool threads of
// a pool that lives until the program ends (so their per-thread engine state is kept from one
// call to the next); returns when all items are done, throwing again the first exception of an
// item. side, when not null, runs on the calling thread before it joins the items.
void runonpool(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
               const std::function<void()>* side = nullptr);
}  // namespace detail

// True on a thread that is running items of a parallelfor (a pool thread, or the caller meanwhile).
bool inparallelwork();

// Returns once every pool thread sleeps until the next parallel stage: none is
// starting, working or about to sleep, so none holds a lock of the allocator or the pool. A
// process forks only then, as the child has only the thread that forked.
void waitforidlepool();

// Runs work(i) for every i in [0, count) on up to threadcount() threads, the calling thread being
// one of them, and returns when all are done. Which thread runs an item is left to scheduling,
// so work(i) may write only what belongs to item i. The items are cut into one contiguous share
// per thread, and each thread starts on its own share, the same one from call to call; one that
// is done takes what is left of the others. So items that use what the same items wrote in the
// call before mostly find it in their thread's cache. With one thread, or one item, or when called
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

// A side task that does nothing.
inline const std::function<void()> nothingbeside = [] {};

// As parallelfor, but the calling thread first runs side() while the other threads start on the
// items, and then joins them; with one thread side() runs first, then the items in order. So work
// that must stay on the calling thread overlaps the items; side() must not touch what the items
// read or write. An exception of side() stops the items and is thrown again here.
template <class Work, class Side>
void parallelforbeside(std::size_t count, Work&& work, Side&& side) {
    const std::size_t threads = std::min<std::size_t>(static_cast<std::size_t>(threadcount()), count);
    if (threads <= 1 || inparallelwork()) {
        side();
        for (std::size_t i = 0; i < count; i++) work(i);
        return;
    }
    const std::function<void()> sidetask(std::ref(side));
    detail::runonpool(count, threads, std::function<void(std::size_t)>(std::ref(work)), &sidetask);
}

// Collects items, computes them in blocks and hands each item with its result to consume in the
// order the items were added, on the calling thread. A block is computed while the block before
// it is consumed: compute(items, results, side) fills results (already sized) for a block and
// runs side() (the consuming of the block before) once on the calling thread meanwhile, usually
// with parallelforbeside. Whatever must happen in order (random draws, files, counts, progress)
// belongs in the code that adds the items or in consume, and the two must not depend on each
// other, as the items of a block are added before the block before is consumed; compute must
// only read shared state.
template <class Item, class Result, class Compute, class Consume>
class OrderedBatch {
public:
    OrderedBatch(std::size_t blocksize, Compute compute, Consume consume)
        : blocksize_(blocksize), compute_(std::move(compute)), consume_(std::move(consume)) {
        items_.reserve(blocksize_);
        results_.reserve(blocksize_);
    }
    // Adds an item; returns true when that completed a block, which was then computed while the
    // block before was consumed.
    bool add(const Item& item) {
        items_.push_back(item);
        if (items_.size() < blocksize_) return false;
        advance();
        return true;
    }
    // Computes and consumes every item added so far.
    void flush() {
        advance();
        consumepending();
    }

private:
    // Computes the items collected while the block before them is consumed; they are then the
    // block to consume.
    void advance() {
        if (items_.empty()) return;
        results_.resize(items_.size());
        compute_(items_, results_, [this] { consumepending(); });
        consumepending();  // when compute did not run it
        std::swap(items_, pendingitems_);
        std::swap(results_, pendingresults_);
        items_.clear();
    }
    void consumepending() {
        for (std::size_t i = 0; i < pendingitems_.size(); i++) consume_(pendingitems_[i], pendingresults_[i]);
        pendingitems_.clear();
    }

    std::size_t blocksize_;
    Compute compute_;
    Consume consume_;
    std::vector<Item> items_, pendingitems_;
    std::vector<Result> results_, pendingresults_;
};

}  // namespace zandel
