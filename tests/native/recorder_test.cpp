// The recorder: the frames of a stream reach the file through its writer
// thread as they were delivered; a writer that falls behind leaves frames
// out in their places; a failed write stops the recording at its last
// whole frame with its code, its state and the camera's last error. Run
// under the sanitizers and ThreadSanitizer alike.
#include <gtest/gtest.h>

#include <chrono>
#include <functional>
#include <mutex>
#include <thread>
#include <vector>

#include "simulator/avi/hooked_sink.h"
#include "simulator/avi/recorder.h"
#include "simulator/model/registry.h"

using namespace tolvexsim;
using namespace tolvexsim::avi;
using namespace std::chrono_literals;

namespace {

// A small camera in the shared registry for the length of one test. Tests declare it before the
// recording on its camera, so it is destroyed after that recording. Closing it by its handle lets
// the next test, or the next case of a loop, open it anew with a fresh status and last error.
struct OpenCamera {
    OpenCamera() {
        model::CameraDescription d = model::default_cameras()[1];
        d.width = 32, d.height = 16, d.serial = 7100, d.seed = 7100;
        d.frame_rates = {200, 50};
        camera = model::registry().open(70, d);
    }
    ~OpenCamera() { model::registry().close(camera->handle()); }
    std::shared_ptr<model::Camera> camera;
};

// Memory the test keeps after the writer is gone; appends fail as the
// caller says.
class TestSink final : public ByteSink {
public:
    // An empty function means that appends are not made to fail. It is tested before the call
    // because calling an empty std::function throws. A refused append leaves the memory as it was.
    // The memory is held by reference and must outlive the sink.
    TestSink(MemorySink& to, std::function<bool()> fails = {}) : to_(to), fails_(std::move(fails)) {}
    uint64_t size() const override { return to_.size(); }
    bool append(const void* data, size_t length) override { return !(fails_ && fails_()) && to_.append(data, length); }
    // Not subject to the failure function: bytes already in place can still be patched once
    // appends have begun to fail.
    bool overwrite(uint64_t offset, const void* data, size_t length) override {
        return to_.overwrite(offset, data, length);
    }

private:
    MemorySink& to_;
    std::function<bool()> fails_;
};

VideoFormat raw8(int width, int height) {
    VideoFormat f;
    f.kind = AviKind::Raw;
    f.width = width, f.height = height;
    f.rate = 50;
    return f;
}

// EXPECT_ rather than ASSERT_, which needs a function returning void: a failed create is reported,
// and the caller still gets the pointer as create left it.
std::unique_ptr<AviWriter> writer_into(std::unique_ptr<ByteSink> sink, const VideoFormat& f) {
    std::unique_ptr<AviWriter> writer;
    EXPECT_EQ(AviWriter::create(std::move(sink), f, writer), ERR_NONE);
    return writer;
}

// A frame tells its index: every byte moves on by 11 from one index to the next, modulo 256. Pixel
// 2 is 6 in frame 0, 17 in frame 1 and 39 in frame 3.
std::vector<uint8_t> frame_pixels(const VideoFormat& f, int index) {
    std::vector<uint8_t> pixels(size_t(f.width) * f.height);
    for (size_t i = 0; i < pixels.size(); ++i) pixels[i] = uint8_t(i * 3 + index * 11);
    return pixels;
}

// Borrows the pixels. In the tests they are a temporary that ends with the on_frame statement, so
// the recorder must hold its own copy by the time on_frame returns.
pixels::RawFrame raw_frame(const VideoFormat& f, const std::vector<uint8_t>& pixels) {
    pixels::RawFrame frame;
    frame.data = pixels.data();
    frame.bytes = pixels.size();
    frame.width = f.width, frame.height = f.height;
    return frame;
}

// Goes from the stored form through the reader's layout to plain rows, which compare directly with
// a delivered frame or with frame_pixels.
std::vector<uint8_t> rows_of(AviReader& reader, int64_t index) {
    std::vector<uint8_t> stored(reader.layout().bytes), rows(reader.layout().row_bytes * reader.format().height);
    EXPECT_EQ(reader.read_frame(index, stored.data()), ERR_NONE);
    stored_to_rows(reader.layout(), reader.format().height, stored.data(), rows.data());
    return rows;
}

std::unique_ptr<AviReader> open_memory(const MemorySink& bytes) {
    std::unique_ptr<AviReader> reader;
    EXPECT_EQ(AviReader::open(std::make_unique<MemorySource>(bytes.bytes.data(), bytes.bytes.size()), reader), ERR_NONE);
    return reader;
}

// Polls every millisecond for about ten seconds at most, so a stuck writer fails the test instead
// of hanging it. The last look after the deadline counts a condition that came true during the
// final sleep.
bool wait_for(const std::function<bool()>& done) {
    for (auto end = std::chrono::steady_clock::now() + 10s; std::chrono::steady_clock::now() < end;
         std::this_thread::sleep_for(1ms))
        if (done()) return true;
    return done();
}

// Keeps every frame the stream delivers, as the recorder received it.
class Witness final : public model::FrameSink {
public:
    // Called on the delivery thread while the test may be reading, hence the lock here and in
    // frames(). The frame only points at its bytes, so they are copied within the call.
    void on_frame(model::Camera&, const pixels::RawFrame& frame) override {
        const auto* p = static_cast<const uint8_t*>(frame.data);
        std::lock_guard lock(mutex_);
        frames_.emplace_back(p, p + frame.bytes);
    }
    std::vector<std::vector<uint8_t>> frames() {
        std::lock_guard lock(mutex_);
        return frames_;
    }

private:
    std::mutex mutex_;
    std::vector<std::vector<uint8_t>> frames_;
};

}  // namespace

