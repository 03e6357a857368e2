// The check's judgement of frames, on the simulated scene as a camera at fixed
// settings sees it (a still picture with noise, its counter and its moving
// square) and on frames damaged as the simulator damages them.

#include "tools/tolvexcap/check/frames.h"

#include <gtest/gtest.h>

#include <algorithm>
#include <cstdint>
#include <set>
#include <vector>

#include "simulator/model/faults.h"
#include "simulator/pixels/scene.h"

namespace {

using tolvexcap::check::FrameSample;

constexpr long kWidth = 160, kHeight = 120;

// Frame `number` of the scene at 72% of full scale for white, with a few
// levels of noise from a generator of its own.
std::vector<uint8_t> scene_frame(uint64_t number) {
    const tolvexsim::pixels::SceneLayout layout{kWidth, kHeight};
    std::vector<uint8_t> frame(kWidth * kHeight);
    uint64_t state = number * 0x9E3779B97F4A7C15ull + 1;
    for (long y = 0; y < kHeight; ++y)
        for (long x = 0; x < kWidth; ++x) {
            state = state * 6364136223846793005ull + 1442695040888963407ull;
            const int noise = static_cast<int>((state >> 60) & 7) - 3;
            const int level = tolvexsim::pixels::frame_reflectance(layout, number, x, y).g * 184 / 65535 + 10 + noise;
            frame[y * kWidth + x] = static_cast<uint8_t>(std::clamp(level, 0, 255));
        }
    return frame;
}

std::vector<FrameSample> stream(size_t count, const std::set<size_t>& damaged) {
    std::vector<FrameSample> samples;
    for (size_t i = 0; i < count; ++i) {
        std::vector<uint8_t> frame = scene_frame(i);
        if (damaged.count(i)) tolvexsim::model::corrupt_frame(frame.data(), kWidth, kHeight);
        samples.push_back(tolvexcap::check::sample_frame(frame.data(), kWidth, kHeight));
    }
    return samples;
}

TEST(CheckFrames, AStillSceneWithItsMovingSquareHasNoDamagedFrame) {
    double typical = 0;
    EXPECT_TRUE(tolvexcap::check::find_damaged_frames(stream(40, {}), &typical).empty());
    EXPECT_GT(typical, 0);
}

TEST(CheckFrames, DamagedFramesAreFoundByNumberAndBand) {
    // Single ones, two in a row, and the first and last frames.
    const std::set<size_t> damaged = {0, 7, 15, 16, 30, 39};
    double typical = 0;
    const auto found = tolvexcap::check::find_damaged_frames(stream(40, damaged), &typical);
    std::set<size_t> indices;
    for (const auto& f : found) {
        indices.insert(f.index);
        // Rows 3/8 to 1/2 of the height: bands 6 and 7 of 16.
        EXPECT_TRUE(f.band == 6 || f.band == 7) << "frame " << f.index << " band " << f.band;
        EXPECT_GT(f.distance, 60);
    }
    EXPECT_EQ(indices, damaged);
}

TEST(CheckFrames, TooFewFramesToCompare) {
    double typical = 1;
    EXPECT_TRUE(tolvexcap::check::find_damaged_frames(stream(2, {0}), &typical).empty());
    EXPECT_EQ(typical, 0);
}

TEST(CheckFrames, BlankAndPictureFrames) {
    const std::vector<uint8_t> flat(1000, 77), picture = scene_frame(3);
    EXPECT_TRUE(tolvexcap::check::looks_blank(tolvexcap::check::pixel_stats(flat.data(), flat.size(), 1), 1));
    EXPECT_FALSE(tolvexcap::check::looks_blank(tolvexcap::check::pixel_stats(picture.data(), picture.size(), 1), 1));
    const uint8_t words[] = {0x10, 0x01, 0x10, 0x03};  // 0x0110 and 0x0310, little-endian
    const auto stats = tolvexcap::check::pixel_stats(words, sizeof words, 2);
    EXPECT_DOUBLE_EQ(stats.mean, (0x110 + 0x310) / 2.0);
    EXPECT_DOUBLE_EQ(stats.spread, 0x100);
}

}  // namespace
