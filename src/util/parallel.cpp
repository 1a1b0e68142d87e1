#include "util/parallel.h"

#include <atomic>
#include <condition_variable>
#include <exception>
#include <mutex>
#include <thread>

namespace zandel {

int threadcount() {
    if (Numthreads > 0) return Numthreads;
    const unsigned hardware = std::thread::hardware_concurrency();
    return hardware > 0 ? std::min(static_cast<int>(hardware), maxthreads) : 1;
}

namespace {

// Helper threads that sleep between calls. The pool is never destroyed and its threads are
// detached: the program may end (exit) from any point, and no thread must then wait on a lock or
// a condition that is being torn down.
class WorkerPool {
public:
    void run(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) {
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
        wake_.notify_all();
        drain();
        std::unique_lock<std::mutex> lock(mutex_);
        wanted_ = 0;  // helpers that wake only now find nothing to do
        finished_.wait(lock, [this] { return busy_ == 0; });
        job_ = nullptr;
        if (error_) std::rethrow_exception(error_);
    }

private:
    void helperloop() {
        std::size_t seen = 0;
        std::unique_lock<std::mutex> lock(mutex_);
        for (;;) {
            wake_.wait(lock, [&] { return generation_ != seen && wanted_ > 0; });
            seen = generation_;
            wanted_--;
            busy_++;
            lock.unlock();
            drain();
            lock.lock();
            if (--busy_ == 0) finished_.notify_all();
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
    std::condition_variable wake_, finished_;
    std::size_t started_ = 0;     // helper threads running
    std::size_t generation_ = 0;  // number of the current call
    std::size_t wanted_ = 0;      // helpers still to join the current call
    std::size_t busy_ = 0;        // helpers working on it
    const std::function<void(std::size_t)>* job_ = nullptr;
    std::size_t count_ = 0;
    std::atomic<std::size_t> next_{0};
    std::atomic<bool> failed_{false};
    std::exception_ptr error_;
};

}  // namespace

namespace detail {

void runonpool(std::size_t count, std::size_t threads, const std::function<void(std::size_t)>& work) {
    static WorkerPool* pool = new WorkerPool;  // never destroyed, see WorkerPool
    pool->run(count, threads, work);
}

}  // namespace detail

}  // namespace zandel
