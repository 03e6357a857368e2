// The AVI writer and reader: round trips of every kind, files that outside
// tools write and read (ffmpeg and ffprobe), the OpenDML extension past the
// first RIFF chunk, and files that are truncated or damaged.
#include <gtest/gtest.h>

#include <cstdio>
#include <filesystem>
#include <fstream>
#include <iterator>
#include <random>
#include <string>

#include "simulator/avi/avi_reader.h"
#include "simulator/avi/avi_writer.h"
#include "simulator/tolvexsim_errors.h"

namespace {

using namespace tolvexsim::avi;
using tolvexsim::pixels::ColourFilter;
namespace fs = std::filesystem;

// Writes AVI files in memory, reads them back and compares them with what ffmpeg and ffprobe make
// of the same bytes. Frames follow from their index through test_frame, so a test can rebuild what
// it expects instead of storing it. write_file returns the finished bytes, which tests may also
// edit or cut; open_bytes puts a reader on them and frame_rows undoes the stored layout for
// comparison. The reader's source is built from a pointer into the vector, so tests keep that
// vector alive beside the reader. The comparisons with outside tools need both programs on the
// shell's path.
std::vector<uint8_t> test_frame(const VideoFormat& f, int index) {
    const size_t bytes = size_t(f.width) * f.height * (f.bits_per_pixel() / 8);
    std::vector<uint8_t> frame(bytes);
    // Byte 10 of frame 2 is 70 + 26 = 96. Sums wrap at 256, and as 13 is odd, two frames of one
    // format differ unless their indexes are a multiple of 256 apart.
    for (size_t i = 0; i < bytes; ++i) frame[i] = uint8_t(i * 7 + index * 13);
    // The high byte of a little-endian sample sits at the odd offset: 12 significant bits keep
    // 0x0F of it, 10 keep 0x03 and 16 keep the whole byte.
    if (f.kind == AviKind::Raw && f.bytes_per_sample == 2)  // keep to the significant bits
        for (size_t i = 1; i < bytes; i += 2) frame[i] &= uint8_t((1 << (f.significant_bits - 8)) - 1);
    return frame;
}

// The writer takes ownership of the sink, so a plain pointer is kept to reach the bytes
// afterwards. It stays valid because the writer lives until the function returns.
std::vector<uint8_t> write_file(const VideoFormat& f, int frames, WriterLimits limits = {}) {
    auto sink = std::make_unique<MemorySink>();
    MemorySink* bytes = sink.get();
    std::unique_ptr<AviWriter> writer;
    EXPECT_EQ(AviWriter::create(std::move(sink), f, writer, limits), tolvexsim::ERR_NONE);
    for (int i = 0; i < frames; ++i) EXPECT_EQ(writer->add_frame(test_frame(f, i).data()), tolvexsim::ERR_NONE);
    // Must come before the bytes are taken, as the file is complete only once the writer has
    // finished.
    EXPECT_EQ(writer->finish(), tolvexsim::ERR_NONE);
    return std::move(bytes->bytes);
}

// A length shorter than the vector opens only its first bytes, which is how a truncated file is
// made. The default SIZE_MAX is cut down to the whole size.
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
        // In a bottom-up file of 3 rows, row 0 of the picture is stored row 2. Stepping by the
        // stride but copying only row_bytes leaves the padding out: a 5-pixel BGR row has 15 bytes
        // in a stride of 16.
        const uint8_t* row = stored.data() + (layout.bottom_up ? height - 1 - y : y) * layout.stride;
        rows.insert(rows.end(), row, row + layout.row_bytes);
    }
    return rows;
}

// A directory for one test's files, removed with everything in it when the object goes. The
// process id in its name keeps test processes that run side by side apart.
struct TempDir {
    fs::path path = fs::temp_directory_path() / ("avi_file_test_" + std::to_string(::getpid()));
    TempDir() { fs::create_directories(path); }
    ~TempDir() { fs::remove_all(path); }
    fs::path save(const std::string& name, const std::vector<uint8_t>& bytes) const {
        // The stream is a temporary, so the file is flushed and closed at the end of this
        // statement, before an outside tool is given its path.
        std::ofstream(path / name, std::ios::binary).write(reinterpret_cast<const char*>(bytes.data()), bytes.size());
        return path / name;
    }
    // A file that does not exist gives an empty vector, not an error, so callers see a failed
    // command as missing bytes.
    std::vector<uint8_t> load(const std::string& name) const {
        std::ifstream in(path / name, std::ios::binary);
        return {std::istreambuf_iterator<char>(in), {}};
    }
};

