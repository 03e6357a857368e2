// Cameras that play back a source: raw recordings bit for bit, in order and
// looping, through every kind of capture, and cut short; image folders of
// each depth; a colour source demosaiced back; a source that ends, and a
// frame that cannot be read; a source of gigabytes in bounded memory; and
// the table of sources that the configuration refuses.
#include <gtest/gtest.h>
#include <sys/resource.h>

#include <algorithm>
#include <atomic>
#include <chrono>
#include <cmath>
#include <cstring>
#include <map>
#include <thread>

#include "simulator/avi/avi_reader.h"
#include "simulator/avi/avi_writer.h"
#include "simulator/avi/recorder.h"
#include "simulator/failure.h"
#include "simulator/model/camera.h"
#include "tests/native/failure_of.h"
#include "simulator/model/preview_conversion.h"
#include "simulator/pixels/replay.h"
#include "simulator/source/sources.h"

using namespace tolvexsim;
using namespace tolvexsim::model;
using namespace std::chrono_literals;
using pixels::ColourFilter;

namespace {

// Files in memory: AVI files as bytes (or any byte source), images as their
// pixels, folders as lists of names.
class MemoryFiles final : public source::SourceFiles {
public:
    // An image as read_image hands it out. A test can clear decodes after the configuration was
    // read, so that the image fails only when it is played.
    struct Image {
        source::ImageInfo info;
        std::vector<uint8_t> pixels;
        bool decodes = true;
    };
    std::map<std::string, std::vector<uint8_t>> files;
    // For sources too big to hold: the function is called at every open and makes a new byte
    // source each time.
    std::map<std::string, std::function<std::unique_ptr<avi::ByteSource>()>> generated;
    std::map<std::string, Image> images;
    std::map<std::string, std::vector<std::string>> folders;

    Kind kind_of(const std::string& path) override {
        if (folders.count(path)) return Kind::Folder;
        return files.count(path) || generated.count(path) || images.count(path) ? Kind::File : Kind::Missing;
    }
    // The names come in the order in which the test listed them. Putting them in the order of
    // playing is left to the caller, which the image folder test depends on.
    std::vector<std::string> images_in(const std::string& folder) override { return folders[folder]; }
    // The source is given a pointer into the map's vector. A std::map keeps its elements in place
    // when others are added, so the pointer holds as long as this entry is neither changed nor
    // erased.
    int32_t open_bytes(const std::string& path, std::unique_ptr<avi::ByteSource>& bytes) override {
        if (generated.count(path)) {
            bytes = generated[path]();
            return ERR_NONE;
        }
        const auto it = files.find(path);
        if (it == files.end()) return ERR_FILE_NOT_FOUND;
        bytes = std::make_unique<avi::MemorySource>(it->second.data(), it->second.size());
        return ERR_NONE;
    }
    // With null pixels only the information is read. With an expected kind the pixels are filled
    // in only if the image matches it, yet a mismatch still returns ERR_NONE: the caller has to
    // compare info, which is set either way, to notice it.
    int32_t read_image(const std::string& path, source::ImageInfo& info, const source::ImageInfo* expected,
                       std::vector<uint8_t>* pixels) override {
        const auto it = images.find(path);
        if (it == images.end()) return ERR_FILE_NOT_FOUND;
        if (!it->second.decodes) return ERR_FILE_FORMAT;
        info = it->second.info;
        if (pixels && (!expected || info.same_kind(*expected))) *pixels = it->second.pixels;
        return ERR_NONE;
    }
};

// Takes the same two steps for every test: the section is parsed, then open_sources completes the
// configuration from the source or refuses it. Both outcomes are in the result, so callers look at
// ok before they use a camera.
Configuration configure(const std::shared_ptr<MemoryFiles>& files, std::vector<IniEntry> keys) {
    keys.push_back({"Serial", "7"});
    Configuration c = parse_configuration({IniSection{"Camera0", keys}});
    source::open_sources(c, files);
    return c;
}

// Makes the camera directly, without the registry. Each call gives a new camera that plays its
// source from the first frame, even for a description already used.
std::shared_ptr<Camera> open(const CameraDescription& d) { return std::make_shared<Camera>(0x10000, 0, d); }

// Takes one snapshot, which moves a replayed source on by one frame. A format of width 0 stands
// for the whole sensor, and pixel_format replaces the one inside the format. A failure of the
// camera comes out as an exception, which some tests catch with failure_of.
std::vector<uint8_t> snapshot(Camera& camera, int32_t pixel_format, FrameFormat format = {}) {
    SnapshotSettings s;
    s.format = format.width ? format : full_format(camera.description());
    s.format.pixel_format = pixel_format;
    std::vector<uint8_t> frame(frame_bytes_of(s.format));
    camera.take_snapshot(s, frame.data());
    return frame;
}

std::vector<uint8_t> avi_file(const avi::VideoFormat& f, const std::vector<std::vector<uint8_t>>& frames) {
    auto sink = std::make_unique<avi::MemorySink>();
    // The writer takes over the sink, so this plain pointer is the way back to the bytes. It is
    // good only while the writer lives: the return moves the bytes out before the locals are
    // destroyed.
    avi::MemorySink* bytes = sink.get();
    std::unique_ptr<avi::AviWriter> writer;
    EXPECT_EQ(avi::AviWriter::create(std::move(sink), f, writer), ERR_NONE);
    for (const auto& frame : frames) EXPECT_EQ(writer->add_frame(frame.data()), ERR_NONE);
    EXPECT_EQ(writer->finish(), ERR_NONE);
    return std::move(bytes->bytes);
}

// A sink that stays with the test when the writer that writes into it ends.
class SharedSink final : public avi::ByteSink {
public:
    // The writer owns this wrapper and destroys it; the target lives on with whoever else shares
    // it and can be read afterwards.
    explicit SharedSink(std::shared_ptr<avi::ByteSink> target) : target_(std::move(target)) {}
    uint64_t size() const override { return target_->size(); }
    bool append(const void* d, size_t n) override { return target_->append(d, n); }
    bool overwrite(uint64_t o, const void* d, size_t n) override { return target_->overwrite(o, d, n); }

private:
    std::shared_ptr<avi::ByteSink> target_;
};

// Frames recorded raw from a colour camera of the scene.
struct Recording {
    // The same frames twice: as the snapshots returned them, for comparison, and as a complete AVI
    // file, for the replay.
    std::vector<std::vector<uint8_t>> frames;
    std::vector<uint8_t> file;
};
Recording record_raw(int32_t pixel_format, int count) {
    CameraDescription d = default_cameras()[0];
    d.width = 64, d.height = 48;
    const auto scene = open(d);
    Recording r;
    for (int i = 0; i < count; ++i) r.frames.push_back(snapshot(*scene, pixel_format));
    avi::VideoFormat f;
    f.width = d.width, f.height = d.height, f.kind = avi::AviKind::Raw, f.filter = d.filter;
    // A 16-bit recording declares the sensor's own depth, 12 bits in two bytes here, and an 8-bit
    // one 8 bits in one byte. The replay takes the depth of its sensor from this, as it takes the
    // colour filter and the rate from the header.
    f.significant_bits = pixel_format == pixels::PF_16 ? d.bits : 8;
    f.bytes_per_sample = pixel_format == pixels::PF_16 ? 2 : 1;
    f.rate = 25;
    r.file = avi_file(f, r.frames);
    return r;
}

// A configuration of one camera that replays a raw recording of the scene
// camera (rec.avi), with the section's further keys.
struct Replayed {
    // The recording is made first, then a copy of its file goes into the files under the name that
    // the Source key gives. The frames stay in rec for the tests to compare with.
    Replayed(int32_t pixel_format, int frames, std::vector<IniEntry> keys = {})
        : rec(record_raw(pixel_format, frames)), files(std::make_shared<MemoryFiles>()) {
        files->files["rec.avi"] = rec.file;
        keys.push_back({"Source", "rec.avi"});
        configuration = configure(files, keys);
    }
    // A refused configuration has no cameras, and at(0) then throws; tests assert configuration.ok
    // before they come here.
    const CameraDescription& description() const { return configuration.cameras.at(0); }
    Recording rec;
    std::shared_ptr<MemoryFiles> files;
    Configuration configuration;
};

}  // namespace

