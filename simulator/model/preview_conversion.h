// The conversion of raw stream frames into what RGB preview callbacks
// receive. The stream calls it once a frame for each pixel format its
// callbacks asked for, on its delivery thread, into a buffer it allocated
// when it first needed one of that format (no allocation per frame).
#pragma once

#include <cstddef>
#include <cstdint>
#include <optional>

#include "simulator/pixels/raw_frame.h"

namespace tolvexsim::model {

class Camera;

// Whether RGB preview callbacks may ask for `pixel_format` (PF_24, PF_32).
bool is_preview_format(int32_t pixel_format);

// Bytes of a preview frame of width x height in `pixel_format`.
std::optional<size_t> preview_bytes(int32_t width, int32_t height, int32_t pixel_format);

// Converts `frame` into `dest` (dest_bytes long, at least preview_bytes of
// the frame) in `pixel_format`: rows of B, G, R (PF_24) or
// B, G, R, 0xFF (PF_32), top row first, no padding. `camera` is the camera the frame
// comes from, for the settings of its own conversion (it may be null: then
// plain defaults apply). Returns false when the format is not a preview
// format or the buffer is too small.
bool convert_preview(const pixels::RawFrame& frame, int32_t pixel_format, void* dest, size_t dest_bytes, Camera* camera);

}  // namespace tolvexsim::model
