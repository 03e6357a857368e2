#include "simulator/pixels/mosaic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulator/pixels/noise.h"
#include "simulator/pixels/raw_frame.h"

namespace tolvexsim::pixels {

Channel channel_at(ColourFilter filter, int32_t x, int32_t y) {
    // Phase of (x, y) within the RGGB tile: 0 R, 1 G (red row), 2 G (blue row), 3 B.
    const ColourFilter f = shifted_filter(filter, x, y);
    switch (f) {
        case ColourFilter::RGGB:
            return kRed;
        case ColourFilter::GRBG:
            return kGreen1;
        case ColourFilter::GBRG:
            return kGreen2;
        default:
            return kBlue;
    }
}

namespace {

constexpr int rgb_index(Channel c) { return c == kRed ? 0 : c == kBlue ? 2 : 1; }

uint16_t component(const Rgb16& v, int i) { return i == 0 ? v.r : i == 1 ? v.g : v.b; }

// The scene as the sensor samples it: static reflectance times the
// illuminant, sharp or through a defocus blur (two box passes of the radius).
class SceneSampler {
public:
    SceneSampler(const SensorInfo& sensor, const Optics& optics) : layout_{sensor.width, sensor.height} {
        const double il[3] = {optics.illuminant_r, optics.illuminant_g, optics.illuminant_b};
        for (int i = 0; i < 3; ++i) illuminant_[i] = static_cast<uint32_t>(std::clamp(il[i], 0.0, 1.0) * 65536);
        mono_ = sensor.filter == ColourFilter::Mono;
        const int radius = static_cast<int>(std::lround(std::max(0.0, optics.blur_radius)));
        if (radius > 0) blur(radius);
    }

    // Radiance (Q16) of RGB component i, or luminance (i < 0), at (x, y).
    uint32_t radiance(int i, int32_t x, int32_t y) const { return radiance_of(reflectance(x, y), i); }

    uint32_t radiance_of(const Rgb16& v, int i) const {
        if (i >= 0) return (component(v, i) * illuminant_[i]) >> 16;
        const uint64_t sum =
            uint64_t{v.r} * illuminant_[0] + 2 * uint64_t{v.g} * illuminant_[1] + uint64_t{v.b} * illuminant_[2];
        return static_cast<uint32_t>(sum >> 18);
    }

    bool mono() const { return mono_; }
    const SceneLayout& layout() const { return layout_; }

private:
    Rgb16 reflectance(int32_t x, int32_t y) const {
        if (planes_.empty()) return static_reflectance(layout_, x, y);
        const size_t i = static_cast<size_t>(y) * layout_.width + x;
        return {planes_[i * 3], planes_[i * 3 + 1], planes_[i * 3 + 2]};
    }

    void blur(int radius) {
        const int32_t w = layout_.width, h = layout_.height;
        planes_.resize(static_cast<size_t>(w) * h * 3);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const Rgb16 v = static_reflectance(layout_, x, y);
                uint16_t* p = &planes_[(static_cast<size_t>(y) * w + x) * 3];
                p[0] = v.r, p[1] = v.g, p[2] = v.b;
            }
        std::vector<uint16_t> line(static_cast<size_t>(std::max(w, h)));
        for (int pass = 0; pass < 2; ++pass) {
            for (int c = 0; c < 3; ++c) {
                for (int32_t y = 0; y < h; ++y) box(&planes_[static_cast<size_t>(y) * w * 3 + c], w, 3, radius, line);
                for (int32_t x = 0; x < w; ++x)
                    box(&planes_[static_cast<size_t>(x) * 3 + c], h, size_t(w) * 3, radius, line);
            }
        }
    }

    // A running mean over 2r+1 samples along one line (edges repeat).
    static void box(uint16_t* p, int32_t n, size_t stride, int r, std::vector<uint16_t>& line) {
        for (int32_t i = 0; i < n; ++i) line[i] = p[i * stride];
        auto at = [&](int32_t i) -> uint32_t { return line[std::clamp(i, 0, n - 1)]; };
        uint32_t sum = 0;
        for (int32_t i = -r; i <= r; ++i) sum += at(i);
        for (int32_t i = 0; i < n; ++i) {
            p[i * stride] = static_cast<uint16_t>(sum / (2 * r + 1));
            sum += at(i + r + 1) - at(i - r);
        }
    }

