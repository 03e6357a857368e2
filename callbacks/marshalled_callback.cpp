/*
 * Decides whether a client's interface can be called directly, and sorts out and reports the calls
 * that failed on the way. The choice rests on the class that would unmarshal the interface and on
 * the calling thread's apartment, so the thread that asks matters. A failure is told from a
 * client's own error by the facility and code of its HRESULT.
 */
#include "callbacks/marshalled_callback.h"

#include <cstdio>

#include "callbacks/pumping_call.h"

namespace tolvex {

namespace {

// The free-threaded marshaler's class, spelt out: the import library's
// CLSID_InProcFreeMarshaler holds another value.
constexpr CLSID kFreeThreadedMarshaler = {0x0000033A, 0x0000, 0x0000, {0xC0, 0, 0, 0, 0, 0, 0, 0x46}};

// The class that would unmarshal the interface in this process, if it has one.
bool unmarshal_class(IUnknown* callback, CLSID& clsid) noexcept {
    platform::ComPtr<IMarshal> marshal;
    if (FAILED(callback->QueryInterface(IID_IMarshal, reinterpret_cast<void**>(marshal.put())))) return false;
    return SUCCEEDED(marshal->GetUnmarshalClass(IID_IUnknown, callback, MSHCTX_INPROC, nullptr, MSHLFLAGS_NORMAL, &clsid));
}

}  // namespace

bool is_proxy(IUnknown* callback) noexcept {
    platform::ComPtr<IUnknown> security;
    if (SUCCEEDED(callback->QueryInterface(IID_IClientSecurity, reinterpret_cast<void**>(security.put())))) return true;
    // An object without IMarshal gives no class and so is not taken for a proxy here.
    CLSID clsid{};
    return unmarshal_class(callback, clsid) && IsEqualCLSID(clsid, CLSID_StdMarshal);
}

bool needs_marshalling(IUnknown* callback) noexcept {
    if (!callback) return false;
    CLSID clsid{};
    // Tested before the apartment, since a free-threaded object is called directly even when the
    // calling thread is in a single-threaded one.
    if (unmarshal_class(callback, clsid) && IsEqualCLSID(clsid, kFreeThreadedMarshaler)) return false;
    return is_proxy(callback) || in_single_threaded_apartment();
}

bool is_delivery_failure(HRESULT hr) noexcept {
    if (SUCCEEDED(hr)) return false;
    if (HRESULT_FACILITY(hr) == FACILITY_RPC) return true;
    // The RPC run time's own codes, as Win32 errors.
    const DWORD code = HRESULT_CODE(hr);
    // For example, 0x800706BA has code 1722, inside the range from 1700 to 1783, and counts;
    // 0x80070005, with code 5, does not.
    if (HRESULT_FACILITY(hr) == FACILITY_WIN32 && code >= RPC_S_INVALID_STRING_BINDING && code <= RPC_X_BAD_STUB_DATA)
        return true;
    return hr == CO_E_OBJNOTCONNECTED || hr == CO_E_NOTINITIALIZED;
}

void DeliveryFailures::report(const char* kind, long camera) const noexcept {
    const long failed = count();
    if (failed == 0) return;
    char line[160];
    std::snprintf(line, sizeof line,
                  "tolvexAPICOM: %ld deliveries to the %s callback of camera 0x%08lX failed, the last with 0x%08lX\n",
                  failed, kind, static_cast<unsigned long>(camera), static_cast<unsigned long>(last()));
    OutputDebugStringA(line);
}

}  // namespace tolvex
