#include "simulator/avi/avi_reader.h"

#include <algorithm>
#include <new>
#include <optional>

#include "simulator/avi/riff.h"
#include "simulator/model/preview_conversion.h"
#include "simulator/tolvexsim_errors.h"

namespace tolvexsim::avi {

namespace {

constexpr size_t kHeaderListLimit = size_t{1} << 20;  // real ones are a few KiB
constexpr size_t kIndexBlockEntries = 4096;

// Whether a chunk id is a frame of stream `number`: '##db' or '##dc'.
bool is_frame_chunk(uint32_t id, int number) {
    // Chunk ids hold their first character in the low byte, so stream 12 is '1', '2' and its
    // prefix 0x3231.
    const char tens = char('0' + number / 10), units = char('0' + number % 10);
    const uint32_t prefix = uint32_t(uint8_t(tens)) | uint32_t(uint8_t(units)) << 8;
    return (id & 0xFFFF) == prefix && ((id >> 16) == ('d' | 'b' << 8) || (id >> 16) == ('d' | 'c' << 8));
}

bool is_fourcc(uint32_t id) {
    for (int i = 0; i < 4; ++i) {
        const uint8_t c = uint8_t(id >> (8 * i));
        if (c < 0x20 || c > 0x7E) return false;
    }
    return true;
}

// What one stream's header list says, still unchecked. Height keeps its sign, and the spans point
// into the parser's header_list_ buffer, so they last as long as that does.
struct StreamFormat {
    uint32_t type = 0, scale = 0, rate = 0;
    uint32_t compression = 0;
    int32_t width = 0, height = 0;
    uint16_t bit_count = 0;
    std::optional<Span> palette;
    std::optional<Span> raw_info;
    std::optional<Span> super_index;
};

}  // namespace

// The parse of one file: walks the chunks, fills the reader, throws
// Malformed at the first thing out of place.
class AviParser {
public:
    AviParser(AviReader& reader) : reader_(reader), file_(*reader.source_) {}

    void parse() {
        const uint64_t file_size = file_.size();
        // A RIFF chunk may say it is longer than the file: one that was
        // being written when its writer stopped. What is there is read.
        const auto riff = file_.header_or_cut(0, file_size);
        if (!riff || riff->size < 4 || riff->id != fourcc("RIFF") || file_.fourcc_at(8) != fourcc("AVI ")) malformed();
        cut_ = riff->cut;
        walk_riff(*riff, /*first=*/true);
        // AVIX extensions follow the first RIFF chunk; anything else after
        // them is left alone.
        for (uint64_t at = riff->next(); !riff->cut && at < file_size;) {
            const auto next = file_.header_or_cut(at, file_size);
            if (!next || next->size < 4 || next->id != fourcc("RIFF") || file_.fourcc_at(at + 8) != fourcc("AVIX"))
                break;
            walk_riff(*next, false);
            if (next->cut) {
                cut_ = true;
                break;
            }
            at = next->next();
        }
        if (!have_video_) malformed();
        build_index();
    }

private:
    void walk_riff(const ChunkHeader& riff, bool first) {
        for (uint64_t at = riff.data + 4; at < riff.end();) {
            const auto chunk = file_.header_or_cut(at, riff.end());
            if (!chunk) break;
            if (chunk->id == fourcc("LIST") && chunk->size >= 4) {
                const uint32_t type = file_.fourcc_at(chunk->data);
                if (first && type == fourcc("hdrl") && header_list_.empty() && !chunk->cut) parse_header_list(*chunk);
                if (type == fourcc("movi")) movi_lists_.push_back(*chunk);  // a cut one holds what it holds
            } else if (first && chunk->id == fourcc("idx1") && !chunk->cut) {
                idx1_ = *chunk;
            }
            if (chunk->cut) {
                cut_ = true;
                break;
            }
            at = chunk->next();
        }
    }

