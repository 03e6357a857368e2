// The AVI writer and reader: round trips of every kind, files that outside
// tools write and read (ffmpeg and ffprobe), the OpenDML extension past the
// first RIFF chunk, and files that are truncated or damaged.
#include <gtest/gtest.h>

#include <algorithm>
#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "simulator/avi/avi_reader.h"
#include "simulator/avi/avi_writer.h"
#include "simulator/avi/recorder.h"
#include "simulator/model/preview_conversion.h"
#include "simulator/tolvexsim_errors.h"

namespace {

using namespace tolvexsim::avi;
using tolvexsim::pixels::ColourFilter;
namespace fs = std::filesystem;

// Builds the frame for a given index without storing anything: byte i is i * 7 + index * 13,
// modulo 256. Neighbouring frames therefore differ by 13 in every unmasked byte, so a reader
// returning the wrong frame, row or offset fails the comparison. Rows are top-down and carry no
// padding, which is the form frame_rows gives back.
std::vector<uint8_t> test_frame(const VideoFormat& f, int index) {
    const size_t bytes = size_t(f.width) * f.height * (f.bits_per_pixel() / 8);
    std::vector<uint8_t> frame(bytes);
    for (size_t i = 0; i < bytes; ++i) frame[i] = uint8_t(i * 7 + index * 13);
    // The odd bytes are the high halves of little-endian samples. With 12 significant bits the
    // mask is (1 << 4) - 1 = 0x0F, which keeps samples below 4096; with 16 bits it is 0xFF and
    // changes nothing.
    if (f.kind == AviKind::Raw && f.bytes_per_sample == 2)  // keep to the significant bits
        for (size_t i = 1; i < bytes; i += 2) frame[i] &= uint8_t((1 << (f.significant_bits - 8)) - 1);
    return frame;
}

// Runs a whole recording through the writer and hands back the finished bytes. The sink moves into
// the writer, so a raw pointer taken beforehand is the only way left to reach its buffer, and it
// may be used only while the writer lives.
std::vector<uint8_t> write_file(const VideoFormat& f, int frames, WriterLimits limits = {}) {
    auto sink = std::make_unique<MemorySink>();
    MemorySink* bytes = sink.get();
    std::unique_ptr<AviWriter> writer;
    EXPECT_EQ(AviWriter::create(std::move(sink), f, writer, limits), tolvexsim::ERR_NONE);
    for (int i = 0; i < frames; ++i) EXPECT_EQ(writer->add_frame(test_frame(f, i).data()), tolvexsim::ERR_NONE);
    EXPECT_EQ(writer->finish(), tolvexsim::ERR_NONE);
    // The return value is built before the local writer is destroyed, so the buffer is still there
    // to move from. The explicit move is needed because a member reached through a pointer would
    // otherwise be copied.
    return std::move(bytes->bytes);
}

// The default length is cut down to the vector's size, so it opens the whole file; a smaller
// length presents just that prefix, as a truncated file would. The source gets a pointer into the
// vector, so callers keep the vector alive and unchanged while they use the reader.
int32_t open_bytes(const std::vector<uint8_t>& bytes, std::unique_ptr<AviReader>& reader, size_t length = SIZE_MAX) {
    return AviReader::open(std::make_unique<MemorySource>(bytes.data(), std::min(length, bytes.size())), reader);
}

// The frame as top-down rows without padding, as the writer was given it.
std::vector<uint8_t> frame_rows(AviReader& reader, int64_t index) {
    const FrameLayout& layout = reader.layout();
    std::vector<uint8_t> stored(layout.bytes), rows;
    EXPECT_EQ(reader.read_frame(index, stored.data()), tolvexsim::ERR_NONE);
    const size_t height = size_t(reader.format().height);
    for (size_t y = 0; y < height; ++y) {
        // In a bottom-up layout output row y is stored row height - 1 - y, so with four rows the
        // first one out is stored row 3. Stepping goes by stride but only row_bytes are copied,
        // which drops the padding: 15 of every 16 bytes for a BGR row five pixels wide.
        const uint8_t* row = stored.data() + (layout.bottom_up ? height - 1 - y : y) * layout.stride;
        rows.insert(rows.end(), row, row + layout.row_bytes);
    }
    return rows;
}

// The process id in the name keeps test processes running side by side apart. Two objects in one
// process would share the directory, and the first to be destroyed would delete it for both, so
// each test holds a single one.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("avi_file_test_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    fs::path save(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary, so it is flushed and closed at the end of this statement. The
        // external tools that are given the returned path then find the complete file.
        std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path / name;
    }
    // A file that does not exist gives an empty vector rather than an error, so a tool that
    // produced no output shows up as an empty or unequal result in the caller.
    std::vector<uint8_t> load(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// Collects what the command prints on standard output. The exit status is not passed on, so a tool
// that fails is noticed by its missing output or file. The command goes through the shell, which
// is why callers put file paths in single quotes.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        pclose(p);
    }
    return out;
}

