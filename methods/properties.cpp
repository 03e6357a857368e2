// Properties, formats and frame rates: camera properties and their ranges,
// colour format and flipping, the frame format and rate, and the image
// descriptions of the video and still streams.

#include <climits>

#include "object/method_frame.h"
#include "object/records.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::image_format_to_fill;
using tolvex::method_frame;
using tolvex::needs;
using tolvex::to_client_frame_format;
using tolvex::to_client_image_format;
using tolvex::to_sdk_frame_format;
using tolvex::widen;

namespace {

// An enumeration output is a 32-bit integer that the SDK writes in place.
template <class Enumeration>
LONG* as_long(Enumeration* output) {
    static_assert(sizeof(Enumeration) == sizeof(LONG));
    return reinterpret_cast<LONG*>(output);
}

// Towards zero. A value no long holds (NaN included) becomes LONG_MIN, what
// the processor's own conversion yields, rather than undefined behaviour.
long truncated(float value) {
    if (!(value > -2147483904.0f && value < 2147483648.0f)) return LONG_MIN;
    return static_cast<long>(value);
}

// The SDK reports every property as a float; an enumeration output takes
// it truncated, and only when the SDK says it succeeded. The flag word goes
// straight to the client.
template <class Enumeration>
BOOL get_enumerated_property(long hCamera, TOLVEX_PROPERTY property, Enumeration* output, long* pFlags) {
    static_assert(sizeof(Enumeration) == sizeof(LONG));
    float value = 0.0f;
    const BOOL result = TolvexGetProperty(widen(hCamera), property, &value, pFlags);
    if (result) *output = static_cast<Enumeration>(truncated(value));
    return result;
}

// The SDK fills a record of ours whose Size says 52; the client gets all of
// it after every call, failed or not.
using ImageFormatQuery = BOOL (*)(TOLVEX_HANDLE, TOLVEX_IMAGE_FORMAT*);
BOOL query_image_format(ImageFormatQuery query, long hCamera, TOLVEX_IMAGE_FORMAT_COM& client) {
    TOLVEX_IMAGE_FORMAT sdk = image_format_to_fill();
    const BOOL result = query(widen(hCamera), &sdk);
    to_client_image_format(sdk, client);
    return result;
}

}  // namespace

STDMETHODIMP CtolvexCOM::GetProperty(long hCamera, TOLVEX_PROPERTY property, float* pValue, long* pFlags,
                                     VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexGetProperty(widen(hCamera), property, pValue, pFlags); });
}

STDMETHODIMP CtolvexCOM::SetProperty(long hCamera, TOLVEX_PROPERTY property, float value, TOLVEX_PROP_FLAG flags,
                                     VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexSetProperty(widen(hCamera), property, value, flags); });
}

STDMETHODIMP CtolvexCOM::PropertyRange(long hCamera, TOLVEX_PROPERTY property, float* pMin, float* pMax,
                                       float* pDefault, long* pFlags, VARIANT_BOOL* retValue) {
    return method_frame(retValue,
                        [&] { return TolvexPropertyRange(widen(hCamera), property, pMin, pMax, pDefault, pFlags); });
}

STDMETHODIMP CtolvexCOM::GetColorFormat(long hCamera, TOLVEX_COLOR_FORMAT* pColorFormat, long* pFlags,
                                        VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(pColorFormat),
                        [&] { return get_enumerated_property(hCamera, COLOR_FORMAT, pColorFormat, pFlags); });
}

STDMETHODIMP CtolvexCOM::GetFlipping(long hCamera, TOLVEX_FLIPPING* pFlipping, long* pFlags, VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(pFlipping),
                        [&] { return get_enumerated_property(hCamera, FLIPPING, pFlipping, pFlags); });
}

STDMETHODIMP CtolvexCOM::GetFormat(long hCamera, TOLVEX_FRAME_FORMAT_COM* format, float* pFrameRate,
                                   VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(format), [&] {
        TOLVEX_FRAME_FORMAT sdk{};
        const BOOL result = TolvexGetFormat(widen(hCamera), &sdk, pFrameRate);
        to_client_frame_format(sdk, *format);
        return result;
    });
}

STDMETHODIMP CtolvexCOM::SetFormat(long hCamera, TOLVEX_FRAME_FORMAT_COM* format, float frameRate,
                                   VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(format), [&] {
        const TOLVEX_FRAME_FORMAT sdk = to_sdk_frame_format(*format);
        return TolvexSetFormat(widen(hCamera), &sdk, frameRate);
    });
}

// The frame format's width and height alone, written after every call; the
// offsets, binning and rate stay with the server.
STDMETHODIMP CtolvexCOM::GetResolutionSize(long hCamera, long* width, long* height, VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(width, height), [&] {
        TOLVEX_FRAME_FORMAT sdk{};
        float frameRate = 0.0f;
        const BOOL result = TolvexGetFormat(widen(hCamera), &sdk, &frameRate);
        *width = sdk.width;
        *height = sdk.height;
        return result;
    });
}

// A number, not a boolean: it goes to the client whole.
STDMETHODIMP CtolvexCOM::EnumAvailableFrameRates(long hCamera, long entryCount, float* pAvailableFrameRates,
                                                 long* retValue) {
    return method_frame(
        retValue, [&] { return TolvexEnumAvailableFrameRates(widen(hCamera), entryCount, pAvailableFrameRates); });
}

STDMETHODIMP CtolvexCOM::GetVideoImageFormat(long hCamera, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                             VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(pImageFormat),
                        [&] { return query_image_format(&TolvexGetVideoImageFormat, hCamera, *pImageFormat); });
}

STDMETHODIMP CtolvexCOM::GetStillImageFormat(long hCamera, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                             VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(pImageFormat),
                        [&] { return query_image_format(&TolvexGetStillImageFormat, hCamera, *pImageFormat); });
}

STDMETHODIMP CtolvexCOM::GetTruePixelDepth(long hCamera, long* pCount, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] { return TolvexGetTruePixelDepth(widen(hCamera), pCount); });
}

STDMETHODIMP CtolvexCOM::QueryRgbPreviewPixelFormat(long hCamera, TOLVEX_PIXEL_FORMAT* pRgbPixelFormat,
                                                    VARIANT_BOOL* retValue) {
    return method_frame(retValue,
                        [&] { return TolvexQueryRgbPreviewPixelFormat(widen(hCamera), as_long(pRgbPixelFormat)); });
}
