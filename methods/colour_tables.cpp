// Lookup tables and colour matrices: the SDK reads or fills the client's
// table in place; nothing is copied and no pointer is tested.

#include "object/method_frame.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::widen;

// The length is not compared with anything, so one larger than the client's table goes unnoticed
// here.
STDMETHODIMP CtolvexCOM::Setup8bitsLUT(long hCamera, unsigned char* pLut, long length, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexSetup8bitsLUT(widen(hCamera), pLut, length); });
}

// The four apply values are plain longs and are not normalised: a client that passes -1 for true
// hands the SDK -1, not 1.
STDMETHODIMP CtolvexCOM::Setup8bitsColorLUT(long hCamera, unsigned char* pLut, long length, long applyOnRed,
                                            long applyOnGreen1, long applyOnGreen2, long applyOnBlue,
                                            VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexSetup8bitsColorLUT(widen(hCamera), pLut, length, applyOnRed, applyOnGreen1, applyOnGreen2,
                                        applyOnBlue);
    });
}

// No length travels with pMatrix, so the client must supply as many floats as the SDK reads.
STDMETHODIMP CtolvexCOM::SetupCustomMatrix(long hCamera, float* pMatrix, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexSetupCustomMatrix(widen(hCamera), pMatrix); });
}

// The SDK writes into the client's array, which must have room for the whole matrix.
STDMETHODIMP CtolvexCOM::GetCurrentMatrix(long hCamera, float* pMatrix, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexGetCurrentMatrix(widen(hCamera), pMatrix); });
}
