// Properties, formats, frame rates and image descriptions.

#include <algorithm>

#include "sdk/tolvexapi.h"
#include "simulator/exports/camera_frame.h"
#include "simulator/exports/records.h"
#include "simulator/pixels/raw_frame.h"

using namespace tolvexsim;

namespace {

// The video and still descriptions: the camera's current format.
BOOL describe(TOLVEX_HANDLE camera, TOLVEX_IMAGE_FORMAT* image) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // The caller must fill in Size beforehand; a record of another size is refused before
        // anything is written, so a failed check leaves it as it was.
        if (needs(image)->Size != sizeof(TOLVEX_IMAGE_FORMAT)) fail(ERR_INVALID_ARGUMENT);
        // The format is copied once, so that the width, height, pixel format and byte count below
        // all describe the same format.
        const model::FrameFormat f = c.format();
        *image = {};
        // Clearing the record also wiped Size, so it is set again; without this the caller could
        // not pass the same record to a second call.
        image->Size = sizeof(TOLVEX_IMAGE_FORMAT);
        image->width = f.width;
        image->height = f.height;
        image->pixelFormat = f.pixel_format;
        image->ImageSize = static_cast<LONG>(model::frame_bytes_of(f));
        return TRUE;
    });
}

}  // namespace

extern "C" {

BOOL TolvexGetProperty(TOLVEX_HANDLE camera, LONG property, float* value, LONG* flags) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // Both outputs are required, and they are checked before the property is looked up, so a
        // null pointer is reported first even when the property number is also bad.
        needs(value), needs(flags);
        const auto v = c.property(property);
        *value = v.value;
        *flags = v.flags;
        return TRUE;
    });
}

BOOL TolvexSetProperty(TOLVEX_HANDLE camera, LONG property, float value, LONG flags) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        c.set_property(property, value, flags);
        return TRUE;
    });
}

BOOL TolvexPropertyRange(TOLVEX_HANDLE camera, LONG property, float* minimum, float* maximum, float* defaultValue,
                         LONG* flags) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // All four pointers are required; a caller interested only in the range must still supply
        // the default and the flags.
        needs(minimum), needs(maximum), needs(defaultValue), needs(flags);
        const model::PropertyInfo p = c.property_range(property);
        *minimum = p.minimum;
        *maximum = p.maximum;
        *defaultValue = p.default_value;
        *flags = p.flags;
        return TRUE;
    });
}

BOOL TolvexGetFormat(TOLVEX_HANDLE camera, TOLVEX_FRAME_FORMAT* format, float* frameRate) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        needs(format), needs(frameRate);
        *format = record_of(c.format());
        *frameRate = c.frame_rate();
        return TRUE;
    });
}

BOOL TolvexSetFormat(TOLVEX_HANDLE camera, const TOLVEX_FRAME_FORMAT* format, float frameRate) {
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        // The record is checked for null and converted first, then format and rate go to the
        // camera in a single call.
        c.set_format(format_from(*needs(format)), frameRate);
        return TRUE;
    });
}

// Writes at most entryCount rates, highest first; returns how many there are.
LONG TolvexEnumAvailableFrameRates(TOLVEX_HANDLE camera, LONG entryCount, float* frameRates) {
    // The failure value is a LONG 0 here, which fixes the result type as a count.
    return with_camera(camera, LONG{0}, [&](model::Camera& c) {
        // Must precede the cast to size_t below: -1 would become the largest size, and min() would
        // then let every rate be copied.
        if (entryCount < 0) fail(ERR_INVALID_ARGUMENT);
        const auto& rates = c.description().frame_rates;
        // A null array is accepted with a count of 0, so a caller can first ask how many rates
        // there are and then allocate room for them.
        if (entryCount > 0) needs(frameRates);
        // With 5 rates and an entryCount of 3, three are written and 5 is returned, which tells
        // the caller that the array was too short. With an entryCount of 8, five are written and
        // the last three entries stay untouched.
        std::copy_n(rates.begin(), std::min<size_t>(rates.size(), static_cast<size_t>(entryCount)), frameRates);
        return static_cast<LONG>(rates.size());
    });
}

BOOL TolvexGetVideoImageFormat(TOLVEX_HANDLE camera, TOLVEX_IMAGE_FORMAT* imageFormat) {
    return describe(camera, imageFormat);
}

BOOL TolvexGetStillImageFormat(TOLVEX_HANDLE camera, TOLVEX_IMAGE_FORMAT* imageFormat) {
    return describe(camera, imageFormat);
}

BOOL TolvexGetTruePixelDepth(TOLVEX_HANDLE camera, LONG* count) {
    // The depth comes from the camera's description and not from its current format, so it is not
    // the bit count of the chosen pixel format.
    return with_camera(camera, FALSE, [&](model::Camera& c) {
        *needs(count) = c.description().bits;
        return TRUE;
    });
}

// Preview frames come as 24-bit B, G, R unless a callback asks for PF_32.
BOOL TolvexQueryRgbPreviewPixelFormat(TOLVEX_HANDLE camera, LONG* pixelFormat) {
    // The answer does not depend on the camera, but the call still goes through with_camera, so
    // the handle is handled as in the other functions.
    return with_camera(camera, FALSE, [&](model::Camera&) {
        *needs(pixelFormat) = pixels::PF_24;
        return TRUE;
    });
}

}  // extern "C"
