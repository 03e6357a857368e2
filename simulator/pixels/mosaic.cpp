#include "simulator/pixels/mosaic.h"

#include <algorithm>
#include <cmath>
#include <vector>

#if defined(__SSE2__)
#include <emmintrin.h>
#endif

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

// The blur the renderer applies: whole pixels, at most 100.
long blur_steps(const Optics& optics) { return std::lround(std::clamp(optics.blur_radius, 0.0, 100.0)); }

// The scene as the sensor samples it: static reflectance times the
// illuminant, sharp or through a defocus blur (two box passes of the radius).
class SceneSampler {
public:
    SceneSampler(const SensorInfo& sensor, const Optics& optics) : layout_{sensor.width, sensor.height} {
        const double il[3] = {optics.illuminant_r, optics.illuminant_g, optics.illuminant_b};
        for (int i = 0; i < 3; ++i) illuminant_[i] = static_cast<uint32_t>(std::clamp(il[i], 0.0, 1.0) * 65536);
        mono_ = sensor.filter == ColourFilter::Mono;
        const int radius = static_cast<int>(blur_steps(optics));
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
        if (planes_[0].empty()) return static_reflectance(layout_, x, y);
        const size_t i = static_cast<size_t>(y) * layout_.width + x;
        return {planes_[0][i], planes_[1][i], planes_[2][i]};
    }

    // Each plane through a box of 2r+1 along the rows, then along the
    // columns, twice. Both directions walk the plane row by row: the
    // vertical box keeps a running sum for every column.
    void blur(int radius) {
        const int32_t w = layout_.width, h = layout_.height;
        const size_t n = static_cast<size_t>(w) * h;
        for (auto& plane : planes_) plane.resize(n);
        for (int32_t y = 0; y < h; ++y)
            for (int32_t x = 0; x < w; ++x) {
                const Rgb16 v = static_reflectance(layout_, x, y);
                const size_t i = static_cast<size_t>(y) * w + x;
                planes_[0][i] = v.r, planes_[1][i] = v.g, planes_[2][i] = v.b;
            }
        // sum * reciprocal >> 32 divides a sum of 2r+1 16-bit samples by 2r+1
        // exactly while 2r+1 < 256.
        const uint64_t reciprocal = ((uint64_t{1} << 32) + 2 * radius) / (2 * radius + 1);
        auto mean = [&](uint32_t sum) { return static_cast<uint16_t>((sum * reciprocal) >> 32); };
        std::vector<uint16_t> source(n), line(static_cast<size_t>(w));
        std::vector<uint32_t> columns(static_cast<size_t>(w));
        for (auto& plane : planes_)
            for (int pass = 0; pass < 2; ++pass) {
                for (int32_t y = 0; y < h; ++y) {
                    uint16_t* row = &plane[static_cast<size_t>(y) * w];
                    std::copy(row, row + w, line.begin());
                    auto at = [&](int32_t x) -> uint32_t { return line[std::clamp(x, 0, w - 1)]; };
                    uint32_t sum = 0;
                    for (int32_t x = -radius; x <= radius; ++x) sum += at(x);
                    for (int32_t x = 0; x < w; ++x) {
                        row[x] = mean(sum);
                        sum += at(x + radius + 1) - at(x - radius);
                    }
                }
                source = plane;
                auto row_of = [&](int32_t y) { return &source[static_cast<size_t>(std::clamp(y, 0, h - 1)) * w]; };
                std::fill(columns.begin(), columns.end(), 0u);
                for (int32_t y = -radius; y <= radius; ++y) {
                    const uint16_t* r = row_of(y);
                    for (int32_t x = 0; x < w; ++x) columns[x] += r[x];
                }
                for (int32_t y = 0; y < h; ++y) {
                    uint16_t* out = &plane[static_cast<size_t>(y) * w];
                    const uint16_t *in = row_of(y + radius + 1), *gone = row_of(y - radius);
                    for (int32_t x = 0; x < w; ++x) {
                        out[x] = mean(columns[x]);
                        columns[x] += in[x] - gone[x];
                    }
                }
            }
    }

