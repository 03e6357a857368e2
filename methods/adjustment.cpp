// One-shot exposure, white balance, iris, and the rectangle the SDK's
// automatic adjustments use.

#include <limits>

#include "object/method_frame.h"
#include "object/records.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::needs;
using tolvex::widen;

namespace {

// The SDK's target is one unsigned byte: the low 8 bits of the client's
// value (300 becomes 44, -1 becomes 255), not clamped.
UCHAR target_byte(long target) { return static_cast<UCHAR>(target); }

// The SDK's ratios are single precision: the nearest float, an infinity of
// the same sign beyond float's range, a NaN still a NaN.
static_assert(std::numeric_limits<float>::is_iec559);
// 1.1 reaches the SDK as about 1.10000002, and 1e39, beyond float's largest value of about 3.4e38,
// as infinity. The assertion above is what makes the second case well defined: without IEC 559
// floats the language leaves such a cast undefined.
float single_precision(double ratio) { return static_cast<float>(ratio); }

}  // namespace

// Only the target changes type on the way; the rectangle is passed on unchecked, so judging one
// that lies outside the frame is left to the SDK. Because target_byte wraps, a target of 256
// arrives as 0, not as 255.
STDMETHODIMP CtolvexCOM::OneShotAutoExposure(long hCamera, long target, long startX, long startY, long width,
                                             long height, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexOneShotAutoExposure(widen(hCamera), target_byte(target), startX, startY, width, height);
    });
}

// Narrows the target exactly as OneShotAutoExposure does. The lighting frequency is already a
// float in the interface, so it needs no single_precision.
STDMETHODIMP CtolvexCOM::OneShotAutoExposureEx(long hCamera, long target, long startX, long startY, long width,
                                               long height, float lightingFrequency, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexOneShotAutoExposureEx(widen(hCamera), target_byte(target), startX, startY, width, height,
                                           lightingFrequency);
    });
}

// Shares target_byte with the exposure methods, so the same wrap applies: 128 stays 128, while -2
// arrives as 254.
STDMETHODIMP CtolvexCOM::OneShotAutoIris(long hCamera, long target, long startX, long startY, long width, long height,
                                         VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexOneShotAutoIris(widen(hCamera), target_byte(target), startX, startY, width, height);
    });
}

STDMETHODIMP CtolvexCOM::OneShotAutoWhiteBalance(long hCamera, long startX, long startY, long width, long height,
                                                 VARIANT_BOOL* retValue) {
    return method_frame(retValue,
                        [&] { return TolvexOneShotAutoWhiteBalance(widen(hCamera), startX, startY, width, height); });
}

// Both ratios arrive as doubles and are rounded separately. They have the same type, so exchanging
// red and blue would still compile; keep red first.
STDMETHODIMP CtolvexCOM::OneShotAutoWhiteBalanceEx(long hCamera, double redOverGreen, double blueOverGreen, long startX,
                                                   long startY, long width, long height, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexOneShotAutoWhiteBalanceEx(widen(hCamera), single_precision(redOverGreen),
                                               single_precision(blueOverGreen), startX, startY, width, height);
    });
}

STDMETHODIMP CtolvexCOM::DigitalWhiteBalance(long hCamera, long startX, long startY, long width, long height,
                                             VARIANT_BOOL* retValue) {
    return method_frame(retValue,
                        [&] { return TolvexDigitalWhiteBalance(widen(hCamera), startX, startY, width, height); });
}

// Rounds its ratios as OneShotAutoWhiteBalanceEx does and takes the same arguments in the same
// order; only the SDK function called differs.
STDMETHODIMP CtolvexCOM::DigitalWhiteBalanceEx(long hCamera, double redOverGreen, double blueOverGreen, long startX,
                                               long startY, long width, long height, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexDigitalWhiteBalanceEx(widen(hCamera), single_precision(redOverGreen),
                                           single_precision(blueOverGreen), startX, startY, width, height);
    });
}

STDMETHODIMP CtolvexCOM::AdjustWhiteBalanceFromSnapshot(long hCamera, TOLVEX_SNAPSHOT_COM* pSettings, long pData,
                                                        float redOverGreen, float blueOverGreen, long startX,
                                                        long startY, long width, long height, VARIANT_BOOL* retValue) {
    // pSettings is named to needs() because the lambda dereferences it. pData gets no such check:
    // it is only widened and handed on.
    return method_frame(retValue, needs(pSettings), [&] {
        // A local copy in the SDK's own record type. It lives until the lambda returns, which
        // covers the SDK call that takes its address.
        const TOLVEX_SNAPSHOT settings = tolvex::to_sdk_snapshot(*pSettings, tolvex::SnapshotSlot76::ulReserved1);
        // The ratios are floats in this method's signature, unlike the doubles of the other white
        // balance methods, so they go through without rounding.
        return TolvexAdjustWhiteBalanceFromSnapshot(widen(hCamera), &settings, widen(pData), redOverGreen,
                                                    blueOverGreen, startX, startY, width, height);
    });
}

// The SDK writes straight into the client's four variables. None is named to needs(), so a null
// pointer reaches the SDK as null, and after a failure the variables hold whatever the SDK left in
// them.
STDMETHODIMP CtolvexCOM::AutoRoiGet(long hCamera, long* pStartX, long* pStartY, long* pWidth, long* pHeight,
                                    VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexAutoRoiGet(widen(hCamera), pStartX, pStartY, pWidth, pHeight); });
}

STDMETHODIMP CtolvexCOM::AutoRoiSet(long hCamera, long startX, long startY, long width, long height,
                                    VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexAutoRoiSet(widen(hCamera), startX, startY, width, height); });
}