// Returns what the command printed to its standard output. The exit status is dropped, and a
// command that cannot be started gives an empty string; the callers' comparisons then fail.
std::string run(const std::string& command) {
    std::string out;
    if (FILE* p = popen(command.c_str(), "r")) {
        char buffer[4096];
        while (size_t n = fread(buffer, 1, sizeof buffer, p)) out.append(buffer, n);
        // Waits for the command to end, so the files it writes are complete when run returns.
        pclose(p);
    }
    return out;
}

// ffprobe's view of the video stream: width,height,rate,frames.
std::string probe(const fs::path& file) {
    return run(
        "ffprobe -v error -count_frames -select_streams v:0 -show_entries "
        "stream=width,height,nb_read_frames,r_frame_rate -of csv=p=0 '" +
        file.string() + "'");
}

// Leaves the sample size, significant bits and colour filter at their defaults; raw_format sets
// those.
VideoFormat format_of(AviKind kind, int width, int height, uint32_t rate, uint32_t scale) {
    VideoFormat f;
    f.kind = kind;
    f.width = width;
    f.height = height;
    f.rate = rate;
    f.scale = scale;
    return f;
}

// Uses 7 by 5 pixels, so a frame with one byte a sample has 35 bytes, an odd number. The rate is
// 15/2, or 7.5 frames a second.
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
    // Each format goes through the whole path of writing, opening, comparing the header and
    // comparing the pixels.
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
        // The filter and the significant bits are compared for raw files alone, where they
        // describe the samples.
        if (f.kind == AviKind::Raw) {
            EXPECT_EQ(g.filter, f.filter);
            EXPECT_EQ(g.significant_bits, f.significant_bits);
        }
        ASSERT_EQ(reader->frame_count(), 3);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(frame_rows(*reader, i), test_frame(f, i)) << "frame " << i;
        std::vector<uint8_t> stored(reader->layout().bytes);
        // Three frames have the indexes 0 to 2, so 3 and -1 are the nearest ones outside on either
        // side.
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
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.pixel_format);
        // Each case overwrites the same file; ffmpeg's -y does likewise for the decoded frame.
        const fs::path file = dir.save("ours.avi", write_file(c.format, 7));
        EXPECT_EQ(probe(file), std::string(c.expected) + "\n");
        // ffmpeg decodes the first frame to what we wrote, top row first.
        run("ffmpeg -v error -y -i '" + file.string() + "' -frames:v 1 -f rawvideo -pix_fmt " + c.pixel_format + " '" +
            (dir.path / "frame.raw").string() + "'");
        std::vector<uint8_t> expected_frame = test_frame(c.format, 0);
        // Copies the fourth byte from ffmpeg's output, so for this kind the comparison covers the
        // colours only.
        if (c.format.kind == AviKind::Bgra32)  // ffmpeg reads 32-bit bitmaps' fourth byte as alpha
            for (size_t i = 3; i < expected_frame.size(); i += 4) expected_frame[i] = dir.load("frame.raw")[i];
        EXPECT_EQ(dir.load("frame.raw"), expected_frame);
    }
}