TEST(Replay, RawRecordingPlaysBackBitForBitInOrderAndLooping) {
    for (const int32_t pf : {pixels::PF_16, pixels::PF_8}) {
        SCOPED_TRACE(pf == pixels::PF_16 ? "16-bit recording" : "8-bit recording");
        const Replayed r(pf, 4, {{"Model", "Replay"}});
        ASSERT_TRUE(r.configuration.ok) << r.configuration.error;
        const CameraDescription& d = r.description();
        const Recording& rec = r.rec;
        EXPECT_EQ(d.width, 64);
        EXPECT_EQ(d.height, 48);
        EXPECT_EQ(d.filter, ColourFilter::RGGB);
        EXPECT_EQ(d.bits, pf == pixels::PF_16 ? 12 : 8);
        EXPECT_EQ(d.frame_rates, std::vector<float>{25});
        EXPECT_EQ(d.model, "Replay");
        const auto camera = open(d);
        // Ten snapshots of four frames cross the end of the source twice: 0 1 2 3, 0 1 2 3, 0 1.
        for (int i = 0; i < 10; ++i) ASSERT_EQ(snapshot(*camera, pf), rec.frames[i % 4]) << "frame " << i;
        // A reset starts the source again.
        camera->reset();
        // Without the reset the eleventh snapshot would be frame 2 (10 % 4), so frame 0 shows that
        // the source went back to its start.
        EXPECT_EQ(snapshot(*camera, pf), rec.frames[0]);
    }
}

TEST(Replay, EveryKindOfCaptureTakesTheNextFrame) {
    // One frame for each step below: the snapshot takes 0, the fast frame 1, the video 2 and 3,
    // the extended video 4, and the last snapshot is back at 0. A capture that used up a frame too
    // many or too few would shift every check after it.
    const Replayed r(pixels::PF_8, 5);
    ASSERT_TRUE(r.configuration.ok) << r.configuration.error;
    const auto& frames = r.rec.frames;
    const auto camera = open(r.description());
    FrameFormat f = full_format(camera->description());
    f.pixel_format = pixels::PF_8;
    // The video calls take no format of their own, so the camera's has to be set beforehand for
    // their frames to fit the buffers.
    camera->set_format(f, 0);
    const size_t bytes = frames[0].size();

    EXPECT_EQ(snapshot(*camera, pixels::PF_8), frames[0]);
    SnapshotSettings s;
    s.format = f;
    camera->enable_fast_frames(s);
    std::vector<uint8_t> got(bytes);
    camera->take_fast_frame(got.data(), Camera::FastTake::Force);
    EXPECT_EQ(got, frames[1]);
    camera->disable_fast_frames();
    std::vector<uint8_t> video(bytes * 2);
    camera->take_video(2, video.data());
    EXPECT_EQ(std::vector<uint8_t>(video.begin(), video.begin() + bytes), frames[2]);
    EXPECT_EQ(std::vector<uint8_t>(video.begin() + bytes, video.end()), frames[3]);
    int32_t length = 0;
    camera->take_video_ex(got.data(), &length, 0);
    EXPECT_EQ(got, frames[4]);
    EXPECT_EQ(snapshot(*camera, pixels::PF_8), frames[0]);  // and round again
}