// ffprobe's view of the video stream: width,height,rate,frames.
std::string probe(const fs::path& file) {
    // ffprobe prints the fields in its own order, not in the order asked for, so the rate comes
    // before the frame count: \"6,4,25/2,7\" and a newline. With -count_frames the count comes
    // from decoding the stream, not from a number in the header.
    return run(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames,r_frame_rate -of csv=p=0 '" +
        file.string() + "'");
}

// The frame rate is the fraction rate / scale, so 30000 and 1001 give about 29.97 frames a second.
// The fields for raw samples keep their defaults; raw_format sets them.
VideoFormat format_of(AviKind kind, int width, int height, uint32_t rate, uint32_t scale) {
    VideoFormat f;
    f.kind = kind;
    f.width = width;
    f.height = height;
    f.rate = rate;
    f.scale = scale;
    return f;
}

// Both sides are odd, so the two-by-two colour filter pattern is cut off at the right and bottom
// edges. The rate 15 / 2 is 7.5 frames a second, which an integer rate could not hold.
VideoFormat raw_format(int bytes, int bits, ColourFilter filter) {
    VideoFormat f = format_of(AviKind::Raw, 7, 5, 15, 2);
    f.bytes_per_sample = bytes;
    f.significant_bits = bits;
    f.filter = filter;
    return f;
}

