// Synchronous snapshots: a group of cameras formed with one settings record
// each, then one frame per camera taken at the same moment, into one client
// buffer per camera.
//
// The library keeps the camera count of every group that the SDK formed for
// any of its objects, by the group's handle as the client holds it: a take
// hands the SDK exactly that many buffer addresses, read from the client's
// array, and a take on a handle that names no such group (never formed, or
// disabled since) reads no array at all: the SDK is given none and refuses
// the handle with its own code. A failed enable keeps nothing.
#include <map>
#include <new>
#include <optional>
#include <utility>
#include <vector>

#include "object/method_frame.h"
#include "object/records.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::needs_if;
using tolvex::SnapshotSlot76;
using tolvex::to_sdk_snapshot;
using tolvex::widen;

namespace {

// An empty array still has an address, as the SDK's arrays always do.
template <class T>
const T* first_element(const std::vector<T>& items) {
    static const T kNone{};
    return items.empty() ? &kNone : items.data();
}

// The SDK's settings for a group: one record per camera, each built from the
// client's record of the same index, and the array of their addresses. Both
// are allocated before anything is filled, so an allocation that fails
// throws (the frame answers E_OUTOFMEMORY) with nothing held and nothing
// passed to the SDK.
class GroupSettings {
public:
    GroupSettings(const TOLVEX_SNAPSHOT_COM* client, long count) {
        records_.reserve(count);
        addresses_.reserve(count);
        for (long i = 0; i < count; ++i) records_.push_back(to_sdk_snapshot(client[i], SnapshotSlot76::ulReserved1));
        for (const TOLVEX_SNAPSHOT& record : records_) addresses_.push_back(&record);
    }

    const TOLVEX_SNAPSHOT* const* addresses() const { return first_element(addresses_); }

private:
    // Declared first, freed last: the records go before the array of their addresses.
    std::vector<const TOLVEX_SNAPSHOT*> addresses_;
    std::vector<TOLVEX_SNAPSHOT> records_;
};

// The client's 32-bit buffer addresses, each widened for the SDK.
std::vector<void*> widened_buffers(const long* client, long count) {
    std::vector<void*> buffers;
    buffers.reserve(count);
    for (long i = 0; i < count; ++i) buffers.push_back(widen(client[i]));
    return buffers;
}

// The SDK's documented limit: a group of 1 to 64 cameras. It refuses any
// other count, with its own code, before it reads an array.
constexpr long kMostGroupCameras = 64;

// How many settings records an enable builds: none for a count the SDK refuses.
long records_for(long count) { return count > 0 && count <= kMostGroupCameras ? count : 0; }

// The camera count of every group the SDK formed through this library.
class GroupCounts {
    using Table = std::map<long, long>;

public:
    using Entry = Table::node_type;

    // An entry made before the SDK forms the group, so that remembering it
    // cannot fail once the group exists. Throws std::bad_alloc.
    static Entry reserve() {
        Table one;
        one.try_emplace(0, 0);
        return one.extract(one.begin());
    }

    void remember(Entry entry, long group, long count) noexcept {
        entry.key() = group;
        entry.mapped() = count;
        Lock lock(lock_);
        const auto stored = counts_.insert(std::move(entry));
        if (!stored.inserted) stored.position->second = count;  // a handle the SDK gave out again
    }
    std::optional<long> count_of(long group) noexcept {
        Lock lock(lock_);
        const auto found = counts_.find(group);
        if (found == counts_.end()) return std::nullopt;
        return found->second;
    }
    void forget(long group) noexcept {
        Lock lock(lock_);
        counts_.erase(group);
    }

private:
    class Lock {
    public:
        explicit Lock(SRWLOCK& lock) : lock_(lock) { AcquireSRWLockExclusive(&lock_); }
        ~Lock() { ReleaseSRWLockExclusive(&lock_); }
        Lock(const Lock&) = delete;
        Lock& operator=(const Lock&) = delete;

    private:
        SRWLOCK& lock_;
    };

    SRWLOCK lock_ = SRWLOCK_INIT;
    Table counts_;
};

GroupCounts g_group_counts;

// A group handle as the client holds it: its low 32 bits.
long client_handle(TOLVEX_HANDLE group) {
    long handle = 0;
    tolvex::store_result(&handle, group);
    return handle;
}

}  // namespace

// The camera handles are the client's 32-bit array as received, and the
// server never reads them itself. A count the SDK refuses reaches it with no
// records built: it answers with its own code, and nothing is allocated for
// the count, however large.
STDMETHODIMP CtolvexCOM::EnableSynchronousSnapshots(long numberOfCameras, long* phCameras,
                                                    TOLVEX_SNAPSHOT_COM* ppSettings, long* retValue) {
    const long records = records_for(numberOfCameras);
    return method_frame(retValue, needs_if(records > 0, ppSettings), [&] {
        const GroupSettings settings(ppSettings, records);
        GroupCounts::Entry entry = GroupCounts::reserve();
        TOLVEX_HANDLE group = TolvexEnableSynchronousSnapshots(numberOfCameras, phCameras, settings.addresses());
        if (group) g_group_counts.remember(std::move(entry), client_handle(group), records);
        return group;
    });
}

// The count is read once: it decides how many addresses are copied and
// whether the client's array is needed at all.
STDMETHODIMP CtolvexCOM::TakeSynchronousSnapshots(long syncSnapsHandle, long* ppBuffers, VARIANT_BOOL* retValue) {
    const long count = g_group_counts.count_of(syncSnapsHandle).value_or(0);
    return method_frame(retValue, needs_if(count > 0, ppBuffers), [&] {
        const std::vector<void*> buffers = widened_buffers(ppBuffers, count);
        return TolvexTakeSynchronousSnapshots(widen(syncSnapsHandle), first_element(buffers));
    });
}

// A group the SDK did not disable still holds its cameras, and its count stays.
STDMETHODIMP CtolvexCOM::DisableSynchronousSnapshots(long syncSnapsHandle, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        const BOOL result = TolvexDisableSynchronousSnapshots(widen(syncSnapsHandle));
        if (result) g_group_counts.forget(syncSnapsHandle);
        return result;
    });
}