TEST(Replay, RecordingCutShortPlaysItsWholeFrames) {
    // A raw 8-bit recording (stored as grey bitmaps) with a frame left out
    // by a writer that fell behind, cut in the middle of its last frame as a
    // killed writer leaves it: the whole frames play, the one left out as
    // the frame before it.
    Recording rec = record_raw(pixels::PF_8, 4);
    avi::VideoFormat f;
    f.width = 64, f.height = 48, f.kind = avi::AviKind::Raw, f.filter = ColourFilter::RGGB;
    f.significant_bits = 8, f.bytes_per_sample = 1, f.rate = 25;
    auto sink = std::make_unique<avi::MemorySink>();
    avi::MemorySink* bytes = sink.get();
    std::unique_ptr<avi::AviWriter> writer;
    ASSERT_EQ(avi::AviWriter::create(std::move(sink), f, writer), ERR_NONE);
    ASSERT_EQ(writer->add_frame(rec.frames[0].data()), ERR_NONE);
    ASSERT_EQ(writer->add_frame(rec.frames[1].data()), ERR_NONE);
    ASSERT_EQ(writer->add_dropped(), ERR_NONE);
    ASSERT_EQ(writer->add_frame(rec.frames[2].data()), ERR_NONE);
    // The checkpoint covers the positions up to here: 0, 1, the one left out, and 2. Frame 3
    // follows it and is the one to be cut.
    ASSERT_EQ(writer->checkpoint(), ERR_NONE);
    ASSERT_EQ(writer->add_frame(rec.frames[3].data()), ERR_NONE);
    std::vector<uint8_t> file = bytes->bytes;  // before the writer completes it
    const std::string tag = "00db";
    // The search finds the last chunk tag in the file, that of frame 3. The file then ends 8 bytes
    // of chunk header and 1536 of the 3072 pixel bytes after it.
    auto last = std::find_end(file.begin(), file.end(), tag.begin(), tag.end());
    ASSERT_NE(last, file.end());
    file.resize(size_t(last - file.begin()) + 8 + rec.frames[3].size() / 2);

    auto files = std::make_shared<MemoryFiles>();
    files->files["cut.avi"] = file;
    const Configuration c = configure(files, {{"Source", "cut.avi"}});
    ASSERT_TRUE(c.ok) << c.error;
    // Four positions, with the one left out counted and the cut one not.
    EXPECT_EQ(c.cameras[0].source->frames, 4);
    EXPECT_EQ(c.cameras[0].filter, ColourFilter::RGGB);
    EXPECT_EQ(c.cameras[0].bits, 8);
    const auto camera = open(c.cameras[0]);
    // The source's positions show frames 0, 1, 1 and 2; the fifth snapshot is the first position
    // again, as the cut frame is not played.
    const int order[] = {0, 1, 1, 2, 0};
    for (size_t i = 0; i < std::size(order); ++i)
        ASSERT_EQ(snapshot(*camera, pixels::PF_8), rec.frames[order[i]]) << "frame " << i;
}

TEST(Replay, ReplayedStreamRecordedRawGivesBackTheSource) {
    const Replayed r(pixels::PF_16, 4);
    ASSERT_TRUE(r.configuration.ok) << r.configuration.error;
    const Recording& rec = r.rec;
    const auto camera = open(r.description());
    FrameFormat f = full_format(camera->description());
    f.pixel_format = pixels::PF_16;
    camera->set_format(f, 0);
    camera->control_stream(kStartStreaming);
    auto bytes = std::make_shared<avi::MemorySink>();
    std::unique_ptr<avi::AviWriter> writer;
    ASSERT_EQ(avi::AviWriter::create(std::make_unique<SharedSink>(bytes),
                                     avi::recording_format(*camera, avi::AviKind::Raw), writer),
              ERR_NONE);
    auto recording = std::make_shared<avi::Recording>(*camera, std::move(writer));
    camera->add_frame_sink(recording);
    // Waits five seconds at most for ten captured frames, and goes on even if they did not come;
    // the frame count below then fails the test.
    for (int i = 0; i < 500 && camera->property(kFramesCaptured).value < 10; ++i) std::this_thread::sleep_for(10ms);
    camera->control_stream(kStopStreaming);
    camera->remove_frame_sink(recording);
    ASSERT_EQ(recording->finish(), ERR_NONE);
    // A dropped frame would leave a gap in the source's sequence and break the comparison modulo
    // 4.
    ASSERT_EQ(camera->frames_dropped(), 0u);

    std::unique_ptr<avi::AviReader> reader;
    ASSERT_EQ(avi::AviReader::open(std::make_unique<avi::MemorySource>(bytes->bytes.data(), bytes->bytes.size()), reader),
              ERR_NONE);
    ASSERT_GE(reader->frame_count(), 8);
    // The sink was added once the stream ran: the file starts at some frame of the source.
    std::vector<uint8_t> frame(reader->layout().bytes);
    // The stored bytes are compared as they are, without a conversion to rows: a raw 16-bit
    // recording is expected to hold the samples just as a snapshot returns them.
    ASSERT_EQ(reader->read_frame(0, frame.data()), ERR_NONE);
    const auto first = std::find(rec.frames.begin(), rec.frames.end(), frame);
    ASSERT_NE(first, rec.frames.end());
    // The file's frame i is the source's frame (start + i) % 4. With start 2 the file runs 2, 3,
    // 0, 1, 2 and so on.
    const int64_t start = first - rec.frames.begin();
    for (int64_t i = 1; i < reader->frame_count(); ++i) {
        ASSERT_EQ(reader->read_frame(i, frame.data()), ERR_NONE);
        ASSERT_EQ(frame, rec.frames[(start + i) % 4]) << "frame " << i;
    }
}