    void parse_header_list(const ChunkHeader& list) {
        // The size comes from the file, so it is bounded before memory is reserved for it; 12
        // leaves room for the list type and one chunk header.
        if (list.size > kHeaderListLimit || list.size < 12) malformed();
        header_list_.resize(list.size - 4);
        if (!reader_.source_->read(list.data + 4, header_list_.data(), header_list_.size())) malformed();
        uint32_t micro_seconds_per_frame = 0;
        int stream_number = 0;
        for (Cursor c(Span{header_list_.data(), header_list_.size()}); !c.empty();) {
            auto [id, body] = c.chunk();
            if (id == fourcc("avih") && body.size >= 4) {
                // Used as a fallback rate, so it has to come before the stream list it serves.
                micro_seconds_per_frame = Cursor(body).u32();
            } else if (id == fourcc("LIST") && body.size >= 4) {
                Cursor list_body(body);
                if (list_body.u32() != fourcc("strl")) continue;
                StreamFormat stream = parse_stream_list(list_body);
                if (stream.type == fourcc("vids") && !have_video_) {
                    take_video(stream, micro_seconds_per_frame);
                    video_stream_ = stream_number;
                    super_index_ = stream.super_index;
                }
                // Streams of other kinds count too, because frame chunk ids carry the stream's
                // position among them: video after one audio stream is number 1.
                ++stream_number;
            }
        }
    }

    static StreamFormat parse_stream_list(Cursor c) {
        StreamFormat s;
        while (!c.empty()) {
            auto [id, body] = c.chunk();
            Cursor b(body);
            if (id == fourcc("strh")) {
                if (body.size < 32) malformed();
                s.type = b.u32();
                b.skip(16);  // handler, flags, priority, language, initial frames
                s.scale = b.u32();
                s.rate = b.u32();
            } else if (id == fourcc("strf") && s.type == fourcc("vids")) {  // other streams' formats differ
                // Reached once strh has named the stream as video, so a strf that comes first is
                // passed over.
                if (body.size < 40) malformed();
                const uint32_t header_size = b.u32();
                s.width = b.i32();
                s.height = b.i32();
                b.skip(2);
                s.bit_count = b.u16();
                s.compression = b.u32();
                b.skip(12);
                uint32_t colours = b.u32();
                if (header_size < 40 || header_size > body.size) malformed();
                if (s.bit_count == 8) {
                    // Zero stands for a full palette of 256. The count is then cut to the quads
                    // present: a zero with 64 bytes after the header gives 16.
                    if (colours == 0 || colours > 256) colours = 256;
                    const size_t present = std::min<size_t>(colours, (body.size - header_size) / 4);
                    s.palette = Span{body.data + header_size, present * 4};
                }
            } else if (id == fourcc("strd")) {
                s.raw_info = body;
            } else if (id == fourcc("indx")) {
                s.super_index = body;
            }
        }
        return s;
    }

    void take_video(const StreamFormat& s, uint32_t micro_seconds_per_frame) {
        VideoFormat& f = reader_.format_;
        f.width = s.width;
        if (s.height == INT32_MIN) malformed();
        f.height = s.height < 0 ? -s.height : s.height;
        bool top_down = s.height < 0;
        if ((s.compression == 0 || s.compression == fourcc("DIB ")) && s.bit_count == 8 && is_raw_info(s.raw_info)) {
            f.kind = AviKind::Raw;  // a raw recording of 8-bit samples, stored as grey
            take_raw_info(s);
        } else if (s.compression == 0 || s.compression == fourcc("DIB ")) {
            if (s.bit_count == 24)
                f.kind = AviKind::Bgr24;
            else if (s.bit_count == 32)
                f.kind = AviKind::Bgra32;
            else if (s.bit_count == 8)
                f.kind = AviKind::Grey8;
            else
                malformed();
        } else if ((s.compression == fourcc("Y800") || s.compression == fourcc("GREY")) && s.bit_count == 8) {
            f.kind = AviKind::Grey8;
            top_down = true;
        } else if (s.compression == kRawCompression) {
            f.kind = AviKind::Raw;
            take_raw_info(s);
            top_down = true;
        } else {
            malformed();
        }
        if (s.scale && s.rate) {
            f.rate = s.rate;
            f.scale = s.scale;
        } else if (micro_seconds_per_frame) {
            f.rate = 1000000;
            f.scale = micro_seconds_per_frame;
        } else {
            malformed();
        }
        auto layout = frame_layout(f);
        if (!layout) malformed();
        reader_.layout_ = *layout;
        reader_.layout_.bottom_up = !top_down;
        reader_.palette_ = grey_palette();
        if (s.palette)
            for (size_t i = 0; i < s.palette->size / 4; ++i) reader_.palette_[i] = Cursor(*s.palette, i * 4).u32();
        have_video_ = true;
    }

