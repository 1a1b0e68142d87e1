#include "util/parallel.h"

#include <pthread.h>
#include <sched.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <condition_variable>
#include <cstdint>
#include <exception>
#include <mutex>
#include <thread>

namespace zandel {

int threadcount() {
    if (Numthreads > 0) return Numthreads;
    const int hardware = static_cast<int>(std::thread::hardware_concurrency()) / std::max(processesonmachine, 1);
    return std::clamp(hardware, 1, maxthreads);
}

namespace {

thread_local bool parallelwork = false;  // this thread is running items of a parallelfor

// Marks the calling thread as running parallel items for the life of the object.
struct ParallelWork {
    bool before = parallelwork;
    ParallelWork() { parallelwork = true; }
    ~ParallelWork() { parallelwork = before; }
};

// The processors this process may run on (its affinity mask), or the hardware threads.
std::size_t runnableprocessors() {
    cpu_set_t set;
    CPU_ZERO(&set);
    if (sched_getaffinity(0, sizeof set, &set) == 0 && CPU_COUNT(&set) > 0)
        return static_cast<std::size_t>(CPU_COUNT(&set));
    return std::max(1U, std::thread::hardware_concurrency());
}

// Pool threads that sleep between calls. The pool is never destroyed and its threads are
// detached: the program may end (exit) from any point, and no thread must then wait on a lock or
// a condition that is being torn down.
//
// The tree likelihood hands out a call for every pass over the patterns, thousands a second,
// so a call and its end take no lock while the pool threads are awake: a call is published in
// one atomic word (its number and its threads), which the pool threads it needs watch for; the
// lock and the conditions serve only to sleep and to wake. The items are cut into one contiguous
// share per thread, and pool thread h always starts on share h + 1 (the calling thread on share
// 0): the blocks of patterns of a tree likelihood then stay, pass after pass, on the thread
// whose cache holds their partials. A thread whose share is done takes the items left in the
// others.
class WorkerPool {
public:
    void run(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
             const std::function<void()>* side) {
        if (started_ + 1 < threads) {
            const std::lock_guard<std::mutex> hold(mutex_);
            while (started_ + 1 < threads) {
                std::thread(&WorkerPool::threadloop, this, started_).detach();
                started_++;
            }
        }
        job_ = &work;
        failed_ = false;
        error_ = nullptr;
        for (std::size_t t = 0; t < threads; t++) {
            shares_[t].next = t * count / threads;
            shares_[t].end = (t + 1) * count / threads;
        }
        generation_ = generation_ == 0xffffffffU ? 1 : generation_ + 1;  // 32 bits, never 0 (no call)
        ticket_.store(maketicket(generation_, threads));
        // A pool thread that went to sleep before the call saw no call: it is woken. One that goes
        // to sleep now finds the call under the lock (its flag and ticket_ are sequentially
        // consistent, so either this thread sees it asleep or it sees the call).
        for (std::size_t h = 0; h + 1 < threads; h++) {
            if (!pool_[h].asleep.load()) continue;
            { const std::lock_guard<std::mutex> hold(mutex_); }
            pool_[h].wake.notify_one();
        }
        {
            const ParallelWork marked;
            if (side != nullptr) runside(*side);
            drain(0, threads);
        }
        ticket_.store(maketicket(generation_, 0));  // threads that come only now find nothing to do
        auto finished = [this, threads] {
            for (std::size_t h = 0; h + 1 < threads; h++)
                if (pool_[h].working.load() == generation_) return false;
            return true;
        };
        spinuntil(finished);
        if (!finished()) {
            std::unique_lock<std::mutex> lock(mutex_);
            callerwaiting_ = true;
            finished_.wait(lock, finished);
            callerwaiting_ = false;
        }
        job_ = nullptr;
        if (error_) std::rethrow_exception(error_);
    }

    // Returns once every pool thread sleeps until the next call.
    void waitidle() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return asleep_ == started_; });
    }

