// What the check concludes from the bytes of frames: whether a frame holds a
// picture at all, its mean, and which frames of a stream at fixed settings
// were damaged on the way. Plain functions over bytes, so that they serve a
// real camera looking at a still scene as well as the simulated one.
#pragma once

#include <cstddef>
#include <cstdint>
#include <vector>

namespace tolvexcap::check {

struct PixelStats {
    double mean = 0;    // of the samples, at their own scale
    double spread = 0;  // their standard deviation
};

// The samples of a frame of 1 (8-bit) or 2 (16-bit little-endian) bytes each.
PixelStats pixel_stats(const uint8_t* data, size_t bytes, int bytes_per_sample);
// A frame whose samples hardly vary holds no picture: a cap on, a buffer
// never written, a converter that filled nothing.
bool looks_blank(const PixelStats& stats, int bytes_per_sample);

// A fixed grid of samples of an 8-bit frame: kSampleRows rows spread over the
// height, each of up to kSampleColumns samples taken at an odd step, so that a
// pattern of alternating bytes shows as it is.
constexpr int kSampleRows = 64;
constexpr int kSampleColumns = 64;
constexpr int kBands = 16;  // of kSampleRows / kBands sample rows each
using FrameSample = std::vector<uint8_t>;
FrameSample sample_frame(const uint8_t* frame, long width, long height);

struct DamagedFrame {
    size_t index;     // in the stream, from 0
    int band;         // the band of rows furthest from the neighbours, 0 at the top
    double distance;  // that band's mean difference from them, on the 8-bit scale
};

// Compares each frame with the median of up to eight neighbours, band by band;
// a frame far from them in some band, against what is typical for the
// stream, is damaged. `typical` receives the stream's typical distance.
std::vector<DamagedFrame> find_damaged_frames(const std::vector<FrameSample>& frames, double* typical);

}  // namespace tolvexcap::check