    SceneLayout layout_;
    uint32_t illuminant_[3];
    bool mono_;
    std::vector<uint16_t> planes_[3];  // R, G, B, only when blurred
};

// Radiance of component i (or luminance) of output sample (ox, oy): the
// mean over its block.
uint32_t block_radiance(const SceneSampler& scene, const ReadoutMapping& m, int i, int32_t ox, int32_t oy) {
    const int32_t x0 = m.sx(ox), y0 = m.sy(oy), bx = m.block_x(), by = m.block_y(), s = m.stride();
    uint32_t sum = 0;
    for (int32_t j = 0; j < by; ++j)
        for (int32_t k = 0; k < bx; ++k) sum += scene.radiance(i, x0 + k * s, y0 + j * s);
    return sum / static_cast<uint32_t>(bx * by);
}

// The per-frame constants of the sample formula, in DN at the sensor's bits:
//   mean  m = min(radiance * k[channel], 2 * full scale)
//   noise s = sqrt(m * dn_per_electron + read^2)       (shot and read noise)
//   value v = clamp(black + m + s * gauss / 256, 0, full scale), rounded
// in single precision, the same operations in every loop, so a vectorised
// row and the scalar truth give the same bits.
struct Exposure {
    float k[4];  // by Channel: DN per unit of Q16 radiance
    float black, max_m, conv, read2, full_scale;
    float out_scale;  // 1 for PF_16, 2^-(bits - 8) for PF_8
    bool noise;
};

void prepare(Exposure& e, const SensorInfo& sensor, const ExposureSettings& s, const Optics& optics,
             int32_t pixel_format) {
    const int32_t full_scale = (1 << sensor.bits) - 1;
    const double base = 0.8 * full_scale * (s.exposure_ms / kReferenceExposureMs) * s.gain *
                        std::max(0.0, optics.light_factor) / 65536.0;
    for (int c = 0; c < 4; ++c)
        e.k[c] =
            static_cast<float>(base * (sensor.filter == ColourFilter::Mono ? 1.0 : std::max(0.0, s.channel_gain[c])));
    e.full_scale = static_cast<float>(full_scale);
    e.black = static_cast<float>(std::clamp(s.black_level, 0.0, double(full_scale)));
    e.max_m = 2.0f * e.full_scale;
    // Full well of 10,000 electrons at unit gain; 6 electrons of read noise.
    NoiseModel model;
    model.dn_per_electron = full_scale / 10000.0 * std::max(s.gain, 1e-6);
    e.conv = static_cast<float>(model.dn_per_electron);
    const double read = model.read_noise_electrons * model.dn_per_electron;
    e.read2 = static_cast<float>(read * read);
    e.out_scale = pixel_format == PF_16 ? 1.0f : std::ldexp(1.0f, 8 - sensor.bits);
    e.noise = s.noise;
}

template <bool kNoise>
inline float sample_value(const Exposure& e, uint32_t radiance, float k, int32_t gauss) {
    const float m = std::min(static_cast<float>(radiance) * k, e.max_m);
    float v = e.black + m;
    if constexpr (kNoise) v += std::sqrt(m * e.conv + e.read2) * (static_cast<float>(gauss) * (1.0f / 256));
    return std::min(std::max(v, 0.0f), e.full_scale);
}

// The stored sample: rounded, then scaled down to 8 bits where asked.
inline int32_t stored(const Exposure& e, float v) { return static_cast<int32_t>((v + 0.5f) * e.out_scale); }

inline int32_t sample_value(const Exposure& e, uint32_t radiance, float k, int32_t gauss) {
    return stored(e, e.noise ? sample_value<true>(e, radiance, k, gauss) : sample_value<false>(e, radiance, k, 0));
}

