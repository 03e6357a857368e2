// The conversion pipeline's driver: checks the sizes, prepares the tables
// of the call, cuts the frame into bands of rows and runs every row of a
// band through the stages with the kernels of demosaic_kernels.h.

#include "simulator/pixels/convert.h"

#include <algorithm>
#include <cmath>
#include <cstring>
#include <vector>

#include "simulator/pixels/band_pool.h"
#include "simulator/pixels/colour_matrices.h"
#include "simulator/pixels/demosaic_kernels.h"
#include "simulator/pixels/direct_rows.h"

namespace tolvexsim::pixels {

namespace {

// Fewest rows worth a band of their own: 100 rows give at most 3 bands, and a frame under 64 rows
// stays whole.
constexpr int64_t kMinBandRows = 32;
// Output beyond this is streamed past the caches by the rows that can: it
// would not stay in them anyway.
constexpr size_t kStreamBytes = size_t{16} << 20;

// An index reflected into [0, n) about the edge samples (-1 -> 1, n -> n-2),
// which keeps its parity; clamped for frames too small to reflect.
int64_t reflect(int64_t i, int64_t n) {
    // For n = 6, -1 becomes 1 and 6 becomes 4. Keeping the parity matters because a Bayer colour
    // sits on every second row and column. With n = 1 the reflection of -1 is still -1, and the
    // clamp brings it to 0.
    if (i < 0) i = -i;
    if (i >= n) i = 2 * (n - 1) - i;
    return std::clamp<int64_t>(i, 0, n - 1);
}

// An 8-bit table over the data's range: for 16-bit data a curve through
// (i * max / 255, lut[i] * max / 255), linear in between.
std::vector<uint16_t> table_over_range(const uint8_t* lut, uint16_t max_value) {
    // 8-bit data needs no interpolation; the table is only widened to 16-bit entries.
    if (max_value == 255) return std::vector<uint16_t>(lut, lut + 256);
    std::vector<uint16_t> table(size_t{max_value} + 1);
    for (uint32_t v = 0; v <= max_value; ++v) {
        // For a maximum of 1023, v = 100 lands at 24.93, so the result is 93% of the way from
        // lut[24] to lut[25], scaled back by 1023 / 255. At v = max_value the position is exactly
        // 255, and the min below keeps i + 1 inside the table.
        const double at = v * 255.0 / max_value;
        const uint32_t i = static_cast<uint32_t>(at);
        const double next = lut[std::min<uint32_t>(i + 1, 255)];
        table[v] = static_cast<uint16_t>(std::lround((lut[i] + (next - lut[i]) * (at - i)) * max_value / 255.0));
    }
    return table;
}

// What one conversion prepares once and every band reads.
struct Plan {
    const KernelTable* k;
    RawFrame source;
    OutputFormat format;
    const ColourSettings* settings;
    bool sixteen_bits;
    int bits;  // significant bits of the data
    uint16_t max_value;
    std::vector<uint16_t> site_tables[4];
    // Null passes a site's samples through unchanged. Otherwise it points into site_tables of the
    // same plan, so a copied plan would still point into the original; the bands share one by
    // reference.
    const uint16_t* site_luts[4] = {};
    bool has_transform = false;
    Matrix3 transform{};
    bool has_tone = false;
    std::vector<uint16_t> tone;
    // Bilinear or edge-aware 8-bit data to BGR with no other stage: the
    // direct rows.
    bool direct = false;
    bool stream = false;
};

// Decides once per call which stages run and builds their tables, so the rows only test flags. The
// site tables come first because the choice of the direct rows below depends on them.
void prepare(Plan& plan) {
    const ColourSettings& s = *plan.settings;
    const bool colour = plan.source.filter != ColourFilter::Mono;
    for (int site = 0; site < 4; ++site) {
        if (!colour || !s.site_luts[site]) continue;
        plan.site_tables[site] = table_over_range(s.site_luts[site], plan.max_value);
        plan.site_luts[site] = plan.site_tables[site].data();
    }
    plan.transform = colour_transform(s);
    // An exact comparison: only settings whose product is precisely the identity skip the stage.
    plan.has_transform = plan.transform != kIdentity;
    plan.has_tone = s.gamma != 1 || s.overall_lut;
    if (plan.has_tone) {
        const double max_value = plan.max_value;
        // A gamma of zero or less counts as 1. With gamma 2 and a maximum of 255, an input of 64
        // becomes 255 * sqrt(64 / 255), rounded to 128.
        const double exponent = s.gamma > 0 ? 1.0 / s.gamma : 1.0;
        std::vector<uint16_t> gamma(size_t{plan.max_value} + 1);
        for (size_t v = 0; v < gamma.size(); ++v)
            gamma[v] = static_cast<uint16_t>(std::lround(max_value * std::pow(v / max_value, exponent)));
        // Folding the overall table into the gamma curve leaves one lookup per sample. Gamma
        // results stay within 0..max_value, so they can index the second table directly.
        if (s.overall_lut) {
            const std::vector<uint16_t> lut = table_over_range(s.overall_lut, plan.max_value);
            for (uint16_t& v : gamma) v = lut[v];
        }
        plan.tone = std::move(gamma);
    }
    const bool direct_method = s.method == DemosaicMethod::HighQuality || s.method == DemosaicMethod::HigherQuality;
    // The direct rows write finished pixels without passing through the planes, so a stage that
    // works on planes rules them out, a horizontal flip included. A vertical flip is allowed
    // because it only picks another destination row. From 3 rows on, reflecting a row up to 2
    // outside the frame needs no clamp and keeps its colour phase.
    plan.direct =
        colour && !plan.sixteen_bits && direct_method && plan.source.width >= 3 && plan.source.height >= 3 &&
        (plan.format == OutputFormat::Bgr24 || plan.format == OutputFormat::Bgr32) && !plan.has_transform &&
        !plan.has_tone && !s.flip_x &&
        std::all_of(std::begin(plan.site_luts), std::end(plan.site_luts), [](const uint16_t* lut) { return !lut; });
    // A 2048 x 2048 picture as Bgr32 is exactly 16 MiB and is streamed; as Bgr24 it is 12 MiB and
    // is not.
    plan.stream = converted_bytes(plan.source.width, plan.source.height, plan.format).value_or(0) >= kStreamBytes;
}

// The buffers of a band's rows, kept by each thread from band to band and
// frame to frame: taken from the heap once a thread rather than once a band
// (a Windows process's heap makes the threads of a frame queue for it).
struct BandRows {
    std::vector<uint16_t> raw, green, planes;
    std::vector<int16_t> differences;
};

BandRows& thread_band_rows() {
    static thread_local BandRows rows;
    return rows;
}

// One band's rows: a ring of padded raw rows, for the edge-aware method a
// ring of green rows, and the three planes of the row in hand. The buffers
// start zeroed, as new ones would.
class BandConverter {
public:
    BandConverter(const Plan& plan, void* dest)
        : plan_(plan),
          dest_(dest),
          rows_(thread_band_rows()),
          width_(plan.source.width),
          raw_stride_(width_ + 2 * kRawPad),
          green_stride_(width_ + 2 * kGreenPad),
          plane_stride_(width_ + 2) {
        // The direct rows read the frame in place and need only rows of
        // colour differences (tagged as the green rows).
        if (plan.direct) {
            if (plan.settings->method == DemosaicMethod::HigherQuality)
                differences_.assign(4 * static_cast<size_t>(difference_entries(width_)), 0);
            std::fill(std::begin(green_tags_), std::end(green_tags_), kNoRow);
            return;
        }
        raw_.assign(8 * raw_stride_, 0);
        if (plan.settings->method == DemosaicMethod::HigherQuality) green_.assign(4 * green_stride_, 0);
        planes_.assign(3 * plane_stride_, 0);
        std::fill(std::begin(raw_tags_), std::end(raw_tags_), kNoRow);
        std::fill(std::begin(green_tags_), std::end(green_tags_), kNoRow);
    }

