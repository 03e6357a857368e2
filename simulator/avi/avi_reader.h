// Reads the first video stream of an AVI file for playback and conversion.
// Every file is untrusted: chunks are walked with their sizes checked
// against their parents and the file, header lists are read only up to a
// fixed size, the frame index holds at most one entry per 8 bytes of file,
// and a frame is read only where the whole of it lies in the file.
//
// A file cut short (a recording whose writer was killed, or stopped by a
// full disk) is read as far as it goes: RIFF and 'movi' sizes that run past
// the end are cut to what is there, and the frames are the whole ones
// before the cut. Each 'movi' list takes its frames from the OpenDML index
// ('indx' and its 'ix##' chunks, which cover the AVIX extensions of files
// above 1 GiB) or, for the first, 'idx1', where that index is sound; what
// no index lists is found by walking the list. A file with no whole frame,
// a malformed header or a kind the SDK does not read is refused with
// ERR_FILE_FORMAT; nothing in it can crash the reader.
#pragma once

#include <array>
#include <cstdint>
#include <memory>
#include <vector>

#include "simulator/avi/avi_format.h"
#include "simulator/avi/byte_io.h"
#include "simulator/pixels/raw_frame.h"

namespace tolvexsim::avi {

class AviReader {
public:
    // ERR_NONE with `reader` set, or the reason the file is refused.
    static int32_t open(std::unique_ptr<ByteSource> source, std::unique_ptr<AviReader>& reader) noexcept;

    const VideoFormat& format() const { return format_; }
    const FrameLayout& layout() const { return layout_; }
    // The palette of an 8-bit file as BGRA quads (grey where it has none).
    const std::array<uint32_t, 256>& palette() const { return palette_; }
    int64_t frame_count() const { return static_cast<int64_t>(frames_.size()); }
    // Whether frame `index` (in range) was left out when it was recorded:
    // an empty chunk, read as the frame before it.
    bool left_out(int64_t index) const { return frames_[size_t(index)].size == 0; }

    // Copies frame `index` as the file stores it (layout().bytes) into out.
    int32_t read_frame(int64_t index, uint8_t* out) noexcept;

    struct FrameEntry {
        uint64_t offset;  // of the frame's data in the file
        uint32_t size;    // 0 for a frame left out, read as the one before
    };

private:
    AviReader() = default;
    friend class AviParser;

    std::unique_ptr<ByteSource> source_;
    VideoFormat format_;
    FrameLayout layout_;
    std::array<uint32_t, 256> palette_{};
    std::vector<FrameEntry> frames_;
};

// A stored frame of a raw recording as the camera's raw frames are seen.
pixels::RawFrame raw_frame_of(const VideoFormat& format, const uint8_t* stored, size_t bytes);

// A stored frame as top-down BGR rows of width * 3 bytes, for painting; a
// raw one through the plain conversion of raw frames.
void stored_frame_to_bgr(const AviReader& reader, const uint8_t* stored, uint8_t* bgr);

}  // namespace tolvexsim::avi
