// Fast frames and triggering.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::TakeFastFrame(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::ForceTakeFastFrame(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::TakeFastFrameNoTrigger(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::DisableFastFrames(long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::EnableFastFrames(long, TOLVEX_SNAPSHOT_COM*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::SetTriggerMode(long, long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::SetTimeout(long, unsigned char, float, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::TriggerFastFrame(long, VARIANT_BOOL*) { return E_NOTIMPL; }
