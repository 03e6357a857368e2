// Frame callbacks.

#include "object/method_frame.h"
#include "object/tolvex_com.h"

// Kept for clients that call them: they have nothing to do.
STDMETHODIMP CtolvexCOM::RgbCallbackEvent(VARIANT_BOOL*, VARIANT_BOOL*) { return tolvex::empty_frame(); }
STDMETHODIMP CtolvexCOM::TheCallbackEvent(VARIANT_BOOL*) { return tolvex::empty_frame(); }

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::RemoveRgbPreviewCallback(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::RemoveSnapshotCallback(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::RemoveStreamingCallback(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::AddRgbPreviewCallback(long, ItolvexCOMRGBPreviewCallback*, long*, long, long*) {
    return E_NOTIMPL;
}
STDMETHODIMP CtolvexCOM::AddStreamingCallback(long, ItolvexCOMStreamingCallback*, long*, long*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::AddSnapshotCallback(long, ItolvexCOMSnapshotCallback*, long*, long*) { return E_NOTIMPL; }