TEST(Replay, ConvertedRecordingsAndNoise) {
    // Our own converted recordings: 8-bit grey (through a grey palette) and 24-bit colour.
    for (const avi::AviKind kind : {avi::AviKind::Grey8, avi::AviKind::Bgr24}) {
        const int channels = kind == avi::AviKind::Grey8 ? 1 : 3;
        avi::VideoFormat f;
        f.width = 32, f.height = 16, f.kind = kind, f.rate = 10;
        std::vector<std::vector<uint8_t>> frames(3, std::vector<uint8_t>(32 * 16 * channels));
        for (size_t n = 0; n < frames.size(); ++n)
            for (size_t i = 0; i < frames[n].size(); ++i) frames[n][i] = uint8_t(i * 3 + n * 50);
        auto files = std::make_shared<MemoryFiles>();
        files->files["c.avi"] = avi_file(f, frames);
        const Configuration c = configure(files, {{"Source", "c.avi"}});
        ASSERT_TRUE(c.ok) << c.error;
        EXPECT_EQ(c.cameras[0].filter, channels == 1 ? ColourFilter::Mono : ColourFilter::RGGB);
        EXPECT_EQ(c.cameras[0].bits, 8);
        EXPECT_EQ(c.cameras[0].frame_rates, std::vector<float>{10});
        const auto camera = open(c.cameras[0]);
        for (size_t n = 0; n < 4; ++n) {
            std::vector<uint16_t> expected(32 * 16);
            // The expected samples come from the same conversion that a source's pixels go
            // through, so this checks the path around it: the file, the order of the frames and
            // the readout. The image folder test checks the conversion itself at one pixel.
            pixels::sensor_samples_of({frames[n % 3].data(), size_t(32 * channels), 32, 16, {channels, 8}},
                                      c.cameras[0].filter, 8, expected.data());
            const auto got = snapshot(*camera, pixels::PF_16);
            ASSERT_EQ(std::memcmp(got.data(), expected.data(), got.size()), 0) << "frame " << n;
        }
    }
    // Noise=1: the scene's noise model around the source's samples.
    const Replayed r(pixels::PF_16, 1, {{"Noise", "1"}});
    ASSERT_TRUE(r.configuration.ok) << r.configuration.error;
    const Recording& rec = r.rec;
    const auto camera = open(r.description());
    const auto a = snapshot(*camera, pixels::PF_16), b = snapshot(*camera, pixels::PF_16);
    EXPECT_NE(a, rec.frames[0]);
    EXPECT_NE(a, b);
    double sum = 0, squares = 0;
    const size_t n = a.size() / 2;
    for (size_t i = 0; i < n; ++i) {
        // Samples are two bytes, the low one first: 0x34 0x02 is 0x0234, or 564. The shift binds
        // more tightly than the or.
        const double d = double(a[2 * i] | a[2 * i + 1] << 8) - double(rec.frames[0][2 * i] | rec.frames[0][2 * i + 1] << 8);
        sum += d, squares += d * d;
    }
    EXPECT_NEAR(sum / n, 0, 1.0);
    // The root mean square of the differences. Rounding to whole counts is off by at most 0.5, so
    // a larger value has to come from noise, while the mean above must stay near zero.
    EXPECT_GT(std::sqrt(squares / n), 0.5);
}

TEST(Replay, FormatsAndExposureWorkOnTheSamples) {
    const Replayed r(pixels::PF_16, 1);
    ASSERT_TRUE(r.configuration.ok) << r.configuration.error;
    const Recording& rec = r.rec;
    const auto camera = open(r.description());
    // The width is that of the frame at hand, in samples. The copy through memcpy reads two bytes
    // as one word without asking for alignment.
    auto sample = [&](const std::vector<uint8_t>& frame, size_t width, size_t x, size_t y) {
        uint16_t v;
        std::memcpy(&v, frame.data() + (y * width + x) * 2, 2);
        return v;
    };
    // A window keeps its samples; binning 2 x 2 averages each colour's block.
    FrameFormat window{8, 4, 16, 12, pixels::PF_16};
    const auto part = snapshot(*camera, pixels::PF_16, window);
    for (size_t y = 0; y < 12; ++y)
        for (size_t x = 0; x < 16; ++x) ASSERT_EQ(sample(part, 16, x, y), sample(rec.frames[0], 64, x + 8, y + 4));
    FrameFormat binned{0, 0, 32, 24, pixels::PF_16, 2, kBinningFlag, 2, kBinningFlag};
    const auto small = snapshot(*camera, pixels::PF_16, binned);
    for (size_t y = 0; y < 24; y += 5)
        for (size_t x = 0; x < 32; x += 3) {
            // Binning keeps the colour pattern: each 2 x 2 cell of the result comes from a 4 x 4
            // block, with neighbours of one colour two apart. For x = 3, y = 5 that is sx = 5, sy
            // = 9, the mean of columns 5 and 7 in rows 9 and 11, rounded down. The steps of 5 and
            // 3 reach both even and odd positions.
            const size_t sx = (x / 2) * 4 + x % 2, sy = (y / 2) * 4 + y % 2;
            uint32_t sum = 0;
            for (size_t j = 0; j < 2; ++j)
                for (size_t i = 0; i < 2; ++i) sum += sample(rec.frames[0], 64, sx + 2 * i, sy + 2 * j);
            ASSERT_EQ(sample(small, 32, x, y), sum / 4) << x << "," << y;
        }
    // Twice the exposure doubles the signal above black, clipped at full scale.
    SnapshotSettings s;
    s.exposure_ms = 20;
    s.format = full_format(camera->description());
    s.format.pixel_format = pixels::PF_16;
    std::vector<uint8_t> bright(frame_bytes_of(s.format));
    camera->take_snapshot(s, bright.data());
    // Black is 64 for 12 bits, and only what lies above it is scaled: a sample of 564 becomes 64 +
    // 500 * 2 = 1064, while 2500 would give 4936 and is clipped to 4095.
    const double black = 1 << (12 - 6);
    for (size_t i = 0; i < 64 * 48; i += 37) {
        const double expected = std::clamp(black + (sample(rec.frames[0], 64, i % 64, i / 64) - black) * 2, 0.0, 4095.0);
        ASSERT_NEAR(sample(bright, 64, i % 64, i / 64), expected, 0.5);
    }
}

