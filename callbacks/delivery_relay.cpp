/*
 * Runs one call at a time on a worker thread while the thread that brought it waits and executes
 * any job handed in. Three auto-reset events drive the exchange, for a request, its answer and a
 * ready job. The plain fields that an event announces are written before it is set.
 */
#include "callbacks/delivery_relay.h"

#include <objbase.h>

#include "callbacks/pumping_call.h"
#include "callbacks/thread_slot.h"

namespace tolvex {

namespace {

// The relay each thread is inside a delivery of.
const ThreadSlot g_current;

HANDLE new_event() noexcept { return CreateEventW(nullptr, FALSE, FALSE, nullptr); }

}  // namespace

DeliveryRelay::DeliveryRelay() noexcept : request_(new_event()), answered_(new_event()), job_ready_(new_event()) {
    if (request_ && answered_ && job_ready_) worker_ = CreateThread(nullptr, 0, &DeliveryRelay::work, this, 0, nullptr);
}

DeliveryRelay::~DeliveryRelay() {
    if (worker_) {
        // Set before the event, so that the worker it wakes leaves its loop instead of making a
        // call.
        stopping_ = true;
        SetEvent(request_);
        WaitForSingleObject(worker_, INFINITE);
        CloseHandle(worker_);
    }
    for (HANDLE event : {request_, answered_, job_ready_})
        if (event) CloseHandle(event);
}

DWORD WINAPI DeliveryRelay::work(void* context) noexcept {
    auto& self = *static_cast<DeliveryRelay*>(context);
    const HRESULT com = CoInitializeEx(nullptr, COINIT_MULTITHREADED);
    for (;;) {
        WaitForSingleObject(self.request_, INFINITE);
        if (self.stopping_) break;
        self.answer_ = self.call_(self.context_);
        SetEvent(self.answered_);
    }
    if (SUCCEEDED(com)) CoUninitialize();
    return 0;
}

HRESULT DeliveryRelay::deliver(HRESULT (*call)(void*), void* context) noexcept {
    // Claims the worker: the first delivery reads false and goes on; one arriving before the flag
    // is cleared reads true and calls in place, leaving call_, context_ and answer_ alone.
    if (!worker_ || relaying_.exchange(true, std::memory_order_acquire)) return call(context);
    call_ = call;
    context_ = context;
    SetEvent(request_);
    const HANDLE events[] = {answered_, job_ready_};
    // Index 0, the answer, ends the loop and index 1 is a job; with both signalled the lower is
    // reported.
    while (WaitForMultipleObjects(2, events, FALSE, INFINITE) == WAIT_OBJECT_0 + 1) {
        Job* const job = job_;
        job->run();
        SetEvent(job->done);
    }
    const HRESULT answer = answer_;
    relaying_.store(false, std::memory_order_release);
    return answer;
}

DeliveryRelay* DeliveryRelay::current() noexcept { return reinterpret_cast<DeliveryRelay*>(g_current.get()); }

bool DeliveryRelay::run_in_delivery(Job& job) noexcept {
    if (!relaying_.load(std::memory_order_acquire)) return false;
    job.done = CreateEventW(nullptr, TRUE, FALSE, nullptr);  // the wait reads it more than once
    if (!job.done) return false;
    job_ = &job;
    SetEvent(job_ready_);
    wait_pumping(job.done);
    CloseHandle(job.done);
    return true;
}

// Keeps the thread's previous relay, so that leaving a nested delivery restores the outer one.
DeliveryRelay::Inside::Inside(DeliveryRelay& relay) noexcept : outer_(current()) {
    g_current.set(reinterpret_cast<std::uintptr_t>(&relay));
}
DeliveryRelay::Inside::~Inside() { g_current.set(reinterpret_cast<std::uintptr_t>(outer_)); }

}  // namespace tolvex