    SceneLayout layout_;
    uint32_t illuminant_[3];
    bool mono_;
    std::vector<uint16_t> planes_;  // R, G, B interleaved, only when blurred
};

// Sensor coordinates of the first sample of output (ox, oy), and the stride
// between the samples of its block.
struct Mapping {
    const Readout& r;
    bool colour;
    int32_t sx(int32_t ox) const { return colour ? r.x + (ox >> 1) * 2 * r.step_x + (ox & 1) : r.x + ox * r.step_x; }
    int32_t sy(int32_t oy) const { return colour ? r.y + (oy >> 1) * 2 * r.step_y + (oy & 1) : r.y + oy * r.step_y; }
    int32_t block_x() const { return r.bin_x ? r.step_x : 1; }
    int32_t block_y() const { return r.bin_y ? r.step_y : 1; }
    int32_t stride() const { return colour ? 2 : 1; }
};

// Radiance of component i (or luminance) of output sample (ox, oy): the
// mean over its block.
uint32_t block_radiance(const SceneSampler& scene, const Mapping& m, int i, int32_t ox, int32_t oy) {
    const int32_t x0 = m.sx(ox), y0 = m.sy(oy), bx = m.block_x(), by = m.block_y(), s = m.stride();
    uint32_t sum = 0;
    for (int32_t j = 0; j < by; ++j)
        for (int32_t k = 0; k < bx; ++k) sum += scene.radiance(i, x0 + k * s, y0 + j * s);
    return sum / static_cast<uint32_t>(bx * by);
}

// The per-frame constants of the sample formula.
struct Exposure {
    uint64_t k[4];       // Q24 scale from radiance (Q16) to 1/16 DN above black, by Channel
    int32_t black16;     // black level in 1/16 DN
    int32_t max_m16;     // where the mean is cut (well beyond full scale)
    int32_t full_scale;  // 2^bits - 1
    int32_t shift8;      // bits - 8, for PF_8
    bool noise;
    uint16_t sigma[65536];  // 1/16 DN by mean DN above black
};

void prepare(Exposure& e, const SensorInfo& sensor, const ExposureSettings& s, const Optics& optics) {
    e.full_scale = (1 << sensor.bits) - 1;
    e.shift8 = sensor.bits - 8;
    const double base = 16.0 * 0.8 * e.full_scale * (s.exposure_ms / kReferenceExposureMs) * s.gain *
                        std::max(0.0, optics.light_factor) * (1 << 8);
    for (int c = 0; c < 4; ++c) {
        const double g = sensor.filter == ColourFilter::Mono ? 1.0 : s.channel_gain[c];
        e.k[c] = static_cast<uint64_t>(std::clamp(base * g, 0.0, 70368744177664.0 /* 2^46 */));
    }
    e.black16 = static_cast<int32_t>(std::clamp(s.black_level, 0.0, double(e.full_scale)) * 16);
    e.max_m16 = (e.full_scale + 1) * 32;
    e.noise = s.noise;
    if (e.noise) {
        // Full well of 10,000 electrons at unit gain; 6 electrons of read noise.
        NoiseModel model;
        model.dn_per_electron = e.full_scale / 10000.0 * std::max(s.gain, 1e-6);
        fill_sigma_table(model, e.sigma, e.full_scale + 1);
    }
}

inline int32_t sample_value(const Exposure& e, uint32_t radiance, uint64_t k, int32_t gauss) {
    int64_t m16 = static_cast<int64_t>((uint64_t{radiance} * k) >> 24);
    if (m16 > e.max_m16) m16 = e.max_m16;
    int32_t v16 = e.black16 + static_cast<int32_t>(m16);
    if (e.noise) {
        const int32_t md = static_cast<int32_t>(m16 >> 4);
        v16 += (e.sigma[md > e.full_scale ? e.full_scale : md] * gauss) >> 8;
    }
    const int32_t v = (v16 + 8) >> 4;
    return v < 0 ? 0 : v > e.full_scale ? e.full_scale : v;
}

template <class Sample>
inline void store(void* dest, size_t index, int32_t v, int32_t shift8) {
    if constexpr (sizeof(Sample) == 1)
        static_cast<uint8_t*>(dest)[index] = static_cast<uint8_t>(v >> shift8);
    else
        static_cast<uint16_t*>(dest)[index] = static_cast<uint16_t>(v);
}

}  // namespace