    void convert_rows(int64_t first, int64_t end) {
        // Going up row by row lets the rings pay off: neighbouring rows share most of their
        // inputs, which are then found by their tags.
        for (int64_t y = first; y < end; ++y) convert_row(y);
    }

private:
    static constexpr int64_t kNoRow = INT64_MIN;

    // Row y's samples (y may lie up to 3 rows outside the frame: its
    // mirror), widened, through their sites' tables, padded on both sides.
    const uint16_t* raw_row(int64_t y) {
        // Adding 8 keeps the sum positive for rows above the frame: y = -1 uses slot 7, y = -3
        // slot 5.
        const size_t slot = static_cast<size_t>(y + 8) & 7;
        uint16_t* row = raw_.data() + slot * raw_stride_ + kRawPad;
        if (raw_tags_[slot] == y) return row;
        // The tag is the requested y, not its mirror, so row -1 and row 1 hold the same samples in
        // two slots and cannot evict each other.
        const int64_t source_y = reflect(y, plan_.source.height);
        const uint16_t* luts[2] = {};
        if (plan_.source.filter != ColourFilter::Mono) {
            const ColourFilter f = shifted_filter(plan_.source.filter, 0, source_y);
            const bool red_row = f == ColourFilter::RGGB || f == ColourFilter::GRBG;
            // The column parity on which this row has its green samples: GRBG and GBRG rows start
            // with green, hence 0. luts is indexed by that parity, and the other entry takes the
            // table of the row's red or blue.
            const unsigned green_parity = (f == ColourFilter::GRBG || f == ColourFilter::GBRG) ? 0 : 1;
            luts[green_parity] = plan_.site_luts[red_row ? Channel::kGreen1 : Channel::kGreen2];
            luts[1 - green_parity] = plan_.site_luts[red_row ? Channel::kRed : Channel::kBlue];
        }
        const size_t offset = static_cast<size_t>(source_y * width_);
        if (plan_.sixteen_bits)
            plan_.k->widen16(static_cast<const uint16_t*>(plan_.source.data) + offset, width_, luts, row);
        else
            plan_.k->widen8(static_cast<const uint8_t*>(plan_.source.data) + offset, width_, luts, row);
        // Padding is mirrored after the tables have been applied, so the kernels can read past
        // both ends and find values of the right colour without testing for edges.
        for (int64_t p = 1; p <= kRawPad; ++p) {
            row[-p] = row[reflect(-p, width_)];
            row[width_ - 1 + p] = row[reflect(width_ - 1 + p, width_)];
        }
        raw_tags_[slot] = y;
        return row;
    }

