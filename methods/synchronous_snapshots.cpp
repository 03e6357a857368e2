// Synchronous snapshots: a group of cameras formed with one settings record
// each, then one frame per camera taken at the same moment, into one client
// buffer per camera.
//
// The object keeps the camera count of its latest group (m_syncCameraCount):
// set by every enable that reaches the SDK, whatever the SDK answers; 0 after
// every disable. It also keeps the count of each group it formed: a take on a
// group of this object passes that group's number of buffer addresses, so the
// SDK never reads past them when several groups are formed; a take on any
// other handle passes the latest count.

#include <atomic>
#include <new>
#include <vector>

#include "object/method_frame.h"
#include "object/records.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::fail_method;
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

}  // namespace

// A negative count is refused with E_INVALIDARG before anything is allocated,
// the count kept and the SDK not called. The camera handles are the client's
// 32-bit array as received, and the server never reads them itself.
STDMETHODIMP CtolvexCOM::EnableSynchronousSnapshots(long numberOfCameras, long* phCameras,
                                                    TOLVEX_SNAPSHOT_COM* ppSettings, long* retValue) {
    return method_frame(retValue, needs_if(numberOfCameras > 0, ppSettings), [&] {
        if (numberOfCameras < 0) fail_method(E_INVALIDARG);
        const GroupSettings settings(ppSettings, numberOfCameras);
        // Set once the temporaries exist and before the SDK call, so that a
        // group the SDK fails to form still leaves its requested count; an
        // allocation failure leaves the count as it was.
        m_syncCameraCount.store(numberOfCameras, std::memory_order_relaxed);
        TOLVEX_HANDLE group = TolvexEnableSynchronousSnapshots(numberOfCameras, phCameras, settings.addresses());
        remember_group(group, numberOfCameras);
        return group;
    });
}

// One read of the count decides both how many addresses are copied and
// whether the client's array is needed at all.
STDMETHODIMP CtolvexCOM::TakeSynchronousSnapshots(long syncSnapsHandle, long* ppBuffers, VARIANT_BOOL* retValue) {
    const long count = group_camera_count(syncSnapsHandle);
    return method_frame(retValue, needs_if(count > 0, ppBuffers), [&] {
        const std::vector<void*> buffers = widened_buffers(ppBuffers, count);
        return TolvexTakeSynchronousSnapshots(widen(syncSnapsHandle), first_element(buffers));
    });
}

STDMETHODIMP CtolvexCOM::DisableSynchronousSnapshots(long syncSnapsHandle, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        const BOOL result = TolvexDisableSynchronousSnapshots(widen(syncSnapsHandle));
        m_syncCameraCount.store(0, std::memory_order_relaxed);
        forget_group(syncSnapsHandle);
        return result;
    });
}

// A null handle names no group. Without memory for the entry, a take on the
// group falls back to the latest count, as for a group of another object.
void CtolvexCOM::remember_group(TOLVEX_HANDLE group, long count) noexcept {
    if (!group) return;
    long handle = 0;
    tolvex::store_result(&handle, group);
    platform::ObjectLock lock(*this);
    try {
        m_syncGroupCounts[handle] = count;
    } catch (const std::bad_alloc&) {
        m_syncGroupCounts.erase(handle);
    }
}

void CtolvexCOM::forget_group(long group) noexcept {
    platform::ObjectLock lock(*this);
    m_syncGroupCounts.erase(group);
}

long CtolvexCOM::group_camera_count(long group) noexcept {
    platform::ObjectLock lock(*this);
    auto found = m_syncGroupCounts.find(group);
    return found != m_syncGroupCounts.end() ? found->second : m_syncCameraCount.load(std::memory_order_relaxed);
}
