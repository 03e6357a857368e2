// The sensor renderer: signal, noise, determinism, the scene's layout and the truth.
#include <gtest/gtest.h>

#include <cmath>
#include <vector>

#include "simulator/pixels/mosaic.h"
#include "simulator/pixels/raw_frame.h"
#include "simulator/pixels/scene.h"

using namespace tolvexsim::pixels;

namespace {

constexpr SensorInfo kColour{256, 192, ColourFilter::RGGB, 12, 7};
constexpr SensorInfo kMono{160, 128, ColourFilter::Mono, 10, 9};

// Reads out the whole sensor; the remaining fields keep the defaults of Readout. mean_in needs
// such a frame, because it uses the sensor's width as the row length and sensor coordinates as
// indexes.
Readout full(const SensorInfo& s, int32_t pixel_format = PF_16) {
    Readout r;
    r.width = s.width, r.height = s.height, r.pixel_format = pixel_format;
    return r;
}

std::vector<uint16_t> render16(SensorRenderer& renderer, const Readout& r, const ExposureSettings& e,
                               uint64_t frame = 0, const Optics& optics = {}) {
    // The buffer holds 16-bit samples, so the readout should use a 16-bit format. Widening the
    // width first keeps the multiplication out of 32-bit arithmetic.
    std::vector<uint16_t> out(static_cast<size_t>(r.width) * r.height);
    renderer.render(r, e, optics, frame, out.data());
    return out;
}

// Mean of the samples of one channel inside a rectangle of the sensor.
double mean_in(const std::vector<uint16_t>& frame, const SensorInfo& s, const Rect& rect, int channel = -1) {
    double sum = 0;
    int n = 0;
    // Two pixels are left out along every side so that the edges of the patch don't enter the
    // mean. The rectangle must be more than four pixels wide and high, or n stays 0 and the
    // division has no meaningful result.
    for (int32_t y = rect.y + 2; y < rect.y + rect.height - 2; ++y)
        for (int32_t x = rect.x + 2; x < rect.x + rect.width - 2; ++x)
            if (channel < 0 || channel_at(s.filter, x, y) == channel) sum += frame[y * s.width + x], ++n;
    return sum / n;
}

}  // namespace

TEST(Scene, DoublingTheExposureDoublesTheSignalAboveBlackUntilItClips) {
    for (const SensorInfo& sensor : {kColour, kMono}) {
        SensorRenderer renderer(sensor);
        const SceneLayout layout{sensor.width, sensor.height};
        const Rect patch = grey_patch_rect(layout);
        ExposureSettings e;
        // One 64th of the range at either depth: 1 << 6 = 64 for 12 bits and 1 << 4 = 16 for 10
        // bits.
        e.black_level = 1 << (sensor.bits - 6);
        e.exposure_ms = 5;
        // Black is a constant offset that doesn't grow with exposure, so it has to come off before
        // the ratio is taken. With a black level of 64, signals of 500 and 1000 read as 564 and
        // 1064, a ratio of only 1.89. On the colour sensor one green channel is measured, since
        // the channels respond differently to the grey patch.
        const double single = mean_in(render16(renderer, full(sensor), e), sensor, patch,
                                      sensor.filter == ColourFilter::Mono ? -1 : kGreen1) -
                              e.black_level;
        e.exposure_ms = 10;
        const double twice = mean_in(render16(renderer, full(sensor), e), sensor, patch,
                                     sensor.filter == ColourFilter::Mono ? -1 : kGreen1) -
                             e.black_level;
        EXPECT_GT(single, 100);
        EXPECT_NEAR(twice / single, 2.0, 0.02) << sensor.bits << " bits";
        e.exposure_ms = 1000;
        const auto clipped = render16(renderer, full(sensor), e);
        // The mean can equal the top code, 4095 or 1023, only if the samples in the patch are at
        // it, the weaker colour channels included. Black is not subtracted, as clipping applies to
        // the stored value.
        EXPECT_EQ(mean_in(clipped, sensor, patch), (1 << sensor.bits) - 1);
    }
}

TEST(Scene, SameSeedAndFrameGiveTheSamePixelsAndOthersDiffer) {
    SensorRenderer a(kColour), b(kColour);
    SensorInfo other = kColour;
    other.seed = 8;
    SensorRenderer c(other);
    const ExposureSettings e;
    const auto first = render16(a, full(kColour), e, 41);
    // Renderer a draws a different frame in between, while b starts with frame 41. Both must still
    // match the first result, so noise may depend on the seed and the frame number but not on
    // earlier calls.
    render16(a, full(kColour), e, 3);  // whatever came before
    EXPECT_EQ(render16(b, full(kColour), e, 41), first);
    EXPECT_EQ(render16(a, full(kColour), e, 41), first);
    EXPECT_NE(render16(a, full(kColour), e, 42), first);
    EXPECT_NE(render16(c, full(kColour), e, 41), first);
}

TEST(Scene, NoiseGrowsWithTheSignalAndVanishesWhenTurnedOff) {
    SensorRenderer renderer(kMono);
    const Rect patch = grey_patch_rect({kMono.width, kMono.height});
    // Standard deviation over the same inset area that mean_in averages. This works as a noise
    // measure only because the patch is uniform and the sensor mono; a colour mosaic would add the
    // differences between channels.
    auto spread = [&](const ExposureSettings& e) {
        const auto f = render16(renderer, full(kMono), e);
        const double m = mean_in(f, kMono, patch);
        double v = 0;
        int n = 0;
        for (int32_t y = patch.y + 2; y < patch.y + patch.height - 2; ++y)
            for (int32_t x = patch.x + 2; x < patch.x + patch.width - 2; ++x)
                v += std::pow(f[y * kMono.width + x] - m, 2), ++n;
        return std::sqrt(v / n);
    };
    ExposureSettings e;
    e.exposure_ms = 2;
    const double dim = spread(e);
    e.exposure_ms = 10;
    const double bright = spread(e);
    EXPECT_GT(dim, 0.5);
    // The factor of 1.5 stays well below the 2.24 of pure shot noise, which leaves room for noise
    // that doesn't grow with the light.
    EXPECT_GT(bright, dim * 1.5);  // shot noise: about sqrt(5) times
    e.noise = false;
    EXPECT_EQ(spread(e), 0);
}

