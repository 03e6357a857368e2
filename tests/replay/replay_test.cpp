// Cameras that play back a source, through the simulated SDK's functions:
// a raw recording of the colour camera bit for bit, ffmpeg's AVI files and
// PNG folders of each depth in size, rate, count and order, a source that
// ends, and sources the configuration refuses. CTest runs the program once
// a configuration (TOLVEX_SIM_CONFIG), with GTEST_FILTER naming the tests
// that configuration is for.

#include <gtest/gtest.h>

#include <array>
#include <fstream>
#include <mutex>
#include <vector>

#include "sdk/tolvexapi.h"
#include "simulator/tolvexsim_errors.h"
#include "tests/simulator/sim_support.h"

using namespace tolvexsim;

namespace {

constexpr LONG kPf8 = 0, kPf16 = 1;
constexpr LONG kColourFormat = 80, kMaxWidth = 81, kMaxHeight = 82;
const char* const kStreamed = "replay_files\\streamed.raw";

struct Camera {
    explicit Camera(LONG number) : handle(TolvexCameraOpen(number)) {}
    ~Camera() {
        if (handle) TolvexCameraClose(handle);
    }
    float property(LONG id) const {
        float value = -1;
        LONG flags = 0;
        EXPECT_TRUE(TolvexGetProperty(handle, id, &value, &flags));
        return value;
    }
    float rate() const {
        TOLVEX_FRAME_FORMAT f{};
        float rate = 0;
        EXPECT_TRUE(TolvexGetFormat(handle, &f, &rate));
        return rate;
    }
    // A raw snapshot of the full sensor at the default exposure and gains.
    std::vector<uint8_t> snap(LONG pixel_format) const {
        const LONG w = LONG(property(kMaxWidth)), h = LONG(property(kMaxHeight));
        TOLVEX_SNAPSHOT s = simtest::snapshot_of(w, h, pixel_format, 10);
        std::vector<uint8_t> frame(size_t(w) * h * (pixel_format == kPf16 ? 2 : 1));
        if (!TolvexTakeSnapshot(handle, &s, frame.data())) frame.clear();
        return frame;
    }
    TOLVEX_HANDLE handle;
};

uint16_t word(const std::vector<uint8_t>& f, size_t i) { return uint16_t(f[2 * i] | f[2 * i + 1] << 8); }

// RGGB, GRBG, GBRG, BGGR: the channel (0 R, 1 G, 2 B) at (x, y).
int channel_at(float filter, int x, int y) {
    static const int kTiles[4][4] = {{0, 1, 1, 2}, {1, 0, 2, 1}, {1, 2, 0, 1}, {2, 1, 1, 0}};
    return kTiles[int(filter) - 8][(y & 1) * 2 + (x & 1)];
}

}  // namespace

// With record.ini: a small colour camera streams raw 16-bit frames into a
// recording; its streaming callback keeps the same frames beside it.
TEST(Record, RawFramesOfTheColourCamera) {
    Camera camera(0);
    ASSERT_NE(camera.handle, nullptr) << TolvexGetLastError();
    TOLVEX_FRAME_FORMAT f{0, 0, 128, 96, kPf16, 1, 0, 1, 0};
    ASSERT_TRUE(TolvexSetFormat(camera.handle, &f, 30));
    struct Seen {
        std::mutex mutex;
        std::vector<uint8_t> bytes;
        int frames = 0;
    } seen;
    const LONG id = TolvexAddStreamingCallback(
        camera.handle,
        [](void* context, void* frame, ULONG length) -> LONG {
            auto& s = *static_cast<Seen*>(context);
            std::lock_guard lock(s.mutex);
            s.bytes.insert(s.bytes.end(), static_cast<uint8_t*>(frame), static_cast<uint8_t*>(frame) + length);
            ++s.frames;
            return 0;
        },
        &seen);
    ASSERT_GT(id, 0);
    ASSERT_TRUE(TolvexStreamVideoControlAVI(camera.handle, 1, L"replay_files\\recorded.avi", nullptr));
    EXPECT_TRUE(simtest::eventually([&] {
        std::lock_guard lock(seen.mutex);
        return seen.frames >= 8;
    }));
    ASSERT_TRUE(TolvexStreamVideoControlAVI(camera.handle, 0, nullptr, nullptr));
    ASSERT_TRUE(TolvexRemoveStreamingCallback(camera.handle, id));
    std::ofstream(kStreamed, std::ios::binary).write(reinterpret_cast<const char*>(seen.bytes.data()), seen.bytes.size());
}

