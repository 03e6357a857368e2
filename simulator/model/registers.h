// A camera's register file: 64 registers of 32 bits, addressed by register
// number (address 5 is the sixth register, not byte 5).
//
//   0x00-0x07  identity, read-only: vendor, model, serial number, firmware,
//              FPGA, sensor width, sensor height, significant bits
//   0x08-0x0F  reserved, read-only, read as 0
//   0x10       serial port receive time-out in ms (0 to 10000, 200 at open)
//   0x11-0x1F  reserved, read-only, read as 0
//   0x20-0x3F  scratch, read/write, any value, 0 at open
//
// A read or write must lie wholly inside the file and a write must touch
// only writable registers with values in their range; otherwise nothing is
// read or written.
#pragma once

#include <array>
#include <cstdint>
#include <mutex>

#include "simulator/tolvexsim_errors.h"

namespace tolvexsim::model {

struct RegisterIdentity {
    uint32_t model;
    uint32_t serial_number;
    uint32_t firmware;
    uint32_t fpga;
    uint32_t sensor_width;
    uint32_t sensor_height;
    uint32_t significant_bits;
};

class RegisterFile {
public:
    static constexpr int32_t kCount = 0x40;
    static constexpr uint32_t kVendor = 0x54'4C'56'58;  // "TLVX"
    static constexpr int32_t kSerialTimeout = 0x10;
    static constexpr int32_t kScratch = 0x20;

    explicit RegisterFile(const RegisterIdentity& identity);

    [[nodiscard]] ErrorCode read(int32_t address, int32_t count, int32_t* values) const;
    [[nodiscard]] ErrorCode write(int32_t address, int32_t count, const int32_t* values);
    uint32_t value(int32_t address) const;

private:
    std::array<uint32_t, kCount> values_{};
    mutable std::mutex mutex_;
};

}  // namespace tolvexsim::model