private:
    // The published call: its number in the high half, its threads in the low half (0 once the
    // calling thread has done its part: nobody joins any more).
    static std::uint64_t maketicket(std::uint64_t generation, std::size_t threads) {
        return generation << 32 | static_cast<std::uint64_t>(threads);
    }
    static std::uint64_t ticketgeneration(std::uint64_t ticket) { return ticket >> 32; }
    static std::size_t ticketthreads(std::uint64_t ticket) { return static_cast<std::size_t>(ticket & 0xffffffffU); }
    // Whether the ticket is a call after the one numbered seen that pool thread h takes part in.
    static bool open(std::uint64_t ticket, std::uint64_t seen, std::size_t h) {
        return ticketgeneration(ticket) != seen && h + 1 < ticketthreads(ticket);
    }

    // Parallel stages of the likelihood come in quick succession (one per trial branch length):
    // a thread that has just finished, or waits for the others, first watches for a while (some
    // hundred microseconds) before it sleeps, which spares the cost of waking it. A call never
    // has more threads than there are processors (see runonpool), so a thread that watches keeps
    // no thread of its own call from a processor.
    template <class Ready>
    static void spinuntil(Ready ready) {
        for (int i = 0; i < 8000 && !ready(); i++) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }

    // Pool thread h takes part in the call published in ticket_ if it is still open. It marks
    // itself working on the call first and then looks again: the caller, which closes the call
    // before it waits for the marks of the call to go, waits for this thread whenever it may take
    // an item (the mark and ticket_ are sequentially consistent). seen becomes the call's number.
    void join(std::uint64_t& seen, std::size_t h) {
        const std::uint64_t generation = ticketgeneration(ticket_.load());
        PoolThread& self = pool_[h];
        self.working = generation;
        const std::uint64_t ticket = ticket_.load();
        if (ticketgeneration(ticket) == generation && open(ticket, seen, h)) {
            seen = generation;
            drain(h + 1, ticketthreads(ticket));
        }
        self.working = 0;
        if (callerwaiting_.load()) {  // the caller sleeps: it looks at the marks again
            { const std::lock_guard<std::mutex> hold(mutex_); }
            finished_.notify_all();
        }
    }

    void threadloop(std::size_t h) {
        parallelwork = true;  // a pool thread never starts a parallel stage of its own
        // Signals that stop the run are taken by the thread that runs the stages, the only one
        // that opens result files, so the files it removes on such a signal cannot be joined by
        // one it opens meanwhile.
        sigset_t stopping;
        sigemptyset(&stopping);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopping, signal);
        pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
        PoolThread& self = pool_[h];
        std::uint64_t seen = 0;
        for (;;) {
            spinuntil([&] { return open(ticket_.load(), seen, h); });
            if (!open(ticket_.load(), seen, h)) {
                std::unique_lock<std::mutex> lock(mutex_);
                self.asleep = true;
                asleep_++;
                idle_.notify_all();
                self.wake.wait(lock, [&] { return open(ticket_.load(), seen, h); });
                asleep_--;
                self.asleep = false;
            }
            join(seen, h);
        }
    }

    // The caller's task beside the items; should it fail, the pool threads take no further items.
    void runside(const std::function<void()>& side) {
        try {
            side();
        } catch (...) {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (!error_) error_ = std::current_exception();
            failed_ = true;
        }
    }

    // Takes the items of share first, then those left in the other shares of the call's threads,
    // until none is left or one has failed.
    void drain(std::size_t first, std::size_t threads) {
        for (std::size_t k = 0; k < threads && !failed_; k++) {
            Share& share = shares_[(first + k) % threads];
            if (share.next.load() >= share.end) continue;  // a look costs less than a claim
            for (std::size_t i = share.next++; i < share.end && !failed_; i = share.next++) {
                try {
                    (*job_)(i);
                } catch (...) {
                    const std::lock_guard<std::mutex> hold(mutex_);
                    if (!error_) error_ = std::current_exception();
                    failed_ = true;
                }
            }
        }
    }

    // A pool thread's flag and condition for sleeping (the flag set and cleared under mutex_)
    // and the number of the call it may be taking items of (0: none), on cache lines of its own.
    struct alignas(64) PoolThread {
        std::atomic<bool> asleep{false};
        std::condition_variable wake;
        // Written at every call: on a line apart from the flag that the caller reads at every call.
        alignas(64) std::atomic<std::uint64_t> working{0};
    };
    // The items of one thread: the next to take and the end; each on a cache line of its own.
    struct alignas(64) Share {
        std::atomic<std::size_t> next{0};
        std::size_t end = 0;
    };

    std::mutex mutex_;
    std::condition_variable finished_, idle_;
    std::size_t started_ = 0;          // pool threads running (changed by the caller only)
    std::size_t asleep_ = 0;           // pool threads waiting for a call (under mutex_)
    std::uint64_t generation_ = 0;     // number of the last call (the caller's), 1 ... 2^32 - 1
    // Each word that several threads change on a cache line of its own.
    alignas(64) std::atomic<std::uint64_t> ticket_{0};  // the call published (see maketicket)
    // The caller sleeps until no pool thread works on the call (set under mutex_).
    std::atomic<bool> callerwaiting_{false};
    // The call: written by the caller before it publishes the ticket, read by the pool threads
    // that take part in it.
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
    PoolThread pool_[maxthreads];
    Share shares_[maxthreads];
};

WorkerPool& thepool() {
    static WorkerPool* pool = new WorkerPool;  // never destroyed, see WorkerPool
    return *pool;
}

}  // namespace

bool inparallelwork() { return parallelwork; }

void waitforidlepool() { thepool().waitidle(); }

namespace detail {

void runonpool(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
               const std::function<void()>* side) {
    // More threads than the processors this process may run on would only take turns on them,
    // and a call of the tree likelihood would wait for a thread's next turn.
    static const std::size_t processors = runnableprocessors();
    threads = std::min({threads, processors, static_cast<std::size_t>(maxthreads)});
    if (threads <= 1) {
        const ParallelWork marked;
        if (side != nullptr) (*side)();
        for (std::size_t i = 0; i < count; i++) work(i);
        return;
    }
    thepool().run(count, threads, work, side);
}

}  // namespace detail

}  // namespace zandel