TEST(Replay, ImageFoldersOfEachDepth) {
    const struct {
        const char* name;
        pixels::Layout layout;
        std::vector<IniEntry> keys;
        ColourFilter filter;
        int32_t bits;
    } cases[] = {
        {"8-bit grey", {1, 8}, {}, ColourFilter::Mono, 8},
        {"16-bit grey with Bits=12", {1, 16}, {{"Bits", "12"}}, ColourFilter::Mono, 12},
        {"24-bit colour", {3, 8}, {}, ColourFilter::RGGB, 8},
        {"48-bit colour, GBRG", {3, 16, true}, {{"ColourFilter", "GBRG"}}, ColourFilter::GBRG, 16},
    };
    for (const auto& k : cases) {
        SCOPED_TRACE(k.name);
        auto files = std::make_shared<MemoryFiles>();
        const int32_t w = 20, h = 16;
        const size_t bpp = k.layout.bytes_per_pixel();
        // Named out of order: the frames come in the order of the names.
        for (const char* name : {"pics/b.png", "pics/a.png", "pics/c.tif"}) {
            MemoryFiles::Image image{{w, h, k.layout}, std::vector<uint8_t>(w * h * bpp)};
            // name[5] is the letter after "pics/", so the three images differ by 3 in every byte
            // before any masking.
            for (size_t i = 0; i < image.pixels.size(); ++i) image.pixels[i] = uint8_t(i * 5 + name[5] * 3);
            if (k.layout.bits == 16)  // keep to 12 bits
                for (size_t i = 1; i < image.pixels.size(); i += 2) image.pixels[i] &= 0x0F;
            files->images[name] = image;
            files->folders["pics"].push_back(name);
        }
        auto keys = k.keys;
        keys.push_back({"Source", "pics"});
        const Configuration c = configure(files, keys);
        ASSERT_TRUE(c.ok) << c.error;
        const CameraDescription& d = c.cameras[0];
        EXPECT_EQ(d.filter, k.filter);
        EXPECT_EQ(d.bits, k.bits);
        EXPECT_EQ(d.frame_rates, std::vector<float>{30});
        const auto camera = open(d);
        // The names were listed b, a, c and play a, b, c; the fourth snapshot is the first image
        // again.
        for (const char* name : {"pics/a.png", "pics/b.png", "pics/c.tif", "pics/a.png"}) {
            const MemoryFiles::Image& image = files->images[name];
            std::vector<uint16_t> expected(w * h);
            pixels::sensor_samples_of({image.pixels.data(), w * bpp, w, h, k.layout}, d.filter, d.bits,
                                      expected.data());
            // The sensor's samples: the grey value, or the filter's channel of the pixel.
            const size_t at = 7 * w + 5;
            const uint8_t* px = image.pixels.data() + at * bpp;
            auto channel = [&](int c) { return k.layout.bits == 16 ? px[2 * c] | px[2 * c + 1] << 8 : px[c]; };
            // (5, 7) is blue of RGGB (channel 0 of BGR), green of GBRG.
            const int own = k.layout.channels == 1 || k.filter == ColourFilter::RGGB ? 0 : 1;
            EXPECT_EQ(expected[at], channel(own));
            const auto frame = snapshot(*camera, pixels::PF_16);
            ASSERT_EQ(std::memcmp(frame.data(), expected.data(), frame.size()), 0) << name;
        }
    }
}

TEST(Replay, FrameThatCannotBeReadFailsInItsPlace) {
    auto files = std::make_shared<MemoryFiles>();
    for (const char* name : {"pics/a.png", "pics/b.png", "pics/c.png"}) {
        // Every pixel is the letter of the name, so the first byte of a snapshot tells which image
        // it came from.
        files->images[name] = {{16, 16, {1, 8}}, std::vector<uint8_t>(256, uint8_t(name[5]))};
        files->folders["pics"].push_back(name);
    }
    const Configuration c = configure(files, {{"Source", "pics"}});
    ASSERT_TRUE(c.ok) << c.error;
    files->images["pics/b.png"].decodes = false;  // since the configuration was read
    const auto camera = open(c.cameras[0]);
    // The failure uses up its position: c follows it, not b once more. The second round shows that
    // it neither ends the source nor lasts beyond its own frame.
    for (int round = 0; round < 2; ++round) {
        EXPECT_EQ(snapshot(*camera, pixels::PF_8)[0], 'a');
        EXPECT_EQ(failure_of([&] { snapshot(*camera, pixels::PF_8); }), ERR_FILE_FORMAT);
        EXPECT_EQ(snapshot(*camera, pixels::PF_8)[0], 'c');
    }
}

