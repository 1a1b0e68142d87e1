#include "util/parallel.h"

#include <pthread.h>

#include <algorithm>
#include <csignal>
#include <atomic>
#include <condition_variable>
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

// Helper threads that sleep between calls. The pool is never destroyed and its threads are
// detached: the program may end (exit) from any point, and no thread must then wait on a lock or
// a condition that is being torn down.
class WorkerPool {
public:
    void run(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work,
             const std::function<void()>* side) {
        {
            std::unique_lock<std::mutex> lock(mutex_);
            while (started_ + 1 < threads) {
                std::thread(&WorkerPool::helperloop, this).detach();
                started_++;
            }
            job_ = &work;
            count_ = count;
            next_ = 0;
            failed_ = false;
            error_ = nullptr;
            wanted_ = threads - 1;
            generation_++;
        }
        for (std::size_t t = 1; t < threads; t++) wake_.notify_one();
        {
            const ParallelWork marked;
            if (side != nullptr) runside(*side);
            drain();
        }
        {
            const std::lock_guard<std::mutex> hold(mutex_);
            wanted_ = 0;  // helpers that wake only now find nothing to do
        }
        spinuntil([this] { return busy_ == 0; });
        std::unique_lock<std::mutex> lock(mutex_);
        finished_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
        if (error_) std::rethrow_exception(error_);
    }

    // Returns once every helper sleeps until the next call.
    void waitidle() {
        std::unique_lock<std::mutex> lock(mutex_);
        idle_.wait(lock, [this] { return asleep_ == started_; });
    }

private:
    // Parallel stages of the likelihood come in quick succession (one per trial branch length):
    // a thread that has just finished, or waits for the others, first watches for a while before
    // it sleeps, which spares the cost of waking it.
    template <class Ready>
    static void spinuntil(Ready ready) {
        for (int i = 0; i < 4000 && !ready(); i++) {
#if defined(__x86_64__) || defined(__i386__)
            __builtin_ia32_pause();
#endif
        }
    }

    void helperloop() {
        parallelwork = true;  // a helper never starts a parallel stage of its own
        // Signals that stop the run are taken by the thread that runs the stages, the only one
        // that opens result files, so the files it removes on such a signal cannot be joined by
        // one it opens meanwhile.
        sigset_t stopping;
        sigemptyset(&stopping);
        for (const int signal : {SIGINT, SIGTERM, SIGHUP}) sigaddset(&stopping, signal);
        pthread_sigmask(SIG_BLOCK, &stopping, nullptr);
        std::size_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            lock.unlock();
            spinuntil([&] { return generation_ != seen && wanted_ > 0; });
            lock.lock();
            asleep_++;
            idle_.notify_all();
            wake_.wait(lock, [&] { return generation_ != seen && wanted_ > 0; });
            asleep_--;
            seen = generation_;
            wanted_--;
            busy_++;
            lock.unlock();
            drain();
            lock.lock();
            if (--busy_ == 0) finished_.notify_all();
        }
    }

    // The caller's task beside the items; should it fail, the helpers take no further items.
    void runside(const std::function<void()>& side) {
        try {
            side();
        } catch (...) {
            const std::lock_guard<std::mutex> hold(mutex_);
            if (!error_) error_ = std::current_exception();
            failed_ = true;
        }
    }

    // Takes items until none is left or one has failed.
    void drain() {
        for (std::size_t i = next_++; i < count_ && !failed_; i = next_++) {
            try {
                (*job_)(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(mutex_);
                if (!error_) error_ = std::current_exception();
                failed_ = true;
            }
        }
    }

    std::mutex mutex_;
    std::condition_variable wake_, finished_, idle_;
    // Changed only under mutex_; atomic so that a spinning thread may watch them without it.
    std::size_t started_ = 0;                   // helper threads running
    std::size_t asleep_ = 0;                    // helper threads waiting for a call
    std::atomic<std::size_t> generation_{0};  // number of the current call
    std::atomic<std::size_t> wanted_{0};      // helpers still to join the current call
    std::atomic<std::size_t> busy_{0};        // helpers working on it
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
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
    thepool().run(count, threads, work, side);
}

}  // namespace detail

}  // namespace zandel
