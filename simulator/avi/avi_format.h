// What the reader and the writer agree on: the kinds of video stream the
// SDK reads and writes, their geometry in the file, and the layout of the
// chunks they share.
//
// Raw sensor recordings are ordinary AVI files with one private part, a
// codec-data chunk (strd) of 20 bytes in the stream header list that
// records how to convert them later. Their frames of 8-bit samples are
// stored as standard 8-bit grey bitmaps (which players show, a colour
// sensor's mosaic as grey); of 16-bit samples, under the compression
// 'KRAW', rows top-down and unpadded:
//
//   offset 0  'KRAW'            magic
//          4  uint32 version    1
//          8  int32  filter     colour filter: 0 mono, 8 RGGB .. 11 BGGR
//         12  int32  bits       significant bits of a sample (1 .. 16)
//         16  int32  bytes      bytes of a sample (1 or 2)
//
// Standard files are device-independent bitmaps frame by frame: 24- and
// 32-bit BGR, or 8 bits through a palette (grey for the files we write),
// rows bottom-up and padded to four bytes. (Files of 'KRAW' with 8-bit
// samples, as earlier recordings were written, are still read.)
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <optional>

#include "simulator/pixels/frame_geometry.h"

namespace tolvexsim::avi {

constexpr uint32_t fourcc(const char (&s)[5]) {
    return uint32_t(uint8_t(s[0])) | uint32_t(uint8_t(s[1])) << 8 | uint32_t(uint8_t(s[2])) << 16 |
           uint32_t(uint8_t(s[3])) << 24;
}

constexpr uint32_t kRawCompression = fourcc("KRAW");
constexpr uint32_t kRawInfoVersion = 1;
constexpr size_t kRawInfoBytes = 20;

// The file kinds, numbered as the SDK's AVI types.
enum class AviKind : int32_t { Raw = 0, Bgr24 = 1, Bgra32 = 2, Grey8 = 4 };

// A video stream as the SDK sees it. The frame rate is rate / scale frames
// per second, as the stream header keeps it.
struct VideoFormat {
    int32_t width = 0;
    int32_t height = 0;
    AviKind kind = AviKind::Bgr24;
    pixels::ColourFilter filter = pixels::ColourFilter::Mono;  // raw only
    int32_t significant_bits = 8;                              // raw only
    int32_t bytes_per_sample = 1;                              // raw: 1 or 2
    uint32_t rate = 30;
    uint32_t scale = 1;

    int32_t bits_per_pixel() const;
    // Stored as a standard bitmap: all but raw 16-bit samples.
    bool standard_storage() const { return kind != AviKind::Raw || bytes_per_sample == 1; }
    double frames_per_second() const { return scale ? double(rate) / scale : 0; }
};

// Whether a raw recording's colour filter, significant bits and bytes a
// sample are ones the SDK writes and reads: 1 to 8 bits in a byte, 8 to 16
// in two.
bool is_raw_layout(int32_t filter, int32_t significant_bits, int32_t bytes_per_sample);

// The rate/scale pair nearest to a frame rate in frames per second (in
// thousandths), or nothing for a rate that is not positive and finite.
std::optional<std::array<uint32_t, 2>> rate_and_scale(double frames_per_second);

// How a frame lies in the file: rows of `stride` bytes, bottom-up or not.
struct FrameLayout {
    size_t row_bytes = 0;  // bytes of pixels in a row
    size_t stride = 0;     // row_bytes, padded for standard files
    size_t bytes = 0;      // stride * height
    bool bottom_up = false;
};

// The layout of the frames of a format, or nothing when its sizes are out
// of range (see pixels::frame_bytes).
std::optional<FrameLayout> frame_layout(const VideoFormat& format);

// A stored frame as top-down rows of row_bytes, unpadded: what the writer
// is given and raw frames are.
void stored_to_rows(const FrameLayout& layout, int32_t height, const uint8_t* stored, uint8_t* rows);

// The 8-bit grey palette, as BGRA quads.
std::array<uint32_t, 256> grey_palette();

}  // namespace tolvexsim::avi
