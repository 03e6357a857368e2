// The sensor: the scene seen through the optics, the colour filter, the
// exposure, the gains, the black level and the noise, read out through a
// window with binning or subsampling, clipped at the sensor's bit depth.
//
// A readout maps output sample (ox, oy) to sensor samples. Monochrome:
// sx = x + ox * step (+ j for j < step when binning). Colour: the readout
// keeps whole 2x2 tiles, so the output keeps the filter phase of (x, y):
//
//   output   R G R G        sensor (step 2)   R G . . R G . .
//            G B G B                          G B . . G B . .
//
// sx = x + (ox / 2) * 2 * step + (ox % 2) (+ 2j for j < step when binning).
// Either way the readout covers width * step by height * step samples.
// Binning averages the block; subsampling takes its first sample.
#pragma once

#include <cstddef>
#include <cstdint>
#include <memory>
#include <mutex>

#include "simulator/pixels/frame_geometry.h"
#include "simulator/pixels/scene.h"

namespace tolvexsim::pixels {

// The colour a sample sees; the two greens of a tile are told apart
// (green1 shares a row with red).
enum Channel : int { kRed = 0, kGreen1 = 1, kGreen2 = 2, kBlue = 3 };
Channel channel_at(ColourFilter filter, int32_t x, int32_t y);

struct SensorInfo {
    int32_t width = 0, height = 0;
    ColourFilter filter = ColourFilter::Mono;
    int32_t bits = 8;  // significant bits, 8 to 16
    uint64_t seed = 0;
};

struct Readout {
    int32_t x = 0, y = 0, width = 0, height = 0;
    int32_t step_x = 1, step_y = 1;  // binning or subsampling factor
    bool bin_x = false, bin_y = false;
    int32_t pixel_format = 0;  // PF_8 or PF_16
    bool operator==(const Readout&) const = default;
};

// Sensor coordinates of the first sample of output (ox, oy), and the stride
// between the samples of its block (the diagram above).
struct ReadoutMapping {
    const Readout& r;
    bool colour;
    int32_t sx(int32_t ox) const { return colour ? r.x + (ox >> 1) * 2 * r.step_x + (ox & 1) : r.x + ox * r.step_x; }
    int32_t sy(int32_t oy) const { return colour ? r.y + (oy >> 1) * 2 * r.step_y + (oy & 1) : r.y + oy * r.step_y; }
    int32_t block_x() const { return r.bin_x ? r.step_x : 1; }
    int32_t block_y() const { return r.bin_y ? r.step_y : 1; }
    int32_t stride() const { return colour ? 2 : 1; }
};

// What the camera applies to the light. Mean signal above the black level,
// in DN: reflectance x illuminant x light factor x (exposure / 10 ms) x
// gain x channel gain x 0.8 of full scale; so a white of 0.9 reads 72% of
// full scale at 10 ms and unit gains, and doubling the exposure doubles the
// signal above black until it clips.
struct ExposureSettings {
    double exposure_ms = 10;
    double gain = 1;                        // analog, also scales the noise
    double channel_gain[4] = {1, 1, 1, 1};  // by Channel; monochrome uses none
    double black_level = 0;                 // DN at the sensor's bits
    bool noise = true;                      // false: the noise-free mean
};
inline constexpr double kReferenceExposureMs = 10;

class SensorRenderer {
public:
    explicit SensorRenderer(const SensorInfo& sensor);
    ~SensorRenderer();

    const SensorInfo& sensor() const { return sensor_; }

    // Renders rows [row_begin, row_end) of frame `frame_number` into `dest`,
    // a whole frame of the readout (width x height samples of its pixel
    // format). Thread-safe; rows may be rendered by several threads at once.
    // Allocates only when the readout or the optics change.
    void render(const Readout& readout, const ExposureSettings& exposure, const Optics& optics, uint64_t frame_number,
                void* dest, int32_t row_begin = 0, int32_t row_end = INT32_MAX);

    // The truth: the same frame without mosaic and without noise, as R, G, B
    // 16-bit words a pixel in DN at the sensor's bits (clipped as the raw
    // frame is). A noise-free raw PF_16 frame holds at each sample the truth
    // of its own colour (green with the mean of the two green gains).
    void render_truth(const Readout& readout, const ExposureSettings& exposure, const Optics& optics,
                      uint64_t frame_number, uint16_t* rgb);

    struct Base;

private:
    std::shared_ptr<const Base> base_for(const Readout& readout, const Optics& optics);

    SensorInfo sensor_;
    std::mutex mutex_;
    std::shared_ptr<const Base> cache_[2];  // the two most recent, newest first
};

}  // namespace tolvexsim::pixels
