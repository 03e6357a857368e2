// A camera's frames from recorded pixels instead of the scene: a source's
// picture becomes the full sensor's samples, and those are read out as the
// scene's are (window, binning or subsampling, exposure, gains, black
// level, noise, 8 or 16 bits).
//
//   source  grey       sample = the grey value (16-bit values clipped to the bits)
//           colour     sample = the channel the filter puts at (x, y):
//                        R G R G     of the pixel at that place, so that
//                        G B G B     demosaicing gives the picture back
//
// The readout scales the signal above the reference black (the camera's
// default black level) and puts it on the black level set:
//
//   v = black + (s - reference_black) * exposure / 10 ms * gain * channel gain
//
// clipped to full scale, so at the default exposure, gains and black level a
// raw frame holds the source's samples bit for bit.
#pragma once

#include <cstddef>
#include <cstdint>

#include "simulator/pixels/image_layout.h"
#include "simulator/pixels/mosaic.h"

namespace tolvexsim::pixels {

// A source's picture in memory: grey (8 or 16 bits) or colour (8 or 16 bits
// a channel, a fourth byte ignored), rows of `stride` bytes.
struct SourcePicture {
    const void* data = nullptr;
    size_t stride = 0;
    int32_t width = 0, height = 0;
    Layout layout{1, 8};
    bool bottom_up = false;
};

// The full sensor's samples of the picture (width x height words, top row
// first) for a sensor of that filter and significant bits.
void sensor_samples_of(const SourcePicture& picture, ColourFilter filter, int32_t bits, uint16_t* samples);

// Renders rows [row_begin, row_end) of a readout of the samples into
// `dest`, a whole frame of the readout, as SensorRenderer::render does with
// the scene. The noise (when exposure.noise) is the scene's model, drawn
// from the sensor's seed and the frame number.
void render_samples(const SensorInfo& sensor, const uint16_t* samples, const Readout& readout,
                    const ExposureSettings& exposure, double reference_black, uint64_t frame_number, void* dest,
                    int32_t row_begin = 0, int32_t row_end = INT32_MAX);

}  // namespace tolvexsim::pixels
