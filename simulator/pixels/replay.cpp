/*
 * Renders sensor frames from stored pictures. A picture is first reduced to one 16-bit sample per
 * position, clipped to full scale; frames are then rendered from that array through a readout
 * window, with exposure, gains, black level and noise applied. The second step uses the sensor's
 * width as the row pitch of the array, so the picture must have that width. It also relies on the
 * clipping, because without noise it uses samples as indices into tables sized by the bit depth.
 */
#include "simulator/pixels/replay.h"

#include <algorithm>
#include <cmath>
#include <vector>

#include "simulator/pixels/noise.h"
#include "simulator/pixels/raw_frame.h"

namespace tolvexsim::pixels {

// Values are clipped, not rescaled: an 8-bit picture on a 12-bit sensor keeps its 0 to 255.
// samples needs room for width * height words.
void sensor_samples_of(const SourcePicture& p, ColourFilter filter, int32_t bits, uint16_t* samples) {
    const uint16_t full_scale = static_cast<uint16_t>((1u << std::clamp(bits, 1, 16)) - 1);
    const size_t bytes = static_cast<size_t>(p.layout.bits / 8), pixel = p.layout.channels * bytes;
    // Where each of R, G, B lies in a pixel, in channels.
    const int at[3] = {p.layout.rgb ? 0 : 2, 1, p.layout.rgb ? 2 : 0};
    // Mono borrows the RGGB phase, which matters only for pictures of more than one channel;
    // otherwise both offsets stay 0.
    const ColourFilter bayer = filter == ColourFilter::Mono ? ColourFilter::RGGB : filter;
    for (int32_t y = 0; y < p.height; ++y) {
        const auto* row = static_cast<const uint8_t*>(p.data) +
                          static_cast<size_t>(p.bottom_up ? p.height - 1 - y : y) * p.stride;
        uint16_t* out = samples + static_cast<size_t>(y) * p.width;
        // The byte offset in a pixel of the sample at even and at odd x.
        size_t offset[2] = {0, 0};
        if (p.layout.channels > 1)
            for (int i = 0; i < 2; ++i) {
                // The filter repeats every two columns, so x = 0 and 1 stand for all even and odd
                // x. In 16-bit BGR, red is channel 2 and lies at byte 4.
                const Channel c = channel_at(bayer, i, y);
                offset[i] = at[c == kRed ? 0 : c == kBlue ? 2 : 1] * bytes;
            }
        if (p.layout.channels == 1 && bytes == 2) {  // the raw recordings' own layout: words to clip
            for (int32_t x = 0; x < p.width; ++x)
                out[x] = std::min<uint16_t>(static_cast<uint16_t>(row[2 * x] | row[2 * x + 1] << 8), full_scale);
        } else if (p.layout.channels == 1) {
            for (int32_t x = 0; x < p.width; ++x) out[x] = std::min<uint16_t>(row[x], full_scale);
        } else if (bytes == 1) {
            for (int32_t x = 0; x < p.width; ++x)
                out[x] = std::min<uint16_t>(row[x * pixel + offset[x & 1]], full_scale);
        } else {
            for (int32_t x = 0; x < p.width; ++x) {
                const uint8_t* v = row + x * pixel + offset[x & 1];
                out[x] = std::min<uint16_t>(static_cast<uint16_t>(v[0] | v[1] << 8), full_scale);
            }
        }
    }
}

namespace {

// A sample becomes (sample - reference_black) * k above the new black level, so one equal to
// reference_black lands on black_level whatever the gain. dest is the start of the whole frame,
// not of the band, and the noise depends on the absolute row number, so bands can be rendered
// separately.
template <class Sample>
void render_rows(const SensorInfo& sensor, const uint16_t* samples, const Readout& r, const ExposureSettings& s,
                 double reference_black, uint64_t frame_number, Sample* dest, int32_t row_begin, int32_t row_end) {
    const bool colour = sensor.filter != ColourFilter::Mono;
    const ReadoutMapping m{r, colour};
    const float full_scale = static_cast<float>((1 << sensor.bits) - 1);
    const float black = static_cast<float>(std::clamp(s.black_level, 0.0, double(full_scale)));
    const float reference = static_cast<float>(reference_black);
    // Stored samples count as taken at the reference exposure and unit gain: 20 ms at gain 2
    // multiplies the signal by 4.
    const double base = s.exposure_ms / kReferenceExposureMs * s.gain;
    float k[4];
    for (int c = 0; c < 4; ++c) k[c] = static_cast<float>(base * (colour ? std::max(0.0, s.channel_gain[c]) : 1.0));
    // The scene's noise model: a full well of 10,000 electrons at unit gain, 6 of read noise.
    const NoiseModel model{full_scale / 10000.0 * std::max(s.gain, 1e-6)};
    const float conv = static_cast<float>(model.dn_per_electron);
    // At 12 bits and unit gain an electron is 0.4095 DN, so the read noise is 2.457 DN and its
    // variance about 6.04.
    const float read2 = static_cast<float>(std::pow(model.read_noise_electrons * model.dn_per_electron, 2));
    const float out_scale = sizeof(Sample) == 2 ? 1.0f : std::ldexp(1.0f, 8 - sensor.bits);
    const uint64_t key = frame_noise_key(sensor.seed, frame_number);
    const int16_t* field = noise_field();
    const int32_t bx = m.block_x(), by = m.block_y(), stride = m.stride();
    const uint32_t block = static_cast<uint32_t>(bx * by);
    // The stored sample of a signal above black (v), with the noise of a
    // standard normal draw (noisy).
    auto stored = [&](float v) {
        // Clamping first keeps the result within Sample: at 12 bits stored as 8, (4095 + 0.5) / 16
        // = 255.97 truncates to 255.
        v = std::min(std::max(v, 0.0f), full_scale);
        return static_cast<Sample>(static_cast<int32_t>((v + 0.5f) * out_scale));
    };
    auto quiet = [&](float signal) { return stored(black + std::min(signal, 2 * full_scale)); };
    auto noisy = [&](float signal, float gauss) {
        const float m = std::min(signal, 2 * full_scale);
        // A sample below the reference gives a negative signal, which still lowers the mean but
        // must not reach the square root.
        return stored(black + m + std::sqrt(std::max(m, 0.0f) * conv + read2) * gauss);
    };
    std::vector<float> means;
    // Skipping rows alone needs no means, since sy already does it; skipping columns does, because
    // the plain path reads adjacent samples.
    if (bx * by > 1 || r.step_x > 1) means.resize(static_cast<size_t>(r.width));
    // Without noise a stored sample is a function of the (whole) sample and
    // its colour: a table for each colour, made when a row first needs it
    // and shared by the colours of the same gain (rows alternate colours).
    // Samples and means never exceed full scale (sensor_samples_of clips them).
    const uint32_t table_size = (1u << sensor.bits);
    thread_local std::vector<Sample> tables;  // kept by the thread: no allocation a frame
    // Grown before any pointer into it is taken, as a resize may move the storage. table_of starts
    // empty at each call, so tables left by an earlier frame are refilled before use.
    if (!s.noise && tables.size() < 4 * table_size) tables.resize(4 * table_size);
    const Sample* table_of[4] = {};
    auto table_for = [&](int c) {
        for (int d = 0; d < 4 && !table_of[c]; ++d)
            if (table_of[d] && k[d] == k[c]) table_of[c] = table_of[d];
        if (!table_of[c]) {
            Sample* table = tables.data() + static_cast<size_t>(c) * table_size;
            for (uint32_t v = 0; v < table_size; ++v) table[v] = quiet((static_cast<float>(v) - reference) * k[c]);
            table_of[c] = table;
        }
        return table_of[c];
    };
    for (int32_t oy = row_begin; oy < row_end; ++oy) {
        const int16_t* noise = field + noise_row_start(key, static_cast<uint32_t>(oy));
        Sample* out = dest + static_cast<size_t>(oy) * r.width;
        const int32_t sy = m.sy(oy);
        const int channels[2] = {colour ? channel_at(sensor.filter, m.sx(0), sy) : 0,
                                 colour ? channel_at(sensor.filter, m.sx(1), sy) : 0};
        const float k_pair[2] = {k[channels[0]], k[channels[1]]};
        const uint16_t* in = samples + static_cast<size_t>(sy) * sensor.width + r.x;
        // The samples of the row's blocks, averaged, where the readout is
        // not the plain window.
        if (!means.empty()) {
            for (int32_t ox = 0; ox < r.width; ++ox) {
                uint32_t sum = 0;
                for (int32_t j = 0; j < by; ++j) {
                    // In colour the stride of 2 keeps the block on one filter colour.
                    const uint16_t* block = samples + static_cast<size_t>(sy + j * stride) * sensor.width + m.sx(ox);
                    for (int32_t i = 0; i < bx; ++i) sum += block[i * stride];
                }
                // Integer division keeps the mean whole, so it can index a table: 100, 101, 101
                // and 101 sum to 403 and give 100.
                means[ox] = static_cast<float>(sum / block);
            }
        }
        auto value = [&](int32_t ox) { return means.empty() ? static_cast<float>(in[ox]) : means[ox]; };
        if (s.noise) {
            for (int32_t ox = 0; ox < r.width; ++ox)
                out[ox] = noisy((value(ox) - reference) * k_pair[ox & 1], static_cast<float>(noise[ox]) * (1.0f / 256));
        } else {
            const Sample* even = table_for(channels[0]);
            const Sample* odd = table_for(channels[1]);
            int32_t ox = 0;
            if (means.empty()) {
                for (; ox + 1 < r.width; ox += 2) out[ox] = even[in[ox]], out[ox + 1] = odd[in[ox + 1]];
            } else {
                for (; ox + 1 < r.width; ox += 2)
                    out[ox] = even[static_cast<uint32_t>(means[ox])], out[ox + 1] = odd[static_cast<uint32_t>(means[ox + 1])];
            }
            // An odd width leaves one last column, whose index is even.
            if (ox < r.width) out[ox] = even[static_cast<uint32_t>(value(ox))];
        }
    }
}

}  // namespace

void render_samples(const SensorInfo& sensor, const uint16_t* samples, const Readout& readout,
                    const ExposureSettings& exposure, double reference_black, uint64_t frame_number, void* dest,
                    int32_t row_begin, int32_t row_end) {
    // The range may reach past the frame; if nothing is left after clamping, nothing is written.
    row_begin = std::max(row_begin, 0);
    row_end = std::min(row_end, readout.height);
    if (readout.pixel_format == PF_16)
        render_rows(sensor, samples, readout, exposure, reference_black, frame_number, static_cast<uint16_t*>(dest),
                    row_begin, row_end);
    else
        render_rows(sensor, samples, readout, exposure, reference_black, frame_number, static_cast<uint8_t*>(dest),
                    row_begin, row_end);
}

}  // namespace tolvexsim::pixels
