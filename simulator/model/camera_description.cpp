#include "simulator/model/camera_description.h"

namespace tolvexsim::model {

namespace {
// Version words: major in the high 16 bits, minor in the low.
constexpr int32_t version(int major, int minor) { return (major << 16) | minor; }
}  // namespace

std::vector<CameraDescription> default_cameras() {
    CameraDescription colour;
    colour.model = "TSC-2048C";
    colour.width = 2048, colour.height = 1536;
    colour.filter = pixels::ColourFilter::RGGB;
    colour.bits = 12;
    colour.serial = 20480001;
    colour.frame_rates = {60, 30, 15, 7.5f};
    colour.id = 0x2048;
    CameraDescription mono;
    mono.model = "TSM-1280M";
    mono.width = 1280, mono.height = 1024;
    mono.filter = pixels::ColourFilter::Mono;
    mono.bits = 10;
    mono.serial = 12800002;
    mono.frame_rates = {100, 60, 30, 15};
    mono.id = 0x1280;
    std::vector<CameraDescription> cameras{colour, mono};
    for (CameraDescription& c : cameras) {
        c.firmware = version(3, 2), c.fpga = version(1, 7), c.api = version(2, 1), c.driver = version(4, 0);
        c.extern_interface = 3;  // USB 3
        c.seed = static_cast<uint32_t>(c.serial);
    }
    return cameras;
}

}  // namespace tolvexsim::model
