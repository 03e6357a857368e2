// Intensity, high-resolution build, saving.

#include <optional>

#include "object/method_frame.h"
#include "object/records.h"
#include "object/tolvex_com.h"
#include "sdk/tolvexapi.h"

using tolvex::method_frame;
using tolvex::needs;
using tolvex::widen;

namespace {

// The description of the measured frame, if the client gave one: a null
// record, or one whose ImageSize is 0, describes no image, and the SDK then
// describes the frame itself.
class ImageDescription {
public:
    explicit ImageDescription(const TOLVEX_IMAGE_FORMAT_COM* client) {
        if (client && client->ImageSize != 0) copy_ = tolvex::to_sdk_image_format(*client);
    }
    const TOLVEX_IMAGE_FORMAT* get() const { return copy_ ? &*copy_ : nullptr; }

private:
    std::optional<TOLVEX_IMAGE_FORMAT> copy_;
};

}  // namespace

STDMETHODIMP CtolvexCOM::GetImageIntensity(long hCamera, long pFrame, TOLVEX_IMAGE_FORMAT_COM* pImageFormat,
                                           long startX, long startY, long width, long height, float* pIntensity,
                                           float* pRedIntensity, float* pGreen1Intensity, float* pGreen2Intensity,
                                           float* pBlueIntensity, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        const ImageDescription description(pImageFormat);
        return TolvexGetImageIntensity(widen(hCamera), widen(pFrame), description.get(), startX, startY, width, height,
                                       pIntensity, pRedIntensity, pGreen1Intensity, pGreen2Intensity, pBlueIntensity);
    });
}

// The SDK's two trailing arguments are reserved: always null.
STDMETHODIMP CtolvexCOM::BuildHighResImageEx(long hCamera, TOLVEX_FRAME_FORMAT_COM* format, long pDataBuffer,
                                             DP_PROC_T_COM DPParam, VARIANT_BOOL* retValue) {
    return method_frame(retValue, needs(format), [&] {
        const TOLVEX_FRAME_FORMAT sdk_format = tolvex::to_sdk_frame_format(*format);
        return TolvexBuildHighResImageEx(widen(hCamera), &sdk_format, widen(pDataBuffer), DPParam, nullptr, nullptr);
    });
}

// A BSTR is its own UTF-16 text pointer, so the file name goes as it is: no
// copy, no conversion, and a null BSTR (the empty string) as null.
STDMETHODIMP CtolvexCOM::SaveImage(long width, long height, TOLVEX_PIXEL_FORMAT pixelFormat, long pData, BSTR pFileName,
                                   VARIANT_BOOL* retValue) {
    return method_frame(retValue,
                        [&] { return TolvexSaveImageW(width, height, pixelFormat, widen(pData), pFileName); });
}

STDMETHODIMP CtolvexCOM::SaveImageEx(long hCamera, long width, long height, TOLVEX_PIXEL_FORMAT pixelFormat, long pData,
                                     BSTR pFileName, VARIANT_BOOL* retValue) {
    return method_frame(retValue, [&] {
        return TolvexSaveImageWEx(widen(hCamera), width, height, pixelFormat, widen(pData), pFileName);
    });
}