    RowWindow window(unsigned green_parity) const {
        RowWindow w{};
        w.width = width_;
        w.green_parity = green_parity;
        w.max_value = plan_.max_value;
        return w;
    }

    static unsigned green_parity_of(ColourFilter f) {
        return (f == ColourFilter::GRBG || f == ColourFilter::GBRG) ? 0 : 1;
    }
    ColourFilter filter_of(int64_t y) const { return shifted_filter(plan_.source.filter, 0, y); }

    // The edge-aware green plane of row y, padded like the raw rows.
    const uint16_t* green_row(int64_t y) {
        // Four slots suffice because a row needs only the green of itself and its two neighbours.
        const size_t slot = static_cast<size_t>(y + 4) & 3;
        uint16_t* row = green_.data() + slot * green_stride_ + kGreenPad;
        if (green_tags_[slot] == y) return row;
        RowWindow w = window(green_parity_of(filter_of(y)));
        // raw[1] to raw[5] are rows y - 2 to y + 2, with the row itself in raw[3]; the other
        // methods fill the same places.
        for (int i = 1; i <= 5; ++i) w.raw[i] = raw_row(y + i - 3);
        // The flag serves as an index: entry 0 is the kernel for 8-bit data, entry 1 the one for
        // 16-bit data.
        plan_.k->edge_green[plan_.sixteen_bits](w, row);
        for (int64_t p = 1; p <= kGreenPad; ++p) {
            row[-p] = row[reflect(-p, width_)];
            row[width_ - 1 + p] = row[reflect(width_ - 1 + p, width_)];
        }
        green_tags_[slot] = y;
        return row;
    }

