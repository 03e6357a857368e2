#include "simulator/pixels/band_pool.h"

#include <algorithm>
#include <atomic>
#include <exception>
#include <mutex>
#include <thread>
#include <vector>

namespace tolvexsim::pixels {

int worker_count(int requested, int64_t bands) {
    int64_t count = requested > 0 ? requested : std::max(1u, std::thread::hardware_concurrency());
    return static_cast<int>(std::clamp<int64_t>(count, 1, std::max<int64_t>(bands, 1)));
}

void run_bands(int64_t bands, int workers, const std::function<void(int64_t)>& band) {
    std::atomic<int64_t> next{0};
    std::exception_ptr failure;
    std::mutex failure_lock;
    auto work = [&] {
        for (int64_t i = next.fetch_add(1, std::memory_order_relaxed); i < bands;
             i = next.fetch_add(1, std::memory_order_relaxed)) {
            try {
                band(i);
            } catch (...) {
                const std::lock_guard<std::mutex> hold(failure_lock);
                if (!failure) failure = std::current_exception();
            }
        }
    };
    std::vector<std::thread> threads;
    threads.reserve(static_cast<size_t>(std::max(workers - 1, 0)));
    // A thread that cannot be made leaves its bands to the others.
    for (int t = 1; t < workers; ++t) {
        try {
            threads.emplace_back(work);
        } catch (...) {
            break;
        }
    }
    work();
    for (std::thread& t : threads) t.join();
    if (failure) std::rethrow_exception(failure);
}

}  // namespace tolvexsim::pixels
