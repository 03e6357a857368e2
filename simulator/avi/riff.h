// Bounds-checked walking of RIFF chunks, in memory (Cursor) and in a file
// (FileWalker). Every size read from the file is checked against what
// holds it before it is used; anything out of place throws Malformed.
#pragma once

#include <cstddef>
#include <algorithm>
#include <cstdint>
#include <optional>
#include <utility>

#include "simulator/avi/byte_io.h"

namespace tolvexsim::avi {

struct Malformed {};
[[noreturn]] inline void malformed() { throw Malformed{}; }

struct Span {
    const uint8_t* data;
    size_t size;
};

// Reads little-endian fields from a span in order.
class Cursor {
public:
    explicit Cursor(Span span, size_t start = 0) : span_(span), at_(start) {
        if (start > span.size) malformed();
    }
    bool empty() const { return at_ == span_.size; }
    size_t remaining() const { return span_.size - at_; }
    void skip(size_t n) {
        if (n > remaining()) malformed();
        at_ += n;
    }
    uint8_t u8() { return uint8_t(take(1)); }
    uint16_t u16() { return uint16_t(take(2)); }
    uint32_t u32() { return uint32_t(take(4)); }
    int32_t i32() { return int32_t(u32()); }
    uint64_t u64() { return take(8); }
    // The next chunk: its id and body, then past its pad byte.
    std::pair<uint32_t, Span> chunk() {
        const uint32_t id = u32(), size = u32();
        if (size > remaining()) malformed();
        Span body{span_.data + at_, size};
        at_ += size;
        if ((size & 1) && !empty()) ++at_;
        return {id, body};
    }

private:
    uint64_t take(size_t n) {
        if (n > remaining()) malformed();
        uint64_t v = 0;
        for (size_t i = 0; i < n; ++i) v |= uint64_t(span_.data[at_ + i]) << (8 * i);
        at_ += n;
        return v;
    }
    Span span_;
    size_t at_;
};

struct ChunkHeader {
    uint64_t at = 0;
    uint32_t id = 0;
    uint32_t size = 0;
    uint64_t data = 0;  // at + 8
    bool cut = false;   // the file or the parent ends before the size says: size is what there is
    uint64_t end() const { return data + size; }
    uint64_t next() const { return end() + (size & 1); }
};

// Chunk headers of a file, each checked to lie within its parent.
class FileWalker {
public:
    explicit FileWalker(ByteSource& source) : source_(source) {}
    uint64_t size() const { return source_.size(); }

    // The chunk at `at`, whose header and body must end by `limit`.
    ChunkHeader header(uint64_t at, uint64_t limit) {
        const auto h = limit <= size() ? header_or_cut(at, limit) : std::nullopt;
        if (!h || h->cut) malformed();
        return *h;
    }
    // The chunk at `at` as far as it lies before `limit`: its size cut to
    // what remains, and marked so. Nothing when not even a header fits.
    std::optional<ChunkHeader> header_or_cut(uint64_t at, uint64_t limit) {
        limit = std::min(limit, size());
        if (at > limit || limit - at < 8) return std::nullopt;
        uint8_t bytes[8];
        if (!source_.read(at, bytes, 8)) malformed();
        Cursor c(Span{bytes, 8});
        ChunkHeader h;
        h.at = at;
        h.id = c.u32();
        h.size = c.u32();
        h.data = at + 8;
        if (h.size > limit - h.data) {
            h.size = uint32_t(limit - h.data);
            h.cut = true;
        }
        return h;
    }
    uint32_t fourcc_at(uint64_t at) {
        uint8_t bytes[4];
        if (!source_.read(at, bytes, 4)) malformed();
        return Cursor(Span{bytes, 4}).u32();
    }

private:
    ByteSource& source_;
};

}  // namespace tolvexsim::avi