    static bool is_raw_info(const std::optional<Span>& info) {
        return info && info->size >= kRawInfoBytes && Cursor(*info).u32() == kRawCompression;
    }

    void take_raw_info(const StreamFormat& s) {
        if (!is_raw_info(s.raw_info)) malformed();
        Cursor c(*s.raw_info);
        if (c.u32() != kRawCompression || c.u32() != kRawInfoVersion) malformed();
        const int32_t filter = c.i32(), bits = c.i32(), bytes = c.i32();
        if (!is_raw_layout(filter, bits, bytes) || s.bit_count != 8 * bytes) malformed();
        VideoFormat& f = reader_.format_;
        f.filter = static_cast<pixels::ColourFilter>(filter);
        f.significant_bits = bits;
        f.bytes_per_sample = bytes;
    }

    // ---- the frame index

    // Each 'movi' list takes its frames from its index when it has a sound
    // one: its 'ix##' chunk, or for the first 'idx1'. Whatever an index
    // leaves out (all of a list without one, the frames after an index that
    // stops short) is found by walking the list. A recording cut off while
    // it was written has indexes for its finished parts only.
    void build_index() {
        // One entry per 8 bytes of file at the most: every frame has a chunk
        // header of its own, so no real file comes near it.
        entry_limit_ = file_.size() / 8;
        std::vector<std::optional<ChunkHeader>> standard(movi_lists_.size());
        if (super_index_) {
            Cursor c(*super_index_);
            const uint16_t longs_per_entry = c.u16();
            c.skip(1);
            if (longs_per_entry == 4 && c.u8() == 0) {  // an index of indexes
                const uint32_t in_use = c.u32();
                c.skip(16);
                for (uint32_t i = 0; i < in_use && c.remaining() >= 16; ++i) {
                    const uint64_t offset = c.u64();
                    c.skip(8);
                    const auto list = list_holding(offset);
                    const auto ix = file_.header_or_cut(offset, file_.size());
                    if (list && ix && !ix->cut && !standard[*list]) standard[*list] = ix;
                }
            }
        }
        for (size_t i = 0; i < movi_lists_.size(); ++i) {
            const ChunkHeader& movi = movi_lists_[i];
            reach_ = movi.data + 4;
            const auto indexed = [&](auto&& read) {
                auto& frames = reader_.frames_;
                const size_t before = frames.size();
                try {
                    read();
                    return true;
                } catch (const Malformed&) {
                    frames.resize(before);  // an unsound index: the walk finds them
                    reach_ = movi.data + 4;
                    return false;
                }
            };
            if (!(standard[i] && indexed([&] { standard_index(*standard[i]); })) && i == 0 && idx1_)
                indexed([&] { index_from_idx1(); });
            walk_frames(reach_, movi.end(), 0);
        }
        // Frames left out before the first one have nothing to repeat.
        auto& frames = reader_.frames_;
        frames.erase(frames.begin(), std::find_if(frames.begin(), frames.end(), [](auto& f) { return f.size != 0; }));
        // A complete file may hold no frame; a cut one must keep one.
        if (frames.empty() && cut_) malformed();
        settle_stride();
    }

    // The 'movi' list an index chunk at `offset` belongs to: the last that
    // starts before it.
    std::optional<size_t> list_holding(uint64_t offset) const {
        std::optional<size_t> holder;
        for (size_t i = 0; i < movi_lists_.size(); ++i)
            if (movi_lists_[i].at < offset) holder = i;
        return holder;
    }

    // A frame whose chunk's data is at `offset`.
    void add(uint64_t offset, uint32_t size) {
        auto& frames = reader_.frames_;
        if (frames.size() >= entry_limit_) malformed();
        if (offset > file_.size() || size > file_.size() - offset) malformed();
        reach_ = std::max(reach_, offset + size + (size & 1));
        if (size == 0) {  // a frame left out: a repeat of the frame before
            frames.push_back({frames.empty() ? 0 : frames.back().offset, 0});
            return;
        }
        frames.push_back({offset, size});
    }

