// Frame callbacks.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::RemoveRgbPreviewCallback(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::RemoveSnapshotCallback(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::RemoveStreamingCallback(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::AddRgbPreviewCallback(long, ItolvexCOMRGBPreviewCallback*, long*, long, long*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::AddStreamingCallback(long, ItolvexCOMStreamingCallback*, long*, long*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::AddSnapshotCallback(long, ItolvexCOMSnapshotCallback*, long*, long*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::RgbCallbackEvent(VARIANT_BOOL*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::TheCallbackEvent(VARIANT_BOOL*) { return E_NOTIMPL; }