template <class Sample>
inline void store(void* dest, size_t index, int32_t v) {
    static_cast<Sample*>(dest)[index] = static_cast<Sample>(v);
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
        return a == b && blur_key == blur_steps(o) && illuminant[0] == o.illuminant_r &&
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
    base->blur_key = blur_steps(optics);
    base->illuminant[0] = optics.illuminant_r, base->illuminant[1] = optics.illuminant_g;
    base->illuminant[2] = optics.illuminant_b;
    base->scene = std::make_unique<SceneSampler>(sensor_, optics);
    const ReadoutMapping m{readout, sensor_.filter != ColourFilter::Mono};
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
Span output_span(const Rect& rect, const ReadoutMapping& m) {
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

// One row of samples whose channels alternate between even and odd columns:
// a vector kernel does what it can in blocks of 16, the plain loop the rest
// (or all of it where there is no kernel). Both compute the same formula in
// the same order, so they give the same bits.
//
//   radiance  r0 r1 r2 r3 ...    (one channel at even, the other at odd x)
//   k         ke ko ke ko ...
//   noise     g0 g1 g2 g3 ...    (the row's run of the noise field)
#if defined(__SSE2__)
template <class Sample, bool kNoise>
size_t render_row_vector(const Exposure& e, const uint16_t* in, const int16_t* noise, float k_even, float k_odd,
                         Sample* out, size_t width) {
    const __m128 k = _mm_setr_ps(k_even, k_odd, k_even, k_odd);
    const __m128 max_m = _mm_set1_ps(e.max_m), black = _mm_set1_ps(e.black), conv = _mm_set1_ps(e.conv);
    const __m128 read2 = _mm_set1_ps(e.read2), full = _mm_set1_ps(e.full_scale), zero = _mm_setzero_ps();
    const __m128 half = _mm_set1_ps(0.5f), scale = _mm_set1_ps(e.out_scale), per_256 = _mm_set1_ps(1.0f / 256);
    const __m128i zero16 = _mm_setzero_si128(), bias = _mm_set1_epi16(INT16_MIN);
    const __m128i bias32 = _mm_set1_epi32(32768);
    auto four = [&](__m128i radiance, __m128i gauss) {
        const __m128 m = _mm_min_ps(_mm_mul_ps(_mm_cvtepi32_ps(radiance), k), max_m);
        __m128 v = _mm_add_ps(black, m);
        if constexpr (kNoise) {
            const __m128 sigma = _mm_sqrt_ps(_mm_add_ps(_mm_mul_ps(m, conv), read2));
            v = _mm_add_ps(v, _mm_mul_ps(sigma, _mm_mul_ps(_mm_cvtepi32_ps(gauss), per_256)));
        }
        v = _mm_min_ps(_mm_max_ps(v, zero), full);
        return _mm_cvttps_epi32(_mm_mul_ps(_mm_add_ps(v, half), scale));
    };
    // Eight samples as two vectors of four 32-bit values.
    auto eight = [&](size_t x, __m128i& low, __m128i& high) {
        const __m128i r = _mm_loadu_si128(reinterpret_cast<const __m128i*>(in + x));
        const __m128i g = _mm_loadu_si128(reinterpret_cast<const __m128i*>(noise + x));
        low = four(_mm_unpacklo_epi16(r, zero16), _mm_srai_epi32(_mm_unpacklo_epi16(g, g), 16));
        high = four(_mm_unpackhi_epi16(r, zero16), _mm_srai_epi32(_mm_unpackhi_epi16(g, g), 16));
    };
    size_t x = 0;
    for (; x + 16 <= width; x += 16) {
        __m128i a, b, c, d;
        eight(x, a, b);
        eight(x + 8, c, d);
        if constexpr (sizeof(Sample) == 1) {
            const __m128i bytes = _mm_packus_epi16(_mm_packs_epi32(a, b), _mm_packs_epi32(c, d));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), bytes);
        } else {
            // 0..65535 through the signed pack: shifted down by 32768 and back.
            auto words = [&](__m128i lo, __m128i hi) {
                return _mm_xor_si128(_mm_packs_epi32(_mm_sub_epi32(lo, bias32), _mm_sub_epi32(hi, bias32)), bias);
            };
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x), words(a, b));
            _mm_storeu_si128(reinterpret_cast<__m128i*>(out + x + 8), words(c, d));
        }
    }
    return x;
}
#else
template <class Sample, bool kNoise>
size_t render_row_vector(const Exposure&, const uint16_t*, const int16_t*, float, float, Sample*, size_t) {
    return 0;
}
#endif