// Each colour of the samples is read out at its own channel gain (mono at
// none), as the readout's formula says.
TEST(Replay, ChannelGainsScaleEachColourOfTheSamples) {
    for (const ColourFilter filter : {ColourFilter::RGGB, ColourFilter::GBRG, ColourFilter::Mono}) {
        SCOPED_TRACE(static_cast<int>(filter));
        const pixels::SensorInfo sensor{8, 6, filter, 12, 1};
        std::vector<uint16_t> samples(8 * 6);
        // The product is taken modulo 3000 before 64 is added, so the samples lie between 64 and
        // 3063, none of them below the source's black level.
        for (size_t i = 0; i < samples.size(); ++i) samples[i] = static_cast<uint16_t>(64 + i * 83 % 3000);
        pixels::Readout readout;
        readout.width = 8, readout.height = 6, readout.pixel_format = pixels::PF_16;
        pixels::ExposureSettings exposure;
        exposure.noise = false;
        exposure.black_level = 100;
        const double gains[4] = {0.5, 1.25, 1.5, 2};
        std::copy(std::begin(gains), std::end(gains), exposure.channel_gain);
        std::vector<uint16_t> out(samples.size());
        // The samples' own black level is the 64 passed here, while exposure.black_level is the
        // one of the result. A sample of 147 at a gain of 1.25 gives 100 + 83 * 1.25 = 203.75.
        pixels::render_samples(sensor, samples.data(), readout, exposure, 64, 0, out.data());
        for (int32_t y = 0; y < 6; ++y)
            for (int32_t x = 0; x < 8; ++x) {
                const double k = filter == ColourFilter::Mono ? 1 : gains[pixels::channel_at(filter, x, y)];
                const double expected = std::clamp(100 + (samples[y * 8 + x] - 64) * k, 0.0, 4095.0);
                // Half a count for rounding to a whole number, and a little for the floating point
                // arithmetic.
                ASSERT_NEAR(out[y * 8 + x], expected, 0.51) << x << "," << y;
            }
    }
}

TEST(Replay, ColourSourceDemosaicsBackNearItsPixels) {
    const int32_t w = 96, h = 64;
    MemoryFiles::Image image{{w, h, {3, 8}}, std::vector<uint8_t>(w * h * 3)};
    for (int32_t y = 0; y < h; ++y)
        for (int32_t x = 0; x < w; ++x) {
            uint8_t* p = &image.pixels[(y * w + x) * 3];
            // Gentle ramps that do not wrap: blue runs from 40 to 135, green from 60 to 186, red
            // from 200 down to 42. Interpolating between neighbours is nearly exact on them,
            // whereas a wrap would make a sharp edge and lower the PSNR.
            p[0] = uint8_t(40 + x), p[1] = uint8_t(60 + 2 * y), p[2] = uint8_t(200 - x - y);
        }
    auto files = std::make_shared<MemoryFiles>();
    files->images["one.bmp"] = image;
    const Configuration c = configure(files, {{"Source", "one.bmp"}});
    ASSERT_TRUE(c.ok) << c.error;
    const auto camera = open(c.cameras[0]);
    const auto raw = snapshot(*camera, pixels::PF_8);
    pixels::RawFrame frame{raw.data(), raw.size(), w, h, pixels::PF_8, ColourFilter::RGGB, 8};
    std::vector<uint8_t> bgr(w * h * 3);
    ASSERT_TRUE(convert_preview(frame, pixels::PF_24, bgr.data(), bgr.size(), nullptr));
    // Away from the border, where demosaicing has its whole neighbourhood.
    double error = 0;
    size_t n = 0;
    for (int32_t y = 2; y < h - 2; ++y)
        for (int32_t x = 2; x < w - 2; ++x)
            for (int ch = 0; ch < 3; ++ch, ++n) {
                const double d = double(bgr[(y * w + x) * 3 + ch]) - image.pixels[(y * w + x) * 3 + ch];
                error += d * d;
            }
    // The small term keeps a perfect result from dividing by zero. More than 35 dB means a mean
    // squared error below about 20.6, or some 4.5 levels.
    const double psnr = 10 * std::log10(255.0 * 255.0 / (error / n + 1e-9));
    EXPECT_GT(psnr, 35) << "PSNR " << psnr;
}

TEST(Replay, SourceThatDoesNotLoopEnds) {
    const Replayed r(pixels::PF_8, 3, {{"Loop", "0"}});
    ASSERT_TRUE(r.configuration.ok) << r.configuration.error;
    const Recording& rec = r.rec;
    const CameraDescription& d = r.description();
    {
        const auto camera = open(d);
        for (int i = 0; i < 3; ++i) EXPECT_EQ(snapshot(*camera, pixels::PF_8), rec.frames[i]);
        EXPECT_EQ(failure_of([&] { snapshot(*camera, pixels::PF_8); }), ERR_SOURCE_ENDED);
        // Asked for a second time because the end has to last: the source must not start again
        // after the failure was reported once.
        EXPECT_EQ(failure_of([&] { snapshot(*camera, pixels::PF_8); }), ERR_SOURCE_ENDED);
        camera->shut_down();
    }
    // A stream delivers the source's frames and then nothing more.
    struct Counter : FrameSink {
        std::atomic<int> frames{0};
        std::vector<std::vector<uint8_t>> seen;
        // The frame is stored before it is counted. The vector itself has no lock, so the test
        // reads it only after shut_down, and until then looks at the atomic count alone.
        void on_frame(Camera&, const pixels::RawFrame& f) override {
            const auto* p = static_cast<const uint8_t*>(f.data);
            seen.emplace_back(p, p + f.bytes);
            frames.fetch_add(1);
        }
    };
    const auto camera = open(d);
    auto counter = std::make_shared<Counter>();
    camera->add_frame_sink(counter);
    camera->control_stream(kStartStreaming);
    for (int i = 0; i < 400 && counter->frames.load() < 3; ++i) std::this_thread::sleep_for(10ms);
    std::this_thread::sleep_for(300ms);  // frame times of 40 ms: several would have come
    camera->shut_down();
    ASSERT_EQ(counter->frames.load(), 3);
    for (int i = 0; i < 3; ++i) EXPECT_EQ(counter->seen[i], rec.frames[i]);
    // The frame times that pass after the source's end do not count as dropped frames.
    EXPECT_EQ(camera->frames_dropped(), 0u);
}

