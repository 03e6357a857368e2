// Frame conversion: the SDK converts a client frame into a client buffer.

#include "object/method_frame.h"
#include "object/records.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::needs;
using tolvex::widen;

namespace {

using SimpleConversion = BOOL (*)(TOLVEX_HANDLE, void*, const void*, LONG, LONG, LONG, const TOLVEX_CONVERSION*);
using ExtendedConversion = BOOL (*)(TOLVEX_HANDLE, void*, const void*, const TOLVEX_IMAGE_FORMAT*,
                                    const TOLVEX_CONVERSION_PARAMS*);

// The frame described by its size and pixel format; the SDK reads the
// client's choices in place, so a null record is the SDK's to answer for.
HRESULT simple_conversion(SimpleConversion convert, long hCamera, long pDest, long pSrc, long width, long height,
                          TOLVEX_PIXEL_FORMAT pixelFormat, const TOLVEX_CONVERSION_COM* pParams,
                          VARIANT_BOOL* retValue) {
    // No needs() here, unlike extended_conversion: this code never dereferences pParams, so there
    // is nothing to guard before the call.
    return method_frame(retValue, [&] {
        // The destination comes before the source. Both start as longs and pass through widen, so
        // exchanging them would compile and have the SDK write over the client's frame. Because
        // pParams is read in place, the client's record and TOLVEX_CONVERSION must keep the same
        // layout.
        return convert(widen(hCamera), widen(pDest), widen(pSrc), width, height, pixelFormat,
                       tolvex::as_sdk_conversion(pParams));
    });
}

// The frame described by an image format; both records go as copies that
// live for the call.
HRESULT extended_conversion(ExtendedConversion convert, long hCamera, long pDest, long pSrc,
                            const TOLVEX_IMAGE_FORMAT_COM* pImageFormat, const TOLVEX_CONVERSION_PARAMS_COM* pParams,
                            VARIANT_BOOL* retValue) {
    // Both records are dereferenced to make the copies, so both are named to needs(). The two
    // buffer addresses are not, and go to the SDK as they came.
    return method_frame(retValue, needs(pImageFormat, pParams), [&] {
        // The copies are const locals of the lambda, so the client's own records are never written
        // to by a conversion.
        const TOLVEX_IMAGE_FORMAT format = tolvex::to_sdk_image_format(*pImageFormat);
        const TOLVEX_CONVERSION_PARAMS params = tolvex::to_sdk_conversion_params(*pParams);
        // The SDK gets the addresses of the two locals, which end with the lambda. That is enough
        // for a conversion that finishes before it returns; a function that kept the pointers
        // could not be used here.
        return convert(widen(hCamera), widen(pDest), widen(pSrc), &format, &params);
    });
}

}  // namespace

// Chooses the SDK function and leaves the rest to simple_conversion. The function is passed
// without a cast, so the compiler checks its signature against SimpleConversion; adding a cast
// would lose that check.
STDMETHODIMP CtolvexCOM::ConvertFrameToGreyscale8(long hCamera, long pDest, long pSrc, long width, long height,
                                                  TOLVEX_PIXEL_FORMAT pixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                                  VARIANT_BOOL* retValue) {
    return simple_conversion(TolvexConvertFrameToGreyscale8, hCamera, pDest, pSrc, width, height, pixelFormat, pParams,
                             retValue);
}

// No buffer size is among the arguments, so nothing here can notice a pDest too small for the
// output. Allocating enough for this output format, which may need more than the 8-bit one, is up
// to the client.
STDMETHODIMP CtolvexCOM::ConvertFrameToGreyscale16(long hCamera, long pDest, long pSrc, long width, long height,
                                                   TOLVEX_PIXEL_FORMAT pixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                                   VARIANT_BOOL* retValue) {
    return simple_conversion(TolvexConvertFrameToGreyscale16, hCamera, pDest, pSrc, width, height, pixelFormat, pParams,
                             retValue);
}