template <class Sample, bool kNoise>
void render_row(const Exposure& e, const uint16_t* in, const int16_t* noise, float k_even, float k_odd, Sample* out,
                size_t width) {
    const float k[2] = {k_even, k_odd};
    for (size_t x = render_row_vector<Sample, kNoise>(e, in, noise, k_even, k_odd, out, width); x < width; ++x)
        out[x] = static_cast<Sample>(stored(e, sample_value<kNoise>(e, in[x], k[x & 1], noise[x])));
}

template <class Sample>
void render_rows(const SensorInfo& sensor, const SensorRenderer::Base& base, const Exposure& e, uint64_t frame,
                 void* dest, int32_t row_begin, int32_t row_end) {
    const Readout& r = base.readout;
    const ReadoutMapping m{r, sensor.filter != ColourFilter::Mono};
    const uint64_t key = frame_noise_key(sensor.seed, frame);
    const int16_t* field = noise_field();
    const size_t width = static_cast<size_t>(r.width);
    for (int32_t oy = row_begin; oy < row_end; ++oy) {
        const float k_even = e.k[m.colour ? channel_at(sensor.filter, m.sx(0), m.sy(oy)) : 0];
        const float k_odd = e.k[m.colour ? channel_at(sensor.filter, m.sx(1), m.sy(oy)) : 0];
        const uint16_t* in = &base.radiance[oy * width];
        const int16_t* noise = field + noise_row_start(key, static_cast<uint32_t>(oy));
        Sample* out = static_cast<Sample*>(dest) + oy * width;
        if (e.noise)
            render_row<Sample, true>(e, in, noise, k_even, k_odd, out, width);
        else
            render_row<Sample, false>(e, in, noise, k_even, k_odd, out, width);
    }
    // The frame's own elements over the static scene, sample by sample.
    Overlay overlays[kMaxOverlays];
    const SceneSampler& scene = *base.scene;
    const int n = frame_overlays(scene.layout(), frame, overlays);
    for (int i = 0; i < n; ++i) {
        const Span span = output_span(overlays[i].rect, m);
        for (int32_t oy = std::max(span.y0, row_begin); oy < std::min(span.y1, row_end); ++oy) {
            const int16_t* noise = field + noise_row_start(key, static_cast<uint32_t>(oy));
            for (int32_t ox = span.x0; ox < span.x1; ++ox) {
                const int32_t sx = m.sx(ox), sy = m.sy(oy);
                if (!overlays[i].rect.contains(sx, sy)) continue;
                const Channel c = m.colour ? channel_at(sensor.filter, sx, sy) : kRed;
                const uint32_t radiance = scene.radiance_of(overlays[i].reflectance, m.colour ? rgb_index(c) : -1);
                store<Sample>(dest, static_cast<size_t>(oy) * width + ox, sample_value(e, radiance, e.k[c], noise[ox]));
            }
        }
    }
}

}  // namespace

void SensorRenderer::render(const Readout& readout, const ExposureSettings& exposure, const Optics& optics,
                            uint64_t frame_number, void* dest, int32_t row_begin, int32_t row_end) {
    const auto base = base_for(readout, optics);
    Exposure e;
    prepare(e, sensor_, exposure, optics, readout.pixel_format);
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
    Exposure e;
    prepare(e, sensor_, quiet, optics, PF_16);
    const SceneSampler& scene = *base->scene;
    const ReadoutMapping m{readout, sensor_.filter != ColourFilter::Mono};
    Overlay overlays[kMaxOverlays];
    const int n = frame_overlays(scene.layout(), frame_number, overlays);
    const float k[3] = {e.k[kRed], (e.k[kGreen1] + e.k[kGreen2]) / 2, e.k[kBlue]};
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
