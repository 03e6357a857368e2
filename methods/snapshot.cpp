// Snapshot capture: one still frame with the client's own settings, written
// by the SDK straight into the client's buffer.

#include "object/method_frame.h"
#include "object/records.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::needs;
using tolvex::SnapshotSlot76;
using tolvex::to_sdk_snapshot;
using tolvex::widen;

// A single snapshot carries ulReserved1 in slot 76, never the fast-frame flag.
STDMETHODIMP CtolvexCOM::TakeSnapshot(long hCamera, TOLVEX_SNAPSHOT_COM* pSettings, long pDataBuffer,
                                      VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(pSettings), [&] {
        const TOLVEX_SNAPSHOT settings = to_sdk_snapshot(*pSettings, SnapshotSlot76::ulReserved1);
        return TolvexTakeSnapshot(widen(hCamera), &settings, widen(pDataBuffer));
    });
}