    // Takes one source row through the stages in the order convert.h gives, in three planes that
    // the next row overwrites. The raw tables have already been applied when raw_row() hands out
    // its samples.
    void convert_row(int64_t y) {
        if (plan_.direct) return convert_row_direct(y);
        const ColourSettings& s = *plan_.settings;
        const bool sixteen = plan_.sixteen_bits;
        uint16_t* r = planes_.data();
        uint16_t* g = r + plane_stride_;
        uint16_t* b = g + plane_stride_;
        const ColourFilter f = filter_of(y);
        // While grey is set only the r plane holds data, and the later steps work on it alone.
        bool grey = plan_.source.filter == ColourFilter::Mono || s.method == DemosaicMethod::None;
        if (grey) {
            std::memcpy(r, raw_row(y), static_cast<size_t>(width_) * sizeof(uint16_t));
        } else {
            const bool red_row = f == ColourFilter::RGGB || f == ColourFilter::GRBG;
            // Planes go to the kernel as the row's own colour, green, then the other colour.
            // Swapping r and b here lets one kernel serve both red and blue rows.
            const RowPlanes out{red_row ? r : b, g, red_row ? b : r};
            RowWindow w = window(green_parity_of(f));
            switch (s.method) {
                case DemosaicMethod::Fast:
                case DemosaicMethod::Simple: {
                    // The partner is the other row of the frame-aligned 2x2 cell.
                    const uint16_t* partner = raw_row(y ^ 1);
                    w.raw[3] = raw_row(y);
                    (s.method == DemosaicMethod::Fast ? plan_.k->nearest : plan_.k->superpixel)[sixteen](w, partner,
                                                                                                         out);
                    break;
                }
                case DemosaicMethod::HigherQuality:
                    // These three calls touch raw rows y - 3 to y + 3, seven in a ring of eight,
                    // so the pointers collected below stay valid until the kernel has run.
                    w.green[0] = green_row(y - 1);
                    w.green[1] = green_row(y);
                    w.green[2] = green_row(y + 1);
                    for (int i = 2; i <= 4; ++i) w.raw[i] = raw_row(y + i - 3);
                    plan_.k->edge_colour[sixteen](w, out);
                    break;
                default:
                    for (int i = 2; i <= 4; ++i) w.raw[i] = raw_row(y + i - 3);
                    plan_.k->bilinear[sixteen](w, out);
                    break;
            }
        }
        // Gains or a matrix can give a grey sample three different values, so the single plane is
        // spread over all three first.
        if (grey && plan_.has_transform) {
            std::memcpy(g, r, static_cast<size_t>(width_) * sizeof(uint16_t));
            std::memcpy(b, r, static_cast<size_t>(width_) * sizeof(uint16_t));
            grey = false;
        }
        if (plan_.has_transform) plan_.k->transform(r, g, b, width_, plan_.transform.data(), plan_.max_value);
        if (plan_.has_tone) {
            plan_.k->curve(r, width_, plan_.tone.data());
            if (!grey) {
                plan_.k->curve(g, width_, plan_.tone.data());
                plan_.k->curve(b, width_, plan_.tone.data());
            }
        }
        // From here g and b are the same memory as r, so the flip below reverses that plane just
        // once and packing still gets three inputs.
        if (grey) g = b = r;
        if (s.flip_x) {
            std::reverse(r, r + width_);
            if (!grey) {
                std::reverse(g, g + width_);
                std::reverse(b, b + width_);
            }
        }
        // A vertical flip moves only the destination: in a frame of 100 rows, row 0 is written as
        // row 99.
        pack(r, g, b, s.flip_y ? plan_.source.height - 1 - y : y);
    }

