// Recording the simulated cameras' streams through the server, pausing and
// resuming, and converting raw recordings into standard files. Each file is
// read back here through the SDK, and listed in avi_files\probe.txt with
// what ffprobe must find in it (the avi_ffprobe test checks that list).
#include <windows.h>
#include <vfw.h>

#include <gtest/gtest.h>

#include <algorithm>
#include <array>
#include <chrono>
#include <fstream>
#include <string>
#include <thread>
#include <vector>

#include "simulator/tolvexsim_errors.h"
#include "tests/support/method_test.h"

namespace {

using test::Bstr;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// Records short streams from the simulated cameras into AVI files and reads them back through the
// server and, for some, through the platform's Video for Windows library. A test opens a camera,
// starts a recording, sleeps while frames arrive, and reads the file only after a stop or the
// closing of the camera has completed it. Frame counts depend on timing, so they are bounded or
// compared with one another, not fixed. The probe list and the TOLVEX_SIM_AVI_KIND variable are
// shared by all tests in the process, while the recordings have names of their own.
std::wstring wide(const std::string& s) { return std::wstring(s.begin(), s.end()); }

// Each run lists its own files for ffprobe.
class FreshProbeList : public ::testing::Environment {
    // Runs before the first test. expect_probe only appends, so without the deletion the lines of
    // an earlier run would stay in the list. If there is no list yet the call fails, which does
    // not matter.
    void SetUp() override { DeleteFileW(L"avi_files\\probe.txt"); }
};
// Initialising a variable at namespace scope registers the environment before the tests are run.
// Googletest takes ownership of the object and deletes it.
const auto* const kFreshProbeList = ::testing::AddGlobalTestEnvironment(new FreshProbeList);

class AviRecording : public ::testing::Test {
protected:
    test::ComApartment apartment_;
    test::ComPtr<ItolvexCOM> com_ = test::ServerModule::get().create();

