// Intensity of a rectangle by colour-filter site, the repacking and grey
// bitmap that image files need, and the resampling of the high-resolution
// build.

#include "simulator/pixels/measure.h"

#include <gtest/gtest.h>

#include <cstring>
#include <vector>

#include "simulator/pixels/image_layout.h"
#include "simulator/pixels/resample.h"

namespace {

using namespace tolvexsim::pixels;

// Only the pointer is stored, so the samples must outlive the frame. bits is separate from the
// format because 12-bit samples travel in 16-bit words.
RawFrame frame_of(const void* data, int32_t width, int32_t height, int32_t format, ColourFilter filter, int bits) {
    RawFrame f;
    f.data = data;
    f.width = width;
    f.height = height;
    f.pixel_format = format;
    f.filter = filter;
    f.significant_bits = bits;
    return f;
}

TEST(Measure, EachSiteHasItsOwnMean) {
    // GBRG: rows G B G B / R G R G; sites hold 10 (green 1), 20 (blue),
    // 30 (red), 40 (green 2) everywhere.
    std::vector<uint8_t> samples(8 * 6);
    // Even rows alternate 10 and 20, odd rows 30 and 40, so a mean tells which site it was taken
    // from.
    for (int y = 0; y < 6; ++y)
        for (int x = 0; x < 8; ++x) samples[y * 8 + x] = (y & 1) ? ((x & 1) ? 40 : 30) : ((x & 1) ? 20 : 10);
    struct Case {
        ColourFilter filter;
        Rectangle area;  // odd ones: the sites' counts differ, their means do not
        float red, green1, green2, blue;
    } cases[] = {
        {ColourFilter::GBRG, {1, 1, 5, 3}, 30, 40, 10, 20},  // green 1 shares the red rows
        {ColourFilter::RGGB, {1, 1, 5, 3}, 10, 20, 30, 40},
        {ColourFilter::Mono, {2, 2, 4, 2}, 25, 25, 25, 25},  // every site the overall mean
    };
    // The rectangle 1, 1, 5, 3 begins on a sample of 40 and holds six of those, four 30s, three
    // 20s and two 10s. The site follows from the position in the frame, not in the rectangle;
    // counting from the rectangle's corner would swap the means.
    for (const Case& c : cases) {
        Intensity result;
        ASSERT_EQ(measure_raw(frame_of(samples.data(), 8, 6, PF_8, c.filter, 8), c.area, result), MeasureResult::Ok);
        EXPECT_FLOAT_EQ(result.by_site[kRed], c.red) << static_cast<int>(c.filter);
        EXPECT_FLOAT_EQ(result.by_site[kGreen1], c.green1);
        EXPECT_FLOAT_EQ(result.by_site[kGreen2], c.green2);
        EXPECT_FLOAT_EQ(result.by_site[kBlue], c.blue);
    }
    // 12-bit samples come out on the 8-bit scale.
    const std::vector<uint16_t> twelve(4, 4095);
    Intensity result;
    // The scale follows the 12 significant bits: 4095 is full scale and becomes 255. Judged by the
    // 16-bit word it would come out near 16.
    ASSERT_EQ(measure_raw(frame_of(twelve.data(), 2, 2, PF_16, ColourFilter::Mono, 12), {0, 0, 2, 2}, result),
              MeasureResult::Ok);
    EXPECT_FLOAT_EQ(result.overall, 255);
}

TEST(Measure, RectanglesOutsideTheFrameAndBadSizesAreRefused) {
    std::vector<uint8_t> samples(16);
    const RawFrame f = frame_of(samples.data(), 4, 4, PF_8, ColourFilter::RGGB, 8);
    Intensity result;
    // At x = 3 a width of 2 ends at 5 in a frame 4 wide. For INT32_MAX plus 1 the end itself does
    // not fit in 32 bits, so a check that adds them could wrap and accept it.
    struct Case {
        Rectangle area;
        MeasureResult expected;
    } cases[] = {
        {{0, 0, 4, 4}, MeasureResult::Ok},
        {{3, 3, 2, 1}, MeasureResult::OutsideFrame},
        {{-1, 0, 2, 2}, MeasureResult::OutsideFrame},
        {{0, 0, 0, 2}, MeasureResult::BadSize},
        {{0, 0, 2, -1}, MeasureResult::BadSize},
        {{INT32_MAX, 0, 1, 1}, MeasureResult::OutsideFrame},
    };
    for (const Case& c : cases)
        EXPECT_EQ(measure_raw(f, c.area, result), c.expected) << c.area.x << "," << c.area.width;
    std::vector<uint8_t> bgr = {10, 20, 30, 10, 20, 30};
    ASSERT_EQ(measure_bgr(bgr.data(), 2, 1, 3, {0, 0, 2, 1}, result), MeasureResult::Ok);
    EXPECT_FLOAT_EQ(result.by_site[kRed], 30);
    EXPECT_FLOAT_EQ(result.by_site[kBlue], 10);
    // A frame without columns is reported as a bad size and not as a rectangle outside it.
    EXPECT_EQ(measure_bgr(bgr.data(), 0, 1, 3, {0, 0, 1, 1}, result), MeasureResult::BadSize);
}

TEST(ImageLayout, RepackingKeepsWhatTheTargetHolds) {
    // One pixel with blue 0x0102, green 0x0304 and red 0x0506. Words are stored low byte first, so
    // red comes out as 06 05; narrowing to 8 bits keeps the high bytes, and an added fourth
    // channel is filled with 0xFF.
    const std::vector<uint16_t> bgr48 = {0x0102, 0x0304, 0x0506};
    struct Case {
        Layout to;
        std::vector<uint8_t> bytes;
    } cases[] = {
        {{3, 16, true}, {0x06, 0x05, 0x04, 0x03, 0x02, 0x01}},  // R, G, B words
        {{3, 8}, {0x01, 0x03, 0x05}},                           // high bytes
        {{4, 8}, {0x01, 0x03, 0x05, 0xFF}},
    };
    for (const Case& c : cases) EXPECT_EQ(repack(bgr48.data(), 1, 1, {3, 16}, c.to), c.bytes);
    const uint8_t grey[1] = {0x80};
    // 0x80 * 257 = 0x8080. The factor maps 0xFF to 0xFFFF, so white stays white; a shift by 8 bits
    // would stop at 0xFF00.
    EXPECT_EQ(repack(grey, 1, 1, {1, 8}, {1, 16}), (std::vector<uint8_t>{0x80, 0x80}));  // times 257
}

TEST(ImageLayout, GreyBitmapHasAGreyPaletteAndBottomUpPaddedRows) {
    const uint8_t grey[6] = {1, 2, 3, 4, 5, 6};  // 3 x 2
    const std::vector<uint8_t> file = grey_bmp_file(grey, 3, 2);
    // The file header, the information header, 256 palette entries of 4 bytes, and two rows of 3
    // pixels padded to 4 bytes.
    ASSERT_EQ(file.size(), 14u + 40 + 1024 + 8);
    EXPECT_EQ(file[0], 'B');
    EXPECT_EQ(file[28], 8);                  // bits a pixel
    EXPECT_EQ(file[54 + 4 * 200 + 1], 200);  // palette entry 200 is grey 200
    const uint8_t* pixels = &file[14 + 40 + 1024];
    // The bottom row 4, 5, 6 comes first, and a zero fills up each row.
    EXPECT_EQ((std::vector<uint8_t>(pixels, pixels + 8)), (std::vector<uint8_t>{4, 5, 6, 0, 1, 2, 3, 0}));
}

}  // namespace