// The pixel format describes the input only; the output format is fixed by which SDK function is
// passed, which is why each output has its own method.
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb24(long hCamera, long pDest, long pSrc, long width, long height,
                                             TOLVEX_PIXEL_FORMAT inputPixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                             VARIANT_BOOL* retValue) {
    return simple_conversion(TolvexConvertFrameToRgb24, hCamera, pDest, pSrc, width, height, inputPixelFormat, pParams,
                             retValue);
}

STDMETHODIMP CtolvexCOM::ConvertFrameToRgb32(long hCamera, long pDest, long pSrc, long width, long height,
                                             TOLVEX_PIXEL_FORMAT inputPixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                             VARIANT_BOOL* retValue) {
    return simple_conversion(TolvexConvertFrameToRgb32, hCamera, pDest, pSrc, width, height, inputPixelFormat, pParams,
                             retValue);
}

// A further output format needs only a method like this one, provided its SDK function matches
// SimpleConversion; the widening and the answer are handled in the helper.
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb48(long hCamera, long pDest, long pSrc, long width, long height,
                                             TOLVEX_PIXEL_FORMAT inputPixelFormat, TOLVEX_CONVERSION_COM* pParams,
                                             VARIANT_BOOL* retValue) {
    return simple_conversion(TolvexConvertFrameToRgb48, hCamera, pDest, pSrc, width, height, inputPixelFormat, pParams,
                             retValue);
}

// Unlike ConvertFrameToGreyscale8, this takes no width, height or pixel format of its own: the
// image format record stands in for them. That record is required, and so is pParams, which the
// simple form lets through as null.
STDMETHODIMP CtolvexCOM::ConvertFrameToGreyscale8Ex(long hCamera, long pDest, long pSrc,
                                                    TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                                    TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) {
    return extended_conversion(TolvexConvertFrameToGreyscale8Ex, hCamera, pDest, pSrc, pImageFormat, pParams, retValue);
}

STDMETHODIMP CtolvexCOM::ConvertFrameToGreyscale16Ex(long hCamera, long pDest, long pSrc,
                                                     TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                                     TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) {
    return extended_conversion(TolvexConvertFrameToGreyscale16Ex, hCamera, pDest, pSrc, pImageFormat, pParams,
                               retValue);
}

// The function passed must match ExtendedConversion, whose last two parameters are record
// pointers. Passing the simple TolvexConvertFrameToRgb24 by mistake would therefore fail to
// compile.
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb24Ex(long hCamera, long pDest, long pSrc,
                                               TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                               TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) {
    return extended_conversion(TolvexConvertFrameToRgb24Ex, hCamera, pDest, pSrc, pImageFormat, pParams, retValue);
}

STDMETHODIMP CtolvexCOM::ConvertFrameToRgb32Ex(long hCamera, long pDest, long pSrc,
                                               TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                               TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) {
    return extended_conversion(TolvexConvertFrameToRgb32Ex, hCamera, pDest, pSrc, pImageFormat, pParams, retValue);
}

// The client's two record pointers are not const in the interface, but the helper takes them as
// const, so they serve as input only.
STDMETHODIMP CtolvexCOM::ConvertFrameToRgb48Ex(long hCamera, long pDest, long pSrc,
                                               TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                               TOLVEX_CONVERSION_PARAMS_COM* pParams, VARIANT_BOOL* retValue) {
    return extended_conversion(TolvexConvertFrameToRgb48Ex, hCamera, pDest, pSrc, pImageFormat, pParams, retValue);
}

// Converts the one buffer in place and reports the SDK's answer, as every
// other conversion does: a failure never reads as success.
STDMETHODIMP CtolvexCOM::ConvertBmp24ToRgb24(long pFrame, long width, long height, VARIANT_BOOL* retValue) {
    // The one address is both source and destination, so the client's original pixels are gone
    // afterwards and the buffer must be writable. No camera handle is involved.
    return method_frame(retValue, [&] { return TolvexConvertBmp24ToRgb24(widen(pFrame), width, height); });
}

// Kept for clients that call it: it has nothing to do.
STDMETHODIMP CtolvexCOM::ConvertMsRgb24ToStdRgb24(long, long, long, VARIANT_BOOL*) { return tolvex::empty_frame(); }