TEST(AviFile, PastTheRiffLimitTheFileGrowsIntoOpenDmlExtensions) {
    TempDir dir;
    const VideoFormat f = format_of(AviKind::Bgr24, 16, 8, 24, 1);  // 384-byte frames
    // Fifty frames hold 19200 bytes of pixels. With at most 8192 bytes to a RIFF chunk they need
    // at least three chunks, the first and two extensions, which is the least number expected
    // below.
    const auto bytes = write_file(f, 50, WriterLimits{8192, 16});
    const std::string text(bytes.begin(), bytes.end());
    size_t extensions = 0;
    // Counts the extensions by searching the raw bytes for their name. Neighbouring bytes in a row
    // of the test pattern step by 7, so the pixels cannot spell it.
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
    // Stops at the first refusal; the bound of 1000 only ends the loop if none comes. At most 21
    // frames of 384 bytes fit in 8192, so 16 chunks hold no more than 336.
    for (; frames < 1000 && result == tolvexsim::ERR_NONE; ++frames)
        result = writer->add_frame(test_frame(f, 0).data());
    EXPECT_EQ(result, tolvexsim::ERR_FILE_WRITE);
    // The count includes the refused frame, because the increment runs before the condition is
    // looked at again. The bound is low on purpose, as headers and indexes also take room in each
    // chunk.
    EXPECT_GT(frames, 15 * 8);
}

TEST(AviFile, EachIndexGivesTheSameFrames) {
    // The OpenDML index first, else idx1 (and a walk of the AVIX chunks'
    // movi lists), else a walk of every movi list.
    const VideoFormat f = format_of(AviKind::Bgr24, 8, 4, 10, 1);
    const auto original = write_file(f, 30, WriterLimits{4096, 64});
    // Hides an index by giving its chunk the name JUNK, which RIFF readers skip. The new name has
    // four letters too, so no size or offset in the file moves. The bytes are taken by value and
    // the original stays whole.
    auto rename = [](std::vector<uint8_t> bytes, const char* from) {
        const std::string text(bytes.begin(), bytes.end());
        for (size_t at = text.find(from); at != std::string::npos; at = text.find(from, at + 1))
            std::copy_n("JUNK", 4, bytes.begin() + at);
        return bytes;
    };
    // One variant for each way of finding frames: all indexes present, the OpenDML index hidden,
    // and both indexes hidden.
    const std::vector<uint8_t> variants[] = {original, rename(original, "indx"),
                                             rename(rename(original, "indx"), "idx1")};
    for (const auto& bytes : variants) {
        std::unique_ptr<AviReader> reader;
        ASSERT_EQ(open_bytes(bytes, reader), tolvexsim::ERR_NONE);
        ASSERT_EQ(reader->frame_count(), 30);
        // The first and the last frame are enough to show an index that starts late, ends early or
        // is shifted.
        EXPECT_EQ(frame_rows(*reader, 0), test_frame(f, 0));
        EXPECT_EQ(frame_rows(*reader, 29), test_frame(f, 29));
    }
}

TEST(AviFile, FilesFromFfmpegOpenWithTheirCountAndRate) {
    TempDir dir;
    // Each filter fixes the pixel format ffmpeg stores, and the optional third member adds further
    // inputs and codecs to the command. Paletted grey and plain grey must both open as Grey8.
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
        // Without this, a failed ffmpeg run would leave the previous case's file to be tested
        // again. Once it is gone, a failure shows as empty bytes below.
        fs::remove(dir.path / "ffmpeg.avi");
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
        // 0.8 seconds at 12.5 frames a second make 10 frames; the audio stream of the last case
        // must not add to them.
        EXPECT_EQ(reader->frame_count(), 10);
        // The test pattern's grey frames are the same as ffmpeg decodes them.
        run("ffmpeg -v error -y -i '" + (dir.path / "ffmpeg.avi").string() +
            "' -frames:v 1 -f rawvideo -pix_fmt bgr24 '" + (dir.path / "frame.raw").string() + "'");
        // The stored frame has the size the file's layout gives, while the BGR frame is 20 x 12 x
        // 3 = 720 bytes without row padding, as ffmpeg's rawvideo output is.
        std::vector<uint8_t> stored(reader->layout().bytes), bgr(20 * 12 * 3);
        ASSERT_EQ(reader->read_frame(0, stored.data()), tolvexsim::ERR_NONE);
        stored_frame_to_bgr(*reader, stored.data(), bgr.data());
        EXPECT_EQ(bgr, dir.load("frame.raw"));
    }
}

