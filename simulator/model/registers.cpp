/*
 * Answers register reads and writes from one array of 32-bit words guarded by one mutex. Both
 * calls check the whole request before they lock or copy, so a refused call leaves the registers
 * and the caller's buffer as they were. The constructor fills in the identity words, which no
 * write can reach, and the starting time-out.
 */
#include "simulator/model/registers.h"

#include <algorithm>
#include <cstring>

namespace tolvexsim::model {
namespace {

// The writable registers and their ranges; every other register is read-only.
struct Writable {
    int32_t first, last;
    uint32_t minimum, maximum;
};
constexpr Writable kWritable[] = {
    {RegisterFile::kSerialTimeout, RegisterFile::kSerialTimeout, 0, 10000},
    {RegisterFile::kScratch, RegisterFile::kCount - 1, 0, UINT32_MAX},
};

const Writable* writable(int32_t address) {
    for (const Writable& w : kWritable)
        if (address >= w.first && address <= w.last) return &w;
    return nullptr;
}

// A span of registers inside the file, or the reason it is not one.
ErrorCode check_span(int32_t address, int32_t count) {
    if (count <= 0) return ERR_INVALID_ARGUMENT;
    // The sum is taken in 64 bits because address 1 with count INT32_MAX would overflow 32.
    // Address 60 with count 4 ends at 64 and passes; count 5 gives 65 and is refused.
    if (address < 0 || int64_t{address} + count > RegisterFile::kCount) return ERR_OUT_OF_RANGE;
    return ERR_NONE;
}

}  // namespace

RegisterFile::RegisterFile(const RegisterIdentity& identity) {
    const uint32_t fixed[] = {kVendor,       identity.model,        identity.serial_number, identity.firmware,
                              identity.fpga, identity.sensor_width, identity.sensor_height, identity.significant_bits};
    // The order of `fixed` is the register order, addresses 0 to 7; the other words keep the
    // array's initial 0.
    std::copy(std::begin(fixed), std::end(fixed), values_.begin());
    values_[kSerialTimeout] = 200;
}

ErrorCode RegisterFile::read(int32_t address, int32_t count, int32_t* values) const {
    if (ErrorCode e = check_span(address, count)) return e;
    std::lock_guard lock(mutex_);
    std::memcpy(values, &values_[address], sizeof(uint32_t) * count);
    return ERR_NONE;
}

ErrorCode RegisterFile::write(int32_t address, int32_t count, const int32_t* values) {
    if (ErrorCode e = check_span(address, count)) return e;
    for (int32_t i = 0; i < count; ++i) {
        const Writable* w = writable(address + i);
        if (!w) return ERR_READ_ONLY;
        // Compared as unsigned: -1 becomes 4294967295, too large for the time-out but a valid
        // scratch value.
        const auto v = static_cast<uint32_t>(values[i]);
        if (v < w->minimum || v > w->maximum) return ERR_OUT_OF_RANGE;
    }
    std::lock_guard lock(mutex_);
    std::memcpy(&values_[address], values, sizeof(uint32_t) * count);
    return ERR_NONE;
}

uint32_t RegisterFile::value(int32_t address) const {
    std::lock_guard lock(mutex_);
    // Outside the file at() throws std::out_of_range, where read() returns an error code.
    return values_.at(address);
}

}  // namespace tolvexsim::model
