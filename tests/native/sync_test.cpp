// The lock and condition of the hot paths, over the host's word waits.
#include <gtest/gtest.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>
#include <vector>

#include "simulator/sync/gate.h"
#include "simulator/sync/lock.h"

namespace {

using namespace std::chrono_literals;
using tolvexsim::Condition;
using tolvexsim::Gate;
using tolvexsim::Lock;

// Threads that take the lock many times each, some sleeping on it, lose no
// increment; with and without a spin before the condition sleeps.
TEST(Sync, LockAndConditionHandOverEveryValue) {
    for (auto spin : {0us, 50us}) {
        Lock lock;
        Condition changed;
        long counter = 0, handed = 0;
        bool full = false;
        std::vector<std::thread> threads;
        constexpr int kThreads = 6, kEach = 20000;
        for (int t = 0; t < kThreads; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < kEach; ++i) {
                    const std::lock_guard hold(lock);
                    ++counter;
                }
            });
        // A producer and a consumer handing values over one at a time.
        std::thread consumer([&] {
            for (int i = 0; i < 2000; ++i) {
                std::unique_lock hold(lock);
                changed.wait(hold, [&] { return full; }, spin);
                ++handed;
                full = false;
                changed.notify_all();
            }
        });
        for (int i = 0; i < 2000; ++i) {
            std::unique_lock hold(lock);
            changed.wait(hold, [&] { return !full; }, spin);
            full = true;
            changed.notify_one();
        }
        consumer.join();
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(counter, long{kThreads} * kEach);
        EXPECT_EQ(handed, 2000);
    }
}

TEST(Sync, TimedWaitEndsAtItsDeadlineOrAtTheChange) {
    Lock lock;
    Condition changed;
    bool ready = false;
    std::unique_lock hold(lock);
    const auto start = std::chrono::steady_clock::now();
    EXPECT_FALSE(changed.wait_for(hold, 20ms, [&] { return ready; }));
    EXPECT_GE(std::chrono::steady_clock::now() - start, 20ms);
    std::thread setter([&] {
        const std::lock_guard h(lock);
        ready = true;
        changed.notify_all();
    });
    EXPECT_TRUE(changed.wait_for(hold, 60s, [&] { return ready; }));
    hold.unlock();
    setter.join();
}

// However many threads come, no more than the gate's room are inside at
// once, every one gets through, and a room of zero still lets one through.
TEST(Sync, GateLetsThroughNoMoreThanItsRoom) {
    for (int room : {0, 1, 3}) {
        Gate gate(room);
        std::atomic<int> inside{0}, most{0}, passed{0};
        std::vector<std::thread> threads;
        for (int t = 0; t < 8; ++t)
            threads.emplace_back([&] {
                for (int i = 0; i < 500; ++i) {
                    const Gate::Passage passage(gate);
                    const int now = inside.fetch_add(1) + 1;
                    for (int seen = most.load(); now > seen && !most.compare_exchange_weak(seen, now);) {
                    }
                    std::this_thread::yield();
                    inside.fetch_sub(1);
                    passed.fetch_add(1);
                }
            });
        for (std::thread& t : threads) t.join();
        EXPECT_EQ(passed.load(), 8 * 500);
        EXPECT_LE(most.load(), std::max(room, 1));
        EXPECT_GE(most.load(), 1);
    }
}

}  // namespace
