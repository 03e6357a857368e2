// Cameras: counting, enumerating, opening, closing and resetting them,
// reading what identifies them, and the SDK's last error.

#include <algorithm>
#include <cstdlib>
#include <memory>
#include <new>

#include "callbacks/pumping_call.h"
#include "object/method_frame.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"
#include "tolvex_version.h"

using tolvex::method_frame;
using tolvex::needs;
using tolvex::needs_if;
using tolvex::widen;

namespace {

constexpr long kServerVersionWord = TOLVEX_VERSION_WORD;

static_assert(sizeof(TOLVEX_VERSION_COM) == 28);
static_assert(offsetof(TOLVEX_VERSION_COM, reserved) == 20);
static_assert(offsetof(TOLVEX_VERSION_COM, COM) == 24);

// The SDK's six version fields, bit for bit, stamped with the server's version.
void to_client_version(const TOLVEX_VERSION& sdk, TOLVEX_VERSION_COM& client) {
    client.firmware = sdk.firmware;
    client.fpga = sdk.fpga;
    client.api = sdk.api;
    client.driver = sdk.driver;
    client.serialnumber = sdk.serialnumber;
    client.reserved = sdk.reserved;
    client.COM = kServerVersionWord;
}

// The records the SDK fills for EnumCameras: 100 on the stack, or as many as
// the client asked for beyond that, so the SDK never writes past them.
// Zeroed, so that records the SDK leaves alone carry no server memory; calloc
// leaves a large block to the system's zero pages instead of clearing it.
class VersionTemporary {
public:
    static constexpr long kOnStack = 100;

    explicit VersionTemporary(long count) {
        if (count <= kOnStack) return;
        heap_.reset(static_cast<TOLVEX_VERSION*>(std::calloc(count, sizeof(TOLVEX_VERSION))));
        if (!heap_) throw std::bad_alloc();
    }

    TOLVEX_VERSION* data() { return heap_ ? heap_.get() : stack_; }

private:
    struct Free {
        void operator()(void* block) const { std::free(block); }
    };
    TOLVEX_VERSION stack_[kOnStack]{};
    std::unique_ptr<TOLVEX_VERSION, Free> heap_;
};

}  // namespace

STDMETHODIMP CtolvexCOM::NumCameras(long* numberOfCameras) {
    return method_frame(numberOfCameras, [] { return TolvexNumCameras(); });
}

// A count means at most as many records as the SDK has cameras: the SDK is
// given that many and the client's array is filled that far, so that nothing
// is allocated or written for records no camera fills. A negative count
// reaches the SDK as it is, to be refused with the SDK's own code, and the
// client's array is left alone.
STDMETHODIMP CtolvexCOM::EnumCameras(TOLVEX_VERSION_COM* pVersionsArray, long arrayCount, long* retValue) {
    return method_frame(retValue, needs_if(arrayCount > 0, pVersionsArray), [&] {
        const long count = arrayCount > 0 ? std::min(arrayCount, std::max(TolvexNumCameras(), 0L)) : arrayCount;
        VersionTemporary versions(count);
        LONG result = TolvexEnumCameras(versions.data(), count);
        for (long i = 0; i < count; ++i) to_client_version(versions.data()[i], pVersionsArray[i]);
        return result;
    });
}

STDMETHODIMP CtolvexCOM::CameraOpen(long cameraNumber, long* cameraHandle) {
    return method_frame(cameraHandle, [&] { return TolvexCameraOpen(cameraNumber); });
}

// Closing waits for a delivery in progress: the wait serves the apartment.
STDMETHODIMP CtolvexCOM::CameraClose(long hCamera, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return tolvex::call_pumping([&] { return TolvexCameraClose(widen(hCamera)); }); });
}

STDMETHODIMP CtolvexCOM::CameraReset(long hCamera, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexCameraReset(widen(hCamera)); });
}

STDMETHODIMP CtolvexCOM::QueryVersion(long hCamera, TOLVEX_VERSION_COM* pVersion, VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(pVersion), [&] {
        TOLVEX_VERSION version{};
        BOOL result = TolvexQueryVersion(widen(hCamera), &version);
        to_client_version(version, *pVersion);
        return result;
    });
}

STDMETHODIMP CtolvexCOM::GetCameraId(long hCamera, long* pId, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexGetCameraId(widen(hCamera), pId); });
}

STDMETHODIMP CtolvexCOM::QueryExternInterface(long hCamera, long* pExternInterface, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexQueryExternInterface(widen(hCamera), pExternInterface); });
}

STDMETHODIMP CtolvexCOM::GetLastError(long* lastError) {
    return method_frame(lastError, [] { return TolvexGetLastError(); });
}

STDMETHODIMP CtolvexCOM::GetLastErrorForCamera(long hCamera, long* lastError) {
    return method_frame(lastError, [&] { return TolvexGetLastErrorForCamera(widen(hCamera)); });
}
