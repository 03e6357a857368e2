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
// The headers carry the stream's rate and, once finished, its frame count;
// frames follow each other with no gap, whatever pauses there were between
// them.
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
    // Writes the indexes and the final sizes; the file is complete after it.
    int32_t finish() noexcept;

    int64_t frame_count() const { return total_frames_; }
    const VideoFormat& format() const { return format_; }

private:
    AviWriter() = default;
    void write_headers();
    void open_segment(bool first);
    void close_segment();
    uint64_t segment_bytes_with(size_t frames) const;
    void append(const std::vector<uint8_t>& bytes);
    void patch32(uint64_t offset, uint32_t value);

    std::unique_ptr<ByteSink> sink_;
    VideoFormat format_;
    FrameLayout layout_;
    WriterLimits limits_;
    std::vector<uint8_t> chunk_;  // one frame's chunk, reused

    // Where the fields patched at the end lie.
    uint64_t avih_ = 0, strh_ = 0, indx_ = 0, dmlh_ = 0;
    struct Segment {
        uint64_t riff = 0, movi = 0;
        std::vector<uint64_t> frames;  // offsets of the frames' data
    } segment_;
    bool first_segment_ = true;
    uint32_t first_segment_frames_ = 0;
    uint32_t super_entries_ = 0;
    int64_t total_frames_ = 0;
    bool finished_ = false;
};

}  // namespace tolvexsim::avi
