/*
 * Builds the two built-in cameras from a small table. The order of the rows matters: the first row
 * is also where parse_configuration takes the version words and interface that a section leaves
 * out.
 */
#include "simulator/model/camera_description.h"

namespace tolvexsim::model {

namespace {
// Version words: major in the high 16 bits, minor in the low.
constexpr int32_t version(int major, int minor) { return (major << 16) | minor; }
}  // namespace

std::vector<CameraDescription> default_cameras() {
    struct Row {
        const char* model;
        int32_t width, height;
        pixels::ColourFilter filter;
        int32_t bits, serial, id;
        std::vector<float> rates;
    };
    const Row rows[] = {
        {"TSC-2048C", 2048, 1536, pixels::ColourFilter::RGGB, 12, 20480001, 0x2048, {60, 30, 15, 7.5f}},
        {"TSM-1280M", 1280, 1024, pixels::ColourFilter::Mono, 10, 12800002, 0x1280, {100, 60, 30, 15}},
    };
    std::vector<CameraDescription> cameras;
    for (const Row& row : rows) {
        CameraDescription c;
        c.model = row.model;
        c.width = row.width, c.height = row.height;
        c.filter = row.filter;
        c.bits = row.bits;
        c.serial = row.serial;
        c.frame_rates = row.rates;
        c.id = row.id;
        // Both rows share these words; version(3, 2) is 0x30002, the same form a Firmware key
        // takes.
        c.firmware = version(3, 2), c.fpga = version(1, 7), c.api = version(2, 1), c.driver = version(4, 0);
        c.extern_interface = 3;  // USB 3
        // The same rule as for a configured camera without a Seed key.
        c.seed = static_cast<uint32_t>(c.serial);
        cameras.push_back(std::move(c));
    }
    return cameras;
}

}  // namespace tolvexsim::model
