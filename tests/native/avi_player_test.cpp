// Playback: frames painted in order at the file's rate, pause, seek, stop.
#include <gtest/gtest.h>

#include <atomic>
#include <chrono>
#include <mutex>
#include <thread>

#include "simulator/avi/avi_player.h"
#include "simulator/avi/avi_writer.h"
#include "simulator/tolvexsim_errors.h"

namespace {

using namespace tolvexsim::avi;
using namespace std::chrono_literals;
using Clock = std::chrono::steady_clock;

// A file of `frames` frames whose pixels all hold the frame's number.
struct PlayerFixture {
    // Declared before the player and so destroyed after it: the reader inside the player has a
    // source built on a pointer into this vector.
    std::vector<uint8_t> bytes;
    std::unique_ptr<AviPlayer> player;
    std::mutex mutex;
    // Guarded by the mutex, as the painter adds to it while the test reads it.
    std::vector<int> painted;

    // Writes the clip into memory, moves the bytes out of the sink and opens the reader on them.
    // The move comes first, since the source must point into the member, not into the sink.
    PlayerFixture(int frames, uint32_t rate) {
        VideoFormat f;
        f.kind = AviKind::Grey8;
        f.width = 4;
        f.height = 2;
        f.rate = rate;
        auto sink = std::make_unique<MemorySink>();
        MemorySink* out = sink.get();
        std::unique_ptr<AviWriter> writer;
        AviWriter::create(std::move(sink), f, writer);
        // Eight bytes are one 4 by 2 grey frame. The number is stored in a byte, so clips of up to
        // 256 frames keep their frames distinct.
        for (int i = 0; i < frames; ++i) writer->add_frame(std::vector<uint8_t>(8, uint8_t(i)).data());
        writer->finish();
        bytes = std::move(out->bytes);
        std::unique_ptr<AviReader> reader;
        EXPECT_EQ(AviReader::open(std::make_unique<MemorySource>(bytes.data(), bytes.size()), reader),
                  tolvexsim::ERR_NONE);
        player = std::make_unique<AviPlayer>(std::move(reader));
    }
    // Grey becomes equal blue, green and red, so the first byte of the converted picture is the
    // frame's number.
    AviPlayer::Painter painter() {
        return [this](const uint8_t* bgr, int, int) {
            std::lock_guard lock(mutex);
            painted.push_back(bgr[0]);
        };
    }
    // Returns a copy, so the caller can look through it without holding the lock.
    std::vector<int> paints() {
        std::lock_guard lock(mutex);
        return painted;
    }
    // Polls every 2 ms and gives up after 10 seconds. The lock is not held while the condition
    // runs, so a condition may call paints.
    bool wait_for(const std::function<bool()>& done) {
        for (auto end = Clock::now() + 10s; Clock::now() < end; std::this_thread::sleep_for(2ms))
            if (done()) return true;
        return false;
    }
};

TEST(AviPlayer, PlaysEveryFrameInOrderAtTheFilesRateAndStopsOnTheLast) {
    PlayerFixture f(10, 50);  // 20 ms a frame
    const auto start = Clock::now();
    f.player->play(f.painter());
    ASSERT_TRUE(f.wait_for([&] { return f.player->state() == AviPlayer::State::Stopped; }));
    // Ten frames of 20 ms take 200 ms; the last frame must be shown for its time too before the
    // state turns to Stopped.
    EXPECT_GE(Clock::now() - start, 190ms);  // ten frames' time, never less
    EXPECT_EQ(f.paints(), (std::vector<int>{0, 1, 2, 3, 4, 5, 6, 7, 8, 9}));
    EXPECT_EQ(f.player->position(), 9);
    f.player->play(f.painter());  // from the start again
    ASSERT_TRUE(f.wait_for([&] { return f.paints().size() == 20; }));
    // The list still holds the first run's ten paints, so entry 10 is the first of the second run.
    EXPECT_EQ(f.paints()[10], 0);
}

TEST(AviPlayer, PauseKeepsThePositionSeekPaintsStopRewinds) {
    // At 20 frames a second the clip lasts 10 seconds, so it does not run out while the test
    // pauses and seeks.
    PlayerFixture f(200, 20);
    EXPECT_EQ(f.player->seek(200), tolvexsim::ERR_OUT_OF_RANGE);
    EXPECT_EQ(f.player->seek(-1), tolvexsim::ERR_OUT_OF_RANGE);
    f.player->play(f.painter());
    ASSERT_TRUE(f.wait_for([&] { return f.paints().size() >= 2; }));
    f.player->pause();
    EXPECT_EQ(f.player->state(), AviPlayer::State::Paused);
    const int64_t paused_at = f.player->position();
    // More than two frame times of 50 ms, enough for a player that had not paused to move on.
    std::this_thread::sleep_for(120ms);
    EXPECT_EQ(f.player->position(), paused_at);

    ASSERT_EQ(f.player->seek(150), tolvexsim::ERR_NONE);
    // The seek must paint its frame although the player is paused. At least two paints are already
    // in the list, so back() has an element.
    ASSERT_TRUE(f.wait_for([&] { return f.paints().back() == 150; }));
    EXPECT_EQ(f.player->position(), 150);
    f.player->play(f.painter());
    // Playing after a seek goes on from there with frame 151, instead of starting again.
    ASSERT_TRUE(f.wait_for([&] { return f.paints().back() == 151; }));

    f.player->stop();
    // Counted after stop has returned; a paint still under way at that point would raise the count
    // during the sleep.
    const size_t after_stop = f.paints().size();
    EXPECT_EQ(f.player->state(), AviPlayer::State::Stopped);
    EXPECT_EQ(f.player->position(), 0);
    std::this_thread::sleep_for(100ms);
    EXPECT_EQ(f.paints().size(), after_stop);  // nothing painted once stop returned
}

// With no frame to show, play must still reach Stopped and must not call the painter.
TEST(AviPlayer, AFileWithoutFramesStopsAtOnce) {
    PlayerFixture f(0, 10);
    EXPECT_EQ(f.player->frame_count(), 0);
    f.player->play(f.painter());
    ASSERT_TRUE(f.wait_for([&] { return f.player->state() == AviPlayer::State::Stopped; }));
    EXPECT_TRUE(f.paints().empty());
}

}  // namespace
