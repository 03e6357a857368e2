// Snapshot capture.

#include "object/tolvex_com.h"

// Not built yet: these answer E_NOTIMPL.
STDMETHODIMP CtolvexCOM::TakeSnapshot(long, TOLVEX_SNAPSHOT_COM*, long, VARIANT_BOOL*) { return E_NOTIMPL; }