    // An 'ix##' chunk: a header of 24 bytes, then (offset, size) pairs
    // relative to its base offset.
    void standard_index(const ChunkHeader& chunk) {
        if (chunk.size < 24) malformed();
        uint8_t head[24];
        if (!reader_.source_->read(chunk.data, head, sizeof head)) malformed();
        Cursor c(Span{head, sizeof head});
        if (c.u16() != 2) malformed();
        c.skip(1);
        if (c.u8() != 1) malformed();  // an index of chunks
        const uint32_t in_use = c.u32();
        if (!is_frame_chunk(c.u32(), video_stream_)) malformed();
        const uint64_t base = c.u64();
        if (in_use > (chunk.size - 24) / 8) malformed();
        for_each_block(chunk.data + 24, in_use, 8, [&](Cursor& e) {
            // The top bit of a size flags a frame that is not a key frame, so 0x80000400 means
            // 1024 bytes. The two initialisers run in order, offset first.
            const uint32_t offset = e.u32(), size = e.u32() & 0x7FFFFFFF;
            if (base > UINT64_MAX - offset) malformed();
            // These offsets point straight at the frame data, so no chunk header is skipped here,
            // unlike idx1.
            add(base + offset, size);
        });
    }

    // 'idx1': (id, flags, offset, size) of every chunk of the first RIFF,
    // offsets from the 'movi' list's type field or from the file's start.
    void index_from_idx1() {
        const uint64_t movi = movi_lists_.front().data;
        const uint32_t count = idx1_->size / 16;
        std::optional<uint64_t> base;
        for_each_block(idx1_->data, count, 16, [&](Cursor& e) {
            const uint32_t id = e.u32();
            e.skip(4);
            const uint32_t offset = e.u32(), size = e.u32();
            if (!is_frame_chunk(id, video_stream_)) return;
            if (!base) base = idx1_base(id, offset, movi);
            if (*base > UINT64_MAX - 8 - offset) malformed();
            add(*base + offset + 8, size);
        });
    }

    uint64_t idx1_base(uint32_t id, uint32_t offset, uint64_t movi) {
        // A base is accepted when the entry's chunk id is found at the place it leads to; the movi
        // position is tried first.
        for (uint64_t base : {movi, uint64_t{0}})
            if (base + offset < file_.size() && file_.size() - (base + offset) >= 4 &&
                file_.fourcc_at(base + offset) == id)
                return base;
        malformed();
    }

    // The frames of [begin, end), up to the first chunk cut short or one
    // whose id is no four-character code (the zeros of a file extended but
    // never written).
    void walk_frames(uint64_t begin, uint64_t end, int depth) {
        for (uint64_t at = begin; at < end;) {
            const auto chunk = file_.header_or_cut(at, end);
            if (!chunk || chunk->cut || !is_fourcc(chunk->id)) return;
            if (chunk->id == fourcc("LIST") && chunk->size >= 4 && depth == 0 &&
                file_.fourcc_at(chunk->data) == fourcc("rec "))
                walk_frames(chunk->data + 4, chunk->end(), 1);
            else if (is_frame_chunk(chunk->id, video_stream_))
                add(chunk->data, chunk->size);
            at = chunk->next();
        }
    }

    // Reads `count` entries of `entry_bytes` from `offset` a block at a time,
    // so that an index costs no more memory than the frames it lists.
    template <class Visit>
    void for_each_block(uint64_t offset, uint64_t count, size_t entry_bytes, Visit&& visit) {
        // At most 4096 entries are held at once: 10000 entries are read as 4096, 4096 and 1808.
        std::vector<uint8_t> block(std::min<uint64_t>(count, kIndexBlockEntries) * entry_bytes);
        for (uint64_t done = 0; done < count;) {
            const size_t n = static_cast<size_t>(std::min<uint64_t>(count - done, kIndexBlockEntries));
            if (!reader_.source_->read(offset + done * entry_bytes, block.data(), n * entry_bytes)) malformed();
            for (size_t i = 0; i < n; ++i) {
                Cursor e(Span{block.data() + i * entry_bytes, entry_bytes});
                visit(e);
            }
            done += n;
        }
    }

    // Standard files from other tools sometimes leave rows unpadded: the
    // first frame's size says which, and every frame must hold that much.
    void settle_stride() {
        FrameLayout& layout = reader_.layout_;
        const auto& frames = reader_.frames_;
        const size_t tight = layout.row_bytes * size_t(reader_.format_.height);
        if (!frames.empty() && frames.front().size < layout.bytes && frames.front().size >= tight) {
            layout.stride = layout.row_bytes;
            layout.bytes = tight;
        }
        // A frame larger than the file is no frame of it, even when the
        // index lists none: a buffer for one never costs more than the file.
        if (layout.bytes > file_.size()) malformed();
        for (const auto& frame : frames)
            if (frame.size && frame.size < layout.bytes) malformed();
    }

