#include "simulator/pixels/band_pool.h"

#include <algorithm>
#include <atomic>
#include <chrono>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

#include "simulator/sync/cores.h"
#include "simulator/sync/lock.h"

namespace tolvexsim::pixels {

namespace {

bool start_detached(void (*body)(void*), void* argument) {
    try {
        std::thread(body, argument).detach();
        return true;
    } catch (...) {
        return false;
    }
}

// One frame's bands, on its caller's stack until every worker has left it.
struct Job {
    const std::function<void(int64_t)>* band;
    int64_t bands;
    int most_workers;
    std::atomic<int64_t> next{0};
    int workers = 0;  // threads inside the job, the caller included; under the pool's lock
    Lock failure_lock;
    std::exception_ptr failure;  // the first band's that failed

    void run() {
        // fetch_add gives each index to one thread. A thread overshoots once when it finds nothing
        // left, so 3 bands and 2 threads leave `next` at 5.
        for (int64_t i = next.fetch_add(1, std::memory_order_relaxed); i < bands;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                (*band)(i);
            } catch (...) {
                const std::lock_guard hold(failure_lock);
                // The other bands still run after a failure; later exceptions are discarded.
                if (!failure) failure = std::current_exception();
            }
        }
    }
    // True once all bands are handed out, though some may still be running; the end of the job is
    // `workers` reaching 0.
    bool claimed() const { return next.load(std::memory_order_relaxed) >= bands; }
};

// Wake-ups are the cost that matters: a frame of a few megapixels takes a
// millisecond or less on every core. While frames come back to back, the
// caller spins briefly for the last bands' end and workers spin before
// sleeping (a burst of conversions finds them awake); frames that come
// periodically (a stream's previews, every few milliseconds) leave the
// cores to the streams' other threads at once, where spinning on cores
// they share costs CPU time and gains them nothing.
class Pool {
public:
    void run(Job& job) {
        std::unique_lock lock(mutex_);
        const auto now = std::chrono::steady_clock::now();
        back_to_back_ = now - last_end_ < kSpin;
        jobs_.push_back(&job);
        job.workers = 1;
        for (int wanted = job.most_workers - 1 - idle_; wanted > 0 && live_ < kMaxWorkers; --wanted) {
            if (!start_detached(&Pool::worker_main, this)) break;
            ++live_;
        }
        lock.unlock();
        work_.notify_all();
        job.run();
        lock.lock();
        leave(job);
        done_.wait(lock, [&] { return job.workers == 0; }, spin());
        last_end_ = std::chrono::steady_clock::now();
        if (job.failure) std::rethrow_exception(job.failure);
    }

private:
    static constexpr int kMaxWorkers = 64;
    static constexpr auto kIdleEnd = std::chrono::seconds(1);
    static constexpr auto kSpin = std::chrono::microseconds(100);

    // Under the lock.
    std::chrono::nanoseconds spin() const { return back_to_back_ ? kSpin : std::chrono::nanoseconds(0); }

    static void worker_main(void* pool) { static_cast<Pool*>(pool)->work(); }

    // Takes the first job that has bands left and room for one more.
    Job* take() {
        for (Job* job : jobs_)
            if (!job->claimed() && job->workers < job->most_workers) {
                ++job->workers;
                return job;
            }
        return nullptr;
    }

    // Under the lock: one thread is done with the job.
    void leave(Job& job) {
        // A thread leaves after finding no band left, so the first to leave unlists the job,
        // before `workers` can reach 0 and the caller can destroy it.
        if (job.claimed()) jobs_.erase(std::remove(jobs_.begin(), jobs_.end(), &job), jobs_.end());
        // Callers of different jobs share done_, so all are woken to test their own count.
        if (--job.workers == 0) done_.notify_all();
    }

    void work() {
        std::unique_lock lock(mutex_);
        for (;;) {
            Job* job = take();
            if (!job) {
                ++idle_;
                const bool woken = work_.wait_for(
                    lock, kIdleEnd, [&] { return (job = take()) != nullptr; }, spin());
                --idle_;
                if (!woken) break;
            }
            lock.unlock();
            job->run();
            lock.lock();
            leave(*job);
        }
        --live_;
    }

    Lock mutex_;
    Condition work_, done_;
    std::vector<Job*> jobs_;
    int live_ = 0, idle_ = 0;
    std::chrono::steady_clock::time_point last_end_{};  // of the last job
    bool back_to_back_ = false;                          // the last job began within a spin of the one before
};

// Never destroyed: workers may outlive static destruction at exit.
Pool& pool() {
    static Pool* const instance = new Pool;
    return *instance;
}

}  // namespace

int worker_count(int requested, int64_t bands) {
    int64_t count = requested > 0 ? requested : usable_cores();
    return static_cast<int>(std::clamp<int64_t>(count, 1, std::max<int64_t>(bands, 1)));
}

void run_bands(int64_t bands, int workers, const std::function<void(int64_t)>& band) {
    Job job;
    job.band = &band;
    job.bands = bands;
    job.most_workers = std::max(workers, 1);
    // A single worker needs neither the pool's lock nor its threads, so the bands run in order
    // right here.
    if (job.most_workers == 1) {
        job.run();
        if (job.failure) std::rethrow_exception(job.failure);
        return;
    }
    pool().run(job);
}

}  // namespace tolvexsim::pixels