TEST(AviFile, EveryKindReadsBackAsWritten) {
    const VideoFormat formats[] = {
        format_of(AviKind::Bgr24, 5, 3, 25, 1),  // rows padded to 16 bytes
        format_of(AviKind::Bgra32, 4, 4, 30000, 1001), format_of(AviKind::Grey8, 3, 2, 10, 1),
        raw_format(1, 8, ColourFilter::RGGB),  // odd-sized chunks, padded
        raw_format(2, 12, ColourFilter::BGGR),         raw_format(2, 16, ColourFilter::Mono),
    };
    for (const VideoFormat& f : formats) {
        SCOPED_TRACE(testing::Message() << "kind " << int(f.kind) << " " << f.width << "x" << f.height);
        const auto bytes = write_file(f, 3);
        std::unique_ptr<AviReader> reader;
        ASSERT_EQ(open_bytes(bytes, reader), tolvexsim::ERR_NONE);
        const VideoFormat& g = reader->format();
        EXPECT_EQ(g.kind, f.kind);
        EXPECT_EQ(g.width, f.width);
        EXPECT_EQ(g.height, f.height);
        EXPECT_EQ(g.rate, f.rate);
        EXPECT_EQ(g.scale, f.scale);
        EXPECT_EQ(g.bits_per_pixel(), f.bits_per_pixel());
        if (f.kind == AviKind::Raw) {
            EXPECT_EQ(g.filter, f.filter);
            EXPECT_EQ(g.significant_bits, f.significant_bits);
        }
        ASSERT_EQ(reader->frame_count(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(frame_rows(*reader, i), test_frame(f, i)) << "frame " << i;
        std::vector<uint8_t> stored(reader->layout().bytes);
        if (f.kind == AviKind::Raw) {
            // Shown as the plain conversion shows the frame the writer was given.
            const auto rows = test_frame(f, 1);
            // The expected picture is converted straight from the writer's input, and the other
            // one from the bytes read back. Equality shows that layout, filter and sample depth
            // all survived storage. Both buffers are tightly packed at three bytes a pixel, 7 * 5
            // * 3 = 105.
            std::vector<uint8_t> expected(size_t(f.width) * f.height * 3), bgr(expected.size());
            const auto frame = raw_frame_of(f, rows.data(), rows.size());
            ASSERT_TRUE(tolvexsim::model::convert_preview(frame, tolvexsim::pixels::PF_24, expected.data(),
                                                          expected.size(), nullptr));
            ASSERT_EQ(reader->read_frame(1, stored.data()), tolvexsim::ERR_NONE);
            stored_frame_to_bgr(*reader, stored.data(), bgr.data());
            EXPECT_EQ(bgr, expected);
        }
        // Three frames have the indexes 0 to 2, so 3 is the first one past the end. Both bad
        // indexes have to be reported as out of range, not clamped to a neighbouring frame.
        EXPECT_EQ(reader->read_frame(3, stored.data()), tolvexsim::ERR_OUT_OF_RANGE);
        EXPECT_EQ(reader->read_frame(-1, stored.data()), tolvexsim::ERR_OUT_OF_RANGE);
    }
}

TEST(AviFile, FramesRateAndOrientationAsFfmpegSeesThem) {
    TempDir dir;
    const struct {
        VideoFormat format;
        const char* pixel_format;
        const char* expected;
    } cases[] = {
        {format_of(AviKind::Bgr24, 6, 4, 25, 2), "bgr24", "6,4,25/2,7"},
        {format_of(AviKind::Bgra32, 4, 2, 30, 1), "bgra", "4,2,30/1,7"},
        {format_of(AviKind::Grey8, 8, 2, 5, 1), "gray", "8,2,5/1,7"},
        // raw 8-bit samples are stored as grey bitmaps that players show
        {raw_format(1, 8, ColourFilter::GBRG), "gray", "7,5,15/2,7"},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel_format);
        const fs::path file = dir.save("ours.avi", write_file(c.format, 7));
        EXPECT_EQ(probe(file), std::string(c.expected) + "\n");
        // ffmpeg decodes the first frame to what we wrote, top row first.
        run("ffmpeg -v error -y -i '" + file.string() + "' -frames:v 1 -f rawvideo -pix_fmt " + c.pixel_format + " '" +
            (dir.path / "frame.raw").string() + "'");
        std::vector<uint8_t> expected_frame = test_frame(c.format, 0);
        // The fourth byte of each pixel is copied from ffmpeg's own output into the expectation,
        // so for this kind the comparison below covers blue, green and red only.
        if (c.format.kind == AviKind::Bgra32)  // ffmpeg reads 32-bit bitmaps' fourth byte as alpha
            for (size_t i = 3; i < expected_frame.size(); i += 4) expected_frame[i] = dir.load("frame.raw")[i];
        EXPECT_EQ(dir.load("frame.raw"), expected_frame);
    }
}

TEST(AviFile, PastTheRiffLimitTheFileGrowsIntoOpenDmlExtensions) {
    TempDir dir;
    const VideoFormat f = format_of(AviKind::Bgr24, 16, 8, 24, 1);  // 384-byte frames
    // With its 8-byte chunk header a frame takes 392 bytes, so a RIFF chunk of 8192 bytes holds at
    // most 20 frames. Fifty frames need at least three such chunks, the first and two extensions,
    // which is where the lower bound of 2 comes from.
    const auto bytes = write_file(f, 50, WriterLimits{8192, 16});
    const std::string text(bytes.begin(), bytes.end());
    size_t extensions = 0;
    for (size_t at = text.find("AVIX"); at != std::string::npos; at = text.find("AVIX", at + 1)) ++extensions;
    EXPECT_GE(extensions, 2u);
    std::unique_ptr<AviReader> reader;
    ASSERT_EQ(open_bytes(bytes, reader), tolvexsim::ERR_NONE);
    ASSERT_EQ(reader->frame_count(), 50);
    EXPECT_EQ(frame_rows(*reader, 49), test_frame(f, 49));
    EXPECT_EQ(probe(dir.save("big.avi", bytes)), "16,8,24/1,50\n");

    // The super index has room for 16 RIFF chunks: the 17th is refused.
    auto sink = std::make_unique<MemorySink>();
    std::unique_ptr<AviWriter> writer;
    ASSERT_EQ(AviWriter::create(std::move(sink), f, writer, WriterLimits{8192, 16}), tolvexsim::ERR_NONE);
    int32_t result = tolvexsim::ERR_NONE;
    int frames = 0;
    // The counter also advances for the frame that is refused. The bound of 1000 ends the loop if
    // the writer never refuses, and the check on the result then fails instead of the test running
    // on.
    for (; frames < 1000 && result == tolvexsim::ERR_NONE; ++frames)
        result = writer->add_frame(test_frame(f, 0).data());
    EXPECT_EQ(result, tolvexsim::ERR_FILE_WRITE);
    EXPECT_GT(frames, 15 * 8);
}

TEST(AviFile, EachIndexGivesTheSameFrames) {
    // The OpenDML index first, else idx1 (and a walk of the AVIX chunks'
    // movi lists), else a walk of every movi list.
    const VideoFormat f = format_of(AviKind::Bgr24, 8, 4, 10, 1);
    const auto original = write_file(f, 30, WriterLimits{4096, 64});
    // Overwrites every occurrence of a four-character tag with JUNK, a chunk type that RIFF
    // readers skip. The length stays the same, so all sizes and offsets in the file remain valid
    // and only that index disappears. The bytes are taken by value, which leaves the original
    // intact for the next variant.
    auto rename = [](std::vector<uint8_t> bytes, const char* from) {
        const std::string text(bytes.begin(), bytes.end());
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            std::copy_n("JUNK", 4, bytes.begin() + at);
        return bytes;
    };
    // The variants take away one index after another: all present, then no indx, then neither indx
    // nor idx1. The third can be read only by walking the movi lists.
    const std::vector<uint8_t> variants[] = {original, rename(original, "indx"),
                                             rename(rename(original, "indx"), "idx1")};
    for (const auto& bytes : variants) {
        std::unique_ptr<AviReader> reader;
        ASSERT_EQ(open_bytes(bytes, reader), tolvexsim::ERR_NONE);
        ASSERT_EQ(reader->frame_count(), 30);
        EXPECT_EQ(frame_rows(*reader, 0), test_frame(f, 0));
        EXPECT_EQ(frame_rows(*reader, 29), test_frame(f, 29));
    }
}

TEST(AviFile, FilesFromFfmpegOpenWithTheirCountAndRate) {
    TempDir dir;
    const struct {
        const char* filter;
        AviKind kind;
        const char* more = "";
    } cases[] = {{"format=bgr24", AviKind::Bgr24},
                 {"format=bgra", AviKind::Bgra32},
                 {"format=gray,format=pal8", AviKind::Grey8},
                 {"format=gray", AviKind::Grey8},
                 // with an audio stream beside, interleaved
                 {"format=bgr24", AviKind::Bgr24, "-f lavfi -i sine=duration=0.8 -c:a pcm_s16le"}};
    for (const auto& c : cases) {
        SCOPED_TRACE(c.filter);
        // The previous case's file has to go first. Otherwise a failed ffmpeg run would leave the
        // old one in place, and the check for an empty file below would not notice.
        fs::remove(dir.path / "ffmpeg.avi");
        // The source lasts 0.8 seconds at 12.5 frames a second, which gives the 10 frames expected
        // below. The extra arguments stand between the first input and the output options, so the
        // sine tone becomes a second input.
        run("ffmpeg -v error -y -f lavfi -i testsrc=size=20x12:rate=12.5:duration=0.8 " + std::string(c.more) +
            " -vf " + c.filter + " -c:v rawvideo '" + (dir.path / "ffmpeg.avi").string() + "'");
        const auto bytes = dir.load("ffmpeg.avi");
        ASSERT_FALSE(bytes.empty());
        std::unique_ptr<AviReader> reader;
        ASSERT_EQ(open_bytes(bytes, reader), tolvexsim::ERR_NONE);
        EXPECT_EQ(reader->format().kind, c.kind);
        EXPECT_EQ(reader->format().width, 20);
        EXPECT_EQ(reader->format().height, 12);
        EXPECT_DOUBLE_EQ(reader->format().frames_per_second(), 12.5);
        EXPECT_EQ(reader->frame_count(), 10);
        // The test pattern's grey frames are the same as ffmpeg decodes them.
        run("ffmpeg -v error -y -i '" + (dir.path / "ffmpeg.avi").string() +
            "' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" + (dir.path / "frame.raw").string() + "'");
        std::vector<uint8_t> stored(reader->layout().bytes), bgr(20 * 12 * 3);
        ASSERT_EQ(reader->read_frame(0, stored.data()), tolvexsim::ERR_NONE);
        stored_frame_to_bgr(*reader, stored.data(), bgr.data());
        EXPECT_EQ(bgr, dir.load("frame.raw"));
    }
}

// Where each frame's data ends: after its chunk header "00db" and the size.
std::vector<size_t> frame_ends(const std::vector<uint8_t>& bytes, uint32_t frame_bytes) {
    // Only the low two bytes of the size are filled in, so this matches frames smaller than 65536
    // bytes. For the 8-byte frames used below the size field is 08 00 00 00.
    const uint8_t header[8] = {'0', '0', 'd', 'b', uint8_t(frame_bytes), uint8_t(frame_bytes >> 8), 0, 0};
    std::vector<size_t> ends;
    for (auto at = bytes.begin(); (at = std::search(at, bytes.end(), header, header + 8)) != bytes.end(); ++at)
        ends.push_back(size_t(at - bytes.begin()) + 8 + frame_bytes);
    return ends;
}

TEST(AviFile, TruncatedFilesKeepTheWholeFramesBeforeTheCut) {
    const VideoFormat f = format_of(AviKind::Grey8, 4, 2, 10, 1);
    const auto bytes = write_file(f, 12, WriterLimits{2048, 8});  // into AVIX extensions
    const std::vector<size_t> ends = frame_ends(bytes, 8);
    // One match for each frame written shows that the search found no stray header in pixels or
    // indexes; the counts below depend on that.
    ASSERT_EQ(ends.size(), 12u);
    for (size_t length = 0; length <= bytes.size(); ++length) {
        // A frame counts as whole once the cut is at or past the end of its data. One byte short
        // of the first end gives 0 and the end itself gives 1. The loop includes the full length,
        // so the undamaged file is covered too.
        const auto whole = std::count_if(ends.begin(), ends.end(), [&](size_t end) { return end <= length; });
        std::unique_ptr<AviReader> reader;
        const int32_t result = open_bytes(bytes, reader, length);
        if (whole == 0) {
            ASSERT_EQ(result, tolvexsim::ERR_FILE_FORMAT) << "first " << length << " bytes";
            continue;
        }
        ASSERT_EQ(result, tolvexsim::ERR_NONE) << "first " << length << " bytes";
        ASSERT_EQ(reader->frame_count(), whole) << "first " << length << " bytes";
        EXPECT_EQ(frame_rows(*reader, whole - 1), test_frame(f, int(whole - 1)));
    }
}

// A recording whose writer stops at any instant: the file as it stands after
// each step, with frames left out now and then and checkpoints every few.
TEST(AviFile, AWriterStoppedAtAnyInstantLeavesItsCheckpointedFrames) {
    TempDir dir;
    for (const bool with_drops : {false, true}) {
        SCOPED_TRACE(with_drops ? "with frames left out" : "every frame");
        const VideoFormat f = format_of(AviKind::Bgr24, 8, 4, 25, 1);
        auto sink = std::make_unique<MemorySink>();
        // The writer owns the sink, and this pointer looks at the growing file from outside,
        // without finish() having run. Adding a frame may reallocate the buffer, so each step
        // opens a new reader on the current bytes and drops it before the next write.
        const MemorySink* file = sink.get();
        std::unique_ptr<AviWriter> writer;
        ASSERT_EQ(AviWriter::create(std::move(sink), f, writer, WriterLimits{4096, 16}), tolvexsim::ERR_NONE);
        std::vector<int> recorded;  // the frame each position shows
        int64_t checkpointed = 0;
        int probed = 0;
        for (int step = 0; step < 60; ++step) {
            // With drops on, steps 3, 10, 17 and so on up to 59 leave their frame out. Such a
            // position repeats the frame before it, so recorded takes its last entry again; that
            // is why at least one frame must come first.
            if (with_drops && step % 7 == 3 && !recorded.empty()) {
                ASSERT_EQ(writer->add_dropped(), tolvexsim::ERR_NONE);
                recorded.push_back(recorded.back());
            } else {
                ASSERT_EQ(writer->add_frame(test_frame(f, step).data()), tolvexsim::ERR_NONE);
                recorded.push_back(step);
            }
            // The first checkpoint comes at step 3, after four positions. Until then the file on
            // its own must be refused, which the branch for a zero count below expects at steps 0
            // to 2.
            if (step % 4 == 3) {
                ASSERT_EQ(writer->checkpoint(), tolvexsim::ERR_NONE);
                checkpointed = writer->frame_count();
            }
            std::unique_ptr<AviReader> reader;
            const int32_t result = open_bytes(file->bytes, reader);
            if (checkpointed == 0) {
                EXPECT_EQ(result, tolvexsim::ERR_FILE_FORMAT) << "step " << step;
                continue;
            }
            ASSERT_EQ(result, tolvexsim::ERR_NONE) << "step " << step;
            // At least what the last checkpoint saved (a RIFF chunk that
            // finished since is complete too).
            const int64_t found = reader->frame_count();
            ASSERT_GE(found, checkpointed) << "step " << step;
            ASSERT_LE(found, int64_t(recorded.size())) << "step " << step;
            for (int64_t i : {int64_t{0}, found - 1})
                EXPECT_EQ(frame_rows(*reader, i), test_frame(f, recorded[size_t(i)])) << "step " << step;
            // Step 0 never gets here because nothing is checkpointed yet, so ffprobe runs at steps
            // 9, 18, 27 and 36, and the counter stops it after those four.
            if (!with_drops && step % 9 == 0 && probed++ < 4) {
                int width = 0, height = 0, frames = 0;
                const std::string seen = probe(dir.save("cut.avi", file->bytes));
                EXPECT_EQ(std::sscanf(seen.c_str(), "%d,%d,25/1,%d", &width, &height, &frames), 3) << seen;
                EXPECT_GE(frames, checkpointed) << "step " << step;
            }
        }
        ASSERT_EQ(writer->finish(), tolvexsim::ERR_NONE);
        std::unique_ptr<AviReader> reader;
        ASSERT_EQ(open_bytes(file->bytes, reader), tolvexsim::ERR_NONE);
        EXPECT_EQ(reader->frame_count(), 60);
        // Players see a frame left out as a frame's time passing: the
        // stream's duration counts every position.
        const std::string duration =
            run("ffprobe -v error -select_streams v:0 -show_entries stream=nb_frames,duration -of csv=p=0 '" +
                dir.save("whole.avi", file->bytes).string() + "'");
        // Sixty positions at 25 frames a second last 2.4 seconds, with or without drops. ffprobe
        // again prints in its own order, the duration before the frame count.
        EXPECT_EQ(duration, "2.400000,60\n");
    }
}

// A sink writing into memory the test keeps after the writer is gone.
class Into final : public ByteSink {
public:
    // Ownership of the sink passes to convert_recording, so the test cannot rely on reaching it
    // afterwards. This forwards each call to a MemorySink held by reference, which must outlive
    // the conversion.
    explicit Into(MemorySink& to) : to_(to) {}
    uint64_t size() const override { return to_.size(); }
    bool append(const void* data, size_t length) override { return to_.append(data, length); }
    bool overwrite(uint64_t offset, const void* data, size_t length) override {
        return to_.overwrite(offset, data, length);
    }

private:
    MemorySink& to_;
};

TEST(AviFile, ADamagedFileConvertedIntoItsOwnKindIsRepaired) {
    TempDir dir;
    const VideoFormat formats[] = {format_of(AviKind::Bgr24, 6, 4, 25, 2), raw_format(1, 8, ColourFilter::RGGB),
                                   raw_format(2, 12, ColourFilter::Mono)};
    for (const VideoFormat& f : formats) {
        SCOPED_TRACE(testing::Message() << "kind " << int(f.kind) << " bytes " << f.bytes_per_sample);
        auto bytes = write_file(f, 20, WriterLimits{2048, 8});
        bytes.resize(bytes.size() * 2 / 3);  // cut inside a later RIFF chunk, its indexes gone
        std::unique_ptr<AviReader> damaged;
        ASSERT_EQ(open_bytes(bytes, damaged), tolvexsim::ERR_NONE);
        const int64_t recovered = damaged->frame_count();
        // These bounds prove that the cut fell where it was meant to: some frames lost, so there
        // is something to repair, and more than one left, so the copy has a sequence to keep.
        ASSERT_GT(recovered, 1);
        ASSERT_LT(recovered, 20);
        MemorySink copy_bytes;
        const MemorySink* copy = &copy_bytes;
        ASSERT_EQ(convert_recording(*damaged, f.kind, std::make_unique<Into>(copy_bytes), nullptr),
                  tolvexsim::ERR_NONE);
        const std::string text(copy->bytes.begin(), copy->bytes.end());
        EXPECT_NE(text.find("idx1"), std::string::npos);
        std::unique_ptr<AviReader> repaired;
        ASSERT_EQ(open_bytes(copy->bytes, repaired), tolvexsim::ERR_NONE);
        ASSERT_EQ(repaired->frame_count(), recovered);
        // The repaired frames are compared with the pattern first written, not with what the
        // damaged reader returned, so an error made in recovery cannot hide by being copied.
        for (int64_t i = 0; i < recovered; ++i) EXPECT_EQ(frame_rows(*repaired, i), test_frame(f, int(i)));
        if (f.standard_storage()) {  // what players decode
            const std::string seen = probe(dir.save("repaired.avi", copy->bytes));
            // The count is the last field of the line, so searching for it between a comma and the
            // newline stops a count of 3 from matching 13.
            EXPECT_NE(seen.find("," + std::to_string(recovered) + "\n"), std::string::npos) << seen;
        }
    }
    // A standard file into another standard kind; never into raw samples.
    const VideoFormat grey = format_of(AviKind::Grey8, 4, 2, 10, 1);
    const auto bytes = write_file(grey, 3);
    std::unique_ptr<AviReader> reader;
    ASSERT_EQ(open_bytes(bytes, reader), tolvexsim::ERR_NONE);
    MemorySink colour_bytes;
    const MemorySink* colour = &colour_bytes;
    ASSERT_EQ(convert_recording(*reader, AviKind::Bgr24, std::make_unique<Into>(colour_bytes), nullptr),
              tolvexsim::ERR_NONE);
    std::unique_ptr<AviReader> converted;
    ASSERT_EQ(open_bytes(colour->bytes, converted), tolvexsim::ERR_NONE);
    const auto rows = frame_rows(*converted, 2);
    const auto expected = test_frame(grey, 2);
    // Grey has no colour, so each source byte has to appear three times, as blue, green and red:
    // grey byte i becomes bytes 3i to 3i + 2.
    for (size_t i = 0; i < expected.size(); ++i)
        EXPECT_EQ((std::array{rows[3 * i], rows[3 * i + 1], rows[3 * i + 2]}),
                  (std::array{expected[i], expected[i], expected[i]}));
    EXPECT_EQ(convert_recording(*reader, AviKind::Raw, std::make_unique<MemorySink>(), nullptr),
              tolvexsim::ERR_FILE_FORMAT);
}

TEST(AviFile, DamagedAndRandomFilesNeverReadOutside) {
    // Under the sanitizers: each damaged file opens or is refused, and every
    // frame of one that opens reads within the file.
    const auto original = write_file(raw_format(2, 10, ColourFilter::GRBG), 4, WriterLimits{1024, 8});
    // The fixed seed gives the same sequence in every run, so a failing round can be reproduced.
    // The first 200 rounds are pure noise of 0 to 599 bytes; the others overwrite one to four
    // bytes of a valid file, which gets further into the parser.
    std::mt19937 random(7);
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = original;
        if (round < 200) {
            bytes.assign(size_t(random() % 600), 0);
            for (auto& b : bytes) b = uint8_t(random());
        } else {
            for (int n = 1 + round % 4; n > 0; --n) bytes[random() % bytes.size()] = uint8_t(random());
        }
        std::unique_ptr<AviReader> reader;
        const int32_t result = open_bytes(bytes, reader);
        ASSERT_TRUE(result == tolvexsim::ERR_NONE || result == tolvexsim::ERR_FILE_FORMAT) << result;
        if (result != tolvexsim::ERR_NONE) continue;
        ++opened;
        std::vector<uint8_t> stored(reader->layout().bytes),
            bgr(size_t(reader->format().width) * reader->format().height * 3);
        // A frame may be refused even though the file opened, because damage can reach one frame's
        // entry alone. Only frames that were read are converted.
        for (int64_t i = 0; i < reader->frame_count(); ++i)
            if (reader->read_frame(i, stored.data()) == tolvexsim::ERR_NONE)
                stored_frame_to_bgr(*reader, stored.data(), bgr.data());
    }
    EXPECT_GT(opened, 0);  // damage to pixels alone leaves a readable file
}