struct SensorRenderer::Base {
    Readout readout;
    long blur_key;
    double illuminant[3];
    std::vector<uint16_t> radiance;  // of each output sample's own colour (Q16)
    std::unique_ptr<SceneSampler> scene;

    bool matches(const Readout& r, const Optics& o) const {
        Readout a = readout, b = r;
        a.pixel_format = b.pixel_format = 0;
        return a == b && blur_key == std::lround(std::max(0.0, o.blur_radius)) && illuminant[0] == o.illuminant_r &&
               illuminant[1] == o.illuminant_g && illuminant[2] == o.illuminant_b;
    }
};

SensorRenderer::SensorRenderer(const SensorInfo& sensor) : sensor_(sensor) {}
SensorRenderer::~SensorRenderer() = default;

std::shared_ptr<const SensorRenderer::Base> SensorRenderer::base_for(const Readout& readout, const Optics& optics) {
    {
        std::lock_guard lock(mutex_);
        for (auto& entry : cache_)
            if (entry && entry->matches(readout, optics)) return entry;
    }
    // Built outside the lock: a second thread may build the same base, which
    // costs time only.
    auto base = std::make_shared<Base>();
    base->readout = readout;
    base->blur_key = std::lround(std::max(0.0, optics.blur_radius));
    base->illuminant[0] = optics.illuminant_r, base->illuminant[1] = optics.illuminant_g;
    base->illuminant[2] = optics.illuminant_b;
    base->scene = std::make_unique<SceneSampler>(sensor_, optics);
    const Mapping m{readout, sensor_.filter != ColourFilter::Mono};
    base->radiance.resize(static_cast<size_t>(readout.width) * readout.height);
    for (int32_t oy = 0; oy < readout.height; ++oy)
        for (int32_t ox = 0; ox < readout.width; ++ox) {
            const int i = m.colour ? rgb_index(channel_at(sensor_.filter, m.sx(ox), m.sy(oy))) : -1;
            base->radiance[static_cast<size_t>(oy) * readout.width + ox] =
                static_cast<uint16_t>(std::min<uint32_t>(65535, block_radiance(*base->scene, m, i, ox, oy)));
        }
    std::lock_guard lock(mutex_);
    cache_[1] = std::move(cache_[0]);
    cache_[0] = base;
    return base;
}

namespace {

// The output rectangle [x0, x1) x [y0, y1) that may hold samples whose
// first sensor sample lies in `rect`.
struct Span {
    int32_t x0, x1, y0, y1;
};
Span output_span(const Rect& rect, const Mapping& m) {
    const Readout& r = m.r;
    auto lo = [](int32_t v, int32_t origin, int32_t step, int32_t n) {
        return std::clamp((v - origin) / step - 2, 0, n);
    };
    auto hi = [](int32_t v, int32_t origin, int32_t step, int32_t n) {
        return std::clamp((v - origin) / step + 2, 0, n);
    };
    return {lo(rect.x, r.x, r.step_x, r.width), hi(rect.x + rect.width, r.x, r.step_x, r.width),
            lo(rect.y, r.y, r.step_y, r.height), hi(rect.y + rect.height, r.y, r.step_y, r.height)};
}

template <class Sample>
void render_rows(const SensorInfo& sensor, const SensorRenderer::Base& base, const Exposure& e, uint64_t frame,
                 void* dest, int32_t row_begin, int32_t row_end) {
    const Readout& r = base.readout;
    const Mapping m{r, sensor.filter != ColourFilter::Mono};
    const uint64_t key = frame_noise_key(sensor.seed, frame);
    const int16_t* gauss = gaussian_table();
    const size_t width = static_cast<size_t>(r.width);
    for (int32_t oy = row_begin; oy < row_end; ++oy) {
        // Along a row the channels alternate: even and odd columns.
        const uint64_t k_even = e.k[m.colour ? channel_at(sensor.filter, m.sx(0), m.sy(oy)) : 0];
        const uint64_t k_odd = e.k[m.colour ? channel_at(sensor.filter, m.sx(1), m.sy(oy)) : 0];
        const uint16_t* in = &base.radiance[oy * width];
        const size_t row = oy * width;
        size_t ox = 0;
        for (; ox + 1 < width; ox += 2) {
            const int32_t g0 = e.noise ? gauss[noise_index(key, row + ox)] : 0;
            const int32_t g1 = e.noise ? gauss[noise_index(key, row + ox + 1)] : 0;
            store<Sample>(dest, row + ox, sample_value(e, in[ox], k_even, g0), e.shift8);
            store<Sample>(dest, row + ox + 1, sample_value(e, in[ox + 1], k_odd, g1), e.shift8);
        }
        if (ox < width) {
            const int32_t g0 = e.noise ? gauss[noise_index(key, row + ox)] : 0;
            store<Sample>(dest, row + ox, sample_value(e, in[ox], k_even, g0), e.shift8);
        }
    }
    // The frame's own elements over the static scene, sample by sample.
    Overlay overlays[kMaxOverlays];
    const SceneSampler& scene = *base.scene;
    const int n = frame_overlays(scene.layout(), frame, overlays);
    for (int i = 0; i < n; ++i) {
        const Span span = output_span(overlays[i].rect, m);
        for (int32_t oy = std::max(span.y0, row_begin); oy < std::min(span.y1, row_end); ++oy)
            for (int32_t ox = span.x0; ox < span.x1; ++ox) {
                const int32_t sx = m.sx(ox), sy = m.sy(oy);
                if (!overlays[i].rect.contains(sx, sy)) continue;
                const Channel c = m.colour ? channel_at(sensor.filter, sx, sy) : kRed;
                const uint32_t radiance = scene.radiance_of(overlays[i].reflectance, m.colour ? rgb_index(c) : -1);
                const size_t index = static_cast<size_t>(oy) * width + ox;
                const int32_t g = e.noise ? gauss[noise_index(key, index)] : 0;
                store<Sample>(dest, index, sample_value(e, radiance, e.k[c], g), e.shift8);
            }
    }
}

}  // namespace

