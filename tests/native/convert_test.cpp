// The conversion pipeline on small synthetic frames: exact pixels against a
// per-pixel reference for every phase, grey kept grey through every stage,
// channel order, flips, tables, 16-bit precision, refused sizes, the direct
// rows against the staged pipeline, and the quality order of the
// demosaicing methods on a fine pattern.

#include "simulator/pixels/convert.h"

#include <gtest/gtest.h>

#include <cmath>
#include <cstring>
#include <random>
#include <vector>

#include "simulator/pixels/colour_matrices.h"
#include "simulator/pixels/demosaic_kernels.h"
#include "simulator/pixels/direct_rows.h"

namespace {

using namespace tolvexsim::pixels;

// The four positions a window can have on the 2x2 filter pattern. Tests that loop over these meet
// red, blue and both kinds of green at every corner and border.
constexpr ColourFilter kPhases[] = {ColourFilter::RGGB, ColourFilter::GRBG, ColourFilter::GBRG, ColourFilter::BGGR};

// 0 red, 1 green, 2 blue: the colour sampled at (x, y).
int site_colour(ColourFilter filter, int64_t x, int64_t y) {
    // Shifting the pattern by (x, y) puts the pixel at its top left, whose colour the shifted name
    // gives first. From RGGB the pixel (1, 1) sees BGGR and is blue; (1, 0) sees GRBG and is
    // green. The references also ask for x or y of -1, which has to count as odd.
    switch (shifted_filter(filter, x, y)) {
        case ColourFilter::RGGB:
            return 0;
        case ColourFilter::BGGR:
            return 2;
        default:
            return 1;
    }
}

// A raw frame of 1 or 2 bytes a sample, all their bits significant.
RawFrame raw(const void* data, int64_t width, int64_t height, int bytes, ColourFilter filter) {
    // Only a view: the frame points to the caller's samples, which must outlive its use.
    RawFrame f;
    f.data = data;
    f.width = static_cast<int32_t>(width);
    f.height = static_cast<int32_t>(height);
    // Three bytes a sample occurs only in the test of refused sizes, which needs a pixel format
    // the conversion does not take as raw data.
    f.pixel_format = bytes == 1 ? PF_8 : (bytes == 2 ? PF_16 : PF_24);
    f.filter = filter;
    f.significant_bits = 8 * bytes;
    return f;
}

// Reflects about the edge sample without repeating it. With n = 7, -1 becomes 1 and 7 becomes 2 *
// 6 - 7 = 5. The result has the same parity as i, so a mirrored sample has the filter colour its
// position outside the frame would have had. One reflection is enough for the references, which
// reach a single pixel beyond the frame.
int64_t mirror(int64_t i, int64_t n) { return i < 0 ? -i : (i >= n ? 2 * (n - 1) - i : i); }

// Packed 8-bit samples with no padding between rows. at() mirrors coordinates that lie outside, so
// the references need no border cases of their own.
struct Frame8 {
    int64_t width, height;
    std::vector<uint8_t> samples;
    uint8_t at(int64_t x, int64_t y) const {
        return samples[static_cast<size_t>(mirror(y, height) * width + mirror(x, width))];
    }
};

// Bilinear as its definition says: each missing colour is the rounded mean
// of the samples of that colour nearest to the pixel in its 3x3 neighbourhood.
std::array<int, 3> bilinear_reference(const Frame8& f, ColourFilter filter, int64_t x, int64_t y) {
    std::array<int, 3> rgb{};
    for (int c = 0; c < 3; ++c) {
        // 99 is above any distance in the neighbourhood, where the largest is 1 + 1 = 2, so the
        // first sample of the colour always replaces it.
        int best = 99, sum = 0, count = 0;
        for (int dy = -1; dy <= 1; ++dy)
            for (int dx = -1; dx <= 1; ++dx) {
                // The colour is taken from the position before mirroring; mirroring keeps parity,
                // so the sample fetched below is of that same colour.
                if (site_colour(filter, x + dx, y + dy) != c) continue;
                const int distance = dx * dx + dy * dy;
                // A nearer sample discards what was gathered so far. The pixel's own colour is
                // therefore its own sample alone, at distance 0, and never a mean with the corners
                // at distance 2.
                if (distance < best) best = distance, sum = 0, count = 0;
                if (distance == best) sum += f.at(x + dx, y + dy), ++count;
            }
        // Rounds halves up: for four samples 2 is added before dividing, for two samples 1, for
        // one sample nothing. The count is never 0, because every 3x3 neighbourhood of the pattern
        // contains all three colours.
        rgb[c] = (sum + count / 2) / count;
    }
    return rgb;
}

// Nearest: the pixel's own sample, the other colours from its 2x2 cell
// (green from the cell's row of the pixel).
std::array<int, 3> nearest_reference(const Frame8& f, ColourFilter filter, int64_t x, int64_t y) {
    std::array<int, 3> rgb{};
    // Clears the lowest bit to get the top left of the pixel's 2x2 cell: x = 5 gives 4. At an odd
    // width the last cell reaches one column past the frame, and at() mirrors it.
    const int64_t cx = x & ~1, cy = y & ~1;
    for (int c = 0; c < 3; ++c) {
        if (site_colour(filter, x, y) == c) {
            rgb[c] = f.at(x, y);
            continue;
        }
        // Red and blue occur once in a cell. Green occurs twice, and the row condition picks the
        // one beside the pixel.
        for (int64_t yy = cy; yy < cy + 2; ++yy)
            for (int64_t xx = cx; xx < cx + 2; ++xx)
                if (site_colour(filter, xx, yy) == c && (c != 1 || yy == y)) rgb[c] = f.at(xx, yy);
    }
    return rgb;
}

std::vector<uint8_t> convert8(const Frame8& f, ColourFilter filter, OutputFormat format, const ColourSettings& s) {
    // Prefilled with 0xCD, so bytes that the conversion forgets to write differ from the expected
    // picture in nearly every test, where zeros could pass as dark pixels.
    std::vector<uint8_t> out(static_cast<size_t>(f.width * f.height * output_bytes_per_pixel(format)), 0xCD);
    EXPECT_TRUE(convert_frame(raw(f.samples.data(), f.width, f.height, 1, filter), format, out.data(), s));
    return out;
}

Frame8 random_frame(int64_t width, int64_t height, unsigned seed) {
    Frame8 f{width, height, std::vector<uint8_t>(static_cast<size_t>(width * height))};
    // The generator's sequence is fixed by the C++ standard, so a seed gives the same frame with
    // every library and a failure can be repeated. The cast keeps the low 8 bits.
    std::mt19937 random(seed);
    for (uint8_t& v : f.samples) v = static_cast<uint8_t>(random());
    return f;
}

TEST(Convert, KnownTileGivesTheKnownColours) {
    // An RGGB tile worked by hand:   100  50 120  60
    //                                 40 200  44 210
    //                                110  52 130  62
    //                                 42 220  46 230
    const Frame8 tile{4, 4, {100, 50, 120, 60, 40, 200, 44, 210, 110, 52, 130, 62, 42, 220, 46, 230}};
    // Worked for the blue site (1, 1): red is (100 + 120 + 110 + 130 + 2) / 4 = 115, green (50 +
    // 40 + 44 + 52 + 2) / 4 = 47. For the red site (2, 2) blue is (200 + 210 + 220 + 230 + 2) / 4
    // = 215. Fast takes the green of the pixel's own row, so (1, 1) gets 40 and (1, 0) gets 50.
    // Simple averages both greens of the cell to 45. None repeats the raw sample in all channels.
    struct Case {
        DemosaicMethod method;
        int x, y;
        std::array<int, 3> rgb;
    } cases[] = {
        {DemosaicMethod::HighQuality, 1, 1, {115, 47, 200}},  // blue site: R from the corners, G from the sides
        {DemosaicMethod::HighQuality, 2, 1, {125, 44, 205}},  // green in a blue row: R above and below
        {DemosaicMethod::HighQuality, 2, 2, {130, 51, 215}},  // red site
        {DemosaicMethod::Fast, 1, 1, {100, 40, 200}},        {DemosaicMethod::Fast, 1, 0, {100, 50, 200}},
        {DemosaicMethod::Fast, 3, 3, {130, 46, 230}},        {DemosaicMethod::Simple, 0, 1, {100, 45, 200}},
        {DemosaicMethod::None, 3, 2, {62, 62, 62}},
    };
    for (const Case& c : cases) {
        ColourSettings s;
        s.method = c.method;
        const std::vector<uint8_t> out = convert8(tile, ColourFilter::RGGB, OutputFormat::Bgr24, s);
        // Rows are packed, 4 pixels of 3 bytes each. The bytes are blue, green, red, so the next
        // line reads them backwards to compare with the expected red, green, blue.
        const uint8_t* p = &out[static_cast<size_t>(3 * (c.y * 4 + c.x))];
        EXPECT_EQ((std::array<int, 3>{p[2], p[1], p[0]}), c.rgb)
            << "method " << static_cast<int>(c.method) << " at " << c.x << "," << c.y;
    }
}

TEST(Convert, EveryPhaseMatchesTheReferenceExactly) {
    const Frame8 f = random_frame(7, 6, 1);  // odd width: the mirror at the right edge too
    // Each method goes with the plain function that defines its result. The comparison is exact,
    // so a different rounding fails as much as a wrong neighbour does.
    struct Case {
        DemosaicMethod method;
        std::array<int, 3> (*reference)(const Frame8&, ColourFilter, int64_t, int64_t);
    } cases[] = {{DemosaicMethod::HighQuality, bilinear_reference}, {DemosaicMethod::Fast, nearest_reference}};
    for (const Case& c : cases)
        for (ColourFilter filter : kPhases) {
            ColourSettings s;
            s.method = c.method;
            const std::vector<uint8_t> out = convert8(f, filter, OutputFormat::Bgr24, s);
            for (int64_t y = 0; y < f.height; ++y)
                for (int64_t x = 0; x < f.width; ++x) {
                    const uint8_t* p = &out[static_cast<size_t>(3 * (y * f.width + x))];
                    // ASSERT stops at the first wrong pixel; a mistake of phase would otherwise
                    // report nearly all 42 of them for each filter.
                    ASSERT_EQ((std::array<int, 3>{p[2], p[1], p[0]}), c.reference(f, filter, x, y))
                        << "method " << static_cast<int>(c.method) << " filter " << static_cast<int>(filter) << " at "
                        << x << "," << y;
                }
        }
}

TEST(Convert, ASubWindowKeepsItsPhase) {
    // Large enough for every cut: a 12x10 window at offset (3, 3) ends at column 14 and row 12,
    // inside 16x14.
    const Frame8 whole = random_frame(16, 14, 2);
    for (DemosaicMethod method : {DemosaicMethod::Fast, DemosaicMethod::HighQuality, DemosaicMethod::HigherQuality}) {
        ColourSettings s;
        s.method = method;
        const std::vector<uint8_t> full = convert8(whole, ColourFilter::RGGB, OutputFormat::Bgr24, s);
        for (int oy = 0; oy < 2; ++oy)
            for (int ox = 0; ox < 2; ++ox) {
                // A window cut at (2 + ox, 2 + oy): its interior, beyond the
                // reach of the window's borders, is the whole frame's.
                Frame8 window{12, 10, {}};
                // Copies the window's samples row by row, the order in which Frame8 stores them.
                for (int64_t y = 0; y < 10; ++y)
                    for (int64_t x = 0; x < 12; ++x) window.samples.push_back(whole.at(x + 2 + ox, y + 2 + oy));
                // The window's top left lies at another place of the pattern, so it needs the
                // filter shifted by the same offset. With the unshifted name an odd offset would
                // mix up the colours.
                const std::vector<uint8_t> part =
                    convert8(window, shifted_filter(ColourFilter::RGGB, 2 + ox, 2 + oy), OutputFormat::Bgr24, s);
                // Leaves out 3 pixels on each side: rows 3 to 6 of 10 and columns 3 to 8 of 12.
                // Nearer to the edge the window mirrors its own samples where the whole frame has
                // real neighbours. Fast is compared only for even cuts, because its 2x2 cells
                // start at even positions of the frame and an odd cut groups the samples
                // differently.
                for (int64_t y = 3; y < 7; ++y)
                    for (int64_t x = 3; x < 9; ++x)
                        if (method != DemosaicMethod::Fast || ((ox | oy) == 0))
                            for (int c = 0; c < 3; ++c)
                                ASSERT_EQ(part[static_cast<size_t>(3 * (y * 12 + x) + c)],
                                          full[static_cast<size_t>(3 * ((y + 2 + oy) * 16 + x + 2 + ox) + c)])
                                    << "method " << static_cast<int>(method) << " offset " << ox << "," << oy;
            }
    }
}

TEST(Convert, FlatGreyStaysGreyThroughEveryStage) {
    // Together with the matrices, formats, two filters and two sample sizes this makes 5 * 7 * 5 *
    // 2 * 2 = 700 conversions, hence the tiny 9x7 frame.
    const DemosaicMethod methods[] = {DemosaicMethod::None, DemosaicMethod::Fast, DemosaicMethod::HighQuality,
                                      DemosaicMethod::HigherQuality, DemosaicMethod::Simple};
    const CorrectionMatrix matrices[] = {CorrectionMatrix::None,       CorrectionMatrix::Fluorescent,
                                         CorrectionMatrix::Daylight,   CorrectionMatrix::Incandescent,
                                         CorrectionMatrix::XenonFlash, CorrectionMatrix::Halogen,
                                         CorrectionMatrix::Identity};
    const OutputFormat formats[] = {OutputFormat::Grey8, OutputFormat::Grey16, OutputFormat::Bgr24, OutputFormat::Bgr32,
                                    OutputFormat::Bgr48};
    for (int bytes : {1, 2}) {
        // Chosen so that the gain of 1.5 is exact and nothing clips: 78 becomes 117 and 40000
        // becomes 60000, below 65535.
        const uint32_t value = bytes == 1 ? 78 : 40000;
        std::vector<uint16_t> samples16(9 * 7, static_cast<uint16_t>(value));
        std::vector<uint8_t> samples8(9 * 7, static_cast<uint8_t>(value));
        // The cast to void pointer gives both branches of the conditional a common type; without
        // it pointers to 8-bit and 16-bit samples would not combine.
        const void* samples = bytes == 1 ? static_cast<const void*>(samples8.data()) : samples16.data();
        for (ColourFilter filter : {ColourFilter::Mono, ColourFilter::GBRG})
            for (DemosaicMethod method : methods)
                for (CorrectionMatrix matrix : matrices)
                    for (OutputFormat format : formats) {
                        ColourSettings s;
                        s.method = method;
                        // A correction matrix may shift colours but must send equal channels to
                        // equal channels, and so must the hue rotation below. Any rounding that
                        // differs between channels would show here.
                        s.matrix = fixed_matrix(matrix);
                        s.gains = {1.5f, 1.5f, 1.5f};  // balanced gains: brighter, still grey
                        s.hue_degrees = 30;
                        std::vector<uint8_t> out(static_cast<size_t>(9 * 7 * output_bytes_per_pixel(format)));
                        ASSERT_TRUE(convert_frame(raw(samples, 9, 7, bytes, filter), format, out.data(), s));
                        const uint32_t bright = bytes == 1 ? 117 : 60000;
                        const bool wide = format == OutputFormat::Grey16 || format == OutputFormat::Bgr48;
                        // 8-bit data widens by 257, so 117 becomes 30069. 16-bit data narrows to
                        // its high byte, so 60000 becomes 234.
                        const uint32_t expected =
                            wide ? (bytes == 1 ? bright * 257 : bright) : (bytes == 1 ? bright : bright >> 8);
                        const int channels = output_bytes_per_pixel(format) / (wide ? 2 : 1);
                        // Steps over samples and not pixels, since every colour channel must have
                        // the same value. A wide sample takes two bytes.
                        for (size_t i = 0; i < out.size() / (wide ? 2 : 1); ++i) {
                            // Puts a wide sample together from its low byte and then its high
                            // byte.
                            uint32_t v = wide ? uint32_t{out[2 * i]} | uint32_t{out[2 * i + 1]} << 8 : out[i];
                            // The fourth byte of a 32-bit pixel is filled with 255 and takes no
                            // part in the grey comparison.
                            if (format == OutputFormat::Bgr32 && i % 4 == 3) {
                                ASSERT_EQ(v, 255u);
                                continue;
                            }
                            ASSERT_EQ(v, expected) << "bytes " << bytes << " filter " << static_cast<int>(filter)
                                                   << " method " << static_cast<int>(method) << " matrix "
                                                   << static_cast<int>(matrix) << " channels " << channels;
                        }
                    }
    }
}

TEST(Convert, ChannelsComeInBlueGreenRedOrder) {
    // A red scene: red sites lit, the rest dark.
    Frame8 f{6, 4, {}};
    // Every red sample is 200 and every other 0, so interpolation between equal values yields the
    // same pure red at each pixel, the borders included. One expected pixel then serves for the
    // whole frame.
    for (int64_t y = 0; y < 4; ++y)
        for (int64_t x = 0; x < 6; ++x) f.samples.push_back(site_colour(ColourFilter::BGGR, x, y) == 0 ? 200 : 0);
    struct Case {
        OutputFormat format;
        std::vector<uint8_t> pixel;
    } cases[] = {
        {OutputFormat::Bgr24, {0, 0, 200}},
        {OutputFormat::Bgr32, {0, 0, 200, 255}},
        {OutputFormat::Bgr48, {0, 0, 0, 0, 200, 200}},  // 200 * 257 = 0xC8C8
    };
    for (const Case& c : cases) {
        ColourSettings s;
        const std::vector<uint8_t> out = convert8(f, ColourFilter::BGGR, c.format, s);
        // Compares pixel by pixel over the entire output, so a wrong order in the last pixels of a
        // row is found as well as one in the first.
        for (size_t at = 0; at < out.size(); at += c.pixel.size())
            ASSERT_EQ(std::vector<uint8_t>(out.begin() + at, out.begin() + at + c.pixel.size()), c.pixel)
                << "format " << static_cast<int>(c.format) << " byte " << at;
    }
}

TEST(Convert, FlipsMirrorTheFinishedPicture) {
    // Six different values, so that every move of a pixel can be seen; width and height differ, so
    // swapping them would show. Both flips together reverse the whole sequence.
    const Frame8 f{3, 2, {1, 2, 3, 4, 5, 6}};
    struct Case {
        bool x, y;
        std::vector<uint8_t> grey;
    } cases[] = {
        {false, false, {1, 2, 3, 4, 5, 6}},
        {true, false, {3, 2, 1, 6, 5, 4}},
        {false, true, {4, 5, 6, 1, 2, 3}},
        {true, true, {6, 5, 4, 3, 2, 1}},
    };
    for (const Case& c : cases) {
        ColourSettings s;
        s.flip_x = c.x;
        s.flip_y = c.y;
        EXPECT_EQ(convert8(f, ColourFilter::Mono, OutputFormat::Grey8, s), c.grey) << c.x << c.y;
    }
}

TEST(Convert, TablesApplyWhereTheirStageSays) {
    uint8_t invert[256], halve[256];
    // One table reverses the order of values and the other does not, so applying them in the wrong
    // order gives another result: halving before inverting turns 100 into 205, inverting first
    // gives 155 / 2 = 77.
    for (int i = 0; i < 256; ++i) invert[i] = static_cast<uint8_t>(255 - i), halve[i] = static_cast<uint8_t>(i / 2);
    const Frame8 grey{4, 4, std::vector<uint8_t>(16, 100)};
    ColourSettings s;
    // The settings keep a pointer, so the array must live as long as the settings are used. With
    // this table alone, 100 becomes 255 - 100 = 155.
    s.overall_lut = invert;
    EXPECT_EQ(convert8(grey, ColourFilter::RGGB, OutputFormat::Grey8, s), std::vector<uint8_t>(16, 155));
    // The red sites' table before demosaicing; the overall one after.
    s.site_luts[kRed] = halve;
    const std::vector<uint8_t> out = convert8(grey, ColourFilter::RGGB, OutputFormat::Bgr24, s);
    // Red went from 100 to 50 at its sites and then to 205, while green and blue met only the
    // overall table. Red is the third byte of the pixel.
    EXPECT_EQ((std::vector<uint8_t>(out.begin(), out.begin() + 3)), (std::vector<uint8_t>{155, 155, 205}));
    // 16-bit data: the table as a curve through (i * 257, lut[i] * 257).
    const std::vector<uint16_t> wide = {257 * 100, 257 * 100 + 100, 0, 65535};
    std::vector<uint16_t> out16(4);
    // Fresh settings, free of the red table set above.
    ColourSettings inverted;
    inverted.overall_lut = invert;
    ASSERT_TRUE(
        convert_frame(raw(wide.data(), 4, 1, 2, ColourFilter::Mono), OutputFormat::Grey16, out16.data(), inverted));
    // The second sample is 25800, between the curve's points at 100 * 257 = 25700 and 101 * 257 =
    // 25957. The table falls by one a step, so the output falls by 100 from 155 * 257. A lookup by
    // the high byte alone would lose that remainder and give the first sample's value.
    EXPECT_EQ(out16, (std::vector<uint16_t>{257 * 155, 257 * 155 - 100, 65535, 0}));
}

TEST(Convert, SixteenBitPathsKeepEveryBit) {
    // Includes both ends of the range and 0x0001, which disappears in any path that passes through
    // 8 bits.
    const std::vector<uint16_t> samples = {0x1234, 0xFEDC, 0x0001, 0x8000, 0xFFFF, 0x0000};
    std::vector<uint16_t> grey(6), bgr(18);
    ColourSettings s;
    ASSERT_TRUE(convert_frame(raw(samples.data(), 3, 2, 2, ColourFilter::Mono), OutputFormat::Grey16, grey.data(), s));
    // No stage is set, so grey in and grey out must be a plain copy of all 16 bits.
    EXPECT_EQ(grey, samples);
    ASSERT_TRUE(convert_frame(raw(samples.data(), 3, 2, 2, ColourFilter::Mono), OutputFormat::Bgr48, bgr.data(), s));
    for (size_t i = 0; i < 6; ++i)
        EXPECT_EQ((std::vector<uint16_t>(bgr.begin() + 3 * i, bgr.begin() + 3 * i + 3)),
                  std::vector<uint16_t>(3, samples[i]));
    std::vector<uint8_t> grey8(6);
    ASSERT_TRUE(convert_frame(raw(samples.data(), 3, 2, 2, ColourFilter::Mono), OutputFormat::Grey8, grey8.data(), s));
    // Narrowing drops the low byte and does not round: 0xFEDC gives 0xFE, where rounding would
    // give 0xFF.
    EXPECT_EQ(grey8, (std::vector<uint8_t>{0x12, 0xFE, 0x00, 0x80, 0xFF, 0x00}));
    // A 12-bit sensor's samples, aligned low: 8-bit output takes the top 8 of
    // the 12 bits, 16-bit output moves the 12 bits to the top.
    const std::vector<uint16_t> twelve = {0x0ABC, 0x0FFF, 0x0001};
    RawFrame frame = raw(twelve.data(), 3, 1, 2, ColourFilter::Mono);
    // Overrides the 16 that the helper set. The significant bits, not the width of the container,
    // decide the shift: 0x0ABC gives 0xAB in 8 bits, while read as a 16-bit sample it would give
    // 0x0A.
    frame.significant_bits = 12;
    ASSERT_TRUE(convert_frame(frame, OutputFormat::Grey8, grey8.data(), s));
    // The frame now has 3 pixels while the vectors are still sized for 6, so only the first three
    // entries are compared.
    EXPECT_EQ((std::vector<uint8_t>(grey8.begin(), grey8.begin() + 3)), (std::vector<uint8_t>{0xAB, 0xFF, 0x00}));
    ASSERT_TRUE(convert_frame(frame, OutputFormat::Grey16, grey.data(), s));
    // Moving up leaves the lowest four bits zero: 0x0FFF becomes 0xFFF0 and is not stretched to
    // 0xFFFF.
    EXPECT_EQ((std::vector<uint16_t>(grey.begin(), grey.begin() + 3)), (std::vector<uint16_t>{0xABC0, 0xFFF0, 0x0010}));
}

TEST(Convert, BadSizesAreRefusedBeforeAnyPixel) {
    uint8_t samples[16] = {};
    std::vector<uint8_t> dest(64, 0xAB);
    // Zero and negative sides come first. 65536 * 65536 and (1 << 30) * 4 are both 2^32, which is
    // 0 in 32-bit arithmetic, so a size check done in 32 bits would accept them. The last case has
    // a valid size but 3 bytes a sample.
    struct Case {
        int64_t width, height;
        int bytes;
    } cases[] = {{0, 4, 1}, {4, 0, 1}, {-4, 4, 1}, {4, -4, 1}, {65536, 65536, 1}, {1 << 30, 4, 2}, {4, 4, 3}};
    for (const Case& c : cases) {
        ColourSettings s;
        EXPECT_FALSE(convert_frame(raw(samples, c.width, c.height, c.bytes, ColourFilter::RGGB), OutputFormat::Bgr24,
                                   dest.data(), s))
            << c.width << "x" << c.height;
        // The marker bytes must be untouched after every case: a refusal that had already written
        // pixels would show here.
        EXPECT_EQ(dest, std::vector<uint8_t>(64, 0xAB));
    }
    // The in-place swap refuses in the same way, for an empty width and for a null pointer.
    EXPECT_FALSE(swap_red_blue(dest.data(), 0, 3));
    EXPECT_FALSE(swap_red_blue(nullptr, 1, 1));
}

TEST(Convert, SwapRedBlueTurnsEachPixelsOuterBytes) {
    std::vector<uint8_t> pixels = {1, 2, 3, 4, 5, 6, 7, 8, 9, 10, 11, 12};
    // Four packed pixels of three bytes. Each keeps its middle byte, and the swap must not reach
    // across from one pixel or row to the next.
    ASSERT_TRUE(swap_red_blue(pixels.data(), 2, 2));
    EXPECT_EQ(pixels, (std::vector<uint8_t>{3, 2, 1, 6, 5, 4, 9, 8, 7, 12, 11, 10}));
}

TEST(Convert, EveryBuildAndThreadCountGivesTheSameBytes) {
    // Neither side is convenient: 203 rows do not divide evenly by 3 threads, and 101 pixels leave
    // a remainder after any vector step of a power of two.
    const Frame8 f = random_frame(101, 203, 3);
    std::vector<uint16_t> wide(f.samples.size());
    // Spreads the samples over the full 16 bits and adds the index, so that equal 8-bit samples
    // mostly differ here. The cast keeps the low 16 bits.
    for (size_t i = 0; i < wide.size(); ++i) wide[i] = static_cast<uint16_t>(f.samples[i] * 251 + i);
    for (DemosaicMethod method : {DemosaicMethod::None, DemosaicMethod::Fast, DemosaicMethod::HighQuality,
                                  DemosaicMethod::HigherQuality, DemosaicMethod::Simple})
        for (int bytes : {1, 2}) {
            const RawFrame frame = raw(bytes == 1 ? static_cast<const void*>(f.samples.data()) : wide.data(), f.width,
                                       f.height, bytes, ColourFilter::GRBG);
            ColourSettings s;
            s.method = method;
            // Six bytes a pixel, the size of the 48-bit output.
            std::vector<uint8_t> one(static_cast<size_t>(f.width * f.height * 6)), many(one.size());
            ASSERT_TRUE(convert_frame(frame, OutputFormat::Bgr48, one.data(), s));
            // Only the thread count changes between the two conversions, so a difference comes
            // from how the rows were divided, for example at the first row of a share, which needs
            // neighbours from another.
            s.threads = 3;
            ASSERT_TRUE(convert_frame(frame, OutputFormat::Bgr48, many.data(), s));
            EXPECT_EQ(one, many) << "method " << static_cast<int>(method);
        }
    // The AVX2 build's kernels against the plain ones, row by row.
    const KernelTable* avx2 = avx2_kernels();
    // Skipping also ends the test, so it has to come after the thread comparison, which needs no
    // AVX2.
    if (!avx2) GTEST_SKIP() << "no AVX2 on this processor";
    // Rows of noise, not a real picture: only equality of the two builds counts, and noise reaches
    // branches of the edge decisions that smooth data would not.
    std::vector<uint16_t> rows[7];
    std::mt19937 random(4);
    RowWindow w{};
    // 37 = 2 * 16 + 5, so neither 8 nor 16 samples a step divide it and the vector code has to
    // deal with a rest.
    w.width = 37;
    w.max_value = 65535;
    for (int i = 0; i < 7; ++i) {
        // Room on both sides, because the kernels read neighbours left of the first sample and
        // right of the last. The window's pointers go to the first real sample, after the padding.
        rows[i].resize(37 + 2 * kRawPad);
        for (uint16_t& v : rows[i]) v = static_cast<uint16_t>(random());
        w.raw[i] = rows[i].data() + kRawPad;
    }
    // The three green rows reuse raw rows 2 to 4. They are not the green these rows would yield,
    // which does not matter as both builds read the same input.
    for (int i = 0; i < 3; ++i) w.green[i] = rows[i + 2].data() + kRawPad;
    for (unsigned parity : {0u, 1u}) {
        // Green starts at the first or the second sample of a row; the two values exercise both
        // alternations of the vector masks.
        w.green_parity = parity;
        for (int depth : {0, 1}) {
            // One vector holds three planes of 40 entries for 37 samples. The whole vector is
            // compared, so writes into the three spare entries of a plane that differ between the
            // builds are noticed too.
            std::vector<uint16_t> plain_out(3 * 40), avx2_out(3 * 40);
            auto planes = [](std::vector<uint16_t>& v) { return RowPlanes{&v[0], &v[40], &v[80]}; };
            plain_kernels().bilinear[depth](w, planes(plain_out));
            avx2->bilinear[depth](w, planes(avx2_out));
            EXPECT_EQ(plain_out, avx2_out);
            plain_kernels().edge_colour[depth](w, planes(plain_out));
            avx2->edge_colour[depth](w, planes(avx2_out));
            EXPECT_EQ(plain_out, avx2_out);
            // Writes over the first plane of the previous result. Both vectors were equal before,
            // so a difference now belongs to this kernel.
            plain_kernels().edge_green[depth](w, &plain_out[0]);
            avx2->edge_green[depth](w, &avx2_out[0]);
            EXPECT_EQ(plain_out, avx2_out);
        }
    }
}

// 8-bit frames to BGR with no other stage take the direct rows; 48-bit
// output takes the staged pipeline. Both must give the same colours, on
// rows whose vector steps end exactly, end with a step moved back to the
// row's end, or that plain code does whole.

// The workers keep their rows' buffers from frame to frame: what a wider
// frame of another method left in them changes no byte of the next one.
TEST(Convert, RowsLeftByAnotherFrameChangeNoByte) {
    // The frame that leaves its traces is 517 wide and the one under test 131, so old samples
    // remain in a reused buffer well beyond the end of the new row.
    const Frame8 wide = random_frame(517, 64, 5), f = random_frame(131, 97, 6);
    for (DemosaicMethod method : {DemosaicMethod::HighQuality, DemosaicMethod::HigherQuality, DemosaicMethod::Fast})
        for (OutputFormat format : {OutputFormat::Bgr24, OutputFormat::Bgr48}) {
            const RawFrame frame = raw(f.samples.data(), f.width, f.height, 1, ColourFilter::BGGR);
            ColourSettings s;
            s.method = method;
            // Sized for 48-bit output in both formats. With 24-bit output the second half stays
            // zero in both vectors and does not disturb the comparison.
            std::vector<uint8_t> one(static_cast<size_t>(f.width * f.height * 6)), many(one.size());
            // The reference result, made before the wide frame of this round is converted.
            ASSERT_TRUE(convert_frame(frame, format, one.data(), s));
            ColourSettings other;
            // A different method from the one under test, so the buffers hold values that another
            // kernel left behind and not merely those of another picture.
            other.method = method == DemosaicMethod::HigherQuality ? DemosaicMethod::HighQuality
                                                                   : DemosaicMethod::HigherQuality;
            other.threads = 4;
            std::vector<uint8_t> scratch(static_cast<size_t>(wide.width * wide.height * 6));
            for (OutputFormat dirty : {OutputFormat::Bgr24, OutputFormat::Bgr48})
                ASSERT_TRUE(convert_frame(raw(wide.samples.data(), wide.width, wide.height, 1, ColourFilter::RGGB),
                                          dirty, scratch.data(), other));
            // The same number of threads as the wide frame used, so that the conversion calls on
            // workers that have just handled its rows.
            s.threads = 4;
            ASSERT_TRUE(convert_frame(frame, format, many.data(), s));
            EXPECT_EQ(one, many) << "method " << static_cast<int>(method) << ", format " << static_cast<int>(format);
        }
}
TEST(Convert, TheDirectRowsGiveTheStagedBytes) {
    // Vector steps of different lengths meet different ends in the widths 101, 70 and 13; the
    // shortest may be too narrow for a full step. The few rows keep the share of mirrored top and
    // bottom rows high.
    for (const Frame8& f : {random_frame(101, 37, 5), random_frame(70, 9, 6), random_frame(13, 9, 7)})
        for (DemosaicMethod method : {DemosaicMethod::HighQuality, DemosaicMethod::HigherQuality})
            for (ColourFilter filter : kPhases)
                for (OutputFormat format : {OutputFormat::Bgr24, OutputFormat::Bgr32}) {
                    ColourSettings s;
                    s.method = method;
                    const std::vector<uint8_t> direct = convert8(f, filter, format, s);
                    const std::vector<uint8_t> staged = convert8(f, filter, OutputFormat::Bgr48, s);
                    // 3 or 4 bytes. The fourth byte of a 32-bit pixel has no counterpart in the
                    // staged output and is left out.
                    const int step = output_bytes_per_pixel(format);
                    // Index 6 * p + 2 * c + 1 is the high byte of channel c in a 48-bit pixel. For
                    // 8-bit data that is the 8-bit value: 200 widens to 0xC8C8, whose high byte is
                    // 200 again.
                    for (size_t p = 0; p < static_cast<size_t>(f.width * f.height); ++p)
                        for (int c = 0; c < 3; ++c)
                            ASSERT_EQ(direct[p * step + c], staged[6 * p + 2 * c + 1])
                                << "method " << static_cast<int>(method) << " filter " << static_cast<int>(filter)
                                << " width " << f.width << " pixel " << p << " channel " << c;
                }
}

// Large outputs are streamed past the caches where the row's output is
// aligned for it: the same bytes as stored ones, wherever the row starts.
TEST(Convert, StreamedEdgeAwareRowsGiveTheStoredBytes) {
    const Frame8 f = random_frame(203, 8, 8);  // RGGB: red rows even
    auto direct_row = [&](int64_t y, int bytes_per_pixel, bool stream) {
        DirectRow row{};
        // A row's kernel reads two rows above and two below. With 8 rows and no mirroring here, y
        // may therefore run only from 2 to 5.
        for (int i = 0; i < 5; ++i) row.rows[i] = &f.samples[static_cast<size_t>((y + i - 2) * f.width)];
        row.width = f.width;
        // On an even row of RGGB red comes first and green sits at odd positions, so the parity is
        // 1; on an odd row green comes first and the parity is 0.
        row.green_parity = (y & 1) ? 0 : 1;
        row.red_row = (y & 1) == 0;
        row.bytes_per_pixel = bytes_per_pixel;
        row.stream = stream;
        return row;
    };
    // Indexed by the row number itself; entries 0 and 1 stay empty.
    std::vector<int16_t> differences[6];  // of rows 2 .. 5
    for (int64_t y = 2; y <= 5; ++y) {
        // The buffer includes padding, and the kernels get a pointer to the entry for the first
        // pixel, kDifferencePad further in, so that they can look left of it.
        differences[y].resize(static_cast<size_t>(difference_entries(f.width)));
        direct_edge_difference_row(direct_row(y, 3, false), differences[y].data() + kDifferencePad);
    }
    // The colour step for row y needs the differences of rows y - 1, y and y + 1. With rows 2 to 5
    // prepared, only 3 and 4 have all three; one is a blue row and the other a red row.
    for (int64_t y : {3, 4})
        for (int bytes_per_pixel : {3, 4}) {
            const int16_t* const around[3] = {differences[y - 1].data() + kDifferencePad,
                                              differences[y].data() + kDifferencePad,
                                              differences[y + 1].data() + kDifferencePad};
            const size_t row_bytes = static_cast<size_t>(f.width * bytes_per_pixel);
            // Moving to an aligned start takes up to 31 bytes and the offset up to 31 more, 62 in
            // all, which the extra 64 covers.
            std::vector<uint8_t> stored(row_bytes + 64), streamed(row_bytes + 64);
            // Runs through every position relative to a 32-byte boundary. Offset 0 is aligned; the
            // others check that a row starting anywhere else still gets the same bytes.
            for (size_t offset = 0; offset < 32; ++offset) {
                auto at = [&](std::vector<uint8_t>& v) {
                    const uintptr_t base = reinterpret_cast<uintptr_t>(v.data());
                    // Advances to the next multiple of 32: with base % 32 = 8 it adds 24. The
                    // outer remainder turns the 32 of an already aligned base into 0. Each vector
                    // is aligned by its own address, so the two rows compared start at the same
                    // alignment.
                    return v.data() + ((32 - base % 32) % 32) + offset;
                };
                direct_edge_colour_row(direct_row(y, bytes_per_pixel, false), around, at(stored));
                direct_edge_colour_row(direct_row(y, bytes_per_pixel, true), around, at(streamed));
                // Compares just the row, each from its own start; the bytes around it depend on
                // where the allocation happened to lie.
                ASSERT_EQ(0, std::memcmp(at(stored), at(streamed), row_bytes))
                    << "row " << y << " bytes per pixel " << bytes_per_pixel << " offset " << offset;
            }
        }
}

// A fine colour pattern: rings whose frequency grows outwards, with a slow
// change of hue; the truth, its mosaic, and each method's PSNR against it.
TEST(Convert, EdgeAwareBeatsBilinearBeatsNearestOnFineDetail) {
    const int64_t w = 160, h = 120;
    std::vector<uint8_t> truth(static_cast<size_t>(w * h * 3)), mosaic(static_cast<size_t>(w * h));
    for (int64_t y = 0; y < h; ++y)
        for (int64_t x = 0; x < w; ++x) {
            // Distance from the centre at (80, 60), which makes the corner farthest away at a
            // radius of 100.
            const double dx = x - w / 2.0, dy = y - h / 2.0;
            // The phase grows with the square of the radius, so it advances by 2r / 180 radians a
            // pixel. At the corner that is 1.11, a ring about every 5.7 pixels, while the centre
            // is nearly flat. The wave stays between 0 and 1.
            const double wave = 0.5 + 0.5 * std::cos((dx * dx + dy * dy) / 180.0);
            // The peaks are 220, 230 and at most 195, so the casts to 8 bits below never leave the
            // range. Blue's share grows from 0.8 at the left edge towards 1 at the right, which is
            // the slow change of hue.
            const double rgb[3] = {30 + 190 * wave, 20 + 210 * wave, 35 + 160 * wave * (0.8 + 0.2 * x / double(w))};
            // The truth is stored in the order blue, green, red like the converted picture, hence
            // 2 - c; both can then be compared byte by byte.
            for (int c = 0; c < 3; ++c)
                truth[static_cast<size_t>(3 * (y * w + x) + 2 - c)] = static_cast<uint8_t>(rgb[c]);
            // Keeps of each pixel only the colour its filter site would let through, which is what
            // a sensor would record of the truth.
            mosaic[static_cast<size_t>(y * w + x)] =
                truth[static_cast<size_t>(3 * (y * w + x) + 2 - site_colour(ColourFilter::RGGB, x, y))];
        }
    auto psnr = [&](DemosaicMethod method) {
        ColourSettings s;
        s.method = method;
        std::vector<uint8_t> out(truth.size());
        EXPECT_TRUE(convert_frame(raw(mosaic.data(), w, h, 1, ColourFilter::RGGB), OutputFormat::Bgr24, out.data(), s));
        double sum = 0;
        // The difference of two bytes is computed as int, so it may be negative. Borders are
        // included in the sum.
        for (size_t i = 0; i < out.size(); ++i) sum += (out[i] - truth[i]) * double(out[i] - truth[i]);
        // Higher means closer to the truth: a mean squared error of 65.025 gives 10 * log10(1000)
        // = 30 dB.
        return 10 * std::log10(255.0 * 255.0 / (sum / out.size()));
    };
    const double nearest = psnr(DemosaicMethod::Fast), bilinear = psnr(DemosaicMethod::HighQuality),
                 edge = psnr(DemosaicMethod::HigherQuality);
    // A margin of 1 dB asks for a mean squared error about 1.26 times smaller, so a change that
    // merely draws level with the simpler method fails.
    EXPECT_GT(edge, bilinear + 1.0);
    EXPECT_GT(bilinear, nearest + 1.0);
    std::printf("PSNR nearest %.2f dB, bilinear %.2f dB, edge-aware %.2f dB\n", nearest, bilinear, edge);
}

}  // namespace