    static bool ok(HRESULT hr, const VARIANT_BOOL& result) { return hr == S_OK && result == 1; }
    long last_error() {
        long code = -1;
        com_->GetLastError(&code);
        return code;
    }
    long open_camera(long number, TOLVEX_PIXEL_FORMAT pixels, float rate) {
        long camera = 0;
        EXPECT_EQ(com_->CameraOpen(number, &camera), S_OK);
        TOLVEX_FRAME_FORMAT_COM format{0, 0, 64, 48, pixels, 1, 0, 1, 0};
        VARIANT_BOOL r = 0;
        EXPECT_TRUE(ok(com_->SetFormat(camera, &format, rate, &r), r)) << last_error();
        return camera;
    }
    bool record(long camera, TOLVEX_STREAMING_MODE mode, const std::string& name = "") {
        Bstr file(name.empty() ? Bstr() : Bstr(wide("avi_files\\" + name)));
        VARIANT_BOOL r = 0;
        return ok(com_->StreamVideoControlAVI(camera, mode, name.empty() ? nullptr : file.get(), 0, &r), r);
    }
    struct Facts {
        long width = 0, height = 0, type = -1, depth = 0;
        __int64 frames = 0;
        float rate = 0;
    };
    Facts facts(const std::string& name) {
        Facts f;
        Bstr file(wide("avi_files\\" + name));
        long avi = 0;
        EXPECT_EQ(com_->PreviewAVIOpen(file.get(), &avi), S_OK);
        EXPECT_NE(avi, 0) << name << ": error " << last_error();
        VARIANT_BOOL r = 0;
        EXPECT_TRUE(ok(com_->PreviewAVIGetFormat(avi, &f.width, &f.height, &f.type, &f.depth, &r), r));
        EXPECT_TRUE(ok(com_->PreviewAVIGetFrameCount(avi, &f.frames, &r), r));
        EXPECT_TRUE(ok(com_->PreviewAVIGetFrameRate(avi, &f.rate, &r), r));
        EXPECT_TRUE(ok(com_->PreviewAVIClose(avi, &r), r));
        return f;
    }
    // Records the camera's stream into `name` for `time` and reads the file back.
    Facts recorded(long camera, const std::string& name, std::chrono::milliseconds time) {
        EXPECT_TRUE(record(camera, START_STREAMING, name)) << last_error();
        std::this_thread::sleep_for(time);
        EXPECT_TRUE(record(camera, STOP_STREAMING));
        return facts(name);
    }
    // The platform's AVI library reads the file too: its video stream's
    // length, rate and frame size.
    void expect_platform_reads(const std::string& name, __int64 frames, DWORD rate, DWORD scale) {
        AVIFileInit();
        PAVIFILE file = nullptr;
        ASSERT_EQ(AVIFileOpenW(&file, wide("avi_files\\" + name).c_str(), OF_READ, nullptr), 0) << name;
        PAVISTREAM stream = nullptr;
        EXPECT_EQ(AVIFileGetStream(file, &stream, streamtypeVIDEO, 0), 0);
        if (stream) {
            AVISTREAMINFOW info{};
            EXPECT_EQ(AVIStreamInfoW(stream, &info, sizeof info), 0);
            EXPECT_EQ(info.dwLength, DWORD(frames));
            EXPECT_EQ(info.dwRate * scale, rate * info.dwScale);
            EXPECT_EQ(info.rcFrame.right - info.rcFrame.left, 64);
            AVIStreamRelease(stream);
        }
        AVIFileRelease(file);
        AVIFileExit();
    }
    // The first frame's bytes as the platform's AVI library reads them.
    std::vector<uint8_t> platform_first_frame(const std::string& name) {
        std::vector<uint8_t> bytes;
        AVIFileInit();
        PAVISTREAM stream = nullptr;
        if (AVIStreamOpenFromFileW(&stream, wide("avi_files\\" + name).c_str(), streamtypeVIDEO, 0, OF_READ, nullptr) ==
            0) {
            LONG size = 0;
            if (AVIStreamRead(stream, 0, 1, nullptr, 0, &size, nullptr) == 0 && size > 0) {
                bytes.resize(size_t(size));
                if (AVIStreamRead(stream, 0, 1, bytes.data(), size, nullptr, nullptr) != 0) bytes.clear();
            }
            AVIStreamRelease(stream);
        }
        AVIFileExit();
        return bytes;
    }
    // How many of a BGR frame's pixels are coloured, not grey.
    static size_t coloured_pixels(const std::vector<uint8_t>& bgr) {
        size_t coloured = 0;
        for (size_t i = 0; i + 2 < bgr.size(); i += 3) {
            const int b = bgr[i], g = bgr[i + 1], r = bgr[i + 2];
            coloured += std::max({b, g, r}) - std::min({b, g, r}) > 40;
        }
        return coloured;
    }
    // What ffprobe must report: width,height,rate,frames.
    void expect_probe(const std::string& name, const std::string& rate, __int64 frames) {
        std::ofstream("avi_files\\probe.txt", std::ios::app) << name << "|64,48," << rate << "," << frames << "\n";
    }
};

TEST_F(AviRecording, PausedRecordingsHaveNoGapAndTheCamerasRate) {
    const long camera = open_camera(1, PF_8, 30);  // mono
    // The clock is read before each start and after the pause or stop has returned. The two spans
    // can thus be longer than the recording but not shorter, as the upper bound below requires.
    const auto t0 = Clock::now();
    ASSERT_TRUE(record(camera, START_STREAMING, "mono.avi")) << last_error();
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(record(camera, PAUSE_STREAMING));
    const auto t1 = Clock::now();
    std::this_thread::sleep_for(700ms);
    const auto t2 = Clock::now();
    ASSERT_TRUE(record(camera, START_STREAMING));  // resumes; the name was taken at the start
    std::this_thread::sleep_for(400ms);
    ASSERT_TRUE(record(camera, STOP_STREAMING));
    const auto t3 = Clock::now();

    const Facts f = facts("mono.avi");
    EXPECT_EQ((std::array{f.width, f.height, f.type, f.depth}), (std::array{64L, 48L, 0L, 8L}));
    EXPECT_FLOAT_EQ(f.rate, 30.0f);
    // Only the frames of the time it recorded: nothing stands for the pause.
    const double active = std::chrono::duration<double>((t1 - t0) + (t3 - t2)).count();
    EXPECT_GT(f.frames, 2);
    // Two spans of about 0.4 s at 30 frames a second give some 24 frames, and the 2 allows for one
    // at the edge of each span. Had the pause of 0.7 s been recorded, some 21 more would break the
    // bound. The lower bound is loose because a busy machine may deliver fewer.
    EXPECT_LE(f.frames, active * 30 + 2);
    expect_probe("mono.avi", "30/1", f.frames);
    expect_platform_reads("mono.avi", f.frames, 30, 1);

    // The camera streams again after its file is complete.
    EXPECT_FALSE(record(camera, PAUSE_STREAMING));
    EXPECT_EQ(last_error(), tolvexsim::ERR_NOT_STREAMING);
    VARIANT_BOOL r = 0;
    EXPECT_TRUE(ok(com_->CameraClose(camera, &r), r));
}

TEST_F(AviRecording, RawRecordingsConvertIntoStandardFiles) {
    const long camera = open_camera(0, PF_16, 7.5f);  // colour, 12 bits
    const Facts raw = recorded(camera, "colour_raw.avi", 700ms);
    EXPECT_EQ((std::array{raw.type, raw.depth}), (std::array{0L, 12L}));
    EXPECT_FLOAT_EQ(raw.rate, 7.5f);
    ASSERT_GT(raw.frames, 0);
    expect_probe("colour_raw.avi", "15/2", raw.frames);

    const struct {
        TOLVEX_AVITYPE type;
        const char* name;
        long depth;
    } outputs[] = {{AVI_STANDARD_24, "colour24.avi", 24},
                   {AVI_STANDARD_32, "colour32.avi", 32},
                   {AVI_STANDARD_8, "colour8.avi", 8},
                   {AVI_RAW_KELMORA, "colour_copy.avi", 12}};
    Bstr input(L"avi_files\\colour_raw.avi");
    for (const auto& o : outputs) {
        SCOPED_TRACE(o.name);
        Bstr output(wide(std::string("avi_files\\") + o.name));
        VARIANT_BOOL r = 0;
        ASSERT_TRUE(ok(com_->ConvertRawAVIToStdVideo(camera, output.get(), input.get(), o.type, &r), r))
            << last_error();
        const Facts f = facts(o.name);
        EXPECT_EQ((std::array{f.width, f.height, f.type, f.depth}), (std::array{64L, 48L, long(o.type), o.depth}));
        EXPECT_EQ(f.frames, raw.frames);
        EXPECT_FLOAT_EQ(f.rate, 7.5f);
        expect_probe(o.name, "15/2", raw.frames);
        expect_platform_reads(o.name, raw.frames, 15, 2);
    }

    // The converted picture has colour: the mosaic was demosaiced.
    const std::vector<uint8_t> bgr = platform_first_frame("colour24.avi");
    ASSERT_EQ(bgr.size(), size_t{64} * 48 * 3);
    EXPECT_GT(coloured_pixels(bgr), bgr.size() / 3 / 10);

    // What it cannot or will not convert.
    const struct {
        const wchar_t* input;
        long type;
        long error;
    } refused[] = {
        {L"avi_files\\colour_raw.avi", AVI_XVID_24, tolvexsim::ERR_NOT_SUPPORTED},
        {L"avi_files\\colour_raw.avi", 9, tolvexsim::ERR_INVALID_ARGUMENT},
        {L"avi_files\\colour24.avi", AVI_RAW_KELMORA, tolvexsim::ERR_FILE_FORMAT},  // no raw samples in it
        {L"avi_files\\missing.avi", AVI_STANDARD_24, tolvexsim::ERR_FILE_NOT_FOUND},
    };
    Bstr output(L"avi_files\\refused.avi");
    for (const auto& c : refused) {
        Bstr in(c.input);
        VARIANT_BOOL r = 1;
        EXPECT_EQ(com_->ConvertRawAVIToStdVideo(camera, output.get(), in.get(), TOLVEX_AVITYPE(c.type), &r), S_OK);
        EXPECT_EQ(r, 0);
        EXPECT_EQ(last_error(), c.error);
    }
    // The output cannot replace the input while it is read.
    VARIANT_BOOL r = 1;
    com_->ConvertRawAVIToStdVideo(camera, input.get(), input.get(), AVI_STANDARD_24, &r);
    EXPECT_EQ(r, 0);
    EXPECT_EQ(facts("colour_raw.avi").frames, raw.frames);
    EXPECT_TRUE(ok(com_->CameraClose(camera, &r), r));
}

// An 8-bit mosaic is recorded as a grey file that players decode, and
// still converts into colour.
TEST_F(AviRecording, RawMosaicsOfEightBitsAreGreyFilesThatStillConvert) {
    const long camera = open_camera(0, PF_8, 15);
    const Facts raw = recorded(camera, "mosaic8.avi", 500ms);
    EXPECT_EQ((std::array{raw.type, raw.depth}), (std::array{0L, 8L}));
    ASSERT_GT(raw.frames, 0);
    expect_probe("mosaic8.avi", "15/1", raw.frames);
    expect_platform_reads("mosaic8.avi", raw.frames, 15, 1);
    EXPECT_EQ(platform_first_frame("mosaic8.avi").size(), size_t{64} * 48);  // one grey byte a sample

    Bstr input(L"avi_files\\mosaic8.avi"), output(L"avi_files\\mosaic24.avi");
    VARIANT_BOOL r = 0;
    ASSERT_TRUE(ok(com_->ConvertRawAVIToStdVideo(camera, output.get(), input.get(), AVI_STANDARD_24, &r), r))
        << last_error();
    EXPECT_EQ(facts("mosaic24.avi").frames, raw.frames);
    const std::vector<uint8_t> bgr = platform_first_frame("mosaic24.avi");
    ASSERT_EQ(bgr.size(), size_t{64} * 48 * 3);
    EXPECT_GT(coloured_pixels(bgr), bgr.size() / 3 / 10);
    EXPECT_TRUE(ok(com_->CameraClose(camera, &r), r));
}

TEST_F(AviRecording, ClosingTheCameraCompletesItsRecording) {
    const long camera = open_camera(1, PF_8, 30);
    ASSERT_TRUE(record(camera, START_STREAMING, "closed.avi")) << last_error();
    ASSERT_TRUE(record(camera, START_STREAMING, "second.avi"));  // already recording: goes on in the first file
    // The name given with the second start must be ignored altogether, so not even an empty file
    // may appear under it.
    EXPECT_EQ(GetFileAttributesW(L"avi_files\\second.avi"), INVALID_FILE_ATTRIBUTES);
    std::this_thread::sleep_for(500ms);
    VARIANT_BOOL r = 0;
    // There is no stop before this. The file is opened straight afterwards, so closing the camera
    // has to finish the recording before the call returns.
    ASSERT_TRUE(ok(com_->CameraClose(camera, &r), r));
    const Facts f = facts("closed.avi");
    EXPECT_GT(f.frames, 0);
    expect_probe("closed.avi", "30/1", f.frames);
}

TEST_F(AviRecording, RecordingsAreConvertedWhenTheSettingAsks) {
    const long camera = open_camera(1, PF_16, 15);  // mono, 10 bits
    const struct {
        const wchar_t* setting;
        const char* name;
        long type, depth;
    } kinds[] = {{L"24", "mono24.avi", 1, 24},
                 {L"32", "mono32.avi", 2, 32},
                 {L"8", "mono8.avi", 4, 8},
                 {L"raw", "mono_raw.avi", 0, 10}};
    for (const auto& k : kinds) {
        SCOPED_TRACE(k.name);
        SetEnvironmentVariableW(L"TOLVEX_SIM_AVI_KIND", k.setting);
        const Facts f = recorded(camera, k.name, 500ms);
        EXPECT_EQ((std::array{f.type, f.depth}), (std::array{k.type, k.depth}));
        EXPECT_GT(f.frames, 0);
        expect_probe(k.name, "15/1", f.frames);
    }
    SetEnvironmentVariableW(L"TOLVEX_SIM_AVI_KIND", nullptr);
    VARIANT_BOOL r = 0;
    EXPECT_TRUE(ok(com_->CameraClose(camera, &r), r));
}

TEST_F(AviRecording, AFullVolumeStopsTheRecordingNotTheStreamAndTellsTheNextCall) {
    const long camera = open_camera(1, PF_8, 30);
    // The simulator's hook for a volume of this size: headers and a few frames.
    SetEnvironmentVariableW(L"TOLVEX_SIM_AVI_VOLUME_BYTES", L"10000");
    const bool started = record(camera, START_STREAMING, "full.avi");
    SetEnvironmentVariableW(L"TOLVEX_SIM_AVI_VOLUME_BYTES", nullptr);
    ASSERT_TRUE(started) << last_error();
    auto property = [&](long id) {
        float value = -1;
        long flags = 0;
        VARIANT_BOOL r = 0;
        EXPECT_TRUE(ok(com_->GetProperty(camera, TOLVEX_PROPERTY(id), &value, &flags, &r), r));
        return long(value);
    };
    const auto deadline = Clock::now() + 10s;
    while (property(4098) == 1 && Clock::now() < deadline) std::this_thread::sleep_for(20ms);
    EXPECT_EQ(property(4098), 3);  // stopped: the volume is full
    const long written = property(4099);
    EXPECT_GT(written, 0);
    long camera_error = 0;
    EXPECT_EQ(com_->GetLastErrorForCamera(camera, &camera_error), S_OK);
    EXPECT_EQ(camera_error, tolvexsim::ERR_DISK_FULL);
    // The stream goes on: frames are still captured.
    const long captured = property(4096);
    std::this_thread::sleep_for(200ms);
    EXPECT_GT(property(4096), captured);
    // The next call tells the failure; the one after has no recording left.
    EXPECT_FALSE(record(camera, PAUSE_STREAMING));
    EXPECT_EQ(last_error(), tolvexsim::ERR_DISK_FULL);
    EXPECT_EQ(property(4098), 3);
    EXPECT_TRUE(record(camera, STOP_STREAMING));
    const Facts f = facts("full.avi");
    EXPECT_EQ(f.frames, written);
    expect_probe("full.avi", "30/1", written);
    VARIANT_BOOL r = 0;
    EXPECT_TRUE(ok(com_->CameraClose(camera, &r), r));
}

}  // namespace
