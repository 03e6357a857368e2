// A camera's permanent (non-volatile) buffer: 4096 bytes kept per serial
// number by a store that outlives the process. A buffer never written reads
// as erased flash does, all 0xFF. Reads and writes must lie wholly inside
// the buffer; a write reaches the store whole or not at all.
#pragma once

#include <array>
#include <cstddef>
#include <cstdint>
#include <memory>

#include "simulator/tolvexsim_errors.h"

namespace tolvexsim::model {

inline constexpr size_t kPermanentBufferBytes = 4096;
using PermanentContents = std::array<uint8_t, kPermanentBufferBytes>;

// Where the buffers live. load() leaves `contents` alone when nothing was
// stored yet; save() replaces what was stored in one step. exclusive() is
// held around each write's load and save, so that writers in other
// processes that share the store do not undo each other's bytes.
class PermanentStore {
public:
    virtual ~PermanentStore() = default;
    enum class Loaded { Contents, Nothing, Damaged, Failed };
    virtual Loaded load(uint32_t serial_number, PermanentContents& contents) = 0;
    virtual bool save(uint32_t serial_number, const PermanentContents& contents) = 0;

    struct Exclusive {
        virtual ~Exclusive() = default;
    };
    // Null when the store is the process's alone.
    virtual std::unique_ptr<Exclusive> exclusive(uint32_t /*serial_number*/) { return nullptr; }
};

// The store of the user's local application data (win/permanent_store.cpp).
PermanentStore& system_permanent_store();

[[nodiscard]] ErrorCode read_permanent_buffer(PermanentStore& store, uint32_t serial_number, int32_t offset,
                                              int32_t length, void* data);
[[nodiscard]] ErrorCode write_permanent_buffer(PermanentStore& store, uint32_t serial_number, int32_t offset,
                                               int32_t length, const void* data);

}  // namespace tolvexsim::model