void SensorRenderer::render(const Readout& readout, const ExposureSettings& exposure, const Optics& optics,
                            uint64_t frame_number, void* dest, int32_t row_begin, int32_t row_end) {
    const auto base = base_for(readout, optics);
    static thread_local Exposure e;  // 128 KiB of noise table: kept off the stack, made once a thread
    prepare(e, sensor_, exposure, optics);
    row_begin = std::max(row_begin, 0);
    row_end = std::min(row_end, readout.height);
    if (readout.pixel_format == PF_16)
        render_rows<uint16_t>(sensor_, *base, e, frame_number, dest, row_begin, row_end);
    else
        render_rows<uint8_t>(sensor_, *base, e, frame_number, dest, row_begin, row_end);
}

void SensorRenderer::render_truth(const Readout& readout, const ExposureSettings& exposure, const Optics& optics,
                                  uint64_t frame_number, uint16_t* rgb) {
    const auto base = base_for(readout, optics);
    ExposureSettings quiet = exposure;
    quiet.noise = false;
    static thread_local Exposure e;
    prepare(e, sensor_, quiet, optics);
    const SceneSampler& scene = *base->scene;
    const Mapping m{readout, sensor_.filter != ColourFilter::Mono};
    Overlay overlays[kMaxOverlays];
    const int n = frame_overlays(scene.layout(), frame_number, overlays);
    const uint64_t k[3] = {e.k[kRed], (e.k[kGreen1] + e.k[kGreen2]) / 2, e.k[kBlue]};
    for (int32_t oy = 0; oy < readout.height; ++oy)
        for (int32_t ox = 0; ox < readout.width; ++ox) {
            const int32_t sx = m.sx(ox), sy = m.sy(oy);
            const Overlay* top = nullptr;
            for (int i = n - 1; i >= 0 && !top; --i)
                if (overlays[i].rect.contains(sx, sy)) top = &overlays[i];
            uint16_t* out = &rgb[(static_cast<size_t>(oy) * readout.width + ox) * 3];
            for (int c = 0; c < 3; ++c) {
                const int component = m.colour ? c : -1;
                const uint32_t radiance = top ? scene.radiance_of(top->reflectance, component)
                                              : std::min<uint32_t>(65535, block_radiance(scene, m, component, ox, oy));
                out[c] = static_cast<uint16_t>(sample_value(e, radiance, m.colour ? k[c] : e.k[0], 0));
            }
        }
}

}  // namespace tolvexsim::pixels