TEST(Recorder, TheStreamsFramesReachTheFileAsDelivered) {
    OpenCamera open;
    model::Camera& camera = *open.camera;
    MemorySink file;
    auto recording = std::make_shared<Recording>(
        camera, writer_into(std::make_unique<TestSink>(file), recording_format(camera, AviKind::Raw)));
    auto witness = std::make_shared<Witness>();
    // The witness before the recorder on the one delivery thread: at the
    // removal both have seen the same frames.
    camera.add_frame_sink(witness);
    camera.add_frame_sink(recording);
    camera.control_stream(model::kStartStreaming);
    ASSERT_TRUE(wait_for([&] { return camera.recording_status().frames_written.load() >= 20; }));
    // The state is read with no wait in between, so pause has to set it before it returns.
    recording->pause(true);
    EXPECT_EQ(camera.recording_status().state.load(), model::RecordingState::Paused);
    recording->pause(false);
    // The recording is removed before the witness: whatever it received, the witness received too,
    // which the comparison of the counts below relies on.
    camera.remove_frame_sink(recording);
    camera.remove_frame_sink(witness);
    camera.control_stream(model::kStopStreaming);
    ASSERT_EQ(recording->finish(), ERR_NONE);
    EXPECT_EQ(camera.recording_status().state.load(), model::RecordingState::None);

    const auto delivered = witness->frames();
    const auto reader = open_memory(file);
    ASSERT_EQ(uint64_t(reader->frame_count()), camera.recording_status().frames_written.load());
    ASSERT_LE(size_t(reader->frame_count()), delivered.size());
    // A frame left out would be read back as a repeat of the one before it and break the
    // comparison frame by frame.
    ASSERT_EQ(camera.recording_status().frames_left_out.load(), 0u);
    // The recording is the delivered frames from where it began, in order.
    const auto first = std::find(delivered.begin(), delivered.end(), rows_of(*reader, 0));
    ASSERT_NE(first, delivered.end());
    for (int64_t i = 0; i < reader->frame_count(); ++i)
        ASSERT_EQ(rows_of(*reader, i), *(first + i)) << "frame " << i;
}