    AviReader& reader_;
    FileWalker file_;
    bool have_video_ = false;
    int video_stream_ = 0;
    std::vector<ChunkHeader> movi_lists_;
    std::optional<ChunkHeader> idx1_;
    std::vector<uint8_t> header_list_;  // the spans below point into it
    std::optional<Span> super_index_;
    uint64_t entry_limit_ = 0;
    bool cut_ = false;    // the file ends inside a chunk
    uint64_t reach_ = 0;  // where the frames indexed so far in a 'movi' list end
};

// Takes over the source even when it fails. `reader` is assigned at the very end, so a failure
// leaves the caller's pointer as it was. The function is noexcept, so the catch-all turns other
// exceptions into ERR_INTERNAL instead of ending the process.
int32_t AviReader::open(std::unique_ptr<ByteSource> source, std::unique_ptr<AviReader>& reader) noexcept {
    try {
        if (!source) return ERR_NULL_POINTER;
        std::unique_ptr<AviReader> r(new AviReader());
        r->source_ = std::move(source);
        AviParser(*r).parse();
        reader = std::move(r);
        return ERR_NONE;
    } catch (const Malformed&) {
        return ERR_FILE_FORMAT;
    } catch (const std::bad_alloc&) {
        return ERR_OUT_OF_MEMORY;
    } catch (...) {
        return ERR_INTERNAL;
    }
}

// `out` must have room for layout().bytes, which is the amount read even when the stored chunk is
// larger.
int32_t AviReader::read_frame(int64_t index, uint8_t* out) noexcept {
    if (index < 0 || index >= frame_count()) return ERR_OUT_OF_RANGE;
    if (!out) return ERR_NULL_POINTER;
    return source_->read(frames_[size_t(index)].offset, out, layout_.bytes) ? ERR_NONE : ERR_FILE_FORMAT;
}

pixels::RawFrame raw_frame_of(const VideoFormat& f, const uint8_t* stored, size_t bytes) {
    pixels::RawFrame frame;
    frame.data = stored;
    frame.bytes = bytes;
    frame.width = f.width;
    frame.height = f.height;
    frame.pixel_format = f.bytes_per_sample == 2 ? pixels::PF_16 : pixels::PF_8;
    frame.filter = f.filter;
    frame.significant_bits = f.significant_bits;
    return frame;
}

void stored_frame_to_bgr(const AviReader& reader, const uint8_t* stored, uint8_t* bgr) {
    const VideoFormat& f = reader.format();
    const FrameLayout& layout = reader.layout();
    const size_t width = size_t(f.width), height = size_t(f.height);
    if (f.kind == AviKind::Raw) {  // through the plain conversion of raw frames
        // Top-down rows as stored (16-bit samples) need no copy.
        std::vector<uint8_t> rows;
        const uint8_t* samples = stored;
        if (layout.bottom_up) {
            rows.resize(layout.row_bytes * height);
            stored_to_rows(layout, f.height, stored, rows.data());
            samples = rows.data();
        }
        model::convert_preview(raw_frame_of(f, samples, layout.row_bytes * height), pixels::PF_24, bgr,
                               width * height * 3, nullptr);
        return;
    }
    for (size_t y = 0; y < height; ++y) {
        const uint8_t* in = stored + (layout.bottom_up ? height - 1 - y : y) * layout.stride;
        uint8_t* out = bgr + y * width * 3;
        for (size_t x = 0; x < width; ++x, out += 3) {
            if (f.kind == AviKind::Grey8) {
                const uint32_t quad = reader.palette()[in[x]];
                out[0] = uint8_t(quad), out[1] = uint8_t(quad >> 8), out[2] = uint8_t(quad >> 16);
            } else {
                const uint8_t* pixel = in + x * (f.kind == AviKind::Bgra32 ? 4 : 3);
                out[0] = pixel[0], out[1] = pixel[1], out[2] = pixel[2];
            }
        }
    }
}

}  // namespace tolvexsim::avi
