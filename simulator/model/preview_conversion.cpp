#include "simulator/model/preview_conversion.h"

#include "simulator/model/camera_pipeline.h"
#include "simulator/pixels/convert.h"

namespace tolvexsim::model {

using namespace pixels;

bool is_preview_format(int32_t pixel_format) { return pixel_format == PF_24 || pixel_format == PF_32; }

std::optional<size_t> preview_bytes(int32_t width, int32_t height, int32_t pixel_format) {
    if (!is_preview_format(pixel_format)) return std::nullopt;
    return frame_bytes(width, height, bytes_per_pixel(pixel_format));
}

// The camera's own conversion (its demosaicing method, matrix, colour
// properties and tables), as the exported conversions make it; plain
// defaults without a camera.
bool convert_preview(const RawFrame& frame, int32_t pixel_format, void* dest, size_t dest_bytes,
                     Camera* camera) {
    const auto bytes = preview_bytes(frame.width, frame.height, pixel_format);
    if (!bytes || *bytes > dest_bytes || !frame.data) return false;
    try {
        const CameraConversion conversion = camera ? camera_conversion(*camera) : CameraConversion{};
        ColourSettings settings = conversion.bound();
        settings.threads = default_threads(int64_t{frame.width} * frame.height);
        return convert_frame(frame, pixel_format == PF_24 ? OutputFormat::Bgr24 : OutputFormat::Bgr32, dest,
                             settings);
    } catch (...) {
        return false;  // on the delivery thread: this frame goes without a preview
    }
}

}  // namespace tolvexsim::model
