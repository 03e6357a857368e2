#pragma once
// How a delivery into a single-threaded apartment lets that apartment end it.
//
// The SDK's thread hands the call into the apartment to a worker thread of
// the relay and waits, ready to run work of the apartment's in the meantime.
// A call that waits for deliveries (a Remove, a Stop, a close, the last
// release), made by the client from inside that very delivery, then runs on
// the SDK's thread, where the SDK knows it for a call from inside its own
// delivery and does not wait for it: the apartment's thread waits for it,
// serving the apartment, instead of waiting for a delivery that waits for it.

#include <windows.h>

#include <atomic>

namespace tolvex {

class DeliveryRelay {
public:
    DeliveryRelay() noexcept;
    ~DeliveryRelay();
    DeliveryRelay(const DeliveryRelay&) = delete;
    DeliveryRelay& operator=(const DeliveryRelay&) = delete;

    // Whether the worker runs; without it deliveries are made in place.
    explicit operator bool() const noexcept { return worker_ != nullptr; }

    // On the SDK's thread: `call(context)` on the worker, and meanwhile here
    // whatever the apartment hands in. A delivery that finds the worker busy
    // with another (a snapshot's, taken on a second thread or from inside the
    // first) makes its call in place.
    HRESULT deliver(HRESULT (*call)(void*), void* context) noexcept;

    // A piece of work for the SDK's thread: run() there, done() signalled after.
    struct Job {
        virtual void run() noexcept = 0;
        HANDLE done = nullptr;

    protected:
        ~Job() = default;
    };

    // The relay whose delivery the calling thread is inside of, if any.
    static DeliveryRelay* current() noexcept;
    // Runs `job` on the delivering thread, serving the apartment until it is
    // done; false, with nothing run, when no delivery waits on the worker.
    bool run_in_delivery(Job& job) noexcept;

    // Marks the apartment's thread as inside a delivery of `relay` for the scope.
    class Inside {
    public:
        explicit Inside(DeliveryRelay& relay) noexcept;
        ~Inside();
        Inside(const Inside&) = delete;
        Inside& operator=(const Inside&) = delete;

    private:
        DeliveryRelay* outer_;
    };

private:
    static DWORD WINAPI work(void* self) noexcept;

    HANDLE request_ = nullptr, answered_ = nullptr, job_ready_ = nullptr;
    HANDLE worker_ = nullptr;
    bool stopping_ = false;
    std::atomic<bool> relaying_{false};
    HRESULT (*call_)(void*) = nullptr;
    void* context_ = nullptr;
    HRESULT answer_ = S_OK;
    Job* job_ = nullptr;
};

}  // namespace tolvex