// With replay.ini.
TEST(Replay, RawRecordingBitForBitInOrderAndLooping) {
    std::ifstream in(kStreamed, std::ios::binary);
    const std::vector<uint8_t> streamed((std::istreambuf_iterator<char>(in)), {});
    const size_t frame_bytes = 128 * 96 * 2;
    ASSERT_GE(streamed.size(), 8 * frame_bytes);
    TOLVEX_HANDLE avi = TolvexPreviewAVIOpen(L"replay_files\\recorded.avi");
    ASSERT_NE(avi, nullptr);
    LONGLONG frames = 0;
    ASSERT_TRUE(TolvexPreviewAVIGetFrameCount(avi, &frames));
    TolvexPreviewAVIClose(avi);
    ASSERT_GE(frames, 7);
    ASSERT_LE(size_t(frames) * frame_bytes, streamed.size());

    Camera camera(0);
    ASSERT_NE(camera.handle, nullptr) << TolvexGetLastError();
    EXPECT_EQ(camera.property(kColourFormat), 8.0f);  // RGGB, as recorded
    LONG bits = 0;
    ASSERT_TRUE(TolvexGetTruePixelDepth(camera.handle, &bits));
    EXPECT_EQ(bits, 12);
    EXPECT_EQ(camera.rate(), 30.0f);
    for (LONGLONG i = 0; i < frames + 3; ++i) {
        const auto frame = camera.snap(kPf16);
        ASSERT_EQ(frame.size(), frame_bytes);
        const uint8_t* expected = streamed.data() + size_t(i % frames) * frame_bytes;
        ASSERT_TRUE(std::equal(frame.begin(), frame.end(), expected)) << "frame " << i;
    }
}

TEST(Replay, OneShotAutoExposureConvergesOnTheSource) {
    Camera camera(0);
    ASSERT_NE(camera.handle, nullptr) << TolvexGetLastError();
    for (const UCHAR target : {UCHAR(40), UCHAR(160)}) {
        ASSERT_TRUE(TolvexOneShotAutoExposure(camera.handle, target, 0, 0, 0, 0)) << TolvexGetLastError();
        const float exposure = camera.property(20);
        TOLVEX_SNAPSHOT s = simtest::snapshot_of(128, 96, kPf8, exposure);
        std::vector<uint8_t> frame(128 * 96);
        ASSERT_TRUE(TolvexTakeSnapshot(camera.handle, &s, frame.data()));
        double mean = 0;
        for (const uint8_t v : frame) mean += v;
        mean /= frame.size();
        EXPECT_NEAR(mean, target, 12) << "exposure " << exposure << " ms";
    }
}

TEST(Replay, FfmpegFilesInSizeRateCountAndOrder) {
    for (const LONG number : {1L, 2L}) {
        SCOPED_TRACE(number == 1 ? "32-bit AVI on an RGGB sensor" : "24-bit AVI on a GRBG sensor");
        Camera camera(number);
        ASSERT_NE(camera.handle, nullptr) << TolvexGetLastError();
        EXPECT_EQ(camera.property(kMaxWidth), 64.0f);
        EXPECT_EQ(camera.property(kMaxHeight), 48.0f);
        const float filter = number == 1 ? 8.0f : 9.0f;
        EXPECT_EQ(camera.property(kColourFormat), filter);
        EXPECT_FLOAT_EQ(camera.rate(), 12.5f);
        for (int n = 0; n < 7; ++n) {  // five frames, then the first two again
            const auto frame = camera.snap(kPf8);
            ASSERT_EQ(frame.size(), 64u * 48);
            const int k = n % 5;
            for (int y = 0; y < 48; y += 7)
                for (int x = 0; x < 64; x += 5) {
                    const int rgb[3] = {(10 * k + x) % 256, (4 * y) % 256, (20 * k) % 256};
                    ASSERT_EQ(frame[y * 64 + x], rgb[channel_at(filter, x, y)]) << "frame " << n << " at " << x << "," << y;
                }
        }
    }
}

TEST(Replay, FfmpegGreyFileMakesAMonochromeSensor) {
    Camera camera(13);
    ASSERT_NE(camera.handle, nullptr) << TolvexGetLastError();
    EXPECT_EQ(camera.property(kColourFormat), 0.0f);
    EXPECT_EQ(camera.property(kMaxWidth), 30.0f);
    EXPECT_EQ(camera.property(kMaxHeight), 20.0f);
    EXPECT_EQ(camera.property(4101), 5.0f);
    EXPECT_FLOAT_EQ(camera.rate(), 12.5f);
    for (int n = 0; n < 6; ++n) {
        const auto frame = camera.snap(kPf8);
        ASSERT_EQ(frame.size(), 30u * 20);
        for (int y = 0; y < 20; y += 3)
            for (int x = 0; x < 30; ++x)
                ASSERT_EQ(frame[y * 30 + x], (16 * (n % 5) + x) % 256) << "frame " << n << " at " << x << "," << y;
    }
}