namespace {

// An AVI file of gigabytes that exists only as its headers and indexes: the
// frames' bytes are generated when read, each frame one value throughout.
class SparseFile final : public avi::ByteSink, public avi::ByteSource {
public:
    explicit SparseFile(size_t frame_bytes) : frame_bytes_(frame_bytes) {}
    uint64_t size() const override { return size_; }
    // Expects a frame to arrive with its chunk header in one append, which is then longer than the
    // frame alone; anything up to the frame's size is kept whole. The file's size grows by the
    // full length in both cases, so the offsets are those of a real file.
    bool append(const void* data, size_t length) override {
        const auto* p = static_cast<const uint8_t*>(data);
        // A frame's chunk keeps its 8-byte header; its data is generated.
        const size_t kept = length > frame_bytes_ ? 8 : length;
        stored_[size_] = std::vector<uint8_t>(p, p + kept);
        // Keyed by where the data begins, past the chunk header, and numbered in the order of
        // writing.
        if (kept < length) frames_[size_ + 8] = frame_count_++;
        size_ += length;
        return true;
    }
    // Finds the last kept block that begins at or before the offset. The bytes must lie within
    // that one block, so headers and indexes can be patched but generated data cannot. There must
    // have been an append before, as upper_bound would otherwise have no predecessor.
    bool overwrite(uint64_t offset, const void* data, size_t length) override {
        auto it = std::prev(stored_.upper_bound(offset));
        if (offset + length > it->first + it->second.size()) return false;
        std::memcpy(it->second.data() + (offset - it->first), data, length);
        return true;
    }
    // Works through the range piece by piece, as one read may cross kept and generated bytes. For
    // a frame appended at offset X, the bytes from X to X + 7 are copied, and those from X + 8 up
    // to the next kept block are filled with the frame's value.
    bool read(uint64_t offset, void* out, size_t length) override {
        if (!in_range(offset, length)) return false;
        auto* o = static_cast<uint8_t*>(out);
        while (length) {
            auto it = std::prev(stored_.upper_bound(offset));
            size_t n;
            if (offset < it->first + it->second.size()) {
                n = std::min<uint64_t>(length, it->first + it->second.size() - offset);
                std::memcpy(o, it->second.data() + (offset - it->first), n);
            } else {
                // A generated piece ends where the next kept block begins, or at the end of the
                // file after the last one.
                const auto next = std::next(it);
                n = std::min<uint64_t>(length, (next == stored_.end() ? size_ : next->first) - offset);
                const auto frame = std::prev(frames_.upper_bound(offset));
                std::memset(o, value_of(frame->second), n);
            }
            o += n, offset += n, length -= n;
        }
        return true;
    }
    // 37 is odd, so 256 frames in a row all have different values: 11 for frame 0, 48 for frame 1,
    // and 14 for frame 7, where 270 wraps.
    static uint8_t value_of(int64_t frame) { return uint8_t(frame * 37 + 11); }

private:
    const size_t frame_bytes_;
    uint64_t size_ = 0;
    int64_t frame_count_ = 0;
    std::map<uint64_t, std::vector<uint8_t>> stored_;  // by offset
    std::map<uint64_t, int64_t> frames_;               // frame data's offset: its number
};

// Adapts the shared file to the reader's ownership.
class SharedSource final : public avi::ByteSource {
public:
    // Every open gets a wrapper of its own, which the reader can destroy while the one big file
    // stays.
    explicit SharedSource(std::shared_ptr<SparseFile> file) : file_(std::move(file)) {}
    uint64_t size() const override { return file_->size(); }
    bool read(uint64_t offset, void* out, size_t length) override { return file_->read(offset, out, length); }

private:
    std::shared_ptr<SparseFile> file_;
};

// The highest resident size so far, which Linux gives in KiB. It does not go down when memory is
// freed, so a difference of two calls shows only growth beyond the earlier peak.
long peak_kib() {
    rusage u{};
    getrusage(RUSAGE_SELF, &u);
    return u.ru_maxrss;
}

}  // namespace

TEST(Replay, SourceOfGigabytesPlaysInBoundedMemory) {
    // 3 GiB: 96 frames of 4096 x 4096 8-bit samples (16 MiB each, 2 x 16 MiB
    // as the sensor's words).
    const int32_t side = 4096, frames = 192;
    const size_t frame_bytes = size_t(side) * side;
    auto file = std::make_shared<SparseFile>(frame_bytes);
    {
        avi::VideoFormat f;
        f.width = f.height = side, f.kind = avi::AviKind::Raw, f.filter = ColourFilter::Mono;
        f.significant_bits = 8, f.bytes_per_sample = 1, f.rate = 60;
        std::unique_ptr<avi::AviWriter> writer;
        ASSERT_EQ(avi::AviWriter::create(std::make_unique<SharedSink>(file), f, writer), ERR_NONE);
        // One buffer serves for all frames: the sparse file does not keep its contents and
        // generates each frame's value when it is read.
        const std::vector<uint8_t> blank(frame_bytes);
        for (int i = 0; i < frames; ++i) ASSERT_EQ(writer->add_frame(blank.data()), ERR_NONE);
        ASSERT_EQ(writer->finish(), ERR_NONE);
    }
    // The frames' data alone comes to exactly 3 GiB; the headers and indexes take the file beyond
    // it.
    ASSERT_GT(file->size(), uint64_t{3} << 30);
    auto files = std::make_shared<MemoryFiles>();
    files->generated["big.avi"] = [file] { return std::make_unique<SharedSource>(file); };
    // Taken after the file was written, so the writer's buffers and the kept headers are already
    // in the peak and do not count as growth of the replay.
    const long before = peak_kib();
    const Configuration c = configure(files, {{"Source", "big.avi"}});
    ASSERT_TRUE(c.ok) << c.error;
    const auto camera = open(c.cameras[0]);
    // A small window keeps the test's own frames out of the measurement, while the player still
    // has to go through whole stored frames.
    const FrameFormat corner{0, 0, 64, 64, pixels::PF_8};
    // Two snapshots beyond the last frame, which must show frames 0 and 1 again.
    for (int i = 0; i < frames + 2; ++i) {
        const auto frame = snapshot(*camera, pixels::PF_8, corner);
        ASSERT_EQ(frame[0], SparseFile::value_of(i % frames)) << "frame " << i;
        ASSERT_EQ(frame.back(), SparseFile::value_of(i % frames)) << "frame " << i;
    }
    // The player's buffers and one stored frame, far from the file's 3 GiB.
    const long grown_mib = (peak_kib() - before) / 1024;
    EXPECT_LT(grown_mib, 512) << "grew by " << grown_mib << " MiB";
}