TEST(Recorder, FramesASlowWriterCannotTakeAreLeftOutInTheirPlaces) {
    OpenCamera open;
    const VideoFormat f = raw8(16, 8);
    MemorySink file;
    RecordingSettings settings;
    // 256 bytes, against 128 for a 16 x 8 frame. The loop below offers its 40 frames without a
    // pause while the hooked sink holds the writer up, so the queue overflows.
    settings.queue_bytes = 2 * 16 * 8;  // two frames wait at most
    auto sink = std::make_unique<HookedSink>(std::make_unique<TestSink>(file), 5, 0);
    Recording recording(*open.camera, writer_into(std::move(sink), f), settings);
    constexpr int kFrames = 40;
    for (int i = 0; i < kFrames; ++i) recording.on_frame(*open.camera, raw_frame(f, frame_pixels(f, i)));
    ASSERT_EQ(recording.finish(), ERR_NONE);

    const model::RecordingStatus& status = open.camera->recording_status();
    EXPECT_GT(status.frames_left_out.load(), 0u);
    // Each offered frame is counted exactly once, as written or as left out. The sum is complete
    // only after finish() has let the writer work off its queue.
    EXPECT_EQ(status.frames_written.load() + status.frames_left_out.load(), uint64_t(kFrames));
    const auto reader = open_memory(file);
    ASSERT_EQ(reader->frame_count(), kFrames);  // every position, each at its time
    uint64_t left_out = 0;
    int shown = 0;
    for (int i = 0; i < kFrames; ++i) {
        if (reader->left_out(i)) {
            ++left_out;
        } else {
            // The last frame that was really written. A position left out reads as that one: were
            // 3 and 4 left out after 2, positions 2, 3 and 4 would all show frame 2.
            shown = i;
        }
        EXPECT_EQ(rows_of(*reader, i), frame_pixels(f, shown)) << "position " << i;
    }
    EXPECT_EQ(left_out, status.frames_left_out.load());
}

TEST(Recorder, AFailedWriteStopsTheRecordingAtItsLastWholeFrame) {
    const VideoFormat f = raw8(16, 8);
    MemorySink probe;
    writer_into(std::make_unique<TestSink>(probe), f);  // the size of the headers alone
    const uint64_t headers = probe.size();
    const struct {
        const char* what;
        std::function<std::unique_ptr<ByteSink>(MemorySink&)> sink;
        int32_t code;
        model::RecordingState state;
    } cases[] = {
        {"a full volume",
         [&](MemorySink& m) {
             // Room for the headers, five frame chunks of 136 bytes (an 8-byte chunk header and 16
             // x 8 pixels) and 4 bytes more, 684 beyond the headers, so that the space runs out
             // inside a chunk and not between two.
             return std::make_unique<HookedSink>(std::make_unique<TestSink>(m), 0, headers + 5 * (8 + 16 * 8) + 4);
         },
         ERR_DISK_FULL, model::RecordingState::DiskFull},
        {"a file that can no longer be written",
         [](MemorySink& m) {
             // The count is shared because std::function may copy the lambda, and copies must go
             // on counting together. Appends 1 to 6 succeed; the seventh and all later ones fail.
             auto appends = std::make_shared<int>(0);
             return std::make_unique<TestSink>(m, [appends] { return ++*appends > 1 + 5; });  // headers, movi, 4 frames
         },
         ERR_RECORDING_WRITE, model::RecordingState::WriteFailed},
    };
    for (const auto& c : cases) {
        SCOPED_TRACE(c.what);
        OpenCamera open;
        model::Camera& camera = *open.camera;
        MemorySink file;
        Recording recording(camera, writer_into(c.sink(file), f));
        const model::RecordingStatus& status = camera.recording_status();
        int offered = 0;
        // Frames go in one at a time, each waited for until it is written or the recording has
        // failed. The queue therefore cannot overflow, and frame i of the file is the i-th
        // offered.
        for (; offered < 20 && !recording.failure(); ++offered) {
            // Read before the frame is offered: the writer thread may have written it by the time
            // on_frame returns.
            const uint64_t before = status.frames_written.load();
            recording.on_frame(camera, raw_frame(f, frame_pixels(f, offered)));
            ASSERT_TRUE(wait_for([&] { return status.frames_written.load() > before || recording.failure(); }));
        }
        EXPECT_EQ(recording.failure(), c.code);
        EXPECT_EQ(status.state.load(), c.state);
        EXPECT_EQ(camera.last_error(), c.code);
        const uint64_t written = status.frames_written.load();
        EXPECT_GE(written, 3u);
        // Index 99 is beyond the 20 that the loop can offer. The frame count below is held against
        // the number taken before this call, so a frame still accepted would show.
        recording.on_frame(camera, raw_frame(f, frame_pixels(f, 99)));  // taken no more
        // After a failure finish() reports the code again, and the state stays at the failure
        // instead of going back to None.
        EXPECT_EQ(recording.finish(), c.code);
        EXPECT_EQ(status.state.load(), c.state);
        const auto reader = open_memory(file);
        ASSERT_EQ(uint64_t(reader->frame_count()), written);
        for (uint64_t i = 0; i < written; ++i) EXPECT_EQ(rows_of(*reader, int64_t(i)), frame_pixels(f, int(i)));
    }
}