TEST(Replay, PalettisedFileMakesAColourSensor) {
    Camera camera(8);
    ASSERT_NE(camera.handle, nullptr) << TolvexGetLastError();
    EXPECT_EQ(camera.property(kColourFormat), 8.0f);
    EXPECT_EQ(camera.property(kMaxWidth), 64.0f);
    EXPECT_EQ(camera.property(4101), 5.0f);  // the source's frames
    EXPECT_EQ(camera.snap(kPf8).size(), 64u * 48);
}

TEST(Replay, ImageFoldersOfEachDepthAndKind) {
    // The pictures' values (replay_files.cmake), by frame k, at (x, y).
    enum class Picture { Grey8, Grey12, Colour8, Colour16, Lossy };
    auto value = [](Picture p, int k, int x, int y) {
        switch (p) {
            case Picture::Grey8:
                return (16 * k + x) % 256;
            case Picture::Grey12:
                return (256 * k + 16 * x) % 4096;
            case Picture::Colour8:
                return std::array{(10 * k + x) % 256, (4 * y) % 256, (20 * k) % 256}[channel_at(8, x, y)];
            case Picture::Colour16:
                return std::array{256 * k + 16 * x, 1000 * y, 7 * k}[channel_at(8, x, y)];
            default:
                return -1;
        }
    };
    const struct {
        LONG number;
        const char* what;
        float filter;
        LONG bits;
        float rate;
        int images;
        Picture picture;
    } cases[] = {
        {3, "8-bit grey PNG", 0, 8, 30, 3, Picture::Grey8},
        {4, "16-bit grey PNG, Bits=12", 0, 12, 30, 3, Picture::Grey12},
        {5, "24-bit PNG, FrameRates=15", 8, 8, 15, 3, Picture::Colour8},
        {6, "48-bit PNG", 8, 16, 30, 3, Picture::Colour16},
        {9, "24-bit BMP", 8, 8, 30, 3, Picture::Colour8},
        {10, "16-bit grey TIFF, Bits=12", 0, 12, 30, 3, Picture::Grey12},
        {11, "32-bit PNG", 8, 8, 30, 3, Picture::Colour8},
        {12, "JPEG", 8, 8, 30, 3, Picture::Lossy},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        Camera camera(c.number);
        ASSERT_NE(camera.handle, nullptr) << TolvexGetLastError();
        EXPECT_EQ(camera.property(kMaxWidth), 32.0f);
        EXPECT_EQ(camera.property(kMaxHeight), 16.0f);
        EXPECT_EQ(camera.property(kColourFormat), c.filter);
        EXPECT_EQ(camera.property(4101), float(c.images));
        LONG bits = 0;
        ASSERT_TRUE(TolvexGetTruePixelDepth(camera.handle, &bits));
        EXPECT_EQ(bits, c.bits);
        EXPECT_EQ(camera.rate(), c.rate);
        for (int n = 0; n <= c.images; ++n) {  // every image, then the first again
            const auto frame = camera.snap(kPf16);
            ASSERT_EQ(frame.size(), 32u * 16 * 2);
            if (c.picture == Picture::Lossy) continue;
            for (int y = 0; y < 16; y += 3)
                for (int x = 0; x < 32; x += 3)
                    ASSERT_EQ(word(frame, size_t(y) * 32 + x), value(c.picture, n % c.images, x, y))
                        << "image " << n << " at " << x << "," << y;
        }
    }
}

TEST(Replay, SourceThatDoesNotLoopEndsWithItsCode) {
    Camera camera(7);
    ASSERT_NE(camera.handle, nullptr) << TolvexGetLastError();
    for (int n = 0; n < 5; ++n) ASSERT_EQ(camera.snap(kPf8).size(), 64u * 48) << "frame " << n;
    EXPECT_TRUE(camera.snap(kPf8).empty());
    EXPECT_EQ(TolvexGetLastError(), ERR_SOURCE_ENDED);
    EXPECT_EQ(TolvexGetLastErrorForCamera(camera.handle), ERR_SOURCE_ENDED);
    // Opened again, it plays from the start.
    TolvexCameraClose(camera.handle);
    camera.handle = TolvexCameraOpen(7);
    ASSERT_NE(camera.handle, nullptr);
    EXPECT_EQ(camera.snap(kPf8)[2], 2);  // frame 0: red (10 n + x) at (2, 0)
}

// With each of the bad configurations: no cameras.
TEST(Refused, NoCamerasAndTheConfigurationError) {
    EXPECT_EQ(TolvexNumCameras(), 0);
    EXPECT_EQ(TolvexGetLastError(), ERR_CONFIGURATION);
    EXPECT_EQ(TolvexCameraOpen(0), nullptr);
    EXPECT_EQ(TolvexGetLastError(), ERR_CONFIGURATION);
}
