#pragma once
// Where the deliveries of one camera and kind find the client's interface.
//
// Every context record points at its camera's slot, so a delivery goes from
// the record the SDK hands back straight to the slot, without a lookup in the
// registry and without the object's lock: deliveries for different cameras
// or kinds share nothing and scale with the SDK's threads. The slot's own
// slim lock is taken shared by deliveries (several registrations of one
// camera may deliver at once) and exclusive only to change the interface;
// each slot has a cache line of its own.

#include <windows.h>
#include <unknwn.h>

#include <atomic>
#include <cstddef>
#include <utility>

#include "platform/com_ptr.h"

namespace tolvex {

class alignas(64) ClientSlot {
public:
    ClientSlot() = default;
    ~ClientSlot() {
        if (client_) client_->Release();
        if (closed_) closed_->Release();
    }
    ClientSlot(const ClientSlot&) = delete;
    ClientSlot& operator=(const ClientSlot&) = delete;

    // Delivery: the interface with a reference for the caller, or none. The
    // reference is taken under the lock, so that a Remove on another thread
    // cannot release the last one between the read and the AddRef; the
    // client's method is then called with the lock left.
    platform::ComPtr<IUnknown> client() noexcept {
        platform::ComPtr<IUnknown> counted;
        AcquireSRWLockShared(&lock_);
        if (client_) client_->AddRef();
        counted.reset(client_);
        ReleaseSRWLockShared(&lock_);
        return counted;
    }

    // Puts `client` (counted) in place and hands back what was there, for the
    // caller to release after every lock.
    platform::ComPtr<IUnknown> exchange(platform::ComPtr<IUnknown> client) noexcept {
        AcquireSRWLockExclusive(&lock_);
        IUnknown* previous = std::exchange(client_, client.detach());
        ReleaseSRWLockExclusive(&lock_);
        platform::ComPtr<IUnknown> released;
        released.reset(previous);
        return released;
    }

    // The object's last release: deliveries from now on find nothing, and the
    // interface is kept until the slot goes, after the SDK has let go of the
    // records.
    void close() noexcept {
        AcquireSRWLockExclusive(&lock_);
        closed_ = std::exchange(client_, nullptr);
        ReleaseSRWLockExclusive(&lock_);
    }

    // A frame the client could not reach, refused; true for the first.
    bool count_unreachable() noexcept { return unreachable_.fetch_add(1, std::memory_order_relaxed) == 0; }
    long unreachable_frames() const noexcept { return unreachable_.load(std::memory_order_relaxed); }

    // Written under the object's lock only, like the registry's tables.
    bool has_client() const noexcept { return client_ != nullptr; }
    // The context records that point here; the slot goes once none does and
    // it holds no interface. Guarded by the object's lock.
    std::size_t records = 0;

private:
    SRWLOCK lock_ = SRWLOCK_INIT;
    IUnknown* client_ = nullptr;  // counted
    IUnknown* closed_ = nullptr;  // counted
    std::atomic<long> unreachable_{0};
};

}  // namespace tolvex