    DirectRow direct_row(int64_t y) const {
        const uint8_t* samples = static_cast<const uint8_t*>(plan_.source.data);
        const ColourFilter f = filter_of(y);
        DirectRow row{};
        // Five rows centred on y in rows[2]; those beyond the frame point at their mirror rows in
        // the source itself, without a copy.
        for (int i = 0; i < 5; ++i) row.rows[i] = samples + reflect(y + i - 2, plan_.source.height) * width_;
        row.width = width_;
        row.green_parity = green_parity_of(f);
        row.red_row = f == ColourFilter::RGGB || f == ColourFilter::GRBG;
        row.bytes_per_pixel = output_bytes_per_pixel(plan_.format);
        row.stream = plan_.stream;
        return row;
    }

    // The edge-aware colour differences of row y (a mirror row's are its
    // row's), computed once for the rows on either side too.
    const int16_t* difference_row(int64_t y) {
        // Unlike raw_row(), slot and tag use the mirrored row. For y = 0 the neighbours -1 and 1
        // are then one entry, computed once. The rows asked for together lie at most 2 apart, so
        // two different ones never share a slot.
        const int64_t source_y = reflect(y, plan_.source.height);
        const size_t slot = static_cast<size_t>(source_y) & 3;
        const size_t entries = static_cast<size_t>(difference_entries(width_));
        int16_t* row = differences_.data() + slot * entries + kDifferencePad;
        if (green_tags_[slot] != source_y) {
            direct_edge_difference_row(direct_row(source_y), row);
            green_tags_[slot] = source_y;
        }
        return row;
    }

    void convert_row_direct(int64_t y) {
        const DirectRow row = direct_row(y);
        const int64_t dest_y = plan_.settings->flip_y ? plan_.source.height - 1 - y : y;
        uint8_t* out = static_cast<uint8_t*>(dest_) + dest_y * width_ * row.bytes_per_pixel;
        // Bilinear needs no colour differences, and the constructor has allocated none for it.
        if (plan_.settings->method == DemosaicMethod::HighQuality) return direct_bilinear_row(row, out);
        const int16_t* const differences[3] = {difference_row(y - 1), difference_row(y), difference_row(y + 1)};
        direct_edge_colour_row(row, differences, out);
    }

    void pack(const uint16_t* r, const uint16_t* g, const uint16_t* b, int64_t dest_y) {
        // 10-bit data gives a shift of 2 (1023 becomes 255) and a scale of 64 (1023 becomes
        // 65472). 8-bit data gives a shift of 0 and the scale 257.
        const int shift = plan_.bits - 8;
        const int scale = plan_.sixteen_bits ? 1 << (16 - plan_.bits) : 257;
        const size_t row_bytes = static_cast<size_t>(width_) * output_bytes_per_pixel(plan_.format);
        uint8_t* out = static_cast<uint8_t*>(dest_) + static_cast<size_t>(dest_y) * row_bytes;
        const KernelTable& k = *plan_.k;
        switch (plan_.format) {
            case OutputFormat::Grey8:
                k.luma8(r, g, b, width_, shift, out);
                break;
            case OutputFormat::Grey16:
                k.luma16(r, g, b, width_, scale, reinterpret_cast<uint16_t*>(out));
                break;
            case OutputFormat::Bgr24:
                k.pack_bgr24(r, g, b, width_, shift, out);
                break;
            case OutputFormat::Bgr32:
                k.pack_bgr32(r, g, b, width_, shift, out);
                break;
            case OutputFormat::Bgr48:
                k.pack_bgr48(r, g, b, width_, scale, reinterpret_cast<uint16_t*>(out));
                break;
        }
    }

