// A lock and a condition over word_wait.h, for the simulator's hot paths
// (the conversion workers, streams, delivery lists). std::mutex and
// std::condition_variable of the Windows toolchain go through a threads
// library that makes each wait and wake a kernel event, many times the cost
// of a futex; these cost a compare-and-swap when nobody waits and one
// address wait or wake when somebody does. Both work with std::lock_guard
// and std::unique_lock.
#pragma once

#include <atomic>
#include <chrono>
#include <cstdint>
#include <mutex>

#include "simulator/sync/word_wait.h"

namespace tolvexsim {

inline void spin_pause() noexcept {
#if defined(__x86_64__) || defined(__i386__)
    __builtin_ia32_pause();
#endif
}

class Lock {
public:
    Lock() = default;
    Lock(const Lock&) = delete;
    Lock& operator=(const Lock&) = delete;

    void lock() noexcept {
        uint32_t free = 0;
        if (!state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire)) lock_contended();
    }
    bool try_lock() noexcept {
        uint32_t free = 0;
        return state_.compare_exchange_strong(free, kHeld, std::memory_order_acquire);
    }
    void unlock() noexcept {
        if (state_.exchange(0, std::memory_order_release) == kSleepers) wake_one(state_);
    }

private:
    static constexpr uint32_t kHeld = 1, kSleepers = 2;
    static constexpr int kSpins = 100;  // a holder keeps the lock for a few hundred instructions

    void lock_contended() noexcept {
        for (int i = 0; i < kSpins; ++i) {
            spin_pause();
            uint32_t free = 0;
            if (state_.load(std::memory_order_relaxed) == 0 &&
                state_.compare_exchange_weak(free, kHeld, std::memory_order_acquire))
                return;
        }
        // Marked as slept on: the holder's unlock then wakes one sleeper.
        while (state_.exchange(kSleepers, std::memory_order_acquire) != 0) wait_word(state_, kSleepers, kNoTimeout);
    }

    std::atomic<uint32_t> state_{0};  // 0 free, kHeld, or kSleepers (held, and somebody may sleep on it)
};

// Waits for a change that another thread makes under the same Lock and then
// announces with notify_*(). `spin` is how long a waiter keeps checking
// before it sleeps: worth it where the next notification usually comes
// within microseconds (the conversion workers between back-to-back frames),
// and harmful where the waiter would take a core that others need.
class Condition {
public:
    Condition() = default;
    Condition(const Condition&) = delete;
    Condition& operator=(const Condition&) = delete;

    template <class Ready>
    void wait(std::unique_lock<Lock>& lock, Ready ready, std::chrono::nanoseconds spin = {}) {
        while (!ready()) wait_once(lock, kNoTimeout, spin);
    }

    // False when the deadline passed with `ready` still false.
    template <class Clock, class Duration, class Ready>
    bool wait_until(std::unique_lock<Lock>& lock, std::chrono::time_point<Clock, Duration> deadline, Ready ready,
                    std::chrono::nanoseconds spin = {}) {
        while (!ready()) {
            const auto now = Clock::now();
            if (now >= deadline) return false;
            wait_once(lock,
                      std::chrono::duration_cast<std::chrono::nanoseconds>(deadline - now) + std::chrono::nanoseconds(1),
                      spin);
        }
        return true;
    }

    template <class Rep, class Period, class Ready>
    bool wait_for(std::unique_lock<Lock>& lock, std::chrono::duration<Rep, Period> timeout, Ready ready,
                  std::chrono::nanoseconds spin = {}) {
        return wait_until(lock, std::chrono::steady_clock::now() + timeout, ready, spin);
    }

    void notify_all() noexcept {
        sequence_.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) > 0) wake_all(sequence_);
    }
    void notify_one() noexcept {
        sequence_.fetch_add(1, std::memory_order_seq_cst);
        if (sleepers_.load(std::memory_order_seq_cst) > 0) wake_one(sequence_);
    }

private:
    // One sleep: the sequence is read under the lock, so a notification made
    // after the caller saw its condition false changes it and ends the sleep.
    void wait_once(std::unique_lock<Lock>& lock, std::chrono::nanoseconds timeout, std::chrono::nanoseconds spin) {
        const uint32_t seen = sequence_.load(std::memory_order_relaxed);
        lock.unlock();
        if (!spun_to_change(seen, spin)) {
            // Counted before the word is compared: a notifier that changes
            // the word after this sees the sleeper and wakes it.
            sleepers_.fetch_add(1, std::memory_order_seq_cst);
            wait_word(sequence_, seen, timeout);
            sleepers_.fetch_sub(1, std::memory_order_relaxed);
        }
        lock.lock();
    }

    bool spun_to_change(uint32_t seen, std::chrono::nanoseconds spin) const noexcept {
        if (spin.count() <= 0) return false;
        const auto until = std::chrono::steady_clock::now() + spin;
        for (;;) {
            for (int i = 0; i < 64; ++i) {
                if (sequence_.load(std::memory_order_acquire) != seen) return true;
                spin_pause();
            }
            if (std::chrono::steady_clock::now() >= until) return false;
        }
    }

    std::atomic<uint32_t> sequence_{0};
    std::atomic<uint32_t> sleepers_{0};
};

}  // namespace tolvexsim
