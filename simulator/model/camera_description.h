// What a simulated camera is: its sensor, identity and frame rates, as the
// configuration file describes it or as the two default cameras are.
#pragma once

#include <cstdint>
#include <optional>
#include <string>
#include <vector>

#include "simulator/model/faults.h"
#include "simulator/model/frame_source.h"
#include "simulator/pixels/frame_geometry.h"

namespace tolvexsim::model {

struct CameraDescription {
    std::string model;
    int32_t width = 0, height = 0;  // the full sensor, in samples
    pixels::ColourFilter filter = pixels::ColourFilter::Mono;
    int32_t bits = 8;                                     // significant bits of a sample, 8 to 16
    int32_t serial = 0;                                   // nonzero, distinct between cameras
    std::vector<float> frame_rates;                       // frames a second, highest first
    int32_t firmware = 0, fpga = 0, api = 0, driver = 0;  // the version record
    int32_t id = 0;                                       // TolvexGetCameraId
    int32_t extern_interface = 0;                         // TolvexQueryExternInterface
    uint64_t seed = 0;                                    // of the noise; the serial number unless set
    Faults faults;                                        // injected by the configuration; none by default
    std::optional<CameraSource> source;                   // frames played back instead of the scene
};

// With no configuration file: camera 0, colour (Bayer RGGB) 2048 x 1536 at
// 12 bits, up to 60 frames a second; camera 1, monochrome 1280 x 1024 at
// 10 bits, up to 100 frames a second.
std::vector<CameraDescription> default_cameras();

}  // namespace tolvexsim::model
