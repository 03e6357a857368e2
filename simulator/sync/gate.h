// A gate that lets at most a fixed number of threads through at once (a
// counting semaphore over the lock and condition of the hot paths).
#pragma once

#include <mutex>

#include "simulator/sync/lock.h"

namespace tolvexsim {

class Gate {
public:
    explicit Gate(int room) : room_(room > 0 ? room : 1) {}
    Gate(const Gate&) = delete;
    Gate& operator=(const Gate&) = delete;

    void enter() {
        std::unique_lock hold(lock_);
        left_.wait(hold, [&] { return room_ > 0; });
        --room_;
    }
    void leave() {
        {
            const std::lock_guard hold(lock_);
            ++room_;
        }
        left_.notify_one();
    }

    // One passage, for a scope.
    class Passage {
    public:
        explicit Passage(Gate& gate) : gate_(gate) { gate_.enter(); }
        ~Passage() { gate_.leave(); }
        Passage(const Passage&) = delete;
        Passage& operator=(const Passage&) = delete;

    private:
        Gate& gate_;
    };

private:
    Lock lock_;
    Condition left_;
    int room_;
};

}  // namespace tolvexsim
