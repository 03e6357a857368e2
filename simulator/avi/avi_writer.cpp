/*
 * Turns a stream of equally sized frames into an AVI file through a ByteSink. create() writes the
 * headers with the final counts still zero and remembers where they lie. Frames then go to the
 * open RIFF segment, and make_room() closes it and opens another before a frame would push it past
 * the limit. Closing a segment writes its indexes from the entries gathered in segment_. The
 * private steps throw WriteFailed, which attempt() turns into the codes the public methods return.
 * Nothing here takes a lock, so calls that append must not overlap.
 */
#include "simulator/avi/avi_writer.h"

#include <algorithm>
#include <cstring>
#include <new>

#include "simulator/tolvexsim_errors.h"

namespace tolvexsim::avi {

namespace {

constexpr uint32_t kFrameChunk = fourcc("00db");
constexpr uint32_t kHasIndex = 0x10;  // avih flag
constexpr uint32_t kKeyFrame = 0x10;  // idx1 flag
constexpr size_t kIndexHeader = 24;   // of 'ix00' and 'indx' alike
constexpr size_t kDmlhBytes = 248;

struct WriteFailed {
    int32_t code;
};

void store_u32(uint8_t* out, uint32_t value) {
    for (int i = 0; i < 4; ++i) out[i] = uint8_t(value >> (8 * i));
}

// Little-endian bytes with chunks whose sizes are filled in when they end.
class Bytes {
public:
    std::vector<uint8_t> v;
    Bytes& u16(uint32_t x) { return put(x, 2); }
    Bytes& u32(uint32_t x) { return put(x, 4); }
    Bytes& u64(uint64_t x) { return put(x, 8); }
    Bytes& zeros(size_t n) {
        v.insert(v.end(), n, 0);
        return *this;
    }
    // Returns the offset of the size field, not a pointer to it, since v may move as it grows.
    // Inner chunks must be ended before outer ones, so that an outer size covers them and their
    // padding.
    size_t begin(uint32_t id) {
        u32(id);
        u32(0);
        return v.size() - 4;
    }
    size_t begin_list(uint32_t type) {
        const size_t at = begin(fourcc("LIST"));
        u32(type);
        return at;
    }
    void end(size_t size_at) {
        // Counts the data after the size field: a LIST's four type bytes are in, the eight header
        // bytes and the pad byte are not. Data of 5 bytes stores size 5 and takes 6.
        const uint32_t size = uint32_t(v.size() - size_at - 4);
        store_u32(&v[size_at], size);
        if (size & 1) v.push_back(0);
    }

private:
    Bytes& put(uint64_t x, int n) {
        for (int i = 0; i < n; ++i) v.push_back(uint8_t(x >> (8 * i)));
        return *this;
    }
};

// Offsets of the patched fields within their chunks' data.
constexpr uint64_t kAvihTotalFrames = 16;
constexpr uint64_t kStrhLength = 32;

}  // namespace

template <class Step>
int32_t AviWriter::attempt(Step&& step) noexcept {
    try {
        step();
        return ERR_NONE;
    } catch (const WriteFailed& f) {
        return f.code;
    } catch (const std::bad_alloc&) {
        return ERR_OUT_OF_MEMORY;
    }
}

int32_t AviWriter::create(std::unique_ptr<ByteSink> sink, const VideoFormat& format, std::unique_ptr<AviWriter>& writer,
                          WriterLimits limits) noexcept {
    if (!sink) return ERR_NULL_POINTER;
    auto layout = frame_layout(format);
    const bool raw_ok = format.kind != AviKind::Raw ||
                        is_raw_layout(int32_t(format.filter), format.significant_bits, format.bytes_per_sample);
    // 'ix00' entries keep 32-bit offsets from their RIFF chunk's start.
    if (!layout || !raw_ok || !format.rate || !format.scale || !limits.super_index_slots ||
        limits.super_index_slots > 65536 || limits.riff_bytes > (uint64_t{1} << 31))
        return ERR_INVALID_ARGUMENT;
    std::unique_ptr<AviWriter> w(new (std::nothrow) AviWriter());
    if (!w) return ERR_OUT_OF_MEMORY;
    w->finished_ = true;  // nothing to finish until the headers are written
    w->sink_ = std::move(sink);
    w->format_ = format;
    w->layout_ = *layout;
    w->limits_ = limits;
    const int32_t written = w->attempt([&] {
        // The frame chunk's header is the same for every frame.
        w->chunk_.resize(8 + layout->bytes + (layout->bytes & 1));
        store_u32(w->chunk_.data(), kFrameChunk);
        store_u32(w->chunk_.data() + 4, uint32_t(layout->bytes));
        w->write_headers();
    });
    // On this return and the next, w goes with finished_ still true, so its destructor writes no
    // indexes.
    if (written) return written;
    // The first RIFF chunk must hold its headers and at least one frame.
    if (w->segment_bytes_with(1) > limits.riff_bytes) return ERR_INVALID_ARGUMENT;
    w->finished_ = false;
    writer = std::move(w);
    return ERR_NONE;
}

// A failure here is lost; call finish() first to learn of it.
AviWriter::~AviWriter() {
    if (!finished_) finish();
}

void AviWriter::append(const void* bytes, size_t length) {
    if (!sink_->append(bytes, length)) throw WriteFailed{sink_->failure()};
}

void AviWriter::patch32(uint64_t offset, uint32_t value) {
    uint8_t b[4];
    store_u32(b, value);
    if (!sink_->overwrite(offset, b, 4)) throw WriteFailed{sink_->failure()};
}

void AviWriter::write_headers() {
    const VideoFormat& f = format_;
    const bool raw = f.kind == AviKind::Raw;
    Bytes h;
    h.u32(fourcc("RIFF")).u32(0).u32(fourcc("AVI "));
    const size_t hdrl = h.begin_list(fourcc("hdrl"));

    const size_t avih = h.begin(fourcc("avih"));
    // Offsets within h serve as offsets in the file, because h is the first thing appended. This
    // needs a sink that starts empty, and holds for strh_, indx_ and dmlh_ as well.
    avih_ = h.v.size();
    // Whole microseconds, rounded down: 30000 / 1001 frames per second gives 33366. The exact rate
    // goes into 'strh' as scale and rate.
    const uint64_t period = uint64_t{1000000} * f.scale / f.rate;
    const double per_second = double(layout_.bytes) * f.frames_per_second();
    h.u32(uint32_t(std::min<uint64_t>(period, UINT32_MAX))).u32(uint32_t(std::min(per_second, 4294967295.0)));
    h.u32(0).u32(kHasIndex);                                 // padding granularity, flags
    h.u32(0).u32(0).u32(1).u32(uint32_t(chunk_.size()));  // total frames, initial frames, streams, suggested buffer
    h.u32(uint32_t(f.width)).u32(uint32_t(f.height)).zeros(16);
    h.end(avih);

    const size_t strl = h.begin_list(fourcc("strl"));
    const size_t strh = h.begin(fourcc("strh"));
    strh_ = h.v.size();
    const bool standard = f.standard_storage();
    h.u32(fourcc("vids")).u32(standard ? fourcc("DIB ") : kRawCompression).u32(0).u32(0);  // flags, priority, language
    h.u32(0).u32(f.scale).u32(f.rate).u32(0);  // initial frames, scale, rate, start
    h.u32(0).u32(uint32_t(chunk_.size())).u32(0xFFFFFFFF).u32(0);  // length, suggested buffer, quality, sample size
    h.u16(0).u16(0).u16(uint32_t(std::min(f.width, 32767))).u16(uint32_t(std::min(f.height, 32767)));
    h.end(strh);

    const size_t strf = h.begin(fourcc("strf"));
    const bool palette = f.bits_per_pixel() == 8;
    h.u32(40).u32(uint32_t(f.width)).u32(uint32_t(f.height)).u16(1).u16(uint32_t(f.bits_per_pixel()));
    h.u32(standard ? 0 : kRawCompression).u32(uint32_t(layout_.bytes)).u32(0).u32(0);
    h.u32(palette ? 256 : 0).u32(0);
    if (palette)
        for (uint32_t quad : grey_palette()) h.u32(quad);
    h.end(strf);

    if (raw) {
        const size_t strd = h.begin(fourcc("strd"));
        h.u32(kRawCompression).u32(kRawInfoVersion).u32(uint32_t(f.filter));
        h.u32(uint32_t(f.significant_bits)).u32(uint32_t(f.bytes_per_sample));
        h.end(strd);
    }

    const size_t indx = h.begin(fourcc("indx"));
    indx_ = h.v.size();
    // These fields take the 24 bytes of kIndexHeader; close_segment() counts on that, and on the
    // number of entries lying at byte 4.
    h.u16(4).u16(0).u32(0).u32(kFrameChunk).zeros(12);  // longs per entry, index of indexes, entries in use
    // Every slot is reserved now, as the headers cannot grow once frames follow: 256 slots take
    // 4096 bytes.
    h.zeros(size_t{16} * limits_.super_index_slots);
    h.end(indx);
    h.end(strl);

    const size_t odml = h.begin_list(fourcc("odml"));
    const size_t dmlh = h.begin(fourcc("dmlh"));
    dmlh_ = h.v.size();
    h.zeros(kDmlhBytes);
    h.end(dmlh);
    h.end(odml);
    h.end(hdrl);
    append(h.v);
    open_segment(true);
}

void AviWriter::open_segment(bool first) {
    Bytes h;
    segment_ = Segment{};
    segment_.riff = first ? 0 : sink_->size();
    if (!first) h.u32(fourcc("RIFF")).u32(0).u32(fourcc("AVIX"));
    // The offset of the 'LIST' id: the list's size lies at +4, its type at +8 and its first chunk
    // at +12.
    segment_.movi = sink_->size() + h.v.size();
    h.u32(fourcc("LIST")).u32(0).u32(fourcc("movi"));
    append(h.v);
    first_segment_ = first;
    segment_closed_ = false;
}

// The bytes the current RIFF chunk would take with `frames` frames and its
// indexes.
uint64_t AviWriter::segment_bytes_with(size_t frames) const {
    // An 'AVIX' segment with one 1000-byte chunk takes 24 of headers + 1000 + 40 of 'ix00' = 1064.
    // In the first segment the headers reach back to the file's start, and 'idx1' adds 8 + 16 per
    // frame.
    const uint64_t frame_chunk = chunk_.size();
    const uint64_t headers = segment_.movi + 12 - segment_.riff;
    const uint64_t ix = 8 + kIndexHeader + 8 * uint64_t{frames};
    const uint64_t idx1 = first_segment_ ? 8 + 16 * uint64_t{frames} : 0;
    return headers + frames * frame_chunk + ix + idx1;
}

// A new RIFF chunk when the next frame would not fit the current one.
void AviWriter::make_room() {
    if (segment_bytes_with(segment_.frames.size() + 1) <= limits_.riff_bytes) return;
    // The open segment needs a slot itself when it closes, so a new one is opened only if two are
    // free. With 255 of 256 used, the open segment gets the last, and this frame is refused before
    // any of it is written.
    if (super_entries_ + 1 >= limits_.super_index_slots) throw WriteFailed{ERR_FILE_WRITE};
    close_segment();
    open_segment(false);
}

void AviWriter::lay_out(const uint8_t* rows, uint8_t* chunk) const noexcept {
    std::memcpy(chunk, chunk_.data(), 8);  // the header, the same for every frame
    const size_t height = size_t(format_.height);
    for (size_t y = 0; y < height; ++y) {
        // With bottom_up and a height of 3, the top row goes to place 2 and the last to place 0.
        uint8_t* row = chunk + 8 + (layout_.bottom_up ? height - 1 - y : y) * layout_.stride;
        std::memcpy(row, rows + y * layout_.row_bytes, layout_.row_bytes);
        std::memset(row + layout_.row_bytes, 0, layout_.stride - layout_.row_bytes);
    }
    if (layout_.bytes & 1) chunk[8 + layout_.bytes] = 0;
}

int32_t AviWriter::add_frame(const uint8_t* rows) noexcept {
    if (finished_) return ERR_INVALID_ARGUMENT;
    if (!rows) return ERR_NULL_POINTER;
    lay_out(rows, chunk_.data());
    return add_chunk(chunk_.data());
}

int32_t AviWriter::add_chunk(const uint8_t* chunk) noexcept {
    if (finished_) return ERR_INVALID_ARGUMENT;
    if (!chunk) return ERR_NULL_POINTER;
    return attempt([&] {
        make_room();
        const uint64_t data = sink_->size() + 8;
        segment_.frames.reserve(segment_.frames.size() + 1);  // no failure after the frame is in the file
        append(chunk, chunk_.size());
        segment_.frames.push_back({data, uint32_t(layout_.bytes)});
        ++total_frames_;
    });
}

int32_t AviWriter::add_dropped() noexcept {
    if (finished_) return ERR_INVALID_ARGUMENT;
    return attempt([&] {
        make_room();
        uint8_t empty[8];
        store_u32(empty, kFrameChunk);
        store_u32(empty + 4, 0);
        segment_.frames.reserve(segment_.frames.size() + 1);
        append(empty, sizeof empty);
        // The chunk is only a header, so after the append its data offset is the file's end. Size
        // 0 marks the frame as left out when the indexes are written.
        segment_.frames.push_back({sink_->size(), 0});
        ++total_frames_;
    });
}

void AviWriter::close_segment() {
    const uint32_t frames = uint32_t(segment_.frames.size());
    Bytes ix;
    const size_t ix_size = ix.begin(fourcc("ix00"));
    ix.u16(2).u16(0x0100).u32(frames).u32(kFrameChunk).u64(segment_.riff).u32(0);  // index of chunks
    // Offsets count from the RIFF chunk's start, written as the base just above, which keeps them
    // within 32 bits deep in a long file.
    for (const Entry& e : segment_.frames) ix.u32(uint32_t(e.data - segment_.riff)).u32(e.size);
    ix.end(ix_size);
    const uint64_t ix_at = sink_->size();
    append(ix.v);

    // The next free slot: with two entries in use it lies at indx_ + 24 + 32. The entry is written
    // before the count that takes it into use.
    const uint64_t super = indx_ + kIndexHeader + 16 * uint64_t{super_entries_};
    Bytes entry;
    entry.u64(ix_at).u32(uint32_t(ix.v.size())).u32(frames);
    if (!sink_->overwrite(super, entry.v.data(), entry.v.size())) throw WriteFailed{sink_->failure()};
    patch32(indx_ + 4, ++super_entries_);

    // Patched after 'ix00' and before 'idx1', since the first belongs to the 'movi' list and the
    // second lies behind it.
    patch32(segment_.movi + 4, uint32_t(sink_->size() - segment_.movi - 8));
    if (first_segment_) {
        Bytes idx1;
        const size_t size = idx1.begin(fourcc("idx1"));
        // These offsets point at the chunk's header and count from the 'movi' type. The first
        // frame's data is at movi + 20, so its offset is 20 - 8 - 8 = 4.
        for (const Entry& e : segment_.frames)
            idx1.u32(kFrameChunk).u32(e.size ? kKeyFrame : 0).u32(uint32_t(e.data - 8 - (segment_.movi + 8))).u32(e.size);
        idx1.end(size);
        append(idx1.v);
        first_segment_frames_ = frames;
    }
    patch32(segment_.riff + 4, uint32_t(sink_->size() - segment_.riff - 8));
    segment_closed_ = true;
}

// The sizes of the open RIFF chunk and its 'movi' list as they stand, and
// the frame counts.
void AviWriter::update_sizes() {
    const uint64_t end = sink_->size();
    // A closed segment already has its final sizes; working them out again from the file's end
    // would count 'idx1' into 'movi'.
    if (!segment_closed_) {
        patch32(segment_.movi + 4, uint32_t(end - segment_.movi - 8));
        patch32(segment_.riff + 4, uint32_t(end - segment_.riff - 8));
    }
    const uint32_t total = uint32_t(std::min<int64_t>(total_frames_, UINT32_MAX));
    patch32(avih_ + kAvihTotalFrames, first_segment_ ? uint32_t(segment_.frames.size()) : first_segment_frames_);
    patch32(strh_ + kStrhLength, total);
    patch32(dmlh_, total);
}

int32_t AviWriter::checkpoint() noexcept {
    return attempt([&] {
        update_sizes();
        if (!sink_->flush()) throw WriteFailed{sink_->failure()};
    });
}

int32_t AviWriter::finish() noexcept {
    if (finished_) return ERR_NONE;
    // Set first, so that a second call or the destructor does not write the indexes again, even
    // after a failure. checkpoint() does not look at this flag and still runs below.
    finished_ = true;
    const int32_t closed = attempt([&] { close_segment(); });
    // Where the indexes did not fit, the file stays as a checkpoint leaves
    // it (and what was appended of them is cut off by the sink).
    const int32_t checked = checkpoint();
    return closed ? closed : checked;
}

}  // namespace tolvexsim::avi
