// Writes one uncompressed video stream as an AVI file that outside tools
// read: the AVI 1.0 'idx1' index for the first RIFF chunk, and the OpenDML
// (AVI 2.0) index: an 'indx' super index in the stream's header list and
// one 'ix00' chunk per RIFF chunk. A file grows past the first RIFF chunk
// into 'AVIX' RIFF chunks, each at most `riff_bytes` long (1 GiB, the AVI
// 1.0 limit), so a recording has no size limit but the disk's and the
// super index's (256 RIFF chunks: 256 GiB).
//
//   RIFF 'AVI '  LIST 'hdrl' (avih, LIST 'strl' (strh, strf, [strd], indx),
//                             LIST 'odml' (dmlh))
//                LIST 'movi' (00db ... ix00)  idx1
//   RIFF 'AVIX'  LIST 'movi' (00db ... ix00)
//   ...
//
// The headers carry the stream's rate and its frame count; frames follow
// each other with no gap, whatever pauses there were between them. A frame
// left out (dropped) is an empty chunk in its place, so that later frames
// keep their times.
//
// checkpoint() makes the file on disk valid as it stands: the sizes of the
// RIFF and 'movi' chunks and the frame counts are brought up to date in
// place and the file is flushed. The indexes of finished RIFF chunks are
// written as they finish; the frames of the open one are found by a walk
// of its 'movi' list, as readers do for a file with no index.
#pragma once

#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/avi/avi_format.h"
#include "simulator/avi/byte_io.h"

namespace tolvexsim::avi {

struct WriterLimits {
    uint64_t riff_bytes = uint64_t{1} << 30;
    uint32_t super_index_slots = 256;
};

class AviWriter {
public:
    // ERR_NONE with `writer` set and the headers written, ERR_INVALID_ARGUMENT
    // for a format it cannot write, ERR_FILE_WRITE when the sink fails.
    static int32_t create(std::unique_ptr<ByteSink> sink, const VideoFormat& format, std::unique_ptr<AviWriter>& writer,
                          WriterLimits limits = {}) noexcept;
    ~AviWriter();  // finishes the file if finish() was not called

    // Appends a frame given as top-down rows of width * bytes per pixel
    // with no padding; the writer lays it out as the file stores it.
    int32_t add_frame(const uint8_t* rows) noexcept;
    // The same in two steps, the first on any thread: a frame laid out as
    // its whole chunk (chunk_bytes() long) as the file stores it, then the
    // chunk appended.
    size_t chunk_bytes() const { return chunk_.size(); }
    void lay_out(const uint8_t* rows, uint8_t* chunk) const noexcept;
    int32_t add_chunk(const uint8_t* chunk) noexcept;
    // Appends an empty chunk where a frame was left out.
    int32_t add_dropped() noexcept;
    // Sizes and counts up to date on disk, then flushed.
    int32_t checkpoint() noexcept;
    // Writes the indexes and the final sizes; the file is complete after it.
    // When that fails (a full disk) the file is left as at a checkpoint.
    int32_t finish() noexcept;

    int64_t frame_count() const { return total_frames_; }
    const VideoFormat& format() const { return format_; }

private:
    AviWriter() = default;
    void write_headers();
    void open_segment(bool first);  // also marks it open
    void close_segment();
    uint64_t segment_bytes_with(size_t frames) const;
    void append(const void* bytes, size_t length);
    void append(const std::vector<uint8_t>& bytes) { append(bytes.data(), bytes.size()); }
    void patch32(uint64_t offset, uint32_t value);
    void update_sizes();
    void make_room();
    template <class Step>
    int32_t attempt(Step&& step) noexcept;

    std::unique_ptr<ByteSink> sink_;
    VideoFormat format_;
    FrameLayout layout_;
    WriterLimits limits_;
    std::vector<uint8_t> chunk_;  // one frame's chunk, reused

    // Where the fields patched at the end lie.
    uint64_t avih_ = 0, strh_ = 0, indx_ = 0, dmlh_ = 0;
    struct Entry {
        uint64_t data;  // offset of the chunk's data
        uint32_t size;  // 0 for a frame left out
    };
    struct Segment {
        uint64_t riff = 0, movi = 0;
        std::vector<Entry> frames;
    } segment_;
    bool first_segment_ = true;
    bool segment_closed_ = false;  // its indexes are written
    uint32_t first_segment_frames_ = 0;
    uint32_t super_entries_ = 0;
    int64_t total_frames_ = 0;
    bool finished_ = false;
};

}  // namespace tolvexsim::avi