    const Plan& plan_;
    void* const dest_;
    BandRows& rows_;
    const int64_t width_;
    const size_t raw_stride_, green_stride_, plane_stride_;
    std::vector<uint16_t>& raw_ = rows_.raw;
    int64_t raw_tags_[8];
    std::vector<uint16_t>& green_ = rows_.green;
    int64_t green_tags_[4];
    std::vector<uint16_t>& planes_ = rows_.planes;
    std::vector<int16_t>& differences_ = rows_.differences;  // 4 rows of colour differences, for the direct rows
};

}  // namespace

bool is_demosaic_method(int32_t value) {
    // Values between the listed ones, such as 4 to 7, are refused.
    switch (static_cast<DemosaicMethod>(value)) {
        case DemosaicMethod::None:
        case DemosaicMethod::Fast:
        case DemosaicMethod::HighQuality:
        case DemosaicMethod::HigherQuality:
        case DemosaicMethod::Simple:
            return true;
    }
    return false;
}

int output_bytes_per_pixel(OutputFormat format) {
    switch (format) {
        case OutputFormat::Grey8:
            return 1;
        case OutputFormat::Grey16:
            return 2;
        case OutputFormat::Bgr24:
            return 3;
        case OutputFormat::Bgr32:
            return 4;
        case OutputFormat::Bgr48:
            return 6;
    }
    return 0;
}

std::optional<size_t> converted_bytes(int64_t width, int64_t height, OutputFormat format) {
    return frame_bytes(width, height, output_bytes_per_pixel(format));
}

int default_threads(int64_t pixels) { return pixels >= (int64_t{1} << 20) ? 0 : 1; }

bool convert_frame(const RawFrame& source, OutputFormat format, void* dest, const ColourSettings& settings) {
    // The checks come before the plan, so a refused call has allocated and written nothing.
    if (source.pixel_format != PF_8 && source.pixel_format != PF_16) return false;
    if (!frame_bytes(source.width, source.height, bytes_per_pixel(source.pixel_format))) return false;
    if (!converted_bytes(source.width, source.height, format)) return false;
    if (!source.data || !dest) return false;
    Plan plan{};
    plan.k = &kernels();
    plan.source = source;
    plan.format = format;
    plan.settings = &settings;
    plan.sixteen_bits = source.pixel_format == PF_16;
    // PF_8 ignores significant_bits. For PF_16 the clamp keeps the shift in pack() from going
    // negative and max_value within 16 bits; 12 bits give 4095.
    plan.bits = plan.sixteen_bits ? std::clamp(source.significant_bits, 8, 16) : 8;
    plan.max_value = static_cast<uint16_t>((1u << plan.bits) - 1);
    prepare(plan);
    const int64_t most_bands = std::max<int64_t>(1, source.height / kMinBandRows);
    const int workers = worker_count(settings.threads, most_bands);
    // A few bands a worker even out rows of unequal cost; each band reads
    // three rows beyond its edges again.
    const int64_t bands = workers == 1 ? 1 : std::min<int64_t>(most_bands, int64_t{workers} * 4);
    // Neighbouring bands compute their common edge by the same formula, so no row is missed or
    // done twice: 1080 rows in 16 bands start 0 to 67, then 67 to 135. Bands write separate
    // destination rows and need no lock. The references captured here stay valid because
    // run_bands() returns only when the bands have finished.
    run_bands(bands, workers, [&](int64_t band) {
        BandConverter(plan, dest).convert_rows(source.height * band / bands, source.height * (band + 1) / bands);
    });
    return true;
}

bool swap_red_blue(void* pixels, int64_t width, int64_t height) {
    const std::optional<size_t> bytes = frame_bytes(width, height, 3);
    if (!bytes || !pixels) return false;
    uint8_t* p = static_cast<uint8_t*>(pixels);
    // The middle byte, green, stays in place, so a second call restores the original order.
    for (size_t i = 0; i < *bytes; i += 3) std::swap(p[i], p[i + 2]);
    return true;
}

}  // namespace tolvexsim::pixels
