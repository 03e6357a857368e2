#pragma once
// The SDK calls that wait for a delivery in progress (ending a registration,
// stopping a stream, closing a camera), made so that the waiting thread goes
// on serving its apartment.
//
// On a thread of a single-threaded apartment a plain wait would deadlock with
// any callback that needs that thread: one that sends a message to its
// window, or one marshalled into the apartment. There the call runs on a
// thread of its own while this one waits in CoWaitForMultipleHandles, which
// dispatches incoming calls and sent messages; elsewhere it runs in place, as
// it always did. Either way it has returned, and with it the SDK's guarantee
// that no frame arrives any more, when this returns.

#include <windows.h>
#include <objbase.h>

#include <exception>
#include <optional>
#include <utility>

#include "callbacks/delivery_relay.h"
#include "platform/module_state.h"

namespace tolvex {

bool in_single_threaded_apartment() noexcept;

// Waits for `handle` while the apartment's calls and messages are served.
void wait_pumping(HANDLE handle) noexcept;

// Inside a delivery into this apartment (callbacks/delivery_relay.h) the call
// runs on the SDK's delivering thread, which it would otherwise wait for.
template <class Call>
auto call_pumping(Call&& call) -> decltype(call()) {
    using Result = decltype(call());
    DeliveryRelay* const relay = DeliveryRelay::current();
    if (!relay && !in_single_threaded_apartment()) return call();
    struct Job final : DeliveryRelay::Job {
        explicit Job(Call& c) : call(c) {}
        void run() noexcept override {
            const platform::ModuleStateScope scope;  // as the method's own thread has it
            try {
                result.emplace(call());
            } catch (...) {
                failure = std::current_exception();
            }
        }
        Call& call;
        std::optional<Result> result;
        std::exception_ptr failure;
    } job(call);
    if (!relay || !relay->run_in_delivery(job)) {
        const auto run = [](void* context) -> DWORD {
            static_cast<Job*>(context)->run();
            return 0;
        };
        const HANDLE thread = CreateThread(nullptr, 0, run, &job, 0, nullptr);
        if (!thread) return call();  // no thread to be had: the plain wait
        wait_pumping(thread);
        CloseHandle(thread);
    }
    if (job.failure) std::rethrow_exception(job.failure);
    return std::move(*job.result);
}

}  // namespace tolvex
