// Where a camera that plays back a recording or a folder of images takes
// its frames from: the description of the source (what the configuration
// file's Source= names, as found when it was checked) and the reader of its
// frames, which a layer above the model provides (simulator/source/).
#pragma once

#include <cstdint>
#include <functional>
#include <memory>
#include <optional>
#include <string>

#include "simulator/pixels/frame_geometry.h"

namespace tolvexsim::model {

// Reads the frames of a source as the full sensor's samples (one 16-bit
// word a sample at the sensor's bits, mosaiced for a colour source).
class FrameSource {
public:
    virtual ~FrameSource() = default;
    virtual int64_t frame_count() const = 0;
    // Fills width x height samples with frame `index` (0 to frame_count - 1);
    // throws Failure (ERR_FILE_FORMAT for a frame that cannot be read).
    virtual void read(int64_t index, uint16_t* samples) = 0;
};

struct CameraSource {
    std::string path;  // as the configuration gives it
    bool loop = true;  // Loop=: starts again after the last frame
    bool noise = false;  // Noise=: the scene's noise model on the samples
    std::string summary;  // what it is: "AVI file, raw RGGB 12 bits, 120 frames"
    int64_t frames = 0;
    // What the camera's section says of the keys that a source fixes (0 or
    // nothing where it says nothing), checked against the source.
    struct Asked {
        int32_t width = 0, height = 0, bits = 0;
        std::optional<pixels::ColourFilter> filter;
        bool frame_rates = false;
    } asked;
    // Opens the source again for one opening of the camera; throws Failure.
    std::function<std::unique_ptr<FrameSource>()> open;
};

}  // namespace tolvexsim::model
