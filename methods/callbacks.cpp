// Frame callbacks: a client registers an interface of its own per camera and
// kind, and the SDK is given one of our trampolines with a context record
// (callbacks/). The three kinds share one Add and one Remove; the kind's row
// says which interface and which SDK functions.

#include "callbacks/callback_kinds.h"
#include "callbacks/callback_registry.h"
#include "callbacks/marshalled_callback.h"
#include "callbacks/pumping_call.h"
#include "object/method_frame.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::CallbackRegistry;
using tolvex::ContextRecord;
using tolvex::fail_method;
using tolvex::method_frame;
using tolvex::widen;

namespace {

// An interface that the SDK's threads cannot call directly is registered in
// the global interface table, and the registry holds its forwarder
// (callbacks/marshalled_callback.h). The registry is complete before the SDK is called, so that a frame the SDK
// delivers at once finds its interface; it keeps its entries whatever the SDK
// answers. A record that cannot be allocated ends the method with
// E_OUTOFMEMORY before anything is stored or registered.
template <class Kind, class... Extra>
LONG add_callback(CallbackRegistry& registry, long hCamera, typename Kind::Interface* pCallback, long* pCBContext,
                  Extra... extra) {
    platform::ComPtr<typename Kind::Interface> forwarder;
    if (tolvex::needs_marshalling(pCallback)) {
        const HRESULT hr = tolvex::MarshalledCallback<Kind>::create(pCallback, hCamera, forwarder.put());
        if (FAILED(hr)) fail_method(hr);
        pCallback = forwarder.get();
    }
    ContextRecord& record = registry.enter<Kind>(hCamera, pCallback, pCBContext);
    const LONG id = Kind::sdk_add(widen(hCamera), &record, extra...);
    registry.registered(record, id);
    return id;
}

// The registry lets go of the camera whichever identifier the client names
// and whatever the SDK answers; the records are freed only once the SDK has
// ended the registration that holds them.
template <class Kind>
HRESULT remove_callback(CallbackRegistry& registry, long hCamera, long callbackId, VARIANT_BOOL* retValue) {
    // Outlives the frame, so that the interface is released only after the
    // SDK's answer is stored.
    CallbackRegistry::Removal<Kind> removal(registry);
    return method_frame(retValue, [&] {
        if (!registry.take(hCamera, callbackId, removal)) fail_method(E_FAIL);
        const BOOL removed = tolvex::call_pumping([&] { return Kind::sdk_remove(widen(hCamera), callbackId); });
        removal.settle(removed);
        return removed;
    });
}

}  // namespace

STDMETHODIMP CtolvexCOM::AddRgbPreviewCallback(long hCamera, ItolvexCOMRGBPreviewCallback* pCallback, long* pCBContext,
                                               long rgbPixelFormat, long* retValue) {
    return method_frame(retValue, [&] {
        return add_callback<tolvex::RgbPreview>(m_callbacks, hCamera, pCallback, pCBContext, rgbPixelFormat);
    });
}
STDMETHODIMP CtolvexCOM::AddSnapshotCallback(long hCamera, ItolvexCOMSnapshotCallback* pCallback, long* pCBContext,
                                             long* retValue) {
    return method_frame(retValue,
                        [&] { return add_callback<tolvex::Snapshot>(m_callbacks, hCamera, pCallback, pCBContext); });
}
STDMETHODIMP CtolvexCOM::AddStreamingCallback(long hCamera, ItolvexCOMStreamingCallback* pCallback, long* pCBContext,
                                              long* retValue) {
    return method_frame(retValue,
                        [&] { return add_callback<tolvex::Streaming>(m_callbacks, hCamera, pCallback, pCBContext); });
}

STDMETHODIMP CtolvexCOM::RemoveRgbPreviewCallback(long hCamera, long callbackId, VARIANT_BOOL* retValue) {
    return remove_callback<tolvex::RgbPreview>(m_callbacks, hCamera, callbackId, retValue);
}
STDMETHODIMP CtolvexCOM::RemoveSnapshotCallback(long hCamera, long callbackId, VARIANT_BOOL* retValue) {
    return remove_callback<tolvex::Snapshot>(m_callbacks, hCamera, callbackId, retValue);
}
STDMETHODIMP CtolvexCOM::RemoveStreamingCallback(long hCamera, long callbackId, VARIANT_BOOL* retValue) {
    return remove_callback<tolvex::Streaming>(m_callbacks, hCamera, callbackId, retValue);
}

// Kept for clients that call them: they have nothing to do.
STDMETHODIMP CtolvexCOM::RgbCallbackEvent(VARIANT_BOOL*, VARIANT_BOOL*) { return tolvex::empty_frame(); }
STDMETHODIMP CtolvexCOM::TheCallbackEvent(VARIANT_BOOL*) { return tolvex::empty_frame(); }
