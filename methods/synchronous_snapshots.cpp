// Synchronous snapshots: a group of cameras formed with one settings record
// each, then one frame per camera taken at the same moment, into one client
// buffer per camera.
//
// The object keeps the camera count of its latest group (m_syncCameraCount):
// set by every enable that reaches the SDK, whatever the SDK answers; 0 after
// every disable; read by take as the number of buffer addresses to pass.

#include <atomic>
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

// An empty array has no elements to point at: the SDK is given null.
template <class T>
const T* first_or_null(const std::vector<T>& items) {
    return items.empty() ? nullptr : items.data();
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

    const TOLVEX_SNAPSHOT* const* addresses() const { return first_or_null(addresses_); }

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
        return TolvexEnableSynchronousSnapshots(numberOfCameras, phCameras, settings.addresses());
    });
}

// One read of the count decides both how many addresses are copied and
// whether the client's array is needed at all.
STDMETHODIMP CtolvexCOM::TakeSynchronousSnapshots(long syncSnapsHandle, long* ppBuffers, VARIANT_BOOL* retValue) {
    const long count = m_syncCameraCount.load(std::memory_order_relaxed);
    return method_frame(retValue, needs_if(count > 0, ppBuffers), [&] {
        const std::vector<void*> buffers = widened_buffers(ppBuffers, count);
        return TolvexTakeSynchronousSnapshots(widen(syncSnapsHandle), first_or_null(buffers));
    });
}

STDMETHODIMP CtolvexCOM::DisableSynchronousSnapshots(long syncSnapsHandle, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        const BOOL result = TolvexDisableSynchronousSnapshots(widen(syncSnapsHandle));
        m_syncCameraCount.store(0, std::memory_order_relaxed);
        return result;
    });
}