TEST(Replay, RefusesBadSourcesWithTheirReason) {
    auto files = std::make_shared<MemoryFiles>();
    const Recording rec = record_raw(pixels::PF_16, 2);
    files->files["rec.avi"] = rec.file;
    files->files["short.avi"] = std::vector<uint8_t>(rec.file.begin(), rec.file.begin() + 300);
    files->files["noise.avi"] = std::vector<uint8_t>(4096, 0x5A);
    auto image = [](int32_t w, int32_t h, pixels::Layout l) {
        return MemoryFiles::Image{{w, h, l}, std::vector<uint8_t>(size_t(w) * h * l.bytes_per_pixel())};
    };
    files->images["good.png"] = image(32, 32, {1, 8});
    files->images["bad.png"] = image(32, 32, {1, 8});
    files->images["bad.png"].decodes = false;
    files->images["huge.png"] = image(20000, 16, {1, 8});
    files->images["odd.png"] = image(33, 32, {3, 8});
    files->images["tiny.png"] = image(8, 8, {1, 8});
    files->images["other.png"] = image(32, 24, {1, 8});
    files->images["colour.png"] = image(32, 32, {3, 8});
    files->folders["empty"] = {};
    files->folders["sizes"] = {"good.png", "other.png"};
    // The first image in the order of the names sets the size and kind for the rest. Here that is
    // colour.png, so the reason blames good.png; in "sizes" good.png comes first and other.png is
    // blamed.
    files->folders["kinds"] = {"good.png", "colour.png"};
    files->folders["broken"] = {"good.png", "bad.png"};
    const struct {
        std::vector<IniEntry> keys;
        // Part of the error is enough: some cases give the section and key, others only the words
        // that tell them apart.
        const char* reason;
    } cases[] = {
        {{{"Source", "gone.avi"}}, "[Camera0] Source: 'gone.avi' does not exist"},
        {{{"Source", "short.avi"}}, "[Camera0] Source: 'short.avi'"},  // refused, or recovered with no frames
        {{{"Source", "noise.avi"}}, "'noise.avi' is not an AVI file the SDK reads"},
        {{{"Source", "bad.png"}}, "'bad.png' does not decode"},
        {{{"Source", "empty"}}, "the folder 'empty' holds no images"},
        {{{"Source", "sizes"}}, "'other.png' is not of the size and kind of 'good.png'"},
        {{{"Source", "kinds"}}, "'good.png' is not of the size and kind of 'colour.png'"},
        {{{"Source", "broken"}}, "'bad.png' does not decode"},
        {{{"Source", "huge.png"}}, "20000 x 16, beyond the sensors of the SDK"},
        {{{"Source", "tiny.png"}}, "8 x 8, beyond the sensors of the SDK"},
        {{{"Source", "odd.png"}}, "a colour sensor's width and height are even"},
        {{{"Source", "rec.avi"}, {"Width", "640"}}, "[Camera0] Width: 640 disagrees with the source's 64"},
        {{{"Source", "rec.avi"}, {"Height", "40"}}, "[Camera0] Height: 40 disagrees with the source's 48"},
        {{{"Source", "rec.avi"}, {"Bits", "10"}}, "[Camera0] Bits: 10 disagrees with the source's 12"},
        {{{"Source", "good.png"}, {"Bits", "12"}}, "[Camera0] Bits: 12 disagrees with the source's 8"},
        {{{"Source", "rec.avi"}, {"ColourFilter", "BGGR"}}, "BGGR disagrees with the recording's RGGB"},
        {{{"Source", "good.png"}, {"ColourFilter", "RGGB"}}, "a grey source makes a monochrome sensor"},
        {{{"Source", "colour.png"}, {"ColourFilter", "MONO"}}, "a colour source makes a Bayer sensor"},
        {{{"Source", "rec.avi"}, {"FrameRates", "30"}}, "[Camera0] FrameRates: disagrees with the file's rate"},
        {{{"Source", ""}}, "[Camera0] Source=: expected a file or folder"},
        {{{"Source", "rec.avi"}, {"Loop", "2"}}, "[Camera0] Loop=2: expected a whole number from 0 to 1"},
        {{{"Width", "64"}, {"Height", "48"}, {"Bits", "8"}, {"FrameRates", "30"}, {"Noise", "1"}},
         "[Camera0] Noise: expected only with Source="},
    };
    for (const auto& k : cases) {
        const Configuration c = configure(files, k.keys);
        EXPECT_FALSE(c.ok) << k.reason;
        // A refused configuration leaves no camera behind, not even one half set up.
        EXPECT_TRUE(c.cameras.empty());
        EXPECT_NE(c.error.find(k.reason), std::string::npos) << "error: " << c.error << "\nwanted: " << k.reason;
    }
    // What the file's keys may say beside the source.
    const Configuration fine = configure(files, {{"Source", "rec.avi"}, {"Width", "64"}, {"FrameRates", "25"}, {"Bits", "12"}});
    EXPECT_TRUE(fine.ok) << fine.error;
}