TEST(Scene, GreyPatchShowsTheIlluminantCast) {
    SensorRenderer renderer(kColour);
    const Rect patch = grey_patch_rect({kColour.width, kColour.height});
    ExposureSettings e;
    e.noise = false;
    const auto f = render16(renderer, full(kColour), e);
    const double g = mean_in(f, kColour, patch, kGreen1);
    // These ratios use the stored samples with no black subtracted, so they hold only while the
    // default settings add next to no offset. An offset would pull the ratios towards 1.
    EXPECT_NEAR(mean_in(f, kColour, patch, kRed) / g, 0.8, 0.01);
    EXPECT_NEAR(mean_in(f, kColour, patch, kBlue) / g, 0.6, 0.01);
    EXPECT_NEAR(mean_in(f, kColour, patch, kGreen2) / g, 1.0, 0.01);
}

TEST(Scene, TruthMatchesTheNoiseFreeMosaicSampleBySample) {
    for (const SensorInfo& sensor : {kColour, kMono}) {
        SensorRenderer renderer(sensor);
        ExposureSettings e;
        e.noise = false;
        e.black_level = 10;
        Readout r = full(sensor);
        // Both offsets are even, so the window starts on the same colour of the 2x2 filter tile as
        // the sensor does. That is why channel_at can be asked below with output coordinates
        // instead of sensor ones.
        r.x = 8, r.y = 4, r.width = 100, r.height = 60, r.step_x = 2, r.bin_x = true;
        const auto raw = render16(renderer, r, e, 5);
        // Three 16-bit components per pixel, in the order red, green, blue.
        std::vector<uint16_t> truth(static_cast<size_t>(r.width) * r.height * 3);
        renderer.render_truth(r, e, {}, 5, truth.data());
        for (int32_t y = 0; y < r.height; ++y)
            for (int32_t x = 0; x < r.width; ++x) {
                const int c = sensor.filter == ColourFilter::Mono ? 1 : channel_at(sensor.filter, x, y);
                // Truth has one green per pixel, so both green channels of the mosaic are compared
                // with the middle component.
                const int component = c == kRed ? 0 : c == kBlue ? 2 : 1;
                // Exact equality also requires the truth to carry the same black level, binning
                // and rounding as the raw frame. The assertion stops at the first mismatch instead
                // of reporting thousands.
                ASSERT_EQ(raw[y * r.width + x], truth[(y * r.width + x) * 3 + component]) << x << "," << y;
            }
    }
}

TEST(Scene, EightBitFramesHoldTheTopBitsAndTheFrameMoves) {
    SensorRenderer renderer(kColour);
    const ExposureSettings e;
    const auto wide = render16(renderer, full(kColour), e, 12);
    std::vector<uint8_t> narrow(wide.size());
    renderer.render(full(kColour, PF_8), e, {}, 12, narrow.data());
    // From 12 bits to 8 the lowest four are dropped, so 4095 becomes 255. Noise is on here, so
    // both formats must also draw the same noise for frame 12.
    for (size_t i = 0; i < wide.size(); ++i) ASSERT_EQ(narrow[i], wide[i] >> 4) << i;
    // The moving square and the counter change between frames, the bars do not.
    const SceneLayout layout{kColour.width, kColour.height};
    EXPECT_NE(moving_square_rect(layout, 0).x, moving_square_rect(layout, 1).x);
    ExposureSettings quiet = e;
    quiet.noise = false;
    const auto a = render16(renderer, full(kColour), quiet, 0), b = render16(renderer, full(kColour), quiet, 1);
    // Equal means can be demanded exactly only because noise is off; with noise each frame would
    // have its own.
    EXPECT_EQ(mean_in(a, kColour, colour_bar_rect(layout, 0)), mean_in(b, kColour, colour_bar_rect(layout, 0)));
    EXPECT_NE(a, b);
}

TEST(Scene, BlurSoftensTheResolutionTarget) {
    SensorRenderer renderer(kMono);
    ExposureSettings e;
    e.noise = false;
    Optics blurred;
    blurred.blur_radius = 3;
    auto contrast = [&](const Optics& o) {
        const auto f = render16(renderer, full(kMono), e, 0, o);
        const Rect t = resolution_target_rect({kMono.width, kMono.height});
        // The start values lie outside or at the ends of the 16-bit range, so the first sample
        // replaces lo whatever it is.
        int lo = 1 << 16, hi = 0;
        const int32_t y = t.y + t.height / 4;
        // Fourth of five equal bands, inset by two pixels on each side: for a target 50 wide, x
        // runs from t.x + 32 to t.x + 37.
        for (int32_t x = t.x + 3 * t.width / 5 + 2; x < t.x + 4 * t.width / 5 - 2; ++x)  // the period-4 group
            lo = std::min<int>(lo, f[y * kMono.width + x]), hi = std::max<int>(hi, f[y * kMono.width + x]);
        return hi - lo;
    };
    // If the scan missed the stripes, the sharp contrast would be 0 and nothing could be below its
    // half, so the test fails rather than passing by accident.
    EXPECT_LT(contrast(blurred), contrast(Optics{}) / 2);
}
