/*
 * Checks two calculations made before pixels are handled: the byte size of a frame, which is empty
 * when a dimension is unusable or the product exceeds 2^31 - 1, and the colour filter seen by a
 * picture that starts at an offset.
 */
#include "simulator/pixels/frame_geometry.h"

#include <gtest/gtest.h>

namespace {

using tolvexsim::pixels::ColourFilter;
using tolvexsim::pixels::frame_bytes;
using tolvexsim::pixels::shifted_filter;

TEST(FrameGeometry, SizesAreCheckedBeforeAnyPixelIsTouched) {
    struct Case {
        int64_t width, height, bytes;
        std::optional<size_t> expected;
    } cases[] = {
        {2048, 1536, 2, size_t{2048} * 1536 * 2},
        {0, 10, 1, std::nullopt},
        {10, -1, 1, std::nullopt},
        {65536, 65536, 1, std::nullopt},          // 2^32: wraps in 32 bits
        {46341, 46341, 1, std::nullopt},          // just past 2^31
        {4000, 3000, 6, size_t{4000} * 3000 * 6},  // 48-bit colour
        {0x7FFFFFFF, 1, 1, size_t{0x7FFFFFFF}},    // the largest that fits
        {0x7FFFFFFF, 1, 2, std::nullopt},
    };
    for (const Case& c : cases)
        EXPECT_EQ(frame_bytes(c.width, c.height, c.bytes), c.expected) << c.width << "x" << c.height << "x" << c.bytes;
}

// Only whether an offset is odd matters, so 3, 5 acts like 1, 1. Starting RGGB one column later
// turns the rows R G and G B into G R and B G, which is GRBG.
TEST(FrameGeometry, AnOddOffsetShiftsTheBayerPhase) {
    EXPECT_EQ(shifted_filter(ColourFilter::RGGB, 0, 0), ColourFilter::RGGB);
    EXPECT_EQ(shifted_filter(ColourFilter::RGGB, 1, 0), ColourFilter::GRBG);
    EXPECT_EQ(shifted_filter(ColourFilter::RGGB, 0, 1), ColourFilter::GBRG);
    EXPECT_EQ(shifted_filter(ColourFilter::RGGB, 3, 5), ColourFilter::BGGR);
    EXPECT_EQ(shifted_filter(ColourFilter::BGGR, 1, 1), ColourFilter::RGGB);
    EXPECT_EQ(shifted_filter(ColourFilter::Mono, 1, 1), ColourFilter::Mono);
}

}  // namespace
