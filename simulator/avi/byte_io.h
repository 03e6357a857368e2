// Where the AVI reader gets its bytes and the writer puts them: a file at
// the platform's edge, memory in tests and the fuzzer. Every read names its
// offset and length and is refused when it reaches past the end, so that no
// value taken from a file can make the reader touch memory it does not own.
#pragma once

#include <cstddef>
#include <cstdint>
#include <cstring>
#include <vector>

#include "simulator/tolvexsim_errors.h"

namespace tolvexsim::avi {

class ByteSource {
public:
    virtual ~ByteSource() = default;
    virtual uint64_t size() const = 0;
    // Fills out[0, length) from offset; false when the range is not all in
    // the file or the read fails.
    virtual bool read(uint64_t offset, void* out, size_t length) = 0;

protected:
    bool in_range(uint64_t offset, size_t length) const { return offset <= size() && length <= size() - offset; }
};

class ByteSink {
public:
    virtual ~ByteSink() = default;
    virtual uint64_t size() const = 0;
    virtual bool append(const void* data, size_t length) = 0;
    // Overwrites bytes already written (a header field patched at the end).
    virtual bool overwrite(uint64_t offset, const void* data, size_t length) = 0;
    // Brings what was written to the disk itself.
    virtual bool flush() { return true; }
    // Why the last append, overwrite or flush failed: ERR_DISK_FULL for a
    // full volume, else ERR_FILE_WRITE.
    virtual int32_t failure() const { return ERR_FILE_WRITE; }
};

class MemorySource final : public ByteSource {
public:
    MemorySource(const uint8_t* data, size_t length) : data_(data), length_(length) {}
    uint64_t size() const override { return length_; }
    bool read(uint64_t offset, void* out, size_t length) override {
        if (!in_range(offset, length)) return false;
        if (length) std::memcpy(out, data_ + offset, length);
        return true;
    }

private:
    const uint8_t* data_;
    size_t length_;
};

class MemorySink final : public ByteSink {
public:
    uint64_t size() const override { return bytes.size(); }
    bool append(const void* data, size_t length) override {
        const auto* p = static_cast<const uint8_t*>(data);
        bytes.insert(bytes.end(), p, p + length);
        return true;
    }
    bool overwrite(uint64_t offset, const void* data, size_t length) override {
        if (offset > bytes.size() || length > bytes.size() - offset) return false;
        std::memcpy(bytes.data() + offset, data, length);
        return true;
    }
    std::vector<uint8_t> bytes;
};

}  // namespace tolvexsim::avi