TEST(AviFile, TruncatedFilesAreRefused) {
    const auto bytes = write_file(format_of(AviKind::Grey8, 4, 2, 10, 1), 12, WriterLimits{2048, 8});
    // Runs over every proper prefix, from no bytes to all but the last one. The full length is
    // left out, since that file is valid.
    for (size_t length = 0; length < bytes.size(); ++length) {
        std::unique_ptr<AviReader> reader;
        ASSERT_EQ(open_bytes(bytes, reader, length), tolvexsim::ERR_FILE_FORMAT) << "first " << length << " bytes";
    }
}

TEST(AviFile, DamagedAndRandomFilesNeverReadOutside) {
    // Under the sanitizers: each damaged file opens or is refused, and every
    // frame of one that opens reads within the file.
    const auto original = write_file(raw_format(2, 10, ColourFilter::GRBG), 4, WriterLimits{1024, 8});
    // A fixed seed gives the same damage on each run, so a failing round can be repeated.
    std::mt19937 random(7);
    int opened = 0;
    for (int round = 0; round < 3000; ++round) {
        std::vector<uint8_t> bytes = original;
        // The first 200 rounds are pure noise of 0 to 599 bytes, mostly tried against the outer
        // headers. The others overwrite 1 to 4 bytes of a valid file, so that the reader gets
        // further in before it meets the damage.
        if (round < 200) {
            bytes.assign(size_t(random() % 600), 0);
            for (auto& b : bytes) b = uint8_t(random());
        } else {
            for (int n = 1 + round % 4; n > 0; --n) bytes[random() % bytes.size()] = uint8_t(random());
        }
        std::unique_ptr<AviReader> reader;
        const int32_t result = open_bytes(bytes, reader);
        ASSERT_TRUE(result == tolvexsim::ERR_NONE || result == tolvexsim::ERR_FILE_FORMAT) << result;
        // A refused file leaves no reader to ask for a layout or frames.
        if (result != tolvexsim::ERR_NONE) continue;
        ++opened;
        // Both buffers take their size from what the damaged header says, so a frame written past
        // that size is caught by the sanitizers.
        std::vector<uint8_t> stored(reader->layout().bytes),
            bgr(size_t(reader->format().width) * reader->format().height * 3);
        // A single frame may still fail to read in a file that opened; only frames that were read
        // are converted.
        for (int64_t i = 0; i < reader->frame_count(); ++i)
            if (reader->read_frame(i, stored.data()) == tolvexsim::ERR_NONE)
                stored_frame_to_bgr(*reader, stored.data(), bgr.data());
    }
    EXPECT_GT(opened, 0);  // damage to pixels alone leaves a readable file
}

TEST(AviFile, FormatsItCannotWriteAreRefused) {
    // Covers a zero width, a zero rate, a frame of 40000 x 40000 x 3 = 4.8 billion bytes, and
    // sample sizes that do not suit their bits: 3 bytes a sample, 9 bits in one byte, and 7 bits
    // in two.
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
    // One frame is 64 x 64 x 3 = 12288 bytes against a limit of 4096, so no chunk could hold it
    // and create refuses at once instead of the first add_frame.
    EXPECT_EQ(AviWriter::create(std::make_unique<MemorySink>(), format_of(AviKind::Bgr24, 64, 64, 10, 1), writer,
                                WriterLimits{4096, 4}),
              tolvexsim::ERR_INVALID_ARGUMENT);
}

// A rate is held in thousandths and reduced: 29.97 is 29970/1000, or 2997/100, and 12.5 is
// 12500/1000, or 25/2. A rate of 0.0001 is less than a thousandth and gives nothing, as zero and
// negative rates do.
TEST(AviFile, FrameRatesKeepTheirThousandths) {
    EXPECT_EQ(rate_and_scale(30.0), (std::array<uint32_t, 2>{30, 1}));
    EXPECT_EQ(rate_and_scale(12.5), (std::array<uint32_t, 2>{25, 2}));
    EXPECT_EQ(rate_and_scale(29.97), (std::array<uint32_t, 2>{2997, 100}));
    EXPECT_EQ(rate_and_scale(0.0), std::nullopt);
    EXPECT_EQ(rate_and_scale(-1.0), std::nullopt);
    EXPECT_EQ(rate_and_scale(0.0001), std::nullopt);
}

}  // namespace
