// Registrations that frames are delivered to (client callbacks, frame sinks),
// with the removal guarantee:
//   - remove() returns only after every delivery through that registration
//     has finished, and no delivery through it starts after remove() returns;
//   - a removal made inside a delivery, on the delivering thread, does not
//     wait for that delivery (it would wait for itself): it waits only for
//     deliveries on other threads;
//   - no lock is held while a target runs, so a target may add, remove or
//     call anything.
// A delivery copies the live entries into a fixed array (no allocation per
// frame), then for each entry still registered marks it running, calls it
// and unmarks it. Only the call itself counts as running, so a target that
// removes another registration of the same list (a later one of the same
// batch) never waits for its own thread.
#pragma once

#include <atomic>
#include <cstdint>
#include <memory>
#include <mutex>
#include <vector>

#include "simulator/sync/lock.h"

namespace tolvexsim::model {

namespace delivery_detail {
// The entries this thread is delivering through right now (nested
// deliveries: a callback that takes a snapshot delivers again).
struct ThreadDeliveries {
    static constexpr int kDepth = 8;
    const void* entries[kDepth];
    int depth = 0;
    int count(const void* entry) const {
        int n = 0;
        for (int i = 0; i < depth && i < kDepth; ++i) n += entries[i] == entry;
        return n;
    }
};
ThreadDeliveries& thread_deliveries();
}  // namespace delivery_detail

template <class Target>
class DeliveryList {
public:
    static constexpr int kCapacity = 32;

    ~DeliveryList() { clear(); }

    // False when the list already holds kCapacity registrations.
    bool add(int32_t id, Target target) {
        auto entry = std::make_shared<Entry>(id, std::move(target));
        std::lock_guard lock(mutex_);
        if (entries_.size() >= kCapacity) return false;
        entries_.push_back(std::move(entry));
        size_.store(entries_.size(), std::memory_order_release);
        return true;
    }

    // False when no registration has that id.
    bool remove(int32_t id) {
        return remove_first([&](const Entry& e) { return e.id == id; });
    }

    // Removes the first registration whose target equals `target`.
    bool remove_target(const Target& target) {
        return remove_first([&](const Entry& e) { return e.target == target; });
    }

    void clear() {
        while (remove_first([](const Entry&) { return true; })) {
        }
    }

    bool empty() const { return size_.load(std::memory_order_acquire) == 0; }

    // Calls deliver(target) for every registration, outside the lock.
    template <class Deliver>
    void deliver(Deliver&& deliver) {
        std::shared_ptr<Entry> batch[kCapacity];
        int n = 0;
        {
            std::lock_guard lock(mutex_);
            for (const auto& e : entries_) batch[n++] = e;
        }
        auto& mine = delivery_detail::thread_deliveries();
        for (int i = 0; i < n; ++i) {
            Entry& e = *batch[i];
            {
                // Checked under the lock that remove() holds while it marks the
                // entry: no delivery starts once remove() has marked it.
                std::lock_guard lock(mutex_);
                if (e.removed.load(std::memory_order_relaxed)) {
                    batch[i].reset();
                    continue;
                }
                ++e.running;
            }
            if (mine.depth < delivery_detail::ThreadDeliveries::kDepth) mine.entries[mine.depth] = &e;
            ++mine.depth;
            deliver(static_cast<const Target&>(e.target));
            --mine.depth;
            {
                std::lock_guard lock(mutex_);
                --e.running;
            }
            finished_.notify_all();
            batch[i].reset();
        }
    }

private:
    struct Entry {
        Entry(int32_t i, Target t) : id(i), target(std::move(t)) {}
        int32_t id;
        Target target;
        std::atomic<bool> removed{false};
        int running = 0;  // deliveries that hold this entry (guarded by mutex_)
    };

    template <class Match>
    bool remove_first(Match&& match) {
        std::unique_lock lock(mutex_);
        auto it = entries_.begin();
        while (it != entries_.end() && !match(**it)) ++it;
        if (it == entries_.end()) return false;
        std::shared_ptr<Entry> entry = std::move(*it);
        entries_.erase(it);
        size_.store(entries_.size(), std::memory_order_release);
        entry->removed.store(true, std::memory_order_release);
        const int own = delivery_detail::thread_deliveries().count(entry.get());
        finished_.wait(lock, [&] { return entry->running <= own; });
        return true;
    }

    Lock mutex_;
    Condition finished_;
    std::vector<std::shared_ptr<Entry>> entries_;
    std::atomic<size_t> size_{0};
};

}  // namespace tolvexsim::model
