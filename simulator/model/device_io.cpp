/*
 * Fills the register file's identity from the camera's description when its device I/O is
 * constructed.
 */
#include "simulator/model/device_io.h"

namespace tolvexsim::model {
namespace {

RegisterIdentity identity_of(const CameraDescription& d) {
    // Matched by position, and all are uint32_t, so a swapped pair would still compile.
    return {static_cast<uint32_t>(d.id),   static_cast<uint32_t>(d.serial), static_cast<uint32_t>(d.firmware),
            static_cast<uint32_t>(d.fpga), static_cast<uint32_t>(d.width),  static_cast<uint32_t>(d.height),
            static_cast<uint32_t>(d.bits)};
}

}  // namespace

DeviceIo::DeviceIo(Camera& camera) : registers(identity_of(camera.description())) {}

}  // namespace tolvexsim::model
