// Synchronous snapshots.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::TakeSynchronousSnapshots(long, long*, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::DisableSynchronousSnapshots(long, VARIANT_BOOL*) { return E_NOTIMPL; }
STDMETHODIMP CtolvexCOM::EnableSynchronousSnapshots(long, long*, TOLVEX_SNAPSHOT_COM*, long*) { return E_NOTIMPL; }