TEST(AviFile, FormatsItCannotWriteAreRefused) {
    // Each entry breaks one rule: no width, no rate, a frame of 40000 * 40000 * 3 = 4.8 billion
    // bytes, three bytes a sample, nine bits in a one-byte sample, and seven bits in a two-byte
    // sample.
    const VideoFormat bad[] = {
        format_of(AviKind::Bgr24, 0, 4, 10, 1),         format_of(AviKind::Bgr24, 4, 4, 0, 1),
        format_of(AviKind::Bgr24, 40000, 40000, 10, 1),  // beyond 2 GiB a frame
        raw_format(3, 8, ColourFilter::Mono),           raw_format(1, 9, ColourFilter::Mono),
        raw_format(2, 7, ColourFilter::Mono),
    };
    for (const VideoFormat& f : bad) {
        std::unique_ptr<AviWriter> writer;
        EXPECT_EQ(AviWriter::create(std::make_unique<MemorySink>(), f, writer), tolvexsim::ERR_INVALID_ARGUMENT);
    }
    std::unique_ptr<AviWriter> writer;  // a frame larger than a RIFF chunk
    // The frame takes 64 * 64 * 3 = 12288 bytes against a limit of 4096, so no number of
    // extensions could hold it. It is refused at creation, before any frame is added.
    EXPECT_EQ(AviWriter::create(std::make_unique<MemorySink>(), format_of(AviKind::Bgr24, 64, 64, 10, 1), writer,
                                WriterLimits{4096, 4}),
              tolvexsim::ERR_INVALID_ARGUMENT);
}

// The expected pairs are the rate in thousandths reduced to lowest terms: 12.5 is 12500 / 1000,
// which is 25 / 2, and 29.97 is 29970 / 1000, which is 2997 / 100. A rate of 0.0001 is less than
// one thousandth and yields no value, like zero and negative rates.
TEST(AviFile, FrameRatesKeepTheirThousandths) {
    EXPECT_EQ(rate_and_scale(30.0), (std::array<uint32_t, 2>{30, 1}));
    EXPECT_EQ(rate_and_scale(12.5), (std::array<uint32_t, 2>{25, 2}));
    EXPECT_EQ(rate_and_scale(29.97), (std::array<uint32_t, 2>{2997, 100}));
    EXPECT_EQ(rate_and_scale(0.0), std::nullopt);
    EXPECT_EQ(rate_and_scale(-1.0), std::nullopt);
    EXPECT_EQ(rate_and_scale(0.0001), std::nullopt);
}

}  // namespace