namespace {

TEST(Resample, EnlargementKeepsFlatFieldsAndInterpolatesBetweenCentres) {
    const uint8_t two[2] = {0, 100};  // 2 x 1, grey
    uint8_t out[4 * 2] = {};
    tolvexsim::pixels::enlarge(two, 2, 1, 1, 8, 2, out);
    // Output centres at source x = -0.25, 0.25, 0.75, 1.25: clamped at the ends.
    EXPECT_EQ((std::vector<uint8_t>(out, out + 4)), (std::vector<uint8_t>{0, 25, 75, 100}));
    // The source has a single row, so both output rows are equal: there is nothing to blend with
    // vertically.
    EXPECT_EQ((std::vector<uint8_t>(out + 4, out + 8)), (std::vector<uint8_t>(out, out + 4)));
    const std::vector<uint16_t> flat(3 * 2 * 3, 40000);
    // Six times in both directions makes 36 times the samples. 40000 does not fit a signed 16-bit
    // number, and any rounding loss in the weights would show as a value other than 40000.
    std::vector<uint16_t> big(flat.size() * 36);
    tolvexsim::pixels::enlarge(flat.data(), 3, 2, 3, 16, 6, big.data());
    EXPECT_EQ(big, std::vector<uint16_t>(big.size(), 40000));
    // accumulate adds to what is there, so the sums must start at zero.
    uint32_t sums[2] = {};
    const uint8_t a[2] = {10, 200}, b[2] = {11, 201};
    tolvexsim::pixels::accumulate(a, 2, 8, sums);
    tolvexsim::pixels::accumulate(b, 2, 8, sums);
    uint8_t mean[2];
    tolvexsim::pixels::mean_of(sums, 2, 8, 2, mean);
    // The sums are 21 and 401; halved they give 10.5 and 200.5, and a half is rounded up.
    EXPECT_EQ((std::vector<uint8_t>(mean, mean + 2)), (std::vector<uint8_t>{11, 201}));
}

}  // namespace
