// AVI preview and conversion: recorded files opened, played and sought in the
// SDK behind an AVI handle, and raw recordings converted to standard video.
// File names go to the SDK as the BSTR's own UTF-16 text, null for a null BSTR.

#include <type_traits>

#include "object/method_frame.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::widen;

// The methods below hand their BSTR parameters to the SDK without a cast or a copy, which works
// only while both sides use the same character type. A build where they differ stops here with
// this message.
static_assert(std::is_same_v<OLECHAR, wchar_t>, "a BSTR is the SDK's UTF-16 file name as it stands");

// The SDK's handle itself is the return value, stored through hAvi, where the other methods here
// return a success flag. The client passes that 32-bit value back to them, and each widens it
// again for the SDK.
STDMETHODIMP CtolvexCOM::PreviewAVIOpen(BSTR pOutputFileName, long* hAvi) {
    return method_frame(hAvi, [&] { return TolvexPreviewAVIOpen(pOutputFileName); });
}

// Nothing in these methods records which handles are open, so pairing each open with one close,
// and not using the handle afterwards, is up to the client.
STDMETHODIMP CtolvexCOM::PreviewAVIClose(long hAvi, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexPreviewAVIClose(widen(hAvi)); });
}

// controlType goes on without a range check. hWnd is a window handle carried in a long; widening
// it loses nothing, as Windows keeps only 32 significant bits in a window handle.
STDMETHODIMP CtolvexCOM::PreviewAVIControl(long hAvi, TOLVEX_STREAMINGAVI_MODE controlType, long hWnd,
                                           VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexPreviewAVIControl(widen(hAvi), controlType, widen(hWnd)); });
}

// Four outputs of one type, so exchanging two of them would compile unnoticed: the order is
// minutes, seconds, milliseconds, microseconds, here and in the position methods.
STDMETHODIMP CtolvexCOM::PreviewAVIGetDuration(long hAvi, __int64* pDurationMinutes, __int64* pDurationSeconds,
                                               __int64* pDurationMilliseconds, __int64* pDurationMicroseconds,
                                               VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexPreviewAVIGetDuration(widen(hAvi), pDurationMinutes, pDurationSeconds, pDurationMilliseconds,
                                           pDurationMicroseconds);
    });
}

// The count goes straight into the client's 64-bit variable; retValue says only whether the SDK
// succeeded, so a client should look at it before using the count.
STDMETHODIMP CtolvexCOM::PreviewAVIGetFrameCount(long hAvi, __int64* pFrameCount, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexPreviewAVIGetFrameCount(widen(hAvi), pFrameCount); });
}

STDMETHODIMP CtolvexCOM::PreviewAVIGetFrameRate(long hAvi, float* pFrameRate, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexPreviewAVIGetFrameRate(widen(hAvi), pFrameRate); });
}

// Reads the position in the same four units that PreviewAVISetPositionTime takes, through pointers
// where that method takes values.
STDMETHODIMP CtolvexCOM::PreviewAVIGetPositionTime(long hAvi, __int64* pPositionMinutes, __int64* pPositionSeconds,
                                                   __int64* pPositionMilliSeconds, __int64* pPositionMicroSeconds,
                                                   VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexPreviewAVIGetPositionTime(widen(hAvi), pPositionMinutes, pPositionSeconds, pPositionMilliSeconds,
                                               pPositionMicroSeconds);
    });
}

STDMETHODIMP CtolvexCOM::PreviewAVIGetPositionFrame(long hAvi, __int64* pPositionCurrentFrame, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexPreviewAVIGetPositionFrame(widen(hAvi), pPositionCurrentFrame); });
}

// Despite their p prefix, the four positions are plain values, not addresses, and are passed on by
// value. No unit is carried over or limited here, so 90 seconds arrives as 90, not as 1 minute and
// 30.
STDMETHODIMP CtolvexCOM::PreviewAVISetPositionTime(long hAvi, __int64 pPositionMinutes, __int64 pPositionSeconds,
                                                   __int64 pPositionMilliSeconds, __int64 pPositionMicroSeconds,
                                                   VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexPreviewAVISetPositionTime(widen(hAvi), pPositionMinutes, pPositionSeconds, pPositionMilliSeconds,
                                               pPositionMicroSeconds);
    });
}

// pPositionFrame is a value too. It is not compared with the frame count, so a position past the
// end is the SDK's to answer.
STDMETHODIMP CtolvexCOM::PreviewAVISetPositionFrame(long hAvi, __int64 pPositionFrame, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexPreviewAVISetPositionFrame(widen(hAvi), pPositionFrame); });
}

// Four outputs of type long, so the compiler cannot catch a wrong order: width, height, file type,
// bit depth.
STDMETHODIMP CtolvexCOM::PreviewAVIGetFormat(long hAvi, long* width, long* height, long* fileType, long* bitDepth,
                                             VARIANT_BOOL* retValue) {
    return method_frame(retValue,
                        [&] { return TolvexPreviewAVIGetFormat(widen(hAvi), width, height, fileType, bitDepth); });
}

// Output name first, input second, as the SDK takes them.
STDMETHODIMP CtolvexCOM::ConvertRawAVIToStdVideo(long hCamera, BSTR pOutputFileName, BSTR pInputFileName,
                                                 TOLVEX_AVITYPE outputType, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexConvertRawAVIToStdVideo(widen(hCamera), pOutputFileName, pInputFileName, outputType);
    });
}
